/*
 * Several people on one device, on the series' host page: who plays, asked
 * before a visit's first round once two people or more are listed (the
 * question who plays: one large tile each, a mark of the game's pictures and a name,
 * the last to play first), adding a person (the first time, the one whose
 * records the device already holds is named first), and the people's list
 * (a new name or mark, hidden from the question, removed once their
 * records were downloaded, and the centre's setting of asking before every
 * session).
 *
 * Everything goes through the people's registry, window.lumenPeople
 * (lumen/web/store/people.js, linked with the game's program, so it may come
 * after this script); a device without it, or with one person, shows the
 * page as it always was, naming no one. The pictures are the game's pool,
 * beside the page in marks/ (tools/make-web-app). Its layers lie over the
 * menu through lumenPage.addCover (lumen/page.js).
 */
(function () {
  'use strict';

  var page = window.lumenPage;
  var TEXT = page.texts;
  var FACTS = page.facts;
  var who = page.person;
  var PICTURES = Array.isArray(FACTS.pictures) ? FACTS.pictures.map(String) : [];
  // More people than this and the tiles come with a filter by name.
  var MANY = 8;

  function $(id) { return document.getElementById(id); }

  var app = $('app');
  var menu = $('menu');
  var startButton = $('start-button');
  var personNow = $('person-now');
  var personNowMark = $('person-now-mark');
  var personNowText = $('person-now-text');
  var personChange = $('person-change');
  var addButton = $('people-add-button');
  var peopleButton = $('people-button');
  var peopleItem = $('people-item');

  function fill(text, values) {
    return String(text || '').replace(/\{(\w+)\}/g, function (all, name) {
      return Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : all;
    });
  }

  function el(tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function button(id, kind, text) {
    var b = el('button', 'button ' + kind, text);
    b.type = 'button';
    if (id) b.id = id;
    return b;
  }

  function markImage(mark, className) {
    var img = el('img', className);
    img.alt = '';
    var source = who.markSource(mark);
    if (source) img.src = source;
    else img.hidden = true;
    img.draggable = false;
    return img;
  }

  var registry = null;
  function api() { return registry; }

  function visiblePeople() {
    return who.list().filter(function (p) { return !p.hidden; });
  }

  function matches(person, filter) {
    var f = filter.trim().toLowerCase();
    if (!f) return true;
    return String(person.name || '').toLowerCase().indexOf(f) >= 0 ||
      (person.mark && who.markName(person.mark).toLowerCase().indexOf(f) >= 0);
  }

  // ---- the layers ------------------------------------------------------------------

  // A dialog over the menu, titled `title`; close() hides it (a layer that
  // must be answered has none for Escape).
  function Layer(id, title, closable) {
    var self = this;
    this.open = false;
    this.el = el('section', 'people-layer');
    this.el.id = id;
    this.el.hidden = true;
    this.el.setAttribute('role', 'dialog');
    this.el.setAttribute('aria-modal', 'true');
    this.el.setAttribute('aria-labelledby', id + '-title');
    this.panel = el('div', 'people-panel');
    this.title = el('h2', 'people-title', title);
    this.title.id = id + '-title';
    this.panel.appendChild(this.title);
    this.el.appendChild(this.panel);
    app.appendChild(this.el);
    this.onClose = null;
    page.addCover({
      el: this.el,
      isOpen: function () { return self.open; },
      close: function () { if (closable) self.hide(); },
      focus: function () { self.focusFirst(); }
    });
  }
  Layer.prototype.show = function () {
    this.open = true;
    this.el.hidden = false;
    this.el.scrollTop = 0;
    page.coverChanged();
    this.focusFirst();
  };
  Layer.prototype.hide = function () {
    if (!this.open) return;
    this.open = false;
    this.el.hidden = true;
    page.coverChanged();
    var then = this.onClose;
    this.onClose = null;
    if (then) then();
  };
  Layer.prototype.focusFirst = function () {
    var first = this.el.querySelector('.people-tiles button, .people-form input[type="text"], .people-panel .button');
    if (first) page.focusButton(first);
  };

  // A filter by name over a list that grows long.
  function filterField(id, onInput) {
    var wrap = el('div', 'people-filter');
    var label = el('label', null, TEXT.people_filter);
    label.htmlFor = id;
    var input = el('input');
    input.type = 'search';
    input.id = id;
    input.autocomplete = 'off';
    input.addEventListener('input', onInput);
    wrap.appendChild(label);
    wrap.appendChild(input);
    return { wrap: wrap, input: input };
  }

  // ---- the question who plays --------------------------------------------------------------------

  // Each lies over the ones made before it.
  var ask = new Layer('people-ask', TEXT.ask_title, false);
  var manage = new Layer('people-manage', TEXT.people_title, true);
  var form = new Layer('people-form', '', true);
  var confirm = new Layer('people-confirm', '', true);
  ask.panel.appendChild(el('p', 'people-body', TEXT.ask_body));
  var askFilter = filterField('people-ask-filter', function () { showTiles(); });
  ask.panel.appendChild(askFilter.wrap);
  var askTiles = el('ul', 'people-tiles');
  askTiles.id = 'people-ask-tiles';
  ask.panel.appendChild(askTiles);
  var askNone = el('p', 'people-none', TEXT.people_none_found);
  ask.panel.appendChild(askNone);
  var askAdd = button('people-ask-add', 'button-quiet', TEXT.people_add);
  askAdd.setAttribute('aria-haspopup', 'dialog');
  ask.panel.appendChild(askAdd);

  function showTiles() {
    var shown = visiblePeople();
    askFilter.wrap.hidden = shown.length <= MANY;
    var filter = askFilter.wrap.hidden ? '' : askFilter.input.value;
    askTiles.replaceChildren();
    shown.filter(function (p) { return matches(p, filter); }).forEach(function (person) {
      var li = el('li');
      var tile = button(null, 'people-tile', '');
      tile.dataset.person = person.id;
      if (person.mark) tile.appendChild(markImage(person.mark, 'people-tile-mark'));
      tile.appendChild(el('span', 'people-tile-name', who.label(person)));
      tile.addEventListener('click', function () { choose(person.id); });
      li.appendChild(tile);
      askTiles.appendChild(li);
    });
    askNone.hidden = askTiles.children.length > 0;
  }

  function openAsk() {
    if (!ask.open) askFilter.input.value = '';
    showTiles();
    if (!ask.open) ask.show();
  }

  function choose(id) {
    var p = api();
    askAgain = false;
    Promise.resolve(p && p.choose(id)).catch(function () {}).then(function () {
      ask.hide();
      refresh();
      if (!menu.hidden && !page.cover.isOpen()) page.focusButton(startButton);
    });
  }

  // Whether the question must be answered before a round: two people or
  // more to choose from, and none chosen in this window yet (or the centre
  // asks before every session, and one ended).
  function mustAsk() {
    var p = api();
    if (!p || visiblePeople().length < 2) return false;
    return p.current() === null || askAgain;
  }

  // One person to choose from, or none shown: no question, the one there is.
  function chooseQuietly() {
    var p = api();
    if (!p || !who.several() || p.current() !== null) return;
    var shown = visiblePeople();
    if (shown.length === 1) p.choose(shown[0].id);
    else if (shown.length === 0 && who.list().length > 0) p.choose(who.list()[0].id);
  }

  var askAgain = false;
  var playedSince = false;

  page.beforeStart = function () {
    if (!mustAsk()) return true;
    openAsk();
    return false;
  };

  // ---- adding a person, a new name or mark ----------------------------------------

  var formBody = el('p', 'people-body');
  formBody.id = 'people-form-body';
  form.panel.appendChild(formBody);
  // A form, so that Enter in the name saves (the page keeps keys from the
  // elements while a layer is open; a form's own submission still comes).
  var formFields = el('form', 'people-form');
  formFields.noValidate = true;
  var nameLabel = el('label', 'people-name-label', TEXT.person_name);
  nameLabel.htmlFor = 'person-name';
  var nameInput = el('input');
  nameInput.type = 'text';
  nameInput.id = 'person-name';
  nameInput.autocomplete = 'off';
  nameInput.maxLength = 40;
  nameInput.enterKeyHint = 'done';
  formFields.appendChild(nameLabel);
  formFields.appendChild(nameInput);
  var marks = el('fieldset', 'people-marks');
  marks.appendChild(el('legend', null, TEXT.person_mark));
  var markGrid = el('div', 'people-mark-grid');
  PICTURES.forEach(function (mark) {
    var label = el('label', 'people-mark');
    var radio = el('input');
    radio.type = 'radio';
    radio.name = 'person-mark';
    radio.value = mark;
    label.appendChild(radio);
    label.appendChild(markImage(mark, 'people-mark-image'));
    label.appendChild(el('span', 'people-mark-name', who.markName(mark)));
    markGrid.appendChild(label);
  });
  marks.appendChild(markGrid);
  marks.hidden = PICTURES.length === 0;
  formFields.appendChild(marks);
  form.panel.appendChild(formFields);
  var formError = el('p', 'people-message');
  formError.setAttribute('role', 'status');
  form.panel.appendChild(formError);
  var formButtons = el('div', 'people-buttons');
  var formSave = button('person-save', 'button-primary', TEXT.person_save);
  var formCancel = button('person-cancel', 'button-secondary', TEXT.person_cancel);
  formButtons.appendChild(formSave);
  formButtons.appendChild(formCancel);
  form.panel.appendChild(formButtons);

  var formAnswer = null;

  // Asks for a name and a mark: { title, body, person (what is there now),
  // submit (the button's text) }. Resolves { name, mark }, or null when
  // cancelled. A mark not yet taken is offered first.
  function askDetails(o) {
    form.title.textContent = o.title;
    formBody.textContent = o.body || '';
    formBody.hidden = !o.body;
    formSave.textContent = o.submit || TEXT.person_save;
    formError.textContent = '';
    nameInput.value = o.person ? String(o.person.name || '') : '';
    var taken = who.list().map(function (p) { return p.mark; });
    var mark = o.person && o.person.mark ? o.person.mark
      : PICTURES.filter(function (m) { return taken.indexOf(m) < 0; })[0] || PICTURES[0];
    markGrid.querySelectorAll('input').forEach(function (r) { r.checked = r.value === mark; });
    return new Promise(function (resolve) {
      formAnswer = resolve;
      form.onClose = function () { answer(null); };
      form.show();
    });
  }

  function answer(value) {
    var resolve = formAnswer;
    formAnswer = null;
    if (resolve) resolve(value);
  }

  formSave.addEventListener('click', function () {
    var chosen = markGrid.querySelector('input:checked');
    var value = { name: nameInput.value.trim(), mark: chosen ? chosen.value : null };
    // A game without pictures finds a person by their name alone.
    if (!value.name && !value.mark) {
      formError.textContent = TEXT.person_name_needed;
      page.focusButton(nameInput);
      return;
    }
    var resolve = formAnswer;
    formAnswer = null;
    form.onClose = null;
    form.hide();
    if (resolve) resolve(value);
  });
  formCancel.addEventListener('click', function () { form.hide(); });
  formFields.addEventListener('submit', function (e) {
    e.preventDefault();
    formSave.click();
  });

  // Adds a person; the first time, the one whose records are here already is
  // named first. With `play`, the new person plays from the next round on.
  // While a person is being added, the registry's changes ask nothing: the
  // new person is chosen at the end.
  var adding = false;

  function addPerson(play, say) {
    var p = api();
    if (!p || adding) return Promise.resolve(null);
    adding = true;
    var first = who.several() ? null : who.list()[0] || {};
    var firstDetails = null;
    var named = first
      ? askDetails({ title: TEXT.person_first_title, body: TEXT.person_first_body, person: first, submit: TEXT.person_next })
      : Promise.resolve({});
    return named.then(function (details) {
      if (!details) return null;
      if (first) firstDetails = details;
      return askDetails({ title: TEXT.person_add_title, submit: TEXT.person_save });
    }).then(function (details) {
      if (!details) return null;
      return Promise.resolve(p.add(details)).then(function (added) {
        if (!firstDetails) return added;
        var firstOne = who.list().filter(function (one) { return !added || one.id !== added.id; })[0];
        return firstOne ? Promise.resolve(p.update(firstOne.id, { name: firstDetails.name, mark: firstDetails.mark, hidden: false }))
          .then(function () { return added; }) : added;
      }).then(function (added) {
        if (play && added) return Promise.resolve(p.choose(added.id)).then(function () { return added; });
        return added;
      });
    }).catch(function () {
      if (say) say(TEXT.person_failed);
      return null;
    }).then(function (added) {
      adding = false;
      askAgain = false;
      refresh();
      return added;
    });
  }

  function addFromMenu(back) {
    ask.hide();
    addPerson(true).then(function () {
      if (mustAsk()) openAsk();
      else if (!menu.hidden && !page.cover.isOpen()) page.focusButton(back);
    });
  }
  addButton.addEventListener('click', function () { addFromMenu(addButton); });
  askAdd.addEventListener('click', function () { addFromMenu(startButton); });

  // ---- the people's list ---------------------------------------------------------------

  var manageMessage = el('p', 'people-message');
  manageMessage.id = 'people-manage-message';
  manageMessage.setAttribute('role', 'status');
  var manageFilter = filterField('people-manage-filter', function () { showRows(); });
  manage.panel.appendChild(manageFilter.wrap);
  var rows = el('ul', 'people-rows');
  rows.id = 'people-rows';
  manage.panel.appendChild(rows);
  manage.panel.appendChild(manageMessage);
  var setting = el('div', 'people-setting');
  var askEvery = el('input');
  askEvery.type = 'checkbox';
  askEvery.id = 'people-ask-every';
  askEvery.setAttribute('aria-describedby', 'people-ask-every-about');
  var askEveryLabel = el('label', null, TEXT.ask_every);
  askEveryLabel.htmlFor = 'people-ask-every';
  var askEveryAbout = el('p', 'people-about', TEXT.ask_every_about);
  askEveryAbout.id = 'people-ask-every-about';
  var settingLine = el('div', 'people-setting-line');
  settingLine.appendChild(askEvery);
  settingLine.appendChild(askEveryLabel);
  setting.appendChild(settingLine);
  setting.appendChild(askEveryAbout);
  manage.panel.appendChild(setting);
  var manageButtons = el('div', 'people-buttons');
  var manageAdd = button('people-manage-add', 'button-secondary', TEXT.people_add);
  var manageClose = button('people-manage-close', 'button-primary', TEXT.people_done);
  manageButtons.appendChild(manageAdd);
  manageButtons.appendChild(manageClose);
  manage.panel.appendChild(manageButtons);

  askEvery.addEventListener('change', function () {
    var p = api();
    if (p && typeof p.setAskEverySession === 'function') {
      Promise.resolve(p.setAskEverySession(askEvery.checked)).catch(function () {
        askEvery.checked = !askEvery.checked;
      });
    }
  });
  manageAdd.addEventListener('click', function () {
    addPerson(false, function (text) { manageMessage.textContent = text; }).then(function () {
      if (manage.open) page.focusButton(manageAdd);
    });
  });
  manageClose.addEventListener('click', function () { manage.hide(); });

  function backedUp(person) {
    return !!person.backedUpAt && (!person.lastPlayed || String(person.backedUpAt) >= String(person.lastPlayed));
  }

  // The row's own line: that the person cannot be removed yet, with the
  // download that would let them be.
  function refuseRemoval(li, person) {
    var line = li.querySelector('.people-row-refusal');
    line.replaceChildren(el('p', null, fill(TEXT.remove_refused, { person: who.label(person) })));
    var offer = button(null, 'button-secondary people-row-backup', TEXT.remove_backup);
    offer.addEventListener('click', function () {
      page.records.backup(person.id, function (lines) { manageMessage.textContent = lines.join(' '); })
        .then(function () { refresh(); });
    });
    line.appendChild(offer);
    line.hidden = false;
    page.focusButton(offer);
  }

  function removePerson(li, person) {
    var p = api();
    if (!backedUp(person)) {
      refuseRemoval(li, person);
      return;
    }
    confirmRemoval(person).then(function (yes) {
      if (!yes) return;
      Promise.resolve(p.remove(person.id)).then(function () {
        manageMessage.textContent = fill(TEXT.removed, { person: who.label(person) });
        refresh();
        page.focusButton(manageClose);
      }, function (e) {
        if (e && e.message === 'not-backed-up') refuseRemoval(rowOf(person.id) || li, person);
        else manageMessage.textContent = TEXT.remove_failed;
      });
    });
  }

  function rowOf(id) {
    return [].slice.call(rows.children).filter(function (li) { return li.dataset.person === id; })[0] || null;
  }

  function showRows() {
    var all = who.list();
    var p = api();
    var playing = p ? p.current() : null;
    manageFilter.wrap.hidden = all.length <= MANY;
    var filter = manageFilter.wrap.hidden ? '' : manageFilter.input.value;
    rows.replaceChildren();
    all.filter(function (person) { return matches(person, filter); }).forEach(function (person) {
      var li = el('li', 'people-row');
      li.dataset.person = person.id;
      var head = el('div', 'people-row-head');
      if (person.mark) head.appendChild(markImage(person.mark, 'people-row-mark'));
      var names = el('div', 'people-row-names');
      names.appendChild(el('p', 'people-row-name', who.label(person)));
      if (person.id === playing) names.appendChild(el('p', 'people-row-note', TEXT.people_playing));
      if (person.hidden) names.appendChild(el('p', 'people-row-note', TEXT.people_hidden));
      head.appendChild(names);
      li.appendChild(head);
      var actions = el('div', 'people-row-buttons');
      var edit = button(null, 'button-secondary', TEXT.person_edit);
      edit.addEventListener('click', function () {
        askDetails({ title: TEXT.person_edit_title, person: person }).then(function (details) {
          if (!details) return null;
          return p.update(person.id, { name: details.name, mark: details.mark, hidden: !!person.hidden });
        }).catch(function () { manageMessage.textContent = TEXT.person_failed; }).then(function () { refresh(); });
      });
      var hide = button(null, 'button-secondary', person.hidden ? TEXT.person_unhide : TEXT.person_hide);
      hide.addEventListener('click', function () {
        Promise.resolve(p.update(person.id, { name: person.name, mark: person.mark, hidden: !person.hidden }))
          .catch(function () { manageMessage.textContent = TEXT.person_failed; })
          .then(function () { refresh(); });
      });
      var remove = button(null, 'button-secondary people-row-remove', TEXT.person_remove);
      remove.addEventListener('click', function () { removePerson(li, person); });
      actions.appendChild(edit);
      actions.appendChild(hide);
      actions.appendChild(remove);
      li.appendChild(actions);
      var refusal = el('div', 'people-row-refusal');
      refusal.setAttribute('role', 'status');
      refusal.hidden = true;
      li.appendChild(refusal);
      rows.appendChild(li);
    });
    askEvery.checked = !!(p && typeof p.askEverySession === 'function' && p.askEverySession());
  }

  peopleButton.addEventListener('click', function () {
    manageMessage.textContent = '';
    manageFilter.input.value = '';
    showRows();
    manage.onClose = function () { page.focusButton(peopleButton); };
    manage.show();
  });

  // ---- removing: said in plain words first -------------------------------------------

  var confirmBody = el('p', 'people-body');
  confirm.panel.appendChild(confirmBody);
  var confirmButtons = el('div', 'people-buttons');
  var confirmYes = button('people-remove-confirm', 'button-primary', TEXT.remove_confirm);
  var confirmNo = button('people-remove-keep', 'button-secondary', TEXT.remove_keep);
  confirmButtons.appendChild(confirmNo);
  confirmButtons.appendChild(confirmYes);
  confirm.panel.appendChild(confirmButtons);
  var confirmAnswer = null;

  function confirmRemoval(person) {
    confirm.title.textContent = fill(TEXT.remove_title, { person: who.label(person) });
    confirmBody.textContent = fill(TEXT.remove_body, { person: who.label(person) });
    return new Promise(function (resolve) {
      confirmAnswer = resolve;
      confirm.onClose = function () {
        var r = confirmAnswer;
        confirmAnswer = null;
        if (r) r(false);
      };
      confirm.show();
    });
  }
  confirmYes.addEventListener('click', function () {
    var r = confirmAnswer;
    confirmAnswer = null;
    confirm.hide();
    if (r) r(true);
  });
  confirmNo.addEventListener('click', function () { confirm.hide(); });

  // ---- the menu: whose turn it is -------------------------------------------------------

  function refresh() {
    var many = who.several();
    var person = many ? who.current() : null;
    personNow.hidden = !person;
    if (person) {
      personNowText.textContent = fill(TEXT.person_now, { person: who.label(person) });
      var source = person.mark ? who.markSource(person.mark) : '';
      if (source) personNowMark.src = source;
      personNowMark.hidden = !source;
    }
    addButton.hidden = !api();
    askAdd.hidden = !api();
    peopleItem.hidden = !many;
    if (ask.open) showTiles();
    if (manage.open) showRows();
    page.records.showBackupState();
  }

  personChange.addEventListener('click', openAsk);

  // What the menu needs once it shows: the question, where it must be asked.
  function checkMenu() {
    if (menu.hidden || !api() || adding) return;
    chooseQuietly();
    if (mustAsk()) openAsk();
  }

  // The registry comes with the game's program, after the page's scripts.
  function hook() {
    if (registry || !window.lumenPeople || typeof window.lumenPeople.ready !== 'function') return;
    var p = window.lumenPeople;
    registry = p;
    Promise.resolve(p.ready()).catch(function () {}).then(function () {
      refresh();
      checkMenu();
    });
  }

  document.addEventListener('lumen-people', function () {
    if (!registry) return;
    refresh();
    checkMenu();
  });

  document.addEventListener('lumen-state', function (e) {
    var s = e.detail || {};
    hook();
    if (s.hudVisible === true) playedSince = true;
    if (s.menuVisible === true && playedSince) {
      playedSince = false;
      var p = api();
      askAgain = !!(p && typeof p.askEverySession === 'function' && p.askEverySession());
      refresh();
    }
    if (s.menuVisible === true) checkMenu();
  });

  hook();
  refresh();
})();
