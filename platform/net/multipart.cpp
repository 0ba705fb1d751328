/*
 * Collects the parts of a multipart form in the order they are added and produces the text that
 * frames them. File parts get a content type, guessed from the file name when the caller gives
 * none. One boundary, drawn at construction, ties together the content type header, the head of
 * each part and the closing line.
 */
#include "net/multipart.hpp"

#include <algorithm>
#include <array>
#include <random>
#include <utility>

#include <fmt/format.h>

namespace net {

namespace {

struct ExtensionType {
  std::string_view extension;
  std::string_view type;
};

// Extensions stand here in lower case and without the dot, since the lookup lowers the file's
// extension and compares exactly. The size must grow with the list.
constexpr std::array<ExtensionType, 32> extensionTypes{{
    {"avif", "image/avif"}, {"bmp", "image/bmp"}, {"csv", "text/csv"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"gif", "image/gif"}, {"heic", "image/heic"}, {"htm", "text/html"}, {"html", "text/html"},
    {"ico", "image/x-icon"}, {"jpeg", "image/jpeg"}, {"jpg", "image/jpeg"}, {"json", "application/json"},
    {"m4a", "audio/mp4"}, {"mp3", "audio/mpeg"}, {"mp4", "video/mp4"}, {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"odt", "application/vnd.oasis.opendocument.text"}, {"ogg", "audio/ogg"}, {"pdf", "application/pdf"},
    {"png", "image/png"}, {"svg", "image/svg+xml"}, {"tif", "image/tiff"}, {"tiff", "image/tiff"},
    {"txt", "text/plain"}, {"wav", "audio/wav"}, {"webm", "video/webm"}, {"webp", "image/webp"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"}, {"xml", "application/xml"},
    {"zip", "application/zip"},
}};

std::string lowered(std::string_view text) {
  std::string out(text);
  // The unsigned parameter matters: std::tolower is undefined for negative values, which a plain
  // char may hold for bytes above 127.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A name or file name inside a quoted header parameter: quotes and line breaks are percent-encoded, as
// browsers do, so a name can never end the parameter or start a header of its own.
std::string quotedParameter(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"': out += "%22"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      default: out += c;
    }
  }
  return out;
}

std::string randomBoundary() {
  // Each thread seeds its own generator once, so no lock is needed.
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  // Each number is padded to 16 hex digits, so boundaries all have the same length.
  return fmt::format("----tavrin-form-{:016x}{:016x}", generator(), generator());
}

}  // namespace

std::string contentTypeForFileName(std::string_view fileName) {
  const auto dot = fileName.rfind('.');
  // Only what follows the last dot counts: "report.PDF" is looked up as "pdf", while
  // "archive.tar.gz" gives "gz", which is not listed and falls back to the general type. So does a
  // name without a dot or ending in one.
  if (dot == std::string_view::npos || dot + 1 == fileName.size()) return "application/octet-stream";
  const std::string extension = lowered(fileName.substr(dot + 1));
  for (const auto& entry : extensionTypes) {
    if (entry.extension == extension) return std::string(entry.type);
  }
  return "application/octet-stream";
}

Multipart::Multipart() : boundary_(randomBoundary()) {}

Multipart& Multipart::field(std::string name, std::string value) {
  Part part;
  part.name = std::move(name);
  part.value = std::move(value);
  parts_.push_back(std::move(part));
  return *this;
}

Multipart& Multipart::file(std::string name, std::filesystem::path path, std::string fileName, std::string contentType) {
  // The name has to be settled before filePart, which may derive the content type from it.
  if (fileName.empty()) fileName = path.filename().string();
  Part part = filePart(std::move(name), std::move(fileName), std::move(contentType));
  // Only the path is kept and the file is not opened here, so it must still exist when the body is
  // read.
  part.path = std::move(path);
  parts_.push_back(std::move(part));
  return *this;
}

Multipart& Multipart::fileBytes(std::string name, std::string fileName, std::string bytes, std::string contentType) {
  Part part = filePart(std::move(name), std::move(fileName), std::move(contentType));
  // Bytes in memory share the value member with plain fields; isFile is what tells the two apart.
  part.value = std::move(bytes);
  parts_.push_back(std::move(part));
  return *this;
}

Multipart::Part Multipart::filePart(std::string name, std::string fileName, std::string contentType) {
  Part part;
  part.name = std::move(name);
  part.isFile = true;
  // This must come before the file name is moved away on the next statement.
  part.contentType = contentType.empty() ? contentTypeForFileName(fileName) : std::move(contentType);
  part.fileName = std::move(fileName);
  return part;
}

std::string Multipart::contentType() const { return "multipart/form-data; boundary=" + boundary_; }

// The head starts directly with the boundary and ends with the blank line before the content.
// Whoever joins the parts must therefore add a line break after each content, ahead of the next
// head or the closing line.
std::string Multipart::partHead(const Part& part) const {
  if (!part.isFile) {
    return fmt::format("--{}\r\nContent-Disposition: form-data; name=\"{}\"\r\n\r\n", boundary_, quotedParameter(part.name));
  }
  return fmt::format("--{}\r\nContent-Disposition: form-data; name=\"{}\"; filename=\"{}\"\r\nContent-Type: {}\r\n\r\n",
                     boundary_, quotedParameter(part.name), quotedParameter(part.fileName), part.contentType);
}

// The two extra dashes after the boundary mark the end of the form.
std::string Multipart::closing() const { return fmt::format("--{}--\r\n", boundary_); }

}  // namespace net
