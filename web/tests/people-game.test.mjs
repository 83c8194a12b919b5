// Several people on one tablet with the real browser build in build/web/,
// driven through the page's own buttons with a finger (touch taps), at
// tablet and phone sizes: one person sees the page as it always was; a
// second person is added through 사람 추가 (the first named first), each
// plays, and each person's session and picture files, report and backup
// hold their own sessions only; the question comes on a new visit with two
// people; a person's backup and the file of every person brought into
// fresh profiles; a tab closed or crashed mid-round recovered into the
// person who played; two windows playing for two people at once; the
// people's list (a new name, hidden, removed once downloaded, asked after
// every session); axe-core on the question, the people's list and the
// records panel, with screenshots. What the store holds is read from
// IndexedDB itself. Skipped when the build is not there.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import {
  BUILD_WEB_DIR, REPO_DIR, startServer, launchBrowser, waitFor, storedLog, rowsOf, gameFacts,
  axeViolations, describeViolations,
} from './helpers.mjs';

const require = createRequire(import.meta.url);
const fflate = require('fflate');

const BUILT = fs.existsSync(path.join(BUILD_WEB_DIR, 'orchard_44.js'));
const SKIP = BUILT ? false : `no browser build in ${path.relative(REPO_DIR, BUILD_WEB_DIR)} (make web-build)`;
const SHOTS = process.env.PEOPLE_REAL_SHOTS_DIR || path.join(REPO_DIR, 'build', 'web-screenshots', 'people-real');

const GAME = 'orchard_44_sustained_attention';
const TITLE = '그림 파수꾼';
const SESSIONS_FILE = `${GAME}_sessions.csv`;
const PICTURES_FILE = `${GAME}_pictures.csv`;
// The game's pictures, which the form offers as marks.
const MARKS = BUILT ? gameFacts().facts.pictures : [];
const KIM = { name: '김영희', mark: MARKS[1] };
const PARK = { name: '박철수', mark: MARKS[4] };
const NONE_ADDED = '새로 가져온 기록은 없습니다.';

const SIZES = [
  { name: 'tablet', viewport: { width: 1024, height: 768 } },
  { name: 'phone', viewport: { width: 390, height: 844 } },
];

let server;
let scratch;
before(async () => {
  if (BUILT) server = await startServer(BUILD_WEB_DIR);
  scratch = await fsp.mkdtemp(path.join(os.tmpdir(), 'orchard-people-game-'));
});
after(async () => {
  await server?.close();
  if (scratch) await fsp.rm(scratch, { recursive: true, force: true });
});

function today() {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

// ---- a window of the game ------------------------------------------------------------

// One page (a tab, or an installed app's window) of the game, used with a finger.
class Window {
  constructor(page) {
    this.page = page;
    this.errors = [];
    page.on('pageerror', (e) => this.errors.push(String(e)));
  }

  // Opens the game and waits for its menu and the registry read (the page
  // then offers 사람 추가; the question, where it must be asked, is open).
  async open() {
    await this.page.goto(server.url + 'index.html');
    await this.settle();
  }

  async reload() {
    await this.page.reload();
    await this.settle();
  }

  async settle() {
    await this.page.waitForSelector('#start-button:visible', { timeout: 60000 });
    await this.page.evaluate(() => window.lumenPeople.ready());
    await waitFor(() => this.shown('#people-add-button'), { what: 'the registry read' });
  }

  // A finger on the element, scrolled into sight first as a person would.
  // The window comes to the front first, as a window touched does (the
  // browser answers touches in the others late).
  async tap(selector) {
    await this.page.bringToFront();
    const target = this.page.locator(selector).first();
    await target.scrollIntoViewIfNeeded();
    const box = await target.boundingBox();
    assert.ok(box, `${selector} is shown`);
    await this.page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  }

  shown(selector) {
    return this.page.evaluate((sel) => {
      const el = document.querySelector(sel);
      if (!el || el.closest('[hidden]')) return false;
      const r = el.getBoundingClientRect();
      return r.width > 0 && r.height > 0;
    }, selector);
  }

  text(selector) {
    return this.page.evaluate((sel) => document.querySelector(sel)?.textContent ?? null, selector);
  }

  people(call, ...args) {
    return this.page.evaluate(({ call, args }) => window.lumenPeople[call](...args), { call, args });
  }

  // The person this window plays for: the one there is on a device of one.
  async playing() {
    const current = await this.people('current');
    if (current !== null) return current;
    const all = await this.people('list');
    assert.equal(all.length, 1, 'a window of a device with several people plays for the one chosen');
    return all[0].id;
  }

  // One log of person `id`'s history as their database holds it: its text.
  async log(id, kind = 'sessions') {
    const db = await this.people('databaseOf', id);
    return storedLog(this.page, kind, db.slice(0, -'.logs'.length));
  }

  // The rows of that log.
  async history(id, kind = 'sessions') {
    return rowsOf(await this.log(id, kind));
  }

  // A short session: level 1 begun from the menu, left through 그만하기
  // while its target shows, back on the menu; its one row is in the
  // history of the person playing, which it returns. With `pictures`, the
  // pictures begin and two are pressed before Escape ends the session.
  async play({ pictures = false } = {}) {
    return this.leave(await this.begin({ pictures }));
  }

  // The first half of a session: begun for the person playing. A person's
  // sessions are told apart by the second they began, so it begins once
  // the clock is past the person's last one. What leave() needs.
  async begin({ pictures = false } = {}) {
    const id = await this.playing();
    const before = await this.history(id);
    const last = before.length ? before.at(-1).split(',')[2] : '';
    await waitFor(() => this.page.evaluate((last) => {
      const d = new Date();
      const p = (n) => String(n).padStart(2, '0');
      const now = `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
      return now > last;
    }, last), { what: 'a second after the last session\'s start' });
    if (pictures) {
      await this.pressTwoPictures();
    } else {
      await this.tap('#start-button');
      await waitFor(() => this.shown('#leave-button'), { what: 'the level ready, with 그만하기', timeout: 30000 });
    }
    return { id, before, pictures };
  }

  // The session begun left, back on the menu: its one row.
  async leave({ id, before, pictures }) {
    if (pictures) {
      await this.page.bringToFront();
      await this.page.keyboard.press('Escape');
    } else {
      await this.tap('#leave-button');
    }
    await waitFor(() => this.shown('#start-button'), { what: 'the menu again', timeout: 30000 });
    let rows;
    await waitFor(async () => (rows = await this.history(id)).length > before.length, {
      what: `the session in the history of ${id}`, describe: () => JSON.stringify(rows),
    });
    assert.deepEqual(rows.slice(0, before.length), before, 'the history before is kept as it was');
    assert.equal(rows.length, before.length + 1, 'one row for one session');
    assert.match(rows.at(-1), new RegExp(`^${GAME},stopped,`));
    return rows.at(-1);
  }

  // Level 1 begun from the menu, its pictures begun by a finger beside
  // the board, and a tap there on the first two pictures; the round runs on.
  async pressTwoPictures() {
    await this.tap('#start-button');
    await waitFor(() => this.shown('#leave-button'), { what: 'the level ready', timeout: 30000 });
    const spot = await this.page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      const w = window.innerWidth;
      const h = window.innerHeight;
      if (h - r.bottom > 8) return { x: w * 0.3, y: (r.bottom + h) / 2 };
      if (r.left > 8) return { x: r.left / 2, y: h * 0.6 };
      return { x: w * 0.7, y: r.top / 2 };
    });
    const running = () => this.page.evaluate(() => [...document.querySelectorAll('#blocks .block')]
      .some((b) => b.textContent.startsWith('찾는 그림: ')));
    const card = () => this.text('#hud-left');
    await this.page.bringToFront();
    await this.page.touchscreen.tap(spot.x, spot.y);
    await waitFor(running, { what: 'the pictures running', timeout: 30000 });
    const first = await card();
    await this.page.touchscreen.tap(spot.x, spot.y);
    await waitFor(async () => (await card()) !== first, { what: 'the next picture', timeout: 30000 });
    await this.page.touchscreen.tap(spot.x, spot.y);
  }

  // 바꾸기, or the question of a new visit, answered with `name`'s tile.
  async choose(name) {
    if (!(await this.shown('#people-ask'))) await this.tap('#person-change');
    await waitFor(() => this.shown('#people-ask'), { what: 'the question' });
    const id = await this.page.evaluate((label) => [...document.querySelectorAll('#people-ask-tiles button')]
      .find((b) => b.textContent === label)?.dataset.person, `${name} 님`);
    assert.ok(id, `${name} has a tile`);
    await this.tap(`#people-ask-tiles button[data-person="${id}"]`);
    await waitFor(async () => (await this.text('#person-now-text')) === `${name} 님 차례입니다.`, {
      what: `${name}'s turn`, describe: () => this.text('#person-now-text'),
    });
    assert.equal(await this.shown('#people-ask'), false);
    return id;
  }

  tiles() {
    return this.page.$$eval('#people-ask-tiles button', (bs) => bs.map((b) => b.textContent));
  }

  async fillPerson({ name, mark }) {
    await this.page.fill('#person-name', name);
    await this.tap(`#people-form .people-mark:has(input[value="${mark}"])`);
    await this.tap('#person-save');
  }

  // 사람 추가 on a device of one: the page asks first whose records it holds
  // (`first`), then the new person (`second`), who plays from then on.
  // The two people's ids: { first, second }.
  async addSecond(first = KIM, second = PARK) {
    const firstId = await this.playing();
    await this.tap('#people-add-button');
    await waitFor(async () => (await this.text('#people-form-title')) === '지금까지 하신 분', { what: 'the first person\'s form' });
    await this.fillPerson(first);
    await waitFor(async () => (await this.text('#people-form-title')) === '새로 하실 분', { what: 'the new person\'s form' });
    assert.equal(await this.page.inputValue('#person-name'), '');
    await this.fillPerson(second);
    await waitFor(async () => (await this.text('#person-now-text')) === `${second.name} 님 차례입니다.`, {
      what: 'the new person\'s turn', describe: () => this.text('#person-now-text'),
    });
    const secondId = await this.people('current');
    const listed = (await this.people('list')).map((p) => [p.id, p.name, p.mark]).sort();
    assert.deepEqual(listed, [[firstId, first.name, first.mark], [secondId, second.name, second.mark]].sort());
    return { first: firstId, second: secondId };
  }

  // What `button` of the records panel downloads: { name, file } (saved in scratch).
  async download(button) {
    await this.page.waitForSelector(`${button}[aria-disabled="false"], ${button}:not([aria-disabled])`);
    const [got] = await Promise.all([this.page.waitForEvent('download'), this.tap(button)]);
    const file = path.join(await fsp.mkdtemp(path.join(scratch, 'd-')), got.suggestedFilename());
    await got.saveAs(file);
    return { name: got.suggestedFilename(), file };
  }

  async openRecords() {
    await this.tap('#records-button');
    await waitFor(() => this.shown('#records-view'), { what: 'the records panel' });
  }

  async closeRecords() {
    await this.tap('#records-close');
    await waitFor(() => this.shown('#start-button'), { what: 'the menu' });
  }

  // The files brought in through 기록 가져오기, and what the page said.
  async bringIn(files) {
    await this.openRecords();
    const result = this.page.evaluate(() => new Promise((resolve) => {
      document.addEventListener('lumen-records-imported', (e) => resolve(e.detail), { once: true });
    }));
    const [chooser] = await Promise.all([this.page.waitForEvent('filechooser'), this.tap('#import-button')]);
    await chooser.setFiles(files);
    await result;
    const said = await this.page.$$eval('#import-message p', (ps) => ps.map((p) => p.textContent));
    await this.closeRecords();
    return said;
  }

  // 지난 기록 보기: its title and the rows of its table of sessions.
  async report() {
    await this.tap('#report-button');
    await this.page.waitForSelector('#report-body:not([aria-busy]) h1');
    const shown = await this.page.evaluate(() => ({
      title: document.querySelector('#report-body h1').textContent,
      rows: document.querySelectorAll('#report-body .report-sessions tbody tr').length,
    }));
    await this.tap('#report-close');
    return shown;
  }
}

async function profile(t, size) {
  const browser = await launchBrowser({ viewport: size.viewport, hasTouch: true });
  t.after(() => browser.close());
  const w = new Window(browser.page);
  return { browser, context: browser.context, w, async newWindow() { return new Window(await browser.context.newPage()); } };
}

// A new visit: the tab closed and the game opened in another (the tab's
// choice goes with it).
async function visitAgain(device, old) {
  const w = await device.newWindow();
  await old.page.close();
  await w.open();
  return w;
}

function unzip(file) {
  return fflate.unzipSync(fs.readFileSync(file));
}
const textOf = (bytes) => fflate.strFromU8(bytes);

// ---- at each size ------------------------------------------------------------------------

for (const size of SIZES) {
  describe(`the real build at ${size.name} size (${size.viewport.width} x ${size.viewport.height}, touch)`, { skip: SKIP }, () => {
    // Each brings the files of two people (`made`: { people: [{ who, id,
    // rows, backup }], centre }) into a fresh profile.
    const backupBroughtIn = async (t, made) => {
      const park = made.people.find((p) => p.who === PARK);
      const device = await profile(t, size);
      const { w } = device;
      await w.open();
      const said = await w.bringIn([park.backup]);
      assert.deepEqual(said, [`기록 ${park.rows.length}회를 새로 가져왔습니다.`,
        `그림별 기록 ${park.pictures.length}줄을 함께 가져왔습니다.`]);
      assert.equal(await w.people('count'), 1, 'a person\'s backup makes no one');
      assert.equal(await w.shown('#people-ask'), false);
      assert.deepEqual(await w.history(await w.playing()), park.rows);
      assert.deepEqual(await w.history(await w.playing(), 'pictures'), park.pictures);
      assert.deepEqual(await w.report(), { title: '기록 보기', rows: park.rows.length });
      assert.deepEqual(await w.bringIn([park.backup]), [NONE_ADDED, `${park.rows.length}회는 이미 있던 기록입니다.`]);
      assert.deepEqual(await w.history(await w.playing()), park.rows, 'brought in again: nothing added');
    };

    const centreBroughtIn = async (t, made) => {
      const device = await profile(t, size);
      let w = device.w;
      await w.open();
      const own = await w.playing();
      const total = made.people.reduce((n, p) => n + p.rows.length, 0);
      const said = await w.bringIn([made.centre]);
      const pictures = made.people.reduce((n, p) => n + p.pictures.length, 0);
      assert.deepEqual(said, [`기록 ${total}회를 새로 가져왔습니다.`, `그림별 기록 ${pictures}줄을 함께 가져왔습니다.`]);
      const listed = () => w.people('list').then((all) => all.map((p) => [p.id, p.name, p.mark]).sort());
      const expected = [[own, '', null], ...made.people.map((p) => [p.id, p.who.name, p.who.mark])].sort();
      assert.deepEqual(await listed(), expected);
      for (const p of made.people) {
        assert.deepEqual(await w.history(p.id), p.rows, `${p.who.name}'s history`);
        assert.deepEqual(await w.history(p.id, 'pictures'), p.pictures, `${p.who.name}'s pictures`);
      }
      assert.deepEqual(await w.history(own), [], 'the window\'s own person gets none of it');

      assert.deepEqual(await w.bringIn([made.centre]), [NONE_ADDED, `${total}회는 이미 있던 기록입니다.`], 'brought in again');
      assert.deepEqual(await listed(), expected, 'no one made twice');
      for (const p of made.people) assert.deepEqual(await w.history(p.id), p.rows, `${p.who.name}: each session once`);

      // Now several people: a new visit asks, and each plays their own.
      w = await visitAgain(device, w);
      assert.equal(await w.shown('#people-ask'), true);
      const park = made.people.find((p) => p.who === PARK);
      assert.equal(await w.choose(PARK.name), park.id);
      const row = await w.play();
      assert.deepEqual(await w.history(park.id), [...park.rows, row]);
      assert.deepEqual(await w.history(own), []);
    };

    test('one person sees the page as it always was, visit after visit, and plays', { timeout: 180000 }, async (t) => {
      const device = await profile(t, size);
      let w = device.w;
      await w.open();
      const hasRegistry = () => w.page.evaluate(async (name) => (await indexedDB.databases()).some((d) => d.name === name),
        `${GAME}.people`);
      const rows = [];
      for (const visit of [1, 2]) {
        assert.equal(await w.people('count'), 1);
        assert.deepEqual(await Promise.all(['#people-ask', '#person-now', '#person-change', '#people-add-button']
          .map((s) => w.shown(s))), [false, false, false, true], `visit ${visit}: no question, no name, no 바꾸기; 사람 추가`);
        await w.openRecords();
        assert.deepEqual(await Promise.all(['#records-person', '#backup-all-button', '#people-button'].map((s) => w.shown(s))),
          [false, false, false], `visit ${visit}: no one named, no file of every person, no list of people`);
        await w.closeRecords();
        const row = await w.play();
        rows.push(row);
        assert.deepEqual(await w.history(await w.playing()), rows);
        assert.equal(await w.shown('#people-ask'), false, 'nothing asked after the session');
        assert.doesNotMatch(await w.page.evaluate(() => document.getElementById('menu').innerText), /님/);
        // A device one person plays on keeps no registry of people.
        assert.equal(await hasRegistry(), false);
        w = await visitAgain(device, w);
      }
      // The history is where it always was.
      assert.deepEqual(rowsOf(await storedLog(w.page, 'sessions', GAME)), rows);
      // The backup keeps its name and names the one person in backup.json;
      // kept in mind, the page still looks as it always did.
      await w.openRecords();
      const backup = await w.download('#backup-button');
      assert.equal(backup.name, `${TITLE} 기록 ${today()}.zip`);
      const entries = unzip(backup.file);
      assert.deepEqual(JSON.parse(textOf(entries['backup.json'])).person, { id: await w.playing(), name: '', mark: null });
      assert.deepEqual(rowsOf(textOf(entries[SESSIONS_FILE])), rows);
      await w.closeRecords();
      w = await visitAgain(device, w);
      assert.deepEqual(await Promise.all(['#people-ask', '#person-now'].map((s) => w.shown(s))), [false, false]);
      rows.push(await w.play());
      assert.deepEqual(rowsOf(await storedLog(w.page, 'sessions', GAME)), rows);
      assert.deepEqual(w.errors, []);
    });

    test('a second person through 사람 추가: each plays, and each one\'s file, report and backup are their own', { timeout: 300000 }, async (t) => {
      const device = await profile(t, size);
      let w = device.w;
      await w.open();
      const own = { kim: [await w.play()], park: [] };
      const ids = await w.addSecond();
      assert.equal(await w.shown('#people-ask'), false, 'the page asks nothing right after');
      own.park.push(await w.play());
      assert.equal(await w.choose(KIM.name), ids.first);
      own.kim.push(await w.play({ pictures: true }));
      assert.equal(await w.choose(PARK.name), ids.second);
      own.park.push(await w.play({ pictures: true }));
      own.park.push(await w.play());
      assert.deepEqual(await w.history(ids.first), own.kim);
      assert.deepEqual(await w.history(ids.second), own.park);

      // Each person's downloads and report, chosen through 바꾸기; what
      // each one's files hold.
      const people = [
        { who: KIM, id: ids.first, rows: [...own.kim] },
        { who: PARK, id: ids.second, rows: [...own.park] },
      ];
      for (const p of people) {
        p.pictures = await w.history(p.id, 'pictures');
        const starts = p.rows.map((r) => r.split(',')[2]);
        assert.ok(p.pictures.length >= 2, `${p.who.name}'s pictures: ${JSON.stringify(p.pictures)}`);
        assert.deepEqual(p.pictures.filter((r) => !starts.includes(r.split(',')[1])), [],
          `${p.who.name}'s pictures are of their own sessions`);
      }
      for (const p of people) {
        await w.choose(p.who.name);
        await w.openRecords();
        assert.equal(await w.text('#records-person'), `${p.who.name} 님의 기록입니다.`);
        const sessions = await w.download('#download-button');
        assert.equal(sessions.name, SESSIONS_FILE);
        assert.deepEqual(rowsOf(fs.readFileSync(sessions.file, 'utf8')), p.rows, `${p.who.name}'s session file`);
        assert.equal(fs.readFileSync(sessions.file, 'utf8'), await w.log(p.id), 'with its header, as stored');
        const pictures = await w.download('#download-pictures-button');
        assert.equal(pictures.name, PICTURES_FILE);
        assert.equal(fs.readFileSync(pictures.file, 'utf8'), await w.log(p.id, 'pictures'), `${p.who.name}'s pictures file`);
        const backup = await w.download('#backup-button');
        assert.equal(backup.name, `${TITLE} 기록 ${p.who.name} ${today()}.zip`);
        const entries = unzip(backup.file);
        assert.equal(Object.keys(entries)[0], 'backup.json');
        assert.deepEqual(JSON.parse(textOf(entries['backup.json'])).person, { id: p.id, name: p.who.name, mark: p.who.mark });
        assert.deepEqual(rowsOf(textOf(entries[SESSIONS_FILE])), p.rows, `${p.who.name}'s backup`);
        assert.deepEqual(rowsOf(textOf(entries[PICTURES_FILE])), p.pictures, `${p.who.name}'s backup`);
        p.backup = backup.file;
        await w.closeRecords();
        assert.deepEqual(await w.report(), { title: `${p.who.name} 님의 기록`, rows: p.rows.length },
          `${p.who.name}'s report`);
      }

      // The file of every person: a folder each, with each one's own sessions.
      await w.openRecords();
      const centre = await w.download('#backup-all-button');
      await w.closeRecords();
      assert.equal(centre.name, `${TITLE} 기록 모든 사람 ${today()}.zip`);
      const entries = unzip(centre.file);
      assert.equal(Object.keys(entries)[0], 'people.json');
      const listed = JSON.parse(textOf(entries['people.json'])).people;
      assert.deepEqual(listed.map((p) => [p.id, p.name, p.mark]).sort(),
        people.map((p) => [p.id, p.who.name, p.who.mark]).sort());
      for (const p of people) {
        const { folder } = listed.find((q) => q.id === p.id);
        assert.deepEqual(rowsOf(textOf(entries[`${folder}/${SESSIONS_FILE}`])), p.rows, `${p.who.name}'s folder`);
        assert.deepEqual(rowsOf(textOf(entries[`${folder}/${PICTURES_FILE}`])), p.pictures, `${p.who.name}'s folder`);
      }

      // Brought back into the device it came from: every session there already.
      const total = people.reduce((n, p) => n + p.rows.length, 0);
      assert.deepEqual(await w.bringIn([centre.file]), [NONE_ADDED, `${total}회는 이미 있던 기록입니다.`]);
      assert.deepEqual((await w.people('list')).map((p) => p.id).sort(), people.map((p) => p.id).sort(), 'no one made');
      for (const p of people) assert.deepEqual(await w.history(p.id), p.rows, `${p.who.name}'s history as it was`);

      // The same tab reloaded keeps its person; a new visit asks, the last
      // to play first.
      await w.reload();
      assert.equal(await w.shown('#people-ask'), false, 'a reload asks nothing');
      assert.equal(await w.text('#person-now-text'), `${PARK.name} 님 차례입니다.`);
      w = await visitAgain(device, w);
      assert.equal(await w.shown('#people-ask'), true, 'a new visit asks who plays');
      assert.equal(await w.text('#people-ask-title'), '누가 하시나요?');
      assert.deepEqual(await w.tiles(), [`${PARK.name} 님`, `${KIM.name} 님`]);
      assert.equal(await w.page.evaluate(() => document.getElementById('menu').inert), true, 'no round before an answer');
      assert.equal(await w.choose(KIM.name), ids.first);
      own.kim.push(await w.play());
      assert.deepEqual(await w.history(ids.first), own.kim);
      assert.deepEqual(await w.history(ids.second), own.park);
      assert.deepEqual(w.errors, []);

      const made = { people, centre: centre.file };
      await t.test('a person\'s backup brought into a fresh profile through 기록 가져오기 is that history there',
        (t) => backupBroughtIn(t, made));
      await t.test('the file of every person brought into a fresh profile makes both people with their histories, once',
        (t) => centreBroughtIn(t, made));
    });

    // Closed, the tab finishes its session as it goes; crashed, its journal
    // holds what it would have written. Either way the next window, which
    // plays for someone else, puts that session into the person it was of.
    for (const end of ['closed', 'crashed']) {
      test(`a tab ${end} mid-round leaves its session in the history of the person who played`, { timeout: 180000 }, async (t) => {
        const device = await profile(t, size);
        const w = device.w;
        await w.open();
        const kim = [await w.play()];
        const ids = await w.addSecond();
        await w.pressTwoPictures();
        if (end === 'closed') {
          await w.page.close();
        } else {
          const cdp = await device.context.newCDPSession(w.page);
          const crashed = w.page.waitForEvent('crash');
          cdp.send('Page.crash').catch(() => {});  // answered only once the browser closes
          await crashed;
        }
        const next = await device.newWindow();
        await next.open();
        await next.choose(KIM.name);
        let park;
        await waitFor(async () => (park = await next.history(ids.second)).length > 0, {
          what: `the session in ${PARK.name}'s history`, describe: async () => JSON.stringify(await next.history(ids.first)),
        });
        assert.equal(park.length, 1, JSON.stringify(park));
        assert.match(park[0], new RegExp(`^${GAME},stopped,`));
        const pictures = await next.history(ids.second, 'pictures');
        assert.ok(pictures.length >= 2, JSON.stringify(pictures));
        assert.ok(pictures.every((r) => r.split(',')[1] === park[0].split(',')[2]), 'the pictures of that session');
        const journals = () => next.page.evaluate(() => Object.keys(localStorage).filter((k) => k.includes('.journal.')));
        await waitFor(async () => (await journals()).length === 0, { what: 'the journal taken in', describe: journals });
        assert.deepEqual(await next.history(ids.first), kim, `nothing of it in ${KIM.name}'s`);
        // The one playing now plays on into their own.
        kim.push(await next.play());
        assert.deepEqual(await next.history(ids.first), kim);
        assert.deepEqual(await next.history(ids.second), park);
      });
    }

    // The second window opened once there were two people (it asks), or
    // open already at its menu when the first window added the second
    // person (it plays on for the one it played for).
    for (const second of ['opened after', 'open before']) {
      test(`two windows playing for two people at once, the second ${second} the second person was added: each one's rows land in their own history`, { timeout: 180000 }, async (t) => {
        const device = await profile(t, size);
        const one = device.w;
        await one.open();
        const kim = [];
        let two;
        if (second === 'open before') {
          two = await device.newWindow();
          await two.open();
          kim.push(await two.play());
        }
        const ids = await one.addSecond();
        if (second === 'opened after') {
          two = await device.newWindow();
          await two.open();
          assert.equal(await two.shown('#people-ask'), true, 'the new window asks');
          await two.choose(KIM.name);
        } else {
          await waitFor(async () => (await two.text('#person-now-text')) === `${KIM.name} 님 차례입니다.`, {
            what: 'the open window naming whose turn it is', describe: () => two.text('#person-now-text'),
          });
          assert.equal(await two.shown('#people-ask'), false, 'the open window asks nothing');
        }
        assert.equal(await one.text('#person-now-text'), `${PARK.name} 님 차례입니다.`, 'the first window plays on for its own');
        const park = [];
        // Both in a level at once, then both leave; the second round with
        // the pictures running in both.
        for (const pictures of [false, true]) {
          const begun = await Promise.all([one.begin({ pictures }), two.begin({ pictures })]);
          assert.deepEqual([await one.shown('#hud'), await two.shown('#hud')], [true, true], 'both play at once');
          const [a, b] = await Promise.all([one.leave(begun[0]), two.leave(begun[1])]);
          park.push(a);
          kim.push(b);
        }
        const pictures = { [ids.first]: kim, [ids.second]: park };
        for (const id of [ids.first, ids.second]) {
          const starts = pictures[id].map((r) => r.split(',')[2]);
          const rows = await one.history(id, 'pictures');
          assert.ok(rows.length >= 2 && rows.every((r) => r.split(',')[1] === starts.at(-1)),
            `only the pictures of their own session: ${JSON.stringify(rows)}`);
        }
        assert.deepEqual(await one.history(ids.first), kim);
        assert.deepEqual(await one.history(ids.second), park);
        assert.deepEqual([await one.people('current'), await two.people('current')], [ids.second, ids.first]);
        assert.deepEqual([...one.errors, ...two.errors], []);
      });
    }
  });
}

// ---- removing a person ---------------------------------------------------------------------

test('a person is removed through 사람 관리 only once their records were downloaded after their last play', { skip: SKIP, timeout: 300000 }, async (t) => {
  const device = await profile(t, SIZES[0]);
  let w = device.w;
  await w.open();
  const kim = [await w.play()];
  const ids = await w.addSecond();
  const park = [await w.play()];
  await w.choose(KIM.name);
  await w.openRecords();
  await w.tap('#people-button');
  await waitFor(() => w.shown('#people-manage'), { what: 'the people\'s list' });
  const row = `#people-rows li[data-person="${ids.second}"]`;
  const refusal = `${row} .people-row-refusal`;
  const removed = async () => !(await w.page.evaluate(async (db) => (await indexedDB.databases()).some((d) => d.name === db),
    await w.people('databaseOf', ids.second)));
  // 지우기, answered yes where the page asks: refused (said on the row, with
  // the download), or done.
  const remove = async () => {
    await w.tap(`${row} .people-row-remove`);
    await waitFor(async () => (await w.shown(refusal)) || w.shown('#people-confirm'), { what: 'an answer to 지우기' });
    if (await w.shown('#people-confirm')) await w.tap('#people-remove-confirm');
    await waitFor(async () => (await w.shown(refusal)) || !(await w.shown(row)), { what: 'refused or removed' });
    return !(await w.shown(row));
  };
  const downloadOnRow = async (rows) => {
    const backup = await w.download(`${row} .people-row-backup`);
    assert.equal(backup.name, `${TITLE} 기록 ${PARK.name} ${today()}.zip`);
    assert.deepEqual(rowsOf(textOf(unzip(backup.file)[SESSIONS_FILE])), rows, `${PARK.name}'s records, not the one playing`);
    await waitFor(async () => (await w.people('list')).find((p) => p.id === ids.second).backedUpAt !== null, { what: 'the backup noted' });
  };

  assert.equal(await remove(), false, 'never downloaded: refused');
  assert.equal(await w.text(`${refusal} p`), `${PARK.name} 님의 기록을 마지막으로 하신 뒤에 아직 내려받지 않으셔서 지울 수 없습니다. 먼저 기록을 내려받아 주세요.`);
  await downloadOnRow(park);

  // Played again in another window after the download: refused again.
  const other = await device.newWindow();
  await other.open();
  await other.choose(PARK.name);
  park.push(await other.play());
  await other.page.close();
  assert.equal(await remove(), false, 'played since the download: refused');
  assert.deepEqual(await w.history(ids.second), park, 'and the history kept');

  await downloadOnRow(park);
  assert.equal(await remove(), true, 'downloaded after the last play: removed');
  assert.equal(await w.text('#people-manage-message'), `${PARK.name} 님의 기록을 이 기기에서 지웠습니다.`);
  await waitFor(removed, { what: `${PARK.name}'s database deleted` });
  assert.deepEqual((await w.people('list')).map((p) => p.id), [ids.first]);
  assert.deepEqual(await w.history(ids.first), kim, 'the other one\'s history kept');
  await w.tap('#people-manage-close');
  await w.closeRecords();
  // One person again: the page as it was, and a new visit asks nothing.
  assert.equal(await w.shown('#person-now'), false);
  w = await visitAgain(device, w);
  assert.equal(await w.shown('#people-ask'), false);
  kim.push(await w.play());
  assert.deepEqual(await w.history(ids.first), kim);
  assert.deepEqual(w.errors, []);
});

// ---- the people's list ---------------------------------------------------------------------

test('사람 관리 with the real registry: a new name, hidden from the question, and asked after every session', { skip: SKIP, timeout: 300000 }, async (t) => {
  const device = await profile(t, SIZES[0]);
  let w = device.w;
  await w.open();
  const kim = [await w.play()];
  const ids = await w.addSecond();
  const park = [await w.play()];
  const rowOf = (id) => `#people-rows li[data-person="${id}"]`;
  const openList = async () => {
    await w.openRecords();
    await w.tap('#people-button');
    await waitFor(() => w.shown('#people-manage'), { what: 'the people\'s list' });
  };
  const closeList = async () => {
    await w.tap('#people-manage-close');
    await w.closeRecords();
  };
  const NEW_NAME = '김영희 할머니';
  await openList();
  await w.tap(`${rowOf(ids.first)} .people-row-buttons button:nth-child(1)`);
  await waitFor(async () => (await w.text('#people-form-title')) === '이름과 그림 바꾸기', { what: 'the form' });
  await w.fillPerson({ name: NEW_NAME, mark: MARKS[6] });
  await waitFor(async () => (await w.text(`${rowOf(ids.first)} .people-row-name`)) === `${NEW_NAME} 님`, { what: 'the new name' });
  await w.tap(`${rowOf(ids.second)} .people-row-buttons button:nth-child(2)`);
  await waitFor(async () => /질문에 나오지 않습니다/.test(await w.text(rowOf(ids.second))), { what: 'hidden' });
  assert.deepEqual((await w.people('list')).map((p) => [p.id, p.name, p.mark, p.hidden]).sort(),
    [[ids.first, NEW_NAME, MARKS[6], false], [ids.second, PARK.name, PARK.mark, true]].sort(), 'as the registry keeps them');
  await closeList();

  // A new visit: the one not hidden plays, asked nothing.
  w = await visitAgain(device, w);
  assert.equal(await w.shown('#people-ask'), false, 'one person to choose from: no question');
  assert.equal(await w.text('#person-now-text'), `${NEW_NAME} 님 차례입니다.`);
  kim.push(await w.play());
  await w.openRecords();
  const backup = await w.download('#backup-button');
  assert.equal(backup.name, `${TITLE} 기록 ${NEW_NAME} ${today()}.zip`);
  assert.deepEqual(JSON.parse(textOf(unzip(backup.file)['backup.json'])).person, { id: ids.first, name: NEW_NAME, mark: MARKS[6] });
  await w.closeRecords();

  // Shown again, and the centre's setting: asked after every session, in
  // this window and in one opened after.
  await openList();
  await w.tap(`${rowOf(ids.second)} .people-row-buttons button:nth-child(2)`);
  await waitFor(async () => !/질문에 나오지 않습니다/.test(await w.text(rowOf(ids.second))), { what: 'shown again' });
  await w.tap('#people-ask-every');
  await waitFor(() => w.people('askEverySession'), { what: 'the setting kept' });
  await closeList();
  kim.push(await w.play());
  await waitFor(() => w.shown('#people-ask'), { what: 'the question after the session' });
  assert.deepEqual(await w.tiles(), [`${NEW_NAME} 님`, `${PARK.name} 님`]);
  await w.choose(PARK.name);
  park.push(await w.play());
  await waitFor(() => w.shown('#people-ask'), { what: 'the question after the next session' });
  const other = await device.newWindow();
  await other.open();
  await other.choose(NEW_NAME);
  kim.push(await other.play());
  await waitFor(() => other.shown('#people-ask'), { what: 'the other window asking after its session' });
  assert.deepEqual(await w.history(ids.first), kim);
  assert.deepEqual(await w.history(ids.second), park);
  assert.deepEqual([...w.errors, ...other.errors], []);
});

// ---- axe-core and screenshots ---------------------------------------------------------------

test('the question, the menu of two people, the records panel and the people\'s list: axe-clean, with screenshots', { skip: SKIP, timeout: 300000 }, async (t) => {
  const device = await profile(t, SIZES[0]);
  let w = device.w;
  await w.open();
  await w.addSecond();
  await w.play();
  w = await visitAgain(device, w);
  fs.mkdirSync(SHOTS, { recursive: true });
  const look = async (name, checked) => {
    for (const [width, height] of [[360, 780], [768, 1024], [1280, 800]]) {
      await w.page.setViewportSize({ width, height });
      await w.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      await w.page.screenshot({ path: path.join(SHOTS, `${name}-${width}x${height}.png`) });
      if (checked) {
        const violations = await axeViolations(w.page);
        assert.deepEqual(violations, [], `${name} at ${width}x${height}: ${describeViolations(violations)}`);
      }
    }
    await w.page.setViewportSize(SIZES[0].viewport);
  };
  await waitFor(() => w.shown('#people-ask'), { what: 'the question' });
  await look('question', true);
  await w.choose(KIM.name);
  await look('menu', true);
  await w.openRecords();
  await look('records', true);
  await w.tap('#people-button');
  await waitFor(() => w.shown('#people-manage'), { what: 'the people\'s list' });
  await look('people', true);
  assert.deepEqual(w.errors, []);
});
