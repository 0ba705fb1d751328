#pragma once
// What a downloaded file is, told by its first bytes rather than by the answer's content type or the name it
// will be saved under: a server that fails may still answer 200 with a page of text or JSON, and such bytes
// must never be saved as a PDF or opened as a workbook.
//
//   if (!net::looksLike(bytes, net::FileKind::pdf)) throw std::runtime_error(messageOfTheAnswer);

#include <string_view>

namespace net {

enum class FileKind {
  pdf,   // "%PDF"
  xlsx,  // a ZIP container: "PK\x03\x04"
  png,   // "\x89PNG\r\n\x1a\n"
};

// Whether `bytes` begin with the signature of `kind`.
bool looksLike(std::string_view bytes, FileKind kind);

}  // namespace net
