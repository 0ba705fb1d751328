#pragma once
// ZIP archives in memory: reading the entries of an archive (XLSX files are ZIP archives of XML parts)
// and writing a new one. Entry contents are read with a size limit, so a small archive that inflates to
// gigabytes fails instead of filling the memory.

#include <cstdint>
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
