// The Windows program checked where it runs: built for Windows, run under Wine
// by tests/wine/run-under-wine, from a folder whose name is Korean.
//
//  1. A level played from the keyboard in this process, through the real
//     window, SDL's event queue and the game's own loop (Game::run): after
//     each presented frame the next key press is put into SDL's queue, the way
//     a player's would arrive. Every target is pressed and nothing else, so the
//     round must end with every target hit, and the session's row must land in
//     session_logs/ beside the program with those counts.
//  2. orchard_44.exe beside this program, started as a person would start it,
//     twice: with its output to a pipe (read here) and with this program's
//     console (read by run-under-wine). Each time its window must open with
//     its Korean title, a Space key sent to the window starts level 1, closing
//     the window ends it with exit status 0, and its row lands beside it.
//  3. With the argument "dense", run where the system's DPI is 192 (200 %):
//     orchard_44.exe must open its window at about twice the layout size and
//     fill it with the whole frame.
//  4. With "installer <setup> <version> <newer setup> <newer version>" (run by
//     tests/wine/check-installer): the installer, silent, then the installed
//     game played; the newer version installed over it and played; the
//     uninstaller; the older version installed again and the Start menu's
//     기록 보기 started. Every row of both logs (the session log and the
//     per-picture record) must stay in %APPDATA%\orchard_44\session_logs
//     throughout, byte for byte, and the report opened must show each session.
//
// Prints one line per check; exits 0 only when every check passed.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "builtin_font.h"
#include "console.h"
#include "constants.h"
#include "executable_dir.h"
#include "game.h"
#include "language.h"
#include "log_folder.h"
#include "media.h"
#include "progress_report.h"

// Last: their macros (ERROR among them) would clash with the game's names.
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
// clang-format on

namespace {

using orchard::Game;
using orchard::GAME_STATES;

int passed = 0;
int failed = 0;

void check(bool ok, const std::string& what) {
  std::cout << (ok ? "ok: " : "FAILED: ") << what << '\n' << std::flush;
  ++(ok ? passed : failed);
}

std::wstring wide(std::string_view utf8) {
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

const std::wstring kCaption = wide(Game::CAPTION);

// The log the checks read: beside this program, unless the installer's checks
// point it at the user's folder.
std::filesystem::path log_file_override;

std::filesystem::path log_file() {
  if (!log_file_override.empty()) return log_file_override;
  return lumen::executable_dir() / "session_logs" /
         (std::string(Game::SESSION_NAME) + "_sessions.csv");
}

// The log's rows without the header, each split at its commas (the game's
// rows hold no quoted field).
std::vector<std::vector<std::string>> log_rows() {
  std::ifstream in(log_file(), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::vector<std::string>> rows;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> fields;
    std::stringstream line(text.substr(start, end - start));
    for (std::string field; std::getline(line, field, ',');) fields.push_back(field);
    rows.push_back(std::move(fields));
    start = end + 2;
  }
  if (!rows.empty()) rows.erase(rows.begin());
  return rows;
}

// The last row, if the log grew by exactly one row since `before` rows.
std::optional<std::vector<std::string>> new_row(std::size_t before) {
  const auto rows = log_rows();
  if (rows.size() != before + 1 || rows.back().size() != 12) return std::nullopt;
  return rows.back();
}

// A visible top-level window of process `pid` titled like the game's.
HWND game_window(DWORD pid) {
  struct Search {
    DWORD pid;
    HWND found;
  } search{pid, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        wchar_t title[64] = {};
        GetWindowTextW(hwnd, title, 64);
        if (owner == s->pid && IsWindowVisible(hwnd) && kCaption == title) {
          s->found = hwnd;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// --- 1. a level in this process ---------------------------------------------

void play_a_level() {
  std::cout << "== a level played from the keyboard in this process\n";
  const std::size_t rows_before = log_rows().size();
  orchard::GameOptions options;
  options.seed = 44;
  Game game(options);
  std::cout << "renderer: " << game.screen->renderer_name() << '\n';
  check(IsProcessDPIAware() != 0,
        "the game marked the process DPI-aware (SetProcessDPIAware, looked up at run time)");
  check(game_window(GetCurrentProcessId()) != nullptr,
        "its window is open, found by its UTF-16 title " + std::string(Game::CAPTION));

  // Wine has no Malgun Gothic: there the font built into the program draws.
  const auto builtin = lumen::media::Font::open_memory(lumen::builtin_font_data(), 20);
  const std::string family = game.ui_renderer.font_medium->family();
  if (orchard::find_system_font(orchard::get_font_name())) {
    check(family == "Malgun Gothic", "the interface font is Malgun Gothic (" + family + ")");
  } else {
    check(builtin && family == builtin->family(),
          "without Malgun Gothic the built-in font draws (" + family + ")");
  }
  check(game.ui_renderer.font_medium->has_glyph(U'파'), "the interface font has Hangul");

  constexpr long kFrameLimit = 6000;  // level 1 takes about 900 frames
  long frames = 0;
  bool target_loaded = false;
  int pushed_index = -1;
  std::vector<std::string> summary;
  auto press = [] { lumen::media::push_event(lumen::InputEvent::key_down(lumen::Key::Space)); };
  game.screen->on_present = [&] {
    if (++frames > kFrameLimit) {
      lumen::media::push_event(lumen::InputEvent::quit());
      return;
    }
    if (game.state() == GAME_STATES.MENU && frames == 1) {
      press();  // level 1
    } else if (game.state() == GAME_STATES.PLAYING && game.phase() == orchard::PHASE_READY) {
      const std::string& target = game.level_manager().get_round()->target;
      target_loaded = orchard::load_icon(game.resource_dir, target + ".png", 240) != nullptr;
      press();  // the pictures start
    } else if (game.state() == GAME_STATES.PLAYING) {
      const orchard::Round& round = *game.level_manager().get_round();
      const std::string* item = round.current_item();
      if (item != nullptr && *item == round.target && !game.pressed_this_item() &&
          pushed_index != round.index) {
        pushed_index = round.index;
        press();
      }
    } else if (game.state() == GAME_STATES.LEVEL_COMPLETE && summary.empty()) {
      summary = game.summary_lines();
      lumen::media::push_event(lumen::InputEvent::quit());  // the window's close button
    }
  };
  game.run();
  game._finish_session("stopped");  // as the program does after its loop

  const int targets = game.level_manager().get_round()->total_targets();
  check(frames <= kFrameLimit, "the level ended within " + std::to_string(kFrameLimit) +
                                   " frames (" + std::to_string(frames) + ")");
  check(target_loaded, "the target picture loads from assets/icons/ in a Korean-named folder");
  const std::vector<std::string> expected_summary = {
      "맞게 누른 것 " + std::to_string(targets) + " / " + std::to_string(targets),
      "놓친 것 0 · 잘못 누른 것 0"};
  check(summary == expected_summary,
        "the round's summary counts every target hit and nothing else: " +
            (summary.empty() ? std::string("(none)") : summary[0]));
  const auto row = new_row(rows_before);
  check(row.has_value(), "one row landed in " + utf8(log_file()));
  if (row) {
    const auto& r = *row;
    check(r[0] == Game::SESSION_NAME && r[1] == "stopped" && r[5] == "ko",
          "the row names the game, status stopped, language ko");
    check(r[7] == std::to_string(targets) && r[8] == "0" && r[11] == std::to_string(targets),
          "the row counts " + std::to_string(targets) + " correct, 0 wrong, score " +
              std::to_string(targets) + " (" + r[7] + ", " + r[8] + ", " + r[11] + ")");
  }
}

// --- 2. the program itself ---------------------------------------------------

struct ProgramRun {
  bool started = false;
  bool window = false;
  bool exited = false;
  DWORD exit_code = 0;
  std::string output;
};

void post_key(HWND hwnd, WPARAM key, UINT scancode) {
  const LPARAM down = 1 | static_cast<LPARAM>(scancode) << 16;
  PostMessageW(hwnd, WM_KEYDOWN, key, down);
  PostMessageW(hwnd, WM_KEYUP, key, down | (LPARAM{1} << 30) | (LPARAM{1} << 31));
}

// Starts `exe` (orchard_44.exe beside this program unless given); once its
// window opens, Space starts level 1; with `watch_pictures` a second Space
// starts the pictures, which pass for a while; then the window is closed.
ProgramRun run_program(bool capture_output, std::filesystem::path exe = {},
                       bool watch_pictures = false) {
  ProgramRun run;
  if (exe.empty()) exe = lumen::executable_dir() / L"orchard_44.exe";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (capture_output) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (CreatePipe(&read_end, &write_end, &inherit, 0) == 0) return run;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
  }
  std::wstring command = L"\"" + exe.wstring() + L"\"";
  PROCESS_INFORMATION process{};
  run.started =
      CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, capture_output ? TRUE : FALSE,
                     0, nullptr, exe.parent_path().c_str(), &startup, &process) != 0;
  if (write_end != nullptr) CloseHandle(write_end);
  std::thread reader;
  if (read_end != nullptr) {
    // Read while it runs, so that a full pipe never holds the program up.
    reader = std::thread([&run, read_end] {
      char buffer[512];
      DWORD n = 0;
      while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) != 0 && n > 0) {
        run.output.append(buffer, n);
      }
    });
  }
  if (run.started) {
    // Waiting is bounded so that a program that hangs fails the check.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    HWND hwnd = nullptr;
    while (hwnd == nullptr && std::chrono::steady_clock::now() < deadline &&
           WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT) {
      hwnd = game_window(process.dwProcessId);
    }
    run.window = hwnd != nullptr;
    if (hwnd != nullptr) {
      post_key(hwnd, VK_SPACE, 0x39);  // start level 1: the session opens
      if (watch_pictures) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        post_key(hwnd, VK_SPACE, 0x39);  // the pictures start
        std::this_thread::sleep_for(std::chrono::seconds(3));
      }
      PostMessageW(hwnd, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(process.hProcess, 60 * 1000) == WAIT_TIMEOUT) {
      TerminateProcess(process.hProcess, 99);
      WaitForSingleObject(process.hProcess, INFINITE);
    } else {
      run.exited = true;
    }
    GetExitCodeProcess(process.hProcess, &run.exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  if (reader.joinable()) reader.join();
  if (read_end != nullptr) CloseHandle(read_end);
  return run;
}

std::string without_cr(std::string text) {
  std::erase(text, '\r');
  return text;
}

void start_the_program(bool capture_output) {
  std::cout << (capture_output ? "== orchard_44.exe with its output to a pipe\n"
                               : "== orchard_44.exe with this console\n")
            << std::flush;
  const std::size_t rows_before = log_rows().size();
  const ProgramRun run = run_program(capture_output);
  check(run.started, "orchard_44.exe started");
  check(run.window, "its window opened, titled " + std::string(Game::CAPTION));
  check(run.exited && run.exit_code == 0,
        "closing the window ended it with exit status 0 (" + std::to_string(run.exit_code) + ")");
  if (capture_output) {
    const std::string rule(60, '=');
    const std::string banner = rule + "\n" + std::string(orchard::GAME_TITLE) + "\n" +
                               std::string(orchard::GAME_SUBTITLE) + "\n" + rule +
                               "\n현재 플랫폼: Windows\n";
    check(without_cr(run.output) == banner,
          "its output is the banner, last line 현재 플랫폼: Windows");
    if (without_cr(run.output) != banner) std::cout << "output was:\n" << run.output << '\n';
  }
  const auto row = new_row(rows_before);
  check(row && (*row)[1] == "stopped",
        "the Space key sent to its window started a session; its row landed beside it");
}

// --- 3. a dense screen ---------------------------------------------------------

// The screen's pixels in `r` (screen coordinates), as 0x00RRGGBB, row by row.
std::vector<std::uint32_t> screen_pixels(const RECT& r) {
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    const auto* src = static_cast<const std::uint32_t*>(bits);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = src[i] & 0xffffffu;
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// Run under LogPixels 192 (200 %): orchard_44.exe opens its window at about
// twice the layout size in physical pixels, and the frame fills it.
void dense_screen() {
  std::cout << "== orchard_44.exe on a screen at 192 DPI\n" << std::flush;
  SetProcessDPIAware();
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  check(dpi == 192, "the system runs at 192 DPI (" + std::to_string(dpi) + ")");
  const orchard::ScreenSize layout = orchard::screen_size_for_desktop(
      orchard::ScreenSize{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});

  // Wine's GDI reads back what was drawn through GDI; a frame drawn through
  // Direct3D or OpenGL reads back black. SDL's software renderer presents
  // through GDI and scales the frame to the window the same way.
  SetEnvironmentVariableW(L"SDL_RENDER_DRIVER", L"software");
  const std::filesystem::path exe = lumen::executable_dir() / L"orchard_44.exe";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  std::wstring command = L"\"" + exe.wstring() + L"\"";
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                                      nullptr, exe.parent_path().c_str(), &startup, &process) != 0;
  check(started, "orchard_44.exe started");
  if (!started) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  HWND hwnd = nullptr;
  while (hwnd == nullptr && std::chrono::steady_clock::now() < deadline &&
         WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT) {
    hwnd = game_window(process.dwProcessId);
  }
  check(hwnd != nullptr, "its window opened");
  if (hwnd != nullptr) {
    std::this_thread::sleep_for(std::chrono::seconds(3));  // a few frames drawn
    RECT client{};
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    const int w = client.right;
    const int h = client.bottom;
    std::cout << "layout " << layout.width << " x " << layout.height << ", window client area " << w
              << " x " << h << " at (" << origin.x << ", " << origin.y << ")\n";
    const double scale_w = static_cast<double>(w) / layout.width;
    const double scale_h = static_cast<double>(h) / layout.height;
    check(scale_w > 1.9 && scale_w <= 2.0 && std::abs(scale_w - scale_h) < 0.01,
          "the window is about twice the layout size (" + std::to_string(scale_w) + " x)");
    check(origin.x >= 0 && origin.y >= 0 && origin.x + w <= GetSystemMetrics(SM_CXSCREEN) &&
              origin.y + h <= GetSystemMetrics(SM_CYSCREEN),
          "the window lies inside the screen");
    // The frame fills the window: the menu's background in every corner, and
    // its title (frame row 120) drawn at twice the height.
    const RECT area{origin.x, origin.y, origin.x + w, origin.y + h};
    const std::vector<std::uint32_t> pixels = screen_pixels(area);
    const lumen::Color bg = orchard::COLORS.BACKGROUND;
    const std::uint32_t background =
        (std::uint32_t{bg.r} << 16) | (std::uint32_t{bg.g} << 8) | bg.b;
    auto at = [&](int x, int y) {
      return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                    static_cast<std::size_t>(x)];
    };
    char corners[80];
    std::snprintf(corners, sizeof corners, "corner pixels %06x %06x %06x %06x, background %06x",
                  static_cast<unsigned>(at(2, 2)), static_cast<unsigned>(at(w - 3, 2)),
                  static_cast<unsigned>(at(2, h - 3)), static_cast<unsigned>(at(w - 3, h - 3)),
                  static_cast<unsigned>(background));
    std::cout << corners << '\n';
    check(at(2, 2) == background && at(w - 3, 2) == background && at(2, h - 3) == background &&
              at(w - 3, h - 3) == background,
          "the frame's background reaches the window's four corners");
    // The run of rows with ink around the title's centre: the title scaled up
    // twice is about twice as tall as the layout's large font.
    auto row_has_ink = [&](int y) {
      for (int x = w / 4; x < 3 * w / 4; ++x)
        if (at(x, y) != background) return true;
      return false;
    };
    const int title = static_cast<int>(120 * scale_h);
    int first_ink = title;
    int last_ink = title;
    if (row_has_ink(title)) {
      while (first_ink > 0 && row_has_ink(first_ink - 1)) --first_ink;
      while (last_ink < h - 1 && row_has_ink(last_ink + 1)) ++last_ink;
    }
    const int large = orchard::DisplaySettings::for_size(layout).FONT_SIZE_LARGE;
    check(last_ink - first_ink + 1 > large * 3 / 2,
          "the menu's title, around row " + std::to_string(title) + ", is drawn " +
              std::to_string(last_ink - first_ink + 1) +
              " px tall (the layout's font: " + std::to_string(large) + " px)");
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
  }
  if (WaitForSingleObject(process.hProcess, 60 * 1000) == WAIT_TIMEOUT) {
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// --- 4. the installer ----------------------------------------------------------

std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
  PWSTR text = nullptr;
  std::filesystem::path path;
  if (SHGetKnownFolderPath(id, 0, nullptr, &text) == S_OK) path = text;
  CoTaskMemFree(text);
  return path;
}

const std::wstring kUninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + wide(orchard::PROGRAM_NAME);

// A text value of the game's Uninstall key (HKCU), if it is there.
std::optional<std::wstring> uninstall_value(const wchar_t* name) {
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kUninstallKey.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr,
                   &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (RegGetValueW(HKEY_CURRENT_USER, kUninstallKey.c_str(), name, RRF_RT_REG_SZ, nullptr,
                   value.data(), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.resize(std::wcslen(value.c_str()));
  return value;
}

bool uninstall_key_exists() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// Runs `command` in `dir` and waits for it: its exit code, or nothing when it
// did not start or did not end within two minutes.
std::optional<DWORD> run_and_wait(std::wstring command, const std::filesystem::path& dir = {}) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     dir.empty() ? nullptr : dir.c_str(), &startup, &process) == 0) {
    return std::nullopt;
  }
  std::optional<DWORD> code;
  if (WaitForSingleObject(process.hProcess, 120 * 1000) == WAIT_OBJECT_0) {
    DWORD value = 0;
    GetExitCodeProcess(process.hProcess, &value);
    code = value;
  } else {
    TerminateProcess(process.hProcess, 99);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The per-picture record beside the log the checks read.
std::filesystem::path pictures_file() {
  return lumen::log_file_path(log_file().parent_path(), Game::SESSION_NAME, "pictures");
}

// Both logs' bytes: the session log and the per-picture record.
struct LogTexts {
  std::string sessions, pictures;
  bool operator==(const LogTexts&) const = default;
};

LogTexts read_logs() { return {read_text(log_file()), read_text(pictures_file())}; }

// A shortcut's target, arguments and folder, read as Explorer reads them.
struct Shortcut {
  std::filesystem::path target;
  std::wstring arguments;
  std::filesystem::path folder;
};

std::optional<Shortcut> read_shortcut(const std::filesystem::path& lnk) {
  // Says which step failed, with its HRESULT, for the check's message.
  auto failed_at = [&](const char* step, HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "%08lx", static_cast<unsigned long>(hr));
    std::cout << "  " << utf8(lnk) << ": " << step << " failed (" << code << ")\n";
  };
  IShellLinkW* link = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link));
  if (hr != S_OK) {
    failed_at("CoCreateInstance(ShellLink)", hr);
    return std::nullopt;
  }
  std::optional<Shortcut> found;
  IPersistFile* file = nullptr;
  if ((hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) != S_OK) {
    failed_at("IPersistFile", hr);
  } else if ((hr = file->Load(lnk.c_str(), STGM_READ)) != S_OK) {
    failed_at("Load", hr);
  } else {
    wchar_t target[MAX_PATH] = {};
    wchar_t arguments[1024] = {};
    wchar_t folder[MAX_PATH] = {};
    // The target from the link's item list, whose names are UTF-16: Wine's
    // GetPath gives the link's ANSI copy of the path, which loses Korean
    // outside a Korean code page.
    PIDLIST_ABSOLUTE items = nullptr;
    if ((hr = link->GetIDList(&items)) != S_OK) {
      failed_at("GetIDList", hr);
    } else if (SHGetPathFromIDListW(items, target) == FALSE) {
      failed_at("SHGetPathFromIDListW", E_FAIL);
    } else {
      link->GetArguments(arguments, 1024);
      link->GetWorkingDirectory(folder, MAX_PATH);
      found = Shortcut{target, arguments, folder};
      std::cout << "  " << utf8(lnk.filename()) << " -> " << utf8(found->target) << " "
                << utf8(found->arguments) << '\n';
    }
    CoTaskMemFree(items);
  }
  if (file != nullptr) file->Release();
  link->Release();
  return found;
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

// Where ShellExecute's "open" of an .html file is sent while the checks run:
// this program's "opened" mode, which notes the file here.
std::filesystem::path opened_note() { return lumen::executable_dir() / L"opened.txt"; }

// The class of the .html handler above, in HKEY_CLASSES_ROOT (Wine reads
// file types from there alone, not from the user's Software\Classes).
const wchar_t kHtmlClass[] = L"orchard_44_check.html";

// Sends .html files to the handler while `on`; off, gives .html back the
// class it had (`previous`), or none.
void set_html_opener(bool on, const std::optional<std::wstring>& previous = std::nullopt) {
  auto set_default = [](const std::wstring& key, const std::wstring& value) {
    RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  };
  if (!on) {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kHtmlClass);
    RegDeleteKeyW(HKEY_CLASSES_ROOT, kHtmlClass);
    if (previous) {
      set_default(L".html", *previous);
    } else {
      RegDeleteKeyW(HKEY_CLASSES_ROOT, L".html");
    }
    return;
  }
  set_default(L".html", kHtmlClass);
  set_default(std::wstring(kHtmlClass) + L"\\shell\\open\\command",
              L"\"" + (lumen::executable_dir() / L"orchard_44_wine_check.exe").wstring() +
                  L"\" opened \"%1\"");
}

// The class .html files have now, if any.
std::optional<std::wstring> html_class() {
  wchar_t value[256] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CLASSES_ROOT, L".html", nullptr, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(value);
}

struct Installed {
  std::filesystem::path dir;
  std::filesystem::path program;
};

// Runs `setup` silently (/S) and checks what it left: the files, the marker,
// the Start menu's two entries, the desktop's, and the Uninstall key.
std::optional<Installed> install(const std::filesystem::path& setup, const std::string& version) {
  std::cout << "== " << utf8(setup.filename()) << " /S (version " << version << ")\n" << std::flush;
  const auto code = run_and_wait(L"\"" + setup.wstring() + L"\" /S");
  check(code == DWORD{0}, "the installer ran silently and ended with exit status 0");
  const auto location = uninstall_value(L"InstallLocation");
  check(location.has_value(), "it registered its Uninstall key with InstallLocation");
  if (!location) return std::nullopt;
  const Installed installed{*location, std::filesystem::path(*location) / L"orchard_44.exe"};
  std::cout << "installed in " << utf8(installed.dir) << '\n';
  check(installed.dir.parent_path() == known_folder(FOLDERID_LocalAppData) / "Programs",
        "it installed for this user, in %LOCALAPPDATA%\\Programs");
  check(std::filesystem::is_regular_file(installed.program) &&
            std::filesystem::is_directory(installed.dir / "assets" / "icons") &&
            std::filesystem::is_regular_file(installed.dir / L"orchard_44_progress_report.exe"),
        "orchard_44.exe, assets\\icons and orchard_44_progress_report.exe are installed");
  check(std::filesystem::is_regular_file(installed.dir / lumen::INSTALLED_MARKER_NAME),
        "the marker " + std::string(lumen::INSTALLED_MARKER_NAME) + " lies beside the program");
  check(uninstall_value(L"DisplayName") == wide(orchard::GAME_TITLE) &&
            uninstall_value(L"DisplayVersion") == wide(version) &&
            !uninstall_value(L"Publisher").value_or(L"").empty(),
        "앱 및 기능 lists it as " + std::string(orchard::GAME_TITLE) + " " + version +
            ", with its publisher");
  const std::wstring uninstaller = uninstall_value(L"UninstallString").value_or(L"");
  check(uninstaller.size() > 2 && uninstaller.front() == L'"' && uninstaller.back() == L'"' &&
            std::filesystem::is_regular_file(uninstaller.substr(1, uninstaller.size() - 2)),
        "its UninstallString names the uninstaller, quoted");
  const std::wstring icon = uninstall_value(L"DisplayIcon").value_or(L"");
  check(icon == L"\"" + installed.program.wstring() + L"\",0" &&
            ExtractIconExW(installed.program.c_str(), -1, nullptr, nullptr, 0) > 0,
        "its DisplayIcon is the game's, which carries an icon");

  const std::filesystem::path menu = known_folder(FOLDERID_Programs) / wide(orchard::GAME_TITLE);
  const auto game = read_shortcut(menu / (wide(orchard::GAME_TITLE) + L".lnk"));
  check(game && same_file(game->target, installed.program) && game->arguments.empty(),
        "the Start menu's " + std::string(orchard::GAME_TITLE) + " starts the installed game");
  const auto report = read_shortcut(menu / L"기록 보기.lnk");
  check(report && same_file(report->target, installed.dir / L"orchard_44_progress_report.exe") &&
            report->arguments == L"--installed",
        "the Start menu's 기록 보기 runs orchard_44_progress_report.exe --installed");
  const auto desktop =
      read_shortcut(known_folder(FOLDERID_Desktop) / (wide(orchard::GAME_TITLE) + L".lnk"));
  check(desktop && same_file(desktop->target, installed.program),
        "the desktop's shortcut starts the installed game");
  return installed;
}

// The installed game started as a person would, a level begun and some
// pictures passed, the window closed: its row lands in the user's folder.
void play_installed(const Installed& installed) {
  std::cout << "== the installed game played\n" << std::flush;
  const std::size_t rows_before = log_rows().size();
  const std::size_t pictures_before = read_text(pictures_file()).size();
  const ProgramRun run = run_program(false, installed.program, true);
  check(run.window && run.exited && run.exit_code == 0,
        "its window opened, and closing it ended it with exit status 0");
  const auto row = new_row(rows_before);
  check(row && (*row)[1] == "stopped", "its row landed in " + utf8(log_file()));
  check(read_text(pictures_file()).size() > pictures_before,
        "the rows of the pictures it showed landed in " + utf8(pictures_file()));
  check(!std::filesystem::exists(installed.dir / lumen::LOG_FOLDER_NAME),
        "no log folder beside the installed program");
}

// The uninstaller from 앱 및 기능, silent. It runs a copy of itself from the
// temporary folder and ends at once; its work is done when the key is gone.
// With `foreign`, a file the installer did not put in the game's folder: it
// must stay, and the folder with it, the installer's own files gone.
void uninstall(const Installed& installed, const std::filesystem::path& foreign = {}) {
  std::cout << "== the uninstaller, silent"
            << (foreign.empty() ? "" : ", a file of the user's in its folder") << '\n'
            << std::flush;
  const std::wstring quiet = uninstall_value(L"QuietUninstallString").value_or(L"");
  check(!quiet.empty() && run_and_wait(quiet) == DWORD{0}, "its QuietUninstallString ran");
  const std::filesystem::path uninstaller = installed.dir / L"uninstall.exe";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while ((uninstall_key_exists() || std::filesystem::exists(uninstaller) ||
          (foreign.empty() && std::filesystem::exists(installed.dir))) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  check(!uninstall_key_exists(), "the Uninstall key is gone");
  if (foreign.empty()) {
    check(!std::filesystem::exists(installed.dir), "the game's folder is gone");
  } else {
    std::error_code ec;
    check(!std::filesystem::exists(installed.program) &&
              !std::filesystem::exists(installed.dir / "assets") &&
              !std::filesystem::exists(installed.dir / lumen::INSTALLED_MARKER_NAME),
          "the installer's files are gone");
    check(std::filesystem::is_regular_file(foreign),
          "the file it did not put stays: " + utf8(foreign));
    std::filesystem::remove_all(installed.dir, ec);
  }
  const std::filesystem::path menu = known_folder(FOLDERID_Programs) / wide(orchard::GAME_TITLE);
  check(!std::filesystem::exists(menu) &&
            !std::filesystem::exists(known_folder(FOLDERID_Desktop) /
                                     (wide(orchard::GAME_TITLE) + L".lnk")),
        "the Start menu's folder and the desktop's shortcut are gone");
}

void installer(const std::filesystem::path& setup, const std::string& version,
               const std::filesystem::path& newer_setup, const std::string& newer_version) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::filesystem::path log_dir =
      known_folder(FOLDERID_RoamingAppData) / wide(orchard::PROGRAM_NAME) / lumen::LOG_FOLDER_NAME;
  log_file_override = lumen::log_file_path(log_dir, Game::SESSION_NAME, "sessions");
  // A fresh start: no game installed, no records.
  if (uninstall_key_exists()) {
    const std::wstring quiet = uninstall_value(L"QuietUninstallString").value_or(L"");
    if (!quiet.empty()) run_and_wait(quiet);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (uninstall_key_exists() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(log_dir.parent_path(), ec);

  auto first = install(setup, version);
  if (!first) return;
  play_installed(*first);
  const LogTexts after_first = read_logs();

  auto newer = install(newer_setup, newer_version);
  if (!newer) return;
  check(newer->dir == first->dir, "the newer version went where the older one was");
  check(read_logs() == after_first, "installing it over the older left both logs as they were");
  play_installed(*newer);
  const LogTexts before_uninstall = read_logs();
  const auto rows = log_rows();
  check(rows.size() == 2,
        "the log holds both sessions' rows (" + std::to_string(rows.size()) + ")");

  uninstall(*newer);
  check(read_logs() == before_uninstall,
        "the uninstaller left every row of both logs in " + utf8(log_file().parent_path()));

  auto again = install(setup, version);
  if (!again) return;
  check(read_logs() == before_uninstall, "installing again found every row of both logs");

  std::cout << "== the Start menu's 기록 보기\n" << std::flush;
  std::filesystem::remove(opened_note(), ec);
  // The game wrote a page after each row: gone, so only 기록 보기 can write it.
  const std::filesystem::path page = log_dir / orchard::progress_report_name();
  std::filesystem::remove(page, ec);
  const auto html_before = html_class();
  set_html_opener(true);
  const auto report =
      read_shortcut(known_folder(FOLDERID_Programs) / wide(orchard::GAME_TITLE) / L"기록 보기.lnk");
  std::optional<DWORD> code;
  if (report) {
    code =
        run_and_wait(L"\"" + report->target.wstring() + L"\" " + report->arguments, report->folder);
  }
  check(code == DWORD{0}, "기록 보기 ended with exit status 0");
  // The opened page's program may still be starting.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(opened_note()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  set_html_opener(false, html_before);
  std::string opened = read_text(opened_note());
  while (!opened.empty() && (opened.back() == '\n' || opened.back() == '\r')) opened.pop_back();
  check(!opened.empty() &&
            same_file(std::filesystem::path(std::u8string(opened.begin(), opened.end())), page),
        "it opened " + utf8(page) + " with the default program for .html (" + opened + ")");
  const std::string text = read_text(page);
  bool every_session = !rows.empty();
  for (const auto& row : rows) {
    every_session =
        every_session && text.find("\\n" + row[0] + ",stopped," + row[2]) != std::string::npos;
  }
  check(every_session, "the page carries both sessions' rows, freshly written");

  // A log folder beside the program, as a copy from the zip keeps: another
  // copy's records someone put there, which no uninstaller may take.
  const std::filesystem::path foreign =
      again->dir / lumen::LOG_FOLDER_NAME / log_file_override.filename();
  std::filesystem::create_directories(foreign.parent_path(), ec);
  std::ofstream(foreign, std::ios::binary) << before_uninstall.sessions;
  uninstall(*again, foreign);
  check(read_logs() == before_uninstall, "the last uninstall, too, left every row of both logs");
}

// Noted for the checks above: the file the shell asked this program to open
// (read from the wide command line: its name is Korean).
int note_opened() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 3) return 1;
  std::ofstream(opened_note(), std::ios::binary) << utf8(argv[2]) << '\n';
  LocalFree(argv);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "opened") return note_opened();
  if (argc == 6 && std::string_view(argv[1]) == "installer") {
    lumen::use_parent_console();
    installer(argv[2], argv[3], argv[4], argv[5]);
    std::cout << "wine_check installer: " << passed << " passed, " << failed << " failed\n"
              << std::flush;
    return failed == 0 ? 0 : 1;
  }
  if (argc > 1 && std::string_view(argv[1]) == "dense") {
    lumen::use_parent_console();
    dense_screen();
    std::cout << "wine_check dense: " << passed << " passed, " << failed << " failed\n"
              << std::flush;
    return failed == 0 ? 0 : 1;
  }
  lumen::use_parent_console();
  const std::wstring folder = lumen::executable_dir().wstring();
  std::cout << "folder: " << utf8(lumen::executable_dir()) << "\nANSI code page: " << GetACP()
            << '\n';
  check(std::any_of(folder.begin(), folder.end(), [](wchar_t c) { return c >= 0xAC00; }),
        "this program runs from a folder named in Korean");
  try {
    play_a_level();
  } catch (const std::exception& e) {
    check(false, std::string("the level ran without an exception: ") + e.what());
  }
  lumen::media::shutdown();
  start_the_program(true);
  start_the_program(false);
  std::cout << "wine_check: " << passed << " passed, " << failed << " failed\n" << std::flush;
  return failed == 0 ? 0 : 1;
}
