// Several people on one tablet, on the page: web/ as it is with the game's
// facts and tests/fixtures/fake-game.js in place of the game's program (as
// page.test.mjs), and, in place of the store's registry of people
// (window.lumenPeople), a stand-in of these tests kept to the same calls,
// which remembers its people in localStorage and the window's choice in
// sessionStorage, as the registry does. At tablet size with touch and at
// phone size: one person sees the page as it always was; a second person is
// added after naming the first; the question comes on each new visit with
// two people; each person plays; the people's list; each person's files;
// the menu whole, words whole, axe-core clean; screenshots in
// /work/notes/shots/.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import {
  WEB_DIR, TESTS_DIR, REPO_DIR, BUILD_WEB_DIR, startServer, hostPageOverrides, gameFacts, launchBrowser,
  axeViolations, describeViolations, waitFor, readabilityProblems, brokenWords,
} from './helpers.mjs';

const require = createRequire(import.meta.url);
const fflate = require('fflate');

const FAKE_GAME = path.join(TESTS_DIR, 'fixtures', 'fake-game.js');
const ICONS = path.join(REPO_DIR, 'orchard_44', 'assets', 'icons');
const SHOTS = process.env.PEOPLE_SHOTS_DIR || path.join(REPO_DIR, 'build', 'web-screenshots', 'people');
const FONT = [path.join(BUILD_WEB_DIR, 'fonts', 'page-font.ttf'), '/usr/share/fonts/truetype/nanum/NanumBarunGothicBold.ttf']
  .find((f) => fs.existsSync(f));
const TITLE = '그림 파수꾼';
const SESSIONS = 'orchard_44_sustained_attention_sessions.csv';
const PICTURES = 'orchard_44_sustained_attention_pictures.csv';
const HEADER = 'game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,' +
  'wrong_actions,hints_used,restarts,score\r\n';
const row = (day) => `orchard_44_sustained_attention,stopped,2025-05-${day}T09:30:05,2025-05-${day}T09:30:30,25,ko,0,4,8,0,0,4\r\n`;

// The pictures beside the page, as the build puts them there.
function markFiles() {
  return Object.fromEntries(fs.readdirSync(ICONS).filter((f) => f.endsWith('.png'))
    .map((f) => [`/marks/${f}`, path.join(ICONS, f)]));
}

function overridesWith(facts) {
  const o = { ...hostPageOverrides(facts ? { facts } : {}), ...markFiles(), '/orchard_44.js': FAKE_GAME };
  if (FONT) o['/fonts/page-font.ttf'] = FONT;
  return o;
}

// ---- the stand-in registry -----------------------------------------------------

// Runs before the page's scripts. `seed`: the people the device holds at
// first (one, the implicit one, when not given), each with what the
// registry keeps; `files`: each person's logs, which the fake game's store
// serves for the person playing and readPerson(id) for anyone.
function standIn({ seed, files }) {
  const KEY = '__standIn.people';
  const save = (db) => localStorage.setItem(KEY, JSON.stringify(db));
  if (!localStorage.getItem(KEY)) {
    save({ people: seed || [{ id: 'p1', name: '', mark: null, hidden: false, lastPlayed: null, backedUpAt: null }],
      ask: false, made: 0 });
  }
  const db = () => JSON.parse(localStorage.getItem(KEY));
  const calls = JSON.parse(sessionStorage.getItem(KEY + '.calls') || '[]');
  const note = (...call) => { calls.push(call); sessionStorage.setItem(KEY + '.calls', JSON.stringify(calls)); };
  const changed = (d) => { save(d); document.dispatchEvent(new CustomEvent('lumen-people')); };
  const copy = (p) => ({ ...p });
  const now = () => new Date().toISOString().slice(0, 19).replace('T', ' ');
  const current = () => {
    const chosen = sessionStorage.getItem(KEY + '.current');
    if (chosen !== null && db().people.some((p) => p.id === chosen)) return chosen;
    return db().people.length === 1 ? db().people[0].id : null;
  };
  window.__standIn = {
    calls,
    // What the store notes when a person's session is kept.
    played(id, when) { const d = db(); d.people.find((p) => p.id === id).lastPlayed = when; changed(d); },
  };
  window.lumenPeople = {
    ready: () => Promise.resolve(),
    list: () => db().people.map((p, i) => ({ p, i }))
      .sort((a, b) => (b.p.lastPlayed || '').localeCompare(a.p.lastPlayed || '') || a.i - b.i).map((x) => copy(x.p)),
    count: () => db().people.length,
    current,
    choose: (id) => { note('choose', id); sessionStorage.setItem(KEY + '.current', id); return Promise.resolve(); },
    add: ({ name, mark }) => {
      const d = db();
      d.made += 1;
      const person = { id: `new${d.made}`, name, mark, hidden: false, lastPlayed: null, backedUpAt: null };
      d.people.push(person);
      note('add', name, mark);
      changed(d);
      return Promise.resolve(copy(person));
    },
    update: (id, fields) => {
      const d = db();
      Object.assign(d.people.find((p) => p.id === id), fields);
      note('update', id, fields);
      changed(d);
      return Promise.resolve();
    },
    remove: (id) => {
      const d = db();
      const p = d.people.find((x) => x.id === id);
      note('remove', id);
      if (!p.backedUpAt || (p.lastPlayed && p.backedUpAt < p.lastPlayed)) return Promise.reject(new Error('not-backed-up'));
      d.people = d.people.filter((x) => x.id !== id);
      changed(d);
      return Promise.resolve();
    },
    noteBackup: (id) => { const d = db(); d.people.find((p) => p.id === id).backedUpAt = now(); note('noteBackup', id); changed(d); return Promise.resolve(); },
    askEverySession: () => db().ask,
    setAskEverySession: (on) => { const d = db(); d.ask = !!on; note('ask', !!on); changed(d); return Promise.resolve(); },
  };
  // The fake game's store reads the person playing; readPerson anyone.
  const serve = () => {
    const store = window.Module && window.Module.lumenLogStore;
    if (!store || store.readPerson) return;
    const of = (id) => (files && files[id]) || {};
    store.readFile = (kind) => Promise.resolve(of(current())[kind] || null);
    store.readPerson = (id) => Promise.resolve({ sessions: of(id).sessions || null, pictures: of(id).pictures || null, origins: null });
    store.deviceId = () => Promise.resolve('device-1');
  };
  const timer = setInterval(() => { serve(); if (window.Module && window.Module.lumenLogStore) clearInterval(timer); }, 5);
}

// ---- a browser at a size --------------------------------------------------------

const SIZES = [
  { name: 'tablet', viewport: { width: 1024, height: 768 } },
  { name: 'phone', viewport: { width: 390, height: 844 } },
];

let server;
before(async () => { server = await startServer(WEB_DIR, overridesWith()); });
after(async () => { await server?.close(); });

// A browser on the page with the stand-in holding `options`; its visit()
// opens the page in a new tab (a new visit: the window's choice is gone).
async function device(t, size, options = {}) {
  const browser = await launchBrowser({ viewport: size.viewport, hasTouch: true });
  t.after(() => browser.close());
  await browser.context.addInitScript(standIn, options);
  const d = {
    browser,
    page: browser.page,
    async visit({ fresh = true } = {}) {
      if (fresh) {
        const old = d.page;
        d.page = await browser.context.newPage();
        d.page.on('pageerror', (e) => browser.pageErrors.push(String(e)));
        if (old) await old.close();
      }
      await d.page.goto((options.server || server).url + 'index.html');
      await waitFor(() => d.page.evaluate(() => !!(window.__fakeGame && window.__fakeGame.stateTexts.length > 0
        && window.Module.lumenLogStore.readPerson)), { what: 'the first state' });
      // The page has seen the registry once it shows the menu's buttons for people.
      await waitFor(() => d.page.evaluate(() => !document.getElementById('people-add-button').hidden),
        { what: 'the registry read' });
      return d.page;
    },
    // A finger on the element, scrolled into sight first as a person would.
    async tap(selector) {
      const target = d.page.locator(selector).first();
      await target.scrollIntoViewIfNeeded();
      const box = await target.boundingBox();
      assert.ok(box, `${selector} is shown`);
      await d.page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    },
    shown: (selector) => d.page.evaluate((sel) => {
      const el = document.querySelector(sel);
      if (!el || el.closest('[hidden]')) return false;
      const r = el.getBoundingClientRect();
      return r.width > 0 && r.height > 0;
    }, selector),
    text: (selector) => d.page.evaluate((sel) => document.querySelector(sel)?.textContent ?? null, selector),
    calls: () => d.page.evaluate(() => window.__standIn.calls),
    actions: () => d.page.evaluate(() => window.__fakeGame.actions),
    tiles: () => d.page.$$eval('#people-ask-tiles button', (bs) => bs.map((b) => b.textContent)),
  };
  d.page = null;
  return d;
}

// The fake game's session: started from the menu, back on the menu after.
async function playOnce(d) {
  await d.tap('#start-button');
  await waitFor(async () => (await d.page.evaluate(() => window.__fakeGame.state)) === 'playing', { what: 'the round' });
  await d.page.evaluate(() => window.__fakeGame.show('menu'));
  await waitFor(() => d.shown('#start-button'), { what: 'the menu again' });
}

async function fillPerson(d, name, mark) {
  await d.page.fill('#person-name', name);
  if (mark) await d.tap(`#people-form .people-mark:has(input[value="${mark}"])`);
  await d.tap('#person-save');
}

const TWO = [
  { id: 'p1', name: '김영희', mark: '우산', hidden: false, lastPlayed: '2025-05-02 09:00:00', backedUpAt: null },
  { id: 'p2', name: '박철수', mark: '컵', hidden: false, lastPlayed: '2025-05-03 10:00:00', backedUpAt: null },
];

for (const size of SIZES) {
  describe(`at ${size.name} size (${size.viewport.width} x ${size.viewport.height}, touch)`, () => {
    test('one person sees the page as it always was: no question, no name, no one else\'s files', async (t) => {
      const d = await device(t, size);
      for (const visit of [1, 2]) {
        const page = await d.visit();
        assert.equal(await d.shown('#people-ask'), false, `visit ${visit}: no question`);
        assert.equal(await d.shown('#person-now'), false, `visit ${visit}: no one named`);
        assert.equal(await d.shown('#people-add-button'), true, '사람 추가 is offered');
        await d.tap('#records-button');
        assert.equal(await d.shown('#backup-all-button'), false, 'no file of every person');
        assert.equal(await d.shown('#people-button'), false, 'no list of people');
        assert.equal(await d.shown('#records-person'), false);
        await d.tap('#records-close');
        await playOnce(d);
        assert.deepEqual(await d.actions(), ['start'], 'the round began at the first press');
        assert.deepEqual((await d.calls()).filter((c) => c[0] === 'choose'), [], 'no one chosen');
        assert.doesNotMatch(await page.evaluate(() => document.getElementById('menu').innerText), /님/);
      }
      assert.deepEqual(d.browser.pageErrors, []);
    });

    test('a second person: the first is named first, the new one plays, and each new visit asks who plays', async (t) => {
      const d = await device(t, size);
      let page = await d.visit();
      await d.tap('#people-add-button');
      assert.equal(await d.text('#people-form-title'), '지금까지 하신 분');
      assert.match(await d.text('#people-form-body'), /지금까지의 기록이 누구의 것인지/);
      await fillPerson(d, '김영희', '우산');
      await waitFor(async () => (await d.text('#people-form-title')) === '새로 하실 분', { what: 'the new person\'s form' });
      assert.equal(await page.inputValue('#person-name'), '', 'the new person\'s name starts empty');
      await fillPerson(d, '박철수', '컵');
      await waitFor(async () => (await d.text('#person-now-text')) === '박철수 님 차례입니다.', {
        what: 'the new person\'s turn', describe: () => d.text('#person-now-text'),
      });
      const calls = await d.calls();
      assert.deepEqual(calls.filter((c) => c[0] !== 'choose'),
        [['add', '박철수', '컵'], ['update', 'p1', { name: '김영희', mark: '우산', hidden: false }]]);
      assert.deepEqual(calls.at(-1), ['choose', 'new1']);
      assert.equal(await d.shown('#people-ask'), false, 'the page asks nothing right after');
      await playOnce(d);
      await page.evaluate(() => window.__standIn.played('new1', '2025-06-01 10:00:00'));

      // A new visit: asked before anything, the last player first.
      page = await d.visit();
      await waitFor(() => d.shown('#people-ask'), { what: 'the question' });
      assert.equal(await d.text('#people-ask-title'), '누가 하시나요?');
      assert.deepEqual(await d.tiles(), ['박철수 님', '김영희 님']);
      assert.equal(await d.shown('#people-ask-filter'), false, 'no filter for two people');
      const sizes = await page.$$eval('#people-ask-tiles button', (bs) => bs.map((b) => b.getBoundingClientRect())
        .map((r) => Math.min(r.width, r.height)));
      assert.ok(sizes.every((s) => s >= 120), `tiles of ${sizes} px`);
      assert.equal(await page.evaluate(() => document.activeElement.dataset.person), 'new1', 'the last player has the focus');
      // The menu under the question cannot be reached: no round without an answer.
      assert.equal(await page.evaluate(() => document.getElementById('menu').inert), true);
      await page.keyboard.press('Escape');
      assert.equal(await d.shown('#people-ask'), true, 'Escape does not answer it');
      await d.tap('#people-ask-tiles button[data-person="p1"]');
      await waitFor(async () => (await d.text('#person-now-text')) === '김영희 님 차례입니다.', { what: '김영희\'s turn' });
      assert.equal(await d.shown('#people-ask'), false);
      await playOnce(d);
      assert.deepEqual(await d.actions(), ['start']);
      assert.deepEqual((await d.calls()).filter((c) => c[0] === 'choose'), [['choose', 'p1']]);

      // 바꾸기 opens the question again; the other plays.
      await d.tap('#person-change');
      await waitFor(() => d.shown('#people-ask'), { what: 'the question again' });
      await d.tap('#people-ask-tiles button[data-person="new1"]');
      await waitFor(async () => (await d.text('#person-now-text')) === '박철수 님 차례입니다.', { what: '박철수\'s turn' });
      await playOnce(d);
      assert.deepEqual((await d.calls()).filter((c) => c[0] === 'choose').map((c) => c[1]), ['p1', 'new1']);
      assert.deepEqual(d.browser.pageErrors, []);
    });

    test('fifty people: tiles by last play, a filter by name, a grid that scrolls to the last', async (t) => {
      const family = ['김', '이', '박', '최', '정'];
      const seed = Array.from({ length: 50 }, (_, i) => ({
        id: `p${i + 1}`, name: `${family[i % 5]}순자${i + 1}`, mark: ['사과', '우산', '컵', '책'][i % 4], hidden: false,
        // Played on different days, in no order of creation; the last never.
        lastPlayed: i === 49 ? null : `2025-03-${String(1 + ((i * 7) % 28)).padStart(2, '0')} ${String(i % 24).padStart(2, '0')}:00:00`,
        backedUpAt: null,
      }));
      const d = await device(t, size, { seed });
      const page = await d.visit();
      await waitFor(() => d.shown('#people-ask'), { what: 'the question' });
      const expected = [...seed].sort((a, b) => (b.lastPlayed || '').localeCompare(a.lastPlayed || '')).map((p) => `${p.name} 님`);
      assert.deepEqual(await d.tiles(), expected);
      assert.equal(await d.shown('#people-ask-filter'), true);
      const layer = await page.evaluate(() => {
        const l = document.getElementById('people-ask');
        return { scroll: l.scrollHeight, client: l.clientHeight, across: l.scrollWidth - l.clientWidth };
      });
      assert.ok(layer.scroll > layer.client, 'the grid scrolls');
      assert.equal(layer.across, 0, 'and only down');
      await page.locator('#people-ask-tiles button[data-person="p50"]').scrollIntoViewIfNeeded();
      await page.fill('#people-ask-filter', '순자4');
      assert.deepEqual(await d.tiles(), expected.filter((n) => n.includes('순자4')), 'the filter keeps the order');
      await page.fill('#people-ask-filter', '없는이름');
      assert.deepEqual(await d.tiles(), []);
      assert.equal(await d.shown('.people-none'), true, 'says no one has that name');
      await page.fill('#people-ask-filter', '최순자49');
      await d.tap('#people-ask-tiles button');
      await waitFor(async () => (await d.text('#person-now-text')) === '최순자49 님 차례입니다.', { what: 'the chosen one\'s turn' });
    });
  });
}
