/*
 * Service worker of a game's page: after one visit the game starts and plays
 * with no network (lumen/offline-worker.js).
 *
 * The build stamps the line below with the build's version (a hash of every
 * file of the game's page in the build), the list of those files and the
 * names of this game's caches (tools/make-web-app, from the game's facts).
 */
'use strict';

const BUILD = {"version": "dev", "files": [], "cachePrefix": ""};

importScripts('lumen/offline-worker.js');
self.lumenOfflineWorker(BUILD);
