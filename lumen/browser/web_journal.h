// The browser window's journal of a game's logs: nothing the game wrote is
// lost when the tab closes, is killed or the browser's store cannot be
// reached. Shared by the series; each game names itself by its game key and
// names its files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/web_page.h"
#include "records/shared_session_logger.h"

namespace lumen {

// A piece of one of the game's logs as the browser's lasting store keeps
// it: the records one write added to one file for one session, or a file's
// header. The store adds a chunk only when it holds none of the same `uid`,
// so a chunk handed over twice (by a window and by the one that recovers its
// journal) is kept once.
struct LogChunk {
  std::string
      uid;  // "<window>:<n>", "<window>:u:<kind>:<session>", "legacy/<start>" or "<kind>.header"
  std::string file;     // the file's kind ("sessions", "pictures"), or "<kind>.header"
  std::string session;  // the session's start to the microsecond; empty for a header
  std::string text;     // whole CSV records, each ended by CR LF
  // A row of the build before: kept only when its log held no row started
  // in the same second.
  bool legacy = false;
  friend bool operator==(const LogChunk&, const LogChunk&) = default;
};

// One session as the journal of the build before kept it (one key for every
// window, one line of text per session).
struct LegacyJournalEntry {
  std::string status;  // empty while the session was open
  LocalTime started_at{};
  LocalTime ended_at{};                // its last activity, or the end its row was written with
  std::vector<std::int64_t> counters;  // in the order of SessionLogger::COUNTERS
  int saving = 0;
  friend bool operator==(const LegacyJournalEntry&, const LegacyJournalEntry&) = default;
};

// One of the game's CSV files: its kind (log_file_name) and where it is.
struct JournalFile {
  std::string kind;
  std::filesystem::path path;
};

// The records of the round being played, as leaving now would write them to
// one of the game's files besides the session's row.
struct OpenRound {
  std::string kind;
  std::string header;   // the file's header record
  std::string session;  // the session's start to the microsecond
  std::string text;     // the round's records, each ended by CR LF
};

// What the journal tells apart of the round being played after every pass:
// how many items it showed, whether the one up was answered and shown, and
// whether the round played out.
struct RoundMark {
  std::size_t items = 0;
  bool answered = false;
  bool presented = false;
  bool played_out = false;
  friend bool operator==(const RoundMark&, const RoundMark&) = default;
};

// The game writes its rows through its appenders into the in-memory folder,
// which starts empty at every load. After each write the journal takes the
// new records from there, in chunks, and hands them to the page's lasting
// store (open_log_store, keep_chunks); until the store has kept them they
// stay in the journal, which lives in the page's synchronous storage under
// a key of this window's own. Beside them the journal holds what leaving now
// would write: the open session's "stopped" row, ended at its last activity,
// and the rows of the round being played, cut there. The page recovers the
// journal of a window that is gone, once, adding its chunks and then those
// rows; the uids keep every chunk once.
class SessionJournal {
 public:
  // What the journal follows, once the game is made.
  struct Source {
    const SessionLogger* logger = nullptr;
    // The game's files, in the order their new records go to the store.
    std::function<std::vector<JournalFile>()> files;
    // The round being played, the item still up cut at the given time of
    // `steady_ms`; nothing without one.
    std::function<std::optional<OpenRound>(double cut_at)> open_round;
    // The game's monotonic clock, in milliseconds.
    std::function<double()> steady_ms;
  };

  // Opens the page's log store for `game_key`, which names this window.
  SessionJournal(web::Page& page, std::string game_key, SessionLogger::Clock clock = &local_now);

  void follow(Source source);

  // The time for the game's logger: the clock's, held still while the page
  // is leaving so the journal and the rows agree to the microsecond.
  LocalTime now() const;

  // After every pass: follows the open session and the round being played;
  // `activity` changing (the screen, the phase, the level) is activity too.
  void note(std::string_view activity, const RoundMark& round);
  // The game wrote rows to its files: the new records go to the store.
  void rows_written();
  // The page is going away: `stop` ends the open session as "stopped" now,
  // with the clock held still.
  void leave(const std::function<void()>& stop);
  // The page was hidden: the open session's (or the round's) last activity
  // is now.
  void touch(bool round_open);
  // The journal of the build before becomes rows for the store; its key
  // goes once the store has them.
  void take_legacy();

  const std::vector<LogChunk>& unwritten() const { return unwritten_; }
  std::vector<LogChunk> pending() const;
  const std::string& window() const { return window_; }
  const std::string& storage_key() const { return key_; }

  // The JSON array of `chunks`, as the store and the stored journal take them.
  static std::string encode(const std::vector<LogChunk>& chunks);
  // The lines of the build before; lines that do not read are left out.
  static std::vector<LegacyJournalEntry> decode_legacy(std::string_view text);

 private:
  struct Pending {
    LogChunk chunk;
    int request = 0;
  };
  // What the open session and the round being played are made of, told
  // apart after every pass without building anything.
  struct Seen {
    std::optional<LocalTime> started_at;
    std::vector<std::int64_t> counters;
    std::string activity;
    RoundMark round;
    friend bool operator==(const Seen&, const Seen&) = default;
  };
  // Where the journal stands in one of the game's files this load.
  struct FileTaken {
    std::size_t bytes = 0;
    std::string header;                // the file's header record
    std::vector<std::string> columns;  // and its fields
  };

  void moved();
  void refresh_unwritten();
  std::vector<LogChunk> take_records(std::string_view kind, const std::filesystem::path& path);
  std::string session_of(std::string_view kind, const std::vector<std::string>& fields);
  void remember_id(const std::string& id);
  void store();
  void kept(int request);

  web::Page& page_;
  std::string game_key_;
  std::string window_;
  std::string key_;
  SessionLogger::Clock clock_;
  Source source_;
  std::optional<LocalTime> held_;
  std::optional<Seen> seen_;
  LocalTime activity_at_{};
  double activity_steady_ = 0.0;
  std::vector<Pending> pending_;
  std::vector<LogChunk> unwritten_;
  std::map<std::string, FileTaken, std::less<>> taken_;
  // Sessions of this window whose row has not been taken yet, oldest first.
  std::vector<std::string> open_ids_;
  int next_chunk_ = 0;
  int requests_ = 0;
};

}  // namespace lumen
