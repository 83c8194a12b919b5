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
 * window.lumenGameReport; without them the report button shows nothing),
 * downloads each log, makes one backup file of both (a zip, with npm's
 * fflate, lib/fflate.js) and brings in records from another device, all
 * through the browser's lasting store of the logs (Module.lumenLogStore,
 * lumen/web/store/log-store.js and log-store-import.js).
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

  startButton.addEventListener('click', function () { sendAction(FACTS.actions.start); });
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
  downloadPicturesButton.addEventListener('click', function () { download('pictures'); });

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

  function showBackupState() {
    var last = lsGet(BACKUP_KEY);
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
    backupButton.setAttribute('aria-disabled', busy ? 'true' : 'false');
    importButton.setAttribute('aria-disabled', busy ? 'true' : 'false');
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

  // backup.json, the logs and the origins of sessions from other devices in
  // one zip, named by the game's title and today. backup.json comes first: a
  // download cut short keeps the device's name.
  function backup() {
    if (recordsBusy) return;
    var fflate = window.fflate;
    var empty = function (text) { return text === null || text.replace(/\s+/g, '') === ''; };
    var files;
    setBusy(true);
    showImport([TEXT.backup_busy]);
    Promise.all([readLog('sessions'), readLog('pictures')]).then(function (read) {
      files = read;
      if (empty(files[0]) && empty(files[1])) {
        var store = logStore();
        var problem = store && typeof store.problem === 'function' ? store.problem() : null;
        throw new Said(problem === null ? TEXT.no_log : TEXT.log_unreadable);
      }
      if (!fflate || typeof fflate.zip !== 'function') throw new Said(TEXT.log_unreadable);
      return backupExtras();
    }).then(function (extras) {
      var now = new Date();
      var encode = function (text) { return new TextEncoder().encode(text); };
      var note = { game: FACTS.key, device: deviceText(), made_at: localTime(now) };
      if (extras.deviceId) note.device_id = extras.deviceId;
      // The zip keeps the entries in this order.
      var entries = {};
      entries['backup.json'] = encode(JSON.stringify(note));
      if (!empty(files[0])) entries[LOG_FILES.sessions] = encode(files[0]);
      if (!empty(files[1])) entries[LOG_FILES.pictures] = encode(files[1]);
      if (extras.origins) entries[ORIGINS_FILE] = encode(extras.origins);
      return new Promise(function (resolve, reject) {
        fflate.zip(entries, { level: 6, mtime: now }, function (error, data) {
          if (error) reject(new Said(TEXT.log_unreadable));
          else resolve(data);
        });
      }).then(function (data) {
        save(new Blob([data], { type: 'application/zip' }), fill(TEXT.backup_file, { title: FACTS.title, date: localDate(now) }));
        lsSet(BACKUP_KEY, localDate(now));
        showBackupState();
        showImport([TEXT.backup_saved]);
      });
    }).catch(function (e) {
      showImport([e instanceof Said ? e.text : TEXT.log_unreadable]);
    }).then(function () { setBusy(false); });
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

  backupButton.addEventListener('click', backup);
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
          inputs.digests, { title: FACTS.title, levels: FACTS.totalLevels, origins: inputs.origins || {} });
      }
      document.dispatchEvent(new CustomEvent('lumen-report-shown'));
    });
    reportOpen = true;
    reportView.hidden = false;
    document.body.classList.add('report-open');
    menu.inert = true;
    reportView.scrollTop = 0;
    focusButton(reportClose);
  }

  function closeReport() {
    if (!reportOpen) return;
    reportOpen = false;
    reportRequest += 1;
    reportView.hidden = true;
    document.body.classList.remove('report-open');
    menu.inert = !modalBackdrop.hidden;
    if (!menu.hidden) focusButton(reportButton);
  }

  reportButton.addEventListener('click', openReport);
  reportClose.addEventListener('click', closeReport);
  reportPrint.addEventListener('click', function () { window.print(); });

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
      closeReport();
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
    menu.inert = modalVisible || reportOpen;

    // Focus: a dialog that opens takes it on its first button, a menu that
    // opens on its start button; otherwise the canvas, when the game asked.
    var modalKey = modalVisible ? [kicker, state.modalTitle, primaryAction, secondaryAction].join('\n') : '';
    if (modalVisible && modalKey !== shown.modal) {
      if (!modalPrimary.hidden) focusButton(modalPrimary);
      else if (!modalSecondary.hidden) focusButton(modalSecondary);
    } else if (menuVisible && !modalVisible && !shown.menu) {
      focusButton(startButton);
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
  page.cover = { isOpen: function () { return reportOpen; }, close: closeReport };
})();
