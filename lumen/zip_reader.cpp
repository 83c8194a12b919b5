#include "zip_reader.h"

#include <algorithm>
#include <array>
#include <limits>

// Only the inflater of stb_image is used; its functions stay in this file.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#include <stb_image.h>  // a system header: its unused parts raise no warning

namespace lumen {
namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kMaxComment = 0xFFFF;

std::uint16_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::uint32_t u32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(u16(b, at)) |
         (static_cast<std::uint32_t>(u16(b, at + 2)) << 16);
}

}  // namespace

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (char ch : bytes) crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool looks_like_zip(std::string_view start) {
  // An archive begins with its first entry, or, empty, with its end record.
  return start.size() >= 4 && (u32(start, 0) == kLocalHeader || u32(start, 0) == kEndOfDirectory);
}

ZipReader::ZipReader(const std::filesystem::path& path) : in_(path, std::ios::binary) {
  if (!in_) throw ZipError("cannot open the archive");
  in_.seekg(0, std::ios::end);
  const auto end = in_.tellg();
  if (end < 0) throw ZipError("cannot measure the archive");
  file_size_ = static_cast<std::uint64_t>(end);
  if (file_size_ < kEndSize) throw ZipError("too short for a zip archive");

  // The end record lies in the last 22 bytes plus at most a 64 KiB comment.
  const std::uint64_t tail_size = std::min<std::uint64_t>(file_size_, kEndSize + kMaxComment);
  std::string tail(static_cast<std::size_t>(tail_size), '\0');
  in_.seekg(static_cast<std::streamoff>(file_size_ - tail_size));
  if (!in_.read(tail.data(), static_cast<std::streamsize>(tail.size())))
    throw ZipError("cannot read the archive");
  std::size_t at = std::string_view::npos;
  for (std::size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
    if (u32(tail, i) == kEndOfDirectory && i + kEndSize + u16(tail, i + 20) == tail.size()) {
      at = i;
      break;
    }
  }
  if (at == std::string_view::npos) throw ZipError("no zip directory");
  const std::uint16_t count = u16(tail, at + 10);
  const std::uint32_t dir_size = u32(tail, at + 12);
  const std::uint32_t dir_at = u32(tail, at + 16);
  if (count == 0xFFFF || dir_size == 0xFFFFFFFF || dir_at == 0xFFFFFFFF)
    throw ZipError("zip64 archives are not read");
  const std::uint64_t end_at = file_size_ - tail_size + at;
  if (static_cast<std::uint64_t>(dir_at) + dir_size > end_at)
    throw ZipError("the zip directory lies outside the archive");

  std::string dir(dir_size, '\0');
  in_.seekg(dir_at);
  if (!in_.read(dir.data(), static_cast<std::streamsize>(dir.size())))
    throw ZipError("cannot read the zip directory");
  std::size_t p = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    if (p + 46 > dir.size() || u32(dir, p) != kCentralHeader)
      throw ZipError("a damaged zip directory");
    ZipEntry e;
    e.flags = u16(dir, p + 8);
    e.method = u16(dir, p + 10);
    e.crc = u32(dir, p + 16);
    e.compressed_size = u32(dir, p + 20);
    e.size = u32(dir, p + 24);
    const std::size_t name_len = u16(dir, p + 28);
    const std::size_t extra_len = u16(dir, p + 30);
    const std::size_t comment_len = u16(dir, p + 32);
    e.local_header_at = u32(dir, p + 42);
    if (p + 46 + name_len + extra_len + comment_len > dir.size())
      throw ZipError("a damaged zip directory");
    e.name = dir.substr(p + 46, name_len);
    if (e.compressed_size == 0xFFFFFFFF || e.size == 0xFFFFFFFF || e.local_header_at == 0xFFFFFFFF)
      throw ZipError("zip64 archives are not read");
    if (e.local_header_at + 30 + e.compressed_size > dir_at)
      throw ZipError("an entry lies outside the archive");
    entries_.push_back(std::move(e));
    p += 46 + name_len + extra_len + comment_len;
  }
}

std::string ZipReader::read(const ZipEntry& e, std::uint64_t limit) {
  if (!e.readable()) throw ZipError("the entry's compression is not read: " + e.name);
  if (e.size > limit) throw ZipError("the entry is too large: " + e.name);
  // Stored data are as large as the entry; deflate never grows data more than
  // about a thousand times.
  if ((e.method == 0 && e.compressed_size != e.size) ||
      (e.method == 8 && e.size / 1032 > e.compressed_size + 1))
    throw ZipError("the entry's sizes do not agree: " + e.name);
  std::string header(30, '\0');
  in_.clear();
  in_.seekg(static_cast<std::streamoff>(e.local_header_at));
  if (!in_.read(header.data(), 30) || u32(header, 0) != kLocalHeader)
    throw ZipError("a damaged entry: " + e.name);
  const std::uint64_t data_at = e.local_header_at + 30 + u16(header, 26) + u16(header, 28);
  if (data_at + e.compressed_size > file_size_) throw ZipError("a damaged entry: " + e.name);

  std::string packed(static_cast<std::size_t>(e.compressed_size), '\0');
  in_.seekg(static_cast<std::streamoff>(data_at));
  if (!packed.empty() && !in_.read(packed.data(), static_cast<std::streamsize>(packed.size())))
    throw ZipError("cannot read the entry: " + e.name);
  std::string out;
  if (e.method == 0) {
    out = std::move(packed);
  } else {
    if (packed.size() + 16 > static_cast<std::size_t>(std::numeric_limits<int>::max()))
      throw ZipError("the entry is too large: " + e.name);
    out.assign(static_cast<std::size_t>(e.size), '\0');
    // The inflater reads a few bytes ahead of the bits it uses, as a zlib
    // stream's checksum would let it; zeros stand in for them here. (Data cut
    // short come out short or wrong, which the size and the CRC catch.)
    packed.append(16, '\0');
    // A buffer of the stated size that the inflater cannot grow: data that
    // would inflate to more fail here rather than fill the memory.
    const int got = stbi_zlib_decode_noheader_buffer(
        out.data(), static_cast<int>(out.size()), packed.data(), static_cast<int>(packed.size()));
    if (got < 0 || static_cast<std::uint64_t>(got) != e.size)
      throw ZipError("the entry's data are damaged: " + e.name);
  }
  if (crc32(out) != e.crc) throw ZipError("the entry's data are damaged: " + e.name);
  return out;
}

}  // namespace lumen
