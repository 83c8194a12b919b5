/*
 * Host page of 그림 파수꾼 (browser build): its menu, dialogs and heads-up
 * lines, shown from the JSON state the game hands over (lumenPage.render).
 *
 * The game (orchard_44.js, loaded after the page's scripts) draws the
 * background, the board and the pictures into #canvas. The series' shared
 * parts of the page, loaded before this script, keep the rest: the module
 * object and the page's notices (lumen/page-notice.js), the canvas and its
 * metrics (lumen/canvas-metrics.js), what the game calls on window, the
 * pending actions, presses and keys (lumen/page-input.js), and, after this
 * script, the storage notice (lumen/storage-notice.js).
 *
 * The menu also shows the progress report (report/report-data.js and
 * report/report.js) over the game's two logs, and downloads each of them,
 * from the browser's lasting store of the logs (Module.lumenLogStore,
 * lumen/web/store/log-store.js).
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
      var url = URL.createObjectURL(new Blob([text], { type: 'text/csv;charset=utf-8' }));
      var link = document.createElement('a');
      link.href = url;
      link.download = name;
      link.hidden = true;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
      downloadMessage.textContent = TEXT.log_saved;
    }, function () {
      downloadMessage.textContent = TEXT.log_unreadable;
    });
  }

  downloadButton.addEventListener('click', function () { download('sessions'); });
  downloadPicturesButton.addEventListener('click', function () { download('pictures'); });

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
      } else if (window.OrchardReport) {
        window.OrchardReport.render(reportBody, inputs.sessions || '', inputs.pictures || '', FACTS.key,
          inputs.digests, { title: FACTS.title, levels: FACTS.totalLevels });
      }
      document.dispatchEvent(new CustomEvent('orchard-report-shown'));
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
