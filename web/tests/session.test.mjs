// The session across the page's own ends, on the real browser build in
// build/web/: a reload or a closed tab mid-round keeps the session as one
// "stopped" row with the rows of the pictures it showed, a game that fails
// says so and offers a reload, and a held key acts once. Skipped when the
// build is not there.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import {
  BUILD_WEB_DIR, REPO_DIR, startServer, launchBrowser, waitFor, screenshot, readabilityProblems, storedLog, rowsOf,
} from './helpers.mjs';

const BUILT = fs.existsSync(path.join(BUILD_WEB_DIR, 'orchard_44.js'));
const SKIP = BUILT ? false : `no browser build in ${path.relative(REPO_DIR, BUILD_WEB_DIR)} (make web-build)`;

const LOG_HEADER = 'game,status,started_at,ended_at,duration_seconds,language,levels_cleared,' +
  'correct_actions,wrong_actions,hints_used,restarts,score';
const STOPPED = '게임이 멈췄습니다. 페이지를 새로 고쳐 주세요.';
const LEVEL_TIMEOUT = 120000;

// Before the page's scripts: every state text the game hands over is kept in
// window.__states, the game notes its passes in window.__lumenPassLog, and
// drawing through WebGL or a 2D canvas throws once window.__breakDrawing is
// set.
function watch() {
  window.__states = [];
  window.__lumenPassLog = [];
  let ui;
  Object.defineProperty(window, '__lumenGameUi', {
    configurable: true,
    get() { return ui; },
    set(v) {
      if (v && typeof v === 'object' && !v.__watched) {
        const setState = v.setState;
        v.setState = function (text) { window.__states.push(String(text)); return setState.call(this, text); };
        v.__watched = true;
      }
      ui = v;
    },
  });
  const protos = [window.WebGLRenderingContext, window.WebGL2RenderingContext, window.CanvasRenderingContext2D]
    .filter(Boolean).map((c) => c.prototype);
  for (const proto of protos) {
    for (const name of ['clear', 'drawArrays', 'drawElements', 'putImageData', 'drawImage']) {
      const original = proto[name];
      if (typeof original !== 'function') continue;
      proto[name] = function (...args) {
        if (window.__breakDrawing) throw new Error('drawing failed');
        return original.apply(this, args);
      };
    }
  }
}

let server;
before(async () => { if (BUILT) server = await startServer(BUILD_WEB_DIR); });
after(async () => { await server?.close(); });

class Tab {
  constructor(page) { this.page = page; }

  async last() {
    const text = await this.page.evaluate(() => window.__states.at(-1));
    return text === undefined ? undefined : JSON.parse(text);
  }

  async waitState(pred, what, timeout = 20000) {
    return waitFor(async () => {
      const s = await this.last();
      return s !== undefined && pred(s) ? s : null;
    }, { timeout, what, describe: async () => JSON.stringify(await this.last()) });
  }

  async readLog(kind = 'sessions') {
    return storedLog(this.page, kind);
  }

  // The game's passes so far, counted in its pass log.
  passes() {
    return this.page.evaluate(() => window.__lumenPassLog.filter((x) => x > 0).length);
  }

  // Lets the game run `n` more passes, however long the machine takes: a key
  // or a press that reached the page before has then been taken by the game
  // (each callback reads the input first), an action sent by a button too
  // (one a pass), and the state after it handed over.
  async runPasses(n = 3) {
    const start = await this.passes();
    await waitFor(async () => (await this.passes()) >= start + n, { what: `${n} passes of the game`, timeout: 60000 });
  }

  // Starts level 1, begins its pictures and presses Space on the first two
  // pictures. Returns the counters the row must hold: [hits, false presses].
  async startAndPressTwice() {
    await this.page.click('#start-button');
    await this.waitState((s) => s.hudVisible, 'level 1 ready');
    await this.page.keyboard.press('Space');
    const running = (s) => s.hudVisible && s.contentBlocks[0]?.text.startsWith('찾는 그림: ');
    const first = await this.waitState(running, 'the running phase');
    await this.page.keyboard.press('Space');
    const second = await this.waitState((s) => running(s) && s.leftLines[1] !== first.leftLines[1], 'the next picture');
    await this.page.keyboard.press('Space');
    await this.runPasses();
    const s = await this.last();
    assert.equal(s.leftLines[1], second.leftLines[1], 'both presses fell on their pictures');
    const hits = Number(/^맞춘 수 (\d+)$/.exec(s.rightLines[0])[1]);
    return [hits, 2 - hits];
  }
}

async function open(page) {
  await page.goto(server.url + 'index.html');
  const tab = new Tab(page);
  await tab.waitState((s) => s.menuVisible, 'the menu', 60000);
  return tab;
}

async function launch(t, options = {}) {
  const browser = await launchBrowser(options);
  t.after(() => browser.close());
  await browser.context.addInitScript(watch);
  return browser;
}

function assertOneStoppedRow(text, [hits, falses]) {
  assert.ok(text, 'the log exists');
  const records = text.split('\r\n');
  assert.equal(records.pop(), '', 'records end with CR LF');
  assert.equal(records[0], LOG_HEADER);
  assert.equal(records.length, 2, `exactly one row: ${JSON.stringify(records)}`);
  assert.match(records[1], new RegExp('^orchard_44_sustained_attention,stopped,(\\d{4}-\\d\\d-\\d\\dT[\\d:]{8}),' +
    `(\\d{4}-\\d\\d-\\d\\dT[\\d:]{8}),\\d+,ko,0,${hits},${falses},0,0,0$`));
}

// The log after the menu of a fresh load shows, read once the store has
// settled: it was opened and read (its id is told only then), and no window's
// journal is left, which holds rows until the store has them (the journal a
// window that is gone left behind is removed once it was taken in; this
// window at its menu has none).
async function logAfterLoad(tab, kind = 'sessions') {
  await waitFor(() => tab.readLog('sessions'), { what: 'the stored log' });
  await tab.page.evaluate(() => window.Module.lumenLogStore.deviceId());
  const journals = () => tab.page.evaluate(() => Object.keys(localStorage).filter((k) => k.includes('.journal.')));
  await waitFor(async () => (await journals()).length === 0,
    { what: 'the journals taken in', describe: async () => JSON.stringify(await journals()) });
  return tab.readLog(kind);
}

// The per-picture rows of the one session in `sessions`: one for every
// picture it showed, in order, each once, with the presses the session counted.
function assertPictureRows(pictures, sessions, [hits, falses]) {
  const [session] = rowsOf(sessions);
  const started = session.split(',')[2];
  const rows = rowsOf(pictures).map((r) => r.split(','));
  assert.ok(rows.length >= 2, `the pictures shown: ${JSON.stringify(rows)}`);
  rows.forEach((r, i) => {
    assert.equal(r[1], started, 'joined to the session row');
    assert.equal(r[10].slice(0, 19), started, 'its session to the microsecond');
    assert.equal(r[10], rows[0][10], 'one session');
    assert.deepEqual([r[2], r[3]], ['1', String(i + 1)], 'level 1, every position once, in order');
    assert.match(r[9], /^\d+$/, 'every picture shown has its time on screen');
  });
  assert.equal(rows.filter((r) => r[7] === 'hit').length, hits);
  assert.equal(rows.filter((r) => r[7] === 'false_press').length, falses);
}

describe('the session across the page going away', () => {
  test('a reload mid-round leaves one "stopped" row with the counters of that moment', { skip: SKIP }, async (t) => {
    const { page } = await launch(t);
    let tab = await open(page);
    const counters = await tab.startAndPressTwice();
    await page.reload();
    tab = await open(page);
    const log = await logAfterLoad(tab);
    assertOneStoppedRow(log, counters);
    await page.reload();
    tab = await open(page);
    assert.equal(await logAfterLoad(tab), log, 'a further reload keeps the one row');
  });

  // Closed, the tab finishes the session as it goes; crashed, it is told
  // nothing, and its journal holds what leaving at its last activity writes.
  for (const end of ['closed', 'crashed']) {
    test(`a tab ${end} mid-round leaves one "stopped" row with the rows of the pictures it showed`, { skip: SKIP }, async (t) => {
      const { context, page } = await launch(t);
      const counters = await (await open(page)).startAndPressTwice();
      if (end === 'closed') {
        await page.close();
      } else {
        const cdp = await context.newCDPSession(page);
        const crashed = page.waitForEvent('crash');
        cdp.send('Page.crash').catch(() => {});  // answered only once the browser closes
        await crashed;
      }
      const next = await context.newPage();
      let tab = await open(next);
      const log = await logAfterLoad(tab);
      assertOneStoppedRow(log, counters);
      const pictures = await tab.readLog('pictures');
      assertPictureRows(pictures, log, counters);
      await next.reload();
      tab = await open(next);
      assert.equal(await logAfterLoad(tab), log);
      assert.equal(await tab.readLog('pictures'), pictures, 'a further load writes nothing twice');
    });
  }

  test('the browser closed mid-round leaves one "stopped" row', { skip: SKIP }, async (t) => {
    const profile = await fsp.mkdtemp(path.join(os.tmpdir(), 'orchard-web-test-'));
    t.after(() => fsp.rm(profile, { recursive: true, force: true }));
    const first = await launchBrowser({ profile });
    await first.context.addInitScript(watch);
    let counters;
    try {
      counters = await (await open(first.page)).startAndPressTwice();
    } finally {
      await first.close();
    }
    const { page } = await launch(t, { profile });
    let tab = await open(page);
    const log = await logAfterLoad(tab);
    assertOneStoppedRow(log, counters);
    await page.reload();
    tab = await open(page);
    assert.equal(await logAfterLoad(tab), log);
  });
});

describe('a game that fails', () => {
  async function expectStoppedNotice(page, shot) {
    await waitFor(() => page.evaluate(() => !document.getElementById('notice').hidden &&
      !document.getElementById('notice-reload').hidden), { what: 'the stopped notice', timeout: 30000 });
    assert.equal(await page.textContent('#notice-text'), STOPPED);
    assert.equal(await page.textContent('#notice-reload'), '다시 불러오기');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'notice-reload', 'the reload button has the focus');
    assert.equal(await page.evaluate(() => ['stage', 'menu', 'modal-backdrop']
      .every((id) => document.getElementById(id).inert)), true, 'nothing behind the notice can be reached');
    assert.deepEqual(await readabilityProblems(page), []);
    await screenshot(page, shot);
  }

  test('mid-round shows the stopped notice, whose button loads the game again with the session kept', { skip: SKIP }, async (t) => {
    const { page } = await launch(t);
    const tab = await open(page);
    const counters = await tab.startAndPressTwice();
    await page.evaluate(() => { window.__breakDrawing = true; });
    await expectStoppedNotice(page, 'session-stopped-notice');
    await Promise.all([page.waitForEvent('load'), page.keyboard.press('Enter')]);
    const next = await open(page);
    assertOneStoppedRow(await logAfterLoad(next), counters);
  });

  test('at start-up shows the stopped notice', { skip: SKIP }, async (t) => {
    const { context, page } = await launch(t);
    await context.addInitScript(() => { window.__breakDrawing = true; });
    await page.goto(server.url + 'index.html');
    await expectStoppedNotice(page, 'session-stopped-at-start');
  });

  test('in a browser without WebAssembly exception handling says to update it, fetching no game code', { skip: SKIP }, async (t) => {
    const browser = await launch(t);
    const { context, page } = browser;
    await context.addInitScript(() => {
      WebAssembly.validate = () => false;
      window.__workers = 0;
      const register = ServiceWorkerContainer.prototype.register;
      ServiceWorkerContainer.prototype.register = function (...args) {
        window.__workers += 1;
        return register.apply(this, args);
      };
    });
    const before = server.requests.length;
    // Past the page's load: every script of the page has run, and what the
    // page itself puts in was fetched; the worker would be registered now.
    await page.goto(server.url + 'index.html', { waitUntil: 'load' });
    await waitFor(() => page.evaluate(() => !document.getElementById('notice').hidden &&
      document.getElementById('notice').classList.contains('failed')), { what: 'the notice' });
    assert.equal(await page.textContent('#notice-text'),
      '이 브라우저에서는 게임을 열 수 없습니다. 브라우저를 최신 버전으로 업데이트한 뒤 다시 열어 주세요.');
    assert.equal(await page.isHidden('#notice-reload'), true, 'loading the page again would not help');
    assert.equal(await page.evaluate(() => ['stage', 'menu', 'modal-backdrop']
      .every((id) => document.getElementById(id).inert)), true, 'nothing behind the notice can be reached');
    // The game's program fetches its WebAssembly and data, and its import the
    // records module: where the program never ran, none of them comes.
    const gameFiles = ['/orchard_44.js', '/orchard_44.wasm', '/orchard_44.data', '/records.js'];
    assert.deepEqual(server.requests.slice(before).filter((p) => gameFiles.includes(p)), [], 'no game file is fetched');
    assert.deepEqual(await page.evaluate(() => ({
      program: [...document.scripts].filter((s) => /orchard_44\.js/.test(s.src)).length,
      preloaded: document.querySelectorAll('link[rel="preload"][href*="orchard_44"]').length,
      ran: typeof window.Module.lumenLogStore,
      workers: window.__workers,
    })), { program: 0, preloaded: 0, ran: 'undefined', workers: 0 }, 'the program is never put in the page, nor kept offline');
    assert.deepEqual(browser.pageErrors, []);
    assert.deepEqual(await readabilityProblems(page), []);
    await screenshot(page, 'browser-too-old');
  });

  test('when the runtime aborts shows the stopped notice', { skip: SKIP }, async (t) => {
    const { page } = await launch(t);
    await open(page);
    await page.evaluate(() => { try { window.abort(); } catch (e) { /* the abort throws on */ } });
    await expectStoppedNotice(page, 'session-stopped-abort');
  });
});

describe('a held key', () => {
  // Holds Enter on the focused button: one press, then the browser's repeats.
  async function holdEnter(page) {
    await page.keyboard.down('Enter');
    for (let i = 0; i < 4; i++) {
      await new Promise((r) => setTimeout(r, 80));
      await page.keyboard.down('Enter');  // sent as a repeat: the key is still down
    }
    await page.keyboard.up('Enter');
  }

  async function playOut(tab) {
    await tab.page.keyboard.press('Space');
    return tab.waitState((s) => s.modalVisible, 'the end of the round', LEVEL_TIMEOUT);
  }

  test('acts once on each button it is held on', { skip: SKIP }, async (t) => {
    const { page } = await launch(t);
    const tab = await open(page);
    const focused = () => page.evaluate(() => document.activeElement.id);

    // The guide's "메인으로": the menu, and its start button is not pressed.
    await page.keyboard.press('i');
    await tab.waitState((s) => s.modalVisible, 'the guide');
    assert.equal(await focused(), 'modal-primary');
    await holdEnter(page);
    await tab.waitState((s) => s.menuVisible, 'the menu');
    await tab.runPasses();
    assert.equal((await tab.last()).menuVisible, true, 'the repeats did not start a game');

    // The start button: level 1 waits in its ready phase.
    assert.equal(await focused(), 'start-button');
    await holdEnter(page);
    await tab.waitState((s) => s.hudVisible, 'level 1 ready');
    await tab.runPasses();
    assert.equal((await tab.last()).contentBlocks[0]?.text.startsWith('찾는 그림: '), false, 'the pictures did not begin');

    // "다음 단계": level 2 waits in its ready phase.
    await playOut(tab);
    assert.equal(await focused(), 'modal-primary');
    await holdEnter(page);
    await tab.waitState((s) => s.hudVisible && s.leftLines[0] === '단계 2', 'level 2 ready');
    await tab.runPasses();
    assert.equal((await tab.last()).contentBlocks[0]?.text.startsWith('찾는 그림: '), false, 'the pictures did not begin');

    // "메인으로" after a round: the menu stays, with one row for the session.
    await playOut(tab);
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'modal-secondary');
    await holdEnter(page);
    await tab.waitState((s) => s.menuVisible, 'the menu');
    await tab.runPasses();
    assert.equal((await tab.last()).menuVisible, true, 'the repeats did not start a game');
    const log = await waitFor(() => tab.readLog(), { what: 'the row in the store' });
    assert.equal(rowsOf(log).length, 1);
  });
});
