// Any bytes split into fields: the CSV record parses back to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "records/shared_session_logger.h"

namespace {

// A strict reader of one record ended by CR LF.
std::vector<std::string> parse(const std::string& record) {
  if (record.size() < 2 || record.compare(record.size() - 2, 2, "\r\n") != 0) std::abort();
  const std::string body = record.substr(0, record.size() - 2);
  std::vector<std::string> fields(1);
  std::size_t i = 0;
  bool at_field_start = true;
  while (i < body.size()) {
    const char c = body[i];
    if (at_field_start && c == '"') {
      ++i;
      while (true) {
        if (i >= body.size()) std::abort();  // unterminated quote
        if (body[i] == '"') {
          if (i + 1 < body.size() && body[i + 1] == '"') {
            fields.back() += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        fields.back() += body[i++];
      }
      if (i < body.size() && body[i] != ',') std::abort();
      at_field_start = false;
      continue;
    }
    if (c == ',') {
      fields.emplace_back();
      at_field_start = true;
      ++i;
      continue;
    }
    if (c == '"' || c == '\r' || c == '\n') std::abort();  // must have been quoted
    fields.back() += c;
    at_field_start = false;
    ++i;
  }
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xff) {
      fields.emplace_back();  // 0xff separates the fields of this input
    } else {
      fields.back() += static_cast<char>(data[i]);
    }
  }
  if (parse(lumen::csv_record(fields)) != fields) std::abort();
  return 0;
}
