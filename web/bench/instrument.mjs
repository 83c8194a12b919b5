// The init script both browser measurements put before the page's scripts
// (page.addInitScript(instrument, fresh)).

// Before any page script: keep every state text with its time, ask the
// game to note its callbacks and passes, and time each frame callback less
// the time spent in the page's own calls. With `fresh`, the game composes
// every pass (its environment's LUMEN_FRAME_RETENTION=0).
export function instrument(fresh) {
  window.__lumenPassLog = [];
  window.__orchardStates = [];
  window.__orchardWork = [];
  let pageTime = 0;
  const timed = (fn) => function (...args) {
    const t0 = performance.now();
    try {
      return fn.apply(this, args);
    } finally {
      pageTime += performance.now() - t0;
    }
  };
  const raf = window.requestAnimationFrame.bind(window);
  // Only the game's callbacks count: each one notes itself in the pass log.
  window.requestAnimationFrame = (callback) => raf((stamp) => {
    pageTime = 0;
    const noted = window.__lumenPassLog.length;
    const t0 = performance.now();
    try {
      callback(stamp);
    } finally {
      if (window.__lumenPassLog.length > noted) {
        window.__orchardWork.push([t0, performance.now() - t0 - pageTime]);
      }
    }
  });
  if (fresh) {
    window.Module = window.Module || {};
    // eslint-disable-next-line no-undef
    window.Module.preRun = [() => { ENV.LUMEN_FRAME_RETENTION = '0'; }];
  }
  let ui;
  Object.defineProperty(window, '__lumenGameUi', {
    configurable: true,
    get: () => ui,
    set: (value) => {
      ui = value;
      if (value && typeof value.setState === 'function' && !value.__measured) {
        const original = timed(value.setState.bind(value));
        value.setState = (text) => {
          window.__orchardStates.push({ t: performance.now(), text, log: window.__lumenPassLog.length });
          return original(text);
        };
        for (const name of ['consumeAction', 'focusCanvas']) {
          if (typeof value[name] === 'function') value[name] = timed(value[name].bind(value));
        }
        value.__measured = true;
      }
    },
  });
}
