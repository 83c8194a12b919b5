#include "progress_report.h"

#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "constants.h"
#include "core/json_text.h"
#include "language.h"
#include "log_import.h"
#include "picture_log.h"
#include "platform_utils.h"
#include "records/csv_log_file.h"
#include "records/log_folder.h"
#include "records/record_import.h"
#include "records/replace_file.h"
#include "records/shared_session_logger.h"

namespace orchard {

namespace report_page {
// Made at build time from web/report/ (tools/make-report-page.py): the page up
// to where the data goes, and the rest.
std::string_view head();
std::string_view tail();
}  // namespace report_page

namespace {

std::string read_text(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + lumen::path_text(path));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read " + lumen::path_text(path));
  return std::move(text).str();
}

void append_number(std::string& out, long long n) { out += std::to_string(n); }

// `text` with &, <, > and " written as HTML's character references.
std::string html_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The page's head with its texts filled in: the language's code, the page's
// title and what shows without scripts.
std::string page_head() {
  const lumen::TextCatalogue& texts = current_texts();
  std::string head(report_page::head());
  const std::string title(texts.text("title"));
  for (const auto& [mark, value] :
       {std::pair<std::string_view, std::string>{"@LANG@", html_text(texts.code())},
        {"@TITLE@",
         html_text(lumen::fill_text(texts.text("report.page_title"), {{"title", title}}))},
        {"@NOSCRIPT@", html_text(texts.text("report.noscript"))}}) {
    if (const std::size_t at = head.find(mark); at != std::string::npos) {
      head.replace(at, mark.size(), value);
    }
  }
  return head;
}

}  // namespace

std::filesystem::path progress_report_name() {
  return path_from_utf8(std::string(text("report.file_name")) + ".html");
}

std::string script_safe_json_string(std::string_view text) {
  std::string ascii;
  lumen::json::append_string(ascii, text);  // pure ASCII: every other character escaped
  std::string out;
  out.reserve(ascii.size() + ascii.size() / 8);
  for (char c : ascii) {
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
    }
  }
  return out;
}

std::string report_texts_json() {
  std::string out = "{";
  bool first = true;
  for (const lumen::TextEntry& entry : current_texts().section("report.")) {
    if (!first) out += ',';
    first = false;
    out += script_safe_json_string(entry.key);
    out += ':';
    out += script_safe_json_string(entry.text);
  }
  out += ",\"pictures\":{";
  first = true;
  for (std::string_view name : ICON_POOL) {
    if (!first) out += ',';
    first = false;
    out += script_safe_json_string(name);
    out += ':';
    out += script_safe_json_string(picture_name(name));
  }
  return out + "}}";
}

std::string progress_report_page(std::string_view game_key, std::string_view sessions_csv,
                                 const PicturesForReport& pictures, const ReportExtras& extras) {
  std::string page = page_head();
  page += "{\"game\": ";
  page += script_safe_json_string(game_key);
  // The game's title and level count, for the report's heading and its
  // level chart, and the report's texts.
  page += ", \"title\": ";
  page += script_safe_json_string(text("title"));
  page += ", \"texts\": ";
  page += report_texts_json();
  page += ", \"levels\": ";
  append_number(page, TOTAL_LEVELS);
  page += ", \"sessions\": ";
  page += script_safe_json_string(sessions_csv);
  page += ", \"pictures\": ";
  page += script_safe_json_string(pictures.recent_csv);
  // Each digest as [id, started, hits, misses, false presses, passes,
  // highest level, [times]] (report-page.js makes them objects).
  page += ", \"digests\": [";
  bool first = true;
  for (const SessionDigest& d : pictures.digests) {
    if (!first) page += ',';
    first = false;
    page += '[';
    page += script_safe_json_string(d.id);
    page += ',';
    page += script_safe_json_string(d.started);
    for (long long n : {d.hits, d.misses, d.false_presses, d.passes, d.highest_level}) {
      page += ',';
      append_number(page, n);
    }
    page += ",[";
    for (std::size_t i = 0; i < d.times.size(); ++i) {
      if (i > 0) page += ',';
      append_number(page, d.times[i]);
    }
    page += "]]";
  }
  page += "], \"skippedPictures\": ";
  append_number(page, static_cast<long long>(pictures.skipped));
  if (!extras.origins.empty()) {
    // {session key: device}; a session named twice keeps its first device.
    page += ", \"origins\": {";
    std::unordered_set<std::string_view> named;
    for (const auto& [key, device] : extras.origins) {
      if (!named.insert(key).second) continue;
      if (named.size() > 1) page += ',';
      page += script_safe_json_string(key);
      page += ':';
      page += script_safe_json_string(device);
    }
    page += '}';
  }
  if (!extras.import_hint.empty()) {
    page += ", \"importHint\": ";
    page += script_safe_json_string(extras.import_hint);
    page += ", \"importFolder\": ";
    page += script_safe_json_string(extras.import_folder);
  }
  page += '}';
  page += report_page::tail();
  return page;
}

std::string progress_report_page(std::string_view game_key, std::string_view sessions_csv,
                                 std::string_view pictures_csv, const ReportExtras& extras) {
  std::istringstream in{std::string(pictures_csv)};
  return progress_report_page(game_key, sessions_csv, read_pictures_for_report(in, game_key),
                              extras);
}

void write_progress_report(const std::filesystem::path& log_dir, std::string_view game_key) {
  const std::filesystem::path sessions =
      lumen::SessionLogger(std::string(game_key), log_dir).log_path();
  PicturesForReport pictures;
  const std::filesystem::path pictures_path = pictures_log_path(log_dir, game_key);
  std::error_code exists_ec;
  if (std::filesystem::exists(pictures_path, exists_ec)) {
    std::ifstream in(pictures_path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + lumen::path_text(pictures_path));
    pictures = read_pictures_for_report(in, game_key);
  } else {
    std::istringstream none;
    pictures = read_pictures_for_report(none, game_key);
  }
  ReportExtras extras;
  extras.origins = lumen::read_origins(log_dir, game_key);
  extras.import_hint = import_hint();
  extras.import_folder = lumen::path_text(lumen::import_dir(log_dir));
  const std::string page = progress_report_page(game_key, read_text(sessions), pictures, extras);

  lumen::replace_file(log_dir / progress_report_name(), page);
}

bool update_progress_report(const std::filesystem::path& log_dir, std::string_view game_key,
                            std::ostream& err) noexcept {
  try {
    write_progress_report(log_dir, game_key);
    return true;
  } catch (const std::exception& e) {
    try {
      err << "progress report: " << e.what() << '\n';
    } catch (...) {
    }
  } catch (...) {
    try {
      err << "progress report: not written\n";
    } catch (...) {
    }
  }
  return false;
}

ReportWriter::ReportWriter(std::filesystem::path log_dir, std::string game_key, std::ostream& err)
    : lumen::BackgroundWriter([dir = std::move(log_dir), key = std::move(game_key), &err] {
        update_progress_report(dir, key, err);
      }) {}

}  // namespace orchard
