// The report tool run as a process, as a family member or a menu entry runs
// it: what each argument does, and that nothing is made for one it refuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;

struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Runs the tool with `args` (already quoted for the shell) in `cwd`, with the
// user's data directory inside `home`.
ToolRun run_tool(const fs::path& cwd, const fs::path& home, const std::string& args) {
  const fs::path out = home / "out.txt";
  const fs::path err = home / "err.txt";
  const std::string command = "cd '" + cwd.string() + "' && HOME='" + home.string() +
                              "' XDG_DATA_HOME='" + (home / "data").string() + "' '" +
                              ORCHARD_REPORT_TOOL + "' " + args + " > '" + out.string() + "' 2> '" +
                              err.string() + "'";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
}

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    names.push_back(fs::relative(e.path(), dir).string());
  return names;
}

TEST(ReportTool, EachArgumentDoesWhatItSaysAndRefusalsMakeNothing) {
  struct Case {
    const char* args;
    int status;
    bool usage_on_stdout, usage_on_stderr;
    std::vector<std::string> made;  // in the working folder afterwards
  };
  const Case cases[] = {
      {"--help", 0, true, false, {}},
      {"-h", 0, true, false, {}},
      {"--helpme", 2, false, true, {}},
      {"-x logs", 2, false, true, {}},
      {"", 2, false, true, {}},
      {"logs logs", 2, false, true, {}},
      {"--installed logs", 2, false, true, {}},
      {"missing", 1, false, false, {}},
      {"-- missing", 1, false, false, {}},
  };
  for (const Case& c : cases) {
    TempDir cwd, home;
    const ToolRun run = run_tool(cwd.path(), home.path(), c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.err;
    EXPECT_EQ(run.out.starts_with("usage:"), c.usage_on_stdout) << c.args;
    EXPECT_EQ(run.err.find("usage:") != std::string::npos, c.usage_on_stderr) << c.args;
    EXPECT_EQ(entries(cwd.path()), c.made) << c.args;
    EXPECT_FALSE(fs::exists(home.path() / "data")) << c.args;
  }
}

TEST(ReportTool, WritesIntoAnExistingFolderOrTheInstalledOne) {
  const std::string report = "기록 보기.html";
  {
    TempDir cwd, home;
    fs::create_directory(cwd.path() / "-logs");
    const ToolRun run = run_tool(cwd.path(), home.path(), "-- -logs");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(cwd.path() / "-logs" / report));
    EXPECT_EQ(run.out, "-logs/" + report + "\n");
  }
  {
    // An installed game that has not run yet: its folder is made for it.
    TempDir cwd, home;
    const ToolRun run = run_tool(cwd.path(), home.path(), "--installed");
    EXPECT_EQ(run.status, 0) << run.err;
    const fs::path page = home.path() / "data" / "orchard_44" / "session_logs" / report;
    EXPECT_TRUE(fs::exists(page));
    EXPECT_EQ(run.out, page.string() + "\n");
    EXPECT_TRUE(entries(cwd.path()).empty());
  }
}

}  // namespace
