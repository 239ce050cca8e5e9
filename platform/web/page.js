// The page's script: kdx.bin carries it deflated before the module, and the loader in
// index.html runs it with the module's bytes, the response for content.bin (the show's
// content block, which kdx_remix replaces) and the page's own state, fail and broken
// (kdx.bin or its module did not load). It gives the module WebGL, WebAudio, the page's
// events and its animation frames. ?at=T steps the show to time T on a
// 640 x 512 canvas and titles the page "kdx ready"; ?sound=S hashes the first S seconds
// of the sound stream and titles the page "kdx sound FRAMES HASH"; a value that is not
// a number of seconds up to 600 (T from 0, S above 0) titles it "kdx refused: ...". What keeps the show
// from running is said in the page, with what to do, and titles it "kdx failed: ...".
async (module, content_file, state, fail, broken) => {
  const q = new URLSearchParams(location.search), at = q.get('at'), sound = q.get('sound');
  const C = document.getElementById('c'), B = document.body;
  for (const [k, v] of [['at', at], ['sound', sound]])
    if (v !== null && !(/^(\d+\.?\d*|\.\d+)$/.test(v) && +v <= 600 && (k == 'at' || +v > 0))) {
      state('refused', document.title = `kdx refused: ?${k}=${v} is not a number of seconds, ${k == 'at' ? '0' : 'above 0'} to 600`);
      return;
    }
  // the drawing buffer in device pixels, so the canvas's whole-number scaling stays sharp
  let W, H, D;
  const size = () => {
    D = at ? 1 : devicePixelRatio || 1;
    const w = at ? 640 : innerWidth, h = at ? 512 : innerHeight;
    W = C.width = Math.round(w * D); H = C.height = Math.round(h * D);
    C.style.width = w + 'px'; C.style.height = h + 'px';
  };
  size();
  const gl = C.getContext('webgl', {alpha: false, depth: true, stencil: false, antialias: false, preserveDrawingBuffer: !!at});
  if (!gl && !sound) return fail('no WebGL', 'turn on hardware acceleration or try another browser');
  let X, u8, i16, i32, A, N, S, R, T0, run = 0, ours = 0, lost = 0;
  const str = p => { let e = p; while (u8[e]) e++; return new TextDecoder().decode(u8.subarray(p, e)); };
  // WebGL objects by number; 0 is none
  const O = [null], put = o => O.push(o) - 1;
  const names = (n, p, make) => { for (let i = 0; i < n; i++) i32[(p >> 2) + i] = put(make()); };

  // The sound: 1024-frame buffers rendered by the module into its staging buffer, turned
  // into the output's channels (or only hashed, in the sound test); never after closing.
  const feed = out => {
    X.audio_fill();
    const s = i16.subarray(S >> 1, (S >> 1) + 2048);
    if (out) {
      const l = out.getChannelData(0), r = out.getChannelData(1);
      for (let i = 0; i < 1024; i++) { l[i] = s[2 * i] / 32768; r[i] = s[2 * i + 1] / 32768; }
    }
    return s;
  };
  const env = {
    now: () => performance.now(),
    sin: Math.sin,
    cos: Math.cos,
    fullscreen: on => {
      const f = document.fullscreenElement;
      if (!on) ours = 1;
      (on ? !f && C.requestFullscreen && C.requestFullscreen() : f && document.exitFullscreen())?.catch?.(() => {});
    },
    audio_open: (rate, p) => {
      S = p;
      if (sound) return 1;
      if (!A) return 0;
      R = rate;
      if (A.sampleRate == rate) {
        // the first buffer is heard one buffer after the node starts
        T0 = A.currentTime + 1024 / rate;
        N = A.createScriptProcessor(1024, 0, 2);
        N.onaudioprocess = e => feed(e.outputBuffer);
        N.connect(A.destination);
        return 1;
      }
      // a context that refused the rate: buffers at the stream's rate, queued 0.2 s ahead
      // and resampled by the browser
      let t = T0 = A.currentTime + 0.05;
      const pump = () => {
        for (; t < A.currentTime + 0.2; t += 1024 / rate) {
          const b = A.createBuffer(2, 1024, rate), n = A.createBufferSource();
          feed(b); n.buffer = b; n.connect(A.destination); n.start(t);
        }
      };
      const timer = setInterval(pump, 25);
      N = {disconnect: () => clearInterval(timer)};
      pump();
      return 1;
    },
    // stream frames heard by now, by the context's clock and its output latency
    audio_heard: () => A && N ? (A.currentTime - T0 - (A.outputLatency || A.baseLatency || 0)) * R : 0,
    audio_close: () => { if (N) { N.onaudioprocess = null; N.disconnect(); N = null; } },
    createShader: t => put(gl.createShader(t)),
    shaderSource: (s, n, p) => { let t = ''; for (let i = 0; i < n; i++) t += str(i32[(p >> 2) + i]); gl.shaderSource(O[s], t); },
    compileShader: s => gl.compileShader(O[s]),
    getShaderiv: (s, n, p) => { i32[p >> 2] = gl.getShaderParameter(O[s], n) ? 1 : 0; },
    createProgram: () => put(gl.createProgram()),
    attachShader: (p, s) => gl.attachShader(O[p], O[s]),
    bindAttribLocation: (p, i, n) => gl.bindAttribLocation(O[p], i, str(n)),
    linkProgram: p => gl.linkProgram(O[p]),
    getProgramiv: (p, n, v) => { i32[v >> 2] = gl.getProgramParameter(O[p], n) ? 1 : 0; },
    useProgram: p => gl.useProgram(O[p]),
    getUniformLocation: (p, n) => put(gl.getUniformLocation(O[p], str(n))),
    uniform1f: (l, v) => gl.uniform1f(O[l], v),
    uniform2f: (l, x, y) => gl.uniform2f(O[l], x, y),
    genBuffers: (n, p) => names(n, p, () => gl.createBuffer()),
    bindBuffer: (t, b) => gl.bindBuffer(t, O[b]),
    bufferData: (t, n, p, u) => gl.bufferData(t, u8.subarray(p, p + n), u),
    genTextures: (n, p) => names(n, p, () => gl.createTexture()),
    deleteTextures: (n, p) => { for (let i = 0; i < n; i++) { const k = i32[(p >> 2) + i]; gl.deleteTexture(O[k]); O[k] = null; } },
    bindTexture: (t, k) => gl.bindTexture(t, O[k]),
    getIntegerv: (n, p) => { const v = gl.getParameter(n); i32.set(v.length ? v : [v], p >> 2); },
    texImage2D: (t, l, f, w, h, b, F, y, p) => gl.texImage2D(t, l, f, w, h, b, F, y, p ? u8.subarray(p, p + w * h * 4) : null),
  };
  for (const n of ['enableVertexAttribArray', 'vertexAttribPointer', 'drawArrays', 'drawElements', 'enable', 'disable', 'blendFunc',
                   'depthFunc', 'clear', 'clearColor', 'viewport', 'texParameteri', 'copyTexSubImage2D'])
    env[n] = gl ? gl[n].bind(gl) : () => {};

  // the content block, which kdx_remix replaces (the show refuses a damaged one: it then
  // cannot start); in the maker page's preview, the block that page made
  let mine, K;
  try { mine = parent != window && parent.kdx_preview; } catch (e) {}
  const content = mine ? Promise.resolve(mine) : content_file.then(r => { if (!r.ok) throw Error('HTTP ' + r.status); return r.arrayBuffer(); });
  content.catch(() => {});
  try { X = (await WebAssembly.instantiate(module, {env})).instance.exports; } catch (e) { return broken(e); }
  try { K = await content; } catch (e) { return fail(`content.bin did not load (${e.message})`, 'reload the page'); }
  X._initialize();
  const m = X.memory.buffer;
  u8 = new Uint8Array(m); i16 = new Int16Array(m); i32 = new Int32Array(m);
  const p = X.content(K.byteLength);
  if (p) u8.set(new Uint8Array(K), p);

  const still = again => state(again ? 'ended' : 'title',
    X.still(W, H, again) ? '' : again ? 'press a key or click to watch again' : 'click to start');
  // A lost context (the browser reset the GPU, or took it for another page) ends the show
  // at once; the browser may give it back, and the next start makes the GL objects again.
  C.addEventListener('webglcontextlost', e => {
    e.preventDefault();
    lost = 1;
    if (at) return fail('the WebGL context was lost', 'reload the page');
    if (run) { run = 0; X.close(); X.frame(); }
    state('lost', 'WebGL context lost: waiting for the browser to give it back (or reload the page)');
  });
  C.addEventListener('webglcontextrestored', () => {
    lost = 0;
    X.restored();
    if (!at) still(1);
  });

  if (sound) {
    // the page's audio path without the device: FNV-1a 64 over the 16-bit little-endian samples
    if (!X.start(W, H, 2)) { document.title = 'kdx sound failed'; return; }
    const frames = Math.round(+sound * 44100);
    let h = 0xcbf29ce484222325n, done = 0;
    const P = 0x100000001b3n, K = (1n << 64n) - 1n;
    // a second of sound per task, so that the page stays responsive
    const chunk = () => {
      for (const end = Math.min(frames, done + 44100); done < end; done += 1024) {
        const s = feed(null), n = Math.min(1024, frames - done) * 2;
        for (let i = 0; i < n; i++) {
          const v = s[i] & 0xffff;
          h = ((h ^ BigInt(v & 255)) * P) & K;
          h = ((h ^ BigInt(v >> 8)) * P) & K;
        }
      }
      if (done < frames) return setTimeout(chunk);
      document.title = 'kdx sound ' + frames + ' ' + h.toString(16).padStart(16, '0');
    };
    return chunk();
  }
  if (at) {
    // the deterministic mode: 1/60 s steps, no sound heard, the frame nearest to T kept
    const t0 = performance.now();
    if (!X.start(W, H, 1)) { document.title = 'kdx failed'; return; }
    window.kdx_first_frame_ms = performance.now();
    let frames = 0, busy = 0;
    const go = () => {
      if (lost) return;
      const t = performance.now(), done = X.step(+at);
      busy += performance.now() - t;
      frames = Math.round(+at * 60);
      if (!done) return requestAnimationFrame(go);
      window.kdx_frame_ms = busy / Math.max(frames, 1);
      window.kdx_start_ms = window.kdx_first_frame_ms - t0;
      state('ready');
      document.title = 'kdx ready';
    };
    state('stepping');
    return go();
  }

  // the show: started by a click or a key (the gesture that lets sound and full screen
  // happen), one pass per animation frame, the restart still after its fade-out; the
  // stills are drawn by the show on the canvas (said by the page if they cannot be)
  let frames = 0;
  const loop = () => {
    if (!run) return;
    window.kdx_frames = ++frames;
    if (X.frame()) return requestAnimationFrame(loop);
    run = 0;
    still(1);
  };
  const begin = () => {
    if (run || lost) return;
    try {
      try { A = A || new AudioContext({sampleRate: 44100}); } catch (e) { A = new AudioContext(); }
    } catch (e) {
      return fail(`no sound (${e.message})`, 'allow sound for this page or try another browser, then click');
    }
    A.resume().catch(() => {});
    size();
    if (!X.start(W, H, 0)) return state('failed', 'the show cannot start here');
    run = 1;
    state('running');
    requestAnimationFrame(loop);
  };
  const at_xy = (e, f) => { const r = C.getBoundingClientRect(); f(Math.round((e.clientX - r.left) * D), Math.round((e.clientY - r.top) * D)); };
  addEventListener('keydown', e => {
    if (!run) return begin();
    if (e.altKey || e.keyCode == 27 || e.keyCode == 13) e.preventDefault();
    X.key(e.keyCode, 0, 1, e.altKey, e.repeat);
  });
  addEventListener('keyup', e => run && X.key(e.keyCode, 0, 0, e.altKey, 0));
  addEventListener('mousedown', e => {
    if (!run) return begin();
    at_xy(e, (x, y) => X.button([0, 2, 1][e.button] ?? 9, 1, x, y));
  });
  addEventListener('mouseup', e => run && at_xy(e, (x, y) => X.button([0, 2, 1][e.button] ?? 9, 0, x, y)));
  addEventListener('mousemove', e => run && at_xy(e, X.move));
  addEventListener('wheel', e => run && X.wheel(-Math.sign(e.deltaX), -Math.sign(e.deltaY)));
  addEventListener('contextmenu', e => e.preventDefault());
  // In full screen the browser keeps Escape for itself and leaves full screen: a
  // departure the show did not ask for is taken as the viewer's Escape.
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && run && !ours) X.key(27, 0, 1, 0, 0);
    ours = 0;
  });
  addEventListener('resize', () => {
    if (at) return;
    size();
    X.resize(W, H);
    if (!run && !lost && /title|ended/.test(B.dataset.state)) still(B.dataset.state == 'ended');
  });
  still(0);
  window.kdx_title_ms = performance.now();
}
