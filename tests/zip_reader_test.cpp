// The zip reader: entries read a piece at a time from any source, and why an
// archive is refused. Most archives here are the fixture made by Python's
// zipfile, cut short or with a byte changed; the larger ones are written
// below with zlib's deflate.
#include "records/zip_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;
using lumen::ZipEntry;
using lumen::ZipEntryStream;
using lumen::ZipError;
using lumen::ZipFault;
using lumen::ZipReader;
using testing_support::read_file;

namespace {

// Python's zipfile, deflated: backup.json, the sessions and pictures logs, README.txt.
const fs::path kFixture = fs::path(ORCHARD_TEST_FIXTURES) / "backup-deflate.zip";

std::string fixture() { return read_file(kFixture); }

ZipReader reader_of(std::string bytes) { return ZipReader(lumen::bytes_source(std::move(bytes))); }

void put16(std::string& o, unsigned v) {
  o += static_cast<char>(v & 0xFF);
  o += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& o, std::uint32_t v) {
  put16(o, v & 0xFFFF);
  put16(o, v >> 16);
}
void set32(std::string& zip, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
std::uint32_t get32(const std::string& zip, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(zip[at + i]);
  return v;
}

std::string deflated(const std::string& data) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct Item {
  std::string name, data;
  std::uint16_t method = 8;
  bool descriptor = false;  // sizes and CRC after the data, zeros in the local header
};

// An archive as zip tools write one.
std::string zip_of(const std::vector<Item>& items) {
  std::string body, dir;
  for (const Item& item : items) {
    const std::string packed = item.method == 8 ? deflated(item.data) : item.data;
    const std::uint32_t crc = lumen::crc32(item.data);
    const auto at = static_cast<std::uint32_t>(body.size());
    const unsigned flags = item.descriptor ? 8 : 0;
    put32(body, 0x04034b50);
    put16(body, 20), put16(body, flags), put16(body, item.method), put16(body, 0), put16(body, 0);
    put32(body, item.descriptor ? 0 : crc);
    put32(body, item.descriptor ? 0 : static_cast<std::uint32_t>(packed.size()));
    put32(body, item.descriptor ? 0 : static_cast<std::uint32_t>(item.data.size()));
    put16(body, static_cast<unsigned>(item.name.size())), put16(body, 0);
    body += item.name + packed;
    if (item.descriptor) {
      put32(body, 0x08074b50), put32(body, crc);
      put32(body, static_cast<std::uint32_t>(packed.size()));
      put32(body, static_cast<std::uint32_t>(item.data.size()));
    }
    put32(dir, 0x02014b50);
    put16(dir, 20), put16(dir, 20), put16(dir, flags), put16(dir, item.method);
    put16(dir, 0), put16(dir, 0);
    put32(dir, crc), put32(dir, static_cast<std::uint32_t>(packed.size()));
    put32(dir, static_cast<std::uint32_t>(item.data.size()));
    put16(dir, static_cast<unsigned>(item.name.size()));
    put16(dir, 0), put16(dir, 0), put16(dir, 0), put16(dir, 0);
    put32(dir, 0), put32(dir, at);
    dir += item.name;
  }
  std::string end;
  put32(end, 0x06054b50);
  put16(end, 0), put16(end, 0);
  put16(end, static_cast<unsigned>(items.size())), put16(end, static_cast<unsigned>(items.size()));
  put32(end, static_cast<std::uint32_t>(dir.size())),
      put32(end, static_cast<std::uint32_t>(body.size()));
  put16(end, 0);
  return body + dir + end;
}

// Log-like lines: compressible, never the same twice.
std::string log_lines(std::size_t bytes) {
  std::string text;
  for (std::uint32_t i = 0; text.size() < bytes; ++i)
    text += "orchard_44,2026-01-01T10:00:00," + std::to_string(i) + "," +
            std::to_string((i * 2654435761u) % 9973) + ",hit\r\n";
  text.resize(bytes);
  return text;
}

// Every piece of the entry with pieces of at most `max` bytes, checked for that bound.
std::string streamed(ZipEntryStream stream, std::size_t max) {
  std::string all, piece;
  while (stream.next(piece, max)) {
    EXPECT_FALSE(piece.empty());
    EXPECT_LE(piece.size(), max);
    all += piece;
  }
  EXPECT_TRUE(piece.empty());
  EXPECT_FALSE(stream.next(piece, max)) << "a whole entry stays whole";
  return all;
}

// A source over bytes that counts what is asked of it, and may come to hold
// only the first `holds_` of them (a file cut while it is read).
class CountingSource : public lumen::ZipSource {
 public:
  CountingSource(std::string bytes, std::uint64_t size) : bytes_(std::move(bytes)), size_(size) {
    holds_ = size;
  }
  std::uint64_t size() const override { return size_; }
  void read(std::uint64_t at, std::size_t n, std::string& out) override {
    EXPECT_LE(at + n, size_) << "asked for bytes beyond the end";
    if (broken_) throw ZipError(ZipFault::NotAZip, "the disk cannot be read");
    largest_ = std::max(largest_, n);
    asked_ += n;
    if (at < holds_)
      out.append(bytes_, static_cast<std::size_t>(at),
                 static_cast<std::size_t>(std::min<std::uint64_t>(n, holds_ - at)));
  }
  std::size_t largest_ = 0;
  std::uint64_t asked_ = 0;
  std::uint64_t holds_ = 0;
  bool broken_ = false;

 private:
  std::string bytes_;
  std::uint64_t size_;
};

// The fault that reading the whole archive runs into, every entry to its end.
std::optional<ZipFault> fault_of(std::string bytes, std::uint64_t limit = 1 << 20) {
  try {
    ZipReader zip = reader_of(std::move(bytes));
    for (const ZipEntry& e : zip.entries()) streamed(zip.open(e, limit), 100);
  } catch (const ZipError& e) {
    return e.fault();
  }
  return std::nullopt;
}

// Where the fixture's central directory and its entries' records begin.
std::size_t directory_at(const std::string& zip) { return get32(zip, zip.size() - 22 + 16); }
std::size_t central_record(const std::string& zip, int index) {
  std::size_t at = directory_at(zip);
  for (int i = 0; i < index; ++i)
    at += 46 + (static_cast<unsigned char>(zip[at + 28]) | static_cast<unsigned char>(zip[at + 29])
                                                               << 8);
  return at;
}

}  // namespace

TEST(ZipReader, ReadsEachEntryInPiecesOfAnySize) {
  const ZipReader zip(kFixture);
  ASSERT_EQ(zip.entries().size(), 4u);
  EXPECT_EQ(zip.entries()[0].name, "backup.json");
  EXPECT_EQ(zip.read(zip.entries()[3], 100), "not a log\n");
  for (std::size_t max :
       {std::size_t{1}, std::size_t{7}, std::size_t{100}, std::size_t{64 * 1024}}) {
    for (const ZipEntry& e : zip.entries()) {
      SCOPED_TRACE(e.name + " in pieces of " + std::to_string(max));
      const std::string all = streamed(zip.open(e, e.size), max);
      EXPECT_EQ(all.size(), e.size);
      EXPECT_EQ(lumen::crc32(all), e.crc);
      EXPECT_EQ(all, zip.read(e, e.size));
    }
  }
  EXPECT_EQ(zip.read(zip.entries()[1], 1 << 20).substr(0, 12), "game,status,");
}

TEST(ZipReader, ReadsFromAFileOrMemoryAlike) {
  const ZipReader from_file(kFixture);
  const ZipReader from_memory = reader_of(fixture());
  ASSERT_EQ(from_file.entries().size(), from_memory.entries().size());
  for (std::size_t i = 0; i < from_file.entries().size(); ++i)
    EXPECT_EQ(from_file.read(from_file.entries()[i], 1 << 20),
              from_memory.read(from_memory.entries()[i], 1 << 20));
  try {
    ZipReader missing(fs::path(ORCHARD_TEST_FIXTURES) / "no-such.zip");
    ADD_FAILURE() << "a missing file was read";
  } catch (const ZipError& e) {
    EXPECT_EQ(e.fault(), ZipFault::NotAZip);
  }
}

TEST(ZipReader, ReadsStoredDeflatedEmptyAndDescribedAfterwardEntries) {
  const std::string big = log_lines(300 * 1000);
  const std::vector<Item> items = {{"stored.csv", big, 0},
                                   {"deflated.csv", big, 8},
                                   {"empty-stored", "", 0},
                                   {"empty-deflated", "", 8},
                                   {"described-after.csv", big, 8, true},
                                   {"described-after-stored", "abc", 0, true}};
  const ZipReader zip = reader_of(zip_of(items));
  ASSERT_EQ(zip.entries().size(), items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(items[i].name);
    EXPECT_EQ(streamed(zip.open(zip.entries()[i], big.size()), 4096), items[i].data);
  }
  EXPECT_TRUE(reader_of(zip_of({})).entries().empty());
}

TEST(ZipReader, ALargeEntryIsReadAPieceAtATimeAndStopsAtTheFirstByteTooMany) {
  const std::string text = log_lines(8 << 20);
  const std::string archive = zip_of({{"pictures.csv", text}});
  {
    auto source = std::make_unique<CountingSource>(archive, archive.size());
    CountingSource& counted = *source;
    const ZipReader zip(std::move(source));
    ZipEntryStream stream = zip.open(zip.entries()[0], text.size());
    std::string piece;
    std::uint64_t got = 0;
    std::uint32_t crc = 0;
    while (stream.next(piece)) {
      ASSERT_LE(piece.size(), 64u * 1024);
      got += piece.size();
      crc = lumen::crc32(piece, crc);
    }
    EXPECT_EQ(got, text.size());
    EXPECT_EQ(crc, lumen::crc32(text));
    // The source is asked for a chunk at a time, never for the entry.
    EXPECT_LE(counted.largest_, 64u * 1024 + 22);
    EXPECT_LT(counted.asked_, archive.size() + 128 * 1024);
  }
  {
    // The directory says 100 000 bytes: the stream stops at byte 100 001,
    // having read a small part of the compressed data.
    std::string smaller = archive;
    set32(smaller, central_record(smaller, 0) + 24, 100000);
    auto source = std::make_unique<CountingSource>(smaller, smaller.size());
    CountingSource& counted = *source;
    const ZipReader zip(std::move(source));
    const std::uint64_t before = counted.asked_;
    ZipEntryStream stream = zip.open(zip.entries()[0], text.size());
    std::string piece;
    std::uint64_t got = 0;
    try {
      while (stream.next(piece, 4096)) got += piece.size();
      ADD_FAILURE() << "data longer than the directory says were read whole";
    } catch (const ZipError& e) {
      EXPECT_EQ(e.fault(), ZipFault::Torn);
    }
    EXPECT_EQ(got, 100000u - 100000u % 4096);
    EXPECT_LT(counted.asked_ - before, 256u * 1024);
    EXPECT_THROW(stream.next(piece), ZipError) << "a failed stream fails again";
  }
}

TEST(ZipReader, StreamsOfSeveralEntriesInterleaveAndOutliveTheReader) {
  std::optional<ZipReader> zip(std::in_place, kFixture);
  const std::string sessions = zip->read(zip->entries()[1], 1 << 20);
  const std::string pictures = zip->read(zip->entries()[2], 1 << 20);
  ZipEntryStream a = zip->open(zip->entries()[1], 1 << 20);
  ZipEntryStream b = zip->open(zip->entries()[2], 1 << 20);
  ZipEntryStream a_again = zip->open(zip->entries()[1], 1 << 20);
  zip.reset();
  std::string got_a, got_b, got_a_again, piece;
  bool more_a = true, more_b = true;
  while (more_a || more_b) {
    if (more_a && (more_a = a.next(piece, 13))) got_a += piece;
    if (more_b && (more_b = b.next(piece, 29))) got_b += piece;
    if (a_again.next(piece, 5)) got_a_again += piece;
  }
  ZipEntryStream moved = std::move(a_again);
  while (moved.next(piece, 5)) got_a_again += piece;
  EXPECT_EQ(got_a, sessions);
  EXPECT_EQ(got_b, pictures);
  EXPECT_EQ(got_a_again, sessions);
}

// A download that stopped leaves the first part of the archive: every such
// part of the fixture is Torn, never read as an archive or as something else.
TEST(ZipReader, EveryCutOfARealArchiveIsTorn) {
  const std::string zip = fixture();
  for (std::size_t cut = 4; cut < zip.size(); ++cut) {
    SCOPED_TRACE("cut to " + std::to_string(cut) + " bytes");
    EXPECT_EQ(fault_of(zip.substr(0, cut)), ZipFault::Torn);
    if (HasFailure()) break;
  }
  // Cut while it is read: the source comes to hold fewer bytes than it says.
  const std::string text = log_lines(200000);
  const std::string archive = zip_of({{"stored.csv", text, 0}, {"deflated.csv", text, 8}});
  for (std::size_t entry = 0; entry < 2; ++entry) {
    auto source = std::make_unique<CountingSource>(archive, archive.size());
    CountingSource& counted = *source;
    const ZipReader zip(std::move(source));
    const ZipEntry& e = zip.entries()[entry];
    counted.holds_ = e.local_header_at + 30 + e.name.size() + e.compressed_size / 2;
    try {
      streamed(zip.open(e, text.size()), 4096);
      ADD_FAILURE() << e.name << " was read whole from half of it";
    } catch (const ZipError& error) {
      EXPECT_EQ(error.fault(), ZipFault::Torn) << e.name;
    }
  }
}

// A source that fails while an entry is read: the stream says so, and does
// not go on when the source reads again, as bytes may have been lost.
TEST(ZipReader, AStreamWhoseSourceFailedStaysFailed) {
  const std::string text = log_lines(1 << 20);
  const std::string archive = zip_of({{"deflated.csv", text, 8}, {"stored.csv", text, 0}});
  for (std::size_t entry = 0; entry < 2; ++entry) {
    auto source = std::make_unique<CountingSource>(archive, archive.size());
    CountingSource& counted = *source;
    const ZipReader zip(std::move(source));
    ZipEntryStream stream = zip.open(zip.entries()[entry], text.size());
    std::string piece;
    ASSERT_TRUE(stream.next(piece));
    counted.broken_ = true;
    try {
      while (stream.next(piece)) {
      }
      ADD_FAILURE() << "read through a broken source";
    } catch (const ZipError& e) {
      EXPECT_EQ(e.fault(), ZipFault::NotAZip);
    }
    counted.broken_ = false;
    EXPECT_THROW(stream.next(piece), ZipError) << zip.entries()[entry].name;
    EXPECT_EQ(zip.read(zip.entries()[entry], text.size()), text) << "the archive itself reads on";
  }
}

// One byte of an entry's data changed: the entry is refused as Torn, or, where
// the byte holds no data (bits after the end), reads as before.
TEST(ZipReader, AChangedByteOfAnEntrysDataIsTorn) {
  const std::string zip = fixture();
  const ZipReader whole = reader_of(zip);
  const ZipEntry& pictures = whole.entries()[2];
  const std::string expected = whole.read(pictures, 1 << 20);
  const std::size_t data_at = pictures.local_header_at + 30 + pictures.name.size();
  std::size_t torn = 0;
  for (std::size_t at = data_at; at < data_at + pictures.compressed_size; ++at) {
    std::string changed = zip;
    changed[at] = static_cast<char>(changed[at] ^ 0x10);
    const ZipReader reader = reader_of(changed);
    try {
      EXPECT_EQ(streamed(reader.open(reader.entries()[2], 1 << 20), 64), expected) << "byte " << at;
    } catch (const ZipError& e) {
      EXPECT_EQ(e.fault(), ZipFault::Torn) << "byte " << at << ": " << e.what();
      ++torn;
    }
  }
  EXPECT_GE(torn, pictures.compressed_size - 1);
}

TEST(ZipReader, SaysWhyAnArchiveIsRefused) {
  const std::string zip = fixture();
  const std::size_t dir = directory_at(zip);
  const std::size_t end = zip.size() - 22;
  const std::size_t sessions = central_record(zip, 1);
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
    std::optional<ZipFault> fault;
    std::uint64_t limit = 1 << 20;
  };
  const std::vector<Case> cases = {
      {"the fixture as it is", [](std::string&) {}, std::nullopt},
      {"plain text", [](std::string& z) { z = "game,status\r\norchard_44,ended\r\n"; },
       ZipFault::NotAZip},
      {"an empty file", [](std::string& z) { z.clear(); }, ZipFault::NotAZip},
      {"the first three bytes", [](std::string& z) { z.resize(3); }, ZipFault::NotAZip},
      {"the local header's mark alone", [](std::string& z) { z.resize(4); }, ZipFault::Torn},
      {"another file's start before the end record",
       [](std::string& z) {
         z.replace(0, 4, "%PDF");
         z.resize(z.size() - 1);
       },
       ZipFault::NotAZip},
      {"a CRC in the directory changed",
       [&](std::string& z) { set32(z, sessions + 16, get32(z, sessions + 16) ^ 1); },
       ZipFault::Torn},
      {"a size in the directory one byte smaller",
       [&](std::string& z) { set32(z, sessions + 24, get32(z, sessions + 24) - 1); },
       ZipFault::Torn},
      {"a size in the directory one byte larger",
       [&](std::string& z) { set32(z, sessions + 24, get32(z, sessions + 24) + 1); },
       ZipFault::Torn},
      {"a compressed size one byte smaller",
       [&](std::string& z) { set32(z, sessions + 20, get32(z, sessions + 20) - 1); },
       ZipFault::Torn},
      {"a compressed size one byte larger",
       [&](std::string& z) { set32(z, sessions + 20, get32(z, sessions + 20) + 1); },
       ZipFault::Torn},
      {"a size deflate cannot reach", [&](std::string& z) { set32(z, sessions + 24, 300u << 20); },
       ZipFault::Torn, 400u << 20},
      {"an entry placed beyond the end",
       [&](std::string& z) { set32(z, sessions + 42, static_cast<std::uint32_t>(dir)); },
       ZipFault::Torn},
      {"the directory placed beyond the end",
       [&](std::string& z) { set32(z, end + 16, static_cast<std::uint32_t>(dir + 1)); },
       ZipFault::Torn},
      {"a local header's mark damaged", [&](std::string& z) { z[get32(z, sessions + 42)] = 'X'; },
       ZipFault::NotAZip},
      {"a directory record's mark damaged", [&](std::string& z) { z[sessions] = 'X'; },
       ZipFault::NotAZip},
      {"an entry compressed with bzip2", [&](std::string& z) { z[sessions + 10] = 12; },
       ZipFault::Unsupported},
      {"an encrypted entry", [&](std::string& z) { z[sessions + 8] = 1; }, ZipFault::Unsupported},
      {"a zip64 entry count", [&](std::string& z) { set32(z, end + 8, 0xFFFFFFFF); },
       ZipFault::Unsupported},
      {"a zip64 entry size", [&](std::string& z) { set32(z, sessions + 24, 0xFFFFFFFF); },
       ZipFault::Unsupported},
      {"an entry over the limit", [](std::string&) {}, ZipFault::TooLarge, 300},
  };
  for (const Case& c : cases) {
    std::string changed = zip;
    c.change(changed);
    EXPECT_EQ(fault_of(changed, c.limit), c.fault) << c.what;
  }
  // A method not read leaves the entry unreadable and the others readable.
  std::string bzip2 = zip;
  bzip2[sessions + 10] = 12;
  const ZipReader reader = reader_of(bzip2);
  EXPECT_FALSE(reader.entries()[1].readable());
  EXPECT_TRUE(reader.entries()[2].readable());
  EXPECT_EQ(reader.read(reader.entries()[2], 1 << 20).size(), reader.entries()[2].size);
}
