#include "docs/zip_archive.hpp"

#include <fmt/format.h>
#include <zip.h>

#include "docs/error.hpp"

namespace docs {

struct ZipReader::State {
  zip_t* archive = nullptr;
  ~State() {
    if (archive) zip_discard(archive);
  }
};

namespace {

std::string zipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

zip_t* openArchive(std::string_view bytes, int* code) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    *code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    return nullptr;
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive) {
    *code = zip_error_code_zip(&error);
    zip_source_free(source);
  }
  zip_error_fini(&error);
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
  const zip_int64_t count = zip_get_num_entries(state_->archive, 0);
  entries_.reserve(static_cast<size_t>(std::max<zip_int64_t>(count, 0)));
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(state_->archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !stat.name) continue;
    std::string name = stat.name;
    const bool directory = !name.empty() && name.back() == '/';
    entries_.push_back({std::move(name), (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0, directory});
  }
}

ZipReader::~ZipReader() = default;
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;

bool ZipReader::isZip(std::string_view bytes) {
  if (bytes.empty()) return false;
  int code = 0;
  zip_t* archive = openArchive(bytes, &code);
  if (!archive) return false;
  zip_discard(archive);
  return true;
}

bool ZipReader::contains(std::string_view name) const {
  return zip_name_locate(state_->archive, std::string(name).c_str(), 0) >= 0;
}

std::optional<std::string> ZipReader::readIfPresent(std::string_view name, uint64_t limit) const {
  const std::string key(name);
  const zip_int64_t index = zip_name_locate(state_->archive, key.c_str(), 0);
  if (index < 0) return std::nullopt;
  zip_file_t* file = zip_fopen_index(state_->archive, static_cast<zip_uint64_t>(index), 0);
  if (!file) {
    throw DocumentError(fmt::format("The part {} cannot be read: {}", key, zip_strerror(state_->archive)));
  }
  std::string content;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(state_->archive, static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
      (stat.valid & ZIP_STAT_SIZE) && stat.size <= limit) {
    content.reserve(stat.size);
  }
  char buffer[64 * 1024];
  while (true) {
    const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
    if (got < 0) {
      std::string reason = zip_file_strerror(file);
      zip_fclose(file);
      throw DocumentError(fmt::format("The part {} is damaged: {}", key, reason));
    }
    if (got == 0) break;
    if (content.size() + static_cast<uint64_t>(got) > limit) {
      zip_fclose(file);
      throw DocumentError(fmt::format("The part {} is larger than {} MB", key, limit >> 20));
    }
    content.append(buffer, static_cast<size_t>(got));
  }
  const int closed = zip_fclose(file);
  if (closed != 0) throw DocumentError(fmt::format("The part {} is damaged: {}", key, zipErrorText(closed)));
  return content;
}

std::string ZipReader::read(std::string_view name, uint64_t limit) const {
  auto content = readIfPresent(name, limit);
  if (!content) throw DocumentError(fmt::format("The archive has no part {}", name));
  return std::move(*content);
}

ZipWriter::ZipWriter(int level) : level_(level) {}
ZipWriter::~ZipWriter() = default;

void ZipWriter::add(std::string name, std::string content) { entries_.emplace_back(std::move(name), std::move(content)); }

std::string ZipWriter::finish() {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) throw DocumentError("Out of memory while writing a ZIP archive");
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  auto fail = [&](std::string reason) {
    if (archive) zip_discard(archive);
    zip_source_free(buffer);
    entries_.clear();
    throw DocumentError(fmt::format("Could not write the ZIP archive: {}", reason));
  };
  if (!archive) fail("cannot create it");
  for (auto& [name, content] : entries_) {
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (!source) fail(zip_strerror(archive));
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(source);
      fail(zip_strerror(archive));
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, static_cast<zip_uint32_t>(level_));
  }
  if (zip_close(archive) != 0) fail(zip_strerror(archive));
  archive = nullptr;
  std::string bytes;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
    bytes.resize(stat.size);
    const zip_int64_t got = zip_source_read(buffer, bytes.data(), stat.size);
    zip_source_close(buffer);
    bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
  }
  zip_source_free(buffer);
  entries_.clear();
  if (bytes.empty()) throw DocumentError("Could not write the ZIP archive");
  return bytes;
}

}  // namespace docs
