// A static server for the web build on 127.0.0.1: `node scripts/serve_web.mjs [DIR] [PORT]`
// serves DIR (build-web/site) and says the address; the browser tests import serve().
// A request it cannot map to a file of DIR gets its answer (400, 403, 404, 405) and the
// server serves on.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const types = {'.html': 'text/html; charset=utf-8', '.wasm': 'application/wasm', '.js': 'text/javascript'};
const usage = 'usage: node scripts/serve_web.mjs [DIR] [PORT]   (DIR: build-web/site, PORT: 8000, 0 picks a free one)';

// The file of root a request names, or the status that answers it instead.
function request_file(root, req) {
  if (req.method !== 'GET' && req.method !== 'HEAD') return {status: 405};
  let name;
  try {
    name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  } catch {
    return {status: 400};  // a % not followed by two hex digits, or not UTF-8
  }
  if (name.includes('\0')) return {status: 400};
  const file = path.join(root, name === '/' ? 'index.html' : name);
  if (!file.startsWith(root + path.sep)) return {status: 403};
  return {file};
}

// Resolves with the listening server and its port (0 picks a free one).
export function serve(dir, port = 0) {
  const root = path.resolve(dir);
  const server = http.createServer((req, res) => {
    const answer = status => {
      res.writeHead(status, {'Content-Type': 'text/plain; charset=utf-8'});
      res.end(`${status} ${http.STATUS_CODES[status]}\n`);
    };
    const {file, status} = request_file(root, req);
    if (!file) return answer(status);
    fs.readFile(file, (err, data) => {
      if (err) return answer(404);
      res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                          'Cache-Control': 'no-store'});
      res.end(data);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      // later socket errors end that connection, not the server
      server.on('error', e => console.error(`serve_web: ${e.message}`));
      resolve({server, port: server.address().port});
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  if (args.includes('--help') || args.includes('-h')) {
    console.log(usage);
    process.exit(0);
  }
  const fail = (code, message) => {
    console.error(`serve_web: ${message}`);
    if (code === 2) console.error(usage);
    process.exit(code);
  };
  if (args.length > 2) fail(2, 'too many arguments');
  const dir = args[0] || path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'build-web', 'site');
  const port = args[1] === undefined ? 8000 : Number(args[1]);
  if (!/^\d+$/.test(args[1] ?? '8000') || port > 65535) fail(2, `"${args[1]}" is not a port (0 to 65535)`);
  if (!fs.existsSync(path.join(dir, 'index.html'))) fail(1, `no index.html in ${dir}; run scripts/build_web.sh first`);
  try {
    const {port: listening} = await serve(dir, port);
    console.log(`kdx_intro in a browser: http://127.0.0.1:${listening}/  (Ctrl+C stops the server)`);
  } catch (e) {
    fail(1, e.code === 'EADDRINUSE' ? `port ${port} on 127.0.0.1 is in use: stop what serves there, or give another PORT`
                                    : `cannot serve on 127.0.0.1:${port}: ${e.message}`);
  }
}
