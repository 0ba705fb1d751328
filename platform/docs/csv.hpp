#pragma once
// CSV as RFC 4180 describes it: fields separated by commas (or another delimiter), records by CRLF or LF,
// fields in double quotes when they hold the delimiter, a quote or a line break, quotes doubled inside
// them. UTF-8, with or without a byte order mark.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace docs {

using CsvRow = std::vector<std::string>;

struct CsvReadOptions {
  char delimiter = ',';
};

// All records of the text. A quote that is never closed fails with a DocumentError naming its line; an
// empty text gives no records; a final line break ends the last record and does not add one.
std::vector<CsvRow> readCsv(std::string_view text, const CsvReadOptions& options = {});

struct CsvWriteOptions {
  char delimiter = ',';
  std::string lineEnd = "\r\n";
  bool byteOrderMark = false;  // some spreadsheets need it to read UTF-8
  // A field that begins with "=", "+", "-" or "@" gets a leading apostrophe, so a spreadsheet shows it
  // as text instead of running it as a formula. Exporters of user data turn this on.
  bool guardFormulaText = false;
};

class CsvWriter {
 public:
  explicit CsvWriter(CsvWriteOptions options = {});

  void writeRow(std::span<const std::string> fields);
  void writeRow(std::initializer_list<std::string_view> fields);
  // The text so far; the writer is empty afterwards.
  std::string take();

 private:
  void writeField(std::string_view field);

  CsvWriteOptions options_;
  std::string out_;
  bool started_ = false;
};

std::string writeCsv(std::span<const CsvRow> rows, const CsvWriteOptions& options = {});

// One field as the writer writes it under `options` (guarded, quoted when it must be), for a record whose
// other fields the caller writes itself (numbers it formats, which a guard would mark as text).
std::string csvField(std::string_view field, const CsvWriteOptions& options = {});

}  // namespace docs
