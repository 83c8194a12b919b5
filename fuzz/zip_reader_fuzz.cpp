// Any bytes read as a zip archive: the reader refuses what it cannot read
// (ZipError, with one of its faults), never asks its source for bytes
// outside the archive or for more than a chunk at a time, and hands out an
// entry, a piece at a time, only with the size and the CRC the archive gives
// and pieces no larger than asked; read() agrees with the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/zip_reader.h"

namespace {

class CheckedSource : public lumen::ZipSource {
 public:
  explicit CheckedSource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  void read(std::uint64_t at, std::size_t n, std::string& out) override {
    // The directory and the compressed data are read in chunks of 64 KiB; a
    // directory record takes at most 46 + 3 * 65535 bytes.
    if (at > bytes_.size() || n > bytes_.size() - at || n > 256 * 1024) std::abort();
    out.append(bytes_, static_cast<std::size_t>(at), n);
  }

 private:
  std::string bytes_;
};

bool known(lumen::ZipFault fault) {
  switch (fault) {
    case lumen::ZipFault::NotAZip:
    case lumen::ZipFault::Torn:
    case lumen::ZipFault::Unsupported:
    case lumen::ZipFault::TooLarge: return true;
  }
  return false;
}

// The entry streamed in pieces of at most `max` bytes, or nullopt when refused.
std::optional<std::string> streamed(const lumen::ZipReader& zip, const lumen::ZipEntry& entry,
                                    std::size_t max) {
  try {
    lumen::ZipEntryStream stream = zip.open(entry, 1 << 20);
    std::string all, piece;
    while (stream.next(piece, max)) {
      if (piece.empty() || piece.size() > max || all.size() + piece.size() > entry.size)
        std::abort();
      all += piece;
    }
    if (!piece.empty() || stream.next(piece, max)) std::abort();
    if (all.size() != entry.size || lumen::crc32(all) != entry.crc) std::abort();
    return all;
  } catch (const lumen::ZipError& e) {
    if (!known(e.fault())) std::abort();
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The pieces' size comes from the input too.
  const std::size_t max = size == 0 ? 1 : 1 + static_cast<std::uint8_t>(bytes[0]) % 97;
  try {
    const lumen::ZipReader zip(std::make_unique<CheckedSource>(bytes));
    for (const lumen::ZipEntry& entry : zip.entries()) {
      const std::optional<std::string> got = streamed(zip, entry, max);
      std::optional<std::string> whole;
      try {
        whole = zip.read(entry, 1 << 20);
      } catch (const lumen::ZipError& e) {
        if (!known(e.fault())) std::abort();
      }
      if (got != whole) std::abort();
    }
  } catch (const lumen::ZipError& e) {
    if (!known(e.fault())) std::abort();
  }
  return 0;
}
