/*
 * The service worker of a game of the series: after one visit the game starts
 * and plays with no network. The game's sw.js holds its build's stamp and
 * calls lumenOfflineWorker(BUILD) with it:
 *
 *   BUILD.version      a hash of every file of the build (tools/make-web-app)
 *   BUILD.files        those files, relative to the worker
 *   BUILD.cachePrefix  what the names of this game's caches begin with
 *
 * Each version keeps the complete set of its files in a cache of its own,
 * named cachePrefix + version: installing fetches all of them or fails as a
 * whole, and only once the new set is complete does this worker take over and
 * delete the older caches of the same game (cachePrefix and a version), never
 * another game's on the same origin. Requests are answered from the current
 * version's cache alone, so a page never mixes the files of two builds.
 * Unstamped (the page served from its sources) the worker keeps nothing and
 * leaves every request to the network.
 */
'use strict';

// The names of the game's caches of `build`: its own, and a test for the
// names of its older ones.
self.lumenOfflineCaches = function (build) {
  var prefix = String(build.cachePrefix || '');
  var own = prefix + build.version;
  return {
    current: own,
    isOlder: function (name) {
      if (prefix === '' || name === own || name.indexOf(prefix) !== 0) return false;
      return /^([0-9a-f]{16}|dev)$/.test(name.slice(prefix.length));
    }
  };
};

self.lumenOfflineWorker = function (build) {
  var names = self.lumenOfflineCaches(build);
  var CACHE = names.current;
  var PAGE = 'index.html';
  var stamped = build.files.length > 0 && String(build.cachePrefix || '') !== '';

  self.addEventListener('install', function (event) {
    event.waitUntil((async function () {
      if (stamped) {
        var cache = await caches.open(CACHE);
        // Past the browser's HTTP cache, so the set is this build's own files.
        await cache.addAll(build.files.map(function (file) { return new Request(file, { cache: 'reload' }); }));
      }
      await self.skipWaiting();
    })());
  });

  self.addEventListener('activate', function (event) {
    event.waitUntil((async function () {
      var all = await caches.keys();
      await Promise.all(all.filter(names.isOlder).map(function (n) { return caches.delete(n); }));
      await self.clients.claim();
    })());
  });

  if (!stamped) return;
  self.addEventListener('fetch', function (event) {
    var request = event.request;
    if (request.method !== 'GET') return;
    var url = new URL(request.url);
    if (url.origin !== self.location.origin) return;
    event.respondWith((async function () {
      var cache = await caches.open(CACHE);
      var hit = await cache.match(request, { ignoreSearch: true });
      // The scope's own address opens the game.
      if (!hit && request.mode === 'navigate' && url.href.split(/[?#]/)[0] === self.registration.scope) {
        hit = await cache.match(new URL(PAGE, self.registration.scope).href);
      }
      return hit || fetch(request);
    })());
  });
};
