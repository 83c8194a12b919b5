// What the import tests take in and where: the game's rows and headers, a
// log folder that already holds some, and a watch on a file's opens.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "log_import.h"
#include "records/log_folder.h"
#include "records/record_import.h"
#include "records/zip_reader.h"
#include "test_support.h"

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace orchard::record_import_support {

namespace fs = std::filesystem;
using testing_support::TempDir;

inline const std::string kKey = "orchard_44_sustained_attention";
inline const std::string kSessionHeader =
    "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,"
    "wrong_actions,hints_used,restarts,score";
// Eleven columns. A row from `picture` with `with_id` false stops after `shown_ms`, so it has ten
// and needs a header without `session_id`.
inline const std::string kPictureHeader =
    "game,session_started_at,level,position,picture,target,pressed,outcome,response_ms,shown_ms,"
    "session_id";

// A zip archive of stored entries, written the way any zip tool does.
inline std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  // Zip numbers are little-endian, so the low byte goes first: 0x04034b50 is written as 50 4b 03
  // 04, which begins with "PK".
  auto u16 = [](std::string& o, unsigned v) {
    o += static_cast<char>(v & 0xFF);
    o += static_cast<char>((v >> 8) & 0xFF);
  };
  auto u32 = [&](std::string& o, std::uint32_t v) {
    u16(o, v & 0xFFFF);
    u16(o, v >> 16);
  };
  // One pass fills both: `body` takes each entry's local header and data, `dir` its central
  // directory record, which has to repeat the same CRC, sizes and name.
  std::string body, dir;
  for (const auto& [name, data] : entries) {
    const std::uint32_t crc = lumen::crc32(data);
    // Taken before the header is appended, so it is the offset where this entry's local header
    // starts: 0 for the first entry. The directory record ends its fixed fields with it.
    const auto at = static_cast<std::uint32_t>(body.size());
    u32(body, 0x04034b50);
    // Version 2.0, then no flags, method 0 (stored), and zero time and date.
    u16(body, 20), u16(body, 0), u16(body, 0), u16(body, 0), u16(body, 0);
    // Stored data is not compressed, so the compressed and uncompressed sizes are the same number.
    u32(body, crc), u32(body, static_cast<std::uint32_t>(data.size()));
    u32(body, static_cast<std::uint32_t>(data.size()));
    u16(body, static_cast<unsigned>(name.size())), u16(body, 0);
    body += name + data;
    u32(dir, 0x02014b50);
    // The fixed layout matters to the large-file test, which overwrites the uncompressed size 24
    // bytes into this record.
    u16(dir, 20), u16(dir, 20), u16(dir, 0), u16(dir, 0), u16(dir, 0), u16(dir, 0);
    u32(dir, crc), u32(dir, static_cast<std::uint32_t>(data.size()));
    u32(dir, static_cast<std::uint32_t>(data.size()));
    u16(dir, static_cast<unsigned>(name.size())), u16(dir, 0), u16(dir, 0), u16(dir, 0),
        u16(dir, 0);
    u32(dir, 0), u32(dir, at);
    dir += name;
  }
  std::string end;
  u32(end, 0x06054b50);
  u16(end, 0), u16(end, 0);
  // The count is written twice, for this disk and for the whole archive, which are equal in a
  // single-part zip.
  u16(end, static_cast<unsigned>(entries.size())), u16(end, static_cast<unsigned>(entries.size()));
  // The directory's size, then its offset, which is the length of `body` because the directory
  // follows it directly.
  u32(end, static_cast<std::uint32_t>(dir.size())),
      u32(end, static_cast<std::uint32_t>(body.size()));
  u16(end, 0);
  return body + dir + end;
}

inline std::string session(std::string_view started, std::string_view game = kKey) {
  // The end time keeps the first 14 characters of the start: "2026-02-01T10:00:00" gives
  // "2026-02-01T10:" and then "20:00". The fixed 1200 seconds agree only when `started` is on the
  // full hour.
  return std::string(game) + ",completed," + std::string(started) + "," +
         std::string(started.substr(0, 14)) + "20:00,1200,ko,20,50,2,0,0,50";
}

inline std::string picture(std::string_view started, int position, bool with_id = true,
                           std::string_view picture_name = "apple") {
  // The level is fixed at 1, so rows of one session differ in identity only by `position`.
  std::string row = std::string(kKey) + "," + std::string(started) + ",1," +
                    std::to_string(position) + "," + std::string(picture_name) +
                    ",1,1,hit,-12,1250";
  if (with_id) row += "," + std::string(started) + ".123456";
  return row;
}

// Lines joined with `eol`, each ended by it.
inline std::string lines(const std::vector<std::string>& rows, std::string_view eol = "\r\n") {
  // No rows give an empty string, which is what tests compare with when nothing was appended.
  std::string text;
  for (const auto& r : rows) text += r + std::string(eol);
  return text;
}

inline void write_file(const fs::path& path, const std::string& text) {
  // Binary mode keeps the line ends and raw bytes exactly as given on every platform.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A log folder that holds two sessions and the first one's pictures.
struct Logs {
  // Declared first because the initializers of the paths below read it.
  TempDir dir;
  fs::path sessions = lumen::log_file_path(dir.path(), kKey, "sessions");
  fs::path pictures = lumen::log_file_path(dir.path(), kKey, "pictures");
  // Only the path is set up here; the constructor makes no such file, so tests can check that a
  // refused import leaves none.
  fs::path origins = lumen::origins_path(dir.path(), kKey);
  // Kept as text so tests can check that the log still begins with these bytes after an import.
  std::string sessions_before =
      lines({kSessionHeader, session("2026-01-01T10:00:00"), session("2026-01-02T10:00:00")});
  std::string pictures_before =
      lines({kPictureHeader, picture("2026-01-01T10:00:00", 1), picture("2026-01-01T10:00:00", 2)});
  Logs() {
    write_file(sessions, sessions_before);
    write_file(pictures, pictures_before);
  }
  lumen::ImportSetup setup() const { return import_setup(dir.path(), kKey); }
};

#ifdef __linux__
// The opens and reads of a file while it lives, seen through inotify.
class OpenWatch {
 public:
  // The file must already exist for the watch to be added. Non-blocking mode lets `touched` return
  // at once when nothing has happened.
  explicit OpenWatch(const fs::path& file) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) watching_ = inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_ACCESS) >= 0;
  }
  ~OpenWatch() {
    // Closing the inotify descriptor also removes its watch.
    if (fd_ >= 0) close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  bool watching() const { return watching_; }
  // Whether the file was opened or read since the watch began.
  bool touched() const {
    // Reading takes the pending events off the queue, so a later call reports only newer ones.
    // With none pending the read fails and the answer is false, hence tests check `watching`
    // first.
    alignas(inotify_event) char events[4096];
    return read(fd_, events, sizeof events) > 0;
  }

 private:
  int fd_;
  bool watching_ = false;
};
#endif

}  // namespace orchard::record_import_support
