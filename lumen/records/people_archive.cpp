/*
 * Turns a centre file's list into people paired with their backup folders, and holds the name
 * tests that go with it. read_people finds entries by exact name, decodes the list, then checks
 * each row against the folder rule, the archive's entries and the rows already accepted.
 */
#include "records/people_archive.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "core/json_read.h"

namespace lumen {

namespace {

constexpr std::string_view kPeopleList = "people.json";
constexpr std::string_view kNote = "backup.json";

const ZipEntry* entry_named(const std::vector<ZipEntry>& entries, std::string_view name) {
  for (const ZipEntry& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

}  // namespace

bool holds_people(const std::vector<ZipEntry>& entries) {
  return entry_named(entries, kPeopleList) != nullptr;
}

bool in_folder(const ZipEntry& entry, std::string_view folder) {
  const std::string_view name = entry.name;
  // With folder "ann", "ann/log.csv" passes and "ann/x/log.csv" fails on its second slash; "ann/"
  // fails the size test, which also keeps the index below in range.
  return name.size() > folder.size() + 1 && name.starts_with(folder) &&
         name[folder.size()] == '/' && name.find('/', folder.size() + 1) == std::string_view::npos;
}

bool person_folder_name(std::string_view folder) {
  if (folder.empty() || folder.size() > 160 || folder == "." || folder == "..") return false;
  return std::none_of(folder.begin(), folder.end(), [](char c) {
    // Without the cast, bytes from 0x80 up, as in UTF-8 names, would be negative where char is
    // signed and count as control characters.
    return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

std::vector<ListedPerson> read_people(const ZipReader& zip) {
  const std::vector<ZipEntry>& entries = zip.entries();
  std::vector<ListedPerson> out;
  const ZipEntry* list = entry_named(entries, kPeopleList);
  if (!list) return out;
  const std::optional<json::Value> doc = json::decode(zip.read(*list, PEOPLE_LIST_LIMIT));
  const json::Value* people = doc ? json::member(*doc, "people") : nullptr;
  const json::Array* rows = people ? std::get_if<json::Array>(&people->data) : nullptr;
  if (!rows) throw ZipError(ZipFault::NotAZip, "people.json: not a list of people");
  std::unordered_set<std::string> folders, ids;
  for (const json::Value& row : *rows) {
    // Counts accepted people, so rows passed over use up none of the limit.
    if (out.size() == PEOPLE_LIMIT) break;
    const std::string* folder = json::string_member(row, "folder");
    if (!folder || !person_folder_name(*folder) || folders.contains(*folder)) continue;
    const ZipEntry* note = entry_named(entries, *folder + "/" + std::string(kNote));
    if (!note) continue;
    std::optional<PersonNote> person = backup_note(zip.read(*note, BACKUP_NOTE_LIMIT)).person;
    if (!person) person = person_note(row);
    if (!person || ids.contains(person->id)) continue;
    // Recorded only on acceptance: a row dropped for its id leaves its folder free for a later
    // row.
    folders.insert(*folder);
    ids.insert(person->id);
    out.push_back({*folder, std::move(*person)});
  }
  return out;
}

}  // namespace lumen
