// Records brought into a store of chunks (the browser's log store): the
// files read a step at a time by the logs' rules (log_rules), each file's
// rows held until the whole file was found good, and then, a session's
// start at a time, the rows the store lacks made into chunks. The store's
// own rows are told to it as they are read, so what it hands out is only
// what the store does not hold; told them again inside the transaction that
// writes, it keeps each row once however many windows bring in what.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "records/log_rules.h"
#include "records/people_archive.h"
#include "records/zip_reader.h"

namespace lumen {

// What the desktop's import and this one read an archive by: whether an
// entry is a backup's note (backup.json), and why an archive is refused.
bool is_backup_note(const ZipEntry& entry);
LogRefusal refusal_of(ZipFault fault);

class ImportBatch {
 public:
  ImportBatch(LogRules rules, std::string own_device_id);
  ~ImportBatch();
  ImportBatch(const ImportBatch&) = delete;
  ImportBatch& operator=(const ImportBatch&) = delete;

  // What one file gave.
  struct FileOutcome {
    LogRefusal refusal = LogRefusal::None;
    std::string detail;
    std::size_t skipped = 0;           // rows that cannot be read
    std::string device;                // a backup's device text
    std::optional<PersonNote> person;  // a person's backup: whose records
  };

  // Starts reading a file (a CSV log or an archive of them) from `source`.
  // A centre file is refused (ManyPeople), its people listed in people().
  void begin_file(std::unique_ptr<ZipSource> source);
  // Starts reading the backup that the centre file `source` holds in
  // `folder` (its entries alone), one of those people() lists; an archive
  // that lists no such folder is refused (NoLogsInZip), unread.
  void begin_folder(std::unique_ptr<ZipSource> source, std::string folder);
  // Reads on, about `budget` bytes; true once the file is read (or refused),
  // its outcome then in file_outcome(). Never throws.
  bool step(std::size_t budget);
  const FileOutcome& file_outcome() const { return outcome_; }
  // The people of the centre file read last (read_people); none for any
  // other file.
  const std::vector<ListedPerson>& people() const { return people_; }

  // The sessions' starts (groups) whose rows wait, in order.
  std::vector<std::string> groups() const;
  // Rows the store holds: a chunk's text (records of the log of `kind`,
  // without a header).
  void known(std::string_view kind, std::string_view text);

  struct Chunk {
    std::string kind;                   // the log
    std::string session;                // the group the rows belong to
    std::string uid;                    // made of what it holds: the same rows give the same uid
    std::string text;                   // records, each with CR LF
    std::optional<std::string> origin;  // a session row's device, when brought from another
    std::size_t rows = 0;
    // A picture chunk of a session whose rows the store held none of.
    bool first_rows = false;
  };
  // The rows of `group` the store lacks (as far as known() told), as chunks:
  // each session row a chunk, the other logs' rows a chunk per log. They are
  // known from then on. Counts what it hands out and what was there.
  std::vector<Chunk> take_group(const std::string& group);

  struct Counts {
    std::size_t sessions_added = 0;
    std::size_t sessions_there = 0;
    std::size_t rows_added = 0;
    std::size_t rows_there = 0;
  };
  const Counts& counts() const { return counts_; }

 private:
  struct Reading;
  struct Group {
    struct Session {
      std::string record;
      RowKey id;
      std::string key;
      std::optional<std::string> origin;
    };
    std::vector<Session> sessions;
    std::map<std::size_t, std::string> rows;  // by log: records, each with CR LF
  };

  void finish_file();
  void refuse(LogRefusal why, std::string detail);
  const LogShape* shape_of(std::string_view kind) const;

  LogRules rules_;
  std::string own_device_id_;
  std::unique_ptr<Reading> reading_;
  FileOutcome outcome_;
  std::vector<ListedPerson> people_;
  std::map<std::string, Group> groups_;
  KnownRows known_;
  // Devices of sessions named by the origins files read so far.
  std::map<std::string, std::string> origins_;
  std::unordered_set<std::string> groups_with_rows_;  // groups the store holds non-session rows of
  Counts counts_;
};

}  // namespace lumen
