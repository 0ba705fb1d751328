/*
 * Flattens a request body into an ordered list of segments and copies them out through one cursor,
 * segment_ plus offset_. open() builds the list and the total size; before it runs, read() finds
 * no segments and returns 0. read() opens a file only on reaching its segment, so at most one is
 * open at a time.
 */
#include "net/body_reader.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

namespace net {

BodyReader::Segment BodyReader::textSegment(std::string text) {
  Segment segment;
  // Measured before the move below, which leaves the parameter's content unspecified.
  segment.size = text.size();
  segment.text = std::move(text);
  return segment;
}

BodyReader::Segment BodyReader::bytesSegment(const std::string& bytes) {
  Segment segment;
  // Only the address is kept, so the string must stay alive and unchanged until reading ends.
  segment.bytes = &bytes;
  segment.size = bytes.size();
  return segment;
}

BodyReader::BodyReader(const Body& body) : body_(body) {}

BodyReader::~BodyReader() { closeFile(); }

void BodyReader::open() {
  closeFile();
  segments_.clear();
  size_ = 0;
  segment_ = 0;
  offset_ = 0;
  if (body_.kind() == Body::Kind::bytes) {
    segments_.push_back(bytesSegment(body_.data()));
  } else if (const Multipart* form = body_.form()) {
    for (const auto& part : form->parts()) {
      segments_.push_back(textSegment(form->partHead(part)));
      if (part.isFile && !part.path.empty()) {
        std::error_code error;
        const auto size = std::filesystem::file_size(part.path, error);
        if (error) throw std::runtime_error(fmt::format("Cannot read the file \"{}\"", part.fileName));
        Segment file;
        file.file = &part;
        file.size = size;
        segments_.push_back(std::move(file));
      } else {
        segments_.push_back(bytesSegment(part.value));
      }
      segments_.push_back(textSegment("\r\n"));
    }
    segments_.push_back(textSegment(form->closing()));
  }
  for (const auto& segment : segments_) size_ += segment.size;
}

std::size_t BodyReader::read(char* out, std::size_t capacity) {
  std::size_t written = 0;
  while (written < capacity && segment_ < segments_.size()) {
    Segment& segment = segments_[segment_];
    const std::uint64_t left = segment.size - offset_;
    // Empty segments, such as a part with an empty value, are skipped here too. Closing the file
    // lets the next file segment open its own.
    if (left == 0) {
      closeFile();
      ++segment_;
      offset_ = 0;
      continue;
    }
    // With segments of 5 and 3 bytes and a capacity of 6, the first call takes 5 and then 1, the
    // second returns 2 and the third 0.
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, capacity - written));
    if (segment.file) {
      if (!file_) {
        file_ = std::fopen(segment.file->path.c_str(), "rb");
        if (!file_ || (offset_ && std::fseek(file_, static_cast<long>(offset_), SEEK_SET) != 0)) {
          throw std::runtime_error(fmt::format("Cannot read the file \"{}\"", segment.file->fileName));
        }
      }
      const std::size_t got = std::fread(out + written, 1, take, file_);
      // A file that shrank since open() fails here, as size() could no longer be met; bytes
      // appended since are left out.
      if (got == 0) throw std::runtime_error(fmt::format("The file \"{}\" changed while it was sent", segment.file->fileName));
      written += got;
      offset_ += got;
    } else {
      const std::string& source = segment.bytes ? *segment.bytes : segment.text;
      std::memcpy(out + written, source.data() + offset_, take);
      written += take;
      offset_ += take;
    }
  }
  return written;
}

// Keeps the segments and sizes from open(); files are reopened from their start but not measured
// again.
void BodyReader::rewind() {
  closeFile();
  segment_ = 0;
  offset_ = 0;
}

void BodyReader::closeFile() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

std::string renderBody(const Body& body) {
  if (body.kind() == Body::Kind::bytes) return body.data();
  BodyReader reader(body);
  reader.open();
  std::string out(reader.size(), '\0');
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t got = reader.read(out.data() + done, out.size() - done);
    if (got == 0) break;
    done += got;
  }
  out.resize(done);
  return out;
}

}  // namespace net
