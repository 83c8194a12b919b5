// The desktop game's side of taking in another device's records: the two
// logs as the import reads them (lumen/records/record_import), the start's import of
// the folder "가져올 기록" on a thread of its own, files dropped on the
// window, and the plain Korean result.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/background_writer.h"
#include "records/record_import_folder.h"

namespace orchard {

// The session log and the per-picture record of `game_key` in `log_dir`, with
// their rules for a well-formed row and a row's identity.
lumen::ImportSetup import_setup(const std::filesystem::path& log_dir, std::string_view game_key);

// The result said to the player: a heading with `time`, then one line per
// file.
std::string import_result_text(const lumen::FolderImport& result, std::string_view time);
// One line for the console: how many files, sessions added and there, refused.
std::string import_summary_line(const lumen::FolderImport& result);

// The sentence of 기록 보기 that says what the folder is for; the page shows the
// folder's path below it.
std::string import_hint();

// Takes in what waits in the import folder, on a thread of its own: once when
// asked at the start, and again for each file dropped on the window (copied
// into the folder first; one too large for the import is not copied, and
// the result says it was refused). The result is added to the folder's
// result file and said in one line on `err`; `imported` is called when rows
// were added. The game never waits for it: it shares the logs through their
// locks. Its end stops an import under way between two pieces (the file
// waits for the next start, which adds the rest), or one that waits for
// another program's import to let the import lock go, so a program that ends
// waits for one piece at most.
class RecordImporter : public lumen::BackgroundWriter {
 public:
  RecordImporter(std::filesystem::path log_dir, std::string game_key, std::ostream& err,
                 std::function<void()> imported);
  ~RecordImporter();
  // Copies `file` into the folder and takes it in, on the importer's thread.
  void drop(const std::filesystem::path& file);
  // Stops an import under way between two pieces, or waiting for the import
  // lock, and ends the thread; what it did not take waits in the folder.
  // Harmless twice.
  void stop() noexcept;

 private:
  void run_once();
  std::filesystem::path log_dir_;
  std::string game_key_;
  std::ostream& err_;
  std::function<void()> imported_;
  std::thread::id owner_ = std::this_thread::get_id();
  bool lowered_ = false;
  std::atomic<bool> stopping_{false};
  std::mutex dropped_mutex_;
  std::deque<std::filesystem::path> dropped_;
};

}  // namespace orchard
