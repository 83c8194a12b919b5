// Any bytes brought in as a file, by the logs' rules: never a crash; the
// same answer whatever the pieces it is read in; every row handed out is one
// of this game's, well-formed, and once told back as the store's, nothing is
// handed out again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "record_rules.h"
#include "records/log_import_batch.h"

namespace {

struct Answer {
  lumen::LogRefusal refusal;
  std::size_t skipped;
  std::vector<lumen::ImportBatch::Chunk> chunks;
};

Answer bring_in(const std::string& bytes, std::size_t step, lumen::ImportBatch& batch) {
  batch.begin_file(lumen::bytes_source(bytes));
  while (!batch.step(step)) {
  }
  Answer a{batch.file_outcome().refusal, batch.file_outcome().skipped, {}};
  for (const std::string& group : batch.groups())
    for (auto& c : batch.take_group(group)) a.chunks.push_back(std::move(c));
  return a;
}

const lumen::LogShape& shape_of(const lumen::LogRules& rules, const std::string& kind) {
  for (const lumen::LogShape& s : rules.logs)
    if (s.kind == kind) return s;
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = 1 + data[0] % 64;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const lumen::LogRules rules = orchard::record_rules(orchard::LOG_GAME_KEY);

  lumen::ImportBatch whole(rules, "");
  const Answer a = bring_in(bytes, 1 << 20, whole);
  lumen::ImportBatch pieces(rules, "");
  const Answer b = bring_in(bytes, step, pieces);
  if (a.refusal != b.refusal || a.skipped != b.skipped || a.chunks.size() != b.chunks.size())
    std::abort();
  for (std::size_t i = 0; i < a.chunks.size(); ++i)
    if (a.chunks[i].uid != b.chunks[i].uid || a.chunks[i].text != b.chunks[i].text) std::abort();

  lumen::ImportBatch again(rules, "");
  for (const auto& c : a.chunks) {
    const lumen::LogShape& shape = shape_of(rules, c.kind);
    std::size_t rows = 0;
    lumen::LogLineReader reader([&](lumen::LogLineReader::Record& r) {
      ++rows;
      if (r.too_long || r.broken || r.unended || r.fields.size() != shape.columns.size())
        std::abort();
      if (r.fields[0] != rules.game_key || !shape.well_formed(r.fields)) std::abort();
    });
    reader.feed(c.text);
    reader.end();
    if (rows != c.rows) std::abort();
    again.known(c.kind, c.text);
  }
  if (!bring_in(bytes, 1 << 20, again).chunks.empty()) std::abort();
  return 0;
}
