/*
 * What keeps the game's rows from being kept, said on the host page of a game
 * of the series: the browser's lasting log store (Module.lumenLogStore) tells
 * its problems through 'lumen-log-store' events; the texts are the game's
 * (its facts' storage_* texts).
 */
(function () {
  'use strict';

  var TEXT = window.lumenPage.texts;
  var storageNotice = document.getElementById('storage-notice');


  // Said in a line of its own at the top of the page, which takes no
  // presses, on the menu and the dialogs: a round being played is not
  // disturbed, and hears of it when it ends. A problem stays said while it
  // lasts; the browser having emptied the store is said until play begins.
  var storageProblem = null;
  var storageEvicted = false;
  var inRound = false;

  function showStorageNotice() {
    var text = storageProblem !== null ? TEXT['storage_' + storageProblem] : storageEvicted ? TEXT.storage_evicted : '';
    storageNotice.textContent = text || '';
    storageNotice.hidden = !text || inRound;
  }

  document.addEventListener('lumen-log-store', function (e) {
    var d = e.detail || {};
    if (d.evicted) storageEvicted = true;
    if ('problem' in d) {
      storageProblem = typeof d.problem === 'string' &&
        Object.prototype.hasOwnProperty.call(TEXT, 'storage_' + d.problem) ? d.problem : null;
    }
    showStorageNotice();
  });

  document.addEventListener('lumen-state', function (e) {
    var round = !!(e.detail && e.detail.hudVisible === true);
    if (round === inRound) return;
    inRound = round;
    if (round) storageEvicted = false;
    showStorageNotice();
  });
})();
