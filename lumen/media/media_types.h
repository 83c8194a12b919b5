// Plain value types shared by the games and the media layer: no SDL here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace lumen {

struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int w = 0;
  int h = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// Integer rectangle; every derived value rounds down.
struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;

  constexpr int left() const { return x; }
  constexpr int top() const { return y; }
  constexpr int right() const { return x + w; }
  constexpr int bottom() const { return y + h; }
  constexpr int centerx() const { return x + floor_half(w); }
  constexpr int centery() const { return y + floor_half(h); }
  constexpr Point center() const { return {centerx(), centery()}; }
  constexpr Point midtop() const { return {centerx(), y}; }
  // Grows by (dw, dh) around the same centre; callers use even amounts.
  constexpr Rect inflate(int dw, int dh) const {
    return {x - floor_half(dw), y - floor_half(dh), w + dw, h + dh};
  }
  static constexpr int floor_half(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Where a point sits on an image that is placed there.
enum class Anchor { Center, MidTop, TopLeft, TopRight };

// Top-left corner of a w x h image placed with `anchor` at `at`.
constexpr Point anchored_top_left(Anchor anchor, Point at, int w, int h) {
  switch (anchor) {
    case Anchor::Center: return {at.x - Rect::floor_half(w), at.y - Rect::floor_half(h)};
    case Anchor::MidTop: return {at.x - Rect::floor_half(w), at.y};
    case Anchor::TopLeft: return at;
    case Anchor::TopRight: return {at.x - w, at.y};
  }
  return at;
}

enum class Key { Space, Return, KeypadEnter, Escape, I, Left, Right, Up, Down, Other };

// One input event, reduced to what the games look at.
struct InputEvent {
  enum class Type { Quit, KeyDown, MouseButtonDown, MouseWheel, FingerDown, FileDrop, Other };
  Type type = Type::Other;
  Key key = Key::Other;      // KeyDown
  int button = 0;            // MouseButtonDown: 1 is the left button
  std::optional<Point> pos;  // MouseButtonDown: position in frame pixels
  std::optional<double> x;   // FingerDown: fraction of the width
  std::optional<double> y;   // FingerDown: fraction of the height
  int wheel_y = 0;           // MouseWheel: positive away from the user
  std::string path;          // FileDrop: the file dropped on the window, UTF-8
  // When the system delivered the event, in milliseconds of media::now_ms();
  // absent for events made in code.
  std::optional<double> time_ms;

  static InputEvent quit() { return of(Type::Quit); }
  static InputEvent key_down(Key k) {
    InputEvent e = of(Type::KeyDown);
    e.key = k;
    return e;
  }
  static InputEvent mouse_down(int button, Point at) {
    InputEvent e = of(Type::MouseButtonDown);
    e.button = button;
    e.pos = at;
    return e;
  }
  static InputEvent finger_down(double fx, double fy) {
    InputEvent e = of(Type::FingerDown);
    e.x = fx;
    e.y = fy;
    return e;
  }
  static InputEvent wheel(int dy) {
    InputEvent e = of(Type::MouseWheel);
    e.wheel_y = dy;
    return e;
  }
  static InputEvent file_drop(std::string file) {
    InputEvent e = of(Type::FileDrop);
    e.path = std::move(file);
    return e;
  }
  static InputEvent of(Type type) {
    InputEvent e;
    e.type = type;
    return e;
  }
};

}  // namespace lumen
