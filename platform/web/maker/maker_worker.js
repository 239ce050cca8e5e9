// The maker page's worker: runs kdx_maker.wasm (the build's checks and packers) off the
// page's thread, so that the page stays responsive while a program is packed. Messages
// in: {id, call, args, bytes?, name?}; out: {id, ok, text, output?}. Also loaded by the
// tests under node (the same file, with node's worker port).
'use strict';
let X, u8;
const wasi = {
  proc_exit: code => { throw Error('kdx_maker exited with ' + code); },
  environ_sizes_get: (n, size) => { new Uint32Array(X.memory.buffer).set([0, 0], n >> 2); new Uint32Array(X.memory.buffer)[size >> 2] = 0; return 0; },
  environ_get: () => 0,
};
const env = {emscripten_notify_memory_growth: () => {}};
const text = () => { const m = new Uint8Array(X.memory.buffer), p = X.maker_text(); let e = p; while (m[e]) e++; return new TextDecoder().decode(m.subarray(p, e)); };
// the input in the module's buffer: the name's bytes, then the data's
const put = (name, bytes) => {
  const n = new TextEncoder().encode(name || ''), b = bytes || new Uint8Array(0);
  const p = X.maker_buffer(n.length + b.length), m = new Uint8Array(X.memory.buffer);
  m.set(n, p); m.set(b, p + n.length);
  return n.length;
};
const output = () => new Uint8Array(X.memory.buffer, X.maker_output(), X.maker_output_size()).slice();
const calls = {
  load: async ({bytes}) => {
    X = (await WebAssembly.instantiate(bytes, {env, wasi_snapshot_preview1: wasi})).instance.exports;
    X._initialize();
    return {ok: 1};
  },
  ours: ({bytes}) => { put('', bytes); return {ok: X.maker_ours(bytes.length)}; },
  input: ({which, name, bytes}) => { const n = put(name, bytes); return {ok: X.maker_input(which, n, bytes ? bytes.length : 0)}; },
  block: () => { const ok = X.maker_block(); return ok ? {ok, output: output()} : {ok}; },
  program: ({bytes}) => { put('', bytes); const ok = X.maker_program(bytes.length); return ok ? {ok, output: output()} : {ok}; },
};
const port = typeof self !== 'undefined' ? self : require('node:worker_threads').parentPort;
const on = async m => {
  let r;
  try { r = await calls[m.call](m); r.text = X ? text() : ''; } catch (e) { r = {ok: 0, text: 'maker: ' + e.message}; }
  port.postMessage(Object.assign(r, {id: m.id}), r.output ? [r.output.buffer] : []);
};
if (typeof self !== 'undefined') self.onmessage = e => on(e.data); else port.on('message', on);
