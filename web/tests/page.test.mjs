// Page tests: web/ as it is, filled with the game's facts (hostPageOverrides),
// with tests/fixtures/fake-game.js served in place of orchard_44.js, so they
// need no build of the game's program.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  WEB_DIR, TESTS_DIR, BUILD_WEB_DIR, startServer, hostPageOverrides, launchBrowser, axeViolations, describeViolations,
  screenshot, waitFor, rectOf, readabilityProblems, shownTexts, missingCharacters,
} from './helpers.mjs';

const FAKE_GAME = path.join(TESTS_DIR, 'fixtures', 'fake-game.js');
// The page's font file is made by the build. Without a build, a Korean face
// from the system stands in for it (Debian's NanumGothic files themselves
// carry an empty TSI3 table, which Chromium refuses).
const FONT_CANDIDATES = [
  path.join(BUILD_WEB_DIR, 'fonts', 'page-font.ttf'),
  '/usr/share/fonts/truetype/nanum/NanumBarunGothicBold.ttf',
];
const PAGE_FONT = FONT_CANDIDATES.find((f) => fs.existsSync(f));
const LOG_PATH = '/session_logs/orchard_44_sustained_attention_sessions.csv';
const INSTRUCTION = '이 그림이 나오면 눌러 주세요.\n준비되면 화면을 누르세요.';

let server;
let overrides;
let browser;
let page;

before(async () => {
  overrides = { ...hostPageOverrides(), '/orchard_44.js': FAKE_GAME };
  if (PAGE_FONT) overrides['/fonts/page-font.ttf'] = PAGE_FONT;
  server = await startServer(WEB_DIR, overrides);
  browser = await launchBrowser();
  page = browser.page;
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// ---- driving the fake game --------------------------------------------------

async function open(query = '', { waitForState = true } = {}) {
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(server.url + 'index.html' + query);
  if (waitForState) {
    await waitFor(() => page.evaluate(() => window.__fakeGame && window.__fakeGame.stateTexts.length > 0),
      { what: 'the first state' });
  }
}

const fake = (expr) => page.evaluate(`window.__fakeGame.${expr}`);

// Lets the fake game run `n` more frames: enough for it to take an action and
// hand over the state that follows.
async function frames(n = 3) {
  const start = await fake('frames');
  await waitFor(async () => (await fake('frames')) >= start + n, { what: `${n} frames` });
}

async function show(state, extra) {
  await page.evaluate(([s, e]) => window.__fakeGame.show(s, e), [state, extra || {}]);
  await frames();
}

async function isShown(selector) {
  return page.evaluate((sel) => {
    const el = document.querySelector(sel);
    if (!el || el.closest('[hidden]')) return false;
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0;
  }, selector);
}

const textOf = (selector) => page.evaluate((sel) => document.querySelector(sel).textContent, selector);
const linesOf = (selector) => page.evaluate(
  (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent), selector);
const activeId = () => page.evaluate(() => document.activeElement && document.activeElement.id);

async function centreOf(selector) {
  const r = await rectOf(page, selector);
  assert.ok(r, `${selector} is shown`);
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
}

// ---- the page as a host -----------------------------------------------------

describe('hosting the game', () => {
  test('the game script finds the page ready and the canvas as Module.canvas', async () => {
    await open();
    assert.equal(await fake('sawPageUi'), true, '__lumenGameUi exists before the game script runs');
    assert.equal(await fake('sawModuleCanvas'), true, 'Module.canvas is #canvas');
    const facts = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      title: document.title,
      scripts: [...document.scripts].map((s) => ({ src: s.getAttribute('src'), type: s.type })),
      ops: ['focusCanvas', 'consumeAction', 'setState'].map((k) => typeof window.__lumenGameUi[k]),
      canvas: [document.getElementById('canvas').width, document.getElementById('canvas').height],
    }));
    assert.equal(facts.lang, 'ko');
    assert.equal(facts.title, '그림 파수꾼');
    // First the head's own script, which starts fetching the game's files.
    assert.deepEqual(facts.scripts.map((s) => s.src),
      [null, 'game-facts.js', 'lumen/csv.js', 'report/report-data.js', 'report/report.js', 'lib/fflate.js',
        'lumen/page-notice.js', 'lumen/canvas-metrics.js', 'lumen/page-input.js',
        'lumen/page.js', 'lumen/people.js', 'lumen/storage-notice.js', 'lumen/touch.js', 'lumen/install.js', 'orchard_44.js']);
    assert.ok(facts.scripts.every((s) => s.type === ''), 'all are classic scripts');
    assert.deepEqual(facts.ops, ['function', 'function', 'function']);
    assert.deepEqual(facts.canvas, [1440, 900]);
    assert.deepEqual(browser.pageErrors, []);
  });

  const LOADING_CASES = [
    { name: 'while the game has not handed over a state', shot: 'notice-loading', query: '?nostate', script: FAKE_GAME,
      notice: '게임을 불러오는 중입니다. 잠시만 기다려 주세요.' },
    { name: 'when the game script cannot be loaded', shot: 'notice-load-failed', query: '', script: null,
      notice: '게임을 불러오지 못했습니다. 페이지를 새로 고쳐 주세요.' },
  ];
  for (const c of LOADING_CASES) {
    test(`a notice covers the page ${c.name}`, async () => {
      overrides['/orchard_44.js'] = c.script;
      try {
        await open(c.query, { waitForState: false });
        await waitFor(async () => (await textOf('#notice-text')) === c.notice,
          { what: 'the notice', describe: () => textOf('#notice-text') });
        assert.equal(await isShown('#notice'), true);
        assert.equal(await isShown('#menu'), false);
        assert.deepEqual(await readabilityProblems(page), []);
        const violations = await axeViolations(page);
        assert.deepEqual(violations, [], describeViolations(violations));
        await screenshot(page, c.shot);
      } finally {
        overrides['/orchard_44.js'] = FAKE_GAME;
      }
    });
  }

  test('setState ignores texts that are not a state and keeps what it shows', async () => {
    await open();
    await page.evaluate(() => window.__fakeGame.pause());
    for (const text of ['not json', '[]', 'null', '42', '{"menuVisible": tru']) {
      await page.evaluate((t) => window.__lumenGameUi.setState(t), text);
      assert.equal(await isShown('#menu'), true, `after ${JSON.stringify(text)} the menu still shows`);
    }
    // A state missing members shows what it has and defaults the rest.
    await page.evaluate(() => window.__lumenGameUi.setState('{"modalVisible": true, "modalTitle": "단계를 마쳤습니다"}'));
    assert.equal(await isShown('#menu'), false);
    assert.equal(await isShown('#modal'), true);
    assert.equal(await textOf('#modal-title'), '단계를 마쳤습니다');
    assert.equal(await isShown('#modal-primary'), false, 'no primary button without an action');
    assert.deepEqual(browser.pageErrors, []);
  });

  test('the page asks for its own font file and uses it when it is there', async () => {
    await open();
    await page.evaluate(() => document.fonts.load('800 30px "Lumen Fallback Gothic"', '그림').catch(() => null));
    assert.ok(server.requests.includes('/fonts/page-font.ttf'), 'fonts/page-font.ttf is requested');
    const family = await page.evaluate(() => getComputedStyle(document.body).fontFamily);
    assert.match(family, /^"Lumen Fallback Gothic"/);
    if (overrides['/fonts/page-font.ttf']) {
      const loaded = await page.evaluate(() => [...document.fonts]
        .some((f) => f.family.replace(/"/g, '') === 'Lumen Fallback Gothic' && f.status === 'loaded'));
      assert.equal(loaded, true, 'the page font face loads');
    }
  });
});

// ---- what each state shows ----------------------------------------------------

const STATES = [
  {
    name: 'menu', show: ['menu'], blocked: true,
    shown: ['#menu', '#start-button', '#report-button', '#records-button'],
    notShown: ['#hud', '#blocks', '#toast', '#modal'],
    texts: { '#menu-title': '그림 파수꾼', '.menu-subtitle': '정해진 그림이 나올 때만 눌러 보세요.', '#start-button': '시작하기' },
    focus: 'start-button',
  },
  {
    name: 'playing-ready', show: ['playing'], blocked: false,
    shown: ['#hud', '#blocks'],
    notShown: ['#menu', '#toast', '#modal'],
    hud: { left: ['단계 1', '장 1 / 12'], center: ['이 그림이 나오면 누르세요.'], right: ['맞춘 수 0'] },
    blocks: [INSTRUCTION],
  },
  {
    name: 'playing-running-toast', show: ['playing', { phase: 'running', toast: '잘 누르셨습니다.' }], blocked: false,
    shown: ['#hud', '#blocks', '#toast'],
    notShown: ['#menu', '#modal'],
    texts: { '#toast': '잘 누르셨습니다.' },
    blocks: ['찾는 그림: 사과'],
  },
  {
    name: 'level_complete', show: ['level_complete'], blocked: true,
    shown: ['#modal', '#modal-primary', '#modal-secondary'],
    notShown: ['#menu', '#hud', '#blocks', '#toast'],
    texts: {
      '#modal-kicker': '단계 완료', '#modal-title': '단계를 마쳤습니다',
      '#modal-body': '다음 단계 버튼이나 스페이스바로 계속 진행할 수 있습니다.',
      '#modal-primary': '다음 단계', '#modal-secondary': '메인으로',
    },
    lines: ['맞게 누른 것 3 / 4', '놓친 것 1 · 잘못 누른 것 2'],
    focus: 'modal-primary',
  },
  {
    name: 'game_complete', show: ['game_complete'], blocked: true,
    shown: ['#modal', '#modal-primary'],
    notShown: ['#menu', '#hud', '#blocks', '#toast', '#modal-secondary'],
    texts: {
      '#modal-kicker': '모두 완료', '#modal-title': '모든 단계를 마쳤습니다',
      '#modal-body': '메인으로 돌아가면 다시 처음부터 시작할 수 있습니다.', '#modal-primary': '메인으로',
    },
    lines: ['맞게 누른 것 5 / 5', '놓친 것 0 · 잘못 누른 것 1'],
    focus: 'modal-primary',
  },
  {
    name: 'license', show: ['license'], blocked: true,
    shown: ['#modal', '#modal-primary'],
    notShown: ['#menu', '#hud', '#blocks', '#toast', '#modal-secondary', '#modal-lines'],
    texts: {
      '#modal-kicker': '안내', '#modal-title': '게임 안내',
      '#modal-body': '메인으로 돌아가기 버튼이나 Esc 키로 빠져나올 수 있습니다.', '#modal-primary': '메인으로',
    },
    lines: [],
    focus: 'modal-primary',
  },
];

describe('each state of the game', () => {
  before(async () => { await open(); });

  for (const s of STATES) {
    test(`${s.name}: shows what it should, readable and accessible`, async () => {
      // Arrive from another state, as the game does.
      await show(s.name === 'menu' ? 'license' : 'menu');
      await show(...s.show);
      for (const sel of s.shown) assert.equal(await isShown(sel), true, `${sel} is shown`);
      for (const sel of s.notShown) assert.equal(await isShown(sel), false, `${sel} is not shown`);
      for (const [sel, text] of Object.entries(s.texts || {})) assert.equal(await textOf(sel), text, sel);
      if (s.hud) {
        assert.deepEqual(await linesOf('#hud-left > div'), s.hud.left);
        assert.deepEqual(await linesOf('#hud-center > div'), s.hud.center);
        assert.deepEqual(await linesOf('#hud-right > div'), s.hud.right);
      }
      if (s.blocks) assert.deepEqual(await linesOf('#blocks > .block'), s.blocks);
      if (s.lines) assert.deepEqual(await linesOf('#modal-lines > li'), s.lines);
      assert.equal(await page.evaluate(() => document.getElementById('frame').classList.contains('pointer-blocked')),
        s.blocked, 'pointer block follows blockPointer');
      if (s.focus) assert.equal(await activeId(), s.focus, 'focus moves to the new layer');

      assert.deepEqual(await readabilityProblems(page), []);
      const violations = await axeViolations(page);
      assert.deepEqual(violations, [], describeViolations(violations));
      await screenshot(page, s.name);
    });
  }

  test('the menu and the dialogs fit common screens without scrolling', async () => {
    for (const [w, h] of [[1280, 800], [1024, 600], [1366, 768], [1920, 1080], [820, 1180], [768, 1024]]) {
      await page.setViewportSize({ width: w, height: h });
      for (const [state, layer] of [['menu', '#menu'], ['level_complete', '#modal-backdrop']]) {
        await show(state);
        const at = `${state} at ${w}x${h}`;
        assert.deepEqual(await readabilityProblems(page), [], at);
        const overflow = await page.evaluate((sel) => {
          const el = document.querySelector(sel);
          return { scroll: [el.scrollWidth, el.scrollHeight], client: [el.clientWidth, el.clientHeight] };
        }, layer);
        assert.ok(overflow.scroll[0] <= overflow.client[0] && overflow.scroll[1] <= overflow.client[1],
          `${at} needs scrolling: ${JSON.stringify(overflow)}`);
        await screenshot(page, `${state}-${w}x${h}`);
      }
    }
    await page.setViewportSize({ width: 1280, height: 800 });
  });
});

// ---- buttons and actions ----------------------------------------------------------

const BUTTONS = [
  { from: 'menu', button: 'start-button', action: 'start', to: 'playing', focus: 'canvas' },
  { from: 'level_complete', button: 'modal-primary', action: 'next', to: 'playing', focus: 'canvas' },
  { from: 'level_complete', button: 'modal-secondary', action: 'menu', to: 'menu', focus: 'start-button' },
  { from: 'game_complete', button: 'modal-primary', action: 'menu', to: 'menu', focus: 'start-button' },
  { from: 'license', button: 'modal-primary', action: 'menu', to: 'menu', focus: 'start-button' },
];

const INPUTS = {
  async mouse(id) {
    const p = await centreOf(`#${id}`);
    await page.mouse.click(p.x, p.y);
  },
  async touch(id) {
    const p = await centreOf(`#${id}`);
    await page.touchscreen.tap(p.x, p.y);
  },
  // Reached with Tab from where the focus is, then pressed with a key.
  async Enter(id) { await tabTo(id); await page.keyboard.press('Enter'); },
  async Space(id) { await tabTo(id); await page.keyboard.press('Space'); },
};

async function tabTo(id) {
  for (let i = 0; i < 12 && (await activeId()) !== id; i++) await page.keyboard.press('Tab');
  assert.equal(await activeId(), id, `#${id} is reached with Tab`);
  const outline = await page.evaluate(() => {
    const s = getComputedStyle(document.activeElement);
    return { style: s.outlineStyle, width: parseFloat(s.outlineWidth) };
  });
  assert.ok(outline.style !== 'none' && outline.width >= 3, `#${id} shows its focus (${JSON.stringify(outline)})`);
}

describe('buttons', () => {
  before(async () => { await open(); });

  for (const b of BUTTONS) {
    for (const [input, press] of Object.entries(INPUTS)) {
      test(`${b.from}: ${b.button} by ${input} sends "${b.action}" once`, async () => {
        await show(b.from === 'menu' ? 'license' : 'menu');
        await show(b.from);
        await page.evaluate(() => {
          const f = window.__fakeGame;
          f.actions = []; f.accepted = []; f.keys = []; f.focusCalls = 0;
        });
        await press(b.button);
        await waitFor(async () => (await fake('state')) === b.to, { what: `state ${b.to}` });
        await frames(4);
        assert.deepEqual(await fake('actions'), [b.action], 'the game got the action once');
        assert.equal(await fake('focusCalls'), 1);
        assert.deepEqual(await fake('keys'), [], 'no key reached the game');
        assert.equal(await page.evaluate(() => window.__lumenGameUi.consumeAction()), undefined);
        assert.equal(await activeId(), b.focus, 'focus after the action');
      });
    }
  }

  test('consumeAction returns each pending press once, oldest first, then nothing', async () => {
    await show('level_complete');
    await page.evaluate(() => window.__fakeGame.pause());
    try {
      const primary = await centreOf('#modal-primary');
      const secondary = await centreOf('#modal-secondary');
      await page.mouse.click(primary.x, primary.y);
      await page.mouse.click(primary.x, primary.y);
      await page.mouse.click(secondary.x, secondary.y);
      const taken = await page.evaluate(() => [1, 2, 3, 4].map(() => window.__lumenGameUi.consumeAction()));
      assert.deepEqual(taken, ['next', 'menu', undefined, undefined]);
    } finally {
      await page.evaluate(() => window.__fakeGame.resume());
    }
  });

  test('Space and Enter reach the game while the canvas has the focus', async () => {
    await show('menu');
    await page.click('#start-button');
    await waitFor(async () => (await activeId()) === 'canvas', { what: 'focus on the canvas' });
    await page.evaluate(() => { window.__fakeGame.keys = []; });
    await page.keyboard.press('Space');
    await page.keyboard.press('Enter');
    assert.deepEqual(await fake('keys'), [{ key: ' ', target: 'canvas' }, { key: 'Enter', target: 'canvas' }]);
  });
});

// ---- pointer presses and the canvas -----------------------------------------------

describe('pointer presses and the canvas', () => {
  before(async () => { await open(); });

  // A corner of the canvas that no button covers in any state.
  async function cornerPoint() {
    const m = await page.evaluate(() => ({ ...window.__lumenCanvasMetrics }));
    return { x: m.left + m.width * 40 / 1440, y: m.top + m.height * 860 / 900 };
  }

  const PRESSES = {
    mouse: async (p) => page.mouse.click(p.x, p.y),
    touch: async (p) => page.touchscreen.tap(p.x, p.y),
    'an event aimed at the canvas': async (p) => page.evaluate(({ x, y }) => {
      document.getElementById('canvas').dispatchEvent(
        new MouseEvent('mousedown', { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0 }));
    }, p),
  };

  const CASES = [
    { state: ['menu'], reaches: false },
    // A touch beside the end-of-round dialog's buttons is its first button.
    { state: ['level_complete'], reaches: false, touchAction: 'next' },
    { state: ['game_complete'], reaches: false },
    { state: ['license'], reaches: false },
    { state: ['playing', { phase: 'running' }], reaches: true },
  ];

  for (const c of CASES) {
    for (const [kind, press] of Object.entries(PRESSES)) {
      test(`${c.state[0]}: ${kind} ${c.reaches ? 'reaches' : 'does not reach'} the canvas`, async () => {
        await show(...c.state);
        await page.evaluate(() => { window.__fakeGame.canvasPresses = []; window.__fakeGame.actions = []; });
        const p = await cornerPoint();
        if (c.touchAction) await page.waitForTimeout(700);  // past the dialog's first moment
        await press(p);
        await frames(3);
        const presses = await fake('canvasPresses');
        assert.equal(presses.length, c.reaches ? 1 : 0, JSON.stringify(presses));
        const action = kind === 'touch' && c.touchAction;
        assert.deepEqual(await fake('actions'), action ? [action] : [], 'the page action that follows');
        if (c.reaches && kind !== 'an event aimed at the canvas') {
          // The contact point was published before the game's own listener ran.
          assert.equal(presses[0].metricsClientX, presses[0].clientX);
          assert.equal(presses[0].metricsClientY, presses[0].clientY);
        }
      });
    }
  }
});

// ---- touch play follows the phase the game hands over ----------------------------

describe('touch play follows the state\'s phase', () => {
  before(async () => { await open(); });
  after(async () => { await page.setViewportSize({ width: 1280, height: 800 }); });

  // The phase comes from the state's "phase" member alone: the board's text
  // (the game's hint line, or any other) tells nothing.
  const CASES = [
    { name: 'the target shown', extra: { phase: 'ready' }, leave: true, forwarded: true },
    { name: 'the target shown, with the hint line\'s words on the board',
      extra: { phase: 'ready', text: '찾는 그림: 사과' }, leave: true, forwarded: true },
    { name: 'the pictures running', extra: { phase: 'running' }, leave: false, forwarded: true },
    { name: 'the pictures running, with other words on the board',
      extra: { phase: 'running', text: '이 그림이 나오면 누르세요.' }, leave: false, forwarded: true },
    { name: 'a board with no phase handed over', extra: { phase: 'running', sentPhase: '' }, leave: false, forwarded: false },
    { name: 'a board with a phase the page does not know', extra: { phase: 'running', sentPhase: 'paused' },
      leave: false, forwarded: false },
  ];

  for (const c of CASES) {
    test(`${c.name}: 그만하기 ${c.leave ? 'shows' : 'is hidden'}, a finger below the canvas ${c.forwarded ? 'reaches' : 'does not reach'} the game`, async () => {
      await page.setViewportSize({ width: 800, height: 1000 });
      await show('playing', c.extra);
      assert.equal(await isShown('#leave-button'), c.leave, '그만하기');
      await page.evaluate(() => { window.__fakeGame.canvasPresses = []; });
      const m = await page.evaluate(() => ({ ...window.__lumenCanvasMetrics }));
      await page.touchscreen.tap(400, m.top + m.height + 60);
      await frames(3);
      const presses = await fake('canvasPresses');
      assert.equal(presses.length, c.forwarded ? 1 : 0, JSON.stringify(presses));
    });
  }
});

// ---- geometry ----------------------------------------------------------------------

const VIEWPORTS = [[1280, 800], [1280, 720], [1440, 900], [1024, 768], [800, 1000], [1920, 1080]];

describe('canvas metrics and placement over the canvas', () => {
  before(async () => { await open(); });

  async function geometry() {
    return page.evaluate(() => {
      const r = document.getElementById('canvas').getBoundingClientRect();
      return {
        metrics: { ...window.__lumenCanvasMetrics },
        rect: { left: r.left, top: r.top, width: r.width, height: r.height },
        scale: parseFloat(getComputedStyle(document.getElementById('frame')).getPropertyValue('--s')),
      };
    });
  }

  async function atViewport(w, h) {
    await page.setViewportSize({ width: w, height: h });
    await waitFor(async () => {
      const g = await geometry();
      return g.metrics.viewportWidth === w && g.metrics.viewportHeight === h &&
        Math.abs(g.metrics.width - g.rect.width) < 0.01 && Math.abs(g.scale * 1440 - g.rect.width) < 0.01;
    }, { what: `metrics at ${w}x${h}`, describe: async () => JSON.stringify(await geometry()) });
    return geometry();
  }

  const near = (actual, expected, tolerance, what) =>
    assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} is not near ${expected}`);

  test('the metrics follow the canvas, which fits the window, keeps its shape and is centred', async () => {
    for (const [w, h] of VIEWPORTS) {
      const { metrics: m, rect } = await atViewport(w, h);
      for (const k of ['left', 'top', 'width', 'height']) near(m[k], rect[k], 0.01, `${k} at ${w}x${h}`);
      near(m.width / m.height, 1.6, 0.005, `shape at ${w}x${h}`);
      assert.ok(m.width <= w + 0.5 && m.height <= h + 0.5, `fits at ${w}x${h}`);
      assert.ok(Math.abs(m.width - w) < 1 || Math.abs(m.height - h) < 1, `fills one side at ${w}x${h}`);
      near(m.left, (w - m.width) / 2, 1, `centred across at ${w}x${h}`);
      near(m.top, (h - m.height) / 2, 1, `centred down at ${w}x${h}`);
    }
  });

  test('the latest mouse or finger contact is published, on the canvas or beside it', async () => {
    await show('playing', { phase: 'running' });
    const { metrics: m } = await atViewport(800, 1000);
    const contacts = [
      ['mouse', m.left + 100.5, m.top + 200.5],
      ['touch', m.left + 300, m.top + 150],
      ['touch', 400, m.top + m.height + 80], // below the canvas
      ['mouse', 30, 20], // above it
    ];
    for (const [kind, x, y] of contacts) {
      if (kind === 'mouse') await page.mouse.click(x, y);
      else await page.touchscreen.tap(x, y);
      const now = (await geometry()).metrics;
      near(now.clientX, x, 0.5, `${kind} clientX`);
      near(now.clientY, y, 0.5, `${kind} clientY`);
    }
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  test('text boxes land on the canvas at their place, scaled with it', async () => {
    const BOXES = [
      { phase: 'ready', x: 310, y: 634, w: 820, h: 147, color: 'rgb(46, 54, 62)', lines: 2 },
      { phase: 'running', x: 270, y: 812, w: 900, h: 78, color: 'rgb(72, 132, 162)', lines: 1 },
    ];
    for (const box of BOXES) {
      await show('playing', { phase: box.phase });
      for (const [w, h] of VIEWPORTS) {
        const { rect: c } = await atViewport(w, h);
        const s = c.width / 1440;
        const b = await page.evaluate(() => {
          const el = document.querySelector('#blocks > .block');
          const r = el.getBoundingClientRect();
          const st = getComputedStyle(el);
          // The tops of the lines the text is laid out in.
          const range = document.createRange();
          const tops = new Set();
          const text = el.firstChild;
          for (let i = 0; i < text.length; i++) {
            range.setStart(text, i); range.setEnd(text, i + 1);
            const rr = range.getClientRects()[0];
            if (rr && text.data[i] !== '\n') tops.add(Math.round(rr.top));
          }
          return {
            left: r.left, top: r.top, width: r.width, height: r.height,
            fontSize: parseFloat(st.fontSize), fontWeight: st.fontWeight, color: st.color,
            lineHeight: parseFloat(st.lineHeight), textAlign: st.textAlign,
            paddingLeft: parseFloat(st.paddingLeft), paddingTop: parseFloat(st.paddingTop),
            lines: tops.size,
          };
        });
        const at = `${box.phase} at ${w}x${h}`;
        near(b.left, c.left + box.x * s, 1, `left ${at}`);
        near(b.top, c.top + box.y * s, 1, `top ${at}`);
        near(b.width, box.w * s, 1, `width ${at}`);
        near(b.height, box.h * s, 1, `height ${at}`);
        near(b.fontSize, 49 * s, 0.05, `font size ${at}`);
        near(b.lineHeight, 1.25 * b.fontSize, 0.1, `line height ${at}`);
        near(b.paddingLeft, 14 * s, 0.05, `padding across ${at}`);
        near(b.paddingTop, 8 * s, 0.05, `padding down ${at}`);
        assert.equal(b.fontWeight, '800');
        assert.equal(b.color, box.color);
        assert.equal(b.textAlign, 'center');
        assert.equal(b.lines, box.lines, `its line break is kept, and only that one, ${at}`);

        // The heads-up bar lies over the top of the canvas, above the board.
        const hud = await rectOf(page, '#hud');
        assert.ok(hud.left >= c.left && hud.right <= c.left + c.width, `bar within the canvas ${at}`);
        assert.ok(hud.top >= c.top && hud.bottom <= c.top + 160 * s + 1, `bar above the board ${at}`);
      }
    }
    await page.setViewportSize({ width: 1280, height: 800 });
  });
});

// ---- session log download ------------------------------------------------------------

describe('downloading the session log', () => {
  before(async () => { await open(); });

  const CSV = 'game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,' +
    'wrong_actions,hints_used,restarts,score\r\n' +
    'orchard_44_sustained_attention,stopped,2025-05-01T09:30:05,2025-05-01T09:30:30,25,ko,0,4,8,0,0,4\r\n';

  const NO_LOG = '아직 저장된 기록이 없습니다. 게임을 한 번 해 보신 뒤에 내려받을 수 있습니다.';
  const UNREADABLE = '지금은 저장된 기록을 불러올 수 없습니다. 잠시 뒤에 다시 해 보세요.';
  // The page reads the logs only through the game's log store: what the
  // store answers decides what the button does. A store that cannot be read
  // now (its database not opened yet, or failing) is never "nothing kept yet".
  const CASES = [
    { name: 'without a log file', setup: () => { window.__fakeGame.files = {}; }, message: NO_LOG, shot: 'menu-no-log' },
    { name: 'when the store cannot be read now', setup: () => { window.__fakeGame.readFails = 'rejects'; }, message: UNREADABLE },
    { name: 'when reading the store throws', setup: () => { window.__fakeGame.readFails = 'throws'; }, message: UNREADABLE },
    { name: 'with a log file', setup: (p, csv) => { window.__fakeGame.files = { [p]: csv }; }, download: true },
  ];

  for (const c of CASES) {
    test(`${c.name}`, async () => {
      await open();
      await page.evaluate(`(${c.setup})(${JSON.stringify(LOG_PATH)}, ${JSON.stringify(CSV)})`);
      // The record files are in 기록 옮기기.
      await page.click('#records-button');
      if (c.download) {
        const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-button')]);
        assert.equal(download.suggestedFilename(), 'orchard_44_sustained_attention_sessions.csv');
        const body = fs.readFileSync(await download.path(), 'utf8');
        assert.equal(body, CSV);
        assert.equal(await textOf('#download-message'), '기록 파일을 내려받았습니다.');
      } else {
        let downloaded = false;
        page.once('download', () => { downloaded = true; });
        // A file the page hands the browser is a click on a download link,
        // made before the message is set.
        await page.evaluate(() => {
          window.__saved = 0;
          document.addEventListener('click', (e) => { if (e.target.closest('a[download]')) window.__saved += 1; }, true);
        });
        await page.click('#download-button');
        // The store answers in a promise: the message follows it.
        await waitFor(async () => (await textOf('#download-message')) !== '', { what: 'the download to say something' });
        assert.equal(await textOf('#download-message'), c.message);
        assert.equal(await page.evaluate(() => window.__saved), 0, 'no file handed to the browser');
        assert.equal(downloaded, false);
        if (c.shot) await screenshot(page, c.shot);
      }
      assert.equal(await page.evaluate(() => document.getElementById('download-message').getAttribute('role')), 'status');
      assert.deepEqual(await fake('actions'), [], 'the game gets no action');
      assert.deepEqual(browser.pageErrors, []);
    });
  }
});

// ---- the font the build makes for the page -------------------------------------------

const BUILD_FONT = path.join(BUILD_WEB_DIR, 'fonts', 'page-font.ttf');

test('the page font of the build has every character seen in these tests',
  { skip: fs.existsSync(BUILD_FONT) ? false : 'no build/web/fonts/page-font.ttf yet (make web-build)' }, () => {
    assert.ok(shownTexts.length > 0, 'the tests above saw some text');
    assert.equal(missingCharacters(BUILD_FONT, shownTexts.join('\n')), '');
  });
