// A second game of the series, for the tests only: "세어 보기" (count along),
// built from the shared layer alone. Each run plays one scripted session
// and logs it under its own game key, in the log folder the shared rules
// give it (an installed build's: the user's data directory), or in the
// folder named on its command line. Exit status 0 when its row was written
// and its built-in font opens; 1 otherwise.
#include <iostream>
#include <optional>
#include <string_view>

#include "media/builtin_font.h"
#include "media/font_search.h"
#include "media/media.h"
#include "records/log_folder.h"
#include "records/shared_session_logger.h"

namespace {

constexpr std::string_view GAME_KEY = "lumen_test_counting";
constexpr const char* PROGRAM_NAME = "lumen_test_counting";
constexpr std::string_view TITLE = "세어 보기";

}  // namespace

int main(int argc, char** argv) {
  lumen::LogFolders folders = lumen::log_folders(
      lumen::LogPlace::UserData, [] { return lumen::media::user_data_dir(PROGRAM_NAME); });
  if (argc > 1) folders.log_dir = argv[1];
  lumen::SessionLogger logger{std::string(GAME_KEY), folders.log_dir};
  logger.fallback_dir = folders.fallback_dir;
  try {
    logger.start();
    logger.increment("correct_actions", 3);
    logger.increment("wrong_actions", 1);
    logger.set_metric("score", 3);
    logger.finish("completed");
    const auto font =
        lumen::open_font_with_fallback(std::nullopt, nullptr, lumen::builtin_font_data(), 24);
    std::cout << TITLE << ": " << font->text_width(TITLE) << '\n';
  } catch (const std::exception& e) {
    std::cerr << GAME_KEY << ": " << e.what() << '\n';
    lumen::media::shutdown();
    return 1;
  }
  lumen::media::shutdown();
  return 0;
}
