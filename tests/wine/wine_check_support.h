// What the Windows checks share: the tally of checks, the log they read,
// the game's window found by its title, and orchard_44.exe started and
// closed as a person would. Included after the game's headers and
// <windows.h>, whose macros would clash with the game's names.
#pragma once

#include <windows.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wine_check {

// The checks passed and failed so far.
extern int passed;
extern int failed;

// Prints one line for the check and counts it.
void check(bool ok, const std::string& what);

std::wstring wide(std::string_view utf8);
std::string utf8(const std::filesystem::path& path);

// The log the checks read: beside this program, unless the installer's checks
// point it at the user's folder.
extern std::filesystem::path log_file_override;

std::filesystem::path log_file();

// The log's rows without the header, each split at its commas (the game's
// rows hold no quoted field).
std::vector<std::vector<std::string>> log_rows();

// The last row, if the log grew by exactly one row since `before` rows.
std::optional<std::vector<std::string>> new_row(std::size_t before);

// A visible top-level window of process `pid` titled like the game's.
HWND game_window(DWORD pid);

struct ProgramRun {
  bool started = false;
  bool window = false;
  bool exited = false;
  DWORD exit_code = 0;
  std::string output;
};

// Starts `exe` (orchard_44.exe beside this program unless given); once its
// window opens, Space starts level 1; with `watch_pictures` a second Space
// starts the pictures, which pass for a while; then the window is closed.
ProgramRun run_program(bool capture_output, std::filesystem::path exe = {},
                       bool watch_pictures = false);

// The installer's checks (wine_check_installer.cpp): install, play, update,
// play, uninstall, install again, 기록 보기.
void installer(const std::filesystem::path& setup, const std::string& version,
               const std::filesystem::path& newer_setup, const std::string& newer_version);

// The program's "opened" mode (wine_check_installer.cpp): notes the file
// the shell asked it to open.
int note_opened();

}  // namespace wine_check
