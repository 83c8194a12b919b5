/*
 * Decodes JSON by recursive descent: value() picks a parser from the next character, and array()
 * and object() call back into it with one level of depth less, all sharing one cursor. A syntax
 * error comes back as an empty optional that each caller passes up, so the result is a whole tree
 * or nothing. The lookups return pointers into that tree, valid only while it lives unchanged.
 */
#include "core/json_read.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace lumen::json {
namespace {

// Encodes one code point in one to four bytes: U+20AC takes the three-byte branch and gives E2 82
// AC. Surrogates have to be replaced beforehand, since nothing here refuses them.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  std::optional<Value> whole(int depth) {
    std::optional<Value> v = value(depth);
    space();
    // Anything but whitespace after the value fails the whole text, so "1 2" is refused.
    if (!v || p_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  void space() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\r' || s_[p_] == '\n'))
      ++p_;
  }

  // Moves the cursor only on a match, so value() can try one word after another from the same
  // place. Text shorter than the word simply compares unequal.
  bool word(std::string_view w) {
    if (s_.substr(p_, w.size()) != w) return false;
    p_ += w.size();
    return true;
  }

  bool hex4(std::uint32_t& v) {
    if (p_ + 4 > s_.size()) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = s_[p_++];
      v <<= 4;
      if (h >= '0' && h <= '9')
        v |= static_cast<std::uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f')
        v |= static_cast<std::uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F')
        v |= static_cast<std::uint32_t>(h - 'A' + 10);
      else
        return false;
    }
    return true;
  }

  // s_[p_] is the opening quote.
  std::optional<std::string> string() {
    ++p_;
    std::string out;
    while (p_ < s_.size()) {
      const char c = s_[p_++];
      if (c == '"') return out;
      // The cast matters where char is signed: without it the bytes of non-ASCII UTF-8 would be
      // negative and be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (p_ >= s_.size()) return std::nullopt;
      switch (const char e = s_[p_++]) {
        case '"':
        case '\\':
        case '/': out += e; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!hex4(cp)) return std::nullopt;
          // Characters above U+FFFF come as two escapes, a high and a low surrogate: D83D and DE00
          // give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(p_, 2) == "\\u") {
            const std::size_t back = p_;
            p_ += 2;
            std::uint32_t low = 0;
            if (!hex4(low)) return std::nullopt;
            if (low >= 0xDC00 && low < 0xE000)
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            else
              p_ = back;  // the next escape is read on its own
          }
          // A surrogate left without its partner has no UTF-8 form, so the replacement character
          // stands in for it.
          if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
          append_utf8(out, cp);
          break;
        }
        default: return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::optional<Value> number() {
    const std::size_t start = p_;
    bool whole = true;
    if (p_ < s_.size() && s_[p_] == '-') ++p_;
    auto digits = [&] {
      const std::size_t from = p_;
      while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') ++p_;
      return p_ > from;
    };
    // A leading zero ends the integer part: "012" reads as 0, and the "12" left over makes the
    // caller fail.
    if (p_ < s_.size() && s_[p_] == '0')
      ++p_;
    else if (!digits())
      return std::nullopt;
    if (p_ < s_.size() && s_[p_] == '.') {
      ++p_;
      whole = false;
      if (!digits()) return std::nullopt;
    }
    if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
      ++p_;
      whole = false;
      if (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-')) ++p_;
      if (!digits()) return std::nullopt;
    }
    // The C conversions need a terminating null, which a string_view does not promise.
    const std::string text(s_.substr(start, p_ - start));
    errno = 0;
    // An integer too large for long long sets errno and falls through to be read as a double. A
    // fraction or an exponent makes a double at once, so 1e3 is not an integer here.
    if (whole) {
      const long long i = std::strtoll(text.c_str(), nullptr, 10);
      if (errno == 0) return Value(i);
      errno = 0;
    }
    return Value(std::strtod(text.c_str(), nullptr));
  }

  std::optional<Value> value(int depth) {
    space();
    if (p_ >= s_.size()) return std::nullopt;
    const char c = s_[p_];
    if (c == '"') {
      std::optional<std::string> text = string();
      if (!text) return std::nullopt;
      return Value(std::move(*text));
    }
    if (c == '{' || c == '[') {
      // Bounds the recursion on deeply nested input. With a depth of 1, [1] decodes but [[1]]
      // fails; plain values pass even at 0.
      if (depth <= 0) return std::nullopt;
      ++p_;
      return c == '{' ? object(depth - 1) : array(depth - 1);
    }
    if (word("true")) return Value(true);
    if (word("false")) return Value(false);
    if (word("null")) return Value(nullptr);
    return number();
  }

  // After '['.
  std::optional<Value> array(int depth) {
    Array out;
    space();
    if (p_ < s_.size() && s_[p_] == ']') {
      ++p_;
      return Value(std::move(out));
    }
    for (;;) {
      // After a comma a value must follow: in "[1,]" number() meets the bracket and fails.
      std::optional<Value> v = value(depth);
      if (!v) return std::nullopt;
      out.push_back(std::move(*v));
      space();
      if (p_ >= s_.size()) return std::nullopt;
      const char c = s_[p_++];
      if (c == ']') return Value(std::move(out));
      if (c != ',') return std::nullopt;
    }
  }

  // After '{'.
  std::optional<Value> object(int depth) {
    Object out;
    space();
    if (p_ < s_.size() && s_[p_] == '}') {
      ++p_;
      return Value(std::move(out));
    }
    for (;;) {
      space();
      if (p_ >= s_.size() || s_[p_] != '"') return std::nullopt;
      std::optional<std::string> name = string();
      if (!name) return std::nullopt;
      space();
      if (p_ >= s_.size() || s_[p_] != ':') return std::nullopt;
      ++p_;
      std::optional<Value> v = value(depth);
      if (!v) return std::nullopt;
      // Members keep their order in the text, and repeated names are all stored.
      out.emplace_back(std::move(*name), std::move(*v));
      space();
      if (p_ >= s_.size()) return std::nullopt;
      const char c = s_[p_++];
      if (c == '}') return Value(std::move(out));
      if (c != ',') return std::nullopt;
    }
  }

  std::string_view s_;
  std::size_t p_ = 0;
};

}  // namespace

std::optional<Value> decode(std::string_view text, int depth) { return Reader(text).whole(depth); }

// Searches from the front, so the first of several equal names wins. A value that is not an object
// gives null, as a missing name does.
const Value* member(const Value& value, std::string_view name) {
  const Object* o = std::get_if<Object>(&value.data);
  if (!o) return nullptr;
  for (const Member& m : *o)
    if (m.first == name) return &m.second;
  return nullptr;
}

// Null covers both a missing member and one that is not a string.
const std::string* string_member(const Value& value, std::string_view name) {
  const Value* v = member(value, name);
  return v ? std::get_if<std::string>(&v->data) : nullptr;
}

}  // namespace lumen::json
