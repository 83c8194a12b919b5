// Any bytes read as a zip archive: the reader refuses what it cannot read
// (ZipError), never reads outside the archive or allocates past its limit,
// and an entry it hands out has the size and the CRC the archive gives.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zip_reader_fuzz_" + std::to_string(getpid()));
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    lumen::ZipReader zip(file);
    for (const lumen::ZipEntry& entry : zip.entries()) {
      try {
        const std::string bytes = zip.read(entry, 1 << 20);
        if (bytes.size() != entry.size || lumen::crc32(bytes) != entry.crc) std::abort();
      } catch (const lumen::ZipError&) {
      }
    }
  } catch (const lumen::ZipError&) {
  }
  return 0;
}
