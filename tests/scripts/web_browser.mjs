// The web build in headless Chromium, served from 127.0.0.1, driven over the DevTools
// protocol on a pipe:
//   pictures  ?at=T screenshots against kdx_capture --at T --size 640x512
//   sound     ?sound=131 (a whole pass) against modrender's rendering of the built-in song
//   input     the title still drawn by the show, a click starts, Escape fades out to the
//             restart still, a key restarts
//   failures  what keeps the show from running said in the page (no WebGL, sound refused,
//             opened as a file, kdx.bin missing or cut short, no DecompressionStream, the
//             WebGL context lost and restored), and test-mode values refused
//   size      the site's files together within 65,536 bytes (no browser needed)
// usage: node web_browser.mjs SITE_DIR KDX_CAPTURE MODRENDER WORK_DIR [pictures|sound|input|failures|size]...
// Exit 0 when every check holds, 1 on a failed check or a stale site (older than the build
// or the content it is compared with), 77 (skipped) without chromium or site (with CI
// set: 1, as CI installs Chromium and builds the site).
import {spawn, execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const {serve} = await import(path.join(here, '..', '..', 'scripts', 'serve_web.mjs'));
const [site, capture, modrender, work, ...wanted] = process.argv.slice(2);
const kinds = wanted.length ? wanted : ['pictures', 'sound', 'input', 'failures'];
const failures = [];
const check = (ok, what) => { console.log((ok ? 'ok    ' : 'FAIL  ') + what); if (!ok) failures.push(what); };
const sleep = ms => new Promise(r => setTimeout(r, ms));
// With CI set nothing may be skipped: CI installs Chromium and builds the site first.
const skip = what => {
  if (process.env.CI) { console.log(`FAIL  ${what} (CI is set: nothing may be skipped)`); process.exit(1); }
  console.log(`skip: ${what}`);
  process.exit(77);
};

// The size rule of 64k competitions' web entries: every file of the site together.
if (kinds.length === 1 && kinds[0] === 'size') {
  if (!fs.existsSync(path.join(site, 'index.html'))) skip(`no site in ${site} (scripts/build_web.sh)`);
  const files = fs.readdirSync(site).map(f => [f, fs.statSync(path.join(site, f)).size]);
  const total = files.reduce((a, [, n]) => a + n, 0);
  check(total <= 65536, `size: ${files.map(([f, n]) => `${f} ${n}`).join(', ')}: ${total} of 65536 bytes`);
  process.exit(failures.length ? 1 : 0);
}

// A site older than the build or the content it is compared with shows the old show:
// say so instead of failing on its pixels or its sound.
if ((kinds.includes('pictures') || kinds.includes('sound')) && fs.existsSync(path.join(site, 'index.html'))) {
  const files = dir => fs.readdirSync(dir, {withFileTypes: true})
    .flatMap(e => e.isDirectory() ? files(path.join(dir, e.name)) : [path.join(dir, e.name)]);
  const built = Math.min(...files(site).map(f => fs.statSync(f).mtimeMs));
  const compared = [capture, modrender, ...files(path.join(here, '..', '..', 'content'))];
  const newer = compared.find(f => fs.existsSync(f) && fs.statSync(f).mtimeMs > built);
  if (newer) {
    check(false, `stale site: ${site} is older than ${path.relative(path.join(here, '..', '..'), newer)}; run scripts/build_web.sh`);
    process.exit(1);
  }
}

const chromium = ['chromium', 'chromium-browser'].find(c => {
  try { execFileSync('sh', ['-c', `command -v ${c}`], {stdio: 'ignore'}); return true; } catch { return false; }
});
if (!chromium) skip('chromium is not installed');
if (!fs.existsSync(path.join(site, 'index.html'))) skip(`no site in ${site} (scripts/build_web.sh)`);
fs.mkdirSync(work, {recursive: true});

// The site is compared with this build's kdx_capture and modrender: a site of other content
// (built before the content changed) would fail on every picture and the sound, so it is
// named for what it is. The build's content block sits in BUILD/content beside BUILD/bin.
{
  const built = path.join(path.dirname(path.dirname(capture)), 'content', 'kdx.bundle');
  const carried = path.join(site, 'content.bin');
  if (fs.existsSync(built) && !(fs.existsSync(carried) && fs.readFileSync(built).equals(fs.readFileSync(carried)))) {
    console.log('FAIL  stale site: run scripts/build_web.sh (its content.bin is not this build\'s content)');
    process.exit(1);
  }
}

// ---- PNG (8-bit RGB or RGBA, not interlaced) -----------------------------------------
function png_decode(buf) {
  let pos = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos), name = buf.toString('latin1', pos + 4, pos + 8), body = buf.subarray(pos + 8, pos + 8 + len);
    if (name === 'IHDR') {
      width = body.readUInt32BE(0); height = body.readUInt32BE(4); type = body[9];
      if (body[8] !== 8 || (type !== 2 && type !== 6) || body[12] !== 0) throw new Error('unsupported PNG');
    } else if (name === 'IDAT') idat.push(body);
    pos += 12 + len;
  }
  const bpp = type === 6 ? 4 : 3, stride = width * bpp, raw = zlib.inflateSync(Buffer.concat(idat));
  const out = Buffer.alloc(width * height * 4), line = Buffer.alloc(stride), prev = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)], src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= bpp ? line[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      let p = a;
      if (f === 0) p = 0; else if (f === 2) p = b; else if (f === 3) p = (a + b) >> 1;
      else if (f === 4) { const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c); p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c; }
      line[i] = (src[i] + p) & 255;
    }
    for (let x = 0; x < width; x++) {
      for (let k = 0; k < 3; k++) out[(y * width + x) * 4 + k] = line[x * bpp + k];
      out[(y * width + x) * 4 + 3] = 255;
    }
    line.copy(prev);
  }
  return {width, height, rgba: out};
}

// ---- the browser -----------------------------------------------------------------------
const profile = fs.mkdtempSync(path.join(work, 'profile-'));
const args = ['--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync', '--mute-audio',
  `--user-data-dir=${profile}`, '--remote-debugging-pipe', '--window-size=640,512', 'about:blank'];
if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
const browser = spawn(chromium, args, {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
let browser_log = '';
browser.stderr.on('data', d => { browser_log += d; });
const pending = new Map(), page_errors = [];
let next_id = 1, inbox = '';
browser.stdio[4].on('data', d => {
  inbox += d;
  let end;
  while ((end = inbox.indexOf('\0')) >= 0) {
    const msg = JSON.parse(inbox.slice(0, end));
    inbox = inbox.slice(end + 1);
    if (msg.id && pending.has(msg.id)) { pending.get(msg.id)(msg); pending.delete(msg.id); }
    else if (msg.method === 'Runtime.exceptionThrown') page_errors.push(msg.params.exceptionDetails.exception?.description || msg.params.exceptionDetails.text);
    else if (msg.method === 'Runtime.consoleAPICalled') page_errors.push(msg.params.args.map(a => a.value ?? a.description).join(' '));
  }
});
const send = (method, params = {}, sessionId) => new Promise((resolve, reject) => {
  const id = next_id++;
  pending.set(id, m => m.error ? reject(new Error(`${method}: ${m.error.message}`)) : resolve(m.result));
  browser.stdio[3].write(JSON.stringify({id, method, params, sessionId}) + '\0');
});
const timeout = (p, ms, what) => Promise.race([p, sleep(ms).then(() => { throw new Error(`timed out: ${what}`); })]);

const {port, server} = await serve(site);
const base = `http://127.0.0.1:${port}/index.html`;
let session;
const page = (method, params) => send(method, params, session);
const evaluate = async expr => (await page('Runtime.evaluate', {expression: expr, returnByValue: true})).result.value;
async function until(expr, want, ms, what) {
  const t = Date.now();
  for (;;) {
    // a page whose main thread is blocked answers nothing: that is a timeout too
    const v = await timeout(evaluate(expr), 2000, expr).catch(() => undefined);
    if (want(v)) return v;
    if (Date.now() - t > ms) throw new Error(`timed out after ${ms} ms: ${what} (last: ${v})`);
    await sleep(50);
  }
}
async function open(url) {
  await page('Page.navigate', {url});
}
// The page as it shows, decoded; also kept as NAME.png in the work folder when named.
async function screenshot(name) {
  const png = Buffer.from((await page('Page.captureScreenshot', {format: 'png'})).data, 'base64');
  if (name) fs.writeFileSync(path.join(work, `${name}.png`), png);
  return png_decode(png);
}

// FNV-1a 64 over bytes
function fnv(bytes) {
  let h = 0xcbf29ce484222325n;
  for (const b of bytes) h = BigInt.asUintN(64, (h ^ BigInt(b)) * 0x100000001b3n);
  return h.toString(16).padStart(16, '0');
}

// A fresh tab (the last one closed, even when its page hangs), with a script to run before
// each document's own when given.
let target_id;
async function new_page(before) {
  if (target_id) await send('Target.closeTarget', {targetId: target_id});
  const target = await timeout(send('Target.createTarget', {url: 'about:blank'}), 20000, 'the browser to open a page');
  target_id = target.targetId;
  session = (await send('Target.attachToTarget', {targetId: target_id, flatten: true})).sessionId;
  await page('Page.enable');
  await page('Runtime.enable');
  await page('Emulation.setDeviceMetricsOverride', {width: 640, height: 512, deviceScaleFactor: 1, mobile: false});
  if (before) await page('Page.addScriptToEvaluateOnNewDocument', {source: before});
  page_errors.length = 0;
}
const click = async () => {
  for (const type of ['mousePressed', 'mouseReleased'])
    await page('Input.dispatchMouseEvent', {type, x: 320, y: 256, button: 'left', clickCount: 1});
};
const key = async (key, code, keyCode) => {
  for (const type of ['keyDown', 'keyUp'])
    await page('Input.dispatchKeyEvent', {type, key, code, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode});
};
const frames = () => evaluate('window.kdx_frames || 0');
// lit pixels (the splash in its colours, the texts) in a picture that is mostly black (the show's, not a blank page's)
const drawn = shot => {
  let lit = 0, black = 0;
  for (let p = 0; p < shot.rgba.length; p += 4) {
    if (Math.max(shot.rgba[p], shot.rgba[p + 1], shot.rgba[p + 2]) < 30) black++;
    else lit++;
  }
  return black * 2 > shot.rgba.length / 4 ? lit : 0;
};

try {
  await new_page();

  if (kinds.includes('sound')) {
    // one whole pass of the built-in song: every sample the page synthesised at start-up plays in it
    const seconds = 131;
    await open(`${base}?sound=${seconds}`);
    const title = await until('document.title', v => /^kdx sound/.test(v || ''), 60000, 'the sound hash');
    const assets = path.join(work, 'assets');
    execFileSync(capture, ['--dump-assets', assets], {stdio: 'ignore'});
    const raw = path.join(work, 'song.raw');
    execFileSync(modrender, [path.join(assets, 'song.mod'), raw, '--seconds', String(seconds), '--raw'], {stdio: 'ignore'});
    const bytes = fs.readFileSync(raw), want = `kdx sound ${bytes.length / 4} ${fnv(bytes)}`;
    check(title === want, `sound: ?sound=${seconds} "${title}" equals modrender's "${want}"`);
  }

  if (kinds.includes('pictures')) {
    // 2.0 and 2.2: the splash's bands sway at fractional positions (their glyphs' stems
    // must all be there: the white pixels within 1 % of native, as good as no pixel off)
    const times = ['2.0', '2.2', '9.0', '16.5'], splash = ['2.0', '2.2'];
    const frames = path.join(work, 'capture');
    fs.rmSync(frames, {recursive: true, force: true});
    execFileSync(capture, [frames, '--at', times.join(','), '--size', '640x512'], {stdio: 'ignore'});
    const files = fs.readdirSync(frames).filter(f => f.endsWith('.png')).sort();
    check(files.length === times.length, `pictures: kdx_capture wrote ${files.length} of ${times.length} frames`);
    for (let i = 0; i < times.length && i < files.length; i++) {
      await open(`${base}?at=${times[i]}`);
      await until('document.title', v => v === 'kdx ready', 120000, `?at=${times[i]}`);
      const shot = await screenshot(`web_at_${times[i]}`), want = png_decode(fs.readFileSync(path.join(frames, files[i])));
      let differing = 0, white = 0, white_native = 0;
      const n = want.width * want.height;
      const is_white = (rgba, p) => rgba[p] > 200 && rgba[p + 1] > 200 && rgba[p + 2] > 200;
      if (shot.width === want.width && shot.height === want.height) {
        for (let p = 0; p < n * 4; p += 4) {
          let worst = 0;
          for (let k = 0; k < 3; k++) worst = Math.max(worst, Math.abs(shot.rgba[p + k] - want.rgba[p + k]));
          if (worst > 24) differing++;
          if (is_white(shot.rgba, p)) white++;
          if (is_white(want.rgba, p)) white_native++;
        }
      } else differing = n;
      const share = 100 * differing / n;
      check(share <= 2, `pictures: ?at=${times[i]} ${shot.width}x${shot.height}, ${share.toFixed(2)} % of pixels ` +
                        `(${differing}) differ by more than 24 levels from ${files[i]} (at most 2 %)`);
      if (splash.includes(times[i])) {
        check(white_native > 0 && Math.abs(white - white_native) <= white_native / 100 && differing <= 8,
              `pictures: the splash at ${times[i]} s has ${white} white pixels, native ${white_native} ` +
              `(within 1 %), ${differing} differing (at most 8)`);
      }
      if (times[i] === '16.5') {
        const ms = await evaluate('window.kdx_frame_ms'), first = await evaluate('window.kdx_first_frame_ms');
        console.log(`figure: ${ms.toFixed(3)} ms of main thread per frame over ${Math.round(16.5 * 60)} frames; ` +
                    `first frame ${first.toFixed(0)} ms after navigation`);
      }
    }
  }

  if (kinds.includes('input')) {
    // a still is the splash title (5,288 lit pixels at 640 x 512) and a line below it, on the canvas
    const still_drawn = async (name, what) => {
      const lit = drawn(await screenshot(name)), said = await evaluate('document.getElementById("m").textContent');
      check(lit > 5288 && lit < 8000 && said === '', `input: ${what} drawn by the show (${lit} lit pixels, the page says "${said}")`);
    };
    await open(base);
    await until('document.body.dataset.state', v => v === 'title', 20000, 'the title still');
    await still_drawn('web_title', 'the title still');
    const title_ms = await evaluate('window.kdx_title_ms');
    console.log(`figure: the title still ${title_ms.toFixed(0)} ms after navigation`);
    await click();
    await until('document.body.dataset.state', v => v === 'running', 5000, 'a click to start the show');
    // frames go on (a loaded machine draws few of them: the waits are generous)
    const f0 = await frames();
    const f1 = await until('window.kdx_frames || 0', v => v > f0 + 10, 15000, 'frames after the click');
    await screenshot('web_running');
    check(f1 > f0 + 10, `input: a click starts the show (${f1 - f0} frames)`);
    await key('Escape', 'Escape', 27);
    await until('document.body.dataset.state', v => v === 'ended', 15000, 'Escape to fade out');
    await still_drawn('web_ended', 'Escape fades out to the restart still');
    await key('a', 'KeyA', 65);
    await until('document.body.dataset.state', v => v === 'running', 5000, 'a key to restart');
    const f2 = await frames();
    await until('window.kdx_frames || 0', v => v > f2 + 10, 15000, 'frames after the restart');
    check(true, 'input: a key restarts the show');
  }

  if (kinds.includes('failures')) {
    // sites served beside the real one: without kdx.bin, with it cut short, and with the
    // module in it cut short (kdx.bin is the page's script and the module, from its first
    // zero byte on, deflated together)
    const bare = path.join(work, 'bare'), cut = path.join(work, 'cut'), cut_module = path.join(work, 'cut_module');
    for (const dir of [bare, cut, cut_module]) {
      fs.mkdirSync(dir, {recursive: true});
      for (const f of ['index.html', 'content.bin']) fs.copyFileSync(path.join(site, f), path.join(dir, f));
    }
    const packed = fs.readFileSync(path.join(site, 'kdx.bin')), both = zlib.inflateRawSync(packed), zero = both.indexOf(0);
    fs.writeFileSync(path.join(cut, 'kdx.bin'), packed.subarray(0, packed.length >> 1));
    fs.writeFileSync(path.join(cut_module, 'kdx.bin'), zlib.deflateRawSync(both.subarray(0, zero + ((both.length - zero) >> 1))));
    const bare_server = await serve(bare), cut_server = await serve(cut), cut_module_server = await serve(cut_module);
    const refused = /^kdx refused: \?(at|sound)=.* is not a number of seconds, (0|above 0) to 600$/;
    // what: [the page, a script before its own, a click on the title, the title wanted, words the page says]
    const rows = [
      ['no WebGL', base, 'HTMLCanvasElement.prototype.getContext = () => null', false, /^kdx failed: no WebGL$/, /hardware acceleration/],
      ['sound refused', base, "window.AudioContext = function () { throw new DOMException('denied here', 'NotAllowedError'); }",
       true, /^kdx failed: no sound \(denied here\)$/, /allow sound/],
      ['opened as a file', `file://${path.resolve(site)}/index.html`, null, false, /^kdx failed: opened as a file$/, /serve this folder over HTTP/],
      ['no kdx.bin', `http://127.0.0.1:${bare_server.port}/index.html`, null, false, /^kdx failed: kdx\.bin did not load \(HTTP 404\)$/, /reload/],
      ['kdx.bin cut short', `http://127.0.0.1:${cut_server.port}/index.html`, null, false, /^kdx failed: kdx\.bin did not load \(.+\)$/, /reload/],
      ['its module cut short', `http://127.0.0.1:${cut_module_server.port}/index.html`, null, false,
       /^kdx failed: kdx\.bin did not load \(WebAssembly\..+\)$/, /reload/],
      ['no DecompressionStream', base, 'delete window.DecompressionStream', false, /^kdx failed: this browser is too old$/, /2023 or later/],
      ...['1e309', 'NaN', '999999', '-1', 'abc', '', '600.5'].map(v => [`?at=${v}`, `${base}?at=${v}`, null, false, refused, /to 600/]),
      ...['1e9', 'NaN', '-1', 'abc', '0', ''].map(v => [`?sound=${v}`, `${base}?sound=${v}`, null, false, refused, /to 600/]),
    ];
    for (const [what, url, before, clicks, title_wanted, words] of rows) {
      await new_page(before);
      await open(url);
      if (clicks) {
        await until('document.body.dataset.state', v => v === 'title', 20000, `${what}: the title still`);
        await click();
      }
      const title = await until('document.title', v => title_wanted.test(v || ''), 10000, `${what}: the page's title`).catch(e => e.message);
      const said = await timeout(evaluate('document.getElementById("m").textContent'), 2000, 'the page').catch(() => '');
      const errors = page_errors.filter(e => !/^Failed to load resource/.test(e));
      check(title_wanted.test(title) && words.test(said) && errors.length === 0,
            `failures: ${what}: "${title}", the page says "${said}"${errors.length ? `, uncaught: ${errors[0]}` : ''}`);
    }
    bare_server.server.close();
    cut_server.server.close();
    cut_module_server.server.close();

    // the context lost while the show runs, and given back: said, then a restart draws again
    await new_page();
    await open(base);
    await until('document.body.dataset.state', v => v === 'title', 20000, 'the title still');
    await click();
    await until('document.body.dataset.state', v => v === 'running', 5000, 'a click to start the show');
    await evaluate("window.kdx_lose = document.getElementById('c').getContext('webgl').getExtension('WEBGL_lose_context'); kdx_lose.loseContext()");
    const lost = await until('document.body.dataset.state', v => v === 'lost', 5000, 'the lost context said').catch(e => e.message);
    const f_lost = await frames();
    await sleep(500);
    check(lost === 'lost' && await frames() === f_lost, `failures: a lost context ends the show and says so ("${lost}", ${await frames() - f_lost} frames after)`);
    await evaluate('kdx_lose.restoreContext()');
    const back = await until('document.body.dataset.state', v => v === 'ended', 5000, 'the context back').catch(e => e.message);
    await click();
    await until('document.body.dataset.state', v => v === 'running', 5000, 'a click to restart').catch(() => {});
    // the splash is drawn from 1 s of show time on
    let shown = 0;
    for (const t = Date.now(); shown < 500 && Date.now() - t < 20000; await sleep(250)) shown = drawn(await screenshot());
    await screenshot('web_restored');
    check(back === 'ended' && shown >= 500, `failures: the context given back, a click restarts the show and it draws (${shown} lit pixels)`);
  }
} catch (e) {
  check(false, e.message);
  for (const line of page_errors.slice(-10)) console.log(`page: ${line}`);
  if (browser_log) console.log(browser_log.split('\n').slice(-15).join('\n'));
} finally {
  server.close();
  // the browser we started, by its process: asked to go, then made to, before its profile goes
  const gone = new Promise(r => browser.exitCode !== null || browser.signalCode !== null ? r() : browser.once('exit', r));
  browser.kill();
  await Promise.race([gone, sleep(5000)]);
  if (browser.exitCode === null && browser.signalCode === null) { browser.kill('SIGKILL'); await Promise.race([gone, sleep(2000)]); }
  try { fs.rmSync(profile, {recursive: true, force: true, maxRetries: 5, retryDelay: 200}); } catch (e) {
    console.log(`note: the browser profile ${profile} stays (${e.code})`);
  }
}
process.exit(failures.length ? 1 : 0);
