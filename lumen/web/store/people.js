// Runs before the game starts in the browser, after the log store
// (log-store.js): the people who play on this device, window.lumenPeople.
// Each person keeps a history of their own: the first person the history
// the store kept before a device had several people, in "<game key>.logs",
// as it is; every other person in "<game key>.person.<id>.logs", laid out
// the same. Each window plays for one person at a time, and the store keeps
// the chunks handed over into that person's database.
//
// The registry (names, marks, hidden, last play, last backup, which person
// is the first, the ask-every-session setting) is its own IndexedDB
// database, "<game key>.people", made only when a second person is added or
// something of the first must be kept (their backup, a name, the setting):
// a device one person plays on has none, and plays for that person without
// asking. A registry that is there but cannot be read is never made anew
// nor written: the window plays for the first person (or the one this tab
// chose before a reload), says so ('lumen-log-store' event { people:
// 'unavailable' }) and reads it again later.
//
// Windows hear of each other's changes through a BroadcastChannel (or,
// where there is none, a localStorage key) and say each change to the page
// by a 'lumen-people' event on document.
(function () {
  'use strict';

  var store = window.Module && window.Module.lumenLogStore;
  var side = store && store.people;
  if (!side) return;

  // Waits before each try again of a registry that could not be read, in
  // milliseconds, and how long an open may take before it counts as failed.
  var RETRY_MS = [1000, 2000, 5000, 10000, 30000];
  var OPEN_TIMEOUT_MS = 10000;
  var PEOPLE = 'people';
  var SETTINGS = 'settings';

  var gameKey = null;
  // 'reading' until the registry is first read; 'none' where there is none
  // (one person); 'read'; 'unreadable' while it cannot be read.
  var state = 'reading';
  var people = [];      // the registry's people, as stored
  var firstId = null;   // the first person's id, once known
  var ask = false;
  var chosen = null;    // this window's person
  var chosenDb = null;  // and the database of their history
  // Playing for the one person of a device without a registry, whose id is
  // made only once something asks for it.
  var implicit = false;
  var failures = 0;
  var retry = null;
  var readyWaits = [];
  var channel = null;
  var playedNoted = {};  // person id -> the last time noted of their play

  function noop() {}

  // localStorage as the store reaches it: a failure reads as nothing.
  var lsGet = side.lsGet;
  var lsSet = side.lsSet;
  var lsRemove = side.lsRemove;

  function ssGet(key) {
    try {
      return window.sessionStorage.getItem(key);
    } catch (e) {
      return null;
    }
  }

  function ssSet(key, value) {
    try {
      if (value === null) window.sessionStorage.removeItem(key);
      else window.sessionStorage.setItem(key, value);
    } catch (e) {
    }
  }

  // Ids made and checked as the store makes the device's.
  var validId = side.validId;
  var makeId = side.makeId;

  // Local time as the registry keeps it: 'YYYY-MM-DD HH:MM:SS'.
  function localTime(d) {
    var p = function (n) { return (n < 10 ? '0' : '') + n; };
    return d.getFullYear() + '-' + p(d.getMonth() + 1) + '-' + p(d.getDate()) + ' ' +
      p(d.getHours()) + ':' + p(d.getMinutes()) + ':' + p(d.getSeconds());
  }

  function registryName() { return gameKey + '.people'; }
  function firstKey() { return gameKey + '.people.first'; }
  function chosenKey() { return gameKey + '.people.chosen'; }

  // The first person's id: the registry's, else the one kept in
  // localStorage, else made now and kept there (a device of one person
  // needs no registry for it).
  function theFirst() {
    if (state === 'read') return firstId;
    if (firstId === null) {
      var kept = lsGet(firstKey());
      firstId = validId(kept) ? kept : makeId();
      if (kept !== firstId) lsSet(firstKey(), firstId);
    }
    return firstId;
  }

  // The first person's database, as the store names it: what it kept
  // before the device had several people.
  function firstDbName() { return gameKey + '.logs'; }

  // The database of person `id`'s history.
  function dbOf(id) {
    return id === theFirst() ? firstDbName() : gameKey + '.person.' + id + '.logs';
  }

  // The person whose history is database `name`, or null.
  function idOf(name) {
    if (name === firstDbName()) return theFirst();
    var prefix = gameKey + '.person.';
    if (name.indexOf(prefix) !== 0 || name.slice(-5) !== '.logs') return null;
    var id = name.slice(prefix.length, -5);
    return validId(id) ? id : null;
  }

  function say(detail) {
    try {
      document.dispatchEvent(new CustomEvent('lumen-log-store', { detail: detail }));
    } catch (e) {
    }
  }

  function changed() {
    try {
      document.dispatchEvent(new CustomEvent('lumen-people'));
    } catch (e) {
    }
  }

  function publicOf(p) {
    return {
      id: p.id, name: p.name, mark: p.mark, hidden: p.hidden, lastPlayed: p.lastPlayed,
      backedUpAt: p.backedUpAt, first: p.id === firstId
    };
  }

  // The one person of a device without a registry (or with one that cannot
  // be read); their last play is noted once the registry is there.
  function implicitFirst() {
    return { id: theFirst(), name: '', mark: null, hidden: false, lastPlayed: null, backedUpAt: null, n: 0 };
  }

  function everyone() {
    return state === 'read' ? people : [implicitFirst()];
  }

  function find(id) {
    return everyone().filter(function (p) { return p.id === id; })[0] || null;
  }

  // ---- the registry's database ---------------------------------------------------------

  function makeStores(d) {
    if (!d.objectStoreNames.contains(PEOPLE)) d.createObjectStore(PEOPLE, { keyPath: 'id' });
    if (!d.objectStoreNames.contains(SETTINGS)) d.createObjectStore(SETTINGS, { keyPath: 'key' });
  }

  // Opens the registry: with `make`, making it where it is not there;
  // without, resolving to null where it is not there (nothing is made).
  function openRegistry(make) {
    return new Promise(function (resolve, reject) {
      var none = false;
      var over = false;
      var req;
      try {
        req = make ? window.indexedDB.open(registryName(), 1) : window.indexedDB.open(registryName());
      } catch (e) {
        reject(e);
        return;
      }
      var timer = setTimeout(function () {
        over = true;
        reject(new Error('the registry did not open'));
      }, OPEN_TIMEOUT_MS);
      req.onupgradeneeded = function (event) {
        if (!make) {
          none = true;
          try {
            event.target.transaction.abort();
          } catch (e) {
          }
          return;
        }
        try {
          makeStores(event.target.result);
        } catch (e) {
        }
      };
      req.onsuccess = function () {
        clearTimeout(timer);
        var d = req.result;
        if (over) {
          d.close();
          return;
        }
        d.onversionchange = function () { d.close(); };
        if (!d.objectStoreNames.contains(PEOPLE) || !d.objectStoreNames.contains(SETTINGS)) {
          d.close();
          reject(new Error('the registry lacks its stores'));
          return;
        }
        resolve(d);
      };
      req.onerror = function (event) {
        clearTimeout(timer);
        if (event && event.preventDefault) event.preventDefault();
        if (over) return;
        if (none) resolve(null);
        else reject(req.error);
      };
      req.onblocked = noop;
    });
  }

  function request(r) {
    return new Promise(function (resolve, reject) {
      r.onsuccess = function () { resolve(r.result); };
      r.onerror = function (event) {
        if (event && event.preventDefault) event.preventDefault();
        reject(r.error);
      };
    });
  }

  // The registry's contents in the transaction `tx`: { people, settings }.
  function contents(tx) {
    return Promise.all([request(tx.objectStore(PEOPLE).getAll()), request(tx.objectStore(SETTINGS).getAll())])
      .then(function (got) {
        var settings = {};
        got[1].forEach(function (s) { if (s && typeof s.key === 'string') settings[s.key] = s.value; });
        return { people: got[0].filter(function (p) { return p && validId(p.id); }), settings: settings };
      });
  }

  // What the registry holds becomes the window's.
  function take(held) {
    people = held.people;
    firstId = validId(held.settings.first) ? held.settings.first : null;
    ask = held.settings.askEverySession === true;
    if (firstId !== null) lsSet(firstKey(), firstId);
  }

  // Reads the registry: resolves once it is read or known not there, and
  // says whether what the window knows changed.
  function read() {
    return openRegistry(false).then(function (d) {
      if (d === null) {
        var was = state;
        state = 'none';
        return was !== 'none';
      }
      var tx = d.transaction([PEOPLE, SETTINGS], 'readonly');
      return contents(tx).then(function (held) {
        d.close();
        var before = JSON.stringify([state, people, firstId, ask]);
        state = 'read';
        take(held);
        return JSON.stringify([state, people, firstId, ask]) !== before;
      }, function (e) {
        d.close();
        throw e;
      });
    });
  }

  function unreadable() {
    if (state !== 'unreadable') say({ people: 'unavailable' });
    state = 'unreadable';
    settle();
    if (retry !== null) return;
    var wait = RETRY_MS[Math.min(failures, RETRY_MS.length - 1)];
    failures += 1;
    retry = setTimeout(function () {
      retry = null;
      reread();
    }, wait);
  }

  // Reads the registry again (at a change in another window, or after it
  // could not be read), and tells the page when what it knows changed.
  function reread() {
    var was = state;
    return read().then(function (different) {
      failures = 0;
      if (was === 'unreadable') say({ people: null });
      settle();
      if (different) changed();
    }, unreadable);
  }

  // Once the registry is first read, or known unreadable: the window plays
  // for the person it chose before a reload, else the one person of a
  // device of one, else none until the page chooses.
  var settledOnce = false;
  function settle() {
    if (!settledOnce) {
      settledOnce = true;
      if (chosen !== null && state === 'read' && !find(chosen)) {
        // The person this tab chose before a reload was removed since.
        chosen = chosenDb = null;
        ssSet(chosenKey(), null);
      }
      if (chosen === null && state !== 'read') {
        implicit = true;
        chosenDb = firstDbName();
        side.use(chosenDb);
      } else if (chosen === null && people.length === 1) {
        chosen = people[0].id;
        chosenDb = dbOf(chosen);
        side.use(chosenDb);
      } else if (chosen === null) {
        side.use(null);
      }
      var waits = readyWaits;
      readyWaits = [];
      waits.forEach(function (f) { f(); });
    }
  }

  // Tells the other windows that the registry changed.
  function tellOthers() {
    if (channel) {
      try {
        channel.postMessage('changed');
        return;
      } catch (e) {
      }
    }
    lsSet(gameKey + '.people.changed', String(Date.now()) + ' ' + Math.random());
  }

  // Changes the registry in one transaction: `f(held, put, remove)` is
  // given what it holds (making the first person's entry where there is
  // none) and returns the promise's value. Refused while the registry
  // cannot be read: it is never written over.
  function change(f) {
    var go = function () {
      if (state === 'unreadable' || state === 'reading') return Promise.reject(new Error('people-unavailable'));
      return openRegistry(true).then(function (d) {
        var tx = d.transaction([PEOPLE, SETTINGS], 'readwrite', { durability: 'strict' });
        var result;
        var error = null;
        var work = contents(tx).then(function (held) {
          var put = function (p) {
            tx.objectStore(PEOPLE).put(p);
            var at = -1;
            held.people.forEach(function (q, i) { if (q.id === p.id) at = i; });
            if (at < 0) held.people.push(p);
            else held.people[at] = p;
          };
          var setting = function (key, value) {
            tx.objectStore(SETTINGS).put({ key: key, value: value });
            held.settings[key] = value;
          };
          var drop = function (id) {
            tx.objectStore(PEOPLE).delete(id);
            held.people = held.people.filter(function (q) { return q.id !== id; });
          };
          if (held.people.length === 0 && held.settings.first === undefined) {
            // Made now: the device's one person so far becomes the first
            // listed person.
            var first = implicitFirst();
            put(first);
            setting('first', first.id);
          }
          result = f(held, put, drop, setting);
          return held;
        });
        return new Promise(function (resolve, reject) {
          var held = null;
          work.then(function (h) { held = h; }, function (e) {
            error = e;
            try {
              tx.abort();
            } catch (e) {
            }
          });
          tx.oncomplete = function () {
            d.close();
            state = 'read';
            take(held);
            tellOthers();
            changed();
            resolve(result);
          };
          tx.onabort = function () {
            d.close();
            reject(error || tx.error || new Error('people-unavailable'));
          };
        });
      });
    };
    // One that cannot be read now is read once more first.
    if (state === 'unreadable') return reread().then(go);
    return ready().then(go);
  }

  // ---- this window's play --------------------------------------------------------------

  // The window's own rows were kept into database `name`: its person's last
  // play is now (noted once a second at most).
  function kept(name) {
    if (state !== 'read') return;
    var id = idOf(name);
    if (id === null) return;
    var at = localTime(new Date());
    if (playedNoted[id] === at) return;
    playedNoted[id] = at;
    if (state !== 'read' || !find(id)) return;
    change(function (held, put) {
      var p = held.people.filter(function (q) { return q.id === id; })[0];
      if (p && (p.lastPlayed === null || p.lastPlayed < at)) put(Object.assign({}, p, { lastPlayed: at }));
    }).catch(noop);
  }

  // Reads the registry of the game `key` (once) and says the database the
  // window keeps its chunks into: its person's, or null while it waits for
  // one to be chosen.
  function begin(key) {
    if (gameKey === null) start(String(key));
    return chosen === null && !implicit ? null : chosenDb;
  }

  function start(key) {
    gameKey = key;
    if (typeof window.BroadcastChannel === 'function') {
      try {
        channel = new window.BroadcastChannel(gameKey + '.people');
        channel.onmessage = function () { reread(); };
      } catch (e) {
        channel = null;
      }
    }
    window.addEventListener('storage', function (event) {
      if (event.key === gameKey + '.people.changed' && event.newValue !== null) reread();
    });
    // The choice of this tab before a reload stands.
    try {
      var kept = JSON.parse(ssGet(chosenKey()));
      if (kept && validId(kept.id) && typeof kept.db === 'string') {
        chosen = kept.id;
        chosenDb = kept.db;
      }
    } catch (e) {
    }
    reread();
  }

  // A centre file's people ([{ id, name, mark }]): those the device lacks
  // are made, matched by id, never by name. A promise of { dbs: { id:
  // database }, made: { id: true } }.
  function ensure(list) {
    var made = {};
    var wanted = list.filter(function (p) { return p && validId(p.id); });
    return change(function (held, put) {
      var n = held.people.reduce(function (m, q) { return Math.max(m, q.n || 0); }, 0);
      wanted.forEach(function (p) {
        if (made[p.id] || held.people.some(function (q) { return q.id === p.id; })) return;
        n += 1;
        made[p.id] = true;
        put({ id: p.id, name: typeof p.name === 'string' ? p.name : '', mark: typeof p.mark === 'string' ? p.mark : null,
          hidden: false, lastPlayed: null, backedUpAt: null, n: n });
      });
    }).then(function () {
      var dbs = {};
      wanted.forEach(function (p) { dbs[p.id] = dbOf(p.id); });
      return { dbs: dbs, made: made };
    });
  }

  side.attach({ open: begin, kept: kept, ensure: ensure });
  // With the game's facts on the page the registry is read at once, before
  // the game opens the store.
  var facts = window.__lumenGameFacts;
  if (facts && typeof facts.key === 'string') begin(facts.key);

  function current() {
    return implicit ? theFirst() : chosen;
  }

  function ready() {
    return new Promise(function (resolve) {
      if (settledOnce) resolve();
      else readyWaits.push(resolve);
    });
  }

  function byPlay(a, b) {
    if (a.lastPlayed !== b.lastPlayed) {
      if (a.lastPlayed === null) return 1;
      if (b.lastPlayed === null) return -1;
      return a.lastPlayed < b.lastPlayed ? 1 : -1;
    }
    return (a.n || 0) - (b.n || 0);
  }

  // The database of the person removed, with the registry kept.
  function removePerson(id) {
    var p = find(id);
    if (!p) return Promise.reject(new Error('unknown-person'));
    if (everyone().length === 1) return Promise.reject(new Error('last-person'));
    var name = dbOf(id);
    if (side.waiting(name) > 0) return Promise.reject(new Error('not-backed-up'));
    return side.seq(name).then(function (seq) {
      var backed = typeof p.backedUpSeq === 'number' ? p.backedUpSeq : 0;
      if (seq > backed) throw new Error('not-backed-up');
      return change(function (held, put, drop, setting) {
        drop(id);
        if (held.settings.first === id) setting('first', null);
      });
    }).then(function () {
      if (firstId === null) lsRemove(firstKey());
      if (current() === id) {
        implicit = false;
        chosen = chosenDb = null;
        ssSet(chosenKey(), null);
      }
      return side.remove(name);
    });
  }

  // Marks of the last reading of each person's logs for a backup (readPerson).
  var readMarks = {};

  window.lumenPeople = {
    ready: ready,
    list: function () {
      return everyone().slice().sort(byPlay).map(publicOf);
    },
    count: function () { return everyone().length; },
    current: current,
    choose: function (id) {
      return ready().then(function () {
        if (!find(id)) throw new Error('unknown-person');
        var before = side.current();
        var name = dbOf(id);
        chosen = id;
        chosenDb = name;
        implicit = false;
        ssSet(chosenKey(), JSON.stringify({ id: id, db: name }));
        side.use(name);
        // What waits for the person before is kept first.
        if (before !== null && before !== name) return side.settled(before);
      });
    },
    add: function (what) {
      var w = what || {};
      return change(function (held, put) {
        var n = held.people.reduce(function (m, q) { return Math.max(m, q.n || 0); }, 0) + 1;
        var p = { id: makeId(), name: typeof w.name === 'string' ? w.name : '', mark: typeof w.mark === 'string' ? w.mark : null,
          hidden: false, lastPlayed: null, backedUpAt: null, n: n };
        put(p);
        return p;
      }).then(function (p) { return publicOf(p); });
    },
    update: function (id, what) {
      var w = what || {};
      return change(function (held, put) {
        var p = held.people.filter(function (q) { return q.id === id; })[0];
        if (!p) throw new Error('unknown-person');
        var q = Object.assign({}, p);
        if (typeof w.name === 'string') q.name = w.name;
        if (w.mark === null || typeof w.mark === 'string') q.mark = w.mark;
        if (typeof w.hidden === 'boolean') q.hidden = w.hidden;
        put(q);
      });
    },
    remove: function (id) {
      return ready().then(function () { return removePerson(id); });
    },
    // The person's two logs and the origins of their sessions brought in,
    // as the store gives the window's own: { sessions, pictures, origins },
    // each a text or null. A backup made of them is the one noteBackup notes.
    readPerson: function (id) {
      return ready().then(function () {
        if (!find(id)) throw new Error('unknown-person');
        return side.read(dbOf(id));
      }).then(function (got) {
        readMarks[id] = got.seq;
        return { sessions: got.sessions, pictures: got.pictures, origins: got.origins };
      });
    },
    noteBackup: function (id) {
      return ready().then(function () {
        if (!find(id)) throw new Error('unknown-person');
        // The backup holds every chunk its reading found; without a reading
        // here, what the person's database holds now.
        return id in readMarks ? readMarks[id] : side.seq(dbOf(id));
      }).then(function (seq) {
        var at = localTime(new Date());
        return change(function (held, put) {
          var p = held.people.filter(function (q) { return q.id === id; })[0];
          if (!p) throw new Error('unknown-person');
          put(Object.assign({}, p, { backedUpAt: at, backedUpSeq: seq }));
        });
      }).then(function () {
        delete readMarks[id];
      });
    },
    askEverySession: function () { return ask; },
    setAskEverySession: function (on) {
      return change(function (held, put, drop, setting) { setting('askEverySession', !!on); });
    },
    // What keeps the registry from being read now: null or 'unavailable'.
    problem: function () { return state === 'unreadable' ? 'unavailable' : null; },
    // The database name of person `id`'s history.
    databaseOf: function (id) { return dbOf(id); }
  };
})();
