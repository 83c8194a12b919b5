/*
 * The canvas of a game of the series as large as the window allows, keeping
 * the game's shape (its facts' width and height), and what the game reads of
 * it: window.__lumenCanvasMetrics, the canvas rectangle, the viewport size and
 * the latest pointer contact, in client pixels, kept current.
 */
(function () {
  'use strict';

  var FACTS = window.lumenPage.facts;
  var GAME_WIDTH = FACTS.width;
  var GAME_HEIGHT = FACTS.height;

  var canvas = document.getElementById('canvas');
  var frame = document.getElementById('frame');

  var metrics = {
    left: 0,
    top: 0,
    width: 0,
    height: 0,
    viewportWidth: window.innerWidth,
    viewportHeight: window.innerHeight
  };

  // The canvas as large as the window allows, keeping the game's shape.
  // (The style sheet does the same with aspect-ratio; this also serves
  // browsers without it.)
  function layoutFrame() {
    var vw = window.innerWidth;
    var vh = window.innerHeight;
    if (!(vw > 0 && vh > 0)) return;
    var w = Math.min(vw, vh * GAME_WIDTH / GAME_HEIGHT);
    var width = w + 'px';
    var height = (w * GAME_HEIGHT / GAME_WIDTH) + 'px';
    if (frame.style.width !== width) frame.style.width = width;
    if (frame.style.height !== height) frame.style.height = height;
  }

  function updateGeometry() {
    layoutFrame();
    var r = canvas.getBoundingClientRect();
    metrics.left = r.left;
    metrics.top = r.top;
    metrics.width = r.width;
    metrics.height = r.height;
    metrics.viewportWidth = window.innerWidth;
    metrics.viewportHeight = window.innerHeight;
    window.__lumenCanvasMetrics = metrics;
    if (r.width > 0) {
      frame.style.setProperty('--s', String(r.width / GAME_WIDTH));
    }
  }

  function notePointer(clientX, clientY) {
    if (typeof clientX !== 'number' || typeof clientY !== 'number') return;
    if (!isFinite(clientX) || !isFinite(clientY)) return;
    updateGeometry();
    metrics.clientX = clientX;
    metrics.clientY = clientY;
  }

  window.__lumenCanvasMetrics = metrics;

  // Registered on window in the capture phase, before any listener of the
  // game's runtime, so the contact point is current when the game reads it.
  window.addEventListener('pointerdown', function (e) {
    notePointer(e.clientX, e.clientY);
  }, { capture: true, passive: true });
  window.addEventListener('mousedown', function (e) {
    notePointer(e.clientX, e.clientY);
  }, { capture: true, passive: true });
  window.addEventListener('touchstart', function (e) {
    var touches = e.changedTouches;
    if (touches && touches.length > 0) {
      var t = touches[touches.length - 1];
      notePointer(t.clientX, t.clientY);
    }
  }, { capture: true, passive: true });

  window.addEventListener('resize', updateGeometry);
  window.addEventListener('orientationchange', updateGeometry);
  window.addEventListener('scroll', updateGeometry, true);
  if (window.visualViewport) {
    window.visualViewport.addEventListener('resize', updateGeometry);
    window.visualViewport.addEventListener('scroll', updateGeometry);
  }
  if (typeof ResizeObserver === 'function') {
    new ResizeObserver(updateGeometry).observe(frame);
  }
  updateGeometry();
})();
