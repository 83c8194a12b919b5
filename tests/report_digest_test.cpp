// The per-picture record tallied per session, as the progress report reads it.
#include "report_digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace orchard {
namespace {

constexpr std::string_view kGame = "orchard_44_sustained_attention";

// The per-picture file's header, and a row of it.
const std::string kPictureHeader =
    "game,session_started_at,level,position,picture,target,pressed,outcome,response_ms,shown_ms,"
    "session_id\r\n";

// A digest as one line, to compare.
std::string text_of(const SessionDigest& d) {
  std::string out = d.id + "|" + d.started + "|" + std::to_string(d.hits) + " " +
                    std::to_string(d.misses) + " " + std::to_string(d.false_presses) + " " +
                    std::to_string(d.passes) + " " + std::to_string(d.highest_level) + "|";
  for (long long t : d.times) out += std::to_string(t) + " ";
  return out;
}

std::vector<std::string> texts_of(const PicturesForReport& p) {
  std::vector<std::string> out;
  for (const SessionDigest& d : p.digests) out.push_back(text_of(d));
  return out;
}

// A file begun before session_id (ten columns) that goes on with rows of
// eleven; two sessions in one second; times that are no reaction; rows that
// cannot be read. Two sessions keep their rows.
TEST(ReportDigest, PicturesAreTalliedPerSessionAndOnlyTheLatestKeepTheirRows) {
  const std::string g(kGame);
  const std::string b = ",2025-06-02T09:00:00,";
  const std::string text =
      "game,session_started_at,level,position,picture,target,pressed,outcome,response_ms,shown_"
      "ms\r\n" +
      g + ",2025-06-01T10:00:00,1,1,컵,1,1,hit,-16,1250\r\n" +  // before the first frame
      g + ",2025-06-01T10:00:00,1,2,컵,0,0,pass,,1250\r\n" +    //
      g + ",2025-06-01T10:00:00,2,1,컵,1,1,hit,400,1250\r\n" +  //
      g + b + "1,1,컵,1,1,hit,450,1250,2025-06-02T09:00:00.000100\r\n" + g + b +
      "1,2,컵,1,1,hit,98765,99000,2025-06-02T09:00:00.000100\r\n" +  // a hidden page
      g + b + "1,1,모자,1,0,miss,,1250,2025-06-02T09:00:00.900000\r\n" + g + b +
      "1,2,\"모자, 큰 것\",0,1,false_press,300,,2025-06-02T09:00:00.900000\r\n" + g + b +
      "1,3,모자,1,1,hit,,1250,2025-06-02T09:00:00.900000\r\n" +  // a press without a time
      "other_game" + b + "1,1,컵,1,1,hit,450,1250,2025-06-02T09:00:00.000100\r\n" + g + b +
      "1,1,컵,1,1,hit,450,1250,2025-06-02T09:00:01.000100\r\n" +   // another second's id
      g + b + "1,1,컵,0,1,pass,300,1250,\r\n" +                    // pressed, yet let pass
      g + b + "1,1,컵,0,0,pass,300,1250,\r\n" +                    // a time without a press
      "\r\n \r\n" + g + b + "1\r\n" +                              // blank lines; cut short
      g + b + "1,1,컵,1,1,hit,7,1250,2025-06-02T09:00:00.900000";  // no line end
  std::istringstream in(text);
  const PicturesForReport p = read_pictures_for_report(in, kGame, 2);
  EXPECT_EQ(texts_of(p), (std::vector<std::string>{
                             "|2025-06-01T10:00:00|2 0 0 1 2|400 ",
                             "2025-06-02T09:00:00.000100|2025-06-02T09:00:00|2 0 0 0 1|450 98765 ",
                             "2025-06-02T09:00:00.900000|2025-06-02T09:00:00|2 1 1 0 1|7 ",
                         }));
  EXPECT_EQ(p.skipped, 5u);
  EXPECT_EQ(p.recent_csv,
            kPictureHeader + g + b + "1,1,컵,1,1,hit,450,1250,2025-06-02T09:00:00.000100\r\n" + g +
                b + "1,2,컵,1,1,hit,98765,99000,2025-06-02T09:00:00.000100\r\n" + g + b +
                "1,1,모자,1,0,miss,,1250,2025-06-02T09:00:00.900000\r\n" + g + b +
                "1,2,\"모자, 큰 것\",0,1,false_press,300,,2025-06-02T09:00:00.900000\r\n" + g + b +
                "1,3,모자,1,1,hit,,1250,2025-06-02T09:00:00.900000\r\n" + g + b +
                "1,1,컵,1,1,hit,7,1250,2025-06-02T09:00:00.900000\r\n");

  // The oldest session's rows come back, in the ten-column form made eleven,
  // when three are kept.
  std::istringstream again(text);
  EXPECT_TRUE(read_pictures_for_report(again, kGame, 3)
                  .recent_csv.starts_with(kPictureHeader + g +
                                          ",2025-06-01T10:00:00,1,1,컵,1,1,hit,-16,1250,\r\n"));
}

// A long file, read a piece at a time: a byte order mark first, line ends of
// every kind, a quoted field across the pieces. Every row counts; the rows of
// the ten latest sessions stay, whatever order the sessions came in.
TEST(ReportDigest, ALongFileIsReadWhole) {
  const std::string g(kGame);
  std::string text = "\xEF\xBB\xBF" + kPictureHeader;
  const int sessions = 300;
  for (int s = 0; s < sessions; ++s) {
    // Sessions 0 and 1 come last in the file, as rows kept elsewhere and moved in later.
    const int day = (s + 2) % sessions;
    char started[32];
    std::snprintf(started, sizeof started, "2024-%02d-%02dT09:00:00", 1 + day / 28, 1 + day % 28);
    for (int i = 0; i < 60; ++i) {
      const std::string ending = i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r";
      const std::string name = i == 30 && s == 150 ? "\"" + std::string(2500000, 'x') + "\"" : "컵";
      text += g + "," + started + ",1," + std::to_string(i + 1) + "," + name + ",1,1,hit," +
              std::to_string(i) + ",1250," + started + ".000000" + ending;
    }
  }
  std::istringstream in(text);
  const PicturesForReport p = read_pictures_for_report(in, kGame);
  ASSERT_EQ(p.digests.size(), static_cast<std::size_t>(sessions));
  EXPECT_EQ(p.skipped, 0u);
  for (const SessionDigest& d : p.digests) {
    EXPECT_EQ(d.hits, 60);
    ASSERT_EQ(d.times.size(), 60u);
    EXPECT_EQ(d.times.back(), 59);
  }
  EXPECT_EQ(p.digests.front().started, "2024-01-03T09:00:00");
  // The latest ten: days 290 to 299 (sessions 288 to 297), in file order.
  std::vector<std::string> kept;
  for (std::size_t at = p.recent_csv.find(",2024-"); at != std::string::npos;
       at = p.recent_csv.find(",2024-", p.recent_csv.find("\r\n", at))) {
    const std::string started = p.recent_csv.substr(at + 1, 19);
    if (kept.empty() || kept.back() != started) kept.push_back(started);
  }
  EXPECT_EQ(kept, (std::vector<std::string>{"2024-11-11T09:00:00", "2024-11-12T09:00:00",
                                            "2024-11-13T09:00:00", "2024-11-14T09:00:00",
                                            "2024-11-15T09:00:00", "2024-11-16T09:00:00",
                                            "2024-11-17T09:00:00", "2024-11-18T09:00:00",
                                            "2024-11-19T09:00:00", "2024-11-20T09:00:00"}));
}

}  // namespace
}  // namespace orchard
