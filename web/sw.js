// The service worker: keeps this build's files in a cache named for the
// build, so that after one visit the page opens and plays without a network.
// Every file is checked against the hash Site.cmake wrote here before any is
// kept: a build whose files do not all arrive whole and right is not
// installed, and the build already kept stays.
const CACHE = 'crawlway-@CRAWLWAY_BUILD@';
const FILES = {@CRAWLWAY_FILES@
};

function hex(digest) {
  return Array.from(new Uint8Array(digest), function (b) {
    return (b + 0x100).toString(16).slice(1);
  }).join('');
}

// One file past the browser's HTTP cache, which may still hold an older
// build's copy; its body, or a rejection saying what was wrong.
function fetchChecked(name) {
  return fetch(new Request(name, {cache: 'reload'})).then(function (response) {
    if (!response.ok) throw new Error(name + ': the server answered ' + response.status);
    return response.arrayBuffer().then(function (body) {
      return crypto.subtle.digest('SHA-256', body).then(function (digest) {
        if (hex(digest) !== FILES[name]) throw new Error(name + ' is not this build\'s');
        // Only the type goes with it: the body is already decoded.
        return new Response(body, {headers: {
          'Content-Type': response.headers.get('Content-Type') || 'application/octet-stream'}});
      });
    });
  });
}

self.addEventListener('install', function (event) {
  const names = Object.keys(FILES);
  event.waitUntil(Promise.all(names.map(fetchChecked)).then(function (responses) {
    return caches.open(CACHE).then(function (cache) {
      return Promise.all(names.map(function (name, i) { return cache.put(name, responses[i]); }));
    });
  }).catch(function (reason) {
    return caches.delete(CACHE).then(function () { throw reason; });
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
    return cache.match(event.request, {ignoreSearch: true}).then(function (hit) {
      return hit || fetch(event.request);
    });
  }));
});

// A new build waits until no page runs the old one, or until a page says
// its player wants it.
self.addEventListener('message', function (event) {
  if (event.data === 'take over') self.skipWaiting();
});
