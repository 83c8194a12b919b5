// orchard_44_bad_records_bench <scratch folder> [other device's history]
//
// Files no import can keep as they are read, each brought in as a player
// would bring it: put into the folder "가져올 기록" of a log folder holding a
// small history (the records' fixtures base-*.csv), then taken in by the
// game's importer on its own thread while a real controller plays its passes
// at 60 a second and ends a session now and then, as import_bench does. The
// files: one endless line (150 MiB, and just under the 300 MiB limit, so the
// time can be seen to grow with the size), a backup holding one row of 200 MB
// of commas (deflated to 200 KB), a session log's header then 100 MB of
// double quotes, and, to compare, a good per-picture record of about 100 MB
// (the pictures log of `other device's history`, make_history's ten years
// with --seed 45; written into the scratch folder when not given).
//
// For each file, as JSON on standard output: what the import said of it (its
// line of the result file, the refusal's key and the counts read back from
// that line with the game's own sentences, the folder it was moved into),
// the import's wall time (and the text it went through a second, an
// archive's entries uncompressed), the passes meanwhile, and the process's
// peak memory over its resident memory just before the import (the
// high-water mark reset through /proc/self/clear_refs, with a sampling of
// VmRSS every 10 ms beside it). Run with SDL_VIDEODRIVER=dummy (set when
// missing).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../tools/command_line.h"
#include "bench_stats.h"
#include "core/json_text.h"
#include "game_driver.h"
#include "language.h"
#include "log_import.h"
#include "picture_log.h"
#include "records/log_folder.h"
#include "records/log_rules.h"
#include "records/zip_reader.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::ms_since;
using bench::Stats;

// ---- memory ---------------------------------------------------------------------------

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when unknown.
long status_kib(std::string_view field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > field.size() && line.compare(0, field.size(), field) == 0 &&
        line[field.size()] == ':') {
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
  }
  return -1;
}

// Sets the process's high-water mark of resident memory to its resident
// memory now; false where the system does not let it.
bool reset_peak() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

// VmRSS read every 10 ms on a thread of its own while it lives; its highest.
class RssSampler {
 public:
  RssSampler()
      : thread_([this] {
          while (!done_) {
            const long kib = status_kib("VmRSS");
            if (kib > peak_) peak_ = kib;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  ~RssSampler() { stop(); }
  long stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    return peak_;
  }

 private:
  std::atomic<bool> done_{false};
  std::atomic<long> peak_{0};
  std::thread thread_;
};

// ---- the files ------------------------------------------------------------------------

// `bytes` bytes of `fill` after `head`, written in large blocks.
void write_filled(const fs::path& path, std::string_view head, char fill, std::uint64_t bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path.string());
  const std::string block(8u << 20, fill);
  bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
  for (std::uint64_t left = bytes; ok && left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    ok = std::fwrite(block.data(), 1, n, f) == n;
    left -= n;
  }
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path.string());
}

// The records' fixtures: beside the working folder (the repository's top, as
// tools/bench runs), else in the source tree this was built from.
fs::path fixtures() {
  const fs::path here = fs::path("tests") / "fixtures" / "records";
  if (fs::exists(here / "base-sessions.csv")) return here;
  return fs::path(__FILE__).parent_path().parent_path() / here;
}

// Writes another device's ten years into `folder` with make_history, the
// program beside this one.
void make_other_history(const fs::path& self, const fs::path& folder) {
  const std::string program = (self.parent_path() / "orchard_44_make_history").string();
  const std::string where = folder.string();
  std::vector<char*> args{const_cast<char*>(program.c_str()),
                          const_cast<char*>(where.c_str()),
                          const_cast<char*>("10957"),
                          const_cast<char*>("--seed"),
                          const_cast<char*>("45"),
                          nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (failed != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    throw std::runtime_error("could not run " + program);
  }
}

struct Input {
  std::string name;  // for the report
  std::string file;  // its name in the import folder
  // Puts the file at the path given.
  std::function<void(const fs::path&)> make;
  // What the import must say of it (the records' table of cases says the
  // same of the fixtures): the refusal's key, the rows skipped, and whether
  // rows are added.
  std::string refusal;
  long long skipped = 0;
  bool adds = false;
};

// ---- what the import said -------------------------------------------------------------

// The line of the result file about `file`, without its "- ".
std::string result_line(const fs::path& log_dir, const std::string& file) {
  std::ifstream in(lumen::import_dir_entry(log_dir, lumen::import_result_name()), std::ios::binary);
  std::string line;
  const std::string start = "- " + file;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, start.size(), start) == 0) return line.substr(2);
  }
  return "";
}

// The refusal whose sentence the line says, by its key; "" for none.
std::string refusal_in(const std::string& line) {
  for (int r = static_cast<int>(lumen::LogRefusal::Unreadable);
       r <= static_cast<int>(lumen::LogRefusal::Stopped); ++r) {
    const std::string_view key = lumen::refusal_key(static_cast<lumen::LogRefusal>(r));
    if (line.find(orchard::import_text(key)) != std::string::npos) return std::string(key);
  }
  return "";
}

// The number that the sentence `key` ("…{n}…") fills in within `line`; 0
// when the line does not say it.
long long count_in(const std::string& line, std::string_view key) {
  const std::string text = orchard::import_text(key);
  const std::size_t at = text.find("{n}");
  if (at == std::string::npos) return 0;
  const std::string before = text.substr(0, at), after = text.substr(at + 3);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (!digit(line[i]) || (i > 0 && digit(line[i - 1]))) continue;
    std::size_t j = i;
    while (j < line.size() && digit(line[j])) ++j;
    if (i >= before.size() && line.compare(i - before.size(), before.size(), before) == 0 &&
        line.compare(j, after.size(), after) == 0) {
      return std::stoll(line.substr(i, j - i));
    }
  }
  return 0;
}

// Where the import left the file: "taken", "not taken" or "waiting".
std::string moved_to(const fs::path& log_dir, const std::string& file) {
  const auto holds = [&](std::string_view folder) {
    const fs::path dir = lumen::import_dir_entry(log_dir, folder);
    std::error_code e;
    return fs::is_directory(dir, e) && !fs::is_empty(dir, e);
  };
  if (holds(lumen::imported_folder_name())) return "taken";
  if (holds(lumen::not_imported_folder_name())) return "not taken";
  return fs::exists(lumen::import_dir(log_dir) / file) ? "waiting" : "gone";
}

std::string quoted(std::string_view text) {
  std::string out;
  lumen::json::append_string(out, text);
  return out;
}

// ---- one file brought in beside play --------------------------------------------------

std::string bring_in(const Input& input, const fs::path& scratch, const std::string& key) {
  const fs::path dir = scratch / "logs";
  fs::remove_all(dir);
  fs::create_directories(lumen::import_dir(dir));
  fs::copy_file(fixtures() / "base-sessions.csv", lumen::log_file_path(dir, key, "sessions"));
  fs::copy_file(fixtures() / "base-pictures.csv", orchard::pictures_log_path(dir, key));
  const fs::path file = lumen::import_dir(dir) / input.file;
  input.make(file);
  const std::uintmax_t bytes = fs::file_size(file);
  // The text the import goes through: an archive's entries uncompressed.
  std::uintmax_t text_bytes = bytes;
  if (file.extension() == ".zip") {
    text_bytes = 0;
    const lumen::ZipReader zip(file);
    for (const lumen::ZipEntry& entry : zip.entries()) text_bytes += entry.size;
  }
  ::sync();  // the file's writing is not the import's time

  Stats passes, session_end;
  double import_ms = 0;
  long baseline_kib = 0, hwm_kib = -1, sampled_kib = 0;
  bool reset = false;
  std::ostringstream said;
  {
    orchard::GameOptions options;
    options.log_dir = dir;
    options.seed = 44;
    orchard::GameDriver game(std::move(options));
    bench::warm_up(game);
    orchard::RecordImporter importer(dir, key, said, {});
    reset = reset_peak();
    baseline_kib = status_kib("VmRSS");
    RssSampler sampler;
    const auto started = Clock::now();
    importer.request();
    // The import's end, looked for every millisecond (a pass comes every 16.7).
    std::atomic<bool> ended{false};
    std::thread watch([&] {
      while (importer.busy() || importer.written() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      import_ms = ms_since(started);
      ended = true;
    });
    bench::play_levels(
        game, [&ended](int) { return !ended; }, passes, session_end);
    watch.join();
    sampled_kib = sampler.stop();
    if (reset) hwm_kib = status_kib("VmHWM");
    importer.finish();
  }
  const long peak_kib = reset && hwm_kib >= 0 ? hwm_kib : std::max(sampled_kib, baseline_kib);
  const std::string line = result_line(dir, input.file);
  const std::string where = moved_to(dir, input.file);
  fs::remove_all(dir);

  const std::string refusal = refusal_in(line);
  const bool added = count_in(line, "added") + count_in(line, "rows_added") > 0;
  const bool as_expected =
      refusal == input.refusal && added == input.adds && count_in(line, "skipped") == input.skipped;
  std::ostringstream out;
  out << "{\"name\": " << quoted(input.name) << ", \"bytes\": " << bytes
      << ", \"text_bytes\": " << text_bytes << ", \"refusal\": " << quoted(refusal)
      << ", \"counts\": {";
  const char* keys[] = {"added", "there", "rows_added", "rows_with", "origins_added", "skipped"};
  for (const char* k : keys) {
    out << (k == keys[0] ? "" : ", ") << quoted(k) << ": " << count_in(line, k);
  }
  out << "}, \"expected\": {\"refusal\": " << quoted(input.refusal)
      << ", \"skipped\": " << input.skipped << ", \"adds\": " << (input.adds ? "true" : "false")
      << "}, \"as_expected\": " << (as_expected ? "true" : "false");
  std::string summary = said.str();
  while (!summary.empty() && summary.back() == '\n') summary.pop_back();
  out << ", \"result_line\": " << quoted(line) << ", \"console\": " << quoted(summary)
      << ", \"moved_to\": " << quoted(where) << ", \"import_ms\": " << import_ms
      << ", \"mb_per_s\": " << (static_cast<double>(text_bytes) / 1e6) / (import_ms / 1000)
      << ", \"passes_ms\": " << passes.json() << ", \"session_end_ms\": " << session_end.json()
      << ", \"baseline_rss_kib\": " << baseline_kib << ", \"peak_rss_kib\": " << peak_kib
      << ", \"peak_growth_kib\": " << peak_kib - baseline_kib
      << ", \"sampled_growth_kib\": " << std::max(0L, sampled_kib - baseline_kib)
      << ", \"memory_from\": " << quoted(reset && hwm_kib >= 0 ? "VmHWM" : "VmRSS every 10 ms")
      << "}";
  return out.str();
}

constexpr std::string_view USAGE =
    "usage: orchard_44_bad_records_bench <scratch folder> [other device's history]\n"
    "Empties the scratch folder, brings files no import keeps as read into a log folder\n"
    "there while the game plays, and prints what the import said, its time and memory as\n"
    "JSON.\n";

}  // namespace

int main(int argc, char** argv) {
  const tool::CommandLine line(argc, argv, USAGE, {});
  const std::vector<std::string>& args = line.arguments(1, 2);
  const bool history_given = args.size() == 2;
  ::setenv("SDL_VIDEODRIVER", "dummy", 0);
  ::setenv("SDL_RENDER_DRIVER", "software", 0);
  const fs::path scratch = args[0];
  const std::string key(orchard::Game::SESSION_NAME);
  try {
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    fs::path other = history_given ? fs::path(args[1]) : scratch / "history-other-device";
    if (!history_given) make_other_history(fs::path(argv[0]), other);
    const fs::path good = orchard::pictures_log_path(other, key);
    const std::string sessions_header = lumen::csv_record(lumen::session_log_shape().columns);
    const std::uint64_t limit = lumen::IMPORT_SIZE_LIMIT;

    const std::vector<Input> inputs{
        {"one endless line, 150 MiB", "endless-line-150.csv",
         [&](const fs::path& p) { write_filled(p, "", 'x', limit / 2); }, "not_log"},
        {"one endless line, 300 MiB less a byte", "endless-line.csv",
         [&](const fs::path& p) { write_filled(p, "", 'x', limit - 1); }, "not_log"},
        {"a backup holding one row of 200 MB of commas (backup-endless-row.zip)",
         "backup-endless-row.zip",
         [&](const fs::path& p) { fs::copy_file(fixtures() / "backup-endless-row.zip", p); }, "",
         1},
        {"a session log's header, then a line of 100 MB of double quotes", "line-of-quotes.csv",
         [&](const fs::path& p) { write_filled(p, sessions_header, '"', 100'000'000); }, "", 1},
        {"a good per-picture record of another device's ten years", "pictures.csv",
         [&](const fs::path& p) { fs::copy_file(good, p); }, "", 0, true},
    };
    std::cout << "{\"inputs\": [";
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      std::cerr << "bringing in " << inputs[i].name << '\n';
      std::cout << (i ? ",\n  " : "\n  ") << bring_in(inputs[i], scratch, key) << std::flush;
    }
    std::cout << "\n]}\n";
    if (!history_given) fs::remove_all(other);
  } catch (const std::exception& e) {
    std::cerr << "orchard_44_bad_records_bench: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
