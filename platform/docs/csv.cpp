#include "docs/csv.hpp"

#include <utility>

#include <fmt/format.h>

#include "docs/error.hpp"

namespace docs {

std::vector<CsvRow> readCsv(std::string_view text, const CsvReadOptions& options) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<CsvRow> rows;
  if (text.empty()) return rows;
  const char delimiter = options.delimiter;
  CsvRow row;
  std::string field;
  size_t line = 1;
  size_t at = 0;
  const size_t size = text.size();
  while (at < size) {
    // One field.
    if (text[at] == '"') {
      const size_t openedOn = line;
      ++at;
      while (true) {
        if (at >= size) throw DocumentError(fmt::format("The CSV has a quote on line {} that is never closed", openedOn));
        const char c = text[at];
        if (c == '"') {
          if (at + 1 < size && text[at + 1] == '"') {
            field += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        if (c == '\n') ++line;
        field += c;
        ++at;
      }
      // Text after the closing quote (not allowed by the RFC) is kept as written.
      while (at < size && text[at] != delimiter && text[at] != '\n' && text[at] != '\r') field += text[at++];
    } else {
      const size_t start = at;
      while (at < size && text[at] != delimiter && text[at] != '\n' && text[at] != '\r') ++at;
      field.append(text.substr(start, at - start));
    }
    row.push_back(std::move(field));
    field.clear();
    if (at >= size) break;
    if (text[at] == delimiter) {
      ++at;
      if (at >= size) row.emplace_back();  // a trailing delimiter ends with an empty field
      continue;
    }
    // A line break: CRLF, LF or a lone CR.
    if (text[at] == '\r' && at + 1 < size && text[at + 1] == '\n') ++at;
    ++at;
    ++line;
    rows.push_back(std::move(row));
    row.clear();
  }
  if (!row.empty()) rows.push_back(std::move(row));
  return rows;
}

CsvWriter::CsvWriter(CsvWriteOptions options) : options_(std::move(options)) {
  if (options_.byteOrderMark) out_ = "\xEF\xBB\xBF";
}

namespace {

// `first`: the field opens the text.
std::string fieldText(std::string_view field, const CsvWriteOptions& options, bool first) {
  std::string guarded;
  if (options.guardFormulaText && !field.empty() &&
      (field[0] == '=' || field[0] == '+' || field[0] == '-' || field[0] == '@')) {
    guarded = "'";
    guarded += field;
    field = guarded;
  }
  // A text that begins with a byte order mark would lose it to the reader: quoted, it stays.
  const bool quote = field.find_first_of(std::string{options.delimiter, '"', '\r', '\n'}) != std::string_view::npos ||
                     (first && field.starts_with("\xEF\xBB\xBF"));
  if (!quote) return std::string(field);
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

std::string csvField(std::string_view field, const CsvWriteOptions& options) { return fieldText(field, options, false); }

void CsvWriter::writeField(std::string_view field) { out_ += fieldText(field, options_, out_.empty()); }

void CsvWriter::writeRow(std::span<const std::string> fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out_ += options_.delimiter;
    writeField(fields[i]);
  }
  // A record of one empty field would read back as no field at all: quote it.
  if (fields.size() == 1 && fields[0].empty()) out_ += "\"\"";
  out_ += options_.lineEnd;
}

void CsvWriter::writeRow(std::initializer_list<std::string_view> fields) {
  std::vector<std::string> copy(fields.begin(), fields.end());
  writeRow(copy);
}

std::string CsvWriter::take() { return std::exchange(out_, std::string()); }

std::string writeCsv(std::span<const CsvRow> rows, const CsvWriteOptions& options) {
  CsvWriter writer(options);
  for (const CsvRow& row : rows) writer.writeRow(row);
  return writer.take();
}

}  // namespace docs
