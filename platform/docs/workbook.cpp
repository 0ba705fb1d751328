/*
 * Stores typed cell values compactly and finds them by row, column or sheet name. Dates become
 * whole days since 1970, date-times and times become milliseconds; the Cell factories apply this
 * arithmetic and the accessors undo it. Rows keep just the cells they were given, so lookup
 * depends on column order: whoever fills a row calls add and, if it ever returned false, normalize
 * before reading.
 */
#include "docs/workbook.hpp"

#include <algorithm>

namespace docs {

namespace {
// Returned by reference for a missing cell; its column is 0, whatever column was asked for.
const Cell emptyCell;
constexpr int64_t msPerDay = 86'400'000;

// Rounds towards minus infinity where / rounds towards zero: -1 by 400 gives -1, not 0. Dates
// before 1970 need this.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

TimeOfDay timeFromMs(int64_t ms) {
  return {static_cast<unsigned>(ms / 3'600'000), static_cast<unsigned>(ms / 60'000 % 60),
          static_cast<unsigned>(ms / 1000 % 60), static_cast<unsigned>(ms % 1000)};
}
int64_t msFromTime(const TimeOfDay& t) {
  return ((static_cast<int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}
}  // namespace

// Howard Hinnant's days-from-civil algorithm.
int64_t daysFromCivil(const Date& date) {
  // Years count from March, so the leap day comes last and month lengths follow one formula. 1
  // January 1970 becomes year 1969, era 4, year of era 369, day of year 306 and day of era
  // 135,080; 4 × 146,097 + 135,080 − 719,468 = 0.
  const int64_t y = static_cast<int64_t>(date.year) - (date.month <= 2);
  const int64_t era = floorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t mp = (date.month + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Date civilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = floorDiv(days, 146097);
  const int64_t doe = days - era * 146097;
  // Takes out the leap days counted so far, so that dividing by 365 gives the year of the era: for
  // day 0, 134,991 / 365 gives 369.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const unsigned day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const unsigned month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400 + (month <= 2)), month, day};
}

Cell Cell::of(CellType type, uint32_t column, int64_t value) {
  Cell cell;
  cell.type_ = type;
  cell.column_ = column;
  cell.value_.integer = value;
  return cell;
}

Cell Cell::text(uint32_t column, const std::string* value) {
  Cell cell = of(CellType::text, column);
  cell.text_ = value;
  return cell;
}

Cell Cell::integer(uint32_t column, int64_t value) { return of(CellType::integer, column, value); }

Cell Cell::decimal(uint32_t column, double value) {
  Cell cell = of(CellType::decimal, column);
  cell.value_.decimal = value;
  return cell;
}

Cell Cell::boolean(uint32_t column, bool value) { return of(CellType::boolean, column, value ? 1 : 0); }

Cell Cell::date(uint32_t column, const Date& value) { return of(CellType::date, column, daysFromCivil(value)); }

Cell Cell::dateTime(uint32_t column, const DateTime& value) {
  return of(CellType::dateTime, column, daysFromCivil(value.date) * msPerDay + msFromTime(value.time));
}

Cell Cell::time(uint32_t column, const TimeOfDay& value) { return of(CellType::time, column, msFromTime(value)); }

Cell Cell::formula(uint32_t column, const std::string* formula, const Cell& cached) {
  Cell cell;
  cell.type_ = CellType::formula;
  cell.column_ = column;
  cell.text_ = formula;
  cell.cachedType_ = cached.type_ == CellType::formula ? cached.cachedType_ : cached.type_;
  if (cell.cachedType_ == CellType::text) {
    // text_ already holds the formula, so a saved text goes into the union; cachedValue moves it
    // back.
    cell.value_.cachedText = cached.text_;
  } else {
    cell.value_ = cached.value_;
  }
  return cell;
}

Date Cell::date() const {
  if (type_ == CellType::dateTime) return dateTime().date;
  return civilFromDays(value_.integer);
}

DateTime Cell::dateTime() const {
  if (type_ == CellType::date) return {date(), {}};
  // Floored so that the remainder is a valid time of day before 1970 too: -1 ms is day -1 at
  // 23:59:59.999.
  const int64_t days = floorDiv(value_.integer, msPerDay);
  return {civilFromDays(days), timeFromMs(value_.integer - days * msPerDay)};
}

TimeOfDay Cell::time() const {
  if (type_ == CellType::dateTime) return dateTime().time;
  return timeFromMs(value_.integer);
}

double Cell::number() const {
  if (type_ == CellType::integer) return static_cast<double>(value_.integer);
  if (type_ == CellType::decimal) return value_.decimal;
  return 0;
}

Cell Cell::cachedValue() const {
  if (type_ != CellType::formula) return *this;
  Cell cell;
  cell.type_ = cachedType_;
  cell.column_ = column_;
  if (cachedType_ == CellType::text) {
    cell.text_ = value_.cachedText;
  } else {
    cell.value_ = value_;
  }
  return cell;
}

const Cell& SheetRow::operator[](size_t column) const {
  // In a row without gaps a cell's position equals its column, so this hits at once. Otherwise a
  // binary search runs: with columns 0, 1 and 5, asking for 5 finds it, while asking for 3 lands
  // on 5 and gives the empty cell.
  if (column < cells_.size() && cells_[column].column() == column) return cells_[column];
  auto found = std::lower_bound(cells_.begin(), cells_.end(), column,
                                [](const Cell& cell, size_t c) { return cell.column() < c; });
  return found != cells_.end() && found->column() == column ? *found : emptyCell;
}

bool SheetRow::add(const Cell& cell) {
  // A repeated column counts as out of order too, so that normalize gets to drop the duplicate.
  const bool ordered = cells_.empty() || cells_.back().column() < cell.column();
  cells_.push_back(cell);
  return ordered;
}

void SheetRow::normalize() {
  // Must be stable: cells of one column keep the order they were written in, which the replacement
  // below relies on.
  std::stable_sort(cells_.begin(), cells_.end(), [](const Cell& a, const Cell& b) { return a.column() < b.column(); });
  // Of cells written twice, the later one stands.
  std::vector<Cell> kept;
  kept.reserve(cells_.size());
  for (const Cell& cell : cells_) {
    if (!kept.empty() && kept.back().column() == cell.column()) {
      kept.back() = cell;
    } else {
      kept.push_back(cell);
    }
  }
  cells_ = std::move(kept);
}

const Cell& Sheet::cell(size_t row, size_t column) const {
  return row < rows_.size() ? rows_[row][column] : emptyCell;
}

// Gives the first sheet with exactly this name, or null. The pointer lasts until `sheets` changes.
const Sheet* Workbook::sheet(std::string_view name) const {
  for (const Sheet& sheet : sheets)
    if (sheet.name() == name) return &sheet;
  return nullptr;
}

}  // namespace docs
