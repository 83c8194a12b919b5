// The browser build on tablets and phones, in Chromium with touch emulation:
// game time when animation frames come 60, 50 or 30 times a second; playing
// offline after one visit and a new build replacing the cached one; fingers
// in the margins, on the page's buttons and on "그만하기"; and the layout at
// phone, tablet and desktop sizes (axe-core, nothing overlapping, no word
// split over two lines, screenshots in build/screenshots/). Skipped when
// build/web/ has no build.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import {
  BUILD_WEB_DIR, REPO_DIR, startServer, launchBrowser, axeViolations, describeViolations, waitFor,
  readabilityProblems, storedLog, rowsOf, brokenWords, gameDialogs,
} from './helpers.mjs';
import { throttleAnimationFrames } from './frame-rate.mjs';

const BUILT = fs.existsSync(path.join(BUILD_WEB_DIR, 'orchard_44.js'));
const SKIP = BUILT ? false : `no browser build in ${path.relative(REPO_DIR, BUILD_WEB_DIR)} (make web-build)`;
const SCREENSHOTS = path.join(REPO_DIR, 'build', 'screenshots');
const LEVEL_TIMEOUT = 120000;
// Level 1: 12 pictures of 75 frames; the first is shown in the pass that
// begins the round, so the round is 899 passes from its first picture.
const LEVEL1_PASSES = [74, ...Array(11).fill(75)];
const FRAME_MS = 1000 / 60;
// The board in the game's 1440 x 900 drawing space.
const BOARD = { x: 270, y: 160, w: 900, h: 640 };

// Before the page's scripts: every state handed over, with its time and the
// length of the game's pass log at that moment, and every touch that reaches
// the canvas.
function recorder() {
  window.__lumenPassLog = [];
  const rec = window.__rec = { states: [], canvasTouches: 0 };
  let ui;
  Object.defineProperty(window, '__lumenGameUi', {
    configurable: true,
    get() { return ui; },
    set(v) {
      if (v && typeof v === 'object' && !v.__wrapped) {
        const setState = v.setState;
        v.setState = function (text) {
          rec.states.push({ t: performance.now(), log: window.__lumenPassLog.length, text: String(text) });
          return setState.call(this, text);
        };
        v.__wrapped = true;
      }
      ui = v;
    },
  });
  document.addEventListener('DOMContentLoaded', () => {
    document.getElementById('canvas').addEventListener('touchstart', () => { rec.canvasTouches += 1; });
  });
}

const isRunning = (s) => s.hudVisible && s.contentBlocks.some((b) => b.text.startsWith('찾는 그림: '));
const isReady = (s) => s.hudVisible && !isRunning(s);
const isRoundEnd = (s) => s.modalVisible && s.primaryAction === 'next';

class Player {
  constructor(page) { this.page = page; }

  async last() {
    return this.page.evaluate(() => {
      const s = window.__rec.states[window.__rec.states.length - 1];
      return s ? JSON.parse(s.text) : null;
    });
  }

  async waitState(pred, what, timeout = 20000) {
    return waitFor(async () => {
      const s = await this.last();
      return s && pred(s) ? s : null;
    }, { timeout, what, describe: async () => JSON.stringify(await this.last()) });
  }

  // The game's passes so far, counted in its pass log.
  passes() {
    return this.page.evaluate(() => window.__lumenPassLog.filter((x) => x > 0).length);
  }

  async frames(n) {
    const start = await this.passes();
    await waitFor(async () => (await this.passes()) >= start + n, { what: `${n} passes` });
  }

  async tap(x, y) { await this.page.touchscreen.tap(x, y); }

  async tapElement(selector) {
    const r = await this.page.locator(selector).boundingBox();
    assert.ok(r, `${selector} is shown`);
    await this.tap(r.x + r.width / 2, r.y + r.height / 2);
  }

  // Points beside and below the canvas, in the bands the page leaves around
  // it; at least one exists at any window shape but the canvas's own.
  async margins() {
    return this.page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      const w = window.innerWidth;
      const h = window.innerHeight;
      const points = [];
      if (h - r.bottom > 8) points.push({ x: w * 0.3, y: (r.bottom + h) / 2, where: 'below' });
      if (r.left > 8) points.push({ x: r.left / 2, y: h * 0.6, where: 'left' });
      if (w - r.right > 8) points.push({ x: (r.right + w) / 2, y: h * 0.4, where: 'right' });
      if (r.top > 8) points.push({ x: w * 0.7, y: r.top / 2, where: 'above' });
      return points;
    });
  }

  // Plays the running round to its end, tapping once on each picture in the
  // margins, by turns below, beside and above the canvas.
  async playByMargins() {
    const points = await this.margins();
    assert.ok(points.length > 0, 'the window leaves a margin');
    const tapped = new Set();
    const end = Date.now() + LEVEL_TIMEOUT;
    for (;;) {
      const s = await this.last();
      if (s.modalVisible) return s;
      if (isRunning(s) && !tapped.has(s.leftLines[1])) {
        const p = points[tapped.size % points.length];
        tapped.add(s.leftLines[1]);
        await this.tap(p.x, p.y);
      }
      if (Date.now() > end) throw new Error(`the level did not end; last state ${JSON.stringify(s)}`);
      await new Promise((r) => setTimeout(r, 40));
    }
  }

  // The session log as the page's store holds it.
  readLog() {
    return storedLog(this.page);
  }
}

async function openPlayer(t, url, { viewport = { width: 1024, height: 768 }, hz = 0 } = {}) {
  const browser = await launchBrowser({ viewport });
  t.after(() => browser.close());
  const { page } = browser;
  await page.addInitScript(recorder);
  if (hz) await page.addInitScript(throttleAnimationFrames, hz);
  await page.goto(url);
  const player = new Player(page);
  player.browser = browser;
  await player.waitState((s) => s.menuVisible, 'the menu', 60000);
  return player;
}

// Waits until the service worker controls the page and keeps this build.
async function waitOffline(page) {
  await page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller) {
      await new Promise((resolve) => navigator.serviceWorker.addEventListener('controllerchange', resolve, { once: true }));
    }
  });
}

// The service worker's caches: name to { file: bytes }.
async function cachedFiles(page) {
  return page.evaluate(async () => {
    const out = {};
    for (const name of await caches.keys()) {
      const cache = await caches.open(name);
      out[name] = {};
      for (const request of await cache.keys()) {
        const body = await (await cache.match(request)).arrayBuffer();
        out[name][new URL(request.url).pathname.slice(1)] = body.byteLength;
      }
    }
    return out;
  });
}

function filesOf(dir) {
  const out = {};
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p);
      else out[path.relative(dir, p).split(path.sep).join('/')] = fs.statSync(p).size;
    }
  };
  walk(dir);
  delete out['sw.js'];
  return out;
}

let server;
before(async () => { if (BUILT) server = await startServer(BUILD_WEB_DIR); });
after(async () => { await server?.close(); });

// What the game counts at each rate, which no machine's speed changes: the
// passes of each picture, and how many passes each callback ran. How long
// the round lasts on the clock is the benchmark's (bench/timing.mjs, at the
// same rates).
describe('game time at any rate of animation frames', () => {
  for (const hz of [60, 50, 30]) {
    test(`${hz} animation frames a second: each picture keeps its passes, the loop running the passes due at each callback`, { skip: SKIP }, async (t) => {
      const player = await openPlayer(t, server.url + 'index.html', { hz });
      const { page } = player;
      assert.equal(await page.evaluate(() => window.__frameRate), hz);
      await player.tapElement('#start-button');
      await player.waitState(isReady, 'level 1 ready');
      await page.keyboard.press('Space');
      await player.waitState(isRoundEnd, 'the end of the round', LEVEL_TIMEOUT);
      const { states, log } = await page.evaluate(() => ({ states: window.__rec.states, log: window.__lumenPassLog }));

      // Each picture begins with the first running state that shows its number.
      const starts = [];
      for (const s of states) {
        const state = JSON.parse(s.text);
        if (isRunning(state) && state.leftLines[1] !== starts[starts.length - 1]?.picture) {
          starts.push({ ...s, picture: state.leftLines[1] });
        }
      }
      const end = states.find((s) => s.t > starts[0].t && isRoundEnd(JSON.parse(s.text)));
      const passesBefore = (s) => log.slice(0, s.log).filter((x) => x > 0).length;
      const pictures = starts.map((s, i) => passesBefore(starts[i + 1] || end) - passesBefore(s));
      assert.deepEqual(pictures, LEVEL1_PASSES, 'each picture keeps its passes');

      // The pass log notes each pass with its callback's time, and a callback
      // that ran none with that time negated: the passes of each callback, in
      // order, with the time the browser gave it.
      const callbacks = [];
      for (const x of log) {
        const at = Math.abs(x);
        if (callbacks.length === 0 || callbacks[callbacks.length - 1].at !== at) callbacks.push({ at, passes: 0 });
        if (x > 0) callbacks[callbacks.length - 1].passes += 1;
      }
      const most = Math.max(...callbacks.map((c) => c.passes));
      const roundMs = end.t - starts[0].t;
      t.diagnostic(`${hz}/s: round ${(roundMs / 1000).toFixed(3)} s, ${callbacks.length} callbacks, at most ${most} passes in one`);
      assert.ok(most <= 4, `a callback ran ${most} passes: after a stall the loop runs four and starts anew`);
      // Callbacks that come less often than the game's 60 passes a second
      // run the passes due since the one before: at 50 a second now and then
      // two, at 30 two. (Whether the round then lasts its 15 s is the bench's.)
      if (hz < 60) {
        assert.ok(callbacks.some((c) => c.passes >= 2), `at ${hz} callbacks a second some callback runs more than one pass`);
      }
      // Nor does the loop run ahead of the time it is given: up to each
      // callback, no more passes than 60 a second of the callbacks' own
      // times since the first (a busy machine only gives it more time).
      let passes = 0;
      for (const c of callbacks) {
        passes += c.passes;
        assert.ok(passes <= (c.at - callbacks[0].at) / FRAME_MS + 2,
          `${passes} passes by ${(c.at - callbacks[0].at).toFixed(0)} ms after the first callback`);
      }
    });
  }
});

describe('installable and offline', () => {
  test('the manifest names the game, its icons and its colours', { skip: SKIP }, async () => {
    const manifest = JSON.parse(fs.readFileSync(path.join(BUILD_WEB_DIR, 'orchard_44.webmanifest'), 'utf8'));
    assert.equal(manifest.name, '그림 파수꾼');
    assert.ok(manifest.short_name && manifest.short_name.length <= 12);
    assert.equal(manifest.orientation, 'landscape');
    assert.ok(['fullscreen', 'standalone'].includes(manifest.display));
    assert.equal(new URL(manifest.start_url, 'https://host/app/').href, 'https://host/app/index.html');
    assert.equal(new URL(manifest.scope, 'https://host/app/').href, 'https://host/app/');
    assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
    assert.match(manifest.background_color, /^#[0-9a-f]{6}$/);
    const icons = manifest.icons.map((i) => `${i.sizes} ${i.purpose}`);
    for (const want of ['192x192 any', '512x512 any', '512x512 maskable']) assert.ok(icons.includes(want), want);
    for (const icon of manifest.icons) {
      const png = fs.readFileSync(path.join(BUILD_WEB_DIR, icon.src));
      assert.equal(`${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`, icon.sizes, icon.src);
    }
  });

  test('after one visit the game starts and plays with no network, and its row persists', { skip: SKIP }, async (t) => {
    const own = await startServer(BUILD_WEB_DIR);
    t.after(() => own.close());
    const player = await openPlayer(t, own.url + 'index.html');
    const { page } = player;
    await waitOffline(page);
    const cached = await cachedFiles(page);
    assert.equal(Object.keys(cached).length, 1, 'one cache');
    assert.deepEqual(Object.values(cached)[0], filesOf(BUILD_WEB_DIR), 'the cache holds every file of the build');

    // No network at all: the server is gone and the browser is offline.
    await own.close();
    await player.browser.context.setOffline(true);
    await page.reload();
    await player.waitState((s) => s.menuVisible, 'the menu offline', 60000);

    await player.tapElement('#start-button');
    await player.waitState(isReady, 'level 1 ready');
    const [below] = await player.margins();
    await player.tap(below.x, below.y);
    await player.waitState(isRunning, 'the pictures, started by a tap below the canvas');
    const done = await player.playByMargins();
    assert.match(done.modalLines[0], /^맞게 누른 것 4 \/ 4$/, 'every target was hit from the margins');
    await player.tapElement('#modal-secondary');
    await player.waitState((s) => s.menuVisible, 'the menu');

    await page.reload();
    await player.waitState((s) => s.menuVisible, 'the menu after an offline reload', 60000);
    const rows = rowsOf(await waitFor(() => player.readLog(), { what: 'the log' }));
    assert.equal(rows.length, 1, rows.join('\n'));
    assert.match(rows[0], /^orchard_44_sustained_attention,stopped,.*,ko,0,4,8,0,0,4$/);
  });

  test("a new build's files replace the cached ones on the next visit", { skip: SKIP }, async (t) => {
    const dir = await fsp.mkdtemp(path.join(os.tmpdir(), 'orchard-build-'));
    t.after(() => fsp.rm(dir, { recursive: true, force: true }));
    await fsp.cp(BUILD_WEB_DIR, dir, { recursive: true });
    const own = await startServer(dir);
    t.after(() => own.close());
    const player = await openPlayer(t, own.url + 'index.html');
    const { page } = player;
    await waitOffline(page);
    const first = Object.keys(await cachedFiles(page));

    // The next build: another page script, the worker stamped anew.
    await fsp.appendFile(path.join(dir, 'lumen', 'touch.js'), "\nwindow.__buildMark = 'next';\n");
    execFileSync(path.join(REPO_DIR, 'tools', 'make-web-app'), ['--stamp', dir]);
    await page.goto(own.url + 'index.html');
    // The page runs the old build until the new worker has the whole new set,
    // then moves to it by itself while the menu shows.
    await waitFor(() => page.evaluate(() => window.__buildMark === 'next').catch(() => false),
      { timeout: 60000, what: 'the page on the new build' });
    await player.waitState((s) => s.menuVisible, 'the menu of the new build', 60000);
    const now = await cachedFiles(page);
    assert.equal(Object.keys(now).length, 1, `one cache: ${Object.keys(now)}`);
    assert.notDeepEqual(Object.keys(now), first, 'a cache of its own');
    assert.deepEqual(Object.values(now)[0], filesOf(dir), "every file is the new build's");
  });
});

describe('fingers', () => {
  test('taps on the margins count once, taps on buttons do only the button', { skip: SKIP }, async (t) => {
    const player = await openPlayer(t, server.url + 'index.html', { viewport: { width: 844, height: 390 } });
    const { page } = player;
    const canvasTouches = () => page.evaluate(() => window.__rec.canvasTouches);

    // The start button starts the level and nothing more: still ready.
    await player.tapElement('#start-button');
    await player.waitState(isReady, 'level 1 ready');
    await player.frames(20);
    assert.ok(isReady(await player.last()), 'the tap on the start button did not also begin the pictures');
    assert.equal(await canvasTouches(), 0);

    // Two fingers at once beside the canvas: one press, the pictures begin
    // and the first picture is not pressed.
    const [side] = await player.margins();
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart',
      touchPoints: [{ x: side.x, y: side.y, id: 1 }, { x: side.x, y: side.y + 40, id: 2 }] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await player.waitState(isRunning, 'the pictures');
    assert.equal(await canvasTouches(), 1, 'one touch reached the game');
    // A second finger while one is down does not count.
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: side.x, y: side.y, id: 3 }] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart',
      touchPoints: [{ x: side.x, y: side.y, id: 3 }, { x: side.x + 5, y: side.y + 60, id: 4 }] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    assert.equal(await canvasTouches(), 2, 'the second finger did not reach the game');

    // Nothing of the browser's own reacts: no zoom, no scroll, no selection.
    const view = await page.evaluate(() => ({
      zoom: window.visualViewport.scale, x: window.scrollX, y: window.scrollY,
      selected: String(window.getSelection()),
    }));
    assert.deepEqual(view, { zoom: 1, x: 0, y: 0, selected: '' });
  });

  test('그만하기 leaves a level before its pictures, never while they run', { skip: SKIP }, async (t) => {
    const player = await openPlayer(t, server.url + 'index.html', { viewport: { width: 1024, height: 768 } });
    const { page } = player;
    await player.tapElement('#start-button');
    await player.waitState(isReady, 'level 1 ready');
    assert.equal(await page.isVisible('#leave-button'), true, '그만하기 shows while the target is shown');
    assert.equal(await page.textContent('#leave-button'), '그만하기');
    await player.tapElement('#leave-button');
    await player.waitState((s) => s.menuVisible, 'the menu');
    const rows = rowsOf(await player.readLog());
    assert.equal(rows.length, 1, rows.join('\n'));
    assert.match(rows[0], /^orchard_44_sustained_attention,stopped,/);

    // Again, and this time the pictures begin: the control goes, and taps
    // where it was, or a "menu" sent by the page, leave nothing.
    await player.tapElement('#start-button');
    await player.waitState(isReady, 'level 1 ready again');
    const where = await page.locator('#leave-button').boundingBox();
    const [below] = await player.margins();
    await player.tap(below.x, below.y);
    await player.waitState(isRunning, 'the pictures');
    assert.equal(await page.isVisible('#leave-button'), false, 'no 그만하기 while the pictures run');
    for (let i = 0; i < 3; i++) {
      await player.tap(where.x + where.width / 2, where.y + where.height / 2);
      await page.evaluate(() => document.dispatchEvent(new CustomEvent('lumen-action', { detail: 'menu' })));
      await player.frames(10);
    }
    const s = await player.last();
    assert.ok(isRunning(s), `still running: ${JSON.stringify(s)}`);
    assert.equal(rowsOf(await player.readLog()).length, 1, 'no second row');
  });
});

// ---- layout -----------------------------------------------------------------------

const VIEWPORTS = [[390, 844], [844, 390], [768, 1024], [1024, 768], [1440, 900], [360, 780]];
// Phones held upright: there the end-of-round dialog must show whole beside
// the invitation to turn the device.
const UPRIGHT_PHONES = ['390x844', '360x780'];

// The visible parts of the top layer that must not overlap one another, with
// the board (drawn in the canvas) for the play states; each must lie inside
// the window across, and inside its scrolling layer down.
async function overlaps(page) {
  return page.evaluate((BOARD) => {
    const shown = (el) => {
      if (!el || el.closest('[hidden]')) return false;
      const st = getComputedStyle(el);
      if (st.display === 'none' || st.visibility === 'hidden') return false;
      const r = el.getBoundingClientRect();
      return r.width > 0 && r.height > 0;
    };
    const items = [];
    const add = (name, el) => { if (shown(el)) items.push({ name, el, r: el.getBoundingClientRect() }); };
    const menu = document.getElementById('menu');
    const backdrop = document.getElementById('modal-backdrop');
    let layer;
    if (shown(backdrop)) {
      layer = backdrop;
      for (const el of backdrop.querySelectorAll('#modal-kicker, #modal-title, #modal-body, #modal-lines li, button')) add(`#${el.id || el.tagName}`, el);
    } else if (shown(menu)) {
      layer = menu;
      for (const el of menu.querySelectorAll('h1, h2, p, li, button, a')) if (el.textContent.trim()) add(el.id || el.className || el.tagName, el);
    } else {
      const c = document.getElementById('canvas').getBoundingClientRect();
      const s = c.width / 1440;
      items.push({ name: 'board', r: { left: c.left + BOARD.x * s, top: c.top + BOARD.y * s,
        right: c.left + (BOARD.x + BOARD.w) * s, bottom: c.top + (BOARD.y + BOARD.h) * s } });
      add('hud', document.getElementById('hud'));
      for (const el of document.querySelectorAll('#hud .hud-col > div')) add(`hud "${el.textContent}"`, el);
      for (const el of document.querySelectorAll('#blocks > .block')) add(`block "${el.textContent.slice(0, 12)}"`, el);
      add('leave', document.getElementById('leave-button'));
      add('turn hint', document.getElementById('turn-hint'));
      add('toast', document.getElementById('toast'));
    }
    const problems = [];
    const w = document.documentElement.clientWidth;
    for (const a of items) {
      if (a.r.left < -0.5 || a.r.right > w + 0.5) problems.push(`${a.name} leaves the window across`);
      if (!layer && (a.r.top < -0.5 || a.r.bottom > window.innerHeight + 0.5)) problems.push(`${a.name} leaves the window down`);
    }
    if (layer && layer.scrollWidth > layer.clientWidth) problems.push('the layer scrolls across');
    // Text boxes belong on the board, and the heads-up lines in their bar.
    const nested = (a, b) => (a.el && b.el && (a.el.contains(b.el) || b.el.contains(a.el))) ||
      ((a.name === 'board' || b.name === 'board') && [a, b].some((x) => x.name.startsWith('block'))) ||
      ([a, b].some((x) => x.name === 'hud') && [a, b].some((x) => x.name.startsWith('hud "')));
    for (let i = 0; i < items.length; i++) {
      for (let j = i + 1; j < items.length; j++) {
        const a = items[i];
        const b = items[j];
        if (nested(a, b)) continue;
        const x = Math.min(a.r.right, b.r.right) - Math.max(a.r.left, b.r.left);
        const y = Math.min(a.r.bottom, b.r.bottom) - Math.max(a.r.top, b.r.top);
        if (x > 0.5 && y > 0.5) problems.push(`${a.name} overlaps ${b.name} by ${x.toFixed(1)} x ${y.toFixed(1)}`);
      }
    }
    return problems;
  }, BOARD);
}

// What keeps a player from seeing the whole dialog at once: a count or a
// button not wholly inside the window, a page or dialog layer that scrolls,
// and the invitation to turn the device out of sight or under the dialog.
async function dialogOutOfSight(page) {
  return page.evaluate(() => {
    const problems = [];
    const w = window.innerWidth;
    const h = window.innerHeight;
    const box = (r) => `${r.left.toFixed(1)},${r.top.toFixed(1)} to ${r.right.toFixed(1)},${r.bottom.toFixed(1)}`;
    const whole = (name, el) => {
      const r = el && !el.closest('[hidden]') ? el.getBoundingClientRect() : null;
      if (!r || r.width === 0 || r.height === 0) {
        problems.push(`${name} is not shown`);
        return null;
      }
      if (r.left < -0.5 || r.top < -0.5 || r.right > w + 0.5 || r.bottom > h + 0.5) {
        problems.push(`${name} (${box(r)}) is not wholly inside the ${w}x${h} window`);
      }
      return r;
    };
    const counts = document.querySelectorAll('#modal-lines li');
    if (counts.length === 0) problems.push('no counts');
    for (const li of counts) whole(`the count "${li.textContent}"`, li);
    for (const id of ['modal-primary', 'modal-secondary']) {
      const b = document.getElementById(id);
      whole(`the button "${b.textContent}"`, b);
    }
    const doc = document.documentElement;
    if (doc.scrollHeight > h) problems.push(`the page scrolls: ${doc.scrollHeight} px in ${h}`);
    const layer = document.getElementById('modal-backdrop');
    if (layer.scrollHeight > layer.clientHeight) problems.push(`the dialog scrolls: ${layer.scrollHeight} px in ${layer.clientHeight}`);
    const hint = whole('the invitation to turn the device', document.getElementById('turn-hint'));
    const modal = document.getElementById('modal').getBoundingClientRect();
    if (hint && Math.min(hint.bottom, modal.bottom) - Math.max(hint.top, modal.top) > 0.5 &&
        Math.min(hint.right, modal.right) - Math.max(hint.left, modal.left) > 0.5) {
      problems.push(`the dialog (${box(modal)}) covers the invitation to turn the device (${box(hint)})`);
    }
    return problems;
  });
}

// What each screen shows in HTML: where no word may be split over two lines
// (text), and the boxes that must hold their content across (boxes). Every
// button of the menu is taken, whatever its name.
const TEXT_OF = {
  menu: { textSelector: '#menu', boxSelector: '#menu button, #menu h1, #menu h2, .menu-panel, .menu-research a' },
  play: { textSelector: '#frame', boxSelector: '#frame button, #turn-hint, #toast' },
  dialog: { textSelector: '#modal-backdrop',
            boxSelector: '#modal, #modal button, #modal-kicker, #modal-title, #modal-body, #modal-lines li' },
  report: { textSelector: '.report, .report-view-bar',
            boxSelector: '.report-view-bar button, .report button, .report h1, .report h2, .report h3, .report section, ' +
              '.report-tile, .report-when, .report-year > summary' },
};

// The end-of-round dialog of the last level and the end-of-game dialog come
// only after twenty levels; the page is handed them as the game words them
// (its overlay's dialogs, from its facts program), over the counts of the
// round just played.
const laterDialogs = () => ({
  'last-round-end': gameDialogs().lastLevelComplete,
  'game-end': gameDialogs().gameComplete,
});

const WRITER = path.join(REPO_DIR, 'build', 'desktop', 'orchard_44_progress_report');

describe('layout on phones, tablets and the desktop', () => {
  test('axe-clean, nothing overlapping, no word split in every state at every size', { skip: SKIP, timeout: 600000 }, async (t) => {
    const player = await openPlayer(t, server.url + 'index.html', { viewport: { width: 1440, height: 900 } });
    const { page } = player;
    fs.mkdirSync(SCREENSHOTS, { recursive: true });
    const check = async (state, stillThere, { text, on = page, axe = true } = {}) => {
      for (const [width, height] of VIEWPORTS) {
        await on.setViewportSize({ width, height });
        await on.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        const at = `${state} at ${width}x${height}`;
        if (stillThere) assert.ok(stillThere(await player.last()), `${at}: the game moved on`);
        if (on === page) assert.deepEqual(await overlaps(page), [], at);
        const portrait = height > width;
        if (state === 'ready' || state === 'running') {
          assert.equal(await page.isVisible('#turn-hint'), portrait, `${at}: the turn hint ${portrait ? 'shows' : 'hides'}`);
        }
        if (state === 'round-end' && UPRIGHT_PHONES.includes(`${width}x${height}`)) {
          assert.deepEqual(await page.locator('.modal-buttons button').allTextContents(), ['다음 단계', '메인으로'], at);
          assert.deepEqual(await dialogOutOfSight(page), [], at);
          assert.deepEqual(await readabilityProblems(page), [], `${at}: large type and buttons`);
        }
        assert.deepEqual(await brokenWords(on, text), [], `${at}: words whole, inside their boxes`);
        if (text === TEXT_OF.report) {
          // The desktop page's print button keeps off the report's title and
          // subtitle (their texts, not the lines they are on).
          const meeting = await on.$$eval('.report-header > *', (els) => els.filter((b) => b.tagName === 'BUTTON')
            .flatMap((b) => els.filter((a) => a !== b).filter((a) => {
              const range = document.createRange();
              range.selectNodeContents(a);
              const r = range.getBoundingClientRect();
              const q = b.getBoundingClientRect();
              return Math.min(r.right, q.right) - Math.max(r.left, q.left) > 0.5 &&
                Math.min(r.bottom, q.bottom) - Math.max(r.top, q.top) > 0.5;
            }).map((a) => `"${a.textContent}" meets "${b.textContent}"`)));
          assert.deepEqual(meeting, [], at);
        }
        if (axe) {
          const violations = await axeViolations(on);
          assert.deepEqual(violations, [], `${at}: ${describeViolations(violations)}`);
        }
        await on.screenshot({ path: path.join(SCREENSHOTS, `tablet-${state}-${width}x${height}.png`) });
        if (state === 'menu') {
          // The menu's end too, where it scrolls: the buttons for the records.
          await page.evaluate(() => { const m = document.getElementById('menu'); m.scrollTop = m.scrollHeight; });
          await page.screenshot({ path: path.join(SCREENSHOTS, `tablet-menu-end-${width}x${height}.png`) });
          await page.evaluate(() => { document.getElementById('menu').scrollTop = 0; });
        }
      }
    };
    await check('menu', (s) => s.menuVisible, { text: TEXT_OF.menu });
    // The start button's word stays whole by giving up padding, never below
    // the how-to's size.
    for (const [width, height] of VIEWPORTS) {
      await page.setViewportSize({ width, height });
      const [start, howto] = await page.evaluate(() => ['#start-button', '.menu-howto li']
        .map((sel) => parseFloat(getComputedStyle(document.querySelector(sel)).fontSize)));
      assert.ok(start >= howto, `at ${width}x${height} the start button's text is ${start} px, the how-to's ${howto} px`);
    }
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.keyboard.press('i');
    await player.waitState((s) => s.modalVisible && s.primaryAction === 'menu', 'the guide');
    await check('guide', (s) => s.modalVisible, { text: TEXT_OF.dialog });
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.keyboard.press('Escape');
    await player.waitState((s) => s.menuVisible, 'the menu');
    await player.tapElement('#start-button');
    await player.waitState(isReady, 'level 1 ready');
    await check('ready', isReady, { text: TEXT_OF.play });
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.keyboard.press('Space');
    await player.waitState(isRunning, 'the pictures');
    await check('running', isRunning, { text: TEXT_OF.play });
    const roundEnd = await player.waitState(isRoundEnd, 'the end of the round', LEVEL_TIMEOUT);
    await check('round-end', isRoundEnd, { text: TEXT_OF.dialog });
    for (const [name, dialog] of Object.entries(laterDialogs())) {
      await page.evaluate((text) => window.__lumenGameUi.setState(text), JSON.stringify({ ...roundEnd, ...dialog }));
      await check(name, (s) => s.modalTitle === dialog.modalTitle, { text: TEXT_OF.dialog });
    }
    await page.evaluate((text) => window.__lumenGameUi.setState(text), JSON.stringify(roundEnd));

    // 지난 기록 보기 over the menu, with the session just left.
    await page.setViewportSize({ width: 1440, height: 900 });
    await player.tapElement('#modal-secondary');
    await player.waitState((s) => s.menuVisible, 'the menu');
    await waitFor(async () => rowsOf(await player.readLog()).length === 1, { what: 'the session\'s row' });
    await player.tapElement('#report-button');
    await page.waitForSelector('#report-view:not([hidden]) .report-sessions');
    await check('report', (s) => s.menuVisible, { text: TEXT_OF.report });

    // The desktop's 기록 보기 of the same logs, written by the game's own writer.
    if (!fs.existsSync(WRITER)) {
      t.diagnostic(`${path.relative(REPO_DIR, WRITER)} is missing (make build): the desktop's page not checked`);
      return;
    }
    const dir = await fsp.mkdtemp(path.join(os.tmpdir(), 'orchard-report-'));
    t.after(() => fsp.rm(dir, { recursive: true, force: true }));
    for (const kind of ['sessions', 'pictures']) {
      await fsp.writeFile(path.join(dir, `orchard_44_sustained_attention_${kind}.csv`), await storedLog(page, kind));
    }
    execFileSync(WRITER, [dir]);
    const desktop = await player.browser.context.newPage();
    await desktop.goto(pathToFileURL(path.join(dir, '기록 보기.html')).href);
    await desktop.waitForSelector('.report-sessions');
    // Its policy lets no added script in: axe checks it in report.test.mjs.
    await check('desktop-report', null, { text: TEXT_OF.report, on: desktop, axe: false });
  });
});
