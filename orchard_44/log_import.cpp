/*
 * Describes the game's two CSV logs to the shared import code, runs the import on a background
 * thread and puts its outcome into words. The setup carries column lists and row checks; a run
 * first puts dropped files into the import folder, then imports what waits there, appends the
 * result text, writes a summary to the error stream and calls back if rows were added. The queue
 * of dropped files is shared between threads under a mutex, and an atomic flag lets stop() cut an
 * import short.
 */
#include "log_import.h"

#include <exception>
#include <iterator>
#include <ostream>
#include <utility>
#include <vector>

#include "csv_log_file.h"
#include "language.h"
#include "log_folder.h"
#include "picture_log.h"
#include "shared_session_logger.h"
#include "text_catalogue.h"

namespace orchard {

namespace fs = std::filesystem;
namespace fields = lumen::import_fields;

namespace {

// Indexes up to f[5] without a size check, so the caller must pass at least six fields.
bool session_row(const std::vector<std::string>& f) {
  // game, status, started_at, ended_at, duration_seconds, language, then the counters.
  if (f[1] != "completed" && f[1] != "stopped") return false;
  if (!fields::local_time(f[2]) || !fields::local_time(f[3])) return false;
  // The second argument admits a minus sign, as the response time in picture_row needs; the
  // counters below are checked without it.
  if (!fields::whole_number(f[4], true)) return false;
  if (f[5].empty() || f[5].size() > 16) return false;
  // Explicit ranges keep the test independent of the locale: "ko-KR" passes, "ko KR" fails.
  for (char c : f[5]) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
    if (!word) return false;
  }
  for (std::size_t i = 6; i < f.size(); ++i) {
    if (!fields::whole_number(f[i])) return false;
  }
  return true;
}

// Reads through f[10], so a row from a ten-column file needs an empty session_id added before it
// comes here.
bool picture_row(const std::vector<std::string>& f) {
  // game, session_started_at, level, position, picture, target, pressed,
  // outcome, response_ms, shown_ms, session_id.
  if (!fields::local_time(f[1]) || !fields::whole_number(f[2]) || !fields::whole_number(f[3]))
    return false;
  // Text length stands in for a numeric limit: 100 is too long for a level and 10000 for a
  // position.
  if (f[2].size() > 2 || f[2] == "0" || f[3] == "0" || f[3].size() > 4) return false;
  if (f[4].empty() || !fields::flag(f[5]) || !fields::flag(f[6])) return false;
  const bool target = f[5] == "1", pressed = f[6] == "1";
  // Works the outcome out again from the two flags, by the same table as PictureShown::outcome, so
  // a row that contradicts itself is turned away: target 1 with pressed 0 must say "miss".
  const std::string_view outcome = target ? (pressed ? OUTCOME_HIT : OUTCOME_MISS)
                                          : (pressed ? OUTCOME_FALSE_PRESS : OUTCOME_PASS);
  if (f[7] != outcome) return false;
  // Only a press has a response time, which may be negative (pressed before
  // the picture's first frame).
  if (!f[8].empty() && (!pressed || !fields::whole_number(f[8], true))) return false;
  if (!f[9].empty() && !fields::whole_number(f[9])) return false;
  // An empty id is accepted for rows older than that column; a filled one must begin with the
  // row's own session_started_at, which ties the two fields together.
  return f[10].empty() || (fields::session_id(f[10]) && f[10].starts_with(f[1]));
}

std::string counted(std::string_view key, std::size_t n) {
  return lumen::fill_text(import_text(key), {{"n", std::to_string(n)}});
}

std::string_view reason_key(lumen::ImportRefusal why) {
  using R = lumen::ImportRefusal;
  switch (why) {
    case R::None: break;
    case R::Unreadable: return "unreadable";
    case R::Empty: return "empty";
    case R::TooLarge: return "too_large";
    case R::NotALog: return "not_log";
    case R::OtherGame: return "other_game";
    case R::Formula: return "formula";
    case R::NotAZip: return "not_zip";
    case R::NoLogsInZip: return "no_logs";
    case R::NotWritten: return "later";
    case R::Stopped: return "stopped";
  }
  // Reached for None, and for a value outside the enumerators, so a caller still gets a usable
  // key.
  return "unreadable";
}

// What one file brought, in plain words.
std::string file_line(const fs::path& file, const lumen::ImportOutcome& out) {
  std::string line = "- " + lumen::path_text(file.filename());
  if (!out.device.empty()) {
    line += " (" + lumen::fill_text(import_text("from_device"), {{"device", out.device}}) + ")";
  }
  line += ": ";
  // Tested before refused() so that these two texts stand alone instead of becoming the reason
  // inside the "refused" sentence.
  if (out.refusal == lumen::ImportRefusal::NotWritten ||
      out.refusal == lumen::ImportRefusal::Stopped) {
    return line + import_text(reason_key(out.refusal));
  }
  if (out.refused()) {
    return line + lumen::fill_text(import_text("refused"),
                                   {{"reason", import_text(reason_key(out.refusal))}});
  }
  // Added rows are mentioned only when no session was added. With nothing added and 4 sessions
  // already there, the line holds "nothing_new" followed by "there" with 4.
  std::vector<std::string> parts;
  if (out.sessions_added > 0) parts.push_back(counted("added", out.sessions_added));
  if (out.sessions_added == 0 && out.rows_added > 0)
    parts.push_back(counted("rows_added", out.rows_added));
  if (out.sessions_added == 0 && out.rows_added == 0) parts.push_back(import_text("nothing_new"));
  if (out.sessions_there > 0) parts.push_back(counted("there", out.sessions_there));
  if (out.skipped > 0) parts.push_back(counted("skipped", out.skipped));
  for (std::size_t i = 0; i < parts.size(); ++i) line += (i > 0 ? " " : "") + parts[i];
  return line;
}

}  // namespace

lumen::ImportSetup import_setup(const fs::path& log_dir, std::string_view game_key) {
  lumen::ImportSetup setup;
  setup.game_key = std::string(game_key);
  setup.log_dir = log_dir;

  lumen::ImportLog sessions;
  sessions.kind = std::string(lumen::SESSIONS_KIND);
  // Taken from the logger's own array, so the import expects the same columns in the same order as
  // the logger declares.
  sessions.columns.assign(std::begin(lumen::SessionLogger::COLUMNS),
                          std::end(lumen::SessionLogger::COLUMNS));
  sessions.well_formed = session_row;
  sessions.group = 2;  // started_at
  sessions.sessions = true;
  setup.logs.push_back(std::move(sessions));

  lumen::ImportLog pictures;
  pictures.kind = std::string(PICTURES_KIND);
  pictures.columns.assign(std::begin(PICTURE_COLUMNS), std::end(PICTURE_COLUMNS));
  // Eleven columns less one gives 10; this holds only while session_id is the last and sole later
  // column.
  pictures.older_columns = pictures.columns.size() - 1;  // before session_id
  pictures.well_formed = picture_row;
  // These are indexes into PICTURE_COLUMNS and must move with it, as must those in picture_row.
  pictures.identity = {10, 2, 3};  // session_id, level, position
  pictures.group = 1;              // session_started_at
  setup.logs.push_back(std::move(pictures));
  return setup;
}

// Ends with a blank line, so results appended one after another to the same file stay apart.
std::string import_result_text(const lumen::FolderImport& result, std::string_view time) {
  std::string text = lumen::fill_text(import_text("heading"), {{"time", time}}) + "\r\n";
  for (const auto& [file, out] : result.files) text += file_line(file, out) + "\r\n";
  return text + "\r\n";
}

// Rows added to sessions already present do not show in these totals, so "added" can be 0 although
// the import wrote something.
std::string import_summary_line(const lumen::FolderImport& result) {
  std::size_t added = 0, there = 0, refused = 0;
  for (const auto& [file, out] : result.files) {
    added += out.sessions_added;
    there += out.sessions_there;
    if (out.refused()) ++refused;
  }
  const std::string files = std::to_string(result.files.size());
  const std::string added_text = std::to_string(added);
  const std::string there_text = std::to_string(there);
  const std::string refused_text = std::to_string(refused);
  return lumen::fill_text(
      import_text("summary"),
      {{"files", files}, {"added", added_text}, {"there", there_text}, {"refused", refused_text}});
}

std::string import_hint() { return std::string(import_text("hint")); }

// The base receives a callback that uses members initialised after it, so no run may begin before
// construction is over. The stream is held by reference and must outlive the importer.
RecordImporter::RecordImporter(fs::path log_dir, std::string game_key, std::ostream& err,
                               std::function<void()> imported)
    : lumen::BackgroundWriter([this] { run_once(); }),
      log_dir_(std::move(log_dir)),
      game_key_(std::move(game_key)),
      err_(err),
      imported_(std::move(imported)) {}

// The thread ends before the members it uses.
RecordImporter::~RecordImporter() { stop(); }

// The flag is set before finish(), so an import under way can see it; the other way round,
// finish() would wait for the whole import.
void RecordImporter::stop() noexcept {
  stopping_ = true;
  finish();
}

void RecordImporter::drop(const fs::path& file) {
  {
    // The lock ends before request(), because run_once takes the same mutex and may run on this
    // very thread when no other could be had; holding it there would deadlock.
    std::lock_guard lock(dropped_mutex_);
    dropped_.push_back(file);
  }
  request();
}

void RecordImporter::run_once() {
  // On a thread of its own (not the game's, where no thread could be had),
  // the import gives way to the game's passes.
  if (!lowered_ && std::this_thread::get_id() != owner_) {
    // owner_ is the thread that built the importer, and its priority is left alone.
    lumen::lower_thread_priority();
    lowered_ = true;
  }
  // Empties the queue before importing, so several dropped files share one import. The lock covers
  // only taking a path out, so drop() does not wait while a file is copied.
  for (;;) {
    fs::path file;
    {
      std::lock_guard lock(dropped_mutex_);
      if (dropped_.empty()) break;
      file = std::move(dropped_.front());
      dropped_.pop_front();
    }
    // A file that cannot be put in the folder is reported and the loop goes on with the next one.
    try {
      lumen::put_in_import_folder(log_dir_, file);
    } catch (const std::exception& e) {
      try {
        err_ << "record import: " << e.what() << '\n';
      } catch (...) {
      }
    }
  }
  lumen::ImportSetup setup = import_setup(log_dir_, game_key_);
  setup.stop = [this] { return stopping_.load(); };
  const lumen::FolderImport result = lumen::import_waiting_files(setup);
  if (result.empty()) return;
  try {
    std::string time = lumen::format_local_time(lumen::local_now());
    // Index 10 is the separator between date and clock, and 16 characters end after the minutes:
    // yyyy-mm-ddThh:mm:ss becomes yyyy-mm-dd hh:mm.
    time[10] = ' ';
    time.resize(16);
    lumen::append_records(lumen::import_dir_entry(log_dir_, lumen::IMPORT_RESULT_NAME), "",
                          import_result_text(result, time));
  } catch (const std::exception& e) {
    try {
      err_ << "record import: " << e.what() << '\n';
    } catch (...) {
    }
  }
  // Kept apart from the block above, so the console line still appears when the result file could
  // not be written.
  try {
    err_ << import_summary_line(result) << '\n';
  } catch (...) {
  }
  bool added = false;
  // Counts rows as well as sessions, since a file may bring only picture rows.
  for (const auto& [file, out] : result.files) added |= out.sessions_added + out.rows_added > 0;
  // An empty std::function would throw when called, hence the second test.
  if (added && imported_) {
    try {
      imported_();
    } catch (...) {
    }
  }
}

}  // namespace orchard
