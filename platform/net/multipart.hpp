#pragma once
// A multipart/form-data body: text fields and file parts, in the order they were added.
//
// The form only describes the parts; files are read when the body is sent, so the same form can be sent
// again (a request repeated after a token refresh re-reads its files).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// The content type of a file part, from the file name's extension; "application/octet-stream" when the
// extension is unknown.
std::string contentTypeForFileName(std::string_view fileName);

class Multipart {
 public:
  struct Part {
    std::string name;
    bool isFile = false;
    std::string value;             // a field's text, or a file part's bytes when `path` is empty
    std::filesystem::path path;    // a file part read from disk at send time
    std::string fileName;
    std::string contentType;       // file parts only
  };

  // With a fresh random boundary.
  Multipart();

  Multipart& field(std::string name, std::string value);
  // A file from disk; `fileName` defaults to the path's last component.
  Multipart& file(std::string name, std::filesystem::path path, std::string fileName = {}, std::string contentType = {});
  // A file part whose bytes are in memory.
  Multipart& fileBytes(std::string name, std::string fileName, std::string bytes, std::string contentType = {});

  const std::vector<Part>& parts() const { return parts_; }
  const std::string& boundary() const { return boundary_; }
  // "multipart/form-data; boundary=…"
  std::string contentType() const;

  // The text that precedes a part's content (boundary line and part headers), and the closing line.
  std::string partHead(const Part& part) const;
  std::string closing() const;

 private:
  static Part filePart(std::string name, std::string fileName, std::string contentType);

  std::string boundary_;
  std::vector<Part> parts_;
};

}  // namespace net
