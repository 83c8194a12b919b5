// Program start: the banner and the desktop entry.
#pragma once

#include <iosfwd>

namespace orchard {

// The five-line start-up banner.
void print_banner(std::ostream& out);
void print_banner();

// The desktop entry: banner, controller, loop, clean-up. Always returns 0.
int main();

}  // namespace orchard
