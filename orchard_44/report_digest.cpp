#include "report_digest.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <istream>
#include <map>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "picture_log.h"
#include "records/csv_log_file.h"
#include "records/csv_records.h"

namespace orchard {

namespace {

// Whether `text` is nothing but what JavaScript's String.prototype.trim
// removes (the report skips such a line without counting it).
bool js_blank(std::string_view text) {
  static constexpr std::array<std::string_view, 19> kWide = {
      "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
      "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
      "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9",
      "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80", "\xEF\xBB\xBF"};
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
      ++i;
      continue;
    }
    bool found = false;
    for (std::string_view w : kWide) {
      if (text.substr(i, w.size()) == w) {
        i += w.size();
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

bool digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number of one to nine decimal digits, with a minus sign when
// `signed_` allows it.
std::optional<long long> whole_number(std::string_view text, bool signed_) {
  bool minus = false;
  if (signed_ && !text.empty() && text[0] == '-') {
    minus = true;
    text.remove_prefix(1);
  }
  if (text.size() > 9 || !digits(text)) return std::nullopt;
  long long value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return minus ? -value : value;
}

// "YYYY-MM-DDTHH:MM:SS" naming a real date and time.
bool local_time_text(std::string_view t) {
  if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':')
    return false;
  for (std::size_t at : {0u, 5u, 8u, 11u, 14u, 17u}) {
    if (!digits(t.substr(at, at == 0 ? 4 : 2))) return false;
  }
  const auto number = [&](std::size_t at, std::size_t n) {
    return static_cast<int>(*whole_number(t.substr(at, n), false));
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  return number(11, 2) <= 23 && number(14, 2) <= 59 && number(17, 2) <= 59;
}

// A per-picture row of `game_key` that the report can read, or nothing.
struct PictureRow {
  std::string_view key;  // the session it belongs to: its id, else its start
  long long level = 0;
  std::string_view outcome;
  std::optional<long long> response;
};

std::optional<PictureRow> picture_row(const std::vector<std::string>& f, std::string_view game_key,
                                      std::unordered_map<std::string, bool>& valid_start) {
  // f: the columns of PICTURE_COLUMNS, session_id last and possibly absent.
  const std::string& start = f[1];
  auto known = valid_start.find(start);
  if (known == valid_start.end()) known = valid_start.emplace(start, local_time_text(start)).first;
  if (f[0] != game_key || !known->second) return std::nullopt;
  const auto level = whole_number(f[2], false);
  const auto position = whole_number(f[3], false);
  if (!level || *level < 1 || *level > 99 || !position || *position < 1) return std::nullopt;
  if (!f[9].empty() && !whole_number(f[9], false)) return std::nullopt;
  struct Outcome {
    std::string_view name, target, pressed;
  };
  static constexpr Outcome kOutcomes[] = {{OUTCOME_HIT, "1", "1"},
                                          {OUTCOME_MISS, "1", "0"},
                                          {OUTCOME_FALSE_PRESS, "0", "1"},
                                          {OUTCOME_PASS, "0", "0"}};
  const Outcome* outcome = nullptr;
  for (const Outcome& o : kOutcomes)
    if (f[7] == o.name) outcome = &o;
  if (!outcome || f[5] != outcome->target || f[6] != outcome->pressed) return std::nullopt;
  std::optional<long long> response;
  if (!f[8].empty()) {
    // Only a press has a time; a press may have none (a time that is no reaction).
    if (f[6] != "1") return std::nullopt;
    response = whole_number(f[8], true);
    if (!response) return std::nullopt;
  }
  std::string_view key = start;
  if (f.size() > 10 && !f[10].empty()) {
    // The session's start to the microsecond, which begins with its second.
    const std::string& id = f[10];
    if (id.size() != 26 || !id.starts_with(start) || id[19] != '.' ||
        !digits(std::string_view(id).substr(20)))
      return std::nullopt;
    key = id;
  }
  return PictureRow{key, *level, f[7], response};
}

}  // namespace

PicturesForReport read_pictures_for_report(std::istream& in, std::string_view game_key,
                                           std::size_t recent_sessions) {
  constexpr std::size_t kColumns = std::size(PICTURE_COLUMNS);
  const std::vector<std::string> header(std::begin(PICTURE_COLUMNS), std::end(PICTURE_COLUMNS));
  const std::vector<std::string> old_header(header.begin(), header.end() - 1);

  PicturesForReport out;
  std::unordered_map<std::string, std::size_t> digest_of;  // key -> index in out.digests
  std::unordered_map<std::string, bool> valid_start;
  // The rows of the sessions latest by their key, each field after its
  // length; a session pushed out by a later one never comes back.
  std::map<std::string, std::string> recent;
  // Rows of one session come one after another: the last one's place is kept.
  std::string last_key;
  std::size_t last_index = 0;

  lumen::CsvRecords records([&](std::vector<std::string>& rec) {
    if (rec == header || rec == old_header) return;
    if (rec.size() == 1 && js_blank(rec[0])) return;
    if (rec.size() != kColumns && rec.size() != kColumns - 1) {
      ++out.skipped;
      return;
    }
    const auto row = picture_row(rec, game_key, valid_start);
    if (!row) {
      ++out.skipped;
      return;
    }
    if (out.digests.empty() || row->key != last_key) {
      last_key = row->key;
      auto found = digest_of.find(last_key);
      if (found == digest_of.end()) {
        found = digest_of.emplace(last_key, out.digests.size()).first;
        SessionDigest d;
        d.id = rec.size() == kColumns ? rec[10] : std::string();
        d.started = rec[1];
        out.digests.push_back(std::move(d));
      }
      last_index = found->second;
    }
    const std::string& key = last_key;
    SessionDigest& d = out.digests[last_index];
    if (row->outcome == OUTCOME_HIT) {
      ++d.hits;
      if (row->response && *row->response >= 0) d.times.push_back(*row->response);
    } else if (row->outcome == OUTCOME_MISS) {
      ++d.misses;
    } else if (row->outcome == OUTCOME_FALSE_PRESS) {
      ++d.false_presses;
    } else {
      ++d.passes;
    }
    d.highest_level = std::max(d.highest_level, row->level);

    if (recent_sessions == 0) return;
    auto kept = recent.find(key);
    if (kept == recent.end()) {
      if (recent.size() == recent_sessions) {
        if (key < recent.begin()->first) return;
        recent.erase(recent.begin());
      }
      kept = recent.emplace(key, std::string()).first;
    }
    for (std::size_t i = 0; i < kColumns; ++i) {
      const std::string_view field = i < rec.size() ? std::string_view(rec[i]) : std::string_view();
      const auto n = static_cast<std::uint32_t>(field.size());
      kept->second.append(reinterpret_cast<const char*>(&n), sizeof n);
      kept->second.append(field);
    }
  });

  std::string buffer(1 << 20, '\0');
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    records.feed(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
  }
  if (in.bad()) throw std::runtime_error("cannot read the per-picture record");
  records.end();

  // The latest sessions' rows in the order they came: by their first row.
  std::vector<std::pair<std::size_t, const std::string*>> order;
  for (const auto& [key, rows] : recent) order.emplace_back(digest_of.at(key), &rows);
  std::sort(order.begin(), order.end());
  out.recent_csv = lumen::csv_record(header);
  std::vector<std::string> row(kColumns);
  for (const auto& [index, rows] : order) {
    for (std::size_t at = 0; at < rows->size();) {
      for (std::string& field : row) {
        std::uint32_t n = 0;
        std::memcpy(&n, rows->data() + at, sizeof n);
        field.assign(*rows, at + sizeof n, n);
        at += sizeof n + n;
      }
      out.recent_csv += lumen::csv_record(row);
    }
  }
  return out;
}

}  // namespace orchard
