// Runs inside the replay test's module: the test writes its summaries
// instead of comparing them (CRAWLWAY_REPLAY_UPDATE=1) and runs in the
// game's data directory, once the preloaded files are there; the page then
// hands the summaries to run.py.
// Of the replay tests, the browser runs the one it is here for: the recorded
// games' summaries. The others are about the desktop's idle sleep and the
// files of runs, which the browser's build has neither of.
Module['arguments'] = ['--gtest_filter=Replay.RecordedGamesPlayAsBefore'];
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  ENV['CRAWLWAY_REPLAY_UPDATE'] = '1';
});
Module['onRuntimeInitialized'] = function () {
  FS.chdir('/data');
};
Module['readSummary'] = function (name) {
  return FS.readFile('/src/tests/replay/' + name, {encoding: 'utf8'});
};
// A sound stopped before it began is no fault (see web/pre.js).
addEventListener('unhandledrejection', function (event) {
  if (event.reason && event.reason.name === 'AbortError') event.preventDefault();
});
