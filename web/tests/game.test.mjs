// Game tests: the real browser build in build/web/ (made by `make web-build`),
// driven through the host page as a player would. Skipped when the build is
// not there.
//
// Before the game starts, an init script wraps the page's __lumenGameUi so
// that every text given to setState is kept, focusCanvas() calls are
// counted, and a test can slip an action in ahead of the page's own.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  BUILD_WEB_DIR, REPO_DIR, startServer, launchBrowser, axeViolations, describeViolations, screenshot, waitFor,
  shownTexts, missingCharacters, storedLog, inRecords,
} from './helpers.mjs';

const GAME_SCRIPT = path.join(BUILD_WEB_DIR, 'orchard_44.js');
const BUILT = fs.existsSync(GAME_SCRIPT);
const SKIP = BUILT ? false : `no browser build: ${path.relative(REPO_DIR, GAME_SCRIPT)} is missing (make web-build)`;

const MENU_TEXT = '{"menuVisible": true, "hudVisible": false, "modalVisible": false, "blockPointer": true, ' +
  '"leftLines": [], "rightLines": [], "centerLine": "", "contentBlocks": [], "toastText": "", ' +
  '"modalKicker": "", "modalTitle": "", "modalBody": "", "modalLines": [], "primaryAction": "", ' +
  '"primaryLabel": "", "secondaryAction": "", "secondaryLabel": "", "phase": ""}';
const INSTRUCTION = '이 그림이 나오면 눌러 주세요.\n준비되면 화면을 누르세요.';
const LOG_HEADER = 'game,status,started_at,ended_at,duration_seconds,language,levels_cleared,' +
  'correct_actions,wrong_actions,hints_used,restarts,score';
// A level is 12 pictures of 75 frames, about 15 s at 60 frames a second;
// a slow machine runs fewer frames a second and so takes longer.
const LEVEL_TIMEOUT = 120000;

function recorder() {
  const rec = window.__rec = { states: [], focusCalls: 0, consumeCalls: 0, inject: [] };
  let ui;
  Object.defineProperty(window, '__lumenGameUi', {
    configurable: true,
    get() { return ui; },
    set(v) {
      if (v && typeof v === 'object' && !v.__wrapped) {
        const setState = v.setState;
        const consumeAction = v.consumeAction;
        const focusCanvas = v.focusCanvas;
        v.setState = function (text) { rec.states.push(String(text)); return setState.call(this, text); };
        v.consumeAction = function () {
          rec.consumeCalls += 1;
          return rec.inject.length > 0 ? rec.inject.shift() : consumeAction.call(this);
        };
        v.focusCanvas = function () { rec.focusCalls += 1; return focusCanvas.call(this); };
        v.__wrapped = true;
      }
      ui = v;
    },
  });
}

let server;

before(async () => {
  if (BUILT) server = await startServer(BUILD_WEB_DIR);
});

after(async () => {
  await server?.close();
});

// One fresh browser profile per test, so the session log starts empty.
async function openGame(t) {
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const { page } = browser;
  await page.addInitScript(recorder);
  await page.goto(server.url + 'index.html');
  const game = new Game(page, browser);
  await game.waitState((s) => s.menuVisible, 'the menu', 60000);
  return game;
}

class Game {
  constructor(page, browser) {
    this.page = page;
    this.browser = browser;
  }

  rec() {
    return this.page.evaluate(() => ({ ...window.__rec, inject: window.__rec.inject.length }));
  }

  async lastText() {
    return this.page.evaluate(() => window.__rec.states[window.__rec.states.length - 1]);
  }

  async last() {
    const text = await this.lastText();
    return text === undefined ? undefined : JSON.parse(text);
  }

  async waitState(pred, what, timeout = 20000) {
    return waitFor(async () => {
      const s = await this.last();
      return s !== undefined && pred(s) ? s : null;
    }, { timeout, what, describe: () => this.lastText() });
  }

  // Waits until the game has taken `n` more actions (one per frame).
  async frames(n = 3) {
    const start = (await this.rec()).consumeCalls;
    await waitFor(async () => (await this.rec()).consumeCalls >= start + n, { what: `${n} frames` });
  }

  // Slips the actions in, one per frame, and returns what changed afterwards.
  async injectUnchanged(actions) {
    const before = await this.rec();
    await this.page.evaluate((a) => window.__rec.inject.push(...a), actions);
    await waitFor(async () => (await this.rec()).inject === 0, { what: 'the game to take the actions' });
    await this.frames(3);
    const after = await this.rec();
    assert.equal(after.states.length, before.states.length,
      `${actions.join(', ')} changed the state: ${after.states.slice(before.states.length).join('\n')}`);
    assert.equal(after.focusCalls, before.focusCalls, `${actions.join(', ')} focused the canvas`);
  }

  async click(selector) {
    await this.page.click(selector);
  }

  async readLog() {
    return storedLog(this.page);
  }

  async expectAccessible(name) {
    const violations = await axeViolations(this.page);
    assert.deepEqual(violations, [], `${name}: ${describeViolations(violations)}`);
    await screenshot(this.page, `game-${name}`);
  }

  // Plays a level that is in its ready phase: begins it with Space and then
  // presses Space once on each picture when `pressEach`, else never.
  async playLevel({ pressEach }) {
    await this.page.keyboard.press('Space');
    const running = (s) => s.hudVisible && s.phase === 'running' && s.contentBlocks.length === 1 &&
      s.contentBlocks[0].text.startsWith('찾는 그림: ');
    await this.waitState(running, 'the running phase');
    const pressed = new Set();
    const end = Date.now() + LEVEL_TIMEOUT;
    for (;;) {
      const s = await this.last();
      if (s.modalVisible) return s;
      if (pressEach && running(s) && !pressed.has(s.leftLines[1])) {
        pressed.add(s.leftLines[1]);
        await this.page.keyboard.press('Space');
      }
      if (Date.now() > end) throw new Error(`the level did not end; last state ${JSON.stringify(s)}`);
      await new Promise((r) => setTimeout(r, 40));
    }
  }
}

function assertLevelComplete(s, lines) {
  assert.deepEqual(
    { kicker: s.modalKicker, title: s.modalTitle, lines: s.modalLines, primary: [s.primaryAction, s.primaryLabel],
      secondary: [s.secondaryAction, s.secondaryLabel], menu: s.menuVisible, hud: s.hudVisible, block: s.blockPointer },
    { kicker: 'ROUND CLEAR', title: '단계를 마쳤습니다', lines, primary: ['next', '다음 단계'],
      secondary: ['menu', '메인으로'], menu: false, hud: false, block: true });
}

describe('the browser build', () => {
  test('menu, start, a level without presses, and on to level 2', { skip: SKIP }, async (t) => {
    const game = await openGame(t);
    const { page } = game;

    // The menu, exactly as the game hands it over.
    let rec = await game.rec();
    assert.equal(rec.states[0], MENU_TEXT);
    assert.equal(await game.lastText(), MENU_TEXT);
    assert.equal(await page.isVisible('#start-button'), true);
    await game.expectAccessible('menu');

    // The page's own font file came with the build and the browser takes it.
    const font = await page.evaluate(async () => {
      const faces = await document.fonts.load('800 30px "Lumen Fallback Gothic"', '그림 파수꾼').catch(() => []);
      return faces.map((f) => f.status);
    });
    assert.deepEqual(font, ['loaded'], 'fonts/page-font.ttf loads');

    // Nothing but "start" moves the menu, and presses on the page outside
    // its buttons do not reach the game.
    await game.injectUnchanged(['next', 'menu', 'restart', 'bogus']);
    const m = await page.evaluate(() => ({ ...window.__lumenCanvasMetrics }));
    await page.touchscreen.tap(m.left + m.width * 0.03, m.top + m.height * 0.96);
    await page.mouse.click(m.left + m.width * 0.97, m.top + m.height * 0.04);
    await game.frames(5);
    assert.equal((await game.rec()).states.length, rec.states.length, 'presses beside the menu change nothing');

    // The I key opens the guide; its button leads back to the menu without
    // a session having been opened.
    await page.keyboard.press('i');
    const guide = await game.waitState((s) => s.modalVisible, 'the guide');
    assert.deepEqual(
      [guide.modalKicker, guide.modalTitle, guide.modalBody, guide.modalLines, guide.primaryAction,
        guide.primaryLabel, guide.secondaryAction, guide.secondaryLabel, guide.blockPointer, guide.menuVisible],
      ['GUIDE', '게임 안내', '메인으로 돌아가기 버튼이나 Esc 키로 빠져나올 수 있습니다.', [], 'menu', '메인으로', '', '', true, false]);
    assert.equal(await page.isVisible('#modal-secondary'), false);
    await game.expectAccessible('license');
    await game.injectUnchanged(['start', 'next', 'restart']);
    await game.click('#modal-primary');
    await game.waitState((s) => s.menuVisible, 'the menu after the guide');
    assert.equal(await game.lastText(), MENU_TEXT);
    assert.equal(await game.readLog(), null, 'the guide opens no session');
    rec = await game.rec();

    // Start: level 1 in its ready phase, with the instruction box.
    await game.click('#start-button');
    const ready = await game.waitState((s) => s.hudVisible && s.phase === 'ready', 'level 1 ready');
    assert.deepEqual(ready.contentBlocks, [{
      x: 310, y: 634, w: 820, h: 147, text: INSTRUCTION, fontSize: 49, fontWeight: 800, color: '#2e363e',
      paddingX: 14, paddingY: 8, lineHeight: 1.25,
    }]);
    assert.deepEqual([ready.leftLines, ready.centerLine, ready.rightLines],
      [['단계 1', '장 1 / 12'], '이 그림이 나오면 누르세요.', ['맞춘 수 0']]);
    assert.equal(ready.menuVisible || ready.modalVisible || ready.blockPointer, false);
    assert.equal((await game.rec()).focusCalls, rec.focusCalls + 1, 'the game focused the canvas after "start"');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'canvas');
    assert.deepEqual(await page.$$eval('#blocks > .block', (els) => els.map((e) => e.textContent)), [INSTRUCTION]);
    await game.expectAccessible('level1-ready');

    // Page actions do not act during play ("menu" leaves a level before its
    // pictures begin: see tablet.test.mjs).
    await game.injectUnchanged(['start', 'next', 'restart']);

    // No press at all: every target is missed.
    const done = await game.playLevel({ pressEach: false });
    assertLevelComplete(done, ['맞게 누른 것 0 / 4', '놓친 것 4 · 잘못 누른 것 0']);
    assert.deepEqual(await page.$$eval('#modal-lines > li', (els) => els.map((e) => e.textContent)),
      ['맞게 누른 것 0 / 4', '놓친 것 4 · 잘못 누른 것 0']);
    await game.expectAccessible('level1-complete');
    await game.injectUnchanged(['start', 'restart', 'bogus']);

    // "next" starts level 2 in its ready phase.
    const focusBefore = (await game.rec()).focusCalls;
    await game.click('#modal-primary');
    const level2 = await game.waitState((s) => s.hudVisible, 'level 2 ready');
    assert.deepEqual(level2.leftLines, ['단계 2', '장 1 / 12']);
    assert.equal(level2.contentBlocks[0].text, INSTRUCTION);
    assert.equal((await game.rec()).focusCalls, focusBefore + 1);
  });

  test('a level pressed on every picture, then back to the menu with a "stopped" row that lasts', { skip: SKIP }, async (t) => {
    const game = await openGame(t);
    const { page } = game;
    assert.equal(await game.readLog(), null, 'a fresh profile has no log');

    await game.click('#start-button');
    await game.waitState((s) => s.hudVisible, 'level 1 ready');
    const done = await game.playLevel({ pressEach: true });
    assertLevelComplete(done, ['맞게 누른 것 4 / 4', '놓친 것 0 · 잘못 누른 것 8']);

    await game.click('#modal-secondary');
    await game.waitState((s) => s.menuVisible, 'the menu');
    assert.equal(await game.lastText(), MENU_TEXT);

    const rowPattern = /^orchard_44_sustained_attention,stopped,\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d,\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d,\d+,ko,0,4,8,0,0,4$/;
    const checkLog = (text) => {
      assert.ok(text, 'the log exists');
      assert.ok(text.endsWith('\r\n'), 'records end with CR LF');
      const records = text.split('\r\n').slice(0, -1);
      assert.equal(records[0], LOG_HEADER);
      assert.equal(records.length, 2, `one row: ${JSON.stringify(records)}`);
      assert.match(records[1], rowPattern);
    };
    const logText = await waitFor(() => game.readLog(), { what: 'the row in the store' });
    checkLog(logText);

    // After a reload the row is still there: the page keeps it in IndexedDB.
    await page.evaluate(() => { window.__rec.states = []; });
    await page.reload();
    await game.waitState((s) => s.menuVisible, 'the menu after reload', 60000);
    const reloaded = await waitFor(() => game.readLog(), { timeout: 20000, what: 'the log after reload' });
    checkLog(reloaded);
    assert.equal(reloaded, logText);

    // And it can be downloaded from the menu's 기록 옮기기.
    const [download] = await inRecords(page, () => Promise.all([page.waitForEvent('download'), game.click('#download-button')]));
    assert.equal(download.suggestedFilename(), 'orchard_44_sustained_attention_sessions.csv');
    assert.equal(fs.readFileSync(await download.path(), 'utf8'), logText);
    await screenshot(page, 'game-menu-log-downloaded');
  });

  test('a finger press on the canvas counts as a press', { skip: SKIP }, async (t) => {
    const game = await openGame(t);
    const { page } = game;
    const start = await page.locator('#start-button').boundingBox();
    await page.touchscreen.tap(start.x + start.width / 2, start.y + start.height / 2);
    await game.waitState((s) => s.hudVisible && s.contentBlocks[0]?.text === INSTRUCTION, 'level 1 ready');

    const m = await page.evaluate(() => ({ ...window.__lumenCanvasMetrics }));
    const rect = await page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height };
    });
    for (const k of Object.keys(rect)) assert.ok(Math.abs(m[k] - rect[k]) < 0.01, `metrics ${k}`);

    // A tap in the middle of the board begins the pictures.
    const x = m.left + m.width * 0.5;
    const y = m.top + m.height * 0.5;
    await page.touchscreen.tap(x, y);
    const running = await game.waitState(
      (s) => s.hudVisible && s.phase === 'running' && s.contentBlocks[0]?.text.startsWith('찾는 그림: '), 'the running phase');
    assert.equal(running.contentBlocks[0].y, 812);
    const after = await page.evaluate(() => ({ ...window.__lumenCanvasMetrics }));
    assert.ok(Math.abs(after.clientX - x) < 0.5 && Math.abs(after.clientY - y) < 0.5, 'the contact point is published');
    await game.expectAccessible('level1-running');
  });

  test('the page font of the build has every character the game and the page showed', { skip: SKIP }, () => {
    const font = path.join(BUILD_WEB_DIR, 'fonts', 'page-font.ttf');
    assert.ok(fs.existsSync(font), `${path.relative(REPO_DIR, font)} is part of the build`);
    assert.ok(shownTexts.length > 0, 'the tests above saw some text');
    assert.equal(missingCharacters(font, shownTexts.join('\n')), '');
  });
});
