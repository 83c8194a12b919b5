// The logs' line reader (log_rules.h: LogLineReader): a piece gone through
// once, each line and field bounded.
#include <string>
#include <utility>

#include "records/log_rules.h"

namespace lumen {

void LogLineReader::feed(std::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (bom_left_ > 0 && p < end) {
    static constexpr char kBom[] = "\xEF\xBB\xBF";
    if (*p == kBom[3 - bom_left_]) {
      held_ += *p++;
      if (--bom_left_ == 0) held_.clear();
      continue;
    }
    // Not a byte order mark after all: what was held is text.
    bom_left_ = 0;
    const std::string held = std::move(held_);
    held_.clear();
    feed(held);
  }
  while (p < end) {
    // A line over the bounds is passed over up to its end.
    if (record_.too_long) {
      while (p < end && *p != '\r' && *p != '\n') ++p;
      if (p == end) return;
    }
    // Runs of plain text, and of quoted text, are taken whole.
    if (state_ == State::Plain || state_ == State::Quoted) {
      const char* q = p;
      if (state_ == State::Plain) {
        while (q < end && *q != ',' && *q != '\r' && *q != '\n') ++q;
      } else {
        while (q < end && *q != '"' && *q != '\r' && *q != '\n') ++q;
      }
      const auto n = static_cast<std::size_t>(q - p);
      line_bytes_ += n;
      if (field_.size() + n > LOG_FIELD_LIMIT || line_bytes_ > LOG_LINE_LIMIT) {
        record_.too_long = true;
        field_.clear();
        p = q;
        continue;
      }
      field_.append(p, q);
      p = q;
      if (p == end) return;
    }
    const char c = *p++;
    if (c != '\r' && c != '\n' && ++line_bytes_ > LOG_LINE_LIMIT) {
      record_.too_long = true;
      field_.clear();
      continue;
    }
    switch (state_) {
      case State::AfterCr:
        state_ = State::LineStart;
        if (c == '\n') break;
        [[fallthrough]];
      case State::LineStart:
      case State::FieldStart:
        if (c == '\r' || c == '\n') {
          if (state_ == State::FieldStart) end_field();
          end_line(false);
          state_ = c == '\r' ? State::AfterCr : State::LineStart;
        } else if (c == '"') {
          any_ = true;
          state_ = State::Quoted;
        } else if (c == ',') {
          any_ = true;
          end_field();
          state_ = State::FieldStart;
        } else {
          any_ = true;
          field_ += c;
          state_ = State::Plain;
        }
        break;
      case State::Plain:
      case State::QuoteSeen:
        if (c == '"' && state_ == State::QuoteSeen) {
          field_ += '"';
          state_ = State::Quoted;
        } else if (c == ',') {
          end_field();
          state_ = State::FieldStart;
        } else if (c == '\r' || c == '\n') {
          end_field();
          end_line(false);
          state_ = c == '\r' ? State::AfterCr : State::LineStart;
        } else {
          // Text after a closing quote: no log writes it.
          if (state_ == State::QuoteSeen) record_.broken = true;
          field_ += c;
          state_ = State::Plain;
        }
        break;
      case State::Quoted:
        if (c == '"') {
          state_ = State::QuoteSeen;
        } else {
          // A line end inside quotes: a quote left open ends with its line.
          record_.broken = true;
          end_field();
          end_line(false);
          state_ = c == '\r' ? State::AfterCr : State::LineStart;
        }
        break;
    }
  }
}

void LogLineReader::end() {
  if (bom_left_ > 0) {
    // A text shorter than a byte order mark that began like one.
    bom_left_ = 0;
    const std::string held = std::move(held_);
    held_.clear();
    feed(held);
  }
  switch (state_) {
    case State::LineStart:
    case State::AfterCr:
      if (!record_.too_long) return;
      break;
    case State::Quoted: record_.broken = true; [[fallthrough]];
    default: end_field(); break;
  }
  end_line(true);
  state_ = State::LineStart;
}

void LogLineReader::end_field() {
  if (!record_.too_long) {
    // The record's strings are used again from one line to the next.
    if (used_ < record_.fields.size())
      record_.fields[used_].swap(field_);
    else
      record_.fields.push_back(std::move(field_));
    ++used_;
  }
  field_.clear();
}

void LogLineReader::end_line(bool unended) {
  record_.fields.resize(record_.too_long ? 0 : used_);
  record_.unended = unended;
  if (any_ || record_.too_long) take_(record_);
  used_ = 0;
  line_bytes_ = 0;
  any_ = false;
  record_.broken = record_.too_long = record_.unended = false;
}

}  // namespace lumen
