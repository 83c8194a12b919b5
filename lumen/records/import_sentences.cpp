/*
 * Picks sentence keys from an import's tally in a fixed order, leaving out every count that is
 * zero.
 */
#include "records/import_sentences.h"

namespace lumen {

std::vector<std::pair<std::string_view, std::size_t>> import_sentences(const ImportTally& t) {
  std::vector<std::pair<std::string_view, std::size_t>> out;
  if (t.failed) out.emplace_back("failed", 0);
  if (t.sessions_added > 0) out.emplace_back("added", t.sessions_added);
  // Added rows get one of two keys: 5 rows with 0 sessions give rows_added here, 5 rows with 2
  // sessions give rows_with, placed after there.
  if (t.rows_added > 0 && t.sessions_added == 0) out.emplace_back("rows_added", t.rows_added);
  if (t.origins_added > 0) out.emplace_back("origins_added", t.origins_added);
  // Nothing added, nothing failed: said once, never beside a count of what was.
  if (!t.failed && t.sessions_added + t.rows_added + t.origins_added == 0)
    out.emplace_back("nothing_new", 0);
  if (t.sessions_there > 0) out.emplace_back("there", t.sessions_there);
  if (t.rows_added > 0 && t.sessions_added > 0) out.emplace_back("rows_with", t.rows_added);
  if (t.skipped > 0) out.emplace_back("skipped", t.skipped);
  return out;
}

}  // namespace lumen
