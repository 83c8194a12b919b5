// The host page as the game sees it: its UI object's three operations, the
// canvas metrics it publishes, and the browser's storage. The browser build
// talks to the real page; tests hand in a page of their own.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace lumen::web {

// A value returned by page script, reduced to what the game tells apart.
struct JsValue {
  enum class Type { Undefined, Null, Boolean, Number, String, Other };
  Type type = Type::Undefined;
  bool boolean = false;
  double number = 0.0;
  std::string text;  // the string, or the text form of any other value

  static JsValue string(std::string s) { return {Type::String, false, 0.0, std::move(s)}; }
  static JsValue of_number(double n) { return {Type::Number, false, n, {}}; }
  static JsValue of_bool(bool b) { return {Type::Boolean, b, 0.0, b ? "true" : "false"}; }
};

// The canvas geometry the page publishes; a field that is missing or not a
// finite number is absent.
struct CanvasMetrics {
  std::optional<double> left, top, width, height;
  std::optional<double> clientX, clientY;
  std::optional<double> viewportWidth, viewportHeight;
};

// A call into the page that failed (the object or the operation is missing,
// or it threw).
class PageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Page {
 public:
  virtual ~Page() = default;
  // Whether window.__lumenGameUi exists now; read afresh at every call.
  virtual bool has_ui() = 0;
  // The three operations of window.__lumenGameUi; each may throw PageError.
  virtual void focus_canvas() = 0;
  virtual JsValue consume_action() = 0;
  virtual void set_state(const std::string& json_text) = 0;
  // window.__lumenCanvasMetrics, read afresh, or nothing.
  virtual std::optional<CanvasMetrics> canvas_metrics() = 0;

  // The page's synchronous key-value storage (localStorage). Without one,
  // nothing is read and writing does nothing.
  virtual std::optional<std::string> read_storage(const std::string& /*key*/) {
    return std::nullopt;
  }
  // May throw PageError (storage full or refused).
  virtual void write_storage(const std::string& /*key*/, const std::string& /*value*/) {}
  virtual void remove_storage(const std::string& /*key*/) {}

  // The browser's lasting store of a game's logs, opened once for
  // `game_key`. Returns this window's name, one of its own for every load of
  // the page; the page keeps the window's journal under it and recovers it
  // once the window is gone.
  virtual std::string open_log_store(const std::string& /*game_key*/) { return "window"; }
  // Hands chunks of the logs (a JSON array, see SessionJournal) to the store,
  // which adds each one it does not hold yet, in order, and calls `kept` once
  // they all are. A store that cannot add them yet keeps them and tries
  // again; one that never can never calls.
  virtual void keep_chunks(const std::string& /*json_array*/, std::function<void()> /*kept*/) {}
};

// The page around the browser build; nothing elsewhere.
Page* browser_page();

// The rest of the browser's platform layer; outside the browser each does
// nothing.

// Calls `frame` at once, then at each of the browser's animation frames,
// with the time in milliseconds (the clock of performance.now()), until it
// returns false.
void request_animation_frames(std::function<bool(double now_ms)> frame);
// The page's "game stopped" notice (window.__lumenGameStopped), with its way
// to load the page again.
void show_stopped();
// For measurements: when the page keeps a window.__lumenPassLog array (set
// before the game starts), `value` is added to it: a pass's callback time, or
// that time negated for a callback that ran no pass. The array is looked for
// once, so a page without one pays next to nothing.
void note_pass(double value);
// How the page's window was last seen.
enum class PageSeen { Hidden = 0, Left = 1, Shown = 2 };
// Calls the program's exported C function named `handler` (void(int), a
// PageSeen) when the page is left (closed, reloaded, navigated away), hidden
// or shown again.
void watch_page(const char* handler);

}  // namespace lumen::web
