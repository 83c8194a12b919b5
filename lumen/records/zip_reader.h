// Reading the entries of a zip archive: its central directory, and an
// entry's bytes, stored or deflated (zlib's inflate), a piece at a time, from
// any source of bytes, checked against the sizes and the CRC the directory
// gives as they pass. Other methods, encrypted entries and zip64 archives
// are refused. Memory follows the piece, never the entry or the archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumen {

// Why an archive, or an entry of it, is refused.
enum class ZipFault {
  NotAZip,      // not a zip archive, or damaged in a way that is none of the below
  Torn,         // not saved whole: cut short, or an entry's data differ from the directory's
  Unsupported,  // zip64, encryption, or a method other than stored and deflated
  TooLarge,     // an entry larger than the caller's limit
};

// The archive cannot be read, or an entry cannot be taken out of it.
class ZipError : public std::runtime_error {
 public:
  ZipError(ZipFault fault, const std::string& what) : std::runtime_error(what), fault_(fault) {}
  explicit ZipError(const std::string& what) : ZipError(ZipFault::NotAZip, what) {}
  ZipFault fault() const noexcept { return fault_; }

 private:
  ZipFault fault_;
};

// Where an archive's bytes come from. Reads may come in any order.
class ZipSource {
 public:
  virtual ~ZipSource() = default;
  virtual std::uint64_t size() const = 0;
  // Appends bytes [at, at+n) to `out` (fewer only at the end); throws
  // ZipError when it cannot read.
  virtual void read(std::uint64_t at, std::size_t n, std::string& out) = 0;
};

// A file's bytes, read as they are asked for. Throws ZipError (NotAZip) when
// the file cannot be opened or measured.
std::unique_ptr<ZipSource> file_source(const std::filesystem::path& path);
// Bytes held in memory.
std::unique_ptr<ZipSource> bytes_source(std::string bytes);

struct ZipEntry {
  std::string name;          // as stored (UTF-8 in the archives read here)
  std::uint16_t method = 0;  // 0 stored, 8 deflated
  std::uint16_t flags = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;  // uncompressed
  std::uint64_t local_header_at = 0;

  bool is_folder() const { return !name.empty() && name.back() == '/'; }
  // Stored or deflated, not encrypted: ZipReader::open can take it out.
  bool readable() const { return (method == 0 || method == 8) && (flags & 1) == 0; }
};

// Whether `start` (a file's first bytes) begins the way a zip archive does.
bool looks_like_zip(std::string_view start);

// One entry's uncompressed bytes, a piece at a time. It keeps the archive's
// source alive: it may be read while other entries' streams are, and after
// the reader that opened it is gone (not from two threads at once).
class ZipEntryStream {
 public:
  ZipEntryStream(ZipEntryStream&&) noexcept;
  ZipEntryStream& operator=(ZipEntryStream&&) noexcept;
  ~ZipEntryStream();

  // The next piece of uncompressed bytes (at most `max` bytes, at least one)
  // into `piece`; false, with `piece` empty, once the entry is whole. Throws
  // ZipError: Torn when the data are damaged, end early, or come out longer
  // than the directory's size (seen at the first byte too many), and, with
  // the piece that ends the entry, when the size or the CRC-32 differ from
  // the directory's. After a throw it throws the same again.
  bool next(std::string& piece, std::size_t max = 64 * 1024);

  const ZipEntry& entry() const;

 private:
  friend class ZipReader;
  struct State;
  explicit ZipEntryStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// An open archive.
class ZipReader {
 public:
  // Reads the central directory. Throws ZipError when `path` is no zip
  // archive (NotAZip), was cut short or its directory or an entry lies
  // beyond its end (Torn), or is a zip64 archive (Unsupported).
  explicit ZipReader(const std::filesystem::path& path);
  explicit ZipReader(std::unique_ptr<ZipSource> source);

  const std::vector<ZipEntry>& entries() const { return entries_; }

  // A stream of the entry's uncompressed bytes. Throws ZipError: Unsupported
  // when it is not readable(), TooLarge when its size is over `limit`, Torn
  // when its data cannot be what the directory says or lie beyond the end,
  // NotAZip when its local header is damaged.
  ZipEntryStream open(const ZipEntry& entry, std::uint64_t limit) const;

  // The entry's uncompressed bytes, whole: open() read to its end.
  std::string read(const ZipEntry& entry, std::uint64_t limit) const;

 private:
  std::shared_ptr<ZipSource> source_;
  std::vector<ZipEntry> entries_;
};

// The CRC-32 of zip and PNG (polynomial 0xEDB88320), continued from `crc`.
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0);

}  // namespace lumen
