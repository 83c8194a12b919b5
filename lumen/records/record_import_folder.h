// The import folder of a log folder (import_folder_name): the files that wait there
// taken in, and a file put there to be taken.
#pragma once

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "records/record_import.h"

namespace lumen {

// The files that waited in the import folder, each with its outcome.
struct FolderImport {
  std::vector<std::pair<std::filesystem::path, ImportOutcome>> files;
  bool empty() const { return files.empty(); }
};

// Makes the import folder of `setup.log_dir` when it is missing, takes in
// every file that waits there (in the order of their names) and moves each
// into the folder of the files taken, or, refused, of the files not taken
// (under a free name). One import at a time holds the import lock; another
// that starts meanwhile finds nothing more to do. With `setup.stop`, the
// wait for a lock that another import holds gives way to it: asked to stop
// meanwhile, the import takes nothing, and the files wait. The folder's
// result file and the folders of moved files are passed over; the drafts of
// copies that ended part way (see put_in_import_folder) are removed. Never
// throws.
FolderImport import_waiting_files(const ImportSetup& setup);

// Copies `file` into the import folder of `log_dir` under a free name, for
// the next import_waiting_files, and returns the copy's path. A file larger
// than IMPORT_SIZE_LIMIT is not copied (the import would refuse it unread):
// nothing is returned. The copy is written as a draft under a name imports
// pass over, held under its lock until it is whole, on the disk and named;
// a copy that fails removes its draft, and one that a crash cut short is
// removed by the next import. Throws std::runtime_error (a LogWriteError,
// a std::filesystem::filesystem_error) when it cannot copy.
std::optional<std::filesystem::path> put_in_import_folder(const std::filesystem::path& log_dir,
                                                          const std::filesystem::path& file);

}  // namespace lumen
