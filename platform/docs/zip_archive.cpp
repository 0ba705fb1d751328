/*
 * Reads ZIP archives from memory through libzip, and writes them with zlib and ZIP records laid
 * out by hand. ZipReader lists the entries on opening and later finds parts by name. For writing,
 * ZipWriter collects entries and passes them to ZipStreamWriter, which packs each through a
 * DeflateStream and puts a header before it. Output only moves forward, so checksum and sizes must
 * be known before an entry's header, and finish() comes last, building the directory from the
 * remembered offsets.
 */
#include "docs/zip_archive.hpp"

#include <fmt/format.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <utility>

#include "docs/error.hpp"
#include "docs/opened_library.hpp"

namespace docs {

namespace {

// libzip, opened when the first archive is read rather than linked: it brings libcrypto and libbz2, which
// nothing needs at start. Opened once; a failure is an error of the read that needed it (and the next read
// tries again).
struct ZipLibrary {
  decltype(&::zip_discard) discard;
  decltype(&::zip_error_init_with_code) errorInitWithCode;
  decltype(&::zip_error_strerror) errorStrerror;
  decltype(&::zip_error_fini) errorFini;
  decltype(&::zip_error_init) errorInit;
  decltype(&::zip_source_buffer_create) sourceBufferCreate;
  decltype(&::zip_error_code_zip) errorCodeZip;
  decltype(&::zip_open_from_source) openFromSource;
  decltype(&::zip_source_free) sourceFree;
  decltype(&::zip_get_num_entries) getNumEntries;
  decltype(&::zip_stat_init) statInit;
  decltype(&::zip_stat_index) statIndex;
  decltype(&::zip_name_locate) nameLocate;
  decltype(&::zip_fopen_index) fopenIndex;
  decltype(&::zip_strerror) strerror;
  decltype(&::zip_fread) fread;
  decltype(&::zip_file_strerror) fileStrerror;
  decltype(&::zip_fclose) fclose;
};

const ZipLibrary& zipLibrary() {
  // A static whose initialiser throws stays unset, which is what makes the retry work; threads
  // arriving together wait for one load.
  static const ZipLibrary loaded = [] {
    void* handle = openLibrary(TAVRIN_LIBZIP_LIBRARY, "ZIP");
    ZipLibrary library{};
    auto bind = [handle](auto& slot, const char* name) { bindFunction(handle, slot, name, "ZIP"); };
    bind(library.discard, "zip_discard");
    bind(library.errorInitWithCode, "zip_error_init_with_code");
    bind(library.errorStrerror, "zip_error_strerror");
    bind(library.errorFini, "zip_error_fini");
    bind(library.errorInit, "zip_error_init");
    bind(library.sourceBufferCreate, "zip_source_buffer_create");
    bind(library.errorCodeZip, "zip_error_code_zip");
    bind(library.openFromSource, "zip_open_from_source");
    bind(library.sourceFree, "zip_source_free");
    bind(library.getNumEntries, "zip_get_num_entries");
    bind(library.statInit, "zip_stat_init");
    bind(library.statIndex, "zip_stat_index");
    bind(library.nameLocate, "zip_name_locate");
    bind(library.fopenIndex, "zip_fopen_index");
    bind(library.strerror, "zip_strerror");
    bind(library.fread, "zip_fread");
    bind(library.fileStrerror, "zip_file_strerror");
    bind(library.fclose, "zip_fclose");
    return library;
  }();
  return loaded;
}

}  // namespace

// Sole owner of the archive handle, which is null when opening failed. Discarding closes it
// without writing.
struct ZipReader::State {
  zip_t* archive = nullptr;
  ~State() {
    if (archive) zipLibrary().discard(archive);
  }
};

namespace {

std::string zipErrorText(int code) {
  zip_error_t error;
  zipLibrary().errorInitWithCode(&error, code);
  // Copied first, as the text belongs to the error object that errorFini releases.
  std::string text = zipLibrary().errorStrerror(&error);
  zipLibrary().errorFini(&error);
  return text;
}

// Returns null with the reason in `code`. The 0 tells libzip not to free the buffer, which it
// reads in place, so `bytes` must stay alive as long as the archive, and hence as long as the
// ZipReader.
zip_t* openArchive(std::string_view bytes, int* code) {
  zip_error_t error;
  zipLibrary().errorInit(&error);
  zip_source_t* source = zipLibrary().sourceBufferCreate(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    *code = zipLibrary().errorCodeZip(&error);
    zipLibrary().errorFini(&error);
    return nullptr;
  }
  zip_t* archive = zipLibrary().openFromSource(source, ZIP_RDONLY, &error);
  if (!archive) {
    *code = zipLibrary().errorCodeZip(&error);
    // Only a successful open hands the source to the archive; after a failure it still has to be
    // freed here.
    zipLibrary().sourceFree(source);
  }
  zipLibrary().errorFini(&error);
  return archive;
}

}  // namespace

ZipReader::ZipReader(std::string_view bytes) : state_(std::make_unique<State>()) {
  if (bytes.empty()) throw DocumentError("The file is empty");
  int code = 0;
  state_->archive = openArchive(bytes, &code);
  if (!state_->archive) {
    if (code == ZIP_ER_NOZIP) throw DocumentError("The file is not a ZIP archive");
    throw DocumentError(fmt::format("The ZIP archive is damaged: {}", zipErrorText(code)));
  }
  const zip_int64_t count = zipLibrary().getNumEntries(state_->archive, 0);
  entries_.reserve(static_cast<size_t>(std::max<zip_int64_t>(count, 0)));
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zipLibrary().statInit(&stat);
    // An entry without a readable record or name is left out, so a position in entries_ need not
    // be the archive's index; reads look names up afresh.
    if (zipLibrary().statIndex(state_->archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !stat.name) continue;
    std::string name = stat.name;
    const bool directory = !name.empty() && name.back() == '/';
    entries_.push_back({std::move(name), (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0, directory});
  }
}

// Defaulted here, where State is complete, as unique_ptr's deletion needs. A moved-from reader has
// no state left, so it may only be destroyed or assigned to.
ZipReader::~ZipReader() = default;
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;

bool ZipReader::isZip(std::string_view bytes) {
  if (bytes.empty()) return false;
  int code = 0;
  zip_t* archive = openArchive(bytes, &code);
  if (!archive) return false;
  zipLibrary().discard(archive);
  return true;
}

bool ZipReader::contains(std::string_view name) const {
  return zipLibrary().nameLocate(state_->archive, std::string(name).c_str(), 0) >= 0;
}

std::optional<std::string> ZipReader::readIfPresent(std::string_view name, uint64_t limit) const {
  const std::string key(name);
  const zip_int64_t index = zipLibrary().nameLocate(state_->archive, key.c_str(), 0);
  if (index < 0) return std::nullopt;
  zip_file_t* file = zipLibrary().fopenIndex(state_->archive, static_cast<zip_uint64_t>(index), 0);
  if (!file) {
    throw DocumentError(fmt::format("The part {} cannot be read: {}", key, zipLibrary().strerror(state_->archive)));
  }
  std::string content;
  zip_stat_t stat;
  zipLibrary().statInit(&stat);
  // The recorded size only saves reallocations. It is ignored past the limit, so a false one
  // cannot claim a huge buffer, and the loop below counts the real bytes.
  if (zipLibrary().statIndex(state_->archive, static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
      (stat.valid & ZIP_STAT_SIZE) && stat.size <= limit) {
    content.reserve(stat.size);
  }
  char buffer[64 * 1024];
  while (true) {
    const zip_int64_t got = zipLibrary().fread(file, buffer, sizeof buffer);
    if (got < 0) {
      std::string reason = zipLibrary().fileStrerror(file);
      zipLibrary().fclose(file);
      throw DocumentError(fmt::format("The part {} is damaged: {}", key, reason));
    }
    if (got == 0) break;
    // Tested before appending, so content never grows past `limit`; exactly `limit` bytes still
    // pass.
    if (content.size() + static_cast<uint64_t>(got) > limit) {
      zipLibrary().fclose(file);
      throw DocumentError(fmt::format("The part {} is larger than {} MB", key, limit >> 20));
    }
    content.append(buffer, static_cast<size_t>(got));
  }
  const int closed = zipLibrary().fclose(file);
  if (closed != 0) throw DocumentError(fmt::format("The part {} is damaged: {}", key, zipErrorText(closed)));
  return content;
}

std::string ZipReader::read(std::string_view name, uint64_t limit) const {
  auto content = readIfPresent(name, limit);
  if (!content) throw DocumentError(fmt::format("The archive has no part {}", name));
  return std::move(*content);
}

// Zeroed, so zlib uses its own allocators. On the heap, because zlib's state points back at the
// z_stream, which therefore must not move.
struct DeflateStream::Stream {
  z_stream z{};
};

DeflateStream::DeflateStream(int level, ZipOutput output) : stream_(std::make_unique<Stream>()), output_(std::move(output)) {
  // Negative window bits give raw deflate without zlib's header and trailer, the form ZIP entries
  // hold. Level 0 means zlib's default here, not "stored".
  if (deflateInit2(&stream_->z, level == 0 ? Z_DEFAULT_COMPRESSION : level, Z_DEFLATED, -MAX_WBITS, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    throw DocumentError("Out of memory while compressing");
  }
  crc_ = static_cast<uint32_t>(crc32(0, nullptr, 0));
}

DeflateStream::~DeflateStream() { deflateEnd(&stream_->z); }

// Runs the compressor until it leaves room in the buffer, the sign that all input is taken and no
// output waits. When output ends exactly at the buffer's edge, one more round may produce nothing;
// zlib's Z_BUF_ERROR for that is no failure, so only Z_STREAM_ERROR throws.
void DeflateStream::deflateInput(int flush) {
  char buffer[64 * 1024];
  z_stream& z = stream_->z;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    const int result = deflate(&z, flush);
    if (result == Z_STREAM_ERROR) throw DocumentError("The compressor failed");
    const size_t produced = sizeof buffer - z.avail_out;
    if (produced > 0) {
      output_(std::string_view(buffer, produced));
      compressedSize_ += produced;
    }
  } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
}

// The checksum and size cover the uncompressed bytes. 2.5 GiB goes through as pieces of 1, 1 and
// 0.5 GiB; since deflateInput() uses up each piece, next_in can be replaced on the next round.
void DeflateStream::write(std::string_view data) {
  z_stream& z = stream_->z;
  while (!data.empty()) {
    // zlib counts in 32 bits.
    const size_t piece = std::min<size_t>(data.size(), 1u << 30);
    crc_ = static_cast<uint32_t>(crc32_z(crc_, reinterpret_cast<const Bytef*>(data.data()), piece));
    size_ += piece;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(piece);
    deflateInput(Z_NO_FLUSH);
    data.remove_prefix(piece);
  }
}

void DeflateStream::flush() { deflateInput(Z_SYNC_FLUSH); }

// Ends the deflate stream: call it once, after the last write. Until then compressedSize_ lacks
// the bytes zlib still holds.
void DeflateStream::finish() { deflateInput(Z_FINISH); }

namespace {

// In a 32-bit ZIP field this value means that the real one stands in the ZIP64 data, so a size of
// exactly this much takes the long form too.
constexpr uint32_t max32 = 0xFFFFFFFFu;

void put16(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void put32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void put64(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The current local time as the archive's DOS time and date.
std::pair<uint16_t, uint16_t> dosNow() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  if (local.tm_year < 80) return {0, (1 << 5) | 1};
  // Two-second steps let the seconds fit five bits: 13:45:30 gives 13 << 11 | 45 << 5 | 15, or
  // 28079.
  const auto time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  const auto date = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  return {time, date};
}

constexpr uint16_t utf8Names = 0x0800;
constexpr uint16_t deflated = 8;

}  // namespace

ZipStreamWriter::ZipStreamWriter(ZipOutput output, int level) : output_(std::move(output)), level_(level) {}

// Every byte of the archive passes here, since offset_ has to equal the position in the output:
// the directory points at entries by it.
void ZipStreamWriter::put(std::string_view bytes) {
  output_(bytes);
  offset_ += bytes.size();
}

// Compresses the whole content in memory first, because the header in front of it carries the
// checksum and both sizes.
void ZipStreamWriter::add(std::string_view name, std::string_view content) {
  std::string compressed;
  DeflateStream stream(level_, [&compressed](std::string_view bytes) { compressed.append(bytes); });
  stream.write(content);
  stream.finish();
  addDeflated(name, {stream.crc(), stream.size(), stream.compressedSize()},
              [&compressed](const ZipOutput& output) { output(compressed); });
}

// `data` must describe a finished raw deflate stream, which writeData then delivers, in one or
// more pieces, before returning. Checksum and uncompressed size are written as given; the
// compressed length is counted.
void ZipStreamWriter::addDeflated(std::string_view name, const EntryData& data,
                                  const std::function<void(const ZipOutput&)>& writeData) {
  if (finished_) throw DocumentError("The archive is already finished");
  if (name.size() > 0xFFFF) throw DocumentError("An archive entry's name is too long");
  // One large size moves both to the ZIP64 field, as a local header must carry the two together
  // there.
  const bool large = data.size >= max32 || data.compressedSize >= max32;
  const auto [time, date] = dosNow();
  std::string header;
  put32(header, 0x04034b50);
  put16(header, large ? 45 : 20);
  put16(header, utf8Names);
  put16(header, deflated);
  put16(header, time);
  put16(header, date);
  put32(header, data.crc);
  put32(header, large ? max32 : static_cast<uint32_t>(data.compressedSize));
  put32(header, large ? max32 : static_cast<uint32_t>(data.size));
  put16(header, static_cast<uint16_t>(name.size()));
  // The extra field has two bytes of id, two of length and two 8-byte sizes, 20 in all. The
  // uncompressed size comes first there, the reverse of the header.
  put16(header, large ? 20 : 0);
  header += name;
  if (large) {
    put16(header, 0x0001);
    put16(header, 16);
    put64(header, data.size);
    put64(header, data.compressedSize);
  }
  entries_.push_back({std::string(name), data, offset_});
  put(header);
  uint64_t written = 0;
  writeData([&](std::string_view bytes) {
    written += bytes.size();
    put(bytes);
  });
  if (written != data.compressedSize) throw DocumentError("An archive entry's data did not match its size");
}

void ZipStreamWriter::finish() {
  if (finished_) throw DocumentError("The archive is already finished");
  finished_ = true;
  const uint64_t directoryOffset = offset_;
  const auto [time, date] = dosNow();
  for (const Written& entry : entries_) {
    const bool bigSize = entry.data.size >= max32 || entry.data.compressedSize >= max32;
    const bool bigOffset = entry.offset >= max32;
    // Holds just the values whose 32-bit fields are set to max32, in this fixed order. A small
    // entry 5 GiB into the archive has an 8-byte offset here and, with id and length, 12 bytes in
    // the record.
    std::string extra;
    if (bigSize) {
      put64(extra, entry.data.size);
      put64(extra, entry.data.compressedSize);
    }
    if (bigOffset) put64(extra, entry.offset);
    std::string record;
    put32(record, 0x02014b50);
    put16(record, (3 << 8) | 45);  // made on Unix
    put16(record, extra.empty() ? 20 : 45);
    put16(record, utf8Names);
    put16(record, deflated);
    put16(record, time);
    put16(record, date);
    put32(record, entry.data.crc);
    put32(record, bigSize ? max32 : static_cast<uint32_t>(entry.data.compressedSize));
    put32(record, bigSize ? max32 : static_cast<uint32_t>(entry.data.size));
    put16(record, static_cast<uint16_t>(entry.name.size()));
    put16(record, static_cast<uint16_t>(extra.empty() ? 0 : extra.size() + 4));
    put16(record, 0);                 // comment
    put16(record, 0);                 // disk
    put16(record, 0);                 // internal attributes
    // Unix mode bits sit in the upper half; the "made on Unix" mark above is what gives them that
    // meaning.
    put32(record, 0100644u << 16);    // a regular file, rw-r--r--
    put32(record, bigOffset ? max32 : static_cast<uint32_t>(entry.offset));
    record += entry.name;
    if (!extra.empty()) {
      put16(record, 0x0001);
      put16(record, static_cast<uint16_t>(extra.size()));
      record += extra;
    }
    put(record);
  }
  const uint64_t directorySize = offset_ - directoryOffset;
  const uint64_t count = entries_.size();
  std::string end;
  // One outgrown field is enough to add the ZIP64 end record and its locator, which must stand
  // directly before the ordinary end record.
  if (count >= 0xFFFF || directoryOffset >= max32 || directorySize >= max32) {
    const uint64_t zip64End = offset_;
    put32(end, 0x06064b50);
    // The record's length after this field: 2 + 2 + 4 + 4 bytes and four 8-byte numbers.
    put64(end, 44);
    put16(end, (3 << 8) | 45);
    put16(end, 45);
    put32(end, 0);
    put32(end, 0);
    put64(end, count);
    put64(end, count);
    put64(end, directorySize);
    put64(end, directoryOffset);
    put32(end, 0x07064b50);
    put32(end, 0);
    put64(end, zip64End);
    put32(end, 1);
  }
  put32(end, 0x06054b50);
  put16(end, 0);
  put16(end, 0);
  // Capped fields send the reader to the ZIP64 record: 70000 entries show as 65535 here.
  put16(end, static_cast<uint16_t>(std::min<uint64_t>(count, 0xFFFF)));
  put16(end, static_cast<uint16_t>(std::min<uint64_t>(count, 0xFFFF)));
  put32(end, static_cast<uint32_t>(std::min<uint64_t>(directorySize, max32)));
  put32(end, static_cast<uint32_t>(std::min<uint64_t>(directoryOffset, max32)));
  put16(end, 0);
  put(end);
}

ZipWriter::ZipWriter(int level) : level_(level) {}
ZipWriter::~ZipWriter() = default;

void ZipWriter::add(std::string name, std::string content) { entries_.emplace_back(std::move(name), std::move(content)); }

std::string ZipWriter::finish() {
  std::string bytes;
  ZipStreamWriter zip([&bytes](std::string_view piece) { bytes.append(piece); }, level_);
  // Takes the entries out, so the writer is empty afterwards and a second call gives an archive
  // without entries.
  auto entries = std::exchange(entries_, {});
  for (const auto& [name, content] : entries) zip.add(name, content);
  zip.finish();
  return bytes;
}

}  // namespace docs
