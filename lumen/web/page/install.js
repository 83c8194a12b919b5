/*
 * Installing a game as an app and playing it offline: registers the
 * service worker (sw.js), which keeps every file of this build after the
 * first visit.
 *
 * When a newer build has been put in place, the worker of the new build takes
 * over while this page still runs the old one. The page then reloads itself to
 * the new build at the first moment nothing is lost by it: at once when the
 * menu shows, else the next time the player comes back to the menu.
 */
(function () {
  'use strict';

  if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
  // A browser that cannot run the game (lumen/page-notice.js) has nothing to keep offline.
  if (window.__lumenBrowserTooOld) return;

  var hadWorker = !!navigator.serviceWorker.controller;
  var newBuild = false;
  var atMenu = false;

  function reloadIfIdle() {
    if (newBuild && atMenu) {
      newBuild = false;
      location.reload();
    }
  }

  navigator.serviceWorker.addEventListener('controllerchange', function () {
    // The first worker of a first visit serves the files this page already
    // runs; only a change of worker means a change of build.
    if (!hadWorker) {
      hadWorker = true;
      return;
    }
    newBuild = true;
    reloadIfIdle();
  });

  document.addEventListener('lumen-state', function (e) {
    var state = e.detail || {};
    atMenu = state.menuVisible === true && state.modalVisible !== true;
    reloadIfIdle();
  });

  function register() {
    navigator.serviceWorker.register('sw.js').catch(function () {
      // Without a worker the game still runs; it only needs the network.
    });
  }

  if (document.readyState === 'complete') register();
  else window.addEventListener('load', register);
})();
