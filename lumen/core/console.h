// Standard output of a windowed program on Windows.
#pragma once

#include <cstddef>
#include <string_view>

namespace lumen {

// Makes std::cout and std::cerr reach the terminal the program was started
// from, with their UTF-8 text shown as written. Call once, first thing in main.
//
// On Windows a program built as a windowed application gets no console of its
// own, so no console window opens for it. Started from a terminal, it attaches
// to that terminal's console; text for a console is written as UTF-16
// (WriteConsoleW), whatever the console's code page. Output redirected to a
// file or a pipe is left alone and stays UTF-8. Elsewhere this does nothing.
void use_parent_console();

// The length of `text` (UTF-8) without a character whose bytes are cut off
// at its end: what can be written now, the rest waiting for its bytes.
std::size_t utf8_whole_prefix(std::string_view text);

}  // namespace lumen
