// The C interface of the browser's records module (records_module.h), which
// the import's JavaScript calls (lumen/web/store/log-store-import-worker.js):
// a batch of files read through the logs' rules, the store's rows told to
// it, and the chunks to add handed out. Texts go in and out as UTF-8; what a
// call returns stays valid until the next call on the same batch. A file's
// bytes are asked of the page's JavaScript as the rules need them
// (Module.lumenRecordsRead(batch, at, n): a Uint8Array).
#include "records/records_module.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/json_text.h"
#include "records/import_sentences.h"
#include "records/log_import_batch.h"

namespace {

using lumen::json::Array;
using lumen::json::Object;
using lumen::json::Value;

struct Batch {
  std::unique_ptr<lumen::ImportBatch> batch;
  std::string answer;
};

std::map<int, Batch>& batches() {
  static std::map<int, Batch> all;
  return all;
}

Batch* batch_of(int h) {
  auto it = batches().find(h);
  return it == batches().end() ? nullptr : &it->second;
}

// Reads bytes [at, at + n) of the batch's file into `out`; the count read.
EM_JS(int, lumen_records_read, (int h, double at, int n, std::uint8_t* out), {
  var bytes = Module.lumenRecordsRead(h, at, n);
  HEAPU8.set(bytes, out);
  return bytes.length;
});

class PageFile : public lumen::ZipSource {
 public:
  PageFile(int h, std::uint64_t size) : h_(h), size_(size) {}
  std::uint64_t size() const override { return size_; }
  void read(std::uint64_t at, std::size_t n, std::string& out) override {
    if (at >= size_) return;
    if (n > size_ - at) n = static_cast<std::size_t>(size_ - at);
    const std::size_t was = out.size();
    out.resize(was + n);
    const int got = lumen_records_read(h_, static_cast<double>(at), static_cast<int>(n),
                                       reinterpret_cast<std::uint8_t*>(out.data() + was));
    if (got < 0 || static_cast<std::size_t>(got) != n)
      throw lumen::ZipError(lumen::ZipFault::NotAZip, "the file cannot be read");
  }

 private:
  int h_;
  std::uint64_t size_;
};

Value person_value(const lumen::PersonNote& p) {
  return Object{{"id", p.id}, {"name", p.name}, {"mark", p.mark ? Value(*p.mark) : Value(nullptr)}};
}

const char* answer(Batch& b, const Value& v) {
  b.answer = lumen::json::encode(v);
  return b.answer.c_str();
}

}  // namespace

extern "C" {

// A batch for a device whose own backups carry `own_device_id`.
EMSCRIPTEN_KEEPALIVE int lumen_records_new(const char* own_device_id) {
  static int next = 0;
  const int h = ++next;
  batches()[h].batch = std::make_unique<lumen::ImportBatch>(lumen::game_log_rules(),
                                                            own_device_id ? own_device_id : "");
  return h;
}

EMSCRIPTEN_KEEPALIVE void lumen_records_free(int h) { batches().erase(h); }

// The game's logs and the largest file read:
// {limit, logs: [{kind, columns, sessions}]}, for the headers of a store's files.
EMSCRIPTEN_KEEPALIVE const char* lumen_records_logs() {
  static std::string text;
  Array logs;
  for (const lumen::LogShape& shape : lumen::game_log_rules().logs) {
    Array columns;
    for (const std::string& c : shape.columns) columns.push_back(c);
    logs.push_back(Object{
        {"kind", shape.kind}, {"columns", std::move(columns)}, {"sessions", shape.sessions}});
  }
  text = lumen::json::encode(Object{{"limit", static_cast<long long>(lumen::IMPORT_SIZE_LIMIT)},
                                    {"logs", std::move(logs)}});
  return text.c_str();
}

EMSCRIPTEN_KEEPALIVE void lumen_records_begin_file(int h, double size) {
  if (Batch* b = batch_of(h))
    b->batch->begin_file(std::make_unique<PageFile>(h, static_cast<std::uint64_t>(size)));
}

// Like begin_file, but reads the archive as the one backup a centre file
// holds under `folder`/ (only its entries), a folder lumen_records_people
// lists.
EMSCRIPTEN_KEEPALIVE void lumen_records_begin_folder(int h, double size, const char* folder) {
  if (Batch* b = batch_of(h))
    b->batch->begin_folder(std::make_unique<PageFile>(h, static_cast<std::uint64_t>(size)),
                           folder ? folder : "");
}

// Reads on; 1 once the file is read.
EMSCRIPTEN_KEEPALIVE int lumen_records_step(int h, int budget) {
  Batch* b = batch_of(h);
  return !b || b->batch->step(static_cast<std::size_t>(budget)) ? 1 : 0;
}

// {refusal, detail, skipped, device, person}: refusal "" for a file taken;
// person {id, name, mark} for a person's backup, else null.
EMSCRIPTEN_KEEPALIVE const char* lumen_records_file_outcome(int h) {
  Batch* b = batch_of(h);
  if (!b) return "{}";
  const lumen::ImportBatch::FileOutcome& o = b->batch->file_outcome();
  return answer(*b, Object{{"refusal", o.refusal == lumen::LogRefusal::None
                                           ? std::string()
                                           : std::string(lumen::refusal_key(o.refusal))},
                           {"detail", o.detail},
                           {"skipped", static_cast<long long>(o.skipped)},
                           {"device", o.device},
                           {"person", o.person ? person_value(*o.person) : Value(nullptr)}});
}

// Once a file was read: for a centre file (refused as a whole, "many_people")
// its people, [{folder, id, name, mark}], each to be read with
// lumen_records_begin_folder; for any other file [].
EMSCRIPTEN_KEEPALIVE const char* lumen_records_people(int h) {
  Batch* b = batch_of(h);
  if (!b) return "[]";
  Array people;
  for (const lumen::ListedPerson& p : b->batch->people()) {
    Value row = person_value(p.person);
    Object& o = std::get<Object>(row.data);
    o.insert(o.begin(), {"folder", p.folder});
    people.push_back(std::move(row));
  }
  return answer(*b, Value(std::move(people)));
}

EMSCRIPTEN_KEEPALIVE const char* lumen_records_groups(int h) {
  Batch* b = batch_of(h);
  if (!b) return "[]";
  Array groups;
  for (const std::string& g : b->batch->groups()) groups.push_back(g);
  return answer(*b, Value(std::move(groups)));
}

EMSCRIPTEN_KEEPALIVE void lumen_records_known(int h, const char* kind, const char* text, int n) {
  if (Batch* b = batch_of(h))
    b->batch->known(kind, std::string_view(text, static_cast<std::size_t>(n)));
}

// [{kind, session, uid, text, origin?, rows, first}]
EMSCRIPTEN_KEEPALIVE const char* lumen_records_take_group(int h, const char* group) {
  Batch* b = batch_of(h);
  if (!b) return "[]";
  Array chunks;
  for (lumen::ImportBatch::Chunk& c : b->batch->take_group(group)) {
    Object o{{"kind", c.kind},
             {"session", c.session},
             {"uid", c.uid},
             {"text", std::move(c.text)},
             {"rows", static_cast<long long>(c.rows)},
             {"first", c.first_rows}};
    if (c.origin) o.emplace_back("origin", *c.origin);
    chunks.push_back(std::move(o));
  }
  return answer(*b, Value(std::move(chunks)));
}

// {sessionsThere, rowsThere}: rows found there as the chunks were handed out.
EMSCRIPTEN_KEEPALIVE const char* lumen_records_counts(int h) {
  Batch* b = batch_of(h);
  if (!b) return "{}";
  const lumen::ImportBatch::Counts& c = b->batch->counts();
  return answer(*b, Object{{"sessionsThere", static_cast<long long>(c.sessions_there)},
                           {"rowsThere", static_cast<long long>(c.rows_there)}});
}

// What an import says: [[key, n]] (import_sentences) for the counts
// `added`, `there`, `rows`, `skipped` and whether it `failed` (1).
EMSCRIPTEN_KEEPALIVE const char* lumen_records_sentences(int added, int there, int rows,
                                                         int skipped, int failed) {
  static std::string text;
  lumen::ImportTally tally;
  tally.sessions_added = static_cast<std::size_t>(added);
  tally.sessions_there = static_cast<std::size_t>(there);
  tally.rows_added = static_cast<std::size_t>(rows);
  tally.skipped = static_cast<std::size_t>(skipped);
  tally.failed = failed != 0;
  Array out;
  for (const auto& [key, n] : lumen::import_sentences(tally))
    out.push_back(Array{std::string(key), static_cast<long long>(n)});
  text = lumen::json::encode(Value(std::move(out)));
  return text.c_str();
}

}  // extern "C"
