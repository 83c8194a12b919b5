// Plays the game headless through the real controller, as fast as it runs:
//   orchard_44_selfplay [full] [--draw-every N]
//       one session through every level, pressing every target
//   orchard_44_selfplay soak [SESSIONS] [--draw-every N] [--max-growth-kib K]
//       SESSIONS (200) sessions ended in turn by completion, Escape, a quit
//       request and the page's menu action; prints the rows written to both
//       logs (one per session, one per picture shown) and the resident
//       memory, which must grow by less than K KiB after warm-up when given
// A frame is drawn every N passes (10; 0 draws none). The log goes to a
// fresh temporary folder that is removed at the end.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "game_driver.h"
#include "media/media.h"
#include "web_dom_overlay.h"

namespace {

constexpr std::string_view USAGE =
    "usage: orchard_44_selfplay [full] [--draw-every N]\n"
    "       orchard_44_selfplay soak [SESSIONS] [--draw-every N] [--max-growth-kib K]\n"
    "Plays the game headless: one session through every level (full), or SESSIONS (200)\n"
    "sessions ended every way with the rows and memory counted (soak). A frame is drawn\n"
    "every N passes (10; 0 draws none).\n";

using lumen::InputEvent;
using lumen::Key;
using orchard::GameDriver;

int draw_every = 10;
long max_growth_kib = -1;  // no limit unless asked

// The second number in statm is the resident size in pages: with 4096-byte pages, 2500 pages give
// 2500 * 4 = 10000 KiB. An unreadable file gives 0.
long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// VmHWM is the kernel's own high-water mark, already in kB. The 6 skips the label, and atol passes
// over the blanks and stops at the unit. Gives 0 when the line is not found.
long peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  }
  return 0;
}

std::unique_ptr<GameDriver> new_game(const std::filesystem::path& log_dir, std::uint32_t seed) {
  orchard::GameOptions options;
  options.seed = seed;
  options.log_dir = log_dir;
  options.display = orchard::DisplaySettings::for_size({1440, 900});
  auto driver = std::make_unique<GameDriver>(options);
  driver->draw_every = draw_every;
  return driver;
}

// A page that holds one pending action, as the host page does.
class ScriptedPage : public lumen::web::Page {
 public:
  std::string pending;
  bool has_ui() override { return true; }
  void focus_canvas() override {}
  // Emptied on reading, so that one pending action is handed over once and not again on the next
  // call.
  lumen::web::JsValue consume_action() override {
    lumen::web::JsValue v = lumen::web::JsValue::string(pending);
    pending.clear();
    return v;
  }
  void set_state(const std::string&) override {}
  std::optional<lumen::web::CanvasMetrics> canvas_metrics() override { return std::nullopt; }
};

// Counts the records after the header; `well_formed` judges each one.
int count_rows(const std::filesystem::path& csv, int& malformed,
               const std::function<bool(const std::string&)>& well_formed) {
  // Binary, so that the \r\n pairs searched for below arrive as they were written.
  std::ifstream in(csv, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Starting at -1 lets the header bring the count to 0, so a header and three records give 3. A
  // missing or empty file stays at -1, which the last line turns into 0.
  int rows = -1;  // the header
  malformed = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      // Such a tail counts as malformed but not as a row, so a cut-off file shows in both numbers.
      ++malformed;  // a record without its line end
      break;
    }
    const std::string row = text.substr(start, end - start);
    if (rows >= 0 && !well_formed(row)) ++malformed;
    ++rows;
    start = end + 2;
  }
  return std::max(rows, 0);
}

// Twelve columns make 11 commas. The outcome is searched with a comma on both sides, so it must
// fill a whole field. The 11 is written by hand and has to follow a change of the session columns.
bool session_row(const std::string& row) {
  const auto commas = std::count(row.begin(), row.end(), ',');
  const bool known =
      row.find(",completed,") != std::string::npos || row.find(",stopped,") != std::string::npos;
  return commas == 11 && known && row.starts_with("orchard_44_sustained_attention,");
}

bool picture_row(const std::string& row) {
  const auto commas = std::count(row.begin(), row.end(), ',');
  const bool known =
      row.find(",hit,") != std::string::npos || row.find(",miss,") != std::string::npos ||
      row.find(",false_press,") != std::string::npos || row.find(",pass,") != std::string::npos;
  // Taken from the column list itself, so the expected comma count follows when a picture column
  // is added.
  const auto columns = static_cast<std::ptrdiff_t>(std::size(orchard::PICTURE_COLUMNS));
  return commas == columns - 1 && known && row.starts_with("orchard_44_sustained_attention,");
}

int full(const std::filesystem::path& log_dir) {
  auto game = new_game(log_dir, 1);
  game->press();
  for (int level = 0; level < orchard::TOTAL_LEVELS; ++level) {
    game->press();
    game->play_round();
    if (game->state() == orchard::GAME_STATES.LEVEL_COMPLETE) game->press();
  }
  const bool completed = game->state() == orchard::GAME_STATES.GAME_COMPLETE;
  game->press();  // back to the menu
  game->stop_session();
  game->game().shutdown_media();
  std::printf("full game %s, %ld passes\npeak_rss_kib %ld\n",
              completed ? "completed" : "NOT completed", game->passes_run, peak_resident_kib());
  return completed ? 0 : 1;
}

int soak(const std::filesystem::path& log_dir, int sessions) {
  std::unique_ptr<GameDriver> game = new_game(log_dir, 2);
  ScriptedPage page;
  std::unique_ptr<orchard::WebOverlay> overlay;
  long warm_rss = 0;
  long pictures = 0;  // pictures shown, each owed one row
  for (int i = 0; i < sessions; ++i) {
    if (i == 20) warm_rss = resident_kib();
    switch (i % 4) {
      case 0:  // completed: the last level's round played out
        game->press();
        game->start_level(orchard::TOTAL_LEVELS - 1);
        game->press();
        game->play_round();
        pictures += static_cast<long>(game->round().items.size());
        game->press();  // back to the menu
        break;
      case 1:  // Escape during the pictures
        game->press();
        game->press();
        game->passes(100);
        pictures += game->round().index + 1;
        game->pass({InputEvent::key_down(Key::Escape)});
        break;
      case 2:  // a quit request on the level-complete screen; a new controller follows
        game->press();
        game->press();
        game->play_round();
        pictures += static_cast<long>(game->round().items.size());
        game->pass({InputEvent::quit()});
        overlay.reset();
        game->game().shutdown_media();
        game = new_game(log_dir, static_cast<std::uint32_t>(i));
        break;
      case 3:  // the page's menu action on the level-complete dialog
        overlay = orchard::apply_web_dom_overlay(game->game(), "orchard_44", &page);
        game->press();
        game->press();
        game->play_round();
        pictures += static_cast<long>(game->round().items.size());
        page.pending = "menu";
        overlay->wrapped_update();
        overlay->wrapped_draw();
        break;
    }
  }
  game->stop_session();
  game->settle_logs();
  const long end_rss = resident_kib();
  const auto picture_log = game->picture_log_path();
  const auto session_log = game->session_log_path();
  overlay.reset();
  game->game().shutdown_media();
  int malformed = 0;
  const int rows = count_rows(session_log, malformed, session_row);
  int malformed_pictures = 0;
  const int picture_rows = count_rows(picture_log, malformed_pictures, picture_row);
  std::printf(
      "sessions %d\nrows %d\nmalformed %d\npictures %ld\npicture_rows %d\nmalformed_pictures "
      "%d\nrss_after_warmup_kib %ld\nrss_end_kib %ld\n",
      sessions, rows, malformed, pictures, picture_rows, malformed_pictures, warm_rss, end_rss);
  const bool memory_flat = max_growth_kib < 0 || end_rss - warm_rss < max_growth_kib;
  if (!memory_flat) std::printf("resident memory grew by %ld KiB\n", end_rss - warm_rss);
  const bool pictures_kept = picture_rows == pictures && malformed_pictures == 0;
  return rows == sessions && malformed == 0 && pictures_kept && memory_flat ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const tool::CommandLine line(argc, argv, USAGE,
                               {{"--draw-every", true}, {"--max-growth-kib", true}});
  const std::vector<std::string>& args = line.arguments(0, 2);
  const std::string mode = args.empty() ? "full" : args[0];
  if (mode != "full" && mode != "soak") line.refuse("unknown mode " + mode);
  if (mode == "full" && args.size() > 1) line.refuse("full takes no number of sessions");
  if (mode == "full" && line.has("--max-growth-kib")) line.refuse("--max-growth-kib is for soak");
  const int sessions =
      args.size() > 1
          ? static_cast<int>(line.whole_number(args[1], 1, 1'000'000, "the number of sessions"))
          : 200;
  if (const auto n = line.value("--draw-every")) {
    draw_every = static_cast<int>(line.whole_number(*n, 0, 1'000'000, "--draw-every"));
  }
  if (const auto k = line.value("--max-growth-kib")) {
    max_growth_kib = static_cast<long>(line.whole_number(*k, 0, 1L << 40, "--max-growth-kib"));
  }
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  std::random_device rd;
  const auto log_dir =
      std::filesystem::temp_directory_path() / ("orchard_44_selfplay_" + std::to_string(rd()));
  int status = 1;
  try {
    status = mode == "soak" ? soak(log_dir, sessions) : full(log_dir);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "selfplay: %s\n", e.what());
  }
  std::error_code ec;
  std::filesystem::remove_all(log_dir, ec);
  lumen::media::shutdown();
  return status;
}
