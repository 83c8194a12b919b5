// Runs before the game starts in the browser: the page's lasting store of the
// game's logs, Module.lumenLogStore. Linked into the game's program after its
// parts, in this order (LUMEN_WEB_LOG_STORE, cmake/web.cmake): the format
// (log-store-format.js), the build before's logs (log-store-legacy.js), the
// reading (log-store-reader.js) and records brought in (log-store-import.js).
//
// The game writes its rows into its in-memory folder, which starts empty at
// every load, and hands each new piece (a chunk: the records one write added
// to one file for one session, or a file's header) to keep(). The store is
// one IndexedDB database per person who plays (people.js, linked after this
// file, keeps who they are): "<game key>.logs" for the first person, which
// is all a device one person plays on has, "<game key>.person.<id>.logs"
// for every other. Its object store "chunks" only ever grows: one record
// per chunk, its key the order of writing, never put over and never
// deleted. A chunk whose uid the store already holds is not added again, so
// a chunk handed over twice is kept once. The CSV files are built from the
// chunks when they are read: the file's header chunk (the first one ever
// kept), then its chunks in order. A window keeps the chunks handed over
// into the database of the person it plays for, reads that person's, and
// adds the header of each file to a database that lacks it from the headers
// it saw.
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
// recovered at once by one that stays, or else at the next load. A window
// playing for another person than the first notes under "<game key>.person-
// of.<window>" whose its chunks are, and the window recovering its journal
// adds them to that person's history.
//
// Without Web Locks (a page over plain HTTP on a home network, older Safari)
// a window beats instead: it writes the time under "<game key>.window.
// <window>" in localStorage every few seconds while it lives, and "left"
// when it leaves. Another window recovers its journal only once it says it
// left or its last beat is old.
//
// The build before kept the two files whole in Emscripten's IDBFS database
// named after the log folder (log-store-legacy.js); they move over in the
// transaction that marks the move done, and what a window of that build
// still open added to them later moves at the next loads, until the old
// store has stopped changing.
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
  // An open that has not answered by then (a browser whose IndexedDB hangs,
  // an open blocked by another window) is taken as failed and tried again.
  var OPEN_TIMEOUT_MS = 10000;
  // Without Web Locks: how often a window beats, and how old its last beat
  // may be before its journal is taken for one of a window that is gone.
  // Browsers slow the timers of hidden tabs to one a minute, and may stop
  // them a while: the wait is well above that.
  var BEAT_MS = 5000;
  var GONE_AFTER_MS = 10 * 60 * 1000;
  // An open session of the build before's journal whose last activity is as
  // recent as this may still be played in a window of that build.
  var OLD_LIVE_MS = 60 * 60 * 1000;
  // The build before's store is read again at each load until it has not
  // changed for this long and its journal is gone.
  var OLD_SETTLE_MS = 7 * 24 * 60 * 60 * 1000;

  var gameKey = null;
  var windowName = null;
  // The database of this window's person (people.js), which the store
  // reads, and the one the chunks handed over now are kept into (null while
  // the window waits for a person to be chosen: they wait in the page and
  // the journal). Without people.js both are the first person's,
  // "<game key>.logs".
  var dbName = null;
  var keepInto = null;
  var db = null;
  var opening = false;
  var attempt = 0;      // the open under way, or the last one
  var failures = 0;
  var retry = null;
  var queue = [];       // { chunks, done, db } in order of handing over; db: the database they go to
  var writing = 0;      // the queue's first items in the write under way
  var oldStarts = null; // started_at texts of the build before's sessions file
  var problem = null;     // what is said now
  var storeProblem = null;  // of the database
  var journalProblem = null;  // of the windows' journals (localStorage)
  var keptOnce = false;
  var keptInto = {};    // databases this load kept a chunk into
  // The files' header chunks this window saw (kind -> chunk): the game
  // writes each once a load, and every person's database needs it first.
  var headers = {};
  // The people registry's side (people.js), when it is linked in.
  var peopleHooks = null;
  var readyWaits = [];
  var watching = {};
  var unlocked = {};    // without Web Locks: window name -> { key, since } of journals watched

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
  // journals', said at every change; null once they are kept again.
  function tell(kind, journal) {
    if (journal) journalProblem = kind;
    else storeProblem = kind;
    kind = storeProblem || journalProblem;
    if (kind === problem) return;
    problem = kind;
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
    attempt += 1;  // what an abandoned open still answers is dropped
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
    var mine = ++attempt;
    var fresh = false;  // made by this open
    var req;
    try {
      req = window.indexedDB.open(dbName, 1);
    } catch (e) {
      failed(e, kindOf(e, true));
      return;
    }
    var timer = setTimeout(function () {
      if (mine === attempt && opening && !db) failed(null, 'unavailable');
    }, OPEN_TIMEOUT_MS);
    req.onblocked = function () {
      // Another window holds the database at an older version and does not
      // let go: said now; the open goes on until the wait above ends.
      if (mine === attempt) tell('unavailable');
    };
    req.onupgradeneeded = function (event) {
      fresh = event.oldVersion === 0;
      try {
        upgrade(event);
      } catch (e) {
      }
    };
    req.onsuccess = function () {
      clearTimeout(timer);
      var d = req.result;
      if (mine !== attempt) {
        // Given up on already: a later open is under way or waiting.
        try {
          d.close();
        } catch (e) {
        }
        return;
      }
      if (fresh && lsGet(keptKey(dbName)) === '1') {
        // The store was made anew where this page had kept rows: the
        // browser removed it.
        say({ evicted: true });
      }
      // A newer build wants the database, or it was closed under the page
      // (its data cleared, a disk failing): let it go, also in the middle of
      // the move of the build before's store, and open it again in a moment;
      // only a failure of that is said.
      d.onversionchange = d.onclose = function () {
        try {
          d.close();
        } catch (e) {
        }
        if (db !== d) return;
        db = null;
        opening = false;
        attempt += 1;
        later();
      };
      db = d;
      // The build before's logs are the first person's.
      if (dbName === firstDb()) migrate(mine);
      else ready();
    };
    req.onerror = function (event) {
      clearTimeout(timer);
      if (event && event.preventDefault) event.preventDefault();
      if (mine === attempt) failed(req.error, kindOf(req.error, true));
    };
  }

  // Every callback of the store catches what it throws: an error that left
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

  // The build before's store, read at each load until it has settled: its
  // files move over, then whatever a window of that build still open added
  // to them since.
  function migrate(mine) {
    var d = db;
    function current() { return db === d && mine === attempt; }
    function fail(error) {
      if (current()) failed(error);
    }
    try {
      var get = d.transaction([META], 'readonly').objectStore(META).get('migration');
      get.onsuccess = guarded(function () {
        if (!current()) return;
        var settled = !!(get.result && get.result.settled);
        var legacy = queue.some(function (item) {
          return item.chunks.some(function (c) { return c.legacy; });
        });
        if (settled && !legacy) {
          ready();
          return;
        }
        oldLogs.read(gameKey).then(guarded(function (files) {
          if (!current()) return;
          oldStarts = oldLogs.starts(files.sessions);
          if (settled) ready();
          else moveOld(d, files, current, fail);
        }), fail);
      });
      get.onerror = function (event) {
        if (event && event.preventDefault) event.preventDefault();
        fail(get.error);
      };
    } catch (e) {
      failed(e);
    }
  }

  // Adds a chunk unless the store holds its uid (in a transaction's
  // callbacks, so that the chunks keep their order).
  function addNew(store, c) {
    var r = store.index('uid').getKey(c.uid);
    r.onsuccess = function () {
      if (r.result === undefined) store.add(record(c));
    };
  }

  // Moves what the old files hold beyond what was moved before (all of them
  // the first time), in the transaction that notes how far they moved, so
  // that two windows loading at once move each row once. The note:
  // { moved: { <kind>: characters }, changed: when the old files last grew,
  // settled: read no more }.
  function moveOld(d, files, current, fail) {
    var tx = d.transaction([CHUNKS, META], 'readwrite', { durability: 'strict' });
    var meta = tx.objectStore(META);
    var store = tx.objectStore(CHUNKS);
    var first = false;
    var check = meta.get('migration');
    function move(note, moved) {
      var now = Date.now();
      var lengths = {};
      var added = false;
      KINDS.forEach(function (kind) {
        var text = files[kind] || '';
        var from = moved[kind] || 0;
        lengths[kind] = Math.max(from, text.length);
        if (text.length <= from) return;
        oldLogs.chunks(kind, text, from).forEach(function (c) { addNew(store, c); });
        added = true;
      });
      var changed = added || typeof note.changed !== 'number' ? now : note.changed;
      var settled = !added && now - changed >= OLD_SETTLE_MS && lsGet(gameKey + '.open_session') === null;
      meta.put({ key: 'migration', from: note.from || oldLogs.DB, at: note.at || new Date(now).toISOString(),
        moved: lengths, changed: changed, settled: settled });
    }
    check.onsuccess = function () {
      try {
        var note = check.result;
        if (!note) {
          first = true;
          move({}, {});
        } else if (note.moved) {
          move(note, note.moved);
        } else {
          // Moved by a build that noted only that it did: what it moved is
          // the header and the chunks it named "old/<kind>/<n>".
          var moved = {};
          var left = KINDS.length;
          KINDS.forEach(function (kind) {
            var r = store.index('uid').getAll(IDBKeyRange.bound('old/' + kind + '/', 'old/' + kind + '/\uffff'));
            r.onsuccess = function () {
              try {
                var recs = parts.format.records(files[kind] || '');
                moved[kind] = r.result.length === 0 ? 0 : r.result.reduce(function (n, c) {
                  return n + c.text.length;
                }, recs.length > 0 ? recs[0].length : 0);
                if (--left === 0) move(note, moved);
              } catch (e) {
                tx.abort();
              }
            };
          });
        }
      } catch (e) {
        tx.abort();
      }
    };
    tx.oncomplete = function () {
      if (!current()) return;
      if (first && (files.sessions || files.pictures)) lsSet(keptKey(firstDb()), '1');
      ready();
    };
    tx.onabort = function () { fail(tx.error); };
  }

  function ready() {
    opening = false;
    failures = 0;
    tell(null);
    noteDevice(db);
    var waits = readyWaits;
    readyWaits = [];
    waits.forEach(call);
    flush();
    scheduleDigests();
  }

  // ---- writing -------------------------------------------------------------------

  // The first person's database, which holds what the store held before a
  // device had several people, and that of any other person.
  function firstDb() { return gameKey + '.logs'; }

  // Marks that a database was kept into: one made anew where it was set had
  // been emptied by the browser.
  function keptKey(name) { return name + '.kept'; }

  // Whether a chunk is a file's header ("<kind>.header").
  function isHeader(c) { return c.file.slice(-parts.format.HEADER.length) === parts.format.HEADER; }

  // The header chunks among `chunks` join those the window knows.
  function learnHeaders(chunks) {
    var changed = false;
    chunks.forEach(function (c) {
      if (!isHeader(c) || headers[c.file]) return;
      headers[c.file] = { uid: c.file, file: c.file, session: '', text: c.text };
      changed = true;
    });
    if (changed && keepInto !== firstDb()) keepHeaders();
  }

  // While the window plays for another person than the first, the headers
  // it knows are kept in localStorage too, for a window that recovers its
  // journal once their chunks were kept and dropped from it.
  function keepHeaders() {
    var texts = {};
    Object.keys(headers).forEach(function (f) { texts[f] = headers[f].text; });
    var text = JSON.stringify(texts);
    if (text !== '{}' && lsGet(gameKey + '.log.headers') !== text) lsSet(gameKey + '.log.headers', text);
  }

  function knownHeaders() {
    try {
      var texts = JSON.parse(lsGet(gameKey + '.log.headers') || '{}');
      Object.keys(texts).forEach(function (f) {
        if (typeof texts[f] === 'string' && !headers[f]) headers[f] = { uid: f, file: f, session: '', text: texts[f] };
      });
    } catch (e) {
    }
  }

  function enqueue(chunks, done, into) {
    queue.push({ chunks: chunks, done: done, db: into === undefined ? keepInto : into });
    notePeopleOf();
    flush();
  }

  // The items waiting for database `name`.
  function queueOf(name) {
    return queue.filter(function (item) { return item.db === name; });
  }

  // Writes the items at the head of the queue that go to one database: the
  // person's open one, or another person's (the one this window played for
  // before, or the one of a window whose journal it took in), opened aside.
  function flush() {
    if (writing > 0 || queue.length === 0) return;
    var name = queue[0].db;
    if (name === null) return;  // waits for a person to be chosen
    var items = [];
    for (var i = 0; i < queue.length && queue[i].db === name; i++) items.push(queue[i]);
    if (name === dbName) {
      if (!db || opening) return;
      writeItems(db, items, true);
      return;
    }
    writing = items.length;
    var legacy = items.some(function (item) {
      return item.chunks.some(function (c) { return c.legacy; });
    });
    var starts = legacy && oldStarts === null
      ? oldLogs.read(gameKey).then(function (files) { oldStarts = oldLogs.starts(files.sessions); })
      : Promise.resolve();
    starts.then(function () { return aside(name); }).then(function (d) {
      writing = 0;
      writeItems(d, items, false);
    }, function (e) {
      writing = 0;
      tell(kindOf(e, true));
      settledNow();
      later();
    });
  }

  // Adds the chunks of `items` to the open database `d` (`main`: the
  // person's own connection) in one transaction, each once, with the
  // header of every file they add rows to where it lacks one.
  function writeItems(d, items, main) {
    var tx;
    try {
      // Strict: once this transaction completes, the windows' journals drop
      // the chunks, so they must be on the disk then.
      tx = d.transaction([CHUNKS], 'readwrite', { durability: 'strict' });
    } catch (e) {
      if (main) {
        failed(e);
      } else {
        forgetAside(d.name);
        tell(kindOf(e, false));
        later();
      }
      return;
    }
    writing = items.length;
    var refused = null;
    var store = tx.objectStore(CHUNKS);
    var uids = store.index('uid');
    var seen = {};
    var rows = {};
    var played = false;
    function add(c) {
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
    }
    items.forEach(function (item) {
      item.chunks.forEach(function (c) {
        if (isHeader(c)) seen[c.uid] = true;
        else rows[c.file + parts.format.HEADER] = true;
      });
    });
    // The headers first: a person who first plays after the game wrote its
    // header this load has it from the window.
    Object.keys(rows).forEach(function (h) {
      if (!seen[h] && headers[h]) add(headers[h]);
    });
    seen = {};
    items.forEach(function (item) {
      item.chunks.forEach(function (c) {
        if (seen[c.uid]) return;
        seen[c.uid] = true;
        if (c.legacy && oldStarts && oldStarts[c.session.slice(0, 19)]) return;
        if (!isHeader(c) && !c.legacy) played = true;
        add(c);
      });
    });
    tx.oncomplete = function () {
      queue.splice(0, items.length);
      writing = 0;
      if (!keptInto[d.name]) {
        keptInto[d.name] = true;
        lsSet(keptKey(d.name), '1');
      }
      if (!keptOnce) {
        keptOnce = true;
        persist();
      }
      items.forEach(function (item) { call(item.done); });
      notePeopleOf();
      if (played && peopleHooks) call(function () { peopleHooks.kept(d.name); });
      if (storeProblem !== 'refused') tell(null);
      settledNow();
      flush();
    };
    tx.onabort = function () {
      writing = 0;
      if (main && db !== d) return;
      if (!main) forgetAside(d.name);
      tell(kindOf(refused || tx.error, false));
      settledNow();
      later();
    };
  }

  // Connections to the databases of other people than this window's, by name.
  var asides = {};

  function openDb(name) {
    return new Promise(function (resolve, reject) {
      var req;
      try {
        req = window.indexedDB.open(name, 1);
      } catch (e) {
        reject(e);
        return;
      }
      var over = false;
      var timer = setTimeout(function () {
        over = true;
        reject(new Error('the database did not open'));
      }, OPEN_TIMEOUT_MS);
      req.onupgradeneeded = function (event) {
        try {
          upgrade(event);
        } catch (e) {
        }
      };
      req.onsuccess = function () {
        clearTimeout(timer);
        if (over) {
          try {
            req.result.close();
          } catch (e) {
          }
          return;
        }
        resolve(req.result);
      };
      req.onerror = function (event) {
        clearTimeout(timer);
        if (event && event.preventDefault) event.preventDefault();
        if (!over) reject(req.error);
      };
    });
  }

  function aside(name) {
    if (!asides[name]) {
      var p = asides[name] = openDb(name).then(function (d) {
        d.onversionchange = d.onclose = function () {
          try {
            d.close();
          } catch (e) {
          }
          if (asides[name] === p) delete asides[name];
        };
        return d;
      });
      p.catch(function () { if (asides[name] === p) delete asides[name]; });
    }
    return asides[name];
  }

  function forgetAside(name) {
    var p = asides[name];
    delete asides[name];
    if (p) {
      p.then(function (d) {
        try {
          d.close();
        } catch (e) {
        }
      }, noop);
    }
  }

  // Waits of settled(): each resolves once no chunk waits for its database,
  // or the store cannot write now (they wait on, and go once it can).
  var settleWaits = [];

  function settledNow() {
    settleWaits = settleWaits.filter(function (w) {
      if (queueOf(w.name).length > 0 && problem === null) return true;
      call(w.resolve);
      return false;
    });
  }

  // ---- whose the chunks are -------------------------------------------------------

  // A window keeps under "<game key>.person-of.<window>" the database of its
  // person and that of each session whose chunks it handed over and are not
  // kept yet, so that a window recovering its journal adds each chunk to the
  // history of the person it was played for. Only a window playing for
  // another person than the first keeps one: with none, every chunk is the
  // first person's.
  function peopleKey(name) { return gameKey + '.person-of.' + name; }

  var sessionsOf = {};  // session -> database, of chunks waiting

  function notePeopleOf() {
    if (gameKey === null) return;
    var waiting = {};
    queue.forEach(function (item) {
      if (item.db === null) return;
      item.chunks.forEach(function (c) { if (c.session !== '') waiting[c.session] = item.db; });
    });
    Object.keys(sessionsOf).forEach(function (s) { if (!waiting[s]) delete sessionsOf[s]; });
    Object.keys(waiting).forEach(function (s) { sessionsOf[s] = waiting[s]; });
    var others = Object.keys(sessionsOf).filter(function (s) { return sessionsOf[s] !== firstDb(); });
    var key = peopleKey(windowName);
    if (keepInto !== firstDb() || others.length > 0) {
      var text = JSON.stringify({ db: keepInto, sessions: sessionsOf });
      if (lsGet(key) !== text) lsSet(key, text);
    } else if (lsGet(key) !== null) {
      lsRemove(key);
    }
  }

  // Forgets the note under `key` of a window that is gone with nothing in
  // its journal (one with a journal is recovered, and its note with it).
  function forgetPeopleOf(key) {
    var prefix = gameKey + '.person-of.';
    if (key.indexOf(prefix) !== 0) return;
    var name = key.slice(prefix.length);
    if (name === windowName || lsGet(journalPrefix() + name) !== null) return;
    var forget = function () {
      if (lsGet(journalPrefix() + name) === null) lsRemove(key);
    };
    try {
      var l = locks();
      if (!l) {
        if (gone(name, 0)) forget();
        return;
      }
      l.request(lockName(name), { ifAvailable: true }, function (lock) {
        if (lock) forget();
      }).catch(noop);
    } catch (e) {
    }
  }

  // What the window `name` kept of its people: { db, sessions }.
  function peopleOf(name) {
    try {
      var note = JSON.parse(lsGet(peopleKey(name)));
      if (note && typeof note === 'object') {
        return { db: typeof note.db === 'string' ? note.db : null, sessions: note.sessions || {} };
      }
    } catch (e) {
    }
    return { db: null, sessions: {} };
  }

  // The window keeps the chunks handed over from now on into the database
  // `name` (a person's), or, with null, holds them until one is chosen; it
  // reads that person's. Chunks handed over before stay the person's they
  // were handed over for, and go first.
  function usePerson(name) {
    if (name !== null && typeof name !== 'string') return;
    keepInto = name;
    if (name !== null) {
      queue.forEach(function (item) { if (item.db === null) item.db = name; });
      if (gameKey !== null && name !== firstDb()) keepHeaders();
      if (name !== dbName && gameKey !== null) {
        var d = db;
        db = null;
        opening = false;
        attempt += 1;
        if (d) {
          try {
            d.close();
          } catch (e) {
          }
        }
        dbName = name;
        forgetAside(name);
        if (window.indexedDB) connect();
      }
      dbName = name;
    }
    notePeopleOf();
    flush();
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

  // ---- this browser's store: its id ------------------------------------------------

  // A random id of this browser's store, which its backups carry, so records
  // brought back are known as this browser's own. Made once and kept in the
  // store's META ("device") and in localStorage ("<game key>.device.id"),
  // read back from either, the store's first.
  var deviceId = null;
  var deviceStored = false;  // as the store holds it
  var deviceWaits = [];

  function deviceKey() { return gameKey + '.device.id'; }

  function validId(id) {
    return typeof id === 'string' && /^[0-9A-Za-z-]{8,64}$/.test(id);
  }

  // A random UUID: crypto.randomUUID is there only on secure pages (not a
  // page over plain HTTP on a home network), getRandomValues everywhere.
  function makeId() {
    var c = window.crypto;
    if (c && typeof c.randomUUID === 'function') return c.randomUUID();
    var b = new Uint8Array(16);
    if (c && typeof c.getRandomValues === 'function') c.getRandomValues(b);
    else for (var i = 0; i < 16; i++) b[i] = Math.floor(Math.random() * 256);
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    var hex = Array.prototype.map.call(b, function (x) { return (x < 16 ? '0' : '') + x.toString(16); }).join('');
    return [hex.slice(0, 8), hex.slice(8, 12), hex.slice(12, 16), hex.slice(16, 20), hex.slice(20)].join('-');
  }

  function knowDevice(id, stored) {
    deviceId = id;
    deviceStored = stored;
    if (lsGet(deviceKey()) !== id) lsSet(deviceKey(), id);
    var waits = deviceWaits;
    deviceWaits = [];
    waits.forEach(function (f) { call(function () { f(id); }); });
  }

  // Reads the id from the open store `d`, or puts there the one
  // localStorage keeps, else a new one, in the transaction that found none
  // (so windows opening at once agree on one). Where the store fails it,
  // localStorage's (or a new one kept there) serves until a later open puts it.
  function noteDevice(d) {
    if (deviceStored) return;
    var fallback = function () {
      if (!deviceStored) knowDevice(deviceId || (validId(lsGet(deviceKey())) ? lsGet(deviceKey()) : makeId()), false);
    };
    try {
      var tx = d.transaction([META], 'readwrite');
      var meta = tx.objectStore(META);
      var id = null;
      var get = meta.get('device');
      get.onsuccess = function () {
        var note = get.result;
        if (note && validId(note.id)) {
          id = note.id;
          return;
        }
        var kept = lsGet(deviceKey());
        id = deviceId || (validId(kept) ? kept : makeId());
        meta.put({ key: 'device', id: id });
      };
      tx.oncomplete = function () { knowDevice(id, true); };
      tx.onabort = fallback;
    } catch (e) {
      fallback();
    }
  }

  // This browser's store's id, once the store was opened and read.
  function whenDeviceId() {
    return new Promise(function (resolve) {
      if (deviceId !== null) resolve(deviceId);
      else deviceWaits.push(resolve);
    });
  }

  // ---- windows and their journals ----------------------------------------------------

  function journalPrefix() { return gameKey + '.journal.'; }

  function lockName(name) { return gameKey + '.window.' + name; }

  function locks() {
    return navigator.locks && typeof navigator.locks.request === 'function' ? navigator.locks : null;
  }

  // Adds the chunks of a window that is gone, then what its leaving would
  // have written, and removes its journal once they are kept. A journal that
  // changed meanwhile (its window was still writing it as it left) is taken
  // again: its chunks' uids keep what is there already from being added twice.
  // Resolves with the sessions whose leaving rows were written.
  function recoverJournal(key) {
    return new Promise(function (resolve) {
      (function take() {
        var text = lsGet(key);
        var chunks = [];
        var ended = [];
        try {
          var journal = JSON.parse(text);
          chunks = [].concat(journal.chunks || [], journal.unwritten || []).filter(validChunk);
          ended = (journal.unwritten || []).filter(validChunk).map(function (c) { return c.session; })
            .filter(function (id) { return id !== ''; });
        } catch (e) {
        }
        var name = key.slice(journalPrefix().length);
        if (text === null || chunks.length === 0) {
          if (text !== null) lsRemove(key);
          lsRemove(peopleKey(name));
          resolve([]);
          return;
        }
        // Each chunk goes to the person its window played it for, in order:
        // the person of its session, else the window's; the build before's
        // and a window's that noted none are the first person's. Headers go
        // with the rows of their files.
        knownHeaders();  // as that window kept them
        learnHeaders(chunks);
        var whose = peopleOf(name);
        var runs = [];
        chunks.forEach(function (c) {
          if (isHeader(c)) return;
          var into = c.legacy ? firstDb() : whose.sessions[c.session] || whose.db || firstDb();
          var last = runs[runs.length - 1];
          if (last && last.db === into) last.chunks.push(c);
          else runs.push({ db: into, chunks: [c] });
        });
        var left = runs.length;
        function kept() {
          if (--left > 0) return;
          if (lsGet(key) !== text) {
            take();
            return;
          }
          lsRemove(key);
          lsRemove(peopleKey(name));
          resolve(ended);
        }
        if (left === 0) {
          left = 1;
          kept();
          return;
        }
        runs.forEach(function (run) { enqueue(run.chunks, kept, run.db); });
      })();
    });
  }

  // ---- without Web Locks: the windows' beats ---------------------------------------

  function beatKey(name) { return gameKey + '.window.' + name; }

  // The time the beats are told by, in milliseconds: the browser's, or the
  // clock a test of the store set (setClock).
  var clock = null;

  function now() {
    return clock ? clock() : Date.now();
  }

  // A window taken for gone while it was only stopped (a tab the browser
  // froze) finds "taken <time> <sessions>" in place of its beat: those
  // sessions were ended as `stopped` at their last activity by the window
  // that recovered the journal, so what this one writes of them later is
  // dropped, and each row stays once.
  var endedElsewhere = {};

  function beat() {
    var mark = lsGet(beatKey(windowName));
    if (mark !== null && mark.indexOf('taken ') === 0) {
      try {
        JSON.parse(mark.slice(mark.indexOf(' ', 6) + 1)).forEach(function (id) { endedElsewhere[id] = true; });
      } catch (e) {
      }
    }
    lsSet(beatKey(windowName), String(now()));
  }

  // The time of a window's last beat (or of its taking), 0 when none.
  function beatTime(text) {
    var at = Number(text !== null && text.indexOf('taken ') === 0 ? text.split(' ')[1] : text);
    return at > 0 ? at : 0;
  }

  // Whether the window `name` is gone: it said it left, or its last beat (or,
  // with none, the first sight of its journal here) is old.
  function gone(name, since) {
    var text = lsGet(beatKey(name));
    if (text === 'left') return true;
    var at = text === null ? since : beatTime(text);
    return !(at > 0) || now() - at >= GONE_AFTER_MS;
  }

  // Recovers the journals of the windows that are gone, and forgets the
  // beats of windows gone without one.
  function checkWindows() {
    Object.keys(unlocked).forEach(function (name) {
      var w = unlocked[name];
      if (!gone(name, w.since)) return;
      delete unlocked[name];
      var left = lsGet(beatKey(name)) === 'left';
      recoverJournal(w.key).then(function (ended) {
        if (left || ended.length === 0) lsRemove(beatKey(name));
        else lsSet(beatKey(name), 'taken ' + now() + ' ' + JSON.stringify(ended));
        delete watching[w.key];
      });
    });
    // The beats of windows gone without a journal; a taking is kept a day,
    // for a window that was only frozen to find.
    var prefix = gameKey + '.window.';
    lsKeys().forEach(function (k) {
      if (!k || k.indexOf(prefix) !== 0) return;
      var name = k.slice(prefix.length);
      if (name === windowName || unlocked[name] || lsGet(journalPrefix() + name) !== null) return;
      var text = lsGet(k);
      var taken = text !== null && text.indexOf('taken ') === 0;
      if (taken ? now() - beatTime(text) >= 24 * 60 * 60 * 1000 : gone(name, 0)) lsRemove(k);
    });
  }

  // Beats while the window lives and says "left" as it leaves: after the
  // game's own leaving (which writes the journal's last state), so the
  // listener is added once the game has started.
  function beatWhileLiving() {
    beat();
    setInterval(function () {
      beat();
      checkWindows();
    }, BEAT_MS);
    document.addEventListener('visibilitychange', beat);
    window.addEventListener('pageshow', beat);
    setTimeout(function () {
      window.addEventListener('pagehide', function () { lsSet(beatKey(windowName), 'left'); });
    }, 0);
  }

  function watch(key) {
    if (watching[key] || key.indexOf(journalPrefix()) !== 0) return;
    var name = key.slice(journalPrefix().length);
    if (name === windowName) return;
    watching[key] = true;
    try {
      var l = locks();
      if (!l) {
        unlocked[name] = { key: key, since: now() };
        checkWindows();
        return;
      }
      l.request(lockName(name), function () {
        return recoverJournal(key);
      }).catch(noop);
    } catch (e) {
    }
  }

  // Whether a chunk of the build before's journal is the row of a session
  // that may still be played in a window of that build: its last activity
  // (the row's ended_at, in local time) is recent. `columns`: the sessions
  // file's, from the header among the chunks.
  function mayBeLive(c, columns) {
    if (!c.legacy || c.file !== 'sessions' || !columns) return false;
    var ended = parts.format.fields(c.text)[columns.indexOf('ended_at')] || '';
    var m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})/.exec(ended);
    if (!m) return false;
    var at = new Date(+m[1], m[2] - 1, +m[3], +m[4], +m[5], +m[6]).getTime();
    return Date.now() - at < OLD_LIVE_MS;
  }

  // ---- reading -------------------------------------------------------------------

  var reader = parts.reader({
    db: function () { return db; },
    isOpen: function () { return !!db && !opening; },
    problem: function () { return problem; },
    whenOpen: function (f) { readyWaits.push(f); },
    queue: function () { return queueOf(dbName); },
    oldStarts: function () { return oldStarts; },
    gameKey: function () { return gameKey; }
  });
  var readFile = reader.readFile;
  // Another person's database, read for their backup (readPerson): one at a
  // time, through a reader of its own.
  var otherName = null;
  var other = null;
  var otherReader = parts.reader({
    db: function () { return other; },
    isOpen: function () { return other !== null; },
    problem: function () { return null; },
    whenOpen: noop,
    queue: function () { return queueOf(otherName); },
    oldStarts: function () { return otherName === firstDb() ? oldStarts : null; },
    gameKey: function () { return gameKey; }
  });
  var otherReads = Promise.resolve();

  // The key of the last chunk database `d` holds (0 when none).
  function lastSeq(d) {
    return parts.format.request(d.transaction([CHUNKS], 'readonly').objectStore(CHUNKS).openKeyCursor(null, 'prev'))
      .then(function (cursor) { return cursor ? cursor.key : 0; });
  }

  // Database `name` opened when it is there, else null (never made here).
  function openThere(name) {
    return parts.format.openIfThere(name, CHUNKS);
  }


  // The two files and the origins of the person whose database is `name`,
  // each as readFile and readOrigins give the person's own: { sessions,
  // pictures, origins, seq }, `seq` the last chunk the database held as
  // the reading began (a backup of them holds every chunk up to it).
  function readPerson(name) {
    if (name === dbName) {
      var at = whenOpenSeq();
      return at.then(function (seq) {
        return Promise.all([readFile('sessions'), readFile('pictures'), reader.readOrigins()]).then(function (got) {
          return { sessions: got[0], pictures: got[1], origins: got[2], seq: seq };
        });
      });
    }
    var run = otherReads.then(function () {
      // Not there yet: made only when chunks wait to go there.
      return openThere(name).then(function (d) {
        return d === null && queueOf(name).length > 0 ? openDb(name) : d;
      });
    }).then(function (d) {
      if (d === null) return { sessions: null, pictures: null, origins: null, seq: 0 };
      other = d;
      otherName = name;
      return lastSeq(d).then(function (seq) {
        return Promise.all([otherReader.readFile('sessions'), otherReader.readFile('pictures'), otherReader.readOrigins()])
          .then(function (got) {
            return { sessions: got[0], pictures: got[1], origins: got[2], seq: seq };
          });
      }).then(function (got) {
        other = null;
        otherName = null;
        d.close();
        return got;
      }, function (e) {
        other = null;
        otherName = null;
        d.close();
        throw e;
      });
    });
    otherReads = run.catch(noop);
    return run;
  }

  // The last chunk of the person's own database once it is open and read.
  // Fails as readFile does when it cannot be read now.
  function whenOpenSeq() {
    return new Promise(function (resolve, reject) {
      var timer = null;
      var go = function () {
        clearTimeout(timer);
        try {
          lastSeq(db).then(resolve, reject);
        } catch (e) {
          reject(e);
        }
      };
      if (db && !opening) {
        go();
        return;
      }
      timer = setTimeout(function () { reject(new Error('the log store cannot be read now')); }, problem === null ? 3000 : 0);
      readyWaits.push(go);
    });
  }

  // The last chunk database `name` holds, 0 when it is not there.
  function seqOf(name) {
    if (name === dbName && db && !opening) return lastSeq(db);
    return openThere(name).then(function (d) {
      if (d === null) return 0;
      return lastSeq(d).then(function (seq) {
        d.close();
        return seq;
      }, function (e) {
        d.close();
        throw e;
      });
    });
  }

  // Deletes the database `name` of a person taken off the registry, once
  // this window's connections to it are closed.
  function deletePerson(name) {
    forgetAside(name);
    if (name === dbName && db) {
      var d = db;
      db = null;
      attempt += 1;
      try {
        d.close();
      } catch (e) {
      }
    }
    return new Promise(function (resolve, reject) {
      var req = window.indexedDB.deleteDatabase(name);
      req.onsuccess = function () {
        lsRemove(keptKey(name));
        resolve();
      };
      req.onerror = function (event) {
        if (event && event.preventDefault) event.preventDefault();
        reject(req.error);
      };
    });
  }
  var reportInputs = reader.reportInputs;
  var scheduleDigests = reader.scheduleDigests;
  // Records brought in from another device (log-store-import.js).
  var importer = parts.importer && parts.importer({
    db: function () { return db; },
    isOpen: function () { return !!db && !opening; },
    whenOpen: function (f) { readyWaits.push(f); },
    queue: function () { return queueOf(dbName); },
    gameKey: function () { return gameKey; },
    keptKey: function () { return keptKey(dbName); },
    // A centre file's people ([{ id, name, mark }]): those the device lacks
    // are made (people.js), and each one's database. A promise of { dbs: {
    // id: database }, made: { id: true }, queued: { database: chunks not
    // kept yet } }.
    hasPeople: function () { return !!(peopleHooks && peopleHooks.ensure); },
    people: function (list) {
      return peopleHooks.ensure(list).then(function (got) {
        var names = Object.keys(got.dbs).map(function (id) { return got.dbs[id]; });
        return Promise.all(names.map(function (n) { return aside(n); })).then(function () {
          var queued = {};
          names.forEach(function (n) {
            queued[n] = [].concat.apply([], queueOf(n).map(function (item) { return item.chunks; }));
          });
          return { dbs: got.dbs, made: got.made, queued: queued };
        });
      });
    },
    openDb: aside,
    scheduleDigests: function () { scheduleDigests(); },
    playing: reader.playing,
    digestEntry: reader.digestEntry,
    reportAddress: reader.reportAddress,
    deviceId: whenDeviceId
  });


  // ---- the store -------------------------------------------------------------------

  var store = {
    // Opens the store for `key`'s logs (once) and returns this window's name.
    open: function (key) {
      if (gameKey !== null) return windowName;
      gameKey = String(key);
      windowName = Date.now().toString(36) + '-' + Math.random().toString(36).slice(2, 10);
      dbName = keepInto = firstDb();
      knownHeaders();
      // With several people, the window's person, or none yet (its chunks
      // wait): people.js says which, at once or once its registry is read.
      if (peopleHooks) {
        var chosen = peopleHooks.open(gameKey);
        if (chosen !== undefined) keepInto = chosen;
        if (typeof chosen === 'string') dbName = chosen;
      }
      var l = locks();
      if (l) {
        l.request(lockName(windowName), function () {
          return new Promise(noop);  // held while the window lives
        }).catch(noop);
      } else {
        beatWhileLiving();
      }
      if (!window.indexedDB) {
        tell('refused');
      } else {
        connect();
      }
      lsKeys().forEach(function (k) { if (k) watch(k); });
      lsKeys().forEach(function (k) { if (k) forgetPeopleOf(k); });
      notePeopleOf();
      // A window that leaves with nothing in its journal leaves no note of
      // its people (after the game's own leaving, which writes the journal).
      setTimeout(function () {
        window.addEventListener('pagehide', function () {
          if (lsGet(journalPrefix() + windowName) === null) lsRemove(peopleKey(windowName));
        });
        window.addEventListener('pageshow', notePeopleOf);
      }, 0);
      window.addEventListener('storage', function (event) {
        if (!event.key) return;
        if (event.newValue !== null) watch(event.key);
        if (event.key.indexOf(gameKey + '.window.') === 0 && !locks()) checkWindows();
      });
      // The game's writes of its journal (lumen/browser/web_page.cpp).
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
      // A session of the build before's journal that may still be played
      // there is left in that journal (`done` is not called, so it stays) and
      // taken at a later load, by when that window has written it or is gone.
      var head = chunks.filter(function (c) { return c.file === 'sessions' + parts.format.HEADER; })[0];
      var columns = head ? parts.format.fields(head.text) : null;
      var live = chunks.filter(function (c) { return mayBeLive(c, columns); });
      if (!locks()) {
        beat();
        chunks = chunks.filter(function (c) { return !endedElsewhere[c.session]; });
      }
      if (live.length > 0) {
        chunks = chunks.filter(function (c) { return live.indexOf(c) < 0; });
        done = noop;
      }
      learnHeaders(chunks);
      // The build before's rows are the first person's.
      var legacy = chunks.filter(function (c) { return c.legacy; });
      if (legacy.length === 0 || keepInto === firstDb()) {
        enqueue(chunks, done);
        return;
      }
      var left = 2;
      var both = function () { if (--left === 0) call(done); };
      enqueue(legacy, both, firstDb());
      enqueue(chunks.filter(function (c) { return !c.legacy; }), both);
    },
    readFile: readFile,
    // The origins of the sessions brought in from other devices, as the
    // desktop's file of them: its text, or null when there are none.
    readOrigins: reader.readOrigins,
    reportInputs: reportInputs,
    // A promise of this browser's store's id (a UUID), once the store was
    // opened and read.
    deviceId: whenDeviceId,
    importFiles: importer ? importer.importFiles : null,
    // Whether a records import waits now for the round being played to end.
    importWaiting: function () { return !!(importer && importer.importWaiting()); },
    // What keeps the logs from being kept now: null, 'unavailable', 'full',
    // 'refused' or 'evicted'.
    problem: function () { return problem; },
    // Only for the store's tests, which move time on: the clock the
    // windows' beats are told by (a function giving milliseconds, as
    // Date.now does; null for the browser's). Without Web Locks the other
    // windows are looked at again at once, by the new time.
    setClock: function (f) {
      clock = typeof f === 'function' ? f : null;
      if (gameKey !== null && !locks()) checkWindows();
    },
    // The registry of people's side (people.js): `hooks` { open(gameKey)
    // -> the database of the window's person, null while none is chosen,
    // undefined for the first person's; kept(name) the window's own rows
    // were kept into database `name` }, and what it asks of the store.
    people: {
      // The store's ids (the device's), for the people's, and its guarded
      // reach of localStorage.
      makeId: makeId,
      validId: validId,
      lsGet: lsGet,
      lsSet: lsSet,
      lsRemove: lsRemove,
      attach: function (hooks) { peopleHooks = hooks; },
      firstDb: function () { return firstDb(); },
      use: usePerson,
      current: function () { return keepInto; },
      // Resolves once nothing waits for database `name`, or the store cannot
      // write now (what waits goes once it can).
      settled: function (name) {
        return new Promise(function (resolve) {
          settleWaits.push({ name: name, resolve: resolve });
          settledNow();
        });
      },
      waiting: function (name) { return queueOf(name).length; },
      read: readPerson,
      seq: seqOf,
      remove: deletePerson
    }
  };

  Module.lumenLogStore = store;
})();
