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
  return Object.fromEntries(gameFacts().facts.pictures
    .map((name, i) => [`/marks/mark-${String(i + 1).padStart(2, '0')}.png`, path.join(ICONS, `${name}.png`)]));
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
  // Null while this window chose no one, even with one person there.
  const current = () => {
    const chosen = sessionStorage.getItem(KEY + '.current');
    return chosen !== null && db().people.some((p) => p.id === chosen) ? chosen : null;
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
    // The store's database is the first person's until someone else is chosen.
    const playing = () => current() ?? db().people[0].id;
    store.readFile = (kind) => Promise.resolve(of(playing())[kind] || null);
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
      const d = await device(t, size, { files: { p1: { sessions: HEADER + row('02') } } });
      for (const visit of [1, 2]) {
        const page = await d.visit();
        assert.equal(await d.shown('#people-ask'), false, `visit ${visit}: no question`);
        assert.equal(await d.shown('#person-now'), false, `visit ${visit}: no one named`);
        assert.equal(await d.shown('#people-add-button'), true, '사람 추가 is offered');
        await d.tap('#records-button');
        assert.equal(await d.shown('#backup-all-button'), false, 'no file of every person');
        assert.equal(await d.shown('#people-button'), false, 'no list of people');
        assert.equal(await d.shown('#records-person'), false);
        // The backup's file keeps its name; backup.json holds the one person.
        const [one] = await Promise.all([page.waitForEvent('download'), d.tap('#backup-button')]);
        assert.match(one.suggestedFilename(), /^그림 파수꾼 기록 \d{4}-\d\d-\d\d\.zip$/);
        const zip = fflate.unzipSync(fs.readFileSync(await one.path()));
        assert.deepEqual(JSON.parse(fflate.strFromU8(zip['backup.json'])).person, { id: 'p1', name: '', mark: null });
        await page.waitForSelector('#backup-button[aria-disabled="false"]');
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
      // The keyboard's Enter in the name saves, as the button does.
      await page.fill('#person-name', '박철수');
      await d.tap('#people-form .people-mark:has(input[value="컵"])');
      await page.focus('#person-name');
      await page.keyboard.press('Enter');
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

// ---- the people's list ---------------------------------------------------------------

const THREE = [
  ...TWO,
  { id: 'p3', name: '이순자', mark: '책', hidden: false, lastPlayed: '2025-05-01 08:00:00', backedUpAt: '2025-05-01 09:00:00' },
];

async function openList(d) {
  await d.tap('#records-button');
  await d.tap('#people-button');
  await waitFor(() => d.shown('#people-manage'), { what: 'the people\'s list' });
}

const rowOf = (id) => `#people-rows li[data-person="${id}"]`;

describe('the people\'s list', () => {
  const size = SIZES[0];

  test('a new name and mark, hidden from the question with the records kept, and shown again', async (t) => {
    const d = await device(t, size, { seed: THREE });
    let page = await d.visit();
    await d.tap('#people-ask-tiles button[data-person="p1"]');
    await openList(d);
    assert.deepEqual(await page.$$eval('.people-row-name', (ps) => ps.map((p) => p.textContent)),
      ['박철수 님', '김영희 님', '이순자 님'], 'by last play');
    assert.match(await d.text(rowOf('p1')), /지금 하시는 분/);
    await d.tap(`${rowOf('p2')} .people-row-buttons button:nth-child(1)`);
    assert.equal(await d.text('#people-form-title'), '이름과 그림 바꾸기');
    assert.equal(await page.inputValue('#person-name'), '박철수');
    assert.equal(await page.$eval('#people-form input[value="컵"]', (r) => r.checked), true, 'the mark there now');
    await fillPerson(d, '박철수 할아버지', '모자');
    await waitFor(async () => (await d.text(`${rowOf('p2')} .people-row-name`)) === '박철수 할아버지 님', { what: 'the new name' });
    await d.tap(`${rowOf('p3')} .people-row-buttons button:nth-child(2)`);
    await waitFor(async () => /질문에 나오지 않습니다/.test(await d.text(rowOf('p3'))), { what: 'hidden' });
    assert.deepEqual((await d.calls()).filter((c) => c[0] === 'update'), [
      ['update', 'p2', { name: '박철수 할아버지', mark: '모자', hidden: false }],
      ['update', 'p3', { name: '이순자', mark: '책', hidden: true }],
    ]);
    await d.tap('#people-manage-close');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'people-button', 'back where it was opened');

    page = await d.visit();
    await waitFor(() => d.shown('#people-ask'), { what: 'the question' });
    assert.deepEqual(await d.tiles(), ['박철수 할아버지 님', '김영희 님'], 'the hidden one is not asked');
    const place = gameFacts().facts.pictures.indexOf('모자') + 1;
    assert.equal(await page.getAttribute('#people-ask-tiles button[data-person="p2"] img', 'src'),
      `marks/mark-${String(place).padStart(2, '0')}.png`);
    assert.equal(await page.$eval('#people-ask-tiles button[data-person="p2"] img', (img) => img.naturalWidth > 0), true,
      'the picture is there');
    await d.tap('#people-ask-tiles button[data-person="p1"]');
    await openList(d);
    assert.ok(await d.shown(rowOf('p3')), 'the hidden one is still listed');
    await d.tap(`${rowOf('p3')} .people-row-buttons button:nth-child(2)`);
    await waitFor(async () => !/질문에 나오지 않습니다/.test(await d.text(rowOf('p3'))), { what: 'shown again' });
  });

  test('removing: refused until the person\'s records were downloaded, said plainly with the download, then asked once more', async (t) => {
    const files = { p2: { sessions: HEADER + row('03'), pictures: null } };
    const d = await device(t, size, { seed: THREE, files });
    const page = await d.visit();
    await d.tap('#people-ask-tiles button[data-person="p1"]');
    await openList(d);
    await d.tap(`${rowOf('p2')} .people-row-remove`);
    await waitFor(() => d.shown(`${rowOf('p2')} .people-row-refusal`), { what: 'the refusal' });
    assert.equal(await d.text(`${rowOf('p2')} .people-row-refusal p`),
      '박철수 님의 기록을 마지막으로 하신 뒤에 아직 내려받지 않으셔서 지울 수 없습니다. 먼저 기록을 내려받아 주세요.');
    assert.equal(await d.shown('#people-confirm'), false, 'nothing to confirm yet');
    const [download] = await Promise.all([page.waitForEvent('download'), d.tap(`${rowOf('p2')} .people-row-backup`)]);
    assert.match(download.suggestedFilename(), /^그림 파수꾼 기록 박철수 \d{4}-\d\d-\d\d\.zip$/);
    const zip = fflate.unzipSync(fs.readFileSync(await download.path()));
    assert.equal(fflate.strFromU8(zip[SESSIONS]), HEADER + row('03'), 'the other person\'s records, not the one playing');
    await waitFor(async () => (await d.calls()).some((c) => c[0] === 'noteBackup' && c[1] === 'p2'), { what: 'the backup noted' });

    await d.tap(`${rowOf('p2')} .people-row-remove`);
    await waitFor(() => d.shown('#people-confirm'), { what: 'the question before removing' });
    assert.equal(await d.text('#people-confirm-title'), '박철수 님을 지울까요?');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'people-remove-keep', 'keeping has the focus');
    await d.tap('#people-remove-keep');
    assert.ok(await d.shown(rowOf('p2')), 'kept');
    await d.tap(`${rowOf('p2')} .people-row-remove`);
    await d.tap('#people-remove-confirm');
    await waitFor(async () => !(await d.shown(rowOf('p2'))), { what: 'removed' });
    assert.equal(await d.text('#people-manage-message'), '박철수 님의 기록을 이 기기에서 지웠습니다.');
    assert.deepEqual((await d.calls()).filter((c) => c[0] === 'remove'), [['remove', 'p2']]);
  });

  test('a removal the registry refuses is said, with the download, never as done', async (t) => {
    // Backed up before the last play: the list's fields say yes, the registry no.
    const seed = THREE.map((p) => (p.id === 'p2' ? { ...p, backedUpAt: '2025-05-03 11:00:00', lastPlayed: '2025-05-03 10:00:00' } : p));
    const d = await device(t, size, { seed });
    const page = await d.visit();
    await d.tap('#people-ask-tiles button[data-person="p1"]');
    await page.evaluate(() => { window.lumenPeople.remove = () => Promise.reject(new Error('not-backed-up')); });
    await openList(d);
    await d.tap(`${rowOf('p2')} .people-row-remove`);
    await d.tap('#people-remove-confirm');
    await waitFor(() => d.shown(`${rowOf('p2')} .people-row-refusal .people-row-backup`), { what: 'the refusal' });
    assert.equal(await d.text('#people-manage-message'), '');
    assert.ok(await d.shown(rowOf('p2')));
  });

  test('the centre\'s setting: asked again after every session', async (t) => {
    const d = await device(t, size, { seed: TWO });
    const page = await d.visit();
    await d.tap('#people-ask-tiles button[data-person="p1"]');
    await playOnce(d);
    assert.equal(await d.shown('#people-ask'), false, 'by default asked once a visit');
    await openList(d);
    await d.tap('#people-ask-every');
    await waitFor(async () => (await d.calls()).some((c) => c[0] === 'ask' && c[1] === true), { what: 'the setting kept' });
    await d.tap('#people-manage-close');
    await d.tap('#records-close');
    await playOnce(d);
    await waitFor(() => d.shown('#people-ask'), { what: 'the question after the session' });
    await d.tap('#people-ask-tiles button[data-person="p2"]');
    await waitFor(async () => (await d.text('#person-now-text')) === '박철수 님 차례입니다.', { what: 'the next person' });
    assert.deepEqual(await page.evaluate(() => window.__fakeGame.actions), ['start', 'start']);
  });
});

// ---- each person's files ---------------------------------------------------------

describe('each person\'s files', () => {
  const size = SIZES[0];
  const files = {
    p1: { sessions: HEADER + row('02'), pictures: 'header\r\nyoung-hee\r\n' },
    p2: { sessions: HEADER + row('03') + row('04'), pictures: null },
    p3: { sessions: null, pictures: null },
  };

  test('the backup holds the person playing, named by them; the centre file every person in a folder of their own', async (t) => {
    const d = await device(t, size, { seed: THREE, files });
    const page = await d.visit();
    await d.tap('#people-ask-tiles button[data-person="p1"]');
    await d.tap('#records-button');
    assert.equal(await d.text('#records-person'), '김영희 님의 기록입니다.');
    const [one] = await Promise.all([page.waitForEvent('download'), d.tap('#backup-button')]);
    const today = await page.evaluate(() => { const n = new Date(); return `${n.getFullYear()}-${String(n.getMonth() + 1).padStart(2, '0')}-${String(n.getDate()).padStart(2, '0')}`; });
    assert.equal(one.suggestedFilename(), `${TITLE} 기록 김영희 ${today}.zip`);
    const zip = fflate.unzipSync(fs.readFileSync(await one.path()));
    assert.deepEqual(Object.keys(zip), ['backup.json', SESSIONS, PICTURES]);
    const note = JSON.parse(fflate.strFromU8(zip['backup.json']));
    assert.deepEqual(note.person, { id: 'p1', name: '김영희', mark: '우산' });
    assert.equal(note.device_id, 'device-1');
    assert.equal(fflate.strFromU8(zip[SESSIONS]), files.p1.sessions);
    await waitFor(async () => /마지막으로 모두 내려받은 날/.test(await d.text('#backup-last')), { what: 'the date of the backup' });

    await page.waitForSelector('#backup-all-button[aria-disabled="false"]');
    const [all] = await Promise.all([page.waitForEvent('download'), d.tap('#backup-all-button')]);
    assert.equal(all.suggestedFilename(), `${TITLE} 기록 모든 사람 ${today}.zip`);
    const centre = fflate.unzipSync(fs.readFileSync(await all.path()));
    const people = JSON.parse(fflate.strFromU8(centre['people.json']));
    assert.equal(Object.keys(centre)[0], 'people.json');
    assert.equal(people.game, 'orchard_44_sustained_attention');
    assert.equal(people.device_id, 'device-1');
    assert.deepEqual(people.people, [
      { id: 'p2', name: '박철수', mark: '컵', folder: '사람 01 박철수' },
      { id: 'p1', name: '김영희', mark: '우산', folder: '사람 02 김영희' },
      { id: 'p3', name: '이순자', mark: '책', folder: '사람 03 이순자' },
    ]);
    assert.deepEqual(Object.keys(centre).slice(1), [
      '사람 01 박철수/backup.json', `사람 01 박철수/${SESSIONS}`,
      '사람 02 김영희/backup.json', `사람 02 김영희/${SESSIONS}`, `사람 02 김영희/${PICTURES}`,
      '사람 03 이순자/backup.json',
    ]);
    assert.equal(fflate.strFromU8(centre[`사람 01 박철수/${SESSIONS}`]), files.p2.sessions);
    assert.deepEqual(JSON.parse(fflate.strFromU8(centre['사람 01 박철수/backup.json'])).person, { id: 'p2', name: '박철수', mark: '컵' });
    // The person's own backup, then everyone's.
    await waitFor(async () => (await d.calls()).filter((c) => c[0] === 'noteBackup').map((c) => c[1]).sort().join() ===
      'p1,p1,p2,p3', { what: 'every person\'s backup noted' });
  });

  test('a person without a name: the backup keeps the old file name; 지난 기록 보기 names whose records it shows', async (t) => {
    const seed = [TWO[0], { ...TWO[1], name: '' }];
    const d = await device(t, size, { seed, files: { p2: { sessions: HEADER + row('03') } } });
    const page = await d.visit();
    assert.deepEqual(await d.tiles(), ['컵 그림의 분', '김영희 님']);
    await d.tap('#people-ask-tiles button[data-person="p2"]');
    await d.tap('#report-button');
    await page.waitForSelector('#report-body h1');
    assert.equal(await d.text('#report-body h1'), '컵 그림의 분의 기록');
    await d.tap('#report-close');
    await d.tap('#records-button');
    const [one] = await Promise.all([page.waitForEvent('download'), d.tap('#backup-button')]);
    assert.match(one.suggestedFilename(), /^그림 파수꾼 기록 \d{4}-\d\d-\d\d\.zip$/);
  });

  test('with one person, 지난 기록 보기 keeps its own title', async (t) => {
    const d = await device(t, size);
    const page = await d.visit();
    await d.tap('#report-button');
    await page.waitForSelector('#report-body h1');
    assert.equal(await d.text('#report-body h1'), '기록 보기');
  });
});

// ---- a game without a per-item record ------------------------------------------------

// The page of a game whose facts are these facts changed by `change`.
async function otherGame(t, change) {
  const facts = structuredClone(gameFacts().facts);
  change(facts);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orchard-facts-other-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const json = path.join(dir, 'facts.json');
  const js = path.join(dir, 'game-facts.js');
  fs.writeFileSync(json, JSON.stringify(facts));
  fs.writeFileSync(js, `window.__lumenGameFacts = ${JSON.stringify(facts)};\n`);
  const other = await startServer(WEB_DIR, overridesWith({ json, js, facts }));
  t.after(() => other.close());
  return other;
}

test('a game without pictures tells people apart by their names: no marks offered, no one added without a name', async (t) => {
  const other = await otherGame(t, (f) => { f.pictures = []; });
  const d = await device(t, SIZES[0], { server: other });
  const page = await d.visit();
  await d.tap('#people-add-button');
  assert.equal(await d.shown('.people-marks'), false, 'no pictures to choose');
  await page.fill('#person-name', '김영희');
  await d.tap('#person-save');
  await waitFor(async () => (await d.text('#people-form-title')) === '새로 하실 분', { what: 'the new person\'s form' });
  await d.tap('#person-save');
  assert.equal(await d.text('#people-form .people-message'), '이름을 적어 주세요.');
  assert.equal(await d.shown('#people-form'), true, 'still asking');
  await page.fill('#person-name', '박철수');
  await d.tap('#person-save');
  await waitFor(async () => (await d.text('#person-now-text')) === '박철수 님 차례입니다.', { what: 'the new person\'s turn' });
  assert.deepEqual((await d.calls()).filter((c) => c[0] === 'add'), [['add', '박철수', null]]);
});

test('a game whose facts have no per-item record offers no such download', async (t) => {
  const other = await otherGame(t, (f) => { delete f.picturesFile; });
  const d = await device(t, SIZES[0], { server: other });
  await d.visit();
  await d.tap('#records-button');
  assert.equal(await d.page.$('#download-pictures-button'), null);
  assert.deepEqual(await d.page.$$eval('.records-item:not([hidden]) button', (bs) => bs.map((b) => b.id)),
    ['backup-button', 'import-button', 'download-button']);
  const d2 = await device(t, SIZES[0]);
  await d2.visit();
  await d2.tap('#records-button');
  assert.ok(await d2.shown('#download-pictures-button'), 'the game with one offers it');
});

// ---- how the screens look ----------------------------------------------------------

const LOOK_SIZES = [[360, 780], [768, 1024], [1280, 800], [1024, 600]];
// The menu stays whole without scrolling from these up.
const WHOLE_MENU = ['1024x600', '768x1024', '1280x800'];

describe('the screens at phone, tablet and desktop sizes', () => {
  test('readable, axe-clean, words whole at 360 px, the menu whole, and a screenshot of each', { timeout: 300000 }, async (t) => {
    const many = Array.from({ length: 12 }, (_, i) => ({
      id: `m${i + 1}`, name: ['김영희', '박철수', '이순자', '최말순', '정옥자', '강대호', '김영숙', '박정희', '이만수', '최복남',
        '정순례', '남궁 미자'][i],
      mark: ['사과', '우산', '가위', '열쇠', '컵', '모자', '책', '숟가락', '주전자', '빗자루', '신발', '부채'][i],
      hidden: i === 11, lastPlayed: `2025-04-${String(10 + i).padStart(2, '0')} 10:00:00`,
      backedUpAt: i === 2 ? '2025-04-30 10:00:00' : null,
    }));
    const d = await device(t, SIZES[0], { seed: many, files: { m1: { sessions: HEADER + row('03') } } });
    const page = await d.visit();
    fs.mkdirSync(SHOTS, { recursive: true });
    const look = async (name, layer, on = page) => {
      const page = on;
      for (const [width, height] of LOOK_SIZES) {
        await page.setViewportSize({ width, height });
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        const at = `${name} at ${width}x${height}`;
        await page.screenshot({ path: path.join(SHOTS, `${name}-${width}x${height}.png`) });
        assert.deepEqual(await brokenWords(page, { textSelector: layer, boxSelector: `${layer} button, ${layer} h2, ${layer} p, ${layer} label` }), [], at);
        assert.deepEqual(await readabilityProblems(page), [], at);
        const across = await page.$eval(layer, (el) => el.scrollWidth - el.clientWidth);
        assert.equal(across, 0, `${at}: nothing scrolls across`);
        if (name === 'menu' && WHOLE_MENU.includes(`${width}x${height}`)) {
          const m = await page.$eval('#menu', (el) => [el.scrollHeight, el.clientHeight]);
          assert.ok(m[0] <= m[1], `${at} needs scrolling: ${m}`);
        }
        if (width !== 1024) {
          const violations = await axeViolations(page);
          assert.deepEqual(violations, [], `${at}: ${describeViolations(violations)}`);
        }
      }
      await page.setViewportSize(SIZES[0].viewport);
    };

    await waitFor(() => d.shown('#people-ask'), { what: 'the question' });
    await look('question', '#people-ask');
    await page.fill('#people-ask-filter', '김영');
    await look('question-filtered', '#people-ask');
    await page.fill('#people-ask-filter', '');
    await d.tap('#people-ask-tiles button[data-person="m1"]');
    await waitFor(() => d.shown('#person-now'), { what: 'whose turn it is' });
    await look('menu', '#menu');
    await d.tap('#records-button');
    await look('records', '#records-view');
    await d.tap('#people-button');
    await look('people', '#people-manage');
    await d.tap(`${rowOf('m2')} .people-row-remove`);
    await look('people-refusal', '#people-manage');
    await d.tap(`${rowOf('m1')} .people-row-buttons button:nth-child(1)`);
    await look('person-edit', '#people-form');
    await d.tap('#person-cancel');
    await d.tap(`${rowOf('m3')} .people-row-remove`);
    await look('people-remove', '#people-confirm');
    await d.tap('#people-remove-keep');
    await d.tap('#people-manage-close');
    await d.tap('#records-close');

    // Adding the second person on a device of one.
    const one = await device(t, SIZES[0]);
    const first = await one.visit();
    await one.tap('#people-add-button');
    await look('person-first', '#people-form', first);
  });
});
