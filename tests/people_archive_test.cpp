// Several people's records: the JSON of the notes an archive carries, the
// person a backup names, a centre file's list of people and what is read of
// it, and what the desktop says of one. The table of cases
// (records_cases_test.cpp) brings whole files in; these reach each check.
#include "records/people_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json_read.h"
#include "core/text_catalogue.h"
#include "language.h"
#include "log_import.h"
#include "record_import_support.h"
#include "record_rules.h"
#include "records/log_import_batch.h"
#include "records/record_import_folder.h"

namespace orchard {
namespace {

namespace fs = std::filesystem;
using lumen::ListedPerson;
using lumen::PersonNote;
using lumen::ZipFault;
using lumen::json::Array;
using lumen::json::Object;
using lumen::json::Value;
using record_import_support::kKey;
using record_import_support::kSessionHeader;
using record_import_support::lines;
using record_import_support::session;
using record_import_support::stored_zip;

// decode is expected to give a value only when the whole text is one JSON value, with blanks
// allowed around it, so each refusal below is a nullopt and not a partial result. A pair of
// surrogates joins into one character, a lone one becomes the replacement character, and twenty
// nines, too many for a 64-bit integer, come back as the double 1e20.
TEST(JsonRead, ReadsStrictJsonAndNothingElse) {
  struct Case {
    std::string text;
    std::optional<Value> want;
  };
  // Arrays nested as deep as decode lets them, and one deeper.
  std::string deepest = "[]";
  // The text and the value grow in step, because the case compares one with the other. "[]" is one
  // level and the loop adds fifteen, so deepest has 16 levels and is accepted; the case that wraps
  // it once more has 17 and is refused.
  Value nested = Array{};
  for (int i = 1; i < 16; ++i) {
    deepest = "[" + deepest + "]";
    nested = Array{nested};
  }
  const std::vector<Case> cases = {
      {R"( {"a": [1, -2, 2.5, 1e2, true, false, null, "x"], "b": {}} )",
       Value(Object{{"a", Array{1, -2, 2.5, 100.0, true, false, nullptr, "x"}}, {"b", Object{}}})},
      {R"("\u00e9\ud83d\ude00\/\"\\\n")", Value("é😀/\"\\\n")},
      {R"("\ud800")", Value("\xEF\xBF\xBD")},  // a lone surrogate
      {"99999999999999999999", Value(1e20)},
      {deepest, nested},
      {"[" + deepest + "]", std::nullopt},
      {"", std::nullopt},
      {"{", std::nullopt},
      {"[1,]", std::nullopt},
      {R"({"a" 1})", std::nullopt},
      {"{a: 1}", std::nullopt},
      {"01", std::nullopt},
      {"1.", std::nullopt},
      {"-", std::nullopt},
      {"\"tab\there\"", std::nullopt},  // a control character inside a string
      {R"("\x")", std::nullopt},
      {R"("\u12")", std::nullopt},
      {"tru", std::nullopt},
      {"[1] x", std::nullopt},
      {"\"open", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lumen::json::decode(c.text), c.want);
  }
}

std::string note_with(std::string_view person) {
  // The person is pasted in as raw JSON, without quotes, so a case can pass an object, a string or
  // a number. The device fields around it are well formed, which leaves the person as the only
  // thing a case varies.
  return R"({"game": "g", "device": "iPad", "device_id": "a-tablet", "person": )" +
         std::string(person) + "}";
}

// The id decides whether there is a person at all: a missing, empty, mistyped or 65-character id,
// or one with a slash, gives nullopt. A bad name or mark costs only itself. The long name has 47
// ASCII bytes and 18 Hangul syllables of 3 bytes, 101 in all; 11 syllables are kept, which makes
// 80 bytes, and a twelfth would make 83.
TEST(PersonNote, TakesTheIdNameAndMarkThatAreFitToKeep) {
  struct Case {
    const char* name;
    std::string note;
    std::optional<PersonNote> want;
  };
  // The same id is spelled out again inside the first case's JSON, so the two must be changed
  // together. It mixes letters and digits with a hyphen, an underscore and a dot, which are all
  // fit for an id.
  const std::string id = "5f0c7a2e-1b3d_4c8e.9a41";
  const std::vector<Case> cases = {
      {"a person",
       note_with(R"({"id": "5f0c7a2e-1b3d_4c8e.9a41", "name": "김영희", "mark": "사과"})"),
       PersonNote{id, "김영희", "사과"}},
      {"no name, no mark", note_with(R"({"id": "p1", "mark": null})"), PersonNote{"p1", "", {}}},
      {"control characters dropped from the name",
       note_with(R"({"id": "p1", "name": "\u0007김\n영희\u007f"})"),
       PersonNote{"p1", "김영희", {}}},
      {"a long name cut at a whole character",
       note_with(R"({"id": "p1", "name": ")" + std::string(27, 'x') + std::string(20, 'y') +
                 "가나다라마바사아자차카타파하가나다라\"}"),
       PersonNote{
           "p1", std::string(27, 'x') + std::string(20, 'y') + "가나다라마바사아자차카", {}}},
      {"a mark that is no picture's key",
       note_with(R"({"id": "p1", "name": "a", "mark": "../사과"})"), PersonNote{"p1", "a", {}}},
      {"a mark of another type", note_with(R"({"id": "p1", "mark": 3})"), PersonNote{"p1", "", {}}},
      {"an id with a slash", note_with(R"({"id": "p/1", "name": "a"})"), std::nullopt},
      {"an empty id", note_with(R"({"id": "", "name": "a"})"), std::nullopt},
      {"an id too long", note_with(R"({"id": ")" + std::string(65, 'a') + "\"}"), std::nullopt},
      {"an id that is a number", note_with(R"({"id": 7})"), std::nullopt},
      {"no id", note_with(R"({"name": "a"})"), std::nullopt},
      {"a person that is no object", note_with(R"("김영희")"), std::nullopt},
      {"a person deeper in the note", R"({"x": {"person": {"id": "p1"}}})", std::nullopt},
      {"a note that is not JSON", R"({"device": "iPad", "person": {"id": "p1"})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lumen::backup_note(c.note).person, c.want);
  }
  EXPECT_EQ(lumen::backup_note(cases[0].note).device, "iPad") << "the device read beside it";
}

std::string person_json(std::string_view id, std::string_view folder) {
  // Both arguments go in unescaped, so a caller writes them as JSON needs them: "x\\\\y" in C++ is
  // x\\y in the JSON and x\y once decoded. The empty name and null mark match a PersonNote that
  // holds an id alone.
  return R"({"id": ")" + std::string(id) + R"(", "name": "", "mark": null, "folder": ")" +
         std::string(folder) + "\"}";
}

std::string people_json(const std::vector<std::string>& rows) {
  std::string text = R"({"game": "g", "people": [)";
  // The separator goes before each row but the first, as a trailing comma would make the list
  // unreadable.
  for (std::size_t i = 0; i < rows.size(); ++i) text += (i ? ", " : "") + rows[i];
  return text + "]}";
}

// This note names no person, so a folder holding it keeps the person its row in people.json gives.
const std::string kNote = R"({"game": "g"})";

// A row that fails a check is passed over and the rest are still read, in the order of the list.
// With rows a/1, b/1, a/2 and c/3, the second falls because folder 1 is taken and the third
// because id a is taken, leaving folders 1 and 3. A row without an id still counts when its
// folder's backup names the person.
TEST(PeopleList, ListsTheRowsWhoseFolderHoldsABackup) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    Entries entries;
    std::vector<ListedPerson> want;
  };
  const PersonNote a{"a", "", {}}, b{"b", "", {}};
  // The unfit folder names each have a backup.json at the matching path, so it is the check of the
  // name that empties that result and not a missing file.
  const std::vector<Case> cases = {
      {"two people",
       {{"people.json", people_json({person_json("a", "사람 01"), person_json("b", "사람 02")})},
        {"사람 01/backup.json", kNote},
        {"사람 02/backup.json", kNote}},
       {{"사람 01", a}, {"사람 02", b}}},
      {"folders that are no plain name",
       {{"people.json", people_json({person_json("a", "../x"), person_json("b", "x/y"),
                                     person_json("c", ".."), person_json("d", ""),
                                     person_json("e", "x\\\\y"), person_json("f", "x\\u0001")})},
        {"../x/backup.json", kNote},
        {"x/y/backup.json", kNote},
        {"../backup.json", kNote},
        {"/backup.json", kNote},
        {"x\\y/backup.json", kNote},
        {"x\x01/backup.json", kNote}},
       {}},
      {"a folder without its backup.json",
       {{"people.json", people_json({person_json("a", "사람 01")})},
        {"사람 01/" + kKey + "_sessions.csv", "x"}},
       {}},
      {"the second row of a folder, and of an id",
       {{"people.json", people_json({person_json("a", "1"), person_json("b", "1"),
                                     person_json("a", "2"), person_json("c", "3")})},
        {"1/backup.json", kNote},
        {"2/backup.json", kNote},
        {"3/backup.json", kNote}},
       {{"1", a}, {"3", PersonNote{"c", "", {}}}}},
      {"the person the folder's backup names, over the list's row",
       {{"people.json", people_json({R"({"folder": "1"})", person_json("b", "2")})},
        {"1/backup.json", note_with(R"({"id": "a", "name": "김영희", "mark": "사과"})")},
        {"2/backup.json", note_with(R"({"id": "b2", "name": "박철수"})")}},
       {{"1", PersonNote{"a", "김영희", "사과"}}, {"2", PersonNote{"b2", "박철수", {}}}}},
      {"a people.json below the top",
       {{"x/people.json", people_json({person_json("a", "1")})}, {"1/backup.json", kNote}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const lumen::ZipReader zip(lumen::bytes_source(stored_zip(c.entries)));
    EXPECT_EQ(lumen::read_people(zip), c.want);
  }
}

// Unlike a bad row, these faults end the whole reading with a ZipError. JSON that cannot be read
// and JSON without an array of people share the NotAZip fault; size has its own.
TEST(PeopleList, RefusesALargeOrUnreadableList) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    Entries entries;
    ZipFault want;
  };
  std::string long_list = people_json({person_json("a", "1")});
  // The blanks go in before the closing brace, so the list stays valid JSON and only its size, the
  // limit plus the original length, can be the reason for refusing it.
  long_list.insert(long_list.size() - 1, std::string(lumen::PEOPLE_LIST_LIMIT, ' '));
  const std::vector<Case> cases = {
      {"a people.json over its limit", {{"people.json", long_list}}, ZipFault::TooLarge},
      {"a backup.json over its limit",
       {{"people.json", people_json({person_json("a", "1")})},
        {"1/backup.json", kNote + std::string(lumen::BACKUP_NOTE_LIMIT, ' ')}},
       ZipFault::TooLarge},
      {"not JSON", {{"people.json", "people"}}, ZipFault::NotAZip},
      {"no list of people", {{"people.json", R"({"people": {"id": "a"}})"}}, ZipFault::NotAZip},
      {"a list alone", {{"people.json", "[]"}}, ZipFault::NotAZip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const lumen::ZipReader zip(lumen::bytes_source(stored_zip(c.entries)));
    try {
      lumen::read_people(zip);
      // Without this line a read_people that returned normally would pass the case, since the
      // check of the fault runs only in the handler.
      ADD_FAILURE() << "read";
    } catch (const lumen::ZipError& e) {
      EXPECT_EQ(e.fault(), c.want) << e.what();
    }
  }
}

TEST(PeopleList, PassesOverPeopleBeyondTheLimit) {
  std::vector<std::string> rows;
  // The first entry holds the place of people.json; its text is filled in after the loop, once all
  // the rows are known.
  std::vector<std::pair<std::string, std::string>> entries{{"people.json", ""}};
  // The bound is inclusive, so there is one person more than the limit. Each has an id, a folder
  // and a backup of their own, which leaves the limit as the only reason to drop one.
  for (std::size_t i = 0; i <= lumen::PEOPLE_LIMIT; ++i) {
    rows.push_back(person_json("p" + std::to_string(i), std::to_string(i)));
    entries.emplace_back(std::to_string(i) + "/backup.json", kNote);
  }
  entries[0].second = people_json(rows);
  const lumen::ZipReader zip(lumen::bytes_source(stored_zip(entries)));
  const std::vector<ListedPerson> people = lumen::read_people(zip);
  ASSERT_EQ(people.size(), lumen::PEOPLE_LIMIT);
  // The last folder kept is the limit less one, counting from 0, so it is the end of the list that
  // is cut and not its beginning.
  EXPECT_EQ(people.back().folder, std::to_string(lumen::PEOPLE_LIMIT - 1));
}

// A folder's own entries alone are read: not another folder's whose name
// begins the same, not one in a folder inside it, not the archive's top
// (not even an entry there whose name begins with the folder's).
TEST(PeopleList, AFolderIsReadAloneAndOnlyWhenListed) {
  const std::string sessions = kKey + "_sessions.csv";
  // Each log has one session with a start day of its own, so the start times in groups() tell
  // which entries were read: only May 1 may appear for folder A, though A/old, the top and "A "
  // hold logs too.
  auto log = [](const char* start) { return lines({kSessionHeader, session(start)}); };
  const std::string zip = stored_zip({
      {"people.json", people_json({person_json("a", "A"), person_json("b", "AB")})},
      {"A/backup.json", kNote},
      {"A/" + sessions, log("2026-05-01T10:00:00")},
      {"A/old/" + sessions, log("2026-05-02T10:00:00")},
      {"AB/backup.json", kNote},
      {"AB/" + sessions, log("2026-05-03T10:00:00")},
      {"C/backup.json", kNote},
      {"C/" + sessions, log("2026-05-04T10:00:00")},
      {sessions, log("2026-05-05T10:00:00")},
      {"A " + sessions, log("2026-05-06T10:00:00")},
  });
  struct Case {
    const char* folder;
    lumen::LogRefusal refusal;
    std::vector<std::string> groups;
  };
  const std::vector<Case> cases = {
      {"A", lumen::LogRefusal::None, {"2026-05-01T10:00:00"}},
      {"AB", lumen::LogRefusal::None, {"2026-05-03T10:00:00"}},
      {"C", lumen::LogRefusal::NoLogsInZip, {}},  // not listed
      {"", lumen::LogRefusal::NoLogsInZip, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // Each case gets a new batch, so groups from one folder cannot show up under the next.
    lumen::ImportBatch batch(record_rules(LOG_GAME_KEY), "");
    batch.begin_folder(lumen::bytes_source(zip), c.folder);
    // step returns true once the work is done; the outcome and the groups are read only after
    // that.
    while (!batch.step(1024)) {
    }
    EXPECT_EQ(batch.file_outcome().refusal, c.refusal) << batch.file_outcome().detail;
    EXPECT_EQ(batch.groups(), c.groups);
  }
}

// The desktop refuses the file of everyone's records, writes nothing, and
// says in its result file which file to bring instead.
TEST(PeopleList, TheDesktopRefusesACentreFileSayingWhichFileToBring) {
  record_import_support::Logs logs;
  const fs::path folder = lumen::import_dir(logs.dir.path());
  // copy_file does not create folders, so the import folder has to be there first.
  fs::create_directories(folder);
  fs::copy_file(fs::path(ORCHARD_TEST_FIXTURES) / "records" / "centre.zip",
                folder / "모든 사람.zip");
  const lumen::FolderImport result = lumen::import_waiting_files(logs.setup());
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].second.refusal, lumen::LogRefusal::ManyPeople);
  EXPECT_EQ(testing_support::read_file(logs.sessions), logs.sessions_before);
  EXPECT_EQ(testing_support::read_file(logs.pictures), logs.pictures_before);
  // The sentence is looked up by its key. Getting the key itself back would mean there is no such
  // text, and the checks after it would compare against a bare key.
  const std::string sentence = import_text("many_people");
  EXPECT_NE(sentence, "many_people") << "the game's texts have the sentence";
  EXPECT_NE(sentence.find("‘그림 파수꾼 기록 이름 날짜.zip’"), std::string::npos) << sentence;
  const std::string said = import_result_text(result, "2026-12-02 10:00");
  // The expected line is built from the same catalogue texts the program uses, with the reason
  // filled into the "refused" sentence, so a change of wording there does not break this check.
  EXPECT_NE(said.find("모든 사람.zip: " +
                      lumen::fill_text(import_text("refused"), {{"reason", sentence}})),
            std::string::npos)
      << said;
}

}  // namespace
}  // namespace orchard
