// The maker page (build-web/maker/) in headless Chromium, served from 127.0.0.1 and driven
// over the DevTools protocol on a pipe; the inputs go in through the page's file inputs.
//   refusals  a 6-channel module, a 17-colour PNG logo and a texts file with a too-long
//             line are each refused in the page, titled "kdx refused: ..." with the words
//             songc --check, eimgpack --as logo and textc give for the same file
//   make      a real module, a PNG logo and a changed texts file: the preview shows the
//             new logo, a click in it runs the show; MAKE gives
//             "kdx made LINUX EXE SITE" and window.kdx_made, whose zip is unpacked into
//             WORK/release/ (kdx_intro, kdx_intro.exe, web/), with the sizes the title
//             gives and the page's new block in each program; WORK/assets/ holds the logo
//             and the module for the checks of the programs themselves (tests/scripts/maker.cmake);
//             then, with the server gone, the slider still steps the preview (the offline copy)
//   look      screenshots of the page loaded and after a make, in WORK/ (to look at; the
//             refusals keep one of each too)
// usage: node maker_browser.mjs MAKER_DIR TOOLS_BIN FONT_EIMG MODULE WORK_DIR refusals|make|look
// TOOLS_BIN holds songc, eimgpack, textc and kdx_remix; FONT_EIMG is the show's font (the
// texts are checked against it). Exit 0 when every check holds, 1 on a failed one, 77
// (skipped) without chromium, the page or the module (with CI set: 1).
import {spawn, execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const {serve} = await import(path.join(here, '..', '..', 'scripts', 'serve_web.mjs'));
const [maker, bin, font_eimg, module, work, kind] = process.argv.slice(2);
const failures = [];
const check = (ok, what) => { console.log((ok ? 'ok    ' : 'FAIL  ') + what); if (!ok) failures.push(what); };
const sleep = ms => new Promise(r => setTimeout(r, ms));
const skip = what => {
  if (process.env.CI) { console.log(`FAIL  ${what} (CI is set: nothing may be skipped)`); process.exit(1); }
  console.log(`skip: ${what}`);
  process.exit(77);
};
const chromium = ['chromium', 'chromium-browser'].find(c => spawnSync('sh', ['-c', `command -v ${c}`]).status === 0);
if (!chromium) skip('chromium is not installed');
if (!fs.existsSync(path.join(maker, 'index.html'))) skip(`no maker page in ${maker} (scripts/build_web.sh)`);
if (!fs.existsSync(module)) skip(`no module at ${module}`);
// the page is stale when the tools it is compared with are newer
const stale = ['songc', 'eimgpack', 'textc'].map(t => path.join(bin, t)).find(t => fs.existsSync(t) && fs.statSync(t).mtimeMs > fs.statSync(path.join(maker, 'kdx_maker.bin')).mtimeMs);
if (stale) { check(false, `stale maker page: ${maker} is older than ${stale}; run scripts/build_web.sh`); process.exit(1); }
fs.rmSync(work, {recursive: true, force: true});
fs.mkdirSync(work, {recursive: true});

// ---- inputs made here ------------------------------------------------------------------
// A PNG of RGBA pixels (8-bit, no interlace, filter 0).
function png_encode(w, h, rgba) {
  const crc_table = new Int32Array(256).map((_, i) => { let c = i; for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1; return c; });
  const crc = b => { let c = ~0; for (const v of b) c = crc_table[(c ^ v) & 255] ^ (c >>> 8); return ~c >>> 0; };
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0); out.write(type, 4, 'latin1'); data.copy(out, 8);
    out.writeUInt32BE(crc(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0); ihdr.writeUInt32BE(h, 4); ihdr[8] = 8; ihdr[9] = 6;
  const raw = Buffer.alloc(h * (1 + 4 * w));
  for (let y = 0; y < h; y++) Buffer.from(rgba.subarray(y * 4 * w, (y + 1) * 4 * w)).copy(raw, y * (1 + 4 * w) + 1);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}
// The logo: 96 x 24, a frame and diagonal stripes in colours the show's own logo lacks,
// clear outside the frame's corners. colours: how many distinct ones (17 is refused).
function logo_png(colours) {
  const w = 96, h = 24, rgba = new Uint8Array(w * h * 4);
  const palette = [[0, 0, 0, 0], [20, 240, 90, 255], [250, 40, 200, 255], [255, 230, 40, 255]];
  for (let i = 4; i < colours; i++) palette.push([i * 13, 255 - i * 11, (i * 57) % 256, 255]);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const edge = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
      let c = edge ? 3 : 1 + ((x + y) >> 3) % 2;
      if ((x < 2 || x >= w - 2) && (y < 2 || y >= h - 2)) c = 0;
      if (colours > 4 && y == 10 && x >= 20 && x < 20 + colours - 4) c = 4 + (x - 20);
      rgba.set(palette[c], (y * w + x) * 4);
    }
  }
  return png_encode(w, h, rgba);
}
const ours_texts = fs.readFileSync(path.join(maker, 'texts.txt'), 'latin1');
const inputs = path.join(work, 'inputs');
fs.mkdirSync(inputs);
const file = (name, bytes) => { const p = path.join(inputs, name); fs.writeFileSync(p, bytes); return p; };

// ---- the browser -------------------------------------------------------------------------
const profile = fs.mkdtempSync(path.join(work, 'profile-'));
const args = ['--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync', '--mute-audio',
  `--user-data-dir=${profile}`, '--remote-debugging-pipe', 'about:blank'];
if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
const browser = spawn(chromium, args, {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
browser.stderr.on('data', () => {});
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
  }
});
const send = (method, params = {}, sessionId) => new Promise((resolve, reject) => {
  const id = next_id++;
  pending.set(id, m => m.error ? reject(new Error(`${method}: ${m.error.message}`)) : resolve(m.result));
  browser.stdio[3].write(JSON.stringify({id, method, params, sessionId}) + '\0');
});
const {port, server} = await serve(maker);
let session, target_id;
const page = (method, params) => send(method, params, session);
const evaluate = async expr => (await page('Runtime.evaluate', {expression: expr, returnByValue: true, awaitPromise: true})).result.value;
async function until(expr, want, ms, what) {
  const t = Date.now();
  for (;;) {
    const v = await evaluate(expr).catch(() => undefined);
    if (want(v)) return v;
    if (Date.now() - t > ms) throw new Error(`timed out after ${ms} ms: ${what} (last: ${v})`);
    await sleep(100);
  }
}
// the page freshly loaded and ready (its tools loaded, our content in the preview)
async function fresh(width = 1400, height = 1150) {
  if (target_id) await send('Target.closeTarget', {targetId: target_id});
  target_id = (await send('Target.createTarget', {url: 'about:blank'})).targetId;
  session = (await send('Target.attachToTarget', {targetId: target_id, flatten: true})).sessionId;
  await page('Page.enable');
  await page('Runtime.enable');
  await page('DOM.enable');
  await page('Emulation.setDeviceMetricsOverride', {width, height, deviceScaleFactor: 1, mobile: false});
  await page('Page.navigate', {url: `http://127.0.0.1:${port}/index.html`});
  await until('document.body && document.body.dataset.state', v => v === 'ready', 60000, 'the maker page to load');
}
// a file through the page's file input with that id, as a person picks it
async function pick(id, file_path) {
  const {root} = await page('DOM.getDocument', {depth: 0});
  const {nodeId} = await page('DOM.querySelector', {nodeId: root.nodeId, selector: '#' + id});
  await page('DOM.setFileInputFiles', {nodeId, files: [path.resolve(file_path)]});
}
async function screenshot(name) {
  const png = Buffer.from((await page('Page.captureScreenshot', {format: 'png', captureBeyondViewport: true})).data, 'base64');
  fs.writeFileSync(path.join(work, `${name}.png`), png);
}
// a tool's one-line failure without its "tool: " and with the file's path as the page names it
function tool_says(tool, tool_args, file_path) {
  const r = spawnSync(path.join(bin, tool), tool_args, {encoding: 'utf8'});
  if (r.status !== 1) return `(${tool} exited with ${r.status})`;
  return r.stderr.trim().split('\n')[0].replace(new RegExp('^' + tool + ': '), '').split(file_path).join(path.basename(file_path));
}
// Pixels of the preview's latest load (stepped to the slider's 16.5 s) near the new logo's
// green, once it is ready: -1 before.
const until_preview = async () => {
  const t = Date.now();
  for (;;) {
    const n = await preview_green().catch(() => -1);
    if (n >= 0 || Date.now() - t > 60000) return n;
    await sleep(200);
  }
};
const preview_green = () => evaluate(`(() => {
  const f = document.getElementById('preview'), d = f.contentDocument;
  if (!d || d.title !== 'kdx ready' || !f.contentWindow.location.search.endsWith('block=' + window.kdx_preview_loads)) return -1;
  const c = d.getElementById('c'), t = document.createElement('canvas');
  t.width = c.width; t.height = c.height;
  const g = t.getContext('2d');
  g.drawImage(c, 0, 0);
  const p = g.getImageData(0, 0, t.width, t.height).data;
  let n = 0;
  for (let i = 0; i < p.length; i += 4) if (Math.abs(p[i] - 20) < 16 && Math.abs(p[i + 1] - 240) < 16 && Math.abs(p[i + 2] - 90) < 16) n++;
  return n;
})()`);

try {
  if (kind === 'refusals') {
    await fresh();
    // the module with a six-channel signature
    const six = Buffer.from(fs.readFileSync(module));
    six.write('6CHN', 1080, 'latin1');
    const cases = [
      ['song', file('six.mod', six), 'songc', p => ['--check', p, path.join(work, 'out.mod')]],
      ['logo', file('seventeen.png', logo_png(17)), 'eimgpack', p => ['--as', 'logo', p, path.join(work, 'out.eimg')]],
      ['texts', file('long.txt', ours_texts.replace('KDX - PAULA', 'KDX - PAULA - A LINE FAR TOO LONG FOR THE PAGE, SURELY')),
       'textc', p => [p, font_eimg, path.join(work, 'out.bin')]],
    ];
    for (const [id, p, tool, tool_args] of cases) {
      const want = 'kdx refused: ' + tool_says(tool, tool_args(p), p);
      await evaluate('document.title = "kdx maker"');
      await pick(id, p);
      const got = await until('document.title', v => v && v.startsWith('kdx refused'), 60000, `${id} refused`).catch(e => e.message);
      check(got === want, `${id} ${path.basename(p)}: "${got}"${got === want ? '' : ` where ${tool} says "${want}"`}`);
      const shown = await evaluate(id === 'texts' ? 'document.getElementById("problems").textContent' :
        `document.querySelector('#${id}').closest('.input').querySelector('.msg').textContent`);
      check(shown.includes(want.slice('kdx refused: '.length)), `${id}: the page shows the refusal beside the input`);
      // MAKE refuses too, with the same words
      await evaluate('document.getElementById("make").click()');
      const made = await until('document.title', v => v && v.startsWith('kdx refused'), 10000, 'make refused').catch(e => e.message);
      check(made === want, `${id}: MAKE refused with the same words`);
      await screenshot('refused_' + id);
      await evaluate(`document.querySelector('#${id}').closest('.input').querySelector('.ours').click()`);
      await until('document.getElementById("refusal").textContent', () => true, 1000, '');
    }
  } else {
    await fresh();
    if (kind === 'look') await screenshot('loaded');
    const before = await until_preview();
    check(before === 0, `the preview shows our logo at first (${before} pixels of the new one's green)`);
    const logo = file('logo.png', logo_png(4));
    const texts = file('texts.txt', ours_texts.replace('KDX - PAULA', 'MADE IN THE MAKER'));
    await pick('song', module);
    await until(`document.querySelector('#song_now').textContent`, v => v === path.basename(module), 120000, 'the module taken');
    await pick('logo', logo);
    await until(`document.querySelector('#logo').closest('.input').querySelector('.now').textContent`, v => v === 'logo.png', 30000, 'the logo taken');
    await pick('texts', texts);
    await until('document.getElementById("text").value.includes("MADE IN THE MAKER") && document.getElementById("problems").children.length', v => v === 0, 30000, 'the texts taken');
    await sleep(300);  // the preview loads 100 ms after the last input
    const after = await until_preview();
    check(after > 2000, `the preview shows the new logo (${after} pixels of its green at 16.5 s)`);
    // watching it: the site's own "click to start" in the preview, a click there runs the show
    await evaluate('document.getElementById("watch").click()');
    const inside = 'document.getElementById("preview").contentDocument';
    await until(`${inside}.body && ${inside}.body.dataset.state`, v => v === 'title', 30000, 'the preview to wait for a click');
    const box = await evaluate('(r => [r.left + r.width / 2, r.top + r.height / 2])(document.getElementById("preview").getBoundingClientRect())');
    for (const type of ['mousePressed', 'mouseReleased'])
      await page('Input.dispatchMouseEvent', {type, x: box[0], y: box[1], button: 'left', clickCount: 1});
    const frames = await until(`${inside}.body.dataset.state == 'running' && document.getElementById("preview").contentWindow.kdx_frames`,
      v => v > 30, 30000, 'the show to run in the preview');
    check(frames > 30, `a click in the preview runs the show (${frames} frames)`);
    const t0 = Date.now();
    await evaluate('document.getElementById("make").click()');
    const making = await until('document.title', v => v === 'kdx making' || (v && v.startsWith('kdx made')), 5000, 'making');
    check(making === 'kdx making' || making.startsWith('kdx made'), 'the title is "kdx making" while it makes');
    const made = await until('document.title', v => v && (v.startsWith('kdx made') || v.startsWith('kdx refused')), 240000, 'made');
    const took = (Date.now() - t0) / 1000;
    check(/^kdx made \d+ \d+ \d+$/.test(made), `${made} (${took.toFixed(1)} s)`);
    if (kind === 'look') { await sleep(300); await screenshot('made'); }
    const zip = Buffer.from(await evaluate('btoa(Array.from(window.kdx_made, c => String.fromCharCode(c)).join(""))'), 'base64');
    // the zip's stored entries, by their central directory
    const files = {};
    const end = zip.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
    for (let at = zip.readUInt32LE(end + 16), n = 0; n < zip.readUInt16LE(end + 10); n++) {
      const size = zip.readUInt32LE(at + 24), name_len = zip.readUInt16LE(at + 28), local = zip.readUInt32LE(at + 42);
      const mode = zip.readUInt32LE(at + 38) >>> 16, name = zip.toString('utf8', at + 46, at + 46 + name_len);
      const data = zip.subarray(local + 30 + zip.readUInt16LE(local + 26) + zip.readUInt16LE(local + 28)).subarray(0, size);
      files[name] = data;
      const out = path.join(work, 'release', name);
      fs.mkdirSync(path.dirname(out), {recursive: true});
      fs.writeFileSync(out, data, {mode: mode & 0o777});
      at += 46 + name_len + zip.readUInt16LE(at + 30) + zip.readUInt16LE(at + 32);
    }
    const names = Object.keys(files).sort().join(' ');
    check(names === 'LICENSE kdx_intro kdx_intro.exe web/content.bin web/index.html web/kdx.bin', `the zip holds ${names} (${zip.length} bytes)`);
    const [linux, exe, site] = made.split(' ').slice(2).map(Number);
    const site_size = ['web/index.html', 'web/kdx.bin', 'web/content.bin'].reduce((n, f) => n + (files[f] ? files[f].length : 0), 0);
    check(files.kdx_intro?.length === linux && files['kdx_intro.exe']?.length === exe && site_size === site,
      `the title's sizes are the zip's: kdx_intro ${files.kdx_intro?.length}, kdx_intro.exe ${files['kdx_intro.exe']?.length}, web/ ${site_size}`);
    // every program carries the block the page made (kdx_remix reads it as the build's tools do)
    const hashes = ['kdx_intro', 'kdx_intro.exe', 'web'].map(f => spawnSync(path.join(bin, 'kdx_remix'), ['--hash', path.join(work, 'release', f)], {encoding: 'utf8'}));
    const hash_set = new Set(hashes.map(h => h.status === 0 ? h.stdout.split(' ')[0] : 'refused: ' + h.stderr.trim()));
    const ours = spawnSync(path.join(bin, 'kdx_remix'), ['--hash', path.join(maker, 'ours.bin')], {encoding: 'utf8'}).stdout.split(' ')[0];
    check(hash_set.size === 1 && !hash_set.has(ours) && ![...hash_set][0].startsWith('refused'),
      `one new content block in all three: ${[...hash_set].join(', ')} (ours ${ours})`);
    // what maker_release's checks compare with: the logo drawn and the module played
    // offline once loaded: with the server gone, the slider still steps the preview
    server.close();
    server.closeAllConnections?.();
    await evaluate('(s => { s.value = 18; s.dispatchEvent(new Event("input")); })(document.getElementById("at"))');
    await sleep(300);
    const offline = await until_preview();
    check(offline > 0, `with the server gone the preview steps to 18 s (${offline} pixels of the new logo's green)`);
    fs.mkdirSync(path.join(work, 'assets'));
    fs.copyFileSync(logo, path.join(work, 'assets', 'kdx.png'));
    fs.copyFileSync(module, path.join(work, 'assets', 'song.mod'));
  }
  if (page_errors.length) check(false, 'errors in the page: ' + page_errors.join('; '));
} catch (e) {
  check(false, e.message);
} finally {
  server.close();
  browser.kill();
}
process.exit(failures.length ? 1 : 0);
