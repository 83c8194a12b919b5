// The logs' line reader and a session's device: the parts of the logs' rules
// that the table of cases (records_cases_test.cpp) does not reach one by one.
#include "records/log_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A copy of one record the reader handed over, with a comparison so that whole lists can be
// checked at once. The tables below write the flags as 0 or 1 in this order.
struct Read {
  std::vector<std::string> fields;
  bool broken, too_long, unended;
  bool operator==(const Read&) const = default;
};

// Feeds the text in pieces of the given size, the last one shorter if need be. The size must be at
// least 1, or the loop would not move on. The closing end() hands over a last line that has no
// line break, marked unended.
std::vector<Read> read_in_pieces(std::string_view text, std::size_t piece) {
  std::vector<Read> out;
  lumen::LogLineReader reader([&out](lumen::LogLineReader::Record& r) {
    out.push_back({r.fields, r.broken, r.too_long, r.unended});
  });
  for (std::size_t at = 0; at < text.size(); at += piece) reader.feed(text.substr(at, piece));
  reader.end();
  return out;
}

TEST(LogLineReader, ReadsTheSameWhereverThePiecesEnd) {
  const std::string long_field(lumen::LOG_FIELD_LIMIT + 1, 'x');
  struct Case {
    const char* name;
    std::string text;
    std::vector<Read> want;
  };
  // Faults stay within their line: a broken record keeps the fields read so far, one over a bound
  // keeps none, and the line after either reads normally.
  const std::vector<Case> cases = {
      {"CR LF, LF and a lone CR",
       "a,b\r\nc\nd\re",
       {{{"a", "b"}, 0, 0, 0}, {{"c"}, 0, 0, 0}, {{"d"}, 0, 0, 0}, {{"e"}, 0, 0, 1}}},
      {"a byte order mark, then quotes",
       "\xEF\xBB\xBF\"a,\"\"b\"\"\",c\r\n",
       {{{"a,\"b\"", "c"}, 0, 0, 0}}},
      {"what only begins like a byte order mark", "\xEF\xBBx\n", {{{"\xEF\xBBx"}, 0, 0, 0}}},
      {"empty lines are no records; empty fields are", "\r\n\n,\r\n", {{{"", ""}, 0, 0, 0}}},
      {"a quote inside a field is text", "ab\"c,d\n", {{{"ab\"c", "d"}, 0, 0, 0}}},
      {"a quote never closed ends with its line",
       "\"a,b\nc\n",
       {{{"a,b"}, 1, 0, 0}, {{"c"}, 0, 0, 0}}},
      {"text after a closing quote", "\"a\"b,c\n", {{{"ab", "c"}, 1, 0, 0}}},
      {"a field over its bound", "a," + long_field + "\nb\n", {{{}, 0, 1, 0}, {{"b"}, 0, 0, 0}}},
      {"a line over its bound, made of commas",
       std::string(lumen::LOG_LINE_LIMIT + 5, ',') + "\nb\n",
       {{{}, 0, 1, 0}, {{"b"}, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_in_pieces(c.text, c.text.size()), c.want);
    // Small pieces cut through the places where the reader must remember what came before. At size
    // 1, the CR and LF of one line break arrive apart and must not make an empty record; at size
    // 2, the byte order mark is split.
    for (std::size_t piece : {1u, 2u, 3u, 7u}) EXPECT_EQ(read_in_pieces(c.text, piece), c.want);
  }
}

// A session listed in the backup's origins keeps that device. Any other takes the backup's own
// device, or none (nullopt) when the backup was made on the device now asking.
TEST(SessionOrigin, KeepsEachSessionsDevice) {
  lumen::Provenance backup;
  backup.device = "iPad · Safari";
  backup.device_id = "a-tablet";
  backup.origins = {{"given", "Galaxy Tab · Chrome"}};
  // Played on the backup's device, given to it from another, brought back home.
  EXPECT_EQ(lumen::session_origin(backup, "played", "b-tablet"), "iPad · Safari");
  EXPECT_EQ(lumen::session_origin(backup, "given", "b-tablet"), "Galaxy Tab · Chrome");
  EXPECT_EQ(lumen::session_origin(backup, "played", "a-tablet"), std::nullopt);
  EXPECT_EQ(lumen::session_origin(backup, "given", "a-tablet"), "Galaxy Tab · Chrome");
  // CSV files say no device; a backup without an id is never one's own.
  EXPECT_EQ(lumen::session_origin({}, "played", ""), "");
  // Both ids are now empty and so equal, but that must not count as the same device.
  backup.device_id.clear();
  EXPECT_EQ(lumen::session_origin(backup, "played", ""), "iPad · Safari");
}

// The leading equals sign and the control character are dropped from the device's name, while the
// escaped Korean letters are decoded and kept. Text that is not JSON gives an empty device instead
// of an error.
TEST(BackupNote, ReadsTheDeviceAndKeepsItPlain) {
  const lumen::Provenance p = lumen::backup_note(
      R"({"game": "g", "device": "=\u0007iPad \uc548\ub155", "device_id": "x-1", "made_at": "t"})");
  EXPECT_EQ(p.device, "iPad 안녕");
  EXPECT_EQ(p.device_id, "x-1");
  EXPECT_EQ(lumen::backup_note("not json").device, "");
}

}  // namespace
