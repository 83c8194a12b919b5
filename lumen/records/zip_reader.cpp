/*
 * Parses a zip archive's directory into a list of entries, then hands out an entry's bytes in
 * pieces, inflating them where needed. The ZipReader constructor finds the end record in the
 * file's tail, follows it to the central directory and fills entries_. open() checks one entry
 * against its local header and sets up a ZipEntryStream, whose next() moves bytes from the source,
 * through zlib when deflated, into the caller's piece. Reader and streams share one source, but
 * each stream keeps its own position. Total length and CRC are settled only at the end, so earlier
 * pieces reach the caller before that check.
 */
#include "records/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <new>
#include <optional>
#include <utility>

namespace lumen {
namespace {

// Signatures are compared as little-endian numbers: 0x04034b50 is the bytes 50 4B 03 04 in the
// file.
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
// The fixed parts of the three records; names, extra fields and comments follow them and are not
// counted here.
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kMaxComment = 0xFFFF;
// How much of the source is asked for at once: compressed data, the directory.
constexpr std::size_t kChunk = 64 * 1024;
// Deflate never makes data smaller than about a thousandth of their size.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// Needs at + 2 <= b.size(), which callers ensure. The casts through unsigned char keep bytes from
// 0x80 up from being sign-extended; the bytes 34 12 give 0x1234.
std::uint16_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::uint32_t u32(std::string_view b, std::size_t at) {
  // The high half is widened before the shift, because a 16-bit value would be promoted to int and
  // 0x8000 << 16 does not fit there.
  return static_cast<std::uint32_t>(u16(b, at)) |
         (static_cast<std::uint32_t>(u16(b, at + 2)) << 16);
}

[[noreturn]] void fail(ZipFault fault, const std::string& why) { throw ZipError(fault, why); }

class FileSource : public ZipSource {
 public:
  explicit FileSource(const std::filesystem::path& path) : in_(path, std::ios::binary) {
    if (!in_) fail(ZipFault::NotAZip, "cannot open the archive");
    in_.seekg(0, std::ios::end);
    const auto end = in_.tellg();
    if (end < 0) fail(ZipFault::NotAZip, "cannot measure the archive");
    // Measured once: read() clamps to this length even if the file grows later.
    size_ = static_cast<std::uint64_t>(end);
  }
  std::uint64_t size() const override { return size_; }
  void read(std::uint64_t at, std::size_t n, std::string& out) override {
    // This test also keeps size_ - at below from wrapping around.
    if (at >= size_ || n == 0) return;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - at));
    // An earlier short read leaves the stream's fail bit set, and seekg would then do nothing.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(at));
    const std::size_t old = out.size();
    out.resize(old + n);
    in_.read(out.data() + old, static_cast<std::streamsize>(n));
    const auto got = static_cast<std::size_t>(std::max<std::streamsize>(in_.gcount(), 0));
    out.resize(old + got);
    // Only a broken stream throws here. A plain short read just leaves `out` shorter than asked,
    // and the callers compare lengths to notice it.
    if (got < n && in_.bad()) fail(ZipFault::NotAZip, "cannot read the archive");
  }

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

class BytesSource : public ZipSource {
 public:
  explicit BytesSource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  void read(std::uint64_t at, std::size_t n, std::string& out) override {
    // append() cuts n to what is left, but throws std::out_of_range when `at` lies past the end,
    // hence the test.
    if (at < bytes_.size()) out.append(bytes_, static_cast<std::size_t>(at), n);
  }

 private:
  std::string bytes_;
};

// The bytes [at, end) of a source read front to back, a chunk at a time.
class Cursor {
 public:
  Cursor(ZipSource& source, std::uint64_t at, std::uint64_t end)
      : source_(source), at_(at), end_(end) {}
  // The next `n` bytes, or nullopt when the span ends before them.
  std::optional<std::string_view> take(std::size_t n) {
    // The view returned points into buf_, and a later take() may erase or reallocate it, so a view
    // holds only until the next call. pos_ never passes buf_.size(), so the subtraction cannot
    // wrap.
    if (buf_.size() - pos_ < n) {
      buf_.erase(0, pos_);
      pos_ = 0;
      const std::size_t missing = n - buf_.size();
      // Compared with what is left of the span instead of adding to at_, so nothing can overflow;
      // at_ never passes end_ because `ask` is clamped.
      if (missing > end_ - at_) return std::nullopt;
      // With 10 bytes left over and n = 46, 36 are missing, but a whole chunk is asked for, or the
      // rest of the span if that is less.
      const auto ask =
          static_cast<std::size_t>(std::min<std::uint64_t>(std::max(missing, kChunk), end_ - at_));
      const std::size_t had = buf_.size();
      source_.read(at_, ask, buf_);
      if (buf_.size() != had + ask) fail(ZipFault::Torn, "the archive ends before its directory");
      at_ += ask;
    }
    const std::string_view got = std::string_view(buf_).substr(pos_, n);
    pos_ += n;
    return got;
  }

 private:
  ZipSource& source_;
  std::uint64_t at_, end_;
  std::string buf_;
  std::size_t pos_ = 0;
};

void free_inflater(z_stream* z) {
  if (z == nullptr) return;
  // zlib's own memory hangs off the z_stream and is freed only by inflateEnd, so a plain delete
  // would leak it.
  inflateEnd(z);
  delete z;
}

}  // namespace

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) {
  uLong c = crc;
  while (!bytes.empty()) {
    // zlib takes the length as uInt, so longer input goes through in slices, each continuing from
    // the CRC of the one before. Empty input gives `crc` back unchanged.
    const auto n =
        static_cast<uInt>(std::min<std::size_t>(bytes.size(), std::numeric_limits<uInt>::max()));
    c = ::crc32(c, reinterpret_cast<const Bytef*>(bytes.data()), n);
    bytes.remove_prefix(n);
  }
  return static_cast<std::uint32_t>(c);
}

bool looks_like_zip(std::string_view start) {
  // An archive begins with its first entry, or, empty, with its end record.
  return start.size() >= 4 && (u32(start, 0) == kLocalHeader || u32(start, 0) == kEndOfDirectory);
}

std::unique_ptr<ZipSource> file_source(const std::filesystem::path& path) {
  return std::make_unique<FileSource>(path);
}

std::unique_ptr<ZipSource> bytes_source(std::string bytes) {
  return std::make_unique<BytesSource>(std::move(bytes));
}

// --- the directory ----------------------------------------------------------

ZipReader::ZipReader(const std::filesystem::path& path) : ZipReader(file_source(path)) {}

ZipReader::ZipReader(std::unique_ptr<ZipSource> source) : source_(std::move(source)) {
  if (!source_) fail(ZipFault::NotAZip, "no archive");
  ZipSource& in = *source_;
  const std::uint64_t file_size = in.size();
  std::string start;
  in.read(0, static_cast<std::size_t>(std::min<std::uint64_t>(4, file_size)), start);
  // A file that begins with an entry but has no end record was cut short:
  // the end record is the last thing written.
  const bool begun = start.size() == 4 && u32(start, 0) == kLocalHeader;
  const ZipFault no_end = begun ? ZipFault::Torn : ZipFault::NotAZip;
  // Past this test the tail holds at least one whole end record, so the search below cannot start
  // from a wrapped index.
  if (file_size < kEndSize) fail(no_end, "too short for a zip archive");

  // The end record lies in the last 22 bytes plus at most a 64 KiB comment.
  const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, kEndSize + kMaxComment);
  std::string tail;
  in.read(file_size - tail_size, static_cast<std::size_t>(tail_size), tail);
  if (tail.size() != tail_size) fail(ZipFault::Torn, "the archive ends before its size");
  std::size_t at = std::string_view::npos;
  // Searches backwards from the last place where a whole record fits. The decrement happens in the
  // condition, so a tail of exactly 22 bytes starts with i = 1 and tests offset 0.
  for (std::size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
    // The signature's bytes may also occur inside data or a comment, so the record's comment must
    // end exactly at the file's end: with a 5-byte comment, i + 22 + 5 has to equal the tail's
    // size.
    if (u32(tail, i) == kEndOfDirectory && i + kEndSize + u16(tail, i + 20) == tail.size()) {
      at = i;
      break;
    }
  }
  if (at == std::string_view::npos) fail(no_end, "no zip directory");
  const std::uint16_t count = u16(tail, at + 10);
  const std::uint32_t dir_size = u32(tail, at + 12);
  const std::uint32_t dir_at = u32(tail, at + 16);
  // A field with all bits set is how zip64 says that the real value is stored elsewhere.
  if (count == 0xFFFF || dir_size == 0xFFFFFFFF || dir_at == 0xFFFFFFFF)
    fail(ZipFault::Unsupported, "zip64 archives are not read");
  // Turns the offset in the tail into one in the file: for 100000 bytes the tail is 65557 long,
  // and a record at 65535 in it lies at 34443 + 65535 = 99978.
  const std::uint64_t end_at = file_size - tail_size + at;
  if (static_cast<std::uint64_t>(dir_at) + dir_size > end_at)
    fail(ZipFault::Torn, "the zip directory lies beyond the archive's end");

  Cursor dir(in, dir_at, static_cast<std::uint64_t>(dir_at) + dir_size);
  auto take = [&](std::size_t n) {
    const auto got = dir.take(n);
    // Lengths inside the directory that run past its stated size end here as damage, while a
    // source that runs short is reported as Torn by the cursor itself.
    if (!got) fail(ZipFault::NotAZip, "a damaged zip directory");
    return *got;
  };
  entries_.reserve(count);
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::string_view h = take(kCentralSize);  // read before the next take
    if (u32(h, 0) != kCentralHeader) fail(ZipFault::NotAZip, "a damaged zip directory");
    ZipEntry e;
    e.flags = u16(h, 8);
    e.method = u16(h, 10);
    e.crc = u32(h, 16);
    e.compressed_size = u32(h, 20);
    e.size = u32(h, 24);
    const std::size_t name_len = u16(h, 28);
    const std::size_t more_len = std::size_t{u16(h, 30)} + u16(h, 32);  // extra field, comment
    e.local_header_at = u32(h, 42);
    e.name = take(name_len);
    // The bytes are not used but must be consumed, or the next header would be read from the wrong
    // place.
    take(more_len);
    if (e.compressed_size == 0xFFFFFFFF || e.size == 0xFFFFFFFF || e.local_header_at == 0xFFFFFFFF)
      fail(ZipFault::Unsupported, "zip64 archives are not read");
    // Entry data must end before the directory starts. The local header's name and extra field are
    // not counted yet, since their lengths are known only once open() reads that header.
    if (e.local_header_at + kLocalSize + e.compressed_size > dir_at)
      fail(ZipFault::Torn, "an entry lies beyond the archive's end: " + e.name);
    entries_.push_back(std::move(e));
  }
}

// --- an entry ---------------------------------------------------------------

struct ZipEntryStream::State {
  std::shared_ptr<ZipSource> source;
  ZipEntry entry;
  std::uint64_t next_at = 0;   // the next compressed byte in the source
  std::uint64_t unread = 0;    // compressed bytes not yet taken from the source
  std::uint64_t produced = 0;  // uncompressed bytes handed out
  std::uint32_t crc = 0;
  // The inflater's next_in points into this string, so it must not change while avail_in is above
  // zero.
  std::string input;  // compressed bytes taken; the inflater reads from here
  // Null for a stored entry, which is how next() picks its path. It is also null after the end or
  // a failure, so next() must test `failed` and `done` first.
  std::unique_ptr<z_stream, void (*)(z_stream*)> inflater{nullptr, free_inflater};
  std::optional<ZipError> failed;
  bool done = false;

  [[noreturn]] void refuse(ZipFault fault, const char* why) {
    // Recorded before the throw, so later calls to next() repeat this fault.
    failed.emplace(fault, std::string(why) + ": " + entry.name);
    inflater.reset();
    throw *failed;
  }

  // The next chunk of compressed bytes, for the inflater.
  void take_input() {
    // Called only when avail_in is zero; the clear() below would otherwise drop bytes not yet
    // inflated.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, unread));
    input.clear();
    source->read(next_at, n, input);
    if (input.size() != n) refuse(ZipFault::Torn, "the archive ends inside an entry");
    next_at += n;
    unread -= n;
    inflater->next_in = reinterpret_cast<Bytef*>(input.data());
    inflater->avail_in = static_cast<uInt>(n);
  }

  // Up to `want` inflated bytes into `piece`; true when the data ended.
  bool inflate_into(std::string& piece, std::size_t want) {
    // zlib writes straight into the string's memory, so it is stretched to full size first and cut
    // at the end to what was written: want 65536 with avail_out 100 leaves 65436.
    piece.resize(want);
    z_stream& z = *inflater;
    z.next_out = reinterpret_cast<Bytef*>(piece.data());
    z.avail_out = static_cast<uInt>(want);
    bool ended = false;
    while (z.avail_out > 0) {
      if (z.avail_in == 0 && unread > 0) take_input();
      const uInt in_before = z.avail_in, out_before = z.avail_out;
      const int rc = ::inflate(&z, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        // The deflate stream ended before the compressed size was used up, so the directory and
        // the data disagree.
        if (z.avail_in > 0 || unread > 0) refuse(ZipFault::Torn, "an entry's data are damaged");
        ended = true;
        break;
      }
      if (rc == Z_MEM_ERROR) throw std::bad_alloc();
      // Z_BUF_ERROR only means that this call could make no progress; the two tests below decide
      // whether that is final.
      if (rc != Z_OK && rc != Z_BUF_ERROR) refuse(ZipFault::Torn, "an entry's data are damaged");
      // Room for output, no input left and no end mark seen: the deflate data were cut off.
      if (z.avail_out > 0 && z.avail_in == 0 && unread == 0)
        refuse(ZipFault::Torn, "an entry's data end early");
      if (z.avail_in == in_before && z.avail_out == out_before)
        refuse(ZipFault::Torn, "an entry's data are damaged");  // no way forward
    }
    piece.resize(want - z.avail_out);
    return ended;
  }

  bool next(std::string& piece, std::size_t max) {
    piece.clear();
    if (failed) throw *failed;
    if (done) return false;
    // One byte more than the entry still owes: data longer than the
    // directory says show at the first byte too many.
    const std::uint64_t owed = entry.size - produced;
    // With size 100, 40 produced and max 4096, this asks for 61 bytes; if all 61 come, produced is
    // 101 and the entry is refused. The spare byte also leaves inflate room to reach the end mark
    // in the same call. A max of 0 counts as 1, and the uInt bound is there because avail_out has
    // that type.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(
        {std::max<std::uint64_t>(max, 1), owed + 1, std::numeric_limits<uInt>::max()}));
    bool ended;
    if (!inflater) {  // stored
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(want, unread));
      source->read(next_at, n, piece);
      if (piece.size() != n) refuse(ZipFault::Torn, "the archive ends inside an entry");
      next_at += n;
      unread -= n;
      ended = unread == 0;
    } else {
      ended = inflate_into(piece, want);
    }
    produced += piece.size();
    if (produced > entry.size) refuse(ZipFault::Torn, "an entry's data are longer than it says");
    crc = lumen::crc32(piece, crc);
    if (ended) {
      if (produced != entry.size) refuse(ZipFault::Torn, "an entry's data end early");
      if (crc != entry.crc) refuse(ZipFault::Torn, "an entry's data are damaged");
      done = true;
      inflater.reset();
      // clear() would keep the capacity; swapping with an empty string gives the buffer back while
      // the stream object lives on.
      std::string().swap(input);
    }
    // An empty piece occurs only with `ended` set: the entry has no bytes, or the end mark came
    // after the last byte had been handed out. Either way the size and CRC checks above have
    // passed before false is returned.
    return !piece.empty();
  }
};

ZipEntryStream::ZipEntryStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here and not in the header because unique_ptr needs the complete State to destroy it.
ZipEntryStream::ZipEntryStream(ZipEntryStream&&) noexcept = default;
ZipEntryStream& ZipEntryStream::operator=(ZipEntryStream&&) noexcept = default;
ZipEntryStream::~ZipEntryStream() = default;

bool ZipEntryStream::next(std::string& piece, std::size_t max) {
  if (!state_) throw std::logic_error("a moved-from zip entry stream");
  try {
    return state_->next(piece, max);
  } catch (const ZipError& e) {
    // The source could not be read: bytes the inflater gave may be lost, so
    // the stream cannot go on.
    if (!state_->failed) state_->failed.emplace(e);
    state_->inflater.reset();
    throw;
  } catch (...) {
    // Other exceptions, such as the bad_alloc from inflate_into, reach the caller unchanged this
    // once; later calls throw the ZipError stored here.
    state_->failed.emplace(ZipFault::NotAZip, "the entry could not be read: " + state_->entry.name);
    state_->inflater.reset();
    throw;
  }
}

const ZipEntry& ZipEntryStream::entry() const {
  if (!state_) throw std::logic_error("a moved-from zip entry stream");
  return state_->entry;
}

ZipEntryStream ZipReader::open(const ZipEntry& e, std::uint64_t limit) const {
  // What the directory alone can settle is checked before the source is touched. As an example of
  // the deflate ratio test, a claimed size of 1000000 gives 1000000 / 1032 = 968, so at least 967
  // compressed bytes are required.
  if (e.method != 0 && e.method != 8)
    fail(ZipFault::Unsupported, "the entry's compression is not read: " + e.name);
  if ((e.flags & 1) != 0) fail(ZipFault::Unsupported, "the entry is encrypted: " + e.name);
  if (e.size > limit) fail(ZipFault::TooLarge, "the entry is too large: " + e.name);
  // Stored data are as large as the entry, deflated ones cannot be much smaller.
  if ((e.method == 0 && e.compressed_size != e.size) ||
      (e.method == 8 && e.size / kMaxDeflateRatio > e.compressed_size + 1))
    fail(ZipFault::Torn, "the entry's sizes do not agree: " + e.name);
  const std::uint64_t file_size = source_->size();
  if (e.local_header_at + kLocalSize > file_size)
    fail(ZipFault::Torn, "an entry lies beyond the archive's end: " + e.name);
  std::string header;
  source_->read(e.local_header_at, kLocalSize, header);
  if (header.size() != kLocalSize) fail(ZipFault::Torn, "the archive ends inside an entry");
  if (u32(header, 0) != kLocalHeader) fail(ZipFault::NotAZip, "a damaged entry: " + e.name);
  // The name and extra lengths come from the local header, whose extra field may differ from the
  // directory's. A header at 100 with an 8-byte name and no extra field puts the data at 138.
  // Sizes and CRC still come from the directory, since the local copy may be zero when they follow
  // the data.
  const std::uint64_t data_at = e.local_header_at + kLocalSize + u16(header, 26) + u16(header, 28);
  if (data_at + e.compressed_size > file_size)
    fail(ZipFault::Torn, "an entry lies beyond the archive's end: " + e.name);

  auto state = std::make_unique<ZipEntryStream::State>();
  state->source = source_;
  state->entry = e;
  state->next_at = data_at;
  state->unread = e.compressed_size;
  if (e.method == 8) {
    // The braces zero the struct: null allocators make zlib use its own, and avail_in = 0 makes
    // the first inflate_into fetch input.
    state->inflater.reset(new z_stream{});
    // Raw deflate: a zip entry's data carry no zlib header.
    if (inflateInit2(state->inflater.get(), -MAX_WBITS) != Z_OK) {
      // release() sidesteps the deleter, which would call inflateEnd on a stream that was never
      // set up.
      delete state->inflater.release();  // nothing to end
      throw std::bad_alloc();
    }
  }
  return ZipEntryStream(std::move(state));
}

std::string ZipReader::read(const ZipEntry& e, std::uint64_t limit) const {
  // Must come before the reserve, because open() is what holds e.size to `limit`.
  ZipEntryStream stream = open(e, limit);
  std::string out, piece;
  out.reserve(static_cast<std::size_t>(e.size));  // at most `limit`, and checked against the data
  while (stream.next(piece, 1 << 20)) out += piece;
  // Reached only after next() returned false, so the whole entry has matched its size and CRC.
  return out;
}

}  // namespace lumen
