// Runs before the game starts in the browser: the session log folder lives in
// the browser's own storage (IndexedDB), so a reload keeps the written rows.
// The game starts once the saved rows are loaded back.
if (typeof Module.preRun === 'function') Module.preRun = [Module.preRun];
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  try {
    FS.mkdir('/session_logs');
    FS.mount(IDBFS, {}, '/session_logs');
    addRunDependency('orchard-session-logs');
    FS.syncfs(true, function () {
      removeRunDependency('orchard-session-logs');
    });
  } catch (e) {
    // Without browser storage the log still works for this visit.
  }
});
