// Faults of the page around the real browser build: the page's UI object
// missing, replaced or throwing, odd values from consumeAction, and odd canvas
// metrics. The game must run on without an error of its own and take only the
// actions it knows. Skipped when build/web/ has no build.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { BUILD_WEB_DIR, REPO_DIR, startServer, launchBrowser, waitFor } from './helpers.mjs';

const BUILT = fs.existsSync(path.join(BUILD_WEB_DIR, 'orchard_44.js'));
const SKIP = BUILT ? false : `no browser build in ${path.relative(REPO_DIR, BUILD_WEB_DIR)} (make web-build)`;

// Before the page's scripts: window.__lumenGameUi is whatever window.__fault.ui
// says ('page' for the page's own object, or a stand-in), and
// window.__lumenCanvasMetrics is window.__fault.metrics when one is set.
function faults() {
  window.__lumenPassLog = [];
  const fault = window.__fault = { ui: 'page', stand: null, metrics: undefined, states: [] };
  let pageUi;
  let pageMetrics;
  Object.defineProperty(window, '__lumenGameUi', {
    configurable: true,
    get() {
      if (fault.ui === 'missing') return undefined;
      if (fault.ui === 'throwing-read') throw new Error('reading the UI object fails');
      if (fault.ui === 'stand-in') return fault.stand;
      return pageUi;
    },
    set(v) {
      if (v && !v.__recorded) {
        const setState = v.setState;
        v.setState = function (text) { fault.states.push(String(text)); return setState.call(this, text); };
        v.__recorded = true;
      }
      pageUi = v;
    },
  });
  Object.defineProperty(window, '__lumenCanvasMetrics', {
    configurable: true,
    get() { return fault.metrics === undefined ? pageMetrics : fault.metrics; },
    set(v) { pageMetrics = v; },
  });
}

let server;
before(async () => { if (BUILT) server = await startServer(BUILD_WEB_DIR); });
after(async () => { await server?.close(); });

async function open(t) {
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const { page } = browser;
  const consoleErrors = [];
  page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
  await page.addInitScript(faults);
  await page.goto(server.url + 'index.html');
  await waitFor(() => page.evaluate(() => window.__fault.states.length > 0), { timeout: 60000, what: 'the menu' });
  return { page, consoleErrors, pageErrors: browser.pageErrors };
}

// The number of passes the game's loop has run so far.
const passes = (page) => page.evaluate(() => window.__lumenPassLog.filter((x) => x > 0).length);

async function stillRunning(page, what) {
  const start = await passes(page);
  await waitFor(async () => (await passes(page)) >= start + 20, { what: `the game to run on ${what}` });
}

function assertQuiet({ consoleErrors, pageErrors }) {
  assert.deepEqual(pageErrors, [], 'no uncaught error on the page');
  assert.deepEqual(consoleErrors, [], 'nothing written to the console as an error');
}

describe('faults of the page', () => {
  test('the UI object missing, failing, throwing and replaced', { skip: SKIP }, async (t) => {
    const env = await open(t);
    const { page } = env;
    for (const mode of ['missing', 'throwing-read']) {
      await page.evaluate((m) => { window.__fault.ui = m; }, mode);
      await stillRunning(page, `with the UI object ${mode}`);
    }
    // A stand-in whose every operation throws.
    await page.evaluate(() => {
      const fail = () => { throw new Error('failing operation'); };
      window.__fault.stand = { focusCanvas: fail, consumeAction: fail, setState: fail };
      window.__fault.ui = 'stand-in';
    });
    await stillRunning(page, 'with every operation throwing');
    // A stand-in without the operations at all.
    await page.evaluate(() => { window.__fault.stand = {}; });
    await stillRunning(page, 'with an object lacking the operations');
    // Replaced by a working object: the game reaches it afresh and acts on its action.
    await page.evaluate(() => {
      const stand = window.__fault.stand = { states: [], focus: 0, pending: ['start'] };
      stand.focusCanvas = () => { stand.focus += 1; };
      stand.consumeAction = () => stand.pending.shift();
      stand.setState = (text) => { stand.states.push(text); };
    });
    await waitFor(() => page.evaluate(() => window.__fault.stand.states.some((s) => s.includes('"hudVisible": true'))),
      { what: 'the replacement to see the level start' });
    assert.equal(await page.evaluate(() => window.__fault.stand.focus), 1);
    assertQuiet(env);
  });

  test('consumeAction returning odd values', { skip: SKIP }, async (t) => {
    const env = await open(t);
    const { page } = env;
    await page.evaluate(() => {
      const stand = window.__fault.stand = { states: [], focus: 0 };
      stand.pending = [{}, { action: 'start' }, 42, -1, NaN, Infinity, true, [], ['start'], 'start '.repeat(200000),
        'x'.repeat(1 << 20), 'START', 'menu', 'next', 'restart', () => 'start', Symbol('start'), 10n];
      stand.focusCanvas = () => { stand.focus += 1; };
      stand.consumeAction = () => stand.pending.shift();
      stand.setState = (text) => { stand.states.push(text); };
      window.__fault.ui = 'stand-in';
    });
    await waitFor(() => page.evaluate(() => window.__fault.stand.pending.length === 0), { what: 'every odd value taken' });
    await stillRunning(page, 'after the odd values');
    const after = await page.evaluate(() => ({ focus: window.__fault.stand.focus, states: window.__fault.stand.states }));
    assert.equal(after.focus, 0, 'no odd value was taken as an action');
    assert.ok(after.states.every((s) => s.includes('"menuVisible": true')), 'the menu stayed');
    // The real action still works afterwards.
    await page.evaluate(() => window.__fault.stand.pending.push('start'));
    await waitFor(() => page.evaluate(() => window.__fault.stand.states.some((s) => s.includes('"hudVisible": true'))),
      { what: 'the level to start' });
    assertQuiet(env);
  });

  test('odd canvas metrics under touches', { skip: SKIP }, async (t) => {
    const env = await open(t);
    const { page } = env;
    await page.evaluate(() => {
      const stand = window.__fault.stand = { states: [], focus: 0, pending: ['start'] };
      stand.focusCanvas = () => { stand.focus += 1; };
      stand.consumeAction = () => stand.pending.shift();
      stand.setState = (text) => { stand.states.push(text); };
      window.__fault.ui = 'stand-in';
    });
    await waitFor(() => page.evaluate(() => window.__fault.stand.states.some((s) => s.includes('"hudVisible": true'))),
      { what: 'the level to start' });
    const box = await page.locator('#canvas').boundingBox();
    const oddMetrics = [
      null, 'metrics', 42, {},
      { left: 'a', top: 'b', width: '720', height: '450', clientX: '1', clientY: '2' },
      { left: NaN, top: NaN, width: NaN, height: NaN, clientX: NaN, clientY: NaN, viewportWidth: NaN, viewportHeight: NaN },
      { left: -1e9, top: -5, width: -720, height: -450, clientX: -3, clientY: 7, viewportWidth: -1, viewportHeight: -1 },
      { left: 0, top: 0, width: 0, height: 0, clientX: 10, clientY: 10, viewportWidth: 0, viewportHeight: 0 },
      { left: 1e308, top: 1e308, width: 1e308, height: 1e-308, clientX: 1e308, clientY: -1e308, viewportWidth: 1e308, viewportHeight: 1e308 },
      { width: 720, height: 450 },
    ];
    for (const metrics of oddMetrics) {
      await page.evaluate((m) => { window.__fault.metrics = m; }, metrics);
      await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
      await stillRunning(page, `after a touch with metrics ${JSON.stringify(metrics)}`);
    }
    // Every touch was dropped or counted as a press: the level is running or ran on.
    const last = await page.evaluate(() => JSON.parse(window.__fault.stand.states.at(-1)));
    assert.ok(last.hudVisible || last.modalVisible, 'the game is still in play');
    assertQuiet(env);
  });
});
