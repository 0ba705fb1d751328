#pragma once
// Reads a request body from its start in pieces, for sending: bytes straight from memory, a multipart form
// as its boundary lines and part headers interleaved with the parts' contents, files read as they go.
// The body must outlive the reader.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "net/request.hpp"

namespace net {

class BodyReader {
 public:
  explicit BodyReader(const Body& body);
  ~BodyReader();
  BodyReader(const BodyReader&) = delete;
  BodyReader& operator=(const BodyReader&) = delete;

  // Measures the body (file parts by their size on disk). Fails with std::runtime_error naming the file
  // when a file part cannot be read.
  void open();
  std::uint64_t size() const { return size_; }
  // Copies up to `capacity` next bytes into `out`; 0 at the end. Fails when a file changed or vanished.
  std::size_t read(char* out, std::size_t capacity);
  // Starts again from the first byte.
  void rewind();

 private:
  struct Segment {
    std::string text;                       // owned text (boundary lines, part heads)
    const std::string* bytes = nullptr;     // or bytes held by the body
    const Multipart::Part* file = nullptr;  // or a file part read from disk
    std::uint64_t size = 0;
  };
  static Segment textSegment(std::string text);
  static Segment bytesSegment(const std::string& bytes);
  void closeFile();

  const Body& body_;
  std::vector<Segment> segments_;
  std::uint64_t size_ = 0;
  std::size_t segment_ = 0;
  std::uint64_t offset_ = 0;  // within the current segment
  std::FILE* file_ = nullptr;
};

// The whole body in memory (for scripted transports and tests).
std::string renderBody(const Body& body);

}  // namespace net
