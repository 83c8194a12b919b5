/*
 * Touch play of a game of the series, for tablets and phones.
 *
 * - While the game waits for a press (a level's target shown, the pictures
 *   running), a finger anywhere on the play area counts: on the canvas, on
 *   the heads-up lines or in the bands beside and below it. Every such touch
 *   reaches the game one way: the real touch stops here, and the page hands
 *   the game's canvas one touch of its own at the nearest point inside it,
 *   which the game's runtime reads like any finger. The published contact
 *   point (window.__lumenCanvasMetrics) stays where the finger really was.
 * - On the end-of-round dialog a touch outside its buttons is its first
 *   button, as Space is; for a moment after the dialog opens it is ignored,
 *   so a late tap meant for the last picture does not skip the results.
 * - A finger that lands while another is down does not count again.
 * - The leave button (the text page.leave) leaves a level for the menu (the
 *   page action "menu"); it shows only while the target is shown, never
 *   while the pictures run.
 * - Double-tap zoom, long-press menus, text selection and pull-to-refresh are
 *   kept out of play (with page.css).
 *
 * The phase comes from the state the game hands over (page.js's
 * 'lumen-state' event): its "phase" member, "ready" while a level shows its
 * target, "running" while the pictures run, "" elsewhere.
 */
(function () {
  'use strict';

  var FACTS = window.__lumenGameFacts || {};
  var ACTIONS = FACTS.actions || {};
  var DIALOG_SETTLE_MS = 600;
  // Touches on these do their own work and are never forwarded.
  var CONTROLS = 'button, a[href], input, select, textarea, summary, [role="button"]';

  var canvas = document.getElementById('canvas');
  var stage = document.getElementById('stage');
  var backdrop = document.getElementById('modal-backdrop');
  var modalPrimary = document.getElementById('modal-primary');
  var leaveButton = document.getElementById('leave-button');
  // page.js's metrics object, which it keeps current.
  var metrics = window.__lumenCanvasMetrics;

  // 'ready', 'running', 'round-end' or '' (the game waits for no press).
  var phase = '';
  var roundEndSince = 0;

  function phaseOf(state) {
    if (state.hudVisible === true && state.modalVisible !== true && state.blockPointer !== true &&
        (state.phase === 'ready' || state.phase === 'running')) {
      return state.phase;
    }
    if (state.modalVisible === true && state.primaryAction === ACTIONS.next) return 'round-end';
    return '';
  }

  document.addEventListener('lumen-state', function (e) {
    var next = phaseOf(e.detail || {});
    if (next === 'round-end' && phase !== 'round-end') roundEndSince = performance.now();
    phase = next;
    leaveButton.hidden = phase !== 'ready';
  });

  leaveButton.addEventListener('click', function () {
    if (phase !== 'ready') return;
    document.dispatchEvent(new CustomEvent('lumen-action', { detail: ACTIONS.menu }));
  });

  // ---- one touch of the page's own on the canvas -----------------------------

  var nextId = 1;
  var forwarding = false;

  function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)); }

  function makeTouch(id, x, y) {
    return new Touch({
      identifier: id, target: canvas, clientX: x, clientY: y,
      pageX: x + window.scrollX, pageY: y + window.scrollY, screenX: x, screenY: y,
      radiusX: 1, radiusY: 1, force: 1
    });
  }

  // Whether this browser lets a page make touch events; without that the
  // page leaves touches to reach the canvas by themselves.
  var canForward = (function () {
    try {
      var t = makeTouch(0, 0, 0);
      return !!new TouchEvent('touchstart', { touches: [t], changedTouches: [t], targetTouches: [t] });
    } catch (e) {
      return false;
    }
  })();

  function pressCanvas(clientX, clientY) {
    var r = canvas.getBoundingClientRect();
    if (!(r.width > 2 && r.height > 2)) return;
    var x = clamp(clientX, r.left + 1, r.right - 1);
    var y = clamp(clientY, r.top + 1, r.bottom - 1);
    var touch = makeTouch(1000000 + nextId++, x, y);
    forwarding = true;
    try {
      canvas.dispatchEvent(new TouchEvent('touchstart', {
        bubbles: true, cancelable: true, composed: true,
        touches: [touch], targetTouches: [touch], changedTouches: [touch]
      }));
      canvas.dispatchEvent(new TouchEvent('touchend', {
        bubbles: true, cancelable: true, composed: true,
        touches: [], targetTouches: [], changedTouches: [touch]
      }));
    } finally {
      forwarding = false;
    }
    if (metrics && typeof metrics === 'object') {
      metrics.clientX = clientX;
      metrics.clientY = clientY;
    }
  }

  function onControl(target) {
    return !!(target && target.closest && target.closest(CONTROLS));
  }

  // Registered after page.js's listeners on window, which note the contact
  // point first; before the runtime's listeners on the canvas.
  window.addEventListener('touchstart', function (e) {
    if (forwarding || !canForward || onControl(e.target)) return;
    // No other finger was down: the first touch of a gesture.
    var first = e.touches.length === e.changedTouches.length;
    var c = e.changedTouches[0];
    if (phase === 'ready' || phase === 'running') {
      if (!stage.contains(e.target) && e.target !== document.body && e.target !== document.documentElement) return;
      e.preventDefault();
      e.stopPropagation();
      if (first && c) pressCanvas(c.clientX, c.clientY);
    } else if (phase === 'round-end' && backdrop.contains(e.target)) {
      e.preventDefault();
      if (first && performance.now() - roundEndSince >= DIALOG_SETTLE_MS && !modalPrimary.hidden) {
        modalPrimary.click();
      }
    }
  }, { capture: true, passive: false });

  // The rest of a touch that was handed over stays away from the canvas too.
  ['touchmove', 'touchend', 'touchcancel'].forEach(function (type) {
    window.addEventListener(type, function (e) {
      if (forwarding || !canForward || e.target !== canvas) return;
      if (phase === 'ready' || phase === 'running') e.stopPropagation();
    }, { capture: true, passive: true });
  });

  // ---- no browser gestures in play ----------------------------------------------

  function inPlay(target) {
    return (phase === 'ready' || phase === 'running') && !onControl(target);
  }

  ['contextmenu', 'selectstart', 'dblclick'].forEach(function (type) {
    document.addEventListener(type, function (e) {
      if (inPlay(e.target) || stage.contains(e.target)) e.preventDefault();
    });
  });
  // Safari's pinch gesture.
  document.addEventListener('gesturestart', function (e) {
    if (inPlay(e.target)) e.preventDefault();
  });
})();
