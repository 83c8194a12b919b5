// Opening a written page for the person who asked for it.
#pragma once

#include <filesystem>

namespace orchard {

// Windows: opens `page` with the system's default program for it (the
// browser, for an .html page), as a double click would (ShellExecuteW).
// Returns whether Windows started one; when it cannot, Windows itself says
// so. The Start menu's 기록 보기 runs the report tool, which has no terminal
// to print the page's path on, so the tool opens the page itself there.
bool open_page(const std::filesystem::path& page);

}  // namespace orchard
