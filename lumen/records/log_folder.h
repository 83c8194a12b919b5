// Where a game of the series keeps its CSV logs, for every kind of build: the
// build tree, the Windows zip, an installed program and the browser. Every
// caller that needs a log's folder or file asks here.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumen {

// The log folder's name, wherever it lies.
inline constexpr std::string_view LOG_FOLDER_NAME = "session_logs";
// The folder, in the user's data directory, of the rows a run could not write
// to its log (one folder of its own per log folder, see fallback_dir_for).
inline constexpr std::string_view UNSAVED_LOGS_NAME = "unsaved_session_logs";
// The folder inside the log folder where a player puts the logs of another
// device (a browser's backup zip, CSV files) to be taken in at the next
// start; the files taken, and those that could not be, are moved into its two
// folders, and each start's result is added to its text file. Their names
// are texts of the catalogue in use ("records." keys, lumen::texts_in_use).
std::string_view import_folder_name();
std::string_view imported_folder_name();
std::string_view not_imported_folder_name();
std::string_view import_result_name();
// The kind of the file beside the logs that names the device each session
// taken in came from ("<game_key>_origins.csv").
inline constexpr std::string_view ORIGINS_KIND = "origins";

// Where a build keeps its logs; chosen when the program is built, so one
// installation always uses the same place.
enum class LogPlace {
  BesideProgram,  // beside the program: the build tree, the Windows zip, the browser
  UserData,       // in the user's data directory (XDG_DATA_HOME on Linux): an
                  // installed program, whose own directory is not writable
};

// The file the Windows installer leaves beside the program (its content is not
// read). A copy with it keeps its logs in the user's data directory, as an
// installed program must; the zip has none and keeps them beside itself. So
// one Windows build serves both.
inline constexpr std::string_view INSTALLED_MARKER_NAME = "installed.txt";

// Where the copy in `program_dir` keeps its logs: UserData when the
// installer's marker lies there, otherwise `built` (the build's own choice).
LogPlace log_place(LogPlace built, const std::filesystem::path& program_dir);

// The game's folder in the user's data directory (made on asking), or nothing
// when the system has none. The program supplies it with its program name.
using DataDirSource = std::function<std::optional<std::filesystem::path>()>;

// session_logs/ beside the running program. In the browser the program lies
// in "/" of the in-memory file system, so this is /session_logs there, which
// the page's lasting store keeps.
std::filesystem::path program_log_dir();

// The log folder for `place`. With UserData and a data directory, the
// session_logs/ in it; otherwise the one beside the program.
std::filesystem::path session_log_dir(LogPlace place, const DataDirSource& user_data_dir);

// Where the rows of the log in `log_dir` are kept when they cannot be written
// there by the end of a run: the folder of that log's own below
// unsaved_session_logs/ in the user's data directory (the place an installed
// program can always write); nothing when the system has no such directory.
// The next run that can write the log moves them into it.
std::optional<std::filesystem::path> unsaved_log_dir(const std::filesystem::path& log_dir,
                                                     const DataDirSource& user_data_dir);

// Both folders of a run.
struct LogFolders {
  std::filesystem::path log_dir;
  std::optional<std::filesystem::path> fallback_dir;
};
LogFolders log_folders(LogPlace place, const DataDirSource& user_data_dir);

// The name of one of a game's CSV files: "<game_key>_<kind>.csv". Every file
// of the series is named here.
std::string log_file_name(std::string_view game_key, std::string_view kind);
// That file in `log_dir`.
std::filesystem::path log_file_path(const std::filesystem::path& log_dir, std::string_view game_key,
                                    std::string_view kind);

// The import folder of the logs in `log_dir`, and one of its files or folders.
std::filesystem::path import_dir(const std::filesystem::path& log_dir);
std::filesystem::path import_dir_entry(const std::filesystem::path& log_dir, std::string_view name);
// The file that one import at a time holds locked: "<game_key>_import.lock".
std::filesystem::path import_lock_path(const std::filesystem::path& log_dir,
                                       std::string_view game_key);

}  // namespace lumen
