/*
 * The series' host page (browser build): a game's menu, dialogs and
 * heads-up lines, shown from the JSON state the game hands over
 * (lumenPage.render), with the game's facts (game-facts.js: its title, texts,
 * actions, log files).
 *
 * The game's program (<program>.js, which page-notice.js adds to run after
 * the page's scripts) draws the background, the board and the pictures into
 * #canvas. The series' shared parts of the page, loaded before this script,
 * keep the rest: the module object and the page's notices
 * (lumen/page-notice.js), the canvas and its metrics
 * (lumen/canvas-metrics.js), what the game calls on window, the pending
 * actions, presses and keys (lumen/page-input.js), and, after this script,
 * the storage notice (lumen/storage-notice.js) and touch play
 * (lumen/touch.js).
 *
 * The menu also shows the game's progress report over its two logs (its
 * page folder's report/report-data.js and report/report.js, which set
 * window.lumenGameReport; without them the report button shows nothing).
 * Its records panel downloads each log, makes one backup file of both (a
 * zip, with npm's fflate, lib/fflate.js), one file of every person's
 * backups, and brings in records from another device, all through the
 * browser's lasting store of the logs (Module.lumenLogStore,
 * lumen/web/store/log-store.js and log-store-import.js), which reads and
 * writes the records of the person playing (window.lumenPeople; the
 * people's own screens are lumen/people.js).
 *
 * Adds to window.lumenPage: records (the backups, for people.js), person
 * (who plays, named as the page names people), and addCover(layer) for a
 * layer over the menu ({ isOpen(), close(), focus() }).
 */
(function () {
  'use strict';

  var page = window.lumenPage;
  var FACTS = page.facts;
  // Every text the page shows of its own (the rest comes from the game), and
  // its Korean captions of the game's dialogs, named by the game in English;
  // a caption not listed is shown as it comes.
  var TEXT = page.texts;
  var KICKERS = TEXT.kickers || {};
  // The two logs and the names of their files.
  var LOG_FILES = { sessions: FACTS.sessionsFile, pictures: FACTS.picturesFile };
  // The name of the file of where sessions brought in came from, as the
  // desktop names it beside its logs.
  var ORIGINS_FILE = FACTS.originsFile;

  function $(id) { return document.getElementById(id); }

  var stage = $('stage');
  var hud = $('hud');
  var hudLeft = $('hud-left');
  var hudCenter = $('hud-center');
  var hudRight = $('hud-right');
  var blocks = $('blocks');
  var toast = $('toast');
  var menu = $('menu');
  var startButton = $('start-button');
  var downloadButton = $('download-button');
  var downloadMessage = $('download-message');
  var downloadPicturesButton = $('download-pictures-button');
  var backupButton = $('backup-button');
  var backupLast = $('backup-last');
  var keepHint = $('keep-hint');
  var importButton = $('import-button');
  var importInput = $('import-input');
  var importMessage = $('import-message');
  var reportButton = $('report-button');
  var reportView = $('report-view');
  var reportBody = $('report-body');
  var reportClose = $('report-close');
  var reportPrint = $('report-print');
  var recordsButton = $('records-button');
  var recordsView = $('records-view');
  var recordsClose = $('records-close');
  var recordsPerson = $('records-person');
  var backupAllButton = $('backup-all-button');
  var modalBackdrop = $('modal-backdrop');
  var modalKicker = $('modal-kicker');
  var modalTitle = $('modal-title');
  var modalBody = $('modal-body');
  var modalLines = $('modal-lines');
  var modalPrimary = $('modal-primary');
  var modalSecondary = $('modal-secondary');
  var notice = $('notice');

  var sendAction = page.sendAction;
  var focusButton = page.focusButton;
  var tryFocusCanvas = page.tryFocusCanvas;

  // A session begins once it is known who plays (people.js may ask first).
  startButton.addEventListener('click', function () {
    if (typeof page.beforeStart === 'function' && page.beforeStart() === false) return;
    sendAction(FACTS.actions.start);
  });
  modalPrimary.addEventListener('click', function () { sendAction(modalPrimary.dataset.action); });
  modalSecondary.addEventListener('click', function () { sendAction(modalSecondary.dataset.action); });

  // ---- the logs: download and report -------------------------------------------

  function logStore() {
    var store = window.Module && window.Module.lumenLogStore;
    return store && typeof store.readFile === 'function' ? store : null;
  }

  // One of the two logs ("sessions" or "pictures") as the CSV file the
  // desktop writes: its text, or null when there is none; it fails when the
  // logs cannot be read now.
  function readLog(kind) {
    var store = logStore();
    if (!store) return Promise.resolve(null);
    try {
      return Promise.resolve(store.readFile(kind));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  function download(kind) {
    var name = LOG_FILES[kind];
    return readLog(kind).then(function (text) {
      // "None yet" only from a store that was read and holds none.
      if (text === null || text.replace(/\s+/g, '') === '') {
        downloadMessage.textContent = TEXT.no_log;
        return;
      }
      save(new Blob([text], { type: 'text/csv;charset=utf-8' }), name);
      downloadMessage.textContent = TEXT.log_saved;
    }, function () {
      downloadMessage.textContent = TEXT.log_unreadable;
    });
  }

  downloadButton.addEventListener('click', function () { download('sessions'); });
  if (downloadPicturesButton) downloadPicturesButton.addEventListener('click', function () { download('pictures'); });

  // ---- the people: who plays -----------------------------------------------------

  // The people's registry (lumen/web/store/people.js), once the program
  // linked it; a device without it has its one person, named by no one.
  function people() {
    var p = window.lumenPeople;
    return p && typeof p.list === 'function' && typeof p.count === 'function' ? p : null;
  }

  function peopleList() {
    var p = people();
    if (!p) return [];
    try {
      var all = p.list();
      return Array.isArray(all) ? all : [];
    } catch (e) {
      return [];
    }
  }

  // Whether the page names who plays: two people or more.
  function several() {
    var p = people();
    try {
      return !!p && p.count() >= 2;
    } catch (e) {
      return false;
    }
  }

  // The person this window plays for, or null.
  function currentPerson() {
    var p = people();
    var id;
    try {
      id = p && typeof p.current === 'function' ? p.current() : null;
    } catch (e) {
      id = null;
    }
    // A device of one person: that person, chosen or not.
    if ((id === null || id === undefined) && p && p.count() === 1) id = (peopleList()[0] || {}).id;
    if (id === null || id === undefined) return null;
    return peopleList().filter(function (one) { return one.id === id; })[0] || { id: id, name: '', mark: null };
  }

  // A picture of the game's pool, shown by its name (the report's names of
  // the pictures, else its key), and the file beside the page that shows it.
  function markName(mark) {
    var names = FACTS.reportTexts && FACTS.reportTexts.pictures;
    return (names && names[mark]) || String(mark || '');
  }
  // The files are named by the picture's place in the pool, mark-01.png on,
  // so that any host serves them as they are.
  function markSource(mark) {
    var at = Array.isArray(FACTS.pictures) ? FACTS.pictures.indexOf(mark) : -1;
    return at < 0 ? '' : 'marks/mark-' + two(at + 1) + '.png';
  }

  // How the page names a person: by their name and an honorific, or by the picture they chose.
  function personLabel(person) {
    if (!person) return '';
    var name = String(person.name || '').trim();
    if (name) return fill(TEXT.person_named, { name: name });
    if (person.mark) return fill(TEXT.person_unnamed, { mark: markName(person.mark) });
    return TEXT.person_nameless;
  }

  // A name as a file name may hold it.
  function safeName(name) {
    return String(name || '').replace(/[\\/:*?"<>|\u0000-\u001f]+/g, ' ').replace(/\s+/g, ' ').trim();
  }

  // ---- the records: one backup file, and records brought in -------------------

  // A text of the page with its {name} marks filled in.
  function fill(text, values) {
    return String(text).replace(/\{(\w+)\}/g, function (all, name) {
      return Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : all;
    });
  }

  function two(n) { return (n < 10 ? '0' : '') + n; }

  // Today's local date, "YYYY-MM-DD", and the local time "YYYY-MM-DDTHH:MM:SS".
  function localDate(d) { return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()); }
  function localTime(d) {
    return localDate(d) + 'T' + two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds());
  }

  // What made a backup, in a few plain words: "iPad · Safari".
  function deviceText() {
    var ua = navigator.userAgent || '';
    var touch = navigator.maxTouchPoints > 1;
    var kind = /iPad/.test(ua) || (/Macintosh/.test(ua) && touch) ? 'iPad'
      : /iPhone|iPod/.test(ua) ? 'iPhone'
      : /Android/.test(ua) ? 'Android'
      : /CrOS/.test(ua) ? 'Chromebook'
      : /Windows/.test(ua) ? 'Windows PC'
      : /Macintosh/.test(ua) ? 'Mac'
      : /Linux/.test(ua) ? 'Linux PC' : '';
    var browser = /SamsungBrowser/.test(ua) ? 'Samsung Internet'
      : /Edg\//.test(ua) ? 'Edge'
      : /Firefox|FxiOS/.test(ua) ? 'Firefox'
      : /Chrome|CriOS|Chromium/.test(ua) ? 'Chrome'
      : /Safari/.test(ua) ? 'Safari' : '';
    var text = [kind, browser].filter(Boolean).join(' · ');
    return text || TEXT.device_unknown;
  }

  var BACKUP_KEY = FACTS.key + '.backup.last';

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
    } catch (e) {
    }
  }

  // Storage the browser may empty: said on the menu once there are records
  // to keep (the store has kept rows), until a backup is made; the date of
  // the last backup is shown beside its button.
  var storeMayBeEmptied = false;

  // The date of the last backup: of the person playing, where there are
  // several people, else of the device.
  function lastBackupDate() {
    if (several()) {
      var person = currentPerson();
      return person && person.backedUpAt ? String(person.backedUpAt).slice(0, 10) : null;
    }
    return lsGet(BACKUP_KEY);
  }

  function showBackupState() {
    var last = lastBackupDate();
    var m = last && /^(\d{4})-(\d\d)-(\d\d)$/.exec(last);
    backupLast.textContent = m
      ? fill(TEXT.backup_last, { date: fill(TEXT.backup_date, { year: +m[1], month: +m[2], day: +m[3] }) }) : '';
    backupLast.hidden = !m;
    keepHint.hidden = !storeMayBeEmptied || !!m || lsGet(FACTS.key + '.logs.kept') !== '1';
  }

  function installed() {
    try {
      return navigator.standalone === true || ['standalone', 'fullscreen', 'minimal-ui'].some(function (mode) {
        return window.matchMedia('(display-mode: ' + mode + ')').matches;
      });
    } catch (e) {
      return false;
    }
  }

  (function checkStorageKept() {
    var storage = navigator.storage;
    var asked;
    try {
      asked = storage && typeof storage.persisted === 'function' ? storage.persisted() : Promise.resolve(false);
    } catch (e) {
      asked = Promise.resolve(false);
    }
    Promise.resolve(asked).then(function (kept) { return kept === true; }, function () { return false; })
      .then(function (kept) {
        storeMayBeEmptied = !kept && !installed();
        showBackupState();
      });
  })();
  showBackupState();
  // The store marks when it first kept rows, after the menu may have shown.
  setInterval(function () {
    if (!menu.hidden && keepHint.hidden && storeMayBeEmptied) showBackupState();
  }, 2000);

  function save(blob, name) {
    var url = URL.createObjectURL(blob);
    var link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.hidden = true;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
  }

  var recordsBusy = false;

  function setBusy(busy) {
    recordsBusy = busy;
    [backupButton, importButton, backupAllButton].forEach(function (button) {
      if (button) button.setAttribute('aria-disabled', busy ? 'true' : 'false');
    });
  }

  // A failure with the sentence that says it.
  function Said(text) { this.text = text; }

  // What a backup holds besides the logs: the origins of the sessions
  // brought in from other devices (their file's text, or null when there
  // are none), read after the logs, so every session of the logs read that
  // came from elsewhere is there; and the store's id, or null where the
  // store gives none.
  function backupExtras() {
    var store = logStore();
    if (!store) return Promise.resolve({ origins: null, deviceId: null });
    return Promise.all([
      typeof store.readOrigins === 'function' && typeof ORIGINS_FILE === 'string' ? store.readOrigins() : null,
      typeof store.deviceId === 'function' ? store.deviceId() : null
    ]).then(function (got) {
      return { origins: got[0], deviceId: got[1] };
    });
  }

  function emptyText(text) { return text === null || text === undefined || String(text).replace(/\s+/g, '') === ''; }

  // One person's records as a backup holds them: { sessions, pictures,
  // origins } texts (null where none), the person playing through the
  // store's reading of the logs, another person through the registry's
  // readPerson(id).
  function personRecords(id) {
    var store = logStore();
    var playing = currentPerson();
    if (id === undefined || (playing && playing.id === id)) {
      return Promise.all([readLog('sessions'), readLog('pictures'), backupExtras()]).then(function (read) {
        return { sessions: read[0], pictures: read[1], origins: read[2].origins };
      });
    }
    var people = window.lumenPeople;
    var reader = people && typeof people.readPerson === 'function' ? people
      : store && typeof store.readPerson === 'function' ? store : null;
    if (!reader) return Promise.reject(new Said(TEXT.log_unreadable));
    return Promise.resolve(reader.readPerson(id)).then(function (read) {
      read = read || {};
      return { sessions: read.sessions || null, pictures: read.pictures || null, origins: read.origins || null };
    });
  }

  function deviceId() {
    var store = logStore();
    return Promise.resolve(store && typeof store.deviceId === 'function' ? store.deviceId() : null);
  }

  var encodeText = function (text) { return new TextEncoder().encode(text); };

  // The entries of one person's backup under `folder` ('' or 'folder/'):
  // backup.json first (a download cut short keeps the device's name), then
  // the logs and the origins of sessions from other devices.
  function backupEntries(entries, folder, records, note) {
    entries[folder + 'backup.json'] = encodeText(JSON.stringify(note));
    if (!emptyText(records.sessions)) entries[folder + LOG_FILES.sessions] = encodeText(records.sessions);
    if (LOG_FILES.pictures && !emptyText(records.pictures)) entries[folder + LOG_FILES.pictures] = encodeText(records.pictures);
    if (records.origins && typeof ORIGINS_FILE === 'string') entries[folder + ORIGINS_FILE] = encodeText(records.origins);
  }

  function zipped(entries, now) {
    var fflate = window.fflate;
    if (!fflate || typeof fflate.zip !== 'function') return Promise.reject(new Said(TEXT.log_unreadable));
    // The zip keeps the entries in the order they were added.
    return new Promise(function (resolve, reject) {
      fflate.zip(entries, { level: 6, mtime: now }, function (error, data) {
        if (error) reject(new Said(TEXT.log_unreadable));
        else resolve(data);
      });
    });
  }

  function personNote(person) {
    return { id: person.id, name: String(person.name || ''), mark: person.mark || null };
  }

  function noteBackup(id) {
    var p = people();
    if (!p || typeof p.noteBackup !== 'function' || id === null || id === undefined) return Promise.resolve();
    return Promise.resolve(p.noteBackup(id)).catch(function () {});
  }

  // One person's backup file (the person playing without `id`), named by the
  // game's title, the person's name and today; where there are several
  // people, backup.json names the person. Says what it did in `say`.
  function backup(id, say) {
    if (recordsBusy) return Promise.resolve(false);
    say = say || showImport;
    var person = id === undefined ? currentPerson() : peopleList().filter(function (one) { return one.id === id; })[0];
    var records;
    setBusy(true);
    say([TEXT.backup_busy]);
    return personRecords(id).then(function (read) {
      records = read;
      if (emptyText(records.sessions) && emptyText(records.pictures)) {
        var store = logStore();
        var problem = store && typeof store.problem === 'function' ? store.problem() : null;
        throw new Said(problem === null || id !== undefined ? TEXT.no_log : TEXT.log_unreadable);
      }
      return deviceId();
    }).then(function (device) {
      var now = new Date();
      var note = { game: FACTS.key, device: deviceText(), made_at: localTime(now) };
      if (device) note.device_id = device;
      if (person && person.id !== undefined && person.id !== null) note.person = personNote(person);
      var entries = {};
      backupEntries(entries, '', records, note);
      return zipped(entries, now).then(function (data) {
        var name = person ? safeName(person.name) : '';
        save(new Blob([data], { type: 'application/zip' }), name
          ? fill(TEXT.backup_file_person, { title: FACTS.title, name: name, date: localDate(now) })
          : fill(TEXT.backup_file, { title: FACTS.title, date: localDate(now) }));
        if (!several()) lsSet(BACKUP_KEY, localDate(now));
        return noteBackup(person && person.id);
      }).then(function () {
        showBackupState();
        say([TEXT.backup_saved]);
        return true;
      });
    }).catch(function (e) {
      say([e instanceof Said ? e.text : TEXT.log_unreadable]);
      return false;
    }).then(function (done) {
      setBusy(false);
      return done;
    });
  }

  // Every person's backup in one file: people.json first (the game, the
  // device, and each person with the folder holding their backup), then a
  // folder for each person, numbered from 01 and followed by the name,
  // holding that person's backup as their own file would; each person's
  // backup is noted.
  function backupAll() {
    if (recordsBusy) return Promise.resolve(false);
    var all = peopleList();
    var folders = [];
    setBusy(true);
    showImport([TEXT.backup_busy]);
    return Promise.all(all.map(function (person) { return personRecords(person.id); })).then(function (read) {
      return deviceId().then(function (device) {
        var now = new Date();
        var list = all.map(function (person, i) {
          var name = safeName(person.name);
          var folder = fill(TEXT.backup_all_folder, { n: two(i + 1) }) + (name ? ' ' + name : '');
          folders.push(folder);
          return { id: person.id, name: String(person.name || ''), mark: person.mark || null, folder: folder };
        });
        var head = { game: FACTS.key, device: deviceText(), device_id: device || null, made_at: localTime(now), people: list };
        var entries = {};
        entries['people.json'] = encodeText(JSON.stringify(head));
        all.forEach(function (person, i) {
          var note = { game: FACTS.key, device: deviceText(), made_at: localTime(now) };
          if (device) note.device_id = device;
          note.person = personNote(person);
          backupEntries(entries, folders[i] + '/', read[i], note);
        });
        return zipped(entries, now).then(function (data) {
          save(new Blob([data], { type: 'application/zip' }), fill(TEXT.backup_all_file, { title: FACTS.title, date: localDate(now) }));
          return Promise.all(all.map(function (person) { return noteBackup(person.id); }));
        });
      });
    }).then(function () {
      showBackupState();
      showImport([TEXT.backup_all_saved]);
      return true;
    }).catch(function (e) {
      showImport([e instanceof Said ? e.text : TEXT.log_unreadable]);
      return false;
    }).then(function (done) {
      setBusy(false);
      return done;
    });
  }

  // What a bringing-in did, in plain sentences.
  // What an import did, in the sentences the records module chose for it
  // (the desktop says the same of the same files), with the game's "import."
  // texts; a game without them speaks with its page's own.
  var IMPORT = TEXT.imports || null;
  var PAGE_IMPORT = {
    added: 'import_added', rows_added: 'import_pictures', rows_with: 'import_pictures',
    nothing_new: 'import_none_added', there: 'import_already', skipped: 'import_skipped',
    failed: 'import_failed'
  };
  function importText(key) {
    return (IMPORT && IMPORT[key]) || TEXT[PAGE_IMPORT[key]] || '';
  }
  function refusedLine(f) {
    if (IMPORT && IMPORT.refused) {
      var why = IMPORT[f.reason] || IMPORT.unreadable;
      return (f.name ? f.name + ': ' : '') + fill(IMPORT.refused, { reason: why });
    }
    return fill(TEXT.import_refused, { file: f.name, reason: TEXT['refused_' + f.reason] || TEXT.refused_unreadable });
  }
  function importLines(r) {
    var said = Array.isArray(r.sentences) ? r.sentences : [];
    if (r.failed && !said.some(function (s) { return s[0] === 'failed'; })) said = [['failed', 0]].concat(said);
    var lines = said.map(function (s) { return fill(importText(s[0]), { n: s[1] }); }).filter(function (line) { return line !== ''; });
    r.refused.forEach(function (f) { lines.push(refusedLine(f)); });
    return lines;
  }

  function showImport(lines) {
    importMessage.replaceChildren();
    lines.forEach(function (line) {
      var p = document.createElement('p');
      p.textContent = line;
      importMessage.appendChild(p);
    });
  }

  function importFiles(files) {
    var store = logStore();
    if (files.length === 0) return;
    if (!store || typeof store.importFiles !== 'function') {
      showImport([importText('failed')]);
      return;
    }
    setBusy(true);
    showImport([TEXT.import_busy]);
    Promise.resolve().then(function () {
      return store.importFiles(files);
    }).then(function (result) {
      showImport(importLines(result));
      document.dispatchEvent(new CustomEvent('lumen-records-imported', { detail: result }));
    }, function () {
      showImport([importText('failed')]);
    }).then(function () { setBusy(false); });
  }

  backupButton.addEventListener('click', function () { backup(); });
  if (backupAllButton) backupAllButton.addEventListener('click', function () { backupAll(); });
  importButton.addEventListener('click', function () {
    if (recordsBusy) return;
    importInput.value = '';
    importInput.click();
  });
  importInput.addEventListener('change', function () {
    importFiles(Array.prototype.slice.call(importInput.files || []));
  });

  var reportOpen = false;

  // What the report is made of: every session row, and the per-picture rows
  // of the latest sessions with digests standing for older ones when the
  // store offers them; null when the logs cannot be read now.
  function reportInputs() {
    var store = logStore();
    if (!store) return Promise.resolve({ sessions: '', pictures: '' });
    try {
      if (typeof store.reportInputs === 'function') {
        return Promise.resolve(store.reportInputs()).catch(function () { return null; });
      }
    } catch (e) {
      return Promise.resolve(null);
    }
    return Promise.all([readLog('sessions'), readLog('pictures')]).then(function (files) {
      return { sessions: files[0] || '', pictures: files[1] || '' };
    }, function () { return null; });
  }

  var reportRequest = 0;

  function openReport() {
    var request = ++reportRequest;
    reportBody.replaceChildren();
    reportBody.setAttribute('aria-busy', 'true');
    reportInputs().then(function (inputs) {
      if (request !== reportRequest || !reportOpen) return;
      reportBody.removeAttribute('aria-busy');
      if (inputs === null) {
        var p = document.createElement('p');
        p.textContent = TEXT.log_unreadable;
        reportBody.replaceChildren(p);
      } else if (window.lumenGameReport) {
        window.lumenGameReport.render(reportBody, inputs.sessions || '', inputs.pictures || '', FACTS.key,
          inputs.digests, {
            title: FACTS.title, levels: FACTS.totalLevels, origins: inputs.origins || {},
            // Where several people play, the report names whose it is.
            person: several() ? personLabel(currentPerson()) : ''
          });
      }
      document.dispatchEvent(new CustomEvent('lumen-report-shown'));
    });
    reportOpen = true;
    reportView.hidden = false;
    document.body.classList.add('report-open');
    coverChanged();
    reportView.scrollTop = 0;
    focusButton(reportClose);
  }

  function closeReport() {
    if (!reportOpen) return;
    reportOpen = false;
    reportRequest += 1;
    reportView.hidden = true;
    document.body.classList.remove('report-open');
    coverChanged();
    if (!menu.hidden) focusButton(reportButton);
  }

  reportButton.addEventListener('click', openReport);
  reportClose.addEventListener('click', closeReport);
  reportPrint.addEventListener('click', function () { window.print(); });

  // ---- the records panel: the record files in one place------------------------------

  var recordsOpen = false;

  // Where several people play, the panel says whose records its files hold,
  // and offers every person's records in one file.
  function showRecordsPanel() {
    var many = several();
    recordsPerson.textContent = many ? fill(TEXT.records_person, { person: personLabel(currentPerson()) }) : '';
    recordsPerson.hidden = !many;
    if (backupAllButton) backupAllButton.closest('.records-item').hidden = !many;
  }

  function openRecords() {
    if (recordsOpen) return;
    showRecordsPanel();
    downloadMessage.textContent = '';
    recordsOpen = true;
    recordsView.hidden = false;
    recordsView.scrollTop = 0;
    coverChanged();
    focusButton(recordsClose);
  }

  function closeRecords() {
    if (!recordsOpen) return;
    recordsOpen = false;
    recordsView.hidden = true;
    coverChanged();
    if (!menu.hidden) focusButton(recordsButton);
  }

  recordsButton.addEventListener('click', openRecords);
  recordsClose.addEventListener('click', closeRecords);
  document.addEventListener('lumen-people', function () { if (recordsOpen) showRecordsPanel(); });

  // ---- layers over the menu -------------------------------------------------------

  // The report, the records panel and the people's screens (people.js), in
  // the order they lie over one another: while one is open the menu and the
  // layers below it cannot be reached, and Escape closes the topmost.
  var covers = [
    { el: reportView, isOpen: function () { return reportOpen; }, close: closeReport },
    { el: recordsView, isOpen: function () { return recordsOpen; }, close: closeRecords }
  ];

  function topCover() {
    for (var i = covers.length - 1; i >= 0; i--) if (covers[i].isOpen()) return covers[i];
    return null;
  }

  function coverChanged() {
    var above = false;
    for (var i = covers.length - 1; i >= 0; i--) {
      var open = covers[i].isOpen();
      if (covers[i].el) covers[i].el.inert = open && above;
      if (open) above = true;
    }
    menu.inert = !modalBackdrop.hidden || above;
  }

  page.addCover = function (layer) { covers.push(layer); };
  page.coverChanged = coverChanged;

  // ---- showing the state --------------------------------------------------------

  function str(value) {
    if (value === undefined || value === null) return '';
    return String(value);
  }

  function list(value) {
    return Array.isArray(value) ? value.map(str) : [];
  }

  function num(value, fallback) {
    var n = Number(value);
    return isFinite(n) ? n : fallback;
  }

  function fillLines(container, lines) {
    container.replaceChildren();
    lines.forEach(function (line) {
      var div = document.createElement('div');
      div.textContent = line;
      container.appendChild(div);
    });
  }

  var shownBlocks = null;

  function renderBlocks(items) {
    var key = JSON.stringify(items);
    if (key === shownBlocks) return;
    shownBlocks = key;
    blocks.replaceChildren();
    items.forEach(function (b) {
      if (!b || typeof b !== 'object') return;
      var el = document.createElement('div');
      el.className = 'block';
      var s = el.style;
      s.setProperty('--x', String(num(b.x, 0)));
      s.setProperty('--y', String(num(b.y, 0)));
      s.setProperty('--w', String(num(b.w, 0)));
      s.setProperty('--h', String(num(b.h, 0)));
      s.setProperty('--fs', String(num(b.fontSize, 34)));
      s.setProperty('--fw', String(num(b.fontWeight, 800)));
      s.setProperty('--lh', String(num(b.lineHeight, 1.25)));
      s.setProperty('--px', String(num(b.paddingX, 0)));
      s.setProperty('--py', String(num(b.paddingY, 0)));
      if (b.color) s.color = str(b.color);
      if (b.bgColor) s.backgroundColor = str(b.bgColor);
      if (b.borderColor) s.border = 'max(2px, calc(4px * var(--s))) solid ' + str(b.borderColor);
      el.textContent = str(b.text);
      blocks.appendChild(el);
    });
  }

  var shown = { menu: false, modal: '' };

  function render(state) {
    var menuVisible = state.menuVisible === true;
    var hudVisible = state.hudVisible === true;
    var modalVisible = state.modalVisible === true;
    page.setPointerBlocked(state.blockPointer === true);

    // Heads-up lines and the board's text boxes.
    hud.hidden = !hudVisible;
    fillLines(hudLeft, list(state.leftLines));
    fillLines(hudCenter, str(state.centerLine) ? [str(state.centerLine)] : []);
    fillLines(hudRight, list(state.rightLines));
    blocks.hidden = !hudVisible;
    renderBlocks(Array.isArray(state.contentBlocks) ? state.contentBlocks : []);

    var toastText = str(state.toastText);
    toast.textContent = toastText;
    toast.hidden = toastText === '';

    // Menu.
    menu.hidden = !menuVisible;
    if (menuVisible && !shown.menu) showBackupState();
    if (!menuVisible) {
      downloadMessage.textContent = '';
      for (var c = covers.length - 1; c >= 0; c--) if (covers[c].isOpen()) covers[c].close();
    }

    // Dialog.
    var kicker = str(state.modalKicker);
    modalKicker.dataset.kicker = kicker;
    modalKicker.textContent = Object.prototype.hasOwnProperty.call(KICKERS, kicker) ? KICKERS[kicker] : kicker;
    modalKicker.hidden = kicker === '';
    modalTitle.textContent = str(state.modalTitle);
    var body = str(state.modalBody);
    modalBody.textContent = body;
    modalBody.hidden = body === '';
    modalLines.replaceChildren();
    list(state.modalLines).forEach(function (line) {
      var li = document.createElement('li');
      li.textContent = line;
      modalLines.appendChild(li);
    });
    modalLines.hidden = modalLines.children.length === 0;
    var primaryAction = str(state.primaryAction);
    modalPrimary.dataset.action = primaryAction;
    modalPrimary.textContent = str(state.primaryLabel) || primaryAction;
    modalPrimary.hidden = primaryAction === '';
    var secondaryAction = str(state.secondaryAction);
    modalSecondary.dataset.action = secondaryAction;
    modalSecondary.textContent = str(state.secondaryLabel) || secondaryAction;
    modalSecondary.hidden = secondaryAction === '';
    modalBackdrop.hidden = !modalVisible;

    // Only the topmost layer can be reached.
    stage.inert = menuVisible || modalVisible;
    coverChanged();

    // Focus: a dialog that opens takes it on its first button, a menu that
    // opens on its start button; otherwise the canvas, when the game asked.
    var modalKey = modalVisible ? [kicker, state.modalTitle, primaryAction, secondaryAction].join('\n') : '';
    if (modalVisible && modalKey !== shown.modal) {
      if (!modalPrimary.hidden) focusButton(modalPrimary);
      else if (!modalSecondary.hidden) focusButton(modalSecondary);
    } else if (menuVisible && !modalVisible && !shown.menu) {
      var top = topCover();
      if (top && top.focus) top.focus();
      else if (!top) focusButton(startButton);
    } else {
      tryFocusCanvas();
    }
    shown.menu = menuVisible;
    shown.modal = modalKey;

    if (!page.isStopped()) notice.hidden = true;
    // The page's other scripts follow the game through this event.
    document.dispatchEvent(new CustomEvent('lumen-state', { detail: state }));
  }

  page.render = render;
  page.cover = {
    isOpen: function () { return topCover() !== null; },
    close: function () { var top = topCover(); if (top) top.close(); }
  };
  page.person = {
    people: people, list: peopleList, several: several, current: currentPerson, label: personLabel,
    markName: markName, markSource: markSource
  };
  page.records = { backup: backup, showBackupState: showBackupState, open: openRecords, close: closeRecords };
})();
