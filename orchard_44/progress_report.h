// The progress report "기록 보기" on the desktop: one self-contained HTML page
// beside the session log, remade after each row. The page's look and script
// are web/report/, compiled into the program; the logs are put into it as
// JSON text that no content can turn into markup or script. The page carries
// the session log whole and the per-picture record as report_digest.h makes
// it ready.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/background_writer.h"
#include "picture_log.h"    // pictures_log_path
#include "report_digest.h"  // PicturesForReport, read_pictures_for_report

namespace orchard {

// The report's file name in the log folder, in the language in use.
std::filesystem::path progress_report_name();

// `text` as a JSON string that is safe inside an HTML <script> element: '<',
// '>', '&' and every character outside printable ASCII (U+2028 and U+2029
// among them) are \u escapes; bytes that are not UTF-8 stand for U+FFFD.
std::string script_safe_json_string(std::string_view text);

// The report's texts in the language in use, as the page's data carries them
// (its "texts"): the catalogue's "report." keys without the prefix, and the
// names the pictures are shown by under "pictures", by their log names.
std::string report_texts_json();

// What the page says beside the logs: the device each session taken in from
// another device came from, by the session's key (lumen::session_key; ""
// when the files did not say), and what the folder "가져올 기록" is for and
// where it is.
struct ReportExtras {
  std::vector<std::pair<std::string, std::string>> origins;
  std::string import_hint;
  std::string import_folder;
};

// The whole page for the session log's text and the per-picture record.
std::string progress_report_page(std::string_view game_key, std::string_view sessions_csv,
                                 const PicturesForReport& pictures,
                                 const ReportExtras& extras = {});
// The same for the per-picture record's whole text.
std::string progress_report_page(std::string_view game_key, std::string_view sessions_csv,
                                 std::string_view pictures_csv, const ReportExtras& extras = {});

// Reads the two logs of `game_key` in `log_dir` (a missing one is empty) and
// the origins of the sessions taken in from other devices, and
// writes the page to `log_dir`/기록 보기.html with lumen::replace_file, so a
// reader sees the old page or the new one, never part of one. Throws
// std::runtime_error (or a filesystem error) when it cannot.
void write_progress_report(const std::filesystem::path& log_dir, std::string_view game_key);

// write_progress_report that never throws: a failure is one line on `err`.
// Returns whether the page was written.
bool update_progress_report(const std::filesystem::path& log_dir, std::string_view game_key,
                            std::ostream& err) noexcept;

// Remakes the page on a thread of its own (lumen::BackgroundWriter), so the
// thread that asks never waits for the logs to be read or the page to be
// written. Asking while a page is being written makes one more page after it,
// however often it was asked.
class ReportWriter : public lumen::BackgroundWriter {
 public:
  // Writes with update_progress_report, its failures one line on `err`.
  ReportWriter(std::filesystem::path log_dir, std::string game_key, std::ostream& err);
};

}  // namespace orchard
