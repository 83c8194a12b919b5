#include "browser/web_page.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <map>
#include <utility>

// clang-format off
// Each call reaches window afresh and never throws into the game: failures
// come back as status values. Nothing is written to the console.

EM_JS(int, lumen_page_has_ui, (), {
  try {
    return (typeof window !== 'undefined' && window.__lumenGameUi != null) ? 1 : 0;
  } catch (e) {
    return 0;
  }
});

EM_JS(int, lumen_page_focus, (), {
  try {
    window.__lumenGameUi.focusCanvas();
    return 1;
  } catch (e) {
    return 0;
  }
});

EM_JS(int, lumen_page_set_state, (const char* text), {
  try {
    window.__lumenGameUi.setState(UTF8ToString(text));
    return 1;
  } catch (e) {
    return 0;
  }
});

// 1 when there is no action (undefined), the common case, which needs no
// text. Otherwise 2, with the value as a tagged text in *out: n (null),
// b0 / b1, d<number>, s<string>, o<text form> (objects as their type, e.g.
// [object Array]). 0 when the call failed. Long texts are cut: no action
// name is long.
EM_JS(int, lumen_page_consume, (char** out), {
  let tagged;
  try {
    const v = window.__lumenGameUi.consumeAction();
    if (v === undefined)
      return 1;
    else if (v === null)
      tagged = 'n';
    else if (typeof v === 'boolean')
      tagged = v ? 'b1' : 'b0';
    else if (typeof v === 'number')
      tagged = 'd' + String(v);
    else if (typeof v === 'string')
      tagged = 's' + v.slice(0, 256);
    else if (typeof v === 'object' || typeof v === 'function')
      tagged = 'o' + Object.prototype.toString.call(v);  // ['start'] must not read as start
    else
      tagged = 'o' + String(v).slice(0, 256);
  } catch (e) {
    return 0;
  }
  const size = lengthBytesUTF8(tagged) + 1;
  const text = _malloc(size);
  if (!text) return 0;
  stringToUTF8(tagged, text, size);
  HEAPU32[out >> 2] = text;
  return 2;
});

// Writes the eight fields into out[0..7] and returns a mask of those present
// as finite numbers; -1 when the object is missing or cannot be read.
EM_JS(int, lumen_page_metrics, (double* out), {
  try {
    const m = window.__lumenCanvasMetrics;
    if (m == null) return -1;
    const names = [
      'left', 'top', 'width', 'height', 'clientX', 'clientY', 'viewportWidth', 'viewportHeight'
    ];
    let mask = 0;
    for (let i = 0; i < names.length; i++) {
      const v = m[names[i]];
      if (typeof v === 'number' && isFinite(v)) {
        HEAPF64[(out >> 3) + i] = v;
        mask |= 1 << i;
      }
    }
    return mask;
  } catch (e) {
    return -1;
  }
});

// localStorage, reached afresh; any failure (no storage, storage refused or
// full) comes back as 0.
EM_JS(char*, lumen_storage_read, (const char* key), {
  let text;
  try {
    text = window.localStorage.getItem(UTF8ToString(key));
  } catch (e) {
    return 0;
  }
  if (typeof text !== 'string') return 0;
  const size = lengthBytesUTF8(text) + 1;
  const out = _malloc(size);
  if (out) stringToUTF8(text, out, size);
  return out;
});

// A refused write (storage full, or none in this window) is also told to
// the page as a 'lumen-storage-failed' event with the error's name, and the
// first write that works after one as 'lumen-storage-kept'.
EM_JS(int, lumen_storage_write, (const char* key, const char* value), {
  try {
    window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
    if (Module.lumenStorageFailed) {
      Module.lumenStorageFailed = false;
      document.dispatchEvent(new CustomEvent('lumen-storage-kept'));
    }
    return 1;
  } catch (e) {
    try {
      Module.lumenStorageFailed = true;
      document.dispatchEvent(new CustomEvent('lumen-storage-failed', { detail: String(e && e.name) }));
    } catch (e2) {
    }
    return 0;
  }
});

EM_JS(void, lumen_storage_remove, (const char* key), {
  try {
    window.localStorage.removeItem(UTF8ToString(key));
  } catch (e) {
  }
});

// The page's log store (Module.lumenLogStore, set up before the game starts):
// opened once, it names this window; a page without it gets a name of its
// own, so the window's journal still has a key.
EM_JS(char*, lumen_store_open, (const char* game_key), {
  let name;
  try {
    name = Module.lumenLogStore.open(UTF8ToString(game_key));
  } catch (e) {
  }
  if (typeof name !== 'string' || name.length === 0) {
    name = 'w' + Date.now().toString(36) + Math.random().toString(36).slice(2, 10);
  }
  const size = lengthBytesUTF8(name) + 1;
  const out = _malloc(size);
  if (out) stringToUTF8(name, out, size);
  return out;
});

// Hands chunks to the store; lumen_chunks_kept(request) reports that they
// are kept.
EM_JS(void, lumen_store_keep, (const char* json, int request), {
  try {
    Module.lumenLogStore.keep(UTF8ToString(json), function() { _lumen_chunks_kept(request); });
  } catch (e) {
  }
});

EM_JS(void, lumen_show_stopped, (), {
  try {
    if (typeof window.__lumenGameStopped === 'function') window.__lumenGameStopped();
  } catch (e) {
  }
});

// 0 once the page is seen to keep no log: nothing is noted from then on.
EM_JS(int, lumen_note_pass, (double value), {
  try {
    if (Module.lumenPassLog === undefined) {
      const log = window.__lumenPassLog;
      Module.lumenPassLog = Array.isArray(log) ? log : null;
    }
    if (Module.lumenPassLog === null) return 0;
    Module.lumenPassLog.push(value);
  } catch (e) {
  }
  return 1;
});

EM_JS(void, lumen_watch_page, (const char* handler), {
  try {
    const name = UTF8ToString(handler);
    const seen = function(how) { ccall(name, null, ['number'], [how]); };
    window.addEventListener('pagehide', function() { seen(1); });
    window.addEventListener('pageshow', function() { seen(2); });
    document.addEventListener('visibilitychange', function() {
      seen(document.visibilityState === 'hidden' ? 0 : 2);
    });
  } catch (e) {
  }
});

// clang-format on

namespace lumen::web {
namespace {

std::function<bool(double)>& frame_callback() {
  static std::function<bool(double)> frame;
  return frame;
}

EM_BOOL animation_frame(double now_ms, void* /*unused*/) {
  return frame_callback()(now_ms) ? EM_TRUE : EM_FALSE;
}

std::map<int, std::function<void()>>& pending_keeps() {
  static std::map<int, std::function<void()>> keeps;
  return keeps;
}

class BrowserPage final : public Page {
 public:
  bool has_ui() override { return lumen_page_has_ui() != 0; }
  void focus_canvas() override {
    if (lumen_page_focus() == 0) throw PageError("focusCanvas failed");
  }
  void set_state(const std::string& json_text) override {
    if (lumen_page_set_state(json_text.c_str()) == 0) throw PageError("setState failed");
  }
  JsValue consume_action() override {
    char* tagged = nullptr;
    const int found = lumen_page_consume(&tagged);
    if (found == 0) throw PageError("consumeAction failed");
    if (found == 1) return {};
    const std::string text(tagged);
    std::free(tagged);
    JsValue value;
    switch (text.empty() ? 'u' : text[0]) {
      case 'n': value.type = JsValue::Type::Null; break;
      case 'b': value = JsValue::of_bool(text == "b1"); break;
      case 'd': {
        value = JsValue::of_number(std::strtod(text.c_str() + 1, nullptr));
        value.text = text.substr(1);
        break;
      }
      case 's': value = JsValue::string(text.substr(1)); break;
      case 'o':
        value.type = JsValue::Type::Other;
        value.text = text.substr(1);
        break;
      default: break;
    }
    return value;
  }
  std::optional<CanvasMetrics> canvas_metrics() override {
    double fields[8] = {};
    const int mask = lumen_page_metrics(fields);
    if (mask < 0) return std::nullopt;
    auto field = [&](int i) -> std::optional<double> {
      return (mask & (1 << i)) != 0 ? std::optional<double>(fields[i]) : std::nullopt;
    };
    return CanvasMetrics{field(0), field(1), field(2), field(3),
                         field(4), field(5), field(6), field(7)};
  }
  std::optional<std::string> read_storage(const std::string& key) override {
    char* text = lumen_storage_read(key.c_str());
    if (text == nullptr) return std::nullopt;
    std::string value(text);
    std::free(text);
    return value;
  }
  void write_storage(const std::string& key, const std::string& value) override {
    if (lumen_storage_write(key.c_str(), value.c_str()) == 0) throw PageError("storage refused");
  }
  void remove_storage(const std::string& key) override { lumen_storage_remove(key.c_str()); }
  std::string open_log_store(const std::string& game_key) override {
    char* name = lumen_store_open(game_key.c_str());
    if (name == nullptr) return "window";
    std::string value(name);
    std::free(name);
    return value;
  }
  void keep_chunks(const std::string& json_array, std::function<void()> kept) override {
    static int last_request = 0;
    const int request = ++last_request;
    pending_keeps().emplace(request, std::move(kept));
    lumen_store_keep(json_array.c_str(), request);
  }
};

}  // namespace

Page* browser_page() {
  static BrowserPage page;
  return &page;
}

void request_animation_frames(std::function<bool(double now_ms)> frame) {
  frame_callback() = std::move(frame);
  // The first frame at once, rather than at the browser's next animation
  // frame: the page shows the game's first state as soon as it can.
  if (!frame_callback()(emscripten_get_now())) return;
  // Then straight on the browser's animation frames, without a runtime main
  // loop between them and the game.
  emscripten_request_animation_frame_loop(animation_frame, nullptr);
}

void show_stopped() { lumen_show_stopped(); }

void note_pass(double value) {
  // Without a log a pass does not even reach into the page.
  static bool noting = true;
  if (noting) noting = lumen_note_pass(value) != 0;
}

void watch_page(const char* handler) { lumen_watch_page(handler); }

}  // namespace lumen::web

// Called by the page's log store once the chunks of a request are kept.
extern "C" EMSCRIPTEN_KEEPALIVE void lumen_chunks_kept(int request) {
  auto& keeps = lumen::web::pending_keeps();
  const auto it = keeps.find(request);
  if (it == keeps.end()) return;
  std::function<void()> kept = std::move(it->second);
  keeps.erase(it);
  try {
    if (kept) kept();
  } catch (...) {
  }
}

#else

namespace lumen::web {

Page* browser_page() { return nullptr; }

void request_animation_frames(std::function<bool(double now_ms)> /*frame*/) {}

void show_stopped() {}

void note_pass(double /*value*/) {}

void watch_page(const char* /*handler*/) {}

}  // namespace lumen::web

#endif
