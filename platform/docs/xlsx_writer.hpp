#pragma once
// Writes an XLSX workbook: sheets of rows appended in order, typed cells, number and date formats, bold
// header rows, font colours, solid cell fills, column widths and a frozen header row. Rows are compressed as they are appended, each
// sheet's into a stream of its own that spills to an unlinked temporary file past a few hundred KB, so a
// sheet of any length costs about constant memory; finishing writes the archive front to back, into a
// string or into an output such as a file being saved. Sheets may be filled in any order, and widths and
// frozen rows set at any time before the end.
//
//   docs::XlsxWriter book;
//   docs::XlsxSheet& sheet = book.addSheet();            // "Sheet1"
//   sheet.appendRow({"Line", "Product", "Counted"}, {.bold = true});
//   sheet.appendRow({docs::XlsxCell(12, "0"), "Tea", docs::XlsxCell()});
//   sheet.freezeRows(1);
//   std::string bytes = book.finish();        // or book.finish(output), which streams the archive

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "docs/workbook.hpp"
#include "docs/zip_archive.hpp"

namespace docs {

struct XlsxFormula {
  std::string formula;  // with or without a leading "="
  double cachedValue = 0;
};

// One cell to write. `numberFormat` is an Excel format code ("0", "0.00", "d mmm yyyy"); empty gives
// "General" for numbers and text, and year-month-day forms for dates and times.
struct XlsxCell {
  using Value = std::variant<std::monostate, std::string, int64_t, double, bool, Date, DateTime, TimeOfDay, XlsxFormula>;

  XlsxCell() = default;
  XlsxCell(std::string text) : value(std::move(text)) {}
  XlsxCell(const char* text) : value(std::string(text)) {}
  XlsxCell(std::string_view text) : value(std::string(text)) {}
  XlsxCell(int number, std::string format = {}) : value(int64_t{number}), numberFormat(std::move(format)) {}
  XlsxCell(int64_t number, std::string format = {}) : value(number), numberFormat(std::move(format)) {}
  XlsxCell(double number, std::string format = {}) : value(number), numberFormat(std::move(format)) {}
  XlsxCell(bool flag) : value(flag) {}
  XlsxCell(Date date, std::string format = {}) : value(date), numberFormat(std::move(format)) {}
  XlsxCell(DateTime stamp, std::string format = {}) : value(stamp), numberFormat(std::move(format)) {}
  XlsxCell(TimeOfDay time, std::string format = {}) : value(time), numberFormat(std::move(format)) {}
  XlsxCell(XlsxFormula formula, std::string format = {}) : value(std::move(formula)), numberFormat(std::move(format)) {}

  Value value;
  std::string numberFormat;
  bool bold = false;
  // Colours as ARGB hexadecimal texts ("FF263B53"; six digits mean an opaque colour); empty: the default
  // text colour and no fill. Anything else fails the row with a DocumentError.
  std::string fontColor;
  std::string fill;  // a solid fill
  bool centerVertically = false;
};

struct XlsxRowStyle {
  bool bold = false;
};

struct XlsxOptions {
  // Text that begins with "=", "+", "-" or "@" is marked as literal text (the cell's quote prefix, as a
  // spreadsheet marks text typed after an apostrophe), so it is never taken for a formula, even when the
  // cell is edited. Exporters of user data turn this on.
  bool guardFormulaText = false;
  // Deflate level of the archive: 1 is fastest, 9 smallest.
  int compressionLevel = 1;
};

class XlsxWriter;

class XlsxSheet {
 public:
  // Width in characters of the default font, as spreadsheets measure columns.
  void setColumnWidth(uint32_t column, double width);
  // Keeps the first `rows` rows in view while scrolling.
  void freezeRows(uint32_t rows = 1);
  void appendRow(std::span<const XlsxCell> cells, XlsxRowStyle style = {});
  void appendRow(std::initializer_list<XlsxCell> cells, XlsxRowStyle style = {}) {
    appendRow(std::span<const XlsxCell>(cells.begin(), cells.size()), style);
  }
  void appendEmptyRow();
  uint32_t rowCount() const { return rows_; }
  const std::string& name() const { return name_; }
  ~XlsxSheet();

 private:
  friend class XlsxWriter;
  struct Rows;
  XlsxSheet(XlsxWriter& book, std::string name);
  // Compresses the rows waiting in `pending_`.
  void compressPending();
  // The sheet's part of the archive.
  void addTo(ZipStreamWriter& zip, size_t index);

  XlsxWriter& book_;
  std::string name_;
  std::string pending_;  // <row> elements not yet compressed
  std::unique_ptr<Rows> compressed_;
  std::vector<std::pair<uint32_t, double>> widths_;
  uint32_t frozenRows_ = 0;
  uint32_t rows_ = 0;
};

class XlsxWriter {
 public:
  explicit XlsxWriter(XlsxOptions options = {});
  ~XlsxWriter();
  XlsxWriter(const XlsxWriter&) = delete;
  XlsxWriter& operator=(const XlsxWriter&) = delete;

  // A new sheet at the end; without a name it takes the default "Sheet1", "Sheet2", …
  XlsxSheet& addSheet(const std::string& name = {});
  // The workbook's bytes. The writer cannot be used afterwards.
  std::string finish();
  // Writes the workbook's archive into `output` as it is made (what the output throws reaches the caller).
  // The writer cannot be used afterwards.
  void finish(const ZipOutput& output);

 private:
  friend class XlsxSheet;
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace docs
