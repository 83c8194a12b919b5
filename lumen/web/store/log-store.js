// Runs before the game starts in the browser: the page's lasting store of the
// game's logs, Module.lumenLogStore. Linked into the game's program after its
// parts, in this order (LUMEN_WEB_LOG_STORE, cmake/web.cmake): the format
// (log-store-format.js), the build before's logs (log-store-legacy.js), the
// reading (log-store-reader.js) and records brought in (log-store-import.js).
//
// The game writes its rows into its in-memory folder, which starts empty at
// every load, and hands each new piece (a chunk: the records one write added
// to one file for one session, or a file's header) to keep(). The store is
// one IndexedDB database per game key, "<game key>.logs", whose object store
// "chunks" only ever grows: one record per chunk, its key the order of
// writing, never put over and never deleted. A chunk whose uid the store
// already holds is not added again, so a chunk handed over twice is kept
// once. The CSV files are built from the chunks when they are read: the
// file's header chunk (the first one ever kept), then its chunks in order.
//
// Nothing is written while the store cannot be opened and read: chunks wait
// in the page (and in the window's journal, which the game keeps in
// localStorage) and every failed open is tried again. The game never waits
// for the store and never hears of its failures; the page hears of them
// through 'lumen-log-store' events and says so.
//
// Every window (tab, installed app) keeps its own journal under
// "<game key>.journal.<window>" and holds the Web Lock "<game key>.window.
// <window>" for its whole life. A journal whose lock nobody holds belongs to
// a window that is gone: the first window to take the lock adds its chunks,
// then what leaving would have written, and removes it. Every window waits on
// the lock of every other window's journal, so a window that closes is
// recovered at once by one that stays, or else at the next load.
//
// The build before kept the two files whole in Emscripten's IDBFS database
// named after the log folder (log-store-legacy.js); they move over once,
// untouched, in the transaction that marks the move done.
(function () {
  'use strict';

  var parts = window.lumenLogStoreParts;
  var CHUNKS = parts.format.CHUNKS;
  var META = parts.format.META;
  var DIGESTS = parts.format.DIGESTS;
  var KINDS = parts.format.KINDS;
  var validChunk = parts.format.validChunk;
  var record = parts.format.record;
  var oldLogs = parts.legacy;

  // Waits before each try again of a failed open or write, in milliseconds.
  var RETRY_MS = [250, 1000, 2000, 5000, 10000, 30000];

  var gameKey = null;
  var windowName = null;
  var db = null;
  var opening = false;
  var failures = 0;
  var retry = null;
  var queue = [];       // { chunks, done } in order of handing over
  var writing = 0;      // the queue's first items in the write under way
  var oldStarts = null; // started_at texts of the build before's sessions file
  var problem = null;     // what is said now
  var storeProblem = null;  // of the database
  var journalProblem = null;  // of the windows' journals (localStorage)
  var told = {};
  var keptOnce = false;
  var readyWaits = [];
  var watching = {};

  function noop() {}

  function call(f) {
    try {
      if (typeof f === 'function') f();
    } catch (e) {
    }
  }

  function say(detail) {
    try {
      document.dispatchEvent(new CustomEvent('lumen-log-store', { detail: detail }));
    } catch (e) {
    }
  }

  // What keeps the logs from being kept now, the database's or else the
  // journals', said once for each kind; null once they are kept again.
  function tell(kind, journal) {
    if (journal) journalProblem = kind;
    else storeProblem = kind;
    kind = storeProblem || journalProblem;
    if (kind === problem) return;
    problem = kind;
    if (kind !== null) {
      if (told[kind]) return;
      told[kind] = true;
    }
    say({ problem: kind });
  }

  // `opening`: the error came from opening the database, where a window
  // without storage (a private window in some browsers) fails.
  function kindOf(error, opening) {
    var name = error && error.name;
    if (name === 'QuotaExceededError') return 'full';
    if (opening && (name === 'SecurityError' || name === 'InvalidStateError' ||
        name === 'NotAllowedError')) return 'refused';
    return 'unavailable';
  }

  function lsGet(key) {
    try {
      return window.localStorage.getItem(key);
    } catch (e) {
      return null;
    }
  }

  function lsSet(key, value) {
    try {
      window.localStorage.setItem(key, value);
      return true;
    } catch (e) {
      return false;
    }
  }

  function lsRemove(key) {
    try {
      window.localStorage.removeItem(key);
    } catch (e) {
    }
  }

  function lsKeys() {
    var keys = [];
    try {
      for (var i = 0; i < window.localStorage.length; i++) keys.push(window.localStorage.key(i));
    } catch (e) {
    }
    return keys;
  }

  // ---- opening -------------------------------------------------------------------

  // Tries again after a wait that grows with the failures in a row.
  function later() {
    if (retry !== null) return;
    var wait = RETRY_MS[Math.min(failures, RETRY_MS.length - 1)];
    failures += 1;
    retry = setTimeout(function () {
      retry = null;
      if (db && !opening) flush();
      else connect();
    }, wait);
  }

  // The database could not be opened, read or kept open: it is opened again later.
  function failed(error, kind) {
    opening = false;
    if (db) {
      try {
        db.close();
      } catch (e) {
      }
    }
    db = null;
    tell(kind || kindOf(error, false));
    later();
  }

  function upgrade(event) {
    var d = event.target.result;
    if (!d.objectStoreNames.contains(CHUNKS)) {
      var chunks = d.createObjectStore(CHUNKS, { keyPath: 'seq', autoIncrement: true });
      chunks.createIndex('uid', 'uid', { unique: true });
      chunks.createIndex('file', ['file', 'seq']);
      chunks.createIndex('session', ['session', 'file', 'seq']);
    }
    if (!d.objectStoreNames.contains(META)) d.createObjectStore(META, { keyPath: 'key' });
    if (!d.objectStoreNames.contains(DIGESTS)) d.createObjectStore(DIGESTS, { keyPath: 'session' });
  }

  function connect() {
    if (db || opening) return;
    opening = true;
    var fresh = false;  // made by this open
    var req;
    try {
      req = window.indexedDB.open(gameKey + '.logs', 1);
    } catch (e) {
      failed(e, kindOf(e, true));
      return;
    }
    req.onupgradeneeded = function (event) {
      fresh = event.oldVersion === 0;
      try {
        upgrade(event);
      } catch (e) {
      }
    };
    req.onsuccess = function () {
      var d = req.result;
      if (fresh && lsGet(gameKey + '.logs.kept') === '1' && !told.evicted) {
        // The store was made anew where this page had kept rows: the
        // browser removed it.
        told.evicted = true;
        say({ evicted: true });
      }
      d.onversionchange = function () {
        // A newer build wants the database: let it have it, and open it
        // again later.
        try {
          d.close();
        } catch (e) {
        }
        if (db !== d) return;
        db = null;
        later();
      };
      d.onclose = function () {
        // Closed under the page (its data cleared, a disk failing): open it
        // again in a moment; only a failure of that is said.
        if (db !== d) return;
        db = null;
        later();
      };
      db = d;
      migrate();
    };
    req.onerror = function (event) {
      if (event && event.preventDefault) event.preventDefault();
      failed(req.error, kindOf(req.error, true));
    };
  }

  // it would reach the page as if the game had failed.
  function guarded(f) {
    return function () {
      try {
        return f.apply(this, arguments);
      } catch (e) {
        failed(e);
      }
    };
  }

  function migrate() {
    var d = db;
    var done;
    try {
      var get = d.transaction([META], 'readonly').objectStore(META).get('migration');
      get.onsuccess = guarded(function () {
        done = !!get.result;
        var legacy = queue.some(function (item) {
          return item.chunks.some(function (c) { return c.legacy; });
        });
        if (done && !legacy) {
          ready();
          return;
        }
        oldLogs.read(gameKey).then(guarded(function (files) {
          if (db !== d) return;
          oldStarts = oldLogs.starts(files.sessions);
          if (done) {
            ready();
            return;
          }
          var tx = d.transaction([CHUNKS, META], 'readwrite');
          var meta = tx.objectStore(META);
          var check = meta.get('migration');
          check.onsuccess = function () {
            if (check.result) return;  // another window moved them first
            try {
              var store = tx.objectStore(CHUNKS);
              KINDS.forEach(function (kind) {
                if (files[kind]) oldLogs.chunks(kind, files[kind]).forEach(function (c) { store.add(record(c)); });
              });
              meta.put({ key: 'migration', from: oldLogs.DB, at: new Date().toISOString() });
            } catch (e) {
              tx.abort();
            }
          };
          tx.oncomplete = function () {
            if (files.sessions || files.pictures) lsSet(gameKey + '.logs.kept', '1');
            ready();
          };
          tx.onabort = function () { failed(tx.error); };
        }), function (error) {
          failed(error);
        });
      });
      get.onerror = function (event) {
        if (event && event.preventDefault) event.preventDefault();
        failed(get.error);
      };
    } catch (e) {
      failed(e);
    }
  }

  function ready() {
    opening = false;
    failures = 0;
    tell(null);
    var waits = readyWaits;
    readyWaits = [];
    waits.forEach(call);
    flush();
    scheduleDigests();
  }

  // ---- writing -------------------------------------------------------------------

  function enqueue(chunks, done) {
    queue.push({ chunks: chunks, done: done });
    flush();
  }

  function flush() {
    if (!db || opening || writing > 0 || queue.length === 0) return;
    var d = db;
    var items = queue.slice();
    var tx;
    try {
      tx = d.transaction([CHUNKS], 'readwrite');
    } catch (e) {
      failed(e);
      return;
    }
    writing = items.length;
    var refused = null;
    var store = tx.objectStore(CHUNKS);
    var uids = store.index('uid');
    var seen = {};
    items.forEach(function (item) {
      item.chunks.forEach(function (c) {
        if (seen[c.uid]) return;
        seen[c.uid] = true;
        if (c.legacy && oldStarts && oldStarts[c.session.slice(0, 19)]) return;
        var r = uids.getKey(c.uid);
        r.onsuccess = function () {
          if (r.result !== undefined) return;
          try {
            store.add(record(c));
          } catch (e) {
            refused = e;
            try {
              tx.abort();
            } catch (e2) {
            }
          }
        };
      });
    });
    tx.oncomplete = function () {
      queue.splice(0, items.length);
      writing = 0;
      if (!keptOnce) {
        keptOnce = true;
        lsSet(gameKey + '.logs.kept', '1');
        persist();
      }
      items.forEach(function (item) { call(item.done); });
      if (storeProblem !== 'refused') tell(null);
      flush();
    };
    tx.onabort = function () {
      writing = 0;
      if (db !== d) return;
      tell(kindOf(refused || tx.error, false));
      later();
    };
  }

  // Asks the browser to keep the storage when it runs short, once the
  // player's first rows are kept.
  function persist() {
    try {
      var storage = navigator.storage;
      if (!storage || typeof storage.persist !== 'function') return;
      storage.persisted().then(function (yes) {
        return yes ? true : storage.persist();
      }).catch(noop);
    } catch (e) {
    }
  }

  // ---- windows and their journals ----------------------------------------------------

  function journalPrefix() { return gameKey + '.journal.'; }

  function lockName(name) { return gameKey + '.window.' + name; }

  function locks() {
    return navigator.locks && typeof navigator.locks.request === 'function' ? navigator.locks : null;
  }

  // Adds the chunks of a window that is gone, then what its leaving would
  // have written, and removes its journal once they are kept.
  function recoverJournal(key) {
    return new Promise(function (resolve) {
      var text = lsGet(key);
      var chunks = [];
      try {
        var journal = JSON.parse(text);
        chunks = [].concat(journal.chunks || [], journal.unwritten || []).filter(validChunk);
      } catch (e) {
      }
      if (text === null || chunks.length === 0) {
        if (text !== null) lsRemove(key);
        resolve();
        return;
      }
      enqueue(chunks, function () {
        lsRemove(key);
        resolve();
      });
    });
  }

  function watch(key) {
    if (watching[key] || key.indexOf(journalPrefix()) !== 0) return;
    var name = key.slice(journalPrefix().length);
    if (name === windowName) return;
    watching[key] = true;
    try {
      var l = locks();
      if (!l) {
        // Without Web Locks every other window's journal is taken for one of
        // a window that is gone, as with a single window.
        recoverJournal(key);
        return;
      }
      l.request(lockName(name), function () {
        return recoverJournal(key);
      }).catch(noop);
    } catch (e) {
    }
  }

  // ---- reading -------------------------------------------------------------------

  var reader = parts.reader({
    db: function () { return db; },
    isOpen: function () { return !!db && !opening; },
    problem: function () { return problem; },
    whenOpen: function (f) { readyWaits.push(f); },
    queue: function () { return queue; },
    oldStarts: function () { return oldStarts; },
    gameKey: function () { return gameKey; }
  });
  var readFile = reader.readFile;
  var reportInputs = reader.reportInputs;
  var scheduleDigests = reader.scheduleDigests;
  // Records brought in from another device (log-store-import.js).
  var importer = parts.importer && parts.importer({
    db: function () { return db; },
    isOpen: function () { return !!db && !opening; },
    whenOpen: function (f) { readyWaits.push(f); },
    queue: function () { return queue; },
    gameKey: function () { return gameKey; },
    scheduleDigests: function () { scheduleDigests(); }
  });


  // ---- the store -------------------------------------------------------------------

  var store = {
    // Opens the store for `key`'s logs (once) and returns this window's name.
    open: function (key) {
      if (gameKey !== null) return windowName;
      gameKey = String(key);
      windowName = Date.now().toString(36) + '-' + Math.random().toString(36).slice(2, 10);
      var l = locks();
      if (l) {
        l.request(lockName(windowName), function () {
          return new Promise(noop);  // held while the window lives
        }).catch(noop);
      }
      if (!window.indexedDB) {
        tell('refused');
      } else {
        connect();
      }
      lsKeys().forEach(function (k) { if (k) watch(k); });
      window.addEventListener('storage', function (event) {
        if (event.key && event.newValue !== null) watch(event.key);
      });
      // The game's writes of its journal (lumen/web_page.cpp).
      document.addEventListener('lumen-storage-failed', function (event) {
        tell(event.detail === 'QuotaExceededError' ? 'full' : 'refused', true);
      });
      document.addEventListener('lumen-storage-kept', function () { tell(null, true); });
      return windowName;
    },
    // Takes chunks (a JSON array) and calls `done` once they are kept.
    keep: function (json, done) {
      var chunks;
      try {
        chunks = JSON.parse(json);
      } catch (e) {
        return;
      }
      if (!Array.isArray(chunks)) return;
      chunks = chunks.filter(validChunk);
      if (gameKey === null) return;
      enqueue(chunks, done);
    },
    readFile: readFile,
    reportInputs: reportInputs,
    importFiles: importer ? importer.importFiles : null,
    // What keeps the logs from being kept now: null, 'unavailable', 'full',
    // 'refused' or 'evicted'.
    problem: function () { return problem; }
  };

  Module.lumenLogStore = store;
})();
