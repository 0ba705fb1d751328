#pragma once
// The text of a PDF's pages as an independent reader (poppler) finds it: one text per page, or a single
// text starting "ERROR " when the bytes are no readable document. The test links PkgConfig::POPPLER.

#include <glib.h>
#include <poppler.h>

#include <string>
#include <vector>

namespace testsupport {

inline std::vector<std::string> pdfPageTexts(const std::string& bytes) {
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GError* error = nullptr;
  PopplerDocument* document = poppler_document_new_from_bytes(data, nullptr, &error);
  g_bytes_unref(data);
  if (!document) {
    std::string message = error ? error->message : "unreadable";
    if (error) g_error_free(error);
    return {"ERROR " + message};
  }
  std::vector<std::string> pages;
  const int count = poppler_document_get_n_pages(document);
  for (int i = 0; i < count; ++i) {
    PopplerPage* page = poppler_document_get_page(document, i);
    char* text = poppler_page_get_text(page);
    pages.emplace_back(text ? text : "");
    g_free(text);
    g_object_unref(page);
  }
  g_object_unref(document);
  return pages;
}

// The pages' texts joined with `separator` after each page; `pages` receives their number.
inline std::string pdfText(const std::string& bytes, int* pages = nullptr, const std::string& separator = "\n") {
  const std::vector<std::string> texts = pdfPageTexts(bytes);
  if (pages) *pages = texts.size() == 1 && texts[0].rfind("ERROR ", 0) == 0 ? 0 : static_cast<int>(texts.size());
  std::string joined;
  for (const auto& text : texts) joined += text + separator;
  return joined;
}

}  // namespace testsupport
