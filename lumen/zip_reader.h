// Reading the entries of a zip archive: its central directory, and an
// entry's bytes, stored or deflated (stb's inflater), checked against the
// sizes and the CRC the archive gives. Other methods, encrypted entries and
// zip64 archives are refused. Sizes are checked before anything is allocated.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumen {

// The archive cannot be read, or an entry cannot be taken out of it.
class ZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ZipEntry {
  std::string name;          // as stored (UTF-8 in the archives read here)
  std::uint16_t method = 0;  // 0 stored, 8 deflated
  std::uint16_t flags = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;  // uncompressed
  std::uint64_t local_header_at = 0;

  bool is_folder() const { return !name.empty() && name.back() == '/'; }
  // Stored or deflated, not encrypted: read_entry can take it out.
  bool readable() const { return (method == 0 || method == 8) && (flags & 1) == 0; }
};

// Whether `start` (a file's first bytes) begins the way a zip archive does.
bool looks_like_zip(std::string_view start);

// An open archive.
class ZipReader {
 public:
  // Reads the central directory. Throws ZipError when `path` is no zip
  // archive or its directory does not fit in it.
  explicit ZipReader(const std::filesystem::path& path);

  const std::vector<ZipEntry>& entries() const { return entries_; }

  // The entry's uncompressed bytes. Throws ZipError when it is larger than
  // `limit` (checked before reading), is not readable(), or its data are
  // damaged (sizes or CRC differ).
  std::string read(const ZipEntry& entry, std::uint64_t limit);

 private:
  std::ifstream in_;
  std::uint64_t file_size_ = 0;
  std::vector<ZipEntry> entries_;
};

// The CRC-32 of zip and PNG (polynomial 0xEDB88320), continued from `crc`.
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0);

}  // namespace lumen
