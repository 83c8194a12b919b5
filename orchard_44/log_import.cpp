/*
 * Takes other devices' record files into the game's logs on a background thread and words the
 * outcome for the player. drop() queues a path under a mutex and asks for a pass; run_once()
 * empties that queue into the import folder, imports what waits there by the rules of
 * import_setup(), then appends the result text to the result file and a summary line to the error
 * stream. The caller's callback comes last, and only if rows or sessions were added. stop() raises
 * a flag that a running import polls.
 */
#include "log_import.h"

#include <exception>
#include <iterator>
#include <ostream>
#include <utility>
#include <vector>

#include "core/text_catalogue.h"
#include "language.h"
#include "picture_log.h"
#include "record_rules.h"
#include "records/csv_log_file.h"
#include "records/import_sentences.h"
#include "records/log_folder.h"
#include "records/shared_session_logger.h"

namespace orchard {

namespace fs = std::filesystem;

namespace {

std::string counted(std::string_view key, std::size_t n) {
  return lumen::fill_text(import_text(key), {{"n", std::to_string(n)}});
}

std::string_view reason_key(lumen::ImportRefusal why) { return lumen::refusal_key(why); }

// What one file brought, in plain words.
std::string file_line(const fs::path& file, const lumen::ImportOutcome& out) {
  std::string line = "- " + lumen::path_text(file.filename());
  if (!out.device.empty()) {
    line += " (" + lumen::fill_text(import_text("from_device"), {{"device", out.device}}) + ")";
  }
  line += ": ";
  // These two have whole sentences of their own, so they return before the general case, which
  // sets its reason inside the "refused" sentence.
  if (out.refusal == lumen::ImportRefusal::NotWritten ||
      out.refusal == lumen::ImportRefusal::Stopped) {
    return line + import_text(reason_key(out.refusal));
  }
  if (out.refused()) {
    return line + lumen::fill_text(import_text("refused"),
                                   {{"reason", import_text(reason_key(out.refusal))}});
  }
  if (out.own_result) return line + import_text("results_file");
  lumen::ImportTally tally;
  tally.sessions_added = out.sessions_added;
  tally.sessions_there = out.sessions_there;
  tally.rows_added = out.rows_added;
  tally.origins_added = out.origins_added;
  tally.skipped = out.skipped;
  bool first = true;
  for (const auto& [key, n] : lumen::import_sentences(tally)) {
    if (!first) line += ' ';
    line += counted(key, n);
    first = false;
  }
  return line;
}

}  // namespace

lumen::ImportSetup import_setup(const fs::path& log_dir, std::string_view game_key) {
  lumen::ImportSetup setup;
  // Assigns only the LogRules part of the setup; the folder and the heading test are set
  // separately below.
  static_cast<lumen::LogRules&>(setup) = record_rules(game_key);
  setup.log_dir = log_dir;
  // The result file's headings: "YYYY-MM-DD HH:MM" and the heading's words.
  setup.own_result = [](std::string_view line) {
    const std::string words = lumen::fill_text(import_text("heading"), {{"time", ""}});
    // The length is compared first because the fixed positions after it rely on it: line[10] and
    // substr(16) need at least 16 characters. A heading that begins "2024-05-01 09:30" is checked
    // as the time "2024-05-01T09:30:00", and the rest must equal the heading's words exactly.
    return line.size() == 16 + words.size() &&
           lumen::log_fields::local_time(std::string(line.substr(0, 10)) + "T" +
                                         std::string(line.substr(11, 5)) + ":00") &&
           line[10] == ' ' && line.substr(16) == words;
  };
  return setup;
}

std::string import_result_text(const lumen::FolderImport& result, std::string_view time) {
  std::string text = lumen::fill_text(import_text("heading"), {{"time", time}}) + "\r\n";
  for (const auto& [file, out] : result.files) text += file_line(file, out) + "\r\n";
  // The empty line sets this result apart from the next one appended to the same file.
  return text + "\r\n";
}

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

// The base is built before the members, so the lambda holds only `this` and must not run until
// construction is over. `err` is kept by reference and has to outlive the importer.
RecordImporter::RecordImporter(fs::path log_dir, std::string game_key, std::ostream& err,
                               std::function<void()> imported)
    : lumen::BackgroundWriter([this] { run_once(); }),
      log_dir_(std::move(log_dir)),
      game_key_(std::move(game_key)),
      err_(err),
      imported_(std::move(imported)) {}

// The thread ends before the members it uses.
RecordImporter::~RecordImporter() { stop(); }

void RecordImporter::stop() noexcept {
  // Set before finish(), so an import under way sees it and ends early. It is never cleared: a
  // pass that begins later is told to stop too.
  stopping_ = true;
  finish();
}

void RecordImporter::drop(const fs::path& file) {
  {
    std::lock_guard lock(dropped_mutex_);
    dropped_.push_back(file);
  }
  // Asked for after the lock is released: a pass may run on the calling thread, and run_once()
  // takes the same mutex, which cannot be locked twice by one thread.
  request();
}

void RecordImporter::run_once() {
  // On a thread of its own (not the game's, where no thread could be had),
  // the import gives way to the game's passes.
  if (!lowered_ && std::this_thread::get_id() != owner_) {
    lumen::lower_thread_priority();
    lowered_ = true;
  }
  // Dropped files that were not copied, said with the import's files.
  lumen::FolderImport refused;
  // Each path is taken out under the lock but copied outside it, so drop() does not wait for a
  // file copy. Files dropped meanwhile are picked up by this same loop.
  for (;;) {
    fs::path file;
    {
      std::lock_guard lock(dropped_mutex_);
      if (dropped_.empty()) break;
      file = std::move(dropped_.front());
      dropped_.pop_front();
    }
    // A copy that throws costs only its own file: the reason goes to `err_`, the loop goes on, and
    // this pass adds no refusal line for it.
    try {
      // One too large for the import is refused without a copy.
      if (!lumen::put_in_import_folder(log_dir_, file)) {
        lumen::ImportOutcome out;
        out.refusal = lumen::ImportRefusal::TooLarge;
        out.detail = "not copied";
        refused.files.emplace_back(file, std::move(out));
      }
    } catch (const std::exception& e) {
      try {
        err_ << "record import: " << e.what() << '\n';
      } catch (...) {
      }
    }
  }
  lumen::ImportSetup setup = import_setup(log_dir_, game_key_);
  setup.stop = [this] { return stopping_.load(); };
  lumen::FolderImport result = lumen::import_waiting_files(setup);
  result.files.insert(result.files.begin(), std::make_move_iterator(refused.files.begin()),
                      std::make_move_iterator(refused.files.end()));
  if (result.empty()) return;
  try {
    std::string time = lumen::format_local_time(lumen::local_now());
    // Cuts "2024-05-01T09:30:12" to "2024-05-01 09:30", the 16 characters that own_result in
    // import_setup() expects before the heading's words. The two must change together.
    time[10] = ' ';
    time.resize(16);
    lumen::append_records(lumen::import_dir_entry(log_dir_, lumen::import_result_name()), "",
                          import_result_text(result, time));
  } catch (const std::exception& e) {
    try {
      err_ << "record import: " << e.what() << '\n';
    } catch (...) {
    }
  }
  try {
    err_ << import_summary_line(result) << '\n';
  } catch (...) {
  }
  bool added = false;
  // Rows count by themselves: a file with 0 new sessions and 12 new rows still leads to the
  // callback.
  for (const auto& [file, out] : result.files) added |= out.sessions_added + out.rows_added > 0;
  if (added && imported_) {
    // Runs on the thread of this pass, so the callback must be fit to be called off the game's
    // thread. What it throws ends here.
    try {
      imported_();
    } catch (...) {
    }
  }
}

}  // namespace orchard
