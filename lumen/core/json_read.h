// JSON text read back into values (json_text's Value), for the small notes
// an archive carries (a backup's backup.json, a centre file's people.json).
// Strict JSON only: a text that is not, or nests deeper than it is let,
// reads as nothing. The caller bounds the text's length.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json_text.h"

namespace lumen::json {

// The value `text` holds (white space around it allowed), or nothing.
// Arrays and objects nest at most `depth` deep; a whole number that fits in
// 64 bits is an integer, any other number a double; \u escapes become UTF-8
// (a lone surrogate U+FFFD). A string holding bytes that are not UTF-8 is
// taken as it is: the caller checks the texts it keeps.
std::optional<Value> decode(std::string_view text, int depth = 16);

// The member `name` of `value` when it is an object holding one (the first
// of that name), else null.
const Value* member(const Value& value, std::string_view name);
// The member's text when it is a string, else null.
const std::string* string_member(const Value& value, std::string_view name);

}  // namespace lumen::json
