// The centre file: several people's records in one archive, made where a
// device keeps one history per person. Its first entry, people.json, lists
// them ({"game", "device", "device_id", "made_at", "people": [{"id", "name",
// "mark", "folder"}]}); each person's backup (backup.json and the logs) is
// held in a folder of its own. A centre file is never read as one backup:
// each listed folder is read on its own, as the backup it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/log_rules.h"
#include "records/zip_reader.h"

namespace lumen {

// A backup.json, and a people.json, larger than these are refused unread.
inline constexpr std::uint64_t BACKUP_NOTE_LIMIT = 64 * 1024;
inline constexpr std::uint64_t PEOPLE_LIST_LIMIT = 1 << 20;
// People listed beyond this many are passed over.
inline constexpr std::size_t PEOPLE_LIMIT = 200;

// Whether the archive whose entries these are is a centre file: it holds
// people.json at its top.
bool holds_people(const std::vector<ZipEntry>& entries);

// Whether `entry` is one of the backup held in `folder` (directly inside it).
bool in_folder(const ZipEntry& entry, std::string_view folder);

// Whether `folder` may name a person's folder: 1 to 160 bytes, neither "."
// nor "..", without a slash, a backslash or a control character.
bool person_folder_name(std::string_view folder);

struct ListedPerson {
  std::string folder;
  PersonNote person;
  bool operator==(const ListedPerson&) const = default;
};

// The people a centre file lists, in its order: each row of people.json
// whose folder is a person_folder_name that holds a backup.json, with the
// person that backup.json names (people.json's row where it names none);
// a row without a good id, and a second row of a folder or an id, is passed
// over. Throws ZipError: TooLarge for a people.json or a backup.json over
// its limit, NotAZip for a people.json that is not such a list, and as
// ZipReader::read does.
std::vector<ListedPerson> read_people(const ZipReader& zip);

}  // namespace lumen
