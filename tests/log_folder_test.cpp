// Where each kind of build keeps its logs, and the names of the files there.
#include "records/log_folder.h"

#include <gtest/gtest.h>

#include "core/executable_dir.h"
#include "records/csv_log_file.h"
#include "test_support.h"

namespace lumen {
namespace {

using Source = DataDirSource;

TEST(SessionLogDir, PortableBesideTheProgramInstalledInUserData) {
  const std::filesystem::path beside = executable_dir() / "session_logs";
  const std::filesystem::path data = "/home/someone/.local/share/orchard_44";
  int asked = 0;
  const Source has_data = [&] {
    ++asked;
    return std::optional(data);
  };
  const Source no_data = [&] {
    ++asked;
    return std::optional<std::filesystem::path>();
  };
  struct Case {
    std::string_view what;
    LogPlace place;
    Source source;
    std::filesystem::path expected;
    int asks;
  };
  const Case cases[] = {
      {"portable", LogPlace::BesideProgram, has_data, beside, 0},
      {"installed", LogPlace::UserData, has_data, data / "session_logs", 1},
      {"installed, the system has no data directory", LogPlace::UserData, no_data, beside, 1},
      {"installed, nothing to ask", LogPlace::UserData, nullptr, beside, 0},
  };
  for (const Case& c : cases) {
    asked = 0;
    EXPECT_EQ(session_log_dir(c.place, c.source), c.expected) << c.what;
    EXPECT_EQ(asked, c.asks) << c.what;
  }
  EXPECT_EQ(program_log_dir(), beside);
}

// One Windows build serves the zip and the installer: the installer's marker
// beside the program moves the logs to the user's folder.
TEST(LogPlace, TheInstallersMarkerBesideTheProgramChoosesUserData) {
  testing_support::TempDir zip;
  testing_support::TempDir installed;
  std::ofstream(installed.path() / INSTALLED_MARKER_NAME) << "";
  const std::filesystem::path missing = zip.path() / "no such folder";
  struct Case {
    std::string_view what;
    std::filesystem::path dir;
    LogPlace built;
    LogPlace expected;
  };
  const Case cases[] = {
      {"unpacked zip", zip.path(), LogPlace::BesideProgram, LogPlace::BesideProgram},
      {"installed", installed.path(), LogPlace::BesideProgram, LogPlace::UserData},
      {"built for installing", zip.path(), LogPlace::UserData, LogPlace::UserData},
      {"a folder that cannot be read", missing, LogPlace::BesideProgram, LogPlace::BesideProgram},
  };
  for (const Case& c : cases) EXPECT_EQ(log_place(c.built, c.dir), c.expected) << c.what;
}

TEST(LogFolders, TheUnsavedRowsGoToTheLogFoldersOwnFolderInUserData) {
  const std::filesystem::path data = "/home/someone/.local/share/orchard_44";
  const Source has_data = [&] { return std::optional(data); };
  const LogFolders installed = log_folders(LogPlace::UserData, has_data);
  EXPECT_EQ(installed.log_dir, data / "session_logs");
  EXPECT_EQ(installed.fallback_dir,
            fallback_dir_for(data / "unsaved_session_logs", data / "session_logs"));
  const LogFolders portable = log_folders(LogPlace::BesideProgram, has_data);
  EXPECT_EQ(portable.fallback_dir,
            fallback_dir_for(data / "unsaved_session_logs", program_log_dir()));
  EXPECT_EQ(log_folders(LogPlace::UserData, nullptr).fallback_dir, std::nullopt);
  EXPECT_EQ(log_folders(LogPlace::UserData, [] { return std::optional<std::filesystem::path>(); })
                .fallback_dir,
            std::nullopt);
}

TEST(LogFileName, GameKeyThenKind) {
  EXPECT_EQ(log_file_name("orchard_44_sustained_attention", "pictures"),
            "orchard_44_sustained_attention_pictures.csv");
  EXPECT_EQ(log_file_path("/logs", "lumen_test_counting", "sessions"),
            std::filesystem::path("/logs") / "lumen_test_counting_sessions.csv");
}

}  // namespace
}  // namespace lumen
