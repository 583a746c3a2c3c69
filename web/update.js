// Offline play and new versions: the service worker keeps this build's files;
// a newer build, found by the worker or, where there is none, by asking the
// server for the page, is offered with a button and taken only when the
// player says so (or once no page of this build is open). The offer stays
// out of sight while a level is played, and shows in the menu and the pause.
(function () {
var notice = document.getElementById('update');
var takingOver = false;

function offerUpdate() {
  if (crawlway.failed()) return;
  notice.hidden = false;
}

// The newest build: a worker waiting for this build's pages to close takes
// over first, and the page reloads once it has.
function takeNewest() {
  if (!('serviceWorker' in navigator)) return location.reload();
  navigator.serviceWorker.getRegistration().then(function (registration) {
    if (!registration || !registration.waiting) return location.reload();
    takingOver = true;
    registration.waiting.postMessage('take over');
  }, function () { location.reload(); });
}

// Registered once the game is ready, so that the worker's own downloads
// never slow the first visit.
function keepForOffline() {
  if (!('serviceWorker' in navigator)) return;
  navigator.serviceWorker.register('sw.js').then(watchWorker, function (reason) {
    console.info('Crawlway: no offline copy: ' + reason);
  });
}

function watchWorker(registration) {
  var controlled = !!navigator.serviceWorker.controller;
  if (registration.waiting && controlled) offerUpdate();
  registration.addEventListener('updatefound', function () {
    var worker = registration.installing;
    worker.addEventListener('statechange', function () {
      // "installed": every file of the new build arrived and matched its hash.
      if (worker.state === 'installed' && navigator.serviceWorker.controller) offerUpdate();
    });
  });
}

if ('serviceWorker' in navigator) {
  // A first visit's worker takes charge of the page it was installed from,
  // with the same build: nothing new.
  var hadController = !!navigator.serviceWorker.controller;
  navigator.serviceWorker.addEventListener('controllerchange', function () {
    // Taken over at this page's word, or at another tab's: this page still
    // runs the old build, and says so unless it asked.
    if (takingOver) location.reload();
    else if (hadController) offerUpdate();
    hadController = true;
  });
}

// A tab left open for days looks for a new build when it is shown again and
// every quarter of an hour. Without a worker (a plain http:// address on a
// home network), the page asks the server for the page and compares builds.
function lookForUpdate() {
  if (document.hidden || crawlway.failed() || !notice.hidden) return;
  if ('serviceWorker' in navigator && navigator.serviceWorker.controller) {
    navigator.serviceWorker.getRegistration().then(function (registration) {
      if (registration) return registration.update();
    }).catch(function () { /* offline: next time */ });
    return;
  }
  fetch('./', {cache: 'no-cache', credentials: 'same-origin'}).then(function (response) {
    return response.ok ? response.text() : '';
  }).then(function (text) {
    var found = /<meta name="crawlway-build" content="([0-9a-f]+)">/.exec(text);
    if (found && found[1] !== build.id) offerUpdate();
  }).catch(function () { /* offline: next time */ });
}
document.addEventListener('visibilitychange', lookForUpdate);
addEventListener('online', lookForUpdate);
setInterval(lookForUpdate, 15 * 60 * 1000);

document.getElementById('update-now').addEventListener('click', takeNewest);

crawlway.takeNewest = takeNewest;
crawlway.lookForUpdate = lookForUpdate;
crawlway.keepForOffline = keepForOffline;
})();
