// Reading CSV text back, as the series' reports read it: a stream of bytes
// in, one record of fields at a time out.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumen {

// Hands each CSV record of a stream to `take`: fields separated by commas, a
// field that begins with a double quote quoted up to the quote that is not
// doubled (anything after it up to the next separator stays with the field; a
// quote never closed takes the rest of the text), records ended by LF, CR LF
// or a lone CR, an empty line no record, a byte order mark at the start
// dropped.
class CsvRecords {
 public:
  explicit CsvRecords(std::function<void(std::vector<std::string>&)> take)
      : take_(std::move(take)) {}

  void feed(std::string_view bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
      // Runs of plain text, and of quoted text, are taken whole.
      if (bom_left_ == 0 && state_ == State::Plain) {
        const char* q = p;
        while (q < end && *q != ',' && *q != '\r' && *q != '\n') ++q;
        field_.append(p, q);
        if (q == end) return;
        p = q;
      } else if (bom_left_ == 0 && state_ == State::Quoted) {
        const void* q = std::memchr(p, '"', static_cast<std::size_t>(end - p));
        if (!q) {
          field_.append(p, end);
          return;
        }
        field_.append(p, static_cast<const char*>(q));
        p = static_cast<const char*>(q);
      }
      step(*p++);
    }
  }

  void end() {
    // A text shorter than a byte order mark that began like one.
    if (bom_left_ > 0) replay_held();
    switch (state_) {
      case State::RecordStart:
      case State::AfterCr: return;
      default: break;
    }
    end_field();
    end_record();
  }

 private:
  enum class State { RecordStart, FieldStart, Plain, Quoted, QuoteSeen, AfterCr };

  // The bytes held while they might have begun a byte order mark, read as text.
  void replay_held() {
    bom_left_ = 0;
    const std::string held = std::move(held_);
    held_.clear();
    for (char h : held) step(h);
  }

  void step(char c) {
    if (bom_left_ > 0) {
      static constexpr char kBom[] = "\xEF\xBB\xBF";
      if (c == kBom[3 - bom_left_]) {
        if (--bom_left_ == 0)
          held_.clear();
        else
          held_ += c;
        return;
      }
      // Not a byte order mark after all: what was held is text.
      replay_held();
    }
    switch (state_) {
      case State::AfterCr:
        state_ = State::RecordStart;
        if (c == '\n') return;
        [[fallthrough]];
      case State::RecordStart:
      case State::FieldStart:
        if (c == '"') {
          state_ = State::Quoted;
          return;
        }
        state_ = State::Plain;
        plain(c);
        return;
      case State::Plain: plain(c); return;
      case State::Quoted:
        if (c == '"')
          state_ = State::QuoteSeen;
        else
          field_ += c;
        return;
      case State::QuoteSeen:
        if (c == '"') {
          field_ += '"';
          state_ = State::Quoted;
          return;
        }
        state_ = State::Plain;
        plain(c);
        return;
    }
  }

  void plain(char c) {
    if (c == ',') {
      end_field();
      state_ = State::FieldStart;
    } else if (c == '\r' || c == '\n') {
      end_field();
      end_record();
      state_ = c == '\r' ? State::AfterCr : State::RecordStart;
    } else {
      field_ += c;
    }
  }

  void end_field() {
    // The record's strings are used again from one record to the next.
    if (used_ < record_.size())
      record_[used_].swap(field_);
    else
      record_.push_back(std::move(field_));
    ++used_;
    field_.clear();
  }

  void end_record() {
    record_.resize(used_);
    used_ = 0;
    if (!(record_.size() == 1 && record_[0].empty())) take_(record_);
  }

  std::function<void(std::vector<std::string>&)> take_;
  State state_ = State::RecordStart;
  std::vector<std::string> record_;
  std::size_t used_ = 0;  // fields of record_ read so far
  std::string field_;
  int bom_left_ = 3;
  std::string held_;
};

// The fields of the first record of `text` (one field, empty, when it holds none).
inline std::vector<std::string> first_record_fields(std::string_view text) {
  std::vector<std::string> fields;
  bool taken = false;
  CsvRecords reader([&](std::vector<std::string>& record) {
    if (!taken) fields = record;
    taken = true;
  });
  reader.feed(text);
  reader.end();
  if (!taken) fields.emplace_back();
  return fields;
}

}  // namespace lumen
