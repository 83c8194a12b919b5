/*
 * Works out where a run's logs lie and what the files there are called. The place that log_place
 * settles on leads session_log_dir to a folder, and that folder is the base of the log, import and
 * lock paths, and of the choice of fallback folder. The functions keep no state of their own;
 * names that players see come from the text catalogue, while the rest are built from the game's
 * key.
 */
#include "records/log_folder.h"

#include "core/executable_dir.h"
#include "core/text_catalogue.h"
#include "records/csv_log_file.h"

namespace lumen {

std::filesystem::path program_log_dir() { return executable_dir() / LOG_FOLDER_NAME; }

LogPlace log_place(LogPlace built, const std::filesystem::path& program_dir) {
  std::error_code ec;
  // With an error code passed, exists does not throw: a marker that cannot be looked up counts as
  // missing, and the build's own choice holds.
  if (std::filesystem::exists(program_dir / INSTALLED_MARKER_NAME, ec)) return LogPlace::UserData;
  return built;
}

std::filesystem::path session_log_dir(LogPlace place, const DataDirSource& user_data_dir) {
  if (place == LogPlace::UserData && user_data_dir) {
    // A source that finds no directory falls through to the folder beside the program, so there is
    // a path to return either way.
    if (auto dir = user_data_dir()) return *dir / LOG_FOLDER_NAME;
  }
  return program_log_dir();
}

std::optional<std::filesystem::path> unsaved_log_dir(const std::filesystem::path& log_dir,
                                                     const DataDirSource& user_data_dir) {
  if (!user_data_dir) return std::nullopt;
  const auto base = user_data_dir();
  if (!base) return std::nullopt;
  return fallback_dir_for(*base / UNSAVED_LOGS_NAME, log_dir);
}

LogFolders log_folders(LogPlace place, const DataDirSource& user_data_dir) {
  LogFolders folders;
  folders.log_dir = session_log_dir(place, user_data_dir);
  // Depends on the log folder just chosen, so log_dir has to be set first.
  folders.fallback_dir = unsaved_log_dir(folders.log_dir, user_data_dir);
  return folders;
}

std::string log_file_name(std::string_view game_key, std::string_view kind) {
  std::string name(game_key);
  name += '_';
  name += kind;
  name += ".csv";
  return name;
}

std::filesystem::path log_file_path(const std::filesystem::path& log_dir, std::string_view game_key,
                                    std::string_view kind) {
  const std::string name = log_file_name(game_key, kind);
  // Going through char8_t makes the path read the bytes as UTF-8; from plain chars Windows would
  // take them in its own code page.
  return log_dir / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

namespace {
std::filesystem::path name_path(std::string_view name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}
}  // namespace

std::string_view import_folder_name() { return texts_in_use().text("records.import_folder"); }
std::string_view imported_folder_name() { return texts_in_use().text("records.imported_folder"); }
std::string_view not_imported_folder_name() {
  return texts_in_use().text("records.not_imported_folder");
}
std::string_view import_result_name() { return texts_in_use().text("records.import_result_file"); }

std::filesystem::path import_dir(const std::filesystem::path& log_dir) {
  return log_dir / name_path(import_folder_name());
}

std::filesystem::path import_dir_entry(const std::filesystem::path& log_dir,
                                       std::string_view name) {
  return import_dir(log_dir) / name_path(name);
}

std::filesystem::path import_lock_path(const std::filesystem::path& log_dir,
                                       std::string_view game_key) {
  std::string name(game_key);
  name += "_import.lock";
  return log_dir / name_path(name);
}

}  // namespace lumen
