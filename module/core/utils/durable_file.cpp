/*
 * Pushes a file's bytes through stdio and the kernel to the disk; the durable variant does so
 * under a temporary name and renames afterwards.
 */
#include "core/utils/durable_file.hpp"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

void writeFileFlushed(const std::filesystem::path& file, std::string_view text) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) throw std::runtime_error("cannot create " + file.string());
  // The order matters: fsync sees only what fflush has already handed from stdio's buffer to the
  // kernel.
  const bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0 &&
                  ::fsync(fileno(out)) == 0;
  // fclose stands first so the handle is closed after a failed write too.
  if (std::fclose(out) != 0 || !ok) throw std::runtime_error("cannot write " + file.string());
}

void writeFileDurably(const std::filesystem::path& file, std::string_view text, std::string_view temporarySuffix) {
  const std::filesystem::path temporary = std::filesystem::path(file).concat(temporarySuffix);
  writeFileFlushed(temporary, text);
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  if (error) throw std::runtime_error("cannot replace " + file.string() + ": " + error.message());
}
