/*
 * The host page of a game of the series: the runtime's module object, the
 * notice that covers the page while the game loads, once it has stopped for
 * good, or when this browser cannot run it, and the game's program, added to
 * the page only where it can run. The game's facts (game-facts.js) give its
 * texts and its program's name.
 *
 * Sets window.lumenPage, which the page's other scripts share: facts, texts,
 * showNotice(text, failed, noReload), showStopped(), isStopped(), tooOld; and
 * window.__lumenGameStopped(), which the game calls when it has ended for
 * good.
 */
(function () {
  'use strict';

  var FACTS = window.__lumenGameFacts || {};
  var TEXT = FACTS.texts || {};
  var page = window.lumenPage = window.lumenPage || {};
  page.facts = FACTS;
  page.texts = TEXT;

  function $(id) { return document.getElementById(id); }

  var canvas = $('canvas');
  var stage = $('stage');
  var menu = $('menu');
  var modalBackdrop = $('modal-backdrop');
  var notice = $('notice');
  var noticeText = $('notice-text');
  var noticeReload = $('notice-reload');

  // ---- the runtime's module object -----------------------------------------

  var Module = window.Module = window.Module || {};
  Module.canvas = canvas;
  if (!Module.onAbort) {
    Module.onAbort = function () { showStopped(); };
  }

  // Once the game has ended for good nothing else on the page works: the
  // notice stays, covers the rest, and offers to load the page again.
  var stopped = false;

  // `failed`: the game has ended for good; `noReload`: loading the page
  // again would not help either.
  function showNotice(text, failed, noReload) {
    noticeText.textContent = text;
    notice.classList.toggle('failed', !!failed);
    noticeReload.hidden = !failed || !!noReload;
    notice.hidden = false;
    if (failed) {
      stopped = true;
      stage.inert = true;
      menu.inert = true;
      modalBackdrop.inert = true;
      if (!noReload) {
        try {
          noticeReload.focus({ preventScroll: true });
        } catch (e) {
          noticeReload.focus();
        }
      }
    }
  }

  function showStopped() { if (!tooOld) showNotice(TEXT.stopped, true); }

  // The game's code uses WebAssembly's own exception handling (Chrome and
  // Edge 95, Firefox 100, Safari 15.2 and later). A browser without it is told
  // to update instead of being handed code it cannot compile. The page's head
  // tells (window.__lumenEarly), and has started fetching the game's files
  // where it can run them; a page without it runs no game.
  var early = window.__lumenEarly || { tooOld: true };
  var tooOld = !!early.tooOld;
  // Read by install.js, which keeps nothing offline for such a browser.
  if (tooOld) window.__lumenBrowserTooOld = true;

  noticeReload.addEventListener('click', function () { window.location.reload(); });

  // The game's program file names, as a script's address ends with one and
  // as a stack names them.
  var PROGRAM = String(FACTS.program).replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  var GAME_SCRIPT = new RegExp(PROGRAM + '\\.js(\\?|#|$)');
  var GAME_CODE = new RegExp(PROGRAM + '\\.(js|wasm)');

  // A game script that cannot be loaded leaves the loading notice in place
  // for ever; say so instead.
  window.addEventListener('error', function (event) {
    var t = event.target;
    if (t && t.tagName === 'SCRIPT' && GAME_SCRIPT.test(t.src || '')) {
      if (!tooOld) showNotice(TEXT.load_failed, true);
    }
  }, true);

  // An error nothing caught on its way out of the game's code has ended the
  // game's frame loop: say so rather than leave a screen that no longer answers.
  window.addEventListener('error', function (event) {
    var stack = event.error && event.error.stack;
    if (typeof stack === 'string' && GAME_CODE.test(stack)) showStopped();
  });

  page.showNotice = showNotice;
  page.showStopped = showStopped;
  page.isStopped = function () { return stopped; };
  page.tooOld = tooOld;
  window.__lumenGameStopped = showStopped;

  if (tooOld) showNotice(TEXT.too_old, true, true);
  else noticeText.textContent = TEXT.loading;

  // The game's program, its WebAssembly and its data, whose fetches the
  // page's head started where the game can run (so an older browser is sent
  // none of the game's code: neither these nor the records module its import
  // loads). The WebAssembly, compiled as it arrived, is handed to the program
  // when the program asks for it, and the data too, so neither waits for the
  // program to have run. The program runs once the page's other scripts all
  // have, as the last script of the page, and once its data is here (else
  // the program would fetch it again).
  if (!tooOld) {
    var programName = String(FACTS.program);
    var dataFile = programName + '.data';
    var data = null;
    var dataHere = early.data.then(function (bytes) { data = bytes; });
    // Asked once by the program for its data: what came, if it is whole;
    // otherwise the program fetches it itself, and says so if it cannot.
    Module.getPreloadedPackage = function (name, size) {
      var bytes = data;
      data = null;
      return bytes && name === dataFile && bytes.byteLength === size ? bytes : null;
    };
    // The program's own way to make its WebAssembly, with the module
    // compiled already; one that could not be had stops the game as the
    // program itself would.
    Module.instantiateWasm = function (imports, receive) {
      early.code.then(function (module) {
        return WebAssembly.instantiate(module, imports).then(function (instance) {
          receive(instance, module);
        });
      }).catch(function (e) {
        try {
          if (typeof window.abort === 'function') window.abort(String(e));
          else showStopped();
        } catch (e2) {
        }
      });
      return {};
    };
    var domReady = new Promise(function (resolve) {
      if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', resolve);
      else resolve();
    });
    Promise.all([domReady, dataHere]).then(function () {
      var script = document.createElement('script');
      script.src = programName + '.js';
      document.body.appendChild(script);
    });
  }
})();
