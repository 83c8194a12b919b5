// The browser window's journal of the game's logs and the page's log store,
// driven natively through the overlay with a page of the test's own.
#include "browser/web_journal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <sstream>

#include "fake_page.h"
#include "game.h"
#include "media/media.h"
#include "test_support.h"
#include "web_dom_overlay.h"

namespace orchard {
namespace {

using lumen::InputEvent;
using lumen::Key;
using lumen::LogChunk;
using lumen::SessionJournal;
using lumen::web::JsValue;
using lumen::web::PageError;
using testing_support::FakePage;
using testing_support::read_file;
using testing_support::TempDir;

// A page with storage and a log store whose keeping finishes when the test says.
class StoragePage : public FakePage {
 public:
  std::map<std::string, std::string> storage;
  bool refuse_storage = false;
  std::string window_name = "w1";
  std::vector<std::string> opened;  // the game keys the store was opened for
  std::vector<std::string> handed;  // every JSON array of chunks handed over
  std::vector<std::function<void()>> keeps;

  std::optional<std::string> read_storage(const std::string& key) override {
    const auto it = storage.find(key);
    return it == storage.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  void write_storage(const std::string& key, const std::string& value) override {
    if (refuse_storage) throw PageError("quota");
    storage[key] = value;
  }
  void remove_storage(const std::string& key) override { storage.erase(key); }
  std::string open_log_store(const std::string& game_key) override {
    opened.push_back(game_key);
    return window_name;
  }
  void keep_chunks(const std::string& json, std::function<void()> kept) override {
    handed.push_back(json);
    keeps.push_back(std::move(kept));
  }
  void keep_all() {
    auto pending = std::move(keeps);
    keeps.clear();
    for (auto& kept : pending) kept();
  }
};

constexpr std::string_view kJournalKey = "orchard_44_sustained_attention.journal.w1";
const std::string kSessionsHeader =
    "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,"
    "wrong_actions,hints_used,restarts,score\r\n";

lumen::LocalTime at(int hour, int minute, int second, int micros) {
  using namespace std::chrono;
  return lumen::LocalTime{local_days{2025y / May / 1}} + hours{hour} + minutes{minute} +
         seconds{second} + microseconds{micros};
}

// One load of the page: a game whose log clock is the journal's and whose
// monotonic clock the test moves, driven frame by frame as in the browser.
// Every load starts with an empty folder, as the browser's in-memory one does.
class Visit {
 public:
  Visit(const std::filesystem::path& log_dir, StoragePage& page, lumen::LocalTime& now,
        double& steady)
      : page(page), journal(page, std::string(Game::SESSION_NAME), [&now] { return now; }) {
    GameOptions options;
    options.seed = 5;
    options.display = DisplaySettings::for_size({1440, 900});
    options.log_dir = log_dir;
    options.log_clock = [this] { return journal.now(); };
    options.steady_ms = [&steady] { return steady; };
    game = std::make_unique<Game>(options);
    overlay = apply_web_dom_overlay(*game, "orchard_44", &page);
    overlay->keep_journal(journal);
  }
  void frame(const std::vector<InputEvent>& events = {}, std::optional<std::string> action = {}) {
    if (action) page.actions.push_back(JsValue::string(*action));
    game->handle_event_batch(events);
    overlay->wrapped_update();
    overlay->wrapped_draw();
  }
  // The chunks handed to the store and not kept yet, of one file.
  std::vector<LogChunk> pending(std::string_view file) const {
    std::vector<LogChunk> out;
    for (const LogChunk& c : journal.pending())
      if (c.file == file) out.push_back(c);
    return out;
  }

  StoragePage& page;
  SessionJournal journal;
  std::unique_ptr<Game> game;
  std::unique_ptr<WebOverlay> overlay;
};

class SessionJournalTest : public ::testing::Test {
 public:
  TempDir dir;
  StoragePage page;
  lumen::LocalTime now = at(9, 30, 5, 250000);
  double steady = 1000.0;
  int loads = 0;

  std::unique_ptr<Visit> load() {
    return std::make_unique<Visit>(dir.path() / std::to_string(++loads), page, now, steady);
  }
  // The journal as the page's storage holds it, or "" without one.
  std::string stored() const {
    const auto it = page.storage.find(std::string(kJournalKey));
    return it == page.storage.end() ? std::string() : it->second;
  }
  static std::string journal_text(const SessionJournal& journal) {
    return "{\"chunks\": " + SessionJournal::encode(journal.pending()) +
           ", \"unwritten\": " + SessionJournal::encode(journal.unwritten()) + "}";
  }
  static std::vector<std::string> rows_of(const LogChunk& chunk) {
    std::vector<std::string> rows;
    for (std::size_t at = 0; at < chunk.text.size();) {
      const std::size_t end = chunk.text.find("\r\n", at);
      rows.push_back(chunk.text.substr(at, end - at));
      at = end + 2;
    }
    return rows;
  }
  static std::string field(const std::string& row, std::size_t index) {
    std::stringstream in(row);
    std::string value;
    for (std::size_t i = 0; i <= index; ++i) std::getline(in, value, ',');
    return value;
  }
  // Starts level 1 and its pictures, shows the first picture and presses on it.
  void start_and_press(Visit& visit) {
    visit.frame({}, "start");
    now += std::chrono::seconds(2);
    steady += 2000;
    visit.frame({InputEvent::key_down(Key::Space)});
    steady += 400;
    now += std::chrono::milliseconds(400);
    visit.frame({InputEvent::key_down(Key::Space)});
  }
};

// The journal follows the open session and the round being played, hands
// every written row to the store once, in chunks of one session each, and
// lets go of them once the store kept them.
TEST_F(SessionJournalTest, FollowsThePlayAndHandsEveryRowToTheStoreOnce) {
  auto visit = load();
  EXPECT_EQ(page.opened, std::vector<std::string>{"orchard_44_sustained_attention"});
  EXPECT_EQ(visit->journal.storage_key(), kJournalKey);
  visit->frame();
  EXPECT_EQ(stored(), "") << "the menu keeps no journal";

  const std::string id = "2025-05-01T09:30:05.250000";
  visit->frame({}, "start");
  ASSERT_EQ(visit->journal.unwritten().size(), 2u);
  EXPECT_EQ(visit->journal.unwritten()[0],
            (LogChunk{"sessions.header", "sessions.header", "", kSessionsHeader, false}));
  EXPECT_EQ(visit->journal.unwritten()[1],
            (LogChunk{"w1:u:sessions:" + id, "sessions", id,
                      "orchard_44_sustained_attention,stopped,2025-05-01T09:30:05,"
                      "2025-05-01T09:30:05,0,ko,0,0,0,0,0,0\r\n",
                      false}));
  EXPECT_EQ(stored(), journal_text(visit->journal));

  // The pictures run: the round so far would be written with the row.
  now += std::chrono::seconds(2);
  steady += 2000;
  visit->frame({InputEvent::key_down(Key::Space)});
  steady += 400;
  now += std::chrono::milliseconds(400);
  visit->frame({InputEvent::key_down(Key::Space)});
  const auto& unwritten = visit->journal.unwritten();
  ASSERT_EQ(unwritten.size(), 4u);
  EXPECT_EQ(unwritten[0].uid, "pictures.header");
  EXPECT_EQ(unwritten[1].uid, "w1:u:pictures:" + id);
  EXPECT_EQ(unwritten[1].session, id);
  ASSERT_EQ(rows_of(unwritten[1]).size(), 1u);
  EXPECT_EQ(field(rows_of(unwritten[1])[0], 6), "1") << "pressed";
  EXPECT_EQ(field(rows_of(unwritten[1])[0], 8), "400") << "response_ms";
  EXPECT_EQ(field(rows_of(unwritten[1])[0], 9), "400") << "shown_ms, up to the last activity";
  EXPECT_NE(unwritten[3].text.find(",2025-05-01T09:30:07,2,"), std::string::npos);
  EXPECT_EQ(stored(), journal_text(visit->journal));

  // Escape writes the round and the row: both go to the store, in the order
  // written, and nothing is left that leaving would still write.
  now += std::chrono::seconds(3);
  steady += 3000;
  visit->frame({InputEvent::key_down(Key::Escape)});
  EXPECT_TRUE(visit->journal.unwritten().empty());
  const auto pending = visit->journal.pending();
  ASSERT_EQ(pending.size(), 4u);
  EXPECT_EQ(pending[0].file, "pictures.header");
  EXPECT_EQ(pending[1].file, "pictures");
  EXPECT_EQ(pending[1].session, id);
  EXPECT_EQ(pending[1].uid, "w1:1");
  EXPECT_EQ(pending[2].file, "sessions.header");
  EXPECT_EQ(pending[3].file, "sessions");
  EXPECT_EQ(pending[3].session, id)
      << "the row's start is only to the second; its chunk knows more";
  EXPECT_EQ(pending[3].uid, "w1:2");
  EXPECT_EQ(pending[3].text,
            read_file(visit->game->session_logger.log_path()).substr(kSessionsHeader.size()));
  ASSERT_EQ(page.handed.size(), 2u) << "one hand-over per write";
  EXPECT_EQ(page.handed[0] + page.handed[1], SessionJournal::encode({pending[0], pending[1]}) +
                                                 SessionJournal::encode({pending[2], pending[3]}));
  EXPECT_EQ(stored(), journal_text(visit->journal));

  // A second session while the first waits for the store; then all is kept.
  visit->frame({}, "start");
  visit->frame({InputEvent::key_down(Key::Escape)});
  EXPECT_EQ(visit->pending("sessions").size(), 2u);
  ASSERT_EQ(page.handed.size(), 3u);
  EXPECT_EQ(page.handed[2], SessionJournal::encode({pending[2], visit->pending("sessions")[1]}))
      << "every hand-over carries its file's header, for a store made anew";
  page.keep_all();
  EXPECT_TRUE(visit->journal.pending().empty());
  EXPECT_EQ(stored(), "") << "nothing left to keep";
}

// Two sessions that began in one second stay two sessions.
TEST_F(SessionJournalTest, SessionsStartedInOneSecondKeepTheirOwnIds) {
  auto visit = load();
  visit->frame({}, "start");
  now += std::chrono::milliseconds(300);
  visit->frame({}, "menu");
  now += std::chrono::milliseconds(200);
  visit->frame({}, "start");
  now += std::chrono::milliseconds(100);
  visit->frame({}, "menu");
  const auto sessions = visit->pending("sessions");
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0].session, "2025-05-01T09:30:05.250000");
  EXPECT_EQ(sessions[1].session, "2025-05-01T09:30:05.750000");
  EXPECT_NE(sessions[0].uid, sessions[1].uid);
}

// What a window that is killed leaves in its journal is exactly what leaving
// at its last activity writes; leaving hands that to the store, and a press
// that reached the game before the page began to go starts nothing after.
TEST_F(SessionJournalTest, LeavingWritesWhatTheJournalHeldForThatInstant) {
  auto visit = load();
  start_and_press(*visit);
  const std::vector<LogChunk> unwritten = visit->journal.unwritten();
  ASSERT_EQ(unwritten.size(), 4u);
  page.keep_all();

  ASSERT_TRUE(lumen::media::push_event(InputEvent::key_down(Key::Space)));
  visit->overlay->page_left();
  EXPECT_EQ(visit->game->state(), MENU_STATE);
  visit->frame(lumen::media::poll_events());
  EXPECT_EQ(visit->game->state(), MENU_STATE) << "the press before leaving started nothing";
  EXPECT_FALSE(visit->game->session_logger.active);

  const auto pictures = visit->pending("pictures");
  const auto sessions = visit->pending("sessions");
  ASSERT_EQ(pictures.size(), 1u);
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(pictures[0].text, unwritten[1].text);
  EXPECT_EQ(sessions[0].text, unwritten[3].text);
  EXPECT_EQ(sessions[0].session, unwritten[3].session);
  EXPECT_TRUE(visit->journal.unwritten().empty());
  EXPECT_EQ(stored(), journal_text(visit->journal))
      << "kept for the next load until the store has it";
}

// A window hidden mid-picture: the time out of sight is neither response
// time nor shown time, also when the page is left while hidden.
TEST_F(SessionJournalTest, TimeOutOfSightIsTakenOutOfThePicturesTimes) {
  for (const bool leave_hidden : {false, true}) {
    SCOPED_TRACE(leave_hidden);
    auto visit = load();
    visit->frame({}, "start");
    steady += 1000;
    visit->frame({InputEvent::key_down(Key::Space)});  // the first picture, up at `steady`
    steady += 300;
    visit->overlay->page_hidden();
    steady += 8000;
    if (leave_hidden) {
      visit->overlay->page_left();
    } else {
      visit->overlay->page_shown();
      steady += 150;
      InputEvent press = InputEvent::key_down(Key::Space);
      press.time_ms = steady;
      visit->frame({press});
      steady += 50;
      visit->frame({InputEvent::key_down(Key::Escape)});
    }
    const auto pictures = visit->pending("pictures");
    ASSERT_EQ(pictures.size(), 1u);
    const auto rows = rows_of(pictures[0]);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(field(rows[0], 8), leave_hidden ? "" : "450") << "response_ms";
    EXPECT_EQ(field(rows[0], 9), leave_hidden ? "300" : "500") << "shown_ms";
  }
}

// Storage that refuses every write leaves no journal standing for a state
// that has passed, and the rows still reach the store.
TEST_F(SessionJournalTest, StorageRefusedLeavesThePlayAndTheStoreAlone) {
  page.storage[std::string(kJournalKey)] = "from an earlier state";
  page.refuse_storage = true;
  auto visit = load();
  start_and_press(*visit);
  EXPECT_EQ(stored(), "");
  visit->frame({InputEvent::key_down(Key::Escape)});
  EXPECT_EQ(visit->game->state(), MENU_STATE);
  EXPECT_EQ(page.handed.size(), 2u);
  EXPECT_EQ(visit->pending("sessions").size(), 1u);
}

// The journal of the build before (one key for every window, a line per
// session) becomes the rows that build would have written at its next load.
TEST_F(SessionJournalTest, TheJournalOfTheBuildBeforeBecomesItsRows) {
  const std::string key = "orchard_44_sustained_attention.open_session";
  page.storage[key] =
      "stopped 1746091805643000 1746091862000000 4 0 1 1 0 0 0\n"
      "- 1746091929618000 1746091929619000 0 0 0 0 0 0 0\n"
      "garbage\nstopped x 2 0 0 0 0 0 0 0\n\n";
  auto visit = load();
  visit->journal.take_legacy();
  ASSERT_EQ(page.handed.size(), 1u);
  const std::vector<LogChunk> expected{
      {"sessions.header", "sessions.header", "", kSessionsHeader, false},
      {"legacy/2025-05-01T09:30:05.643000", "sessions", "2025-05-01T09:30:05",
       "orchard_44_sustained_attention,stopped,2025-05-01T09:30:05,2025-05-01T09:31:02,56,ko,0,1,"
       "1,0,0,0\r\n",
       true},
      {"legacy/2025-05-01T09:32:09.618000", "sessions", "2025-05-01T09:32:09",
       "orchard_44_sustained_attention,stopped,2025-05-01T09:32:09,2025-05-01T09:32:09,0,ko,0,0,"
       "0,0,0,0\r\n",
       true}};
  EXPECT_EQ(page.handed[0], SessionJournal::encode(expected));
  EXPECT_EQ(page.storage.count(key), 1u) << "kept until the store has the rows";
  page.keep_all();
  EXPECT_EQ(page.storage.count(key), 0u);
}

// The span out of sight, taken out of the times of the picture up then: two
// pictures, each seen 1000 ms, one hidden from `from` to `to` (no frame is
// presented in between).
TEST(RoundRecordExclude, TakesTheSpanOutOfThePictureUpThen) {
  struct Case {
    std::string name;
    double from, to;
    bool pressed_before;          // 100 ms after the second picture's first frame
    std::optional<double> press;  // after the span
    bool played_out;
    std::string response;
  };
  const Case cases[] = {
      {"a press after the span", 1300.0, 9000.0, false, 9200.0, false, "500"},
      {"a press before the span", 1300.0, 9000.0, true, {}, false, "100"},
      {"no press, the round played out", 1300.0, 9000.0, false, {}, true, ""},
      {"hidden while the next picture waited for its first frame",
       400.0,
       800.0,
       false,
       {},
       false,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double span = c.to - c.from;
    RoundRecord round;
    round.begin(at(9, 0, 0, 0), 1);
    round.show("사과", true);
    round.presented(0.0);
    round.show("우산", false);
    double second = 1000.0;
    if (c.to <= second) {
      round.exclude(c.from, c.to);
      second += span;
    }
    round.presented(second);
    if (c.pressed_before) round.press(second + 100.0);
    double end = second + 1000.0;
    if (c.from >= second) {
      round.exclude(c.from, c.to);
      end += span;
    }
    if (c.press) round.press(*c.press);
    round.played_out = c.played_out;
    round.presented(end);
    const auto rows = round.rows("g", end);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][9], "1000");
    EXPECT_EQ(rows[1][8], c.response);
    EXPECT_EQ(rows[1][9], "1000");
  }
}

}  // namespace
}  // namespace orchard
