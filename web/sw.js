// The service worker: keeps this build's files in a cache named for the
// build, so that after one visit the page opens and plays without a network,
// and a new build's files never mix with an old one's. Site.cmake fills in
// the build's name and its files.
const CACHE = 'crawlway-@CRAWLWAY_BUILD@';
const FILES = [@CRAWLWAY_FILES@];

self.addEventListener('install', function (event) {
  // Past the browser's HTTP cache, which may still hold an older build's files.
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return cache.addAll(FILES.map(function (file) {
      return new Request(file, { cache: 'reload' });
    }));
  }));
});

// Older builds' caches go once this build takes over.
self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name.indexOf('crawlway-') === 0 && name !== CACHE;
    }).map(function (name) { return caches.delete(name); }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener('fetch', function (event) {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(event.request, { ignoreSearch: true }).then(function (hit) {
      return hit || fetch(event.request);
    });
  }));
});

// A new build waits until no page runs the old one; a page whose game has
// ended lets it take over before reloading.
self.addEventListener('message', function (event) {
  if (event.data === 'take over') self.skipWaiting();
});
