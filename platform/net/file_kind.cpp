/*
 * Recognises a file's kind by comparing its first bytes with a fixed signature.
 */
#include "net/file_kind.hpp"

namespace net {

namespace {

std::string_view signatureOf(FileKind kind) {
  using namespace std::string_view_literals;
  switch (kind) {
    case FileKind::pdf: return "%PDF"sv;
    case FileKind::xlsx: return "PK\x03\x04"sv;
    case FileKind::png: return "\x89PNG\r\n\x1a\n"sv;
  }
  return {};
}

}  // namespace

bool looksLike(std::string_view bytes, FileKind kind) {
  const std::string_view signature = signatureOf(kind);
  // Any text starts with an empty string, so a kind without a signature must be refused
  // explicitly.
  return !signature.empty() && bytes.starts_with(signature);
}

}  // namespace net
