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
//     tests/wine/check-installer): the installer's checks, in
//     wine_check_installer.cpp.
//
// Prints one line per check; exits 0 only when every check passed.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "constants.h"
#include "core/console.h"
#include "core/executable_dir.h"
#include "game_driver.h"
#include "language.h"
#include "media/builtin_font.h"
#include "media/media.h"

// Last: their macros (ERROR among them) would clash with the game's names.
// clang-format off
#include <windows.h>
#include "wine_check_support.h"
// clang-format on

namespace {

using orchard::Game;
using orchard::GAME_STATES;
using wine_check::check;
using wine_check::failed;
using wine_check::game_window;
using wine_check::installer;
using wine_check::log_file;
using wine_check::log_rows;
using wine_check::new_row;
using wine_check::note_opened;
using wine_check::passed;
using wine_check::ProgramRun;
using wine_check::run_program;
using wine_check::utf8;

// --- 1. a level in this process ---------------------------------------------

void play_a_level() {
  std::cout << "== a level played from the keyboard in this process\n";
  const std::size_t rows_before = log_rows().size();
  orchard::GameOptions options;
  options.seed = 44;
  orchard::GameDriver driver(options);
  Game& game = driver.game();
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
  driver.stop_session();  // as the program does after its loop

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
