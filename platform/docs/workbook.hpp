#pragma once
// A workbook as the XLSX reader gives it: named sheets in the workbook's order, each a list of rows from
// the sheet's first row, each row a list of cells. A cell is empty or holds one typed value.
//
// Text lives once in the workbook (a column of repeated names keeps one copy); cells and rows refer to it,
// so read them while their Sheet or Workbook is alive.

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace docs {

enum class CellType : uint8_t { empty, text, integer, decimal, boolean, date, dateTime, time, formula };

struct Date {
  int year = 1970;
  unsigned month = 1;
  unsigned day = 1;
  friend bool operator==(const Date&, const Date&) = default;
};

struct TimeOfDay {
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
  unsigned millisecond = 0;
  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

struct DateTime {
  Date date{};
  TimeOfDay time{};
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Days since 1970-01-01 and back (proleptic Gregorian calendar).
int64_t daysFromCivil(const Date& date);
Date civilFromDays(int64_t days);

class Cell {
 public:
  Cell() = default;

  static Cell text(uint32_t column, const std::string* value);
  static Cell integer(uint32_t column, int64_t value);
  static Cell decimal(uint32_t column, double value);
  static Cell boolean(uint32_t column, bool value);
  static Cell date(uint32_t column, const Date& value);
  static Cell dateTime(uint32_t column, const DateTime& value);
  static Cell time(uint32_t column, const TimeOfDay& value);
  // A formula with the value the workbook saved for it (an empty cell when it saved none).
  static Cell formula(uint32_t column, const std::string* formula, const Cell& cached);

  CellType type() const { return type_; }
  bool empty() const { return type_ == CellType::empty; }
  uint32_t column() const { return column_; }  // from 0

  // Text cells: the text; formula cells: the formula, without a leading "=".
  std::string_view text() const { return text_ ? std::string_view(*text_) : std::string_view(); }
  int64_t integer() const { return value_.integer; }
  double decimal() const { return value_.decimal; }
  bool boolean() const { return value_.integer != 0; }
  Date date() const;
  DateTime dateTime() const;
  TimeOfDay time() const;
  // A whole or decimal number as a double (0 for other cells).
  double number() const;
  // Formula cells: the saved value, as a cell of its own type.
  Cell cachedValue() const;

 private:
  static Cell of(CellType type, uint32_t column, int64_t value = 0);

  CellType type_ = CellType::empty;
  CellType cachedType_ = CellType::empty;
  uint32_t column_ = 0;
  union {
    int64_t integer;  // integer, boolean, date (days), date-time (ms since 1970), time (ms of the day)
    double decimal;
    const std::string* cachedText;
  } value_{0};
  const std::string* text_ = nullptr;
};

class SheetRow {
 public:
  // Columns up to and including the last filled one.
  size_t size() const { return cells_.empty() ? 0 : cells_.back().column() + 1; }
  bool empty() const { return cells_.empty(); }
  // The cell in a column (from 0); an empty cell where the row has none.
  const Cell& operator[](size_t column) const;
  // The filled cells only, left to right.
  std::span<const Cell> filled() const { return cells_; }

  // Used by the reader: `add` appends and tells whether the cells are still in column order; `normalize`
  // sorts them and keeps the last of cells written twice.
  bool add(const Cell& cell);
  void normalize();

 private:
  std::vector<Cell> cells_;
};

using StringPool = std::deque<std::string>;

class Sheet {
 public:
  Sheet(std::string name, std::vector<SheetRow> rows, std::shared_ptr<const StringPool> strings)
      : name_(std::move(name)), rows_(std::move(rows)), strings_(std::move(strings)) {}

  const std::string& name() const { return name_; }
  // From the sheet's first row; rows without cells are empty.
  const std::vector<SheetRow>& rows() const { return rows_; }
  // The cell at a row and column (both from 0); an empty cell outside the rows.
  const Cell& cell(size_t row, size_t column) const;

 private:
  std::string name_;
  std::vector<SheetRow> rows_;
  std::shared_ptr<const StringPool> strings_;
};

struct Workbook {
  std::vector<Sheet> sheets;
  bool dates1904 = false;  // the workbook counts dates from 1904 instead of 1900

  const Sheet* sheet(std::string_view name) const;
};

}  // namespace docs
