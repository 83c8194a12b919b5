// A file that is only ever replaced whole, never changed in place.
#pragma once

#include <filesystem>
#include <string_view>

namespace lumen {

// Makes `bytes` the whole content of the file at `path`: written to a
// temporary file beside it, flushed to the disk, then renamed over it (the
// rename on the disk too), so a reader sees the old file or the new one,
// never part of one. Throws LogWriteError ("cannot write <path>[: reason]")
// when it cannot, with the temporary file removed and the old file kept.
void replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace lumen
