// JSON values kept in insertion order, and their text in one fixed form:
// ", " and ": " separators, no other white space, and every character outside
// printable ASCII escaped, so the text is pure ASCII.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace lumen::json {

struct Value;
using Array = std::vector<Value>;
using Member = std::pair<std::string, Value>;
using Object = std::vector<Member>;

struct Value {
  std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object> data;

  Value() : data(nullptr) {}
  Value(std::nullptr_t) : data(nullptr) {}
  Value(bool b) : data(b) {}
  // One constructor per standard integer type, so std::int64_t (long on some
  // systems, long long on others) matches exactly one.
  Value(int i) : data(std::int64_t{i}) {}
  Value(long i) : data(static_cast<std::int64_t>(i)) {}
  Value(long long i) : data(static_cast<std::int64_t>(i)) {}
  Value(double d) : data(d) {}
  Value(const char* s) : data(std::string(s)) {}
  Value(std::string s) : data(std::move(s)) {}
  Value(std::string_view s) : data(std::string(s)) {}
  Value(Array a) : data(std::move(a)) {}
  Value(Object o) : data(std::move(o)) {}

  friend bool operator==(const Value&, const Value&) = default;
};

// Appends `text` (UTF-8) as a quoted JSON string. Bytes that are not valid
// UTF-8 stand for U+FFFD.
void append_string(std::string& out, std::string_view text);

// A number in its shortest form that reads back to the same value, with ".0"
// on whole numbers (1.25 gives 1.25, 2.0 gives 2.0); not-a-number and the
// infinities, which JSON lacks, give null.
std::string number_text(double value);

std::string encode(const Value& value);

}  // namespace lumen::json
