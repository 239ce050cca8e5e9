// scripts/serve_web.mjs as a viewer's browser and a careless user meet it: requests it
// cannot map to a file get their status and the server serves on; a busy port, a bad
// port and a missing site end it with one line.
// usage: node serve_web_test.mjs WORK_DIR
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const script = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'scripts', 'serve_web.mjs');
const work = process.argv[2];
fs.rmSync(work, {recursive: true, force: true});
const site = path.join(work, 'site');
fs.mkdirSync(site, {recursive: true});
fs.writeFileSync(path.join(site, 'index.html'), '<!doctype html>kdx');
fs.writeFileSync(path.join(work, 'outside.txt'), 'not for the web');

const failures = [];
const check = (ok, what) => { console.log((ok ? 'ok    ' : 'FAIL  ') + what); if (!ok) failures.push(what); };

// Runs the server's command line; resolves when it prints its address or ends.
function start(args) {
  const child = spawn(process.execPath, [script, ...args], {stdio: ['ignore', 'pipe', 'pipe']});
  let out = '', err = '';
  child.stdout.on('data', d => { out += d; });
  child.stderr.on('data', d => { err += d; });
  const ended = new Promise(r => child.on('exit', code => r(code)));
  const ready = new Promise(r => {
    child.stdout.on('data', () => { const m = /127\.0\.0\.1:(\d+)\//.exec(out); if (m) r(Number(m[1])); });
    ended.then(() => r(0));
  });
  return {child, ready, ended, output: () => ({out, err})};
}

// One raw request: the status, or the error of a connection that failed.
const get = (port, url, method = 'GET') => new Promise(resolve => {
  const req = http.request({host: '127.0.0.1', port, path: url, method}, res => {
    res.resume();
    res.on('end', () => resolve(res.statusCode));
  });
  req.on('error', e => resolve(e.code || e.message));
  req.setTimeout(5000, () => req.destroy(new Error('timed out')));
  req.end();
});

const server = start([site, '0']);
const port = await server.ready;
check(port > 0, `serves the site on a free port (${port})`);
if (port > 0) {
  // each request, then the page again: the server answers and serves on
  const requests = [
    ['/', 200], ['/index.html', 200], ['/index.html', 200, 'HEAD'],
    ['/%', 400], ['/%zz', 400], ['/%E0%A4%A', 400], ['/%C3%28', 400], ['/a%00b', 400], ['/index.html%00.png', 400],
    ['/..%2f..%2foutside.txt', 403], ['/../outside.txt', 404],  // the URL's own .. stays inside the site
    ['/missing.bin', 404], ['/index.html/', 404], ['/', 405, 'POST'], ['/', 405, 'DELETE'],
  ];
  for (const [url, want, method = 'GET'] of requests) {
    const status = await get(port, url, method);
    const after = await get(port, '/');
    check(status === want && after === 200, `${method} ${url}: ${status} (want ${want}), then / ${after}`);
  }
}

// the command line's failures: one line each, no stack trace
const lines = text => text.split('\n').filter(l => l.trim() !== '');
const cases = [
  ['a busy port', [site, String(port)], 1, /port \d+ on 127\.0\.0\.1 is in use/],
  ['a port that is not a number', [site, 'abc'], 2, /"abc" is not a port/],
  ['a port above 65535', [site, '70000'], 2, /"70000" is not a port/],
  ['a folder without a site', [work + '/nothing', '0'], 1, /no index\.html in .*run scripts\/build_web\.sh/],
];
for (const [what, args, want, message] of cases) {
  const run = start(args);
  const killer = setTimeout(() => run.child.kill(), 10000);
  const code = await run.ended;
  clearTimeout(killer);
  const {err} = run.output(), first = lines(err)[0] || '';
  const trace = lines(err).some(l => /^\s+at /.test(l));
  check(code === want && message.test(first) && !trace && lines(err).length <= 2,
        `${what}: exit code ${code} (want ${want}), "${first}"${trace ? ' with a stack trace' : ''}`);
}
const help = start(['--help']);
check(await help.ended === 0 && /^usage: /.test(help.output().out), '--help: the usage on standard output, exit code 0');

server.child.kill();
await server.ended;
fs.rmSync(work, {recursive: true, force: true});
process.exit(failures.length ? 1 : 0);
