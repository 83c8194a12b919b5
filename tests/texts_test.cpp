// The texts' catalogue and the made-up language of the tests: every text a
// player or a family sees comes from the catalogue, so in that language every
// word the screens, the dialogs, the banner, the import's result and the
// report's page show is marked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <span>
#include <sstream>

#include "core/json_text.h"
#include "core/text_catalogue.h"
#include "core/texts_ko.h"
#include "fake_page.h"
#include "game.h"
#include "game_test_peer.h"
#include "language.h"
#include "log_import.h"
#include "main.h"
#include "media/media.h"
#include "progress_report.h"
#include "records/csv_log_file.h"
#include "records/log_folder.h"
#include "records/shared_session_logger.h"
#include "shell/facts_output.h"
#include "test_support.h"
#include "texts_en.h"
#include "web_dom_overlay.h"

namespace orchard {
namespace {

using lumen::InputEvent;
using lumen::Key;
using lumen::TextCatalogue;
using lumen::unmarked_words;
using testing::IsEmpty;
using testing_support::FakePage;
using testing_support::TempDir;

TEST(TextCatalogue, LooksUpFillsAndMarks) {
  const lumen::TextEntry table[] = {{"b", "둘"}, {"a", "하나 {n}개"}, {"page.start", "시작"}};
  const TextCatalogue texts("ko", table);
  EXPECT_EQ(texts.text("a"), "하나 {n}개");
  EXPECT_EQ(texts.text("missing"), "missing");  // a missing key shows as itself
  EXPECT_FALSE(texts.find("").has_value());
  ASSERT_EQ(texts.section("page.").size(), 1u);
  EXPECT_EQ(texts.section("page.")[0].key, "start");
  EXPECT_EQ(texts.entries()[0].key, "b");  // the written order stays

  struct Fill {
    std::string_view text, filled;
  };
  for (const Fill& c :
       {Fill{"{n}개", "3개"}, Fill{"{n} / {m}", "3 / 7"}, Fill{"{n}{n}", "33"},
        Fill{"{x} {n}", "{x} 3"}, Fill{"{n", "{n"}, Fill{"}{n}{", "}3{"}, Fill{"", ""}}) {
    EXPECT_EQ(lumen::fill_text(c.text, {{"n", "3"}, {"m", "7"}}), c.filled) << c.text;
  }

  struct Mark {
    std::string_view text, marked;
  };
  for (const Mark& c :
       {Mark{"그림 파수꾼", "⟦그림⟧ ⟦파수꾼⟧"}, Mark{"찾는 그림: ", "⟦찾는⟧ ⟦그림:⟧ "},
        Mark{"하나\n\n  둘\n", "⟦하나⟧\n\n  ⟦둘⟧\n"}, Mark{"", ""},
        Mark{"기록 {n}회", "⟦기록⟧ ⟦{n}회⟧"}}) {
    const lumen::TextEntry one[] = {{"k", c.text}};
    EXPECT_EQ(lumen::pseudo_catalogue(TextCatalogue("ko", one)).text("k"), c.marked) << c.text;
  }

  struct Shown {
    std::string_view text;
    std::vector<std::string> unmarked;
  };
  for (const Shown& c : {
           Shown{"⟦단계⟧ 3", {}},
           Shown{"⟦맞게⟧ 3 / 7 · 0.52~1.20 ↑ 12:05 45%", {}},
           Shown{"⟦⟦그림⟧ ⟦파수꾼⟧⟧ ⟦기록⟧", {}},
           Shown{"⟦찾는⟧ ⟦그림:⟧ 사과", {"사과"}},
           Shown{"단계 3", {"단계"}},
           Shown{"- a.csv: ⟦빈⟧", {"a.csv:"}},
           Shown{"ROUND CLEAR", {"ROUND", "CLEAR"}},
           Shown{"⟦열림 닫힘", {}},
       }) {
    EXPECT_EQ(unmarked_words(c.text), c.unmarked) << c.text;
  }
}

// The {name}s of a text, in order.
std::vector<std::string> places(std::string_view text) {
  std::vector<std::string> out;
  static const std::regex place("\\{[a-z_]+\\}");
  const std::string s(text);
  for (auto it = std::sregex_iterator(s.begin(), s.end(), place); it != std::sregex_iterator();
       ++it)
    out.push_back(it->str());
  std::sort(out.begin(), out.end());
  return out;
}

// The test's second written language (tests/texts_en.h): the game's table
// over the series', as a catalogue file of each gives them.
const TextCatalogue& english_texts() {
  static const TextCatalogue catalogue("en", testing_texts::GAME_TEXTS_EN,
                                       testing_texts::SERIES_TEXTS_EN);
  return catalogue;
}

std::set<std::string_view> keys_of(std::span<const lumen::TextEntry> table) {
  std::set<std::string_view> keys;
  for (const auto& entry : table) EXPECT_TRUE(keys.insert(entry.key).second) << entry.key;
  return keys;
}

TEST(TextCatalogue, EveryLanguageHasEveryKeyWithTheSamePlaces) {
  const TextCatalogue& ko = korean_texts();
  const std::set<std::string_view> keys = keys_of(ko.entries());
  // What the code asks for by a name of its own.
  for (const auto& [key, text] : TRANSLATIONS) EXPECT_EQ(ko.find(key), text) << key;
  for (std::string_view name : ICON_POOL) EXPECT_EQ(picture_name(name), name) << name;
  std::vector<const TextCatalogue*> languages{&pseudo_texts(), &english_texts()};
  for (const TextCatalogue& shipped : player_texts()) languages.push_back(&shipped);
  for (const TextCatalogue* language : languages) {
    std::set<std::string_view> has;
    for (const auto& entry : language->entries()) has.insert(entry.key);
    EXPECT_EQ(has, keys) << language->code();
    for (const auto& entry : ko.entries()) {
      const auto text = language->find(entry.key);
      ASSERT_TRUE(text) << language->code() << " lacks " << entry.key;
      EXPECT_EQ(places(*text), places(entry.text)) << language->code() << ' ' << entry.key;
      if (!entry.text.empty()) {
        EXPECT_FALSE(text->empty()) << language->code() << ' ' << entry.key;
      }
    }
  }
  // Each file of a language holds what its Korean file holds: the series'
  // keys in the series' file, the game's in the game's.
  const std::set<std::string_view> series = keys_of(lumen::SERIES_TEXTS_KO);
  for (const lumen::TextTable& table : lumen::series_tables())
    EXPECT_EQ(keys_of(table.entries), series) << table.code;
  EXPECT_EQ(keys_of(testing_texts::SERIES_TEXTS_EN), series);
  EXPECT_EQ(keys_of(testing_texts::GAME_TEXTS_EN), keys_of(TEXTS_KO));
  // A language the game has, the series has too.
  for (const TextCatalogue& shipped : player_texts())
    EXPECT_TRUE(lumen::series_table(shipped.code())) << shipped.code();
}

// The language is chosen from the preferred ones by the whole tag, then by
// the language alone; the first available is spoken when none is there.
TEST(TextCatalogue, ChoosesTheFirstPreferredLanguageThereIs) {
  struct Case {
    std::vector<std::string> preferred;
    std::vector<std::string_view> available;
    std::string_view chosen;
  };
  const Case cases[] = {
      {{"ko-KR"}, {"ko"}, "ko"},
      {{"ko_KR.UTF-8"}, {"ko", "en"}, "ko"},
      {{"en-US", "ko"}, {"ko", "en"}, "en"},
      {{"EN_gb.UTF-8@euro"}, {"ko", "en"}, "en"},
      {{"fr", "en"}, {"ko", "en"}, "en"},
      {{"pt-BR"}, {"pt-PT", "pt-BR"}, "pt-BR"},
      {{"pt"}, {"ko", "pt-PT", "pt-BR"}, "pt-PT"},
      {{"fr", "de"}, {"ko", "en"}, "ko"},
      {{"C", "POSIX", ""}, {"ko", "en"}, "ko"},
      {{}, {"ko", "en"}, "ko"},
      {{"e"}, {"ko", "en"}, "ko"},
  };
  for (const Case& c : cases) {
    std::string wanted;
    for (const std::string& p : c.preferred) wanted += p + ' ';
    EXPECT_EQ(lumen::choose_language(c.preferred, c.available), c.chosen) << wanted;
  }
  // Korean is the only language a player can have: whatever is preferred.
  for (const std::vector<std::string>& preferred :
       {std::vector<std::string>{"en-US", "de"}, std::vector<std::string>{"ko-KR"},
        std::vector<std::string>{}}) {
    EXPECT_EQ(&choose_texts(preferred), &player_texts().front());
    EXPECT_EQ(current_texts().code(), "ko");
    EXPECT_EQ(&lumen::texts_in_use(), &current_texts());
  }
  use_texts_for_testing(nullptr);
}

// The desktop's preferred languages come from the system's locale, as tags.
TEST(TextCatalogue, ReadsTheSystemsPreferredLanguages) {
#ifdef __linux__
  struct Case {
    const char* lang;
    const char* language;
    std::vector<std::string> preferred;
  };
  const Case cases[] = {
      {"ko_KR.UTF-8", nullptr, {"ko-KR"}},
      {"en_GB.UTF-8", "pt_BR:en", {"en-GB", "pt-BR", "en"}},
      {nullptr, "de", {"de"}},
      {nullptr, nullptr, {}},
  };
  std::map<std::string, std::optional<std::string>> kept;
  for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"}) {
    const char* value = std::getenv(name);
    kept[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  const auto set = [](const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  };
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  for (const Case& c : cases) {
    set("LANG", c.lang);
    set("LANGUAGE", c.language);
    EXPECT_EQ(lumen::media::preferred_languages(), c.preferred) << (c.lang ? c.lang : "no LANG");
  }
  for (const auto& [name, value] : kept) set(name.c_str(), value ? value->c_str() : nullptr);
#else
  GTEST_SKIP() << "the locale's variables are Linux's";
#endif
}

// The series' own code speaks from the catalogue in use: the import folder's
// names and a session's language. In Korean they are the names a player's
// records already lie under.
TEST(TextCatalogue, TheSeriesSpeaksFromTheCatalogueInUse) {
  struct Case {
    const TextCatalogue* texts;
    std::string_view code, folder, taken, not_taken, result;
  };
  const Case cases[] = {
      {&korean_texts(), "ko", "가져올 기록", "가져온 파일", "가져오지 못한 파일",
       "가져오기 결과.txt"},
      {&english_texts(), "en", "Records to bring in", "Files brought in", "Files not brought in",
       "Results of bringing in.txt"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    use_texts_for_testing(c.texts);
    EXPECT_EQ(lumen::import_dir(dir.path()), dir.path() / path_from_utf8(std::string(c.folder)));
    EXPECT_EQ(lumen::imported_folder_name(), c.taken);
    EXPECT_EQ(lumen::not_imported_folder_name(), c.not_taken);
    EXPECT_EQ(lumen::import_result_name(), c.result);
    lumen::SessionLogger logger("game", dir.path(), [] { return lumen::LocalTime{}; });
    // A row of a session never started (a journal's) has the language too.
    EXPECT_EQ(logger.row("stopped", lumen::LocalTime{})[5], c.code);
    logger.start();
    EXPECT_EQ(logger.row("stopped", lumen::LocalTime{})[5], c.code);
    const std::string facts = lumen::json::encode(lumen::facts_value({}));
    EXPECT_NE(facts.find("\"lang\": \"" + std::string(c.code) + '"'), std::string::npos) << facts;
  }
  use_texts_for_testing(nullptr);
  EXPECT_EQ(lumen::import_result_name(), "가져오기 결과.txt");
}

// Whether UTF-8 `text` holds a Korean letter (a syllable or a jamo).
bool has_hangul(std::string_view text) {
  for (std::size_t at = 0; at + 2 < text.size(); ++at) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    if ((b(0) & 0xf0) != 0xe0) continue;
    const char32_t c = ((b(0) & 0x0f) << 12) | ((b(1) & 0x3f) << 6) | (b(2) & 0x3f);
    if ((c >= 0xac00 && c <= 0xd7a3) || (c >= 0x3131 && c <= 0x318e)) return true;
  }
  return false;
}

// No file of lumen but its catalogues (lumen/core/texts_<code>.h) holds a
// language: no Korean letter, no language's code in quotes.
TEST(TextCatalogue, NoFileOfTheSeriesButItsCataloguesHoldsALanguage) {
  namespace fs = std::filesystem;
  const fs::path lumen_dir = fs::path(ORCHARD_SOURCE_DIR) / "lumen";
  ASSERT_TRUE(fs::is_directory(lumen_dir)) << lumen_dir;
  static const std::regex catalogue("texts_[a-z]+(-[A-Za-z]+)?\\.h");
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(lumen_dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (std::regex_match(name, catalogue)) continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string body{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string where = entry.path().lexically_relative(lumen_dir).string();
    EXPECT_FALSE(has_hangul(body)) << where << " holds Korean";
    for (const lumen::TextTable& table : lumen::series_tables()) {
      for (const char quote : {'"', '\''}) {
        const std::string quoted = quote + std::string(table.code) + quote;
        EXPECT_EQ(body.find(quoted), std::string::npos) << where << " holds " << quoted;
      }
    }
  }
  EXPECT_GT(files, 50);
}

TEST(TextCatalogue, TheNamedTextsKeepTheirKorean) {
  EXPECT_EQ(READY_INSTRUCTION, "이 그림이 나오면 눌러 주세요.\n준비되면 화면을 누르세요.");
  EXPECT_EQ(HINT_PREFIX, "찾는 그림: ");
  EXPECT_EQ(GAME_TITLE, "그림 파수꾼");
  EXPECT_EQ(Game::CAPTION, GAME_TITLE);
  EXPECT_EQ(progress_report_name(), path_from_utf8("기록 보기.html"));
  const DialogRecord guide = _capture_license();
  EXPECT_EQ(guide.modalKicker, "GUIDE");
  EXPECT_EQ(guide.modalTitle, "게임 안내");
  EXPECT_EQ(guide.primaryLabel, "메인으로");
  const DialogRecord last = _capture_level_complete({}, true);
  EXPECT_EQ(last.modalTitle, "마지막 단계를 마쳤습니다");
  EXPECT_EQ(last.primaryLabel, "마무리 보기");
  EXPECT_EQ(_capture_game_complete().modalBody,
            "메인으로 돌아가면 다시 처음부터 시작할 수 있습니다.");
}

// While a test runs, every text is read from the made-up language.
class PseudoLanguage : public ::testing::Test {
 public:
  TempDir dir;
  void SetUp() override { use_texts_for_testing(&pseudo_texts()); }
  void TearDown() override { use_texts_for_testing(nullptr); }

  GameOptions options() const {
    GameOptions o;
    o.seed = 11;
    o.display = DisplaySettings::for_size({1440, 900});
    o.log_dir = dir.path() / "logs";
    return o;
  }
};

#define EXPECT_MARKED(text, where) \
  EXPECT_THAT(unmarked_words(text), IsEmpty()) << (where) << ": \"" << (text) << '"'

// The texts shown with a word unmarked, each once, with where they showed.
struct Unmarked {
  std::set<std::string> seen;
  void check(std::string_view text, const std::string& where) {
    if (!unmarked_words(text).empty()) seen.insert(where + ": \"" + std::string(text) + '"');
  }
};

// Each screen through the real drawing path, every text it draws recorded.
TEST_F(PseudoLanguage, EveryDesktopScreenShowsOnlyMarkedTexts) {
  Game game(options());
  EXPECT_MARKED(game.screen->caption(), "caption");
  std::vector<std::string> drawn;
  game.screen->on_draw_text = [&drawn](std::string_view text) { drawn.emplace_back(text); };
  std::map<std::string, int> texts_seen;
  Unmarked unmarked;
  auto frame = [&](const std::string& screen, const std::vector<InputEvent>& events = {}) {
    drawn.clear();
    game.handle_event_batch(events);
    game.update();
    game.draw();
    for (const std::string& text : drawn) unmarked.check(text, screen);
    texts_seen[screen] += static_cast<int>(drawn.size());
  };
  const InputEvent space = InputEvent::key_down(Key::Space);

  frame("menu");
  frame("guide", {InputEvent::key_down(Key::I)});
  ASSERT_EQ(game.state(), GAME_STATES.LICENSE);
  for (int scroll = 0; scroll < 4; ++scroll) frame("guide", {InputEvent::wheel(-3)});
  frame("menu", {InputEvent::key_down(Key::Escape)});
  frame("ready", {space});
  ASSERT_EQ(game.phase(), PHASE_READY);
  frame("running", {space});
  ASSERT_EQ(game.phase(), PHASE_RUNNING);
  for (int i = 0; i < 10'000 && game.state() == GAME_STATES.PLAYING; ++i) {
    frame("running", i % 7 == 0 ? std::vector<InputEvent>{space} : std::vector<InputEvent>{});
  }
  ASSERT_EQ(game.state(), GAME_STATES.LEVEL_COMPLETE);
  frame("level complete");
  // The last level, played out.
  game.start_level(TOTAL_LEVELS - 1);
  GameTestPeer::begin_running(game);
  for (int i = 0; i < 10'000 && game.state() == GAME_STATES.PLAYING; ++i) {
    game.update();
  }
  ASSERT_EQ(game.state(), GAME_STATES.GAME_COMPLETE);
  frame("game complete");
  for (const char* screen :
       {"menu", "guide", "ready", "running", "level complete", "game complete"}) {
    EXPECT_GT(texts_seen[screen], 0) << screen << " drew no text";
  }
  EXPECT_THAT(unmarked.seen, IsEmpty());
}

TEST_F(PseudoLanguage, TheBannerMarksAllButThePlatformsName) {
  std::ostringstream out;
  print_banner(out);
  EXPECT_EQ(unmarked_words(out.str()), std::vector<std::string>{std::string(get_platform())})
      << out.str();
}

// What the page is handed: the heads-up lines, the board's text boxes, the
// toast and every dialog.
TEST_F(PseudoLanguage, EveryPayloadTextAndDialogIsMarked) {
  FakePage page;
  Game game(options());
  auto overlay = apply_web_dom_overlay(game, "orchard_44", &page);
  ASSERT_NE(overlay, nullptr);
  std::set<std::string> states;
  Unmarked unmarked;
  auto check = [&](const std::string& where) {
    using lumen::json::Array;
    using lumen::json::Object;
    const lumen::json::Value payload = _build_payload(game, overlay->_lumen_overlay_capture);
    const auto& members = std::get<Object>(payload.data);
    for (const auto& [key, value] : members) {
      if (key == "leftLines" || key == "rightLines" || key == "modalLines") {
        for (const auto& line : std::get<Array>(value.data))
          unmarked.check(std::get<std::string>(line.data), where + ' ' + key);
      } else if (key == "contentBlocks") {
        for (const auto& block : std::get<Array>(value.data)) {
          for (const auto& [field, v] : std::get<Object>(block.data))
            if (field == "text") {
              unmarked.check(std::get<std::string>(v.data), where + " block");
            }
        }
      } else if (key == "centerLine" || key == "toastText" || key == "modalKicker" ||
                 key == "modalTitle" || key == "modalBody" || key == "primaryLabel" ||
                 key == "secondaryLabel") {
        unmarked.check(std::get<std::string>(value.data), where + ' ' + key);
      }
    }
    states.insert(game.state() + '/' + game.phase());
  };
  auto frame = [&](const std::string& where, std::optional<std::string> action = {},
                   const std::vector<InputEvent>& events = {}) {
    if (action) page.actions.push_back(lumen::web::JsValue::string(*action));
    game.handle_event_batch(events);
    overlay->wrapped_update();
    overlay->wrapped_draw();
    check(where);
  };
  frame("menu");
  frame("guide", {}, {InputEvent::key_down(Key::I)});
  frame("menu", std::string(PAGE_ACTIONS.MENU));
  frame("ready", std::string(PAGE_ACTIONS.START));
  frame("running", {}, {InputEvent::key_down(Key::Space)});
  for (int i = 0; i < 10'000 && game.state() == GAME_STATES.PLAYING; ++i) {
    frame("running", {},
          i % 5 == 0 ? std::vector{InputEvent::key_down(Key::Space)} : std::vector<InputEvent>{});
  }
  frame("level complete");
  game.start_level(TOTAL_LEVELS - 1);
  GameTestPeer::begin_running(game);
  for (int i = 0; i < 10'000 && game.state() == GAME_STATES.PLAYING; ++i) game.update();
  frame("game complete");
  EXPECT_THAT(states, testing::IsSupersetOf({"menu/ready", "license/ready", "playing/ready",
                                             "playing/running", "level_complete/running",
                                             "game_complete/running"}));
  EXPECT_THAT(unmarked.seen, IsEmpty());

  for (const DialogRecord& d : {_capture_license(), _capture_level_complete({}, false),
                                _capture_level_complete({}, true), _capture_game_complete()}) {
    for (const std::string* text :
         {&d.modalKicker, &d.modalTitle, &d.modalBody, &d.primaryLabel, &d.secondaryLabel})
      EXPECT_MARKED(*text, d.modalTitle);
  }
}

// The desktop's import result and hint, and the report page around its data:
// its file's name, language, title and what shows without scripts (the
// browser tests draw the report itself in the made-up language).
TEST_F(PseudoLanguage, ImportResultAndReportPageAreMarked) {
  lumen::FolderImport result;
  lumen::ImportOutcome added;
  added.sessions_added = 2;
  added.sessions_there = 1;
  added.rows_added = 30;
  added.skipped = 4;
  added.device = "⟦기기⟧";
  lumen::ImportOutcome refused;
  refused.refusal = lumen::ImportRefusal::Formula;
  lumen::ImportOutcome later;
  later.refusal = lumen::ImportRefusal::NotWritten;
  result.files = {{"a.zip", added}, {"b.csv", refused}, {"c.csv", later}};
  const std::string text = import_result_text(result, "2026-01-02 10:00");
  EXPECT_EQ(unmarked_words(text), (std::vector<std::string>{"a.zip", "b.csv:", "c.csv:"})) << text;
  EXPECT_MARKED(import_summary_line(result), "summary");
  EXPECT_MARKED(import_hint(), "hint");

  EXPECT_EQ(progress_report_name().extension(), ".html");
  EXPECT_MARKED(lumen::path_text(progress_report_name().stem()), "file name");
  const std::string page = progress_report_page(Game::SESSION_NAME, "", "", {});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(page, m, std::regex("<html lang=\"([^\"]*)\"")));
  EXPECT_EQ(m[1], "pseudo");
  ASSERT_TRUE(std::regex_search(page, m, std::regex("<title>([^<]*)</title>")));
  EXPECT_MARKED(m[1].str(), "title");
  ASSERT_TRUE(std::regex_search(page, m, std::regex("<main[^>]*><p>([^<]*)</p>")));
  EXPECT_MARKED(m[1].str(), "without scripts");
  for (std::string_view mark : {"@LANG@", "@TITLE@", "@NOSCRIPT@"})
    EXPECT_EQ(page.find(mark), std::string::npos) << mark;
}

// The Linux menu entry, written by the facts program: its names are the
// catalogue's, so in the made-up language each is marked, and in Korean
// they are those a player's menu already shows.
TEST_F(PseudoLanguage, TheMenuEntrySpeaksFromTheCatalogue) {
  namespace fs = std::filesystem;
  struct Case {
    std::string_view texts;
    std::string_view name, comment, action;
  };
  const Case cases[] = {{"", "그림 파수꾼", "정해진 그림이 나올 때만 눌러 보세요.", "기록 보기"},
                        {"pseudo", "", "", ""}};
  for (const Case& c : cases) {
    const fs::path entry = dir.path() / "orchard_44.desktop";
    const std::string command = std::string("'") + ORCHARD_FACTS_PROGRAM + "'" +
                                (c.texts.empty() ? "" : " --texts " + std::string(c.texts)) +
                                " --desktop-entry '" + entry.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(entry, std::ios::binary);
    std::map<std::string, std::string> values;  // "<group> <key>"
    std::string group;
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with('[')) {
        group = line;
      } else if (const std::size_t eq = line.find('='); eq != std::string::npos) {
        values[group + ' ' + line.substr(0, eq)] = line.substr(eq + 1);
      }
    }
    const std::string shown[] = {values["[Desktop Entry] Name"], values["[Desktop Entry] Comment"],
                                 values["[Desktop Entry] Keywords"],
                                 values["[Desktop Action report] Name"]};
    for (const std::string& text : shown) EXPECT_FALSE(text.empty()) << c.texts;
    if (c.texts == "pseudo") {
      for (const std::string& text : shown) EXPECT_MARKED(text, "menu entry");
    } else {
      EXPECT_EQ(shown[0], c.name);
      EXPECT_EQ(shown[1], c.comment);
      EXPECT_EQ(shown[3], c.action);
    }
    EXPECT_EQ(values["[Desktop Entry] Exec"], "orchard_44");
    EXPECT_EQ(values["[Desktop Action report] Exec"], "orchard_44-report");
  }
}

// The build's writers of what a player or a family reads hold no text of
// their own: the installer's pages and shortcuts, the notices' words, the
// page's and the research page's come from the catalogue through the facts.
TEST(TextCatalogue, TheBuildsWritersHoldNoTextOfTheirOwn) {
  struct Writer {
    std::string_view path;
    char comment;  // what begins a comment line
  };
  for (const Writer& w :
       {Writer{"packaging/windows/installer.nsi", ';'}, Writer{"tools/make-notices", '#'},
        Writer{"tools/make-web-app", '#'}, Writer{"tools/make-research-page.py", '#'},
        Writer{"tools/make-report-page.py", '#'}, Writer{"tools/build-web-game", '#'}}) {
    const std::filesystem::path file = std::filesystem::path(ORCHARD_SOURCE_DIR) / w.path;
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    int line_number = 0;
    for (std::string line; std::getline(in, line);) {
      ++line_number;
      const std::size_t code = line.find_first_not_of(" \t");
      if (code == std::string::npos || line[code] == w.comment) continue;
      EXPECT_FALSE(has_hangul(line)) << w.path << ':' << line_number << ": " << line;
    }
  }
}

}  // namespace
}  // namespace orchard
