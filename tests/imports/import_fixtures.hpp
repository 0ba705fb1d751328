#pragma once
// Workbooks for the import tests, written with the program's own XLSX writer and then given the defects
// other tools write: relationship targets as absolute part names and inline-string cells without text.

#include <map>
#include <string>
#include <vector>

#include "docs/xlsx_writer.hpp"
#include "docs/zip_archive.hpp"

namespace importtest {

// The archive's entries, in order.
inline std::vector<std::pair<std::string, std::string>> entriesOf(const std::string& bytes) {
  docs::ZipReader zip(bytes);
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& entry : zip.entries()) {
    if (!entry.directory) entries.emplace_back(entry.name, zip.read(entry.name));
  }
  return entries;
}

inline std::string archiveOf(const std::vector<std::pair<std::string, std::string>>& entries) {
  docs::ZipWriter writer;
  for (const auto& [name, content] : entries) writer.add(name, content);
  return writer.finish();
}

// Replaces text in one part of the archive.
inline std::string editPart(const std::string& bytes, const std::string& part, const std::string& from,
                            const std::string& to) {
  auto entries = entriesOf(bytes);
  for (auto& [name, content] : entries) {
    if (name != part) continue;
    const size_t at = content.find(from);
    if (at != std::string::npos) content.replace(at, from.size(), to);
  }
  return archiveOf(entries);
}

inline std::string partOf(const std::string& bytes, const std::string& part) {
  return docs::ZipReader(bytes).read(part);
}

// A sheet "Assets" with a header and `rows` rows of text cells.
inline std::string workbookOf(const std::vector<std::vector<std::string>>& rows, const std::string& sheet = "Assets") {
  docs::XlsxWriter book;
  auto& data = book.addSheet(sheet);
  for (const auto& row : rows) {
    std::vector<docs::XlsxCell> cells;
    for (const auto& text : row) cells.emplace_back(text);
    data.appendRow(cells);
  }
  return book.finish();
}

// The same workbook with its sheet targets written as absolute part names ("/xl/worksheets/…").
inline std::string withAbsoluteTargets(const std::string& bytes) {
  auto entries = entriesOf(bytes);
  for (auto& [name, content] : entries) {
    if (name != "xl/_rels/workbook.xml.rels") continue;
    std::string out;
    size_t at = 0;
    for (size_t found; (found = content.find("Target=\"", at)) != std::string::npos; at = found + 8) {
      out.append(content, at, found + 8 - at);
      if (content.compare(found + 8, 1, "/") != 0) out += "/xl/";
    }
    out.append(content, at);
    content = out;
  }
  return archiveOf(entries);
}

}  // namespace importtest
