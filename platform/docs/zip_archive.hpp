#pragma once
// ZIP archives in memory: reading the entries of an archive (XLSX files are ZIP archives of XML parts)
// and writing a new one. Entry contents are read with a size limit, so a small archive that inflates to
// gigabytes fails instead of filling the memory.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace docs {

class ZipReader {
 public:
  struct Entry {
    std::string name;
    uint64_t size = 0;  // uncompressed size as the archive states it
    bool directory = false;
  };

  // Fails with a DocumentError when the bytes are no ZIP archive (or a truncated one). The bytes must
  // outlive the reader.
  explicit ZipReader(std::string_view bytes);
  ~ZipReader();
  ZipReader(ZipReader&&) noexcept;
  ZipReader& operator=(ZipReader&&) noexcept;

  // True when the bytes open as a ZIP archive.
  static bool isZip(std::string_view bytes);

  const std::vector<Entry>& entries() const { return entries_; }
  bool contains(std::string_view name) const;
  // The content of an entry; fails when it is missing, damaged or larger than `limit` bytes.
  std::string read(std::string_view name, uint64_t limit = 512ull << 20) const;
  // Like read, but none when the entry does not exist.
  std::optional<std::string> readIfPresent(std::string_view name, uint64_t limit = 512ull << 20) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::vector<Entry> entries_;
};

// Where archive bytes go as they are made: a string being filled, a file being saved. It may throw (a full
// disk); the writer then stops and the failure reaches its caller.
using ZipOutput = std::function<void(std::string_view bytes)>;

// A raw deflate stream whose compressed bytes go to an output as they come. Streams ended with flush() are
// byte-aligned and not final, so another stream's bytes may follow them in one entry; the last one of an
// entry ends with finish().
class DeflateStream {
 public:
  // `level`: deflate level 1 (fastest) … 9 (smallest); 0 takes zlib's default.
  DeflateStream(int level, ZipOutput output);
  ~DeflateStream();
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;

  void write(std::string_view data);
  void flush();
  void finish();

  uint32_t crc() const { return crc_; }
  uint64_t size() const { return size_; }
  uint64_t compressedSize() const { return compressedSize_; }

 private:
  void deflateInput(int flush);

  struct Stream;
  std::unique_ptr<Stream> stream_;
  ZipOutput output_;
  uint32_t crc_ = 0;
  uint64_t size_ = 0;
  uint64_t compressedSize_ = 0;
};

// Writes a ZIP archive front to back into an output: each entry's header, its deflated data, and at the
// end the central directory. Names are marked UTF-8; ZIP64 records are written where sizes, offsets or
// the entry count pass the classic format's limits.
class ZipStreamWriter {
 public:
  // What an entry's data is, known before its header is written.
  struct EntryData {
    uint32_t crc = 0;
    uint64_t size = 0;            // uncompressed
    uint64_t compressedSize = 0;  // the deflated bytes `writeData` puts out
  };

  explicit ZipStreamWriter(ZipOutput output, int level = 0);

  // An entry deflated from `content`.
  void add(std::string_view name, std::string_view content);
  // An entry whose deflated bytes (exactly `data.compressedSize` of them) `writeData` puts out.
  void addDeflated(std::string_view name, const EntryData& data, const std::function<void(const ZipOutput&)>& writeData);
  // Writes the central directory; nothing can be added afterwards.
  void finish();
  int level() const { return level_; }

 private:
  struct Written {
    std::string name;
    EntryData data;
    uint64_t offset = 0;
  };
  void put(std::string_view bytes);

  ZipOutput output_;
  int level_;
  uint64_t offset_ = 0;
  std::vector<Written> entries_;
  bool finished_ = false;
};

// Builds a ZIP archive in memory, entries deflated, names marked UTF-8.
class ZipWriter {
 public:
  // `level`: deflate level 1 (fastest) … 9 (smallest); 0 takes zlib's default.
  explicit ZipWriter(int level = 0);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  void add(std::string name, std::string content);
  // The archive's bytes; the writer is empty afterwards.
  std::string finish();

 private:
  int level_;
  std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace docs
