// Where the running program lives.
#pragma once

#include <filesystem>

namespace lumen {

// The absolute directory that holds the running executable, symbolic links
// resolved; the current directory when the system cannot tell.
std::filesystem::path executable_dir();

}  // namespace lumen
