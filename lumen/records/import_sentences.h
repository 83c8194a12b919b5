// What an import says it did, the same on every device: the sentences, as
// keys of a game's texts below "import." with the number each fills in
// ({n}), chosen from what was added, what was there and what was skipped.
// The desktop writes them into its import's result file, the page shows
// them beside the page's import button (through the records module).
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace lumen {

struct ImportTally {
  std::size_t sessions_added = 0;
  std::size_t sessions_there = 0;
  std::size_t rows_added = 0;     // rows of the other logs
  std::size_t origins_added = 0;  // devices of sessions, from an origins file
  std::size_t skipped = 0;
  bool failed = false;  // the store could not be written: what was added stays
};

// {key, n}: "added", "rows_added" (rows without sessions), "rows_with" (rows
// with them), "origins_added", "nothing_new", "failed", "there", "skipped".
std::vector<std::pair<std::string_view, std::size_t>> import_sentences(const ImportTally& tally);

}  // namespace lumen
