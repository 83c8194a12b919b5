// What the Windows checks share: the tally, the log, the game's window and
// the program started as a person would.
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "core/executable_dir.h"
#include "game.h"

// Last: their macros (ERROR among them) would clash with the game's names.
// clang-format off
#include <windows.h>
#include "wine_check_support.h"
// clang-format on

namespace wine_check {

using orchard::Game;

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

namespace {

const std::wstring kCaption = wide(Game::CAPTION);

}  // namespace

std::filesystem::path log_file_override;

std::filesystem::path log_file() {
  if (!log_file_override.empty()) return log_file_override;
  return lumen::executable_dir() / "session_logs" /
         (std::string(Game::SESSION_NAME) + "_sessions.csv");
}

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

std::optional<std::vector<std::string>> new_row(std::size_t before) {
  const auto rows = log_rows();
  if (rows.size() != before + 1 || rows.back().size() != 12) return std::nullopt;
  return rows.back();
}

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

namespace {

void post_key(HWND hwnd, WPARAM key, UINT scancode) {
  const LPARAM down = 1 | static_cast<LPARAM>(scancode) << 16;
  PostMessageW(hwnd, WM_KEYDOWN, key, down);
  PostMessageW(hwnd, WM_KEYUP, key, down | (LPARAM{1} << 30) | (LPARAM{1} << 31));
}

}  // namespace

ProgramRun run_program(bool capture_output, std::filesystem::path exe, bool watch_pictures) {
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

}  // namespace wine_check
