// A static server for the web build on 127.0.0.1: `node scripts/serve_web.mjs [DIR] [PORT]`
// serves DIR (build-web/site) and says the address; the browser tests import serve().
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const types = {'.html': 'text/html; charset=utf-8', '.wasm': 'application/wasm', '.js': 'text/javascript'};

// Resolves with the listening server and its port (0 picks a free one).
export function serve(dir, port = 0) {
  const root = path.resolve(dir);
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (!file.startsWith(root + path.sep)) { res.writeHead(403); return res.end(); }
    fs.readFile(file, (err, data) => {
      if (err) { res.writeHead(404); return res.end(); }
      res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                          'Cache-Control': 'no-store'});
      res.end(data);
    });
  });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(port, '127.0.0.1', () => resolve({server, port: server.address().port}));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const dir = process.argv[2] || path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'build-web', 'site');
  if (!fs.existsSync(path.join(dir, 'index.html'))) {
    console.error(`serve_web: no index.html in ${dir}; run scripts/build_web.sh first`);
    process.exit(1);
  }
  const {port} = await serve(dir, Number(process.argv[3] || 8000));
  console.log(`kdx_intro in a browser: http://127.0.0.1:${port}/  (Ctrl+C stops the server)`);
}
