// The installer checked under Wine (run by tests/wine/check-installer, as
// "orchard_44_wine_check.exe installer <setup> <version> <newer setup>
// <newer version>"): the installer, silent, then the installed game played;
// the newer version installed over it and played; the uninstaller; the older
// version installed again and the Start menu's 기록 보기 started. Every row
// of both logs (the session log and the per-picture record) must stay in
// %APPDATA%\orchard_44\session_logs throughout, byte for byte, and the report
// opened must show each session.
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "constants.h"
#include "core/executable_dir.h"
#include "game.h"
#include "progress_report.h"
#include "records/log_folder.h"

// Last: their macros (ERROR among them) would clash with the game's names.
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include "wine_check_support.h"
// clang-format on

namespace wine_check {
namespace {

using orchard::Game;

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

}  // namespace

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

}  // namespace wine_check
