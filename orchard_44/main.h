// Program start: the banner and the desktop entry.
#pragma once

#include <iosfwd>

#include "constants.h"
#include "log_folder.h"

namespace orchard {

// The five-line start-up banner.
void print_banner(std::ostream& out);
void print_banner();

// Where the build keeps its session log (lumen/log_folder.h).
using LogPlace = lumen::LogPlace;

// The desktop entry: banner, controller, loop, clean-up. Always returns 0.
int main(LogPlace log_place = LogPlace::BesideProgram);

}  // namespace orchard
