// Program start: the banner and the desktop entry.
#pragma once

#include <iosfwd>

#include "constants.h"
#include "records/log_folder.h"

namespace orchard {

// The five-line start-up banner.
void print_banner(std::ostream& out);
void print_banner();

// Where the build keeps its session log (lumen/records/log_folder.h).
using LogPlace = lumen::LogPlace;

// The game's log folders for `log_place`; its folder in the user's data
// directory is named PROGRAM_NAME. The report tool asks here too.
lumen::LogFolders log_folders(LogPlace log_place);

// The desktop entry: banner, controller, loop, clean-up. Always returns 0.
int main(LogPlace log_place = LogPlace::BesideProgram);

}  // namespace orchard
