// The maker page's offline copy (a service worker, where the browser has them: served
// from 127.0.0.1, localhost or https): every file the page and its preview load is kept as
// it comes and served from that copy once the server is gone. Network first, so that a
// rebuilt page is seen at once; the preview's queries (?at=...&block=N) name one file.
'use strict';
const files = ['index.html', 'maker_worker.js', 'kdx_maker.bin', 'ours.bin', 'texts.txt', 'release/kdx_intro',
  'release/kdx_intro.exe', 'site/index.html', 'site/kdx.bin', 'site/content.bin', 'LICENSE'];
self.addEventListener('install', e => e.waitUntil(caches.open('kdx_maker').then(c => c.addAll(files)).then(() => self.skipWaiting())));
self.addEventListener('activate', e => e.waitUntil(self.clients.claim()));
self.addEventListener('fetch', e => {
  if (e.request.method !== 'GET') return;
  e.respondWith(fetch(e.request).then(r => {
    if (r.ok) { const copy = r.clone(); caches.open('kdx_maker').then(c => c.put(e.request, copy)); }
    return r;
  }).catch(() => caches.match(e.request, {ignoreSearch: true}).then(r => r || Response.error())));
});
