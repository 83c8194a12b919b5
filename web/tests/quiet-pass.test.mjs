// A pass that changes nothing costs the page nothing: while a round's
// pictures run, the game's animation frames that draw no new picture make no
// call into the canvas's WebGL context, hand the page no state and change
// nothing in its document. Each of the game's frames is watched on its own:
// the calls made into WebGL, the states handed and the document's changes
// during it. Uses the real browser build in build/web/ (skipped without it).

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { BUILD_WEB_DIR, REPO_DIR, startServer, launchBrowser, waitFor } from './helpers.mjs';

const GAME_SCRIPT = path.join(BUILD_WEB_DIR, 'orchard_44.js');
const SKIP = fs.existsSync(GAME_SCRIPT) ? false
  : `no browser build: ${path.relative(REPO_DIR, GAME_SCRIPT)} is missing (make web-build)`;

// Before the page's scripts: every WebGL call, every state handed and every
// change of the document is counted, and each animation frame of the game
// notes what happened during it.
function watchFrames() {
  const seen = window.__seen = { gl: 0, states: [], mutations: 0, frames: [] };
  for (const proto of [WebGLRenderingContext.prototype, window.WebGL2RenderingContext?.prototype]) {
    if (!proto) continue;
    for (const name of Object.getOwnPropertyNames(proto)) {
      const d = Object.getOwnPropertyDescriptor(proto, name);
      if (typeof d.value !== 'function' || name === 'constructor') continue;
      const original = d.value;
      proto[name] = function (...args) {
        seen.gl += 1;
        return original.apply(this, args);
      };
    }
  }
  new MutationObserver((records) => { seen.mutations += records.length; })
    .observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  let ui;
  Object.defineProperty(window, '__lumenGameUi', {
    configurable: true,
    get: () => ui,
    set: (v) => {
      if (v && typeof v.setState === 'function' && !v.__watched) {
        const setState = v.setState;
        v.setState = function (text) { seen.states.push(String(text)); return setState.call(this, text); };
        v.__watched = true;
      }
      ui = v;
    },
  });
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => raf((stamp) => {
    // Mutation records arrive after the frame's script: what the last frame
    // changed is counted once the observer has told it.
    const before = { gl: seen.gl, states: seen.states.length };
    callback(stamp);
    const frame = { gl: seen.gl - before.gl, states: seen.states.length - before.states, mutations: 0 };
    seen.frames.push(frame);
    const mutationsBefore = seen.mutations;
    queueMicrotask(() => queueMicrotask(() => { frame.mutations = seen.mutations - mutationsBefore; }));
  });
}

let server;
before(async () => { if (!SKIP) server = await startServer(BUILD_WEB_DIR); });
after(async () => { await server?.close(); });

describe('a pass that changes nothing', () => {
  test('while the pictures run, makes no WebGL call, hands no state and changes nothing on the page', { skip: SKIP }, async (t) => {
    const browser = await launchBrowser({ viewport: { width: 1440, height: 900 } });
    t.after(() => browser.close());
    const { page } = browser;
    await page.addInitScript(watchFrames);
    await page.goto(server.url + 'index.html');
    const last = () => page.evaluate(() => window.__seen.states.at(-1) || '');
    await waitFor(async () => (await last()).includes('"menuVisible": true'), { what: 'the menu', timeout: 60000 });
    await page.keyboard.press('Space');
    await waitFor(async () => (await last()).includes('"phase": "ready"'), { what: 'the target picture' });
    await page.keyboard.press('Space');
    await waitFor(async () => (await last()).includes('"phase": "running"'), { what: 'the pictures' });
    // Three pictures' time (each 75 frames at level 1), the round still running.
    const from = await page.evaluate(() => window.__seen.frames.length);
    await waitFor(() => page.evaluate((f) => window.__seen.frames.length >= f + 225, from),
      { what: '225 frames of the running round', timeout: 60000 });
    const { frames, running } = await page.evaluate((f) => ({
      frames: window.__seen.frames.slice(f, f + 225),
      running: window.__seen.states.at(-1).includes('"phase": "running"'),
    }), from);
    assert.ok(running, 'the round was still running');
    const drawing = frames.filter((x) => x.gl > 0).length;
    const handing = frames.filter((x) => x.states > 0).length;
    const changing = frames.filter((x) => x.mutations > 0).length;
    // Each new picture is one frame drawn, with its state (the picture's
    // number) handed and shown; a frame the browser ran twice the game's
    // passes in may add one.
    const pictures = 225 / 75 + 1;
    assert.ok(drawing <= pictures + 1, `${drawing} of 225 frames called into WebGL`);
    assert.ok(handing <= pictures + 1, `${handing} of 225 frames handed a state`);
    assert.ok(changing <= pictures + 1, `${changing} of 225 frames changed the page`);
    assert.ok(drawing >= 1, 'the new pictures were drawn');
  });
});
