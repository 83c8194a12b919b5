/*
 * What the game of the series reaches on window, and what the page keeps
 * from it:
 *   __lumenGameUi.focusCanvas()    give the keyboard focus to the canvas
 *   __lumenGameUi.consumeAction()  the oldest pending action, once; then undefined
 *   __lumenGameUi.setState(text)   show the JSON state in text (lumenPage.render)
 * Presses stay away from the canvas while the state asks for it, held keys
 * act once, and Tab, and Space or Enter on a page button, stay on the page.
 *
 * Adds to window.lumenPage: sendAction(action), setPointerBlocked(blocked),
 * tryFocusCanvas(), focusButton(button). The page sets lumenPage.render(state)
 * and, while something covers the game (a report), lumenPage.cover: isOpen()
 * and close() (Escape).
 */
(function () {
  'use strict';

  var page = window.lumenPage;
  var canvas = document.getElementById('canvas');
  var frame = document.getElementById('frame');
  var stage = document.getElementById('stage');

  function coverOpen() { return !!(page.cover && page.cover.isOpen()); }

  // ---- keeping presses and keys where they belong ---------------------------

  var pointerBlocked = true;

  // While the game asks for it, no press reaches the canvas: the menu and the
  // dialogs cover it, the canvas takes no pointer events, and anything aimed
  // at it anyway stops here.
  ['mousedown', 'mouseup', 'click', 'dblclick', 'pointerdown', 'pointerup',
   'touchstart', 'touchend', 'touchmove', 'wheel'].forEach(function (type) {
    window.addEventListener(type, function (e) {
      if (pointerBlocked && e.target === canvas) e.stopPropagation();
    }, { capture: true, passive: true });
  });

  canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });

  function isSpaceOrEnter(e) {
    return e.key === 'Enter' || e.key === ' ' || e.key === 'Spacebar' || e.code === 'Space';
  }

  // The game listens for keys on the whole window. Tab is for moving between
  // the page's buttons and never reaches the game; Space and Enter on one of
  // the page's buttons press that button only, so the game does not act on
  // the same key a second time.
  // A held key acts once, as on the desktop: the browser's repeats reach
  // neither the game nor a focused button (a repeated Enter would press the
  // button that took the focus after the first one).
  ['keydown', 'keyup', 'keypress'].forEach(function (type) {
    window.addEventListener(type, function (e) {
      // A report covering the game: no key reaches it, and Escape closes it.
      if (coverOpen()) {
        e.stopPropagation();
        if (type === 'keydown' && e.key === 'Escape') page.cover.close();
        return;
      }
      if (e.repeat && e.key !== 'Tab') {
        e.preventDefault();
        e.stopImmediatePropagation();
        return;
      }
      if (e.key === 'Tab') {
        e.stopPropagation();
        return;
      }
      var t = e.target;
      if (t && t !== canvas && t.closest && t.closest('button, a[href], input, select, textarea') &&
          isSpaceOrEnter(e)) {
        e.stopPropagation();
      }
    }, true);
  });

  // ---- actions ---------------------------------------------------------------

  var pending = [];

  function sendAction(action) {
    if (typeof action !== 'string' || action === '') return;
    // A second press of the same button before the game took the first one
    // is the same request.
    if (pending.indexOf(action) >= 0) return;
    pending.push(action);
  }

  // The page's other scripts send actions as 'lumen-action' events.
  document.addEventListener('lumen-action', function (e) { sendAction(e.detail); });

  // ---- focus -------------------------------------------------------------------

  var wantCanvasFocus = false;

  function tryFocusCanvas() {
    if (!wantCanvasFocus || stage.inert) return;
    try {
      canvas.focus({ preventScroll: true });
    } catch (e) {
      canvas.focus();
    }
    if (document.activeElement === canvas) wantCanvasFocus = false;
  }

  function focusButton(button) {
    wantCanvasFocus = false;
    try {
      button.focus({ preventScroll: true });
    } catch (e) {
      button.focus();
    }
  }

  function setPointerBlocked(blocked) {
    pointerBlocked = blocked;
    frame.classList.toggle('pointer-blocked', pointerBlocked);
  }

  page.sendAction = sendAction;
  page.setPointerBlocked = setPointerBlocked;
  page.tryFocusCanvas = tryFocusCanvas;
  page.focusButton = focusButton;

  // ---- the object the game calls ---------------------------------------------------

  window.__lumenGameUi = {
    focusCanvas: function () {
      wantCanvasFocus = true;
      tryFocusCanvas();
    },
    consumeAction: function () {
      return pending.length > 0 ? pending.shift() : undefined;
    },
    setState: function (text) {
      var state;
      try {
        state = JSON.parse(String(text));
      } catch (e) {
        return;
      }
      if (!state || typeof state !== 'object' || Array.isArray(state)) return;
      if (!page.isStopped() && typeof page.render === 'function') page.render(state);
    }
  };
})();
