/*
 * Reads an XLSX package into a Workbook. WorkbookReader::read follows the package's relationships
 * to the workbook part, then loads styles and shared texts before the sheets, because cells refer
 * to both by index. Each sheet is scanned once as XML events, and a cell's type attribute,
 * together with its number format for plain numbers, decides which Cell it becomes. Texts live in
 * one pool that the sheets share. readWorkbook wraps the whole read and puts a common prefix on
 * its DocumentErrors.
 */
#include "docs/xlsx_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "docs/error.hpp"
#include "docs/xml_scanner.hpp"
#include "docs/zip_archive.hpp"

namespace docs {
namespace {

// The file format's own limits; column 16,384 is XFD. They also bound how far readSheet can grow
// its list of rows.
constexpr uint32_t maxRows = 1'048'576;
constexpr uint32_t maxColumns = 16'384;

enum class FormatKind : uint8_t { number, date, dateTime, time };

// Whether a number format shows a date, a time of day, both, or a plain number.
FormatKind classifyFormat(std::string_view code) {
  // The letter m is held apart because it stands for months or minutes, and the other letters
  // settle which: "yyyy-mm-dd" gives a date, "h:mm" a time, "d/m/yyyy h:mm" both, and "mmm" alone
  // a date.
  bool date = false, time = false, month = false;
  bool quoted = false;
  for (size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (quoted) {
      if (c == '"') quoted = false;
      continue;
    }
    switch (c) {
      case '"': quoted = true; continue;
      case '\\':
      case '_':
      // Skips the character after a backslash, _ or *: it is literal, padding or fill, so a d or h
      // there is no format letter.
      case '*': ++i; continue;
      case ';': i = code.size(); continue;  // the first section decides
      case '[': {
        const size_t close = code.find(']', i);
        const std::string_view inside = code.substr(i + 1, close == std::string_view::npos ? 0 : close - i - 1);
        if (!inside.empty() && (inside[0] == 'h' || inside[0] == 'H' || inside[0] == 'm' || inside[0] == 'M' ||
                                inside[0] == 's' || inside[0] == 'S'))
          time = true;  // elapsed hours, minutes or seconds
        // Goes on after the bracket; an unclosed one ends the scan.
        i = close == std::string_view::npos ? code.size() : close;
        continue;
      }
      default: break;
    }
    // Setting this bit lowercases an ASCII letter, so capital Y, D, H, S and M count as well.
    c = static_cast<char>(c | 0x20);
    if (c == 'y' || c == 'd') date = true;
    else if (c == 'h' || c == 's') time = true;
    else if (c == 'm') month = true;
  }
  if (month && !time) date = true;
  if (date && time) return FormatKind::dateTime;
  if (date) return FormatKind::date;
  if (time) return FormatKind::time;
  return FormatKind::number;
}

// Formats that a file may use by id without declaring them. Ids outside these ranges, 0 among
// them, count as plain numbers.
FormatKind builtInFormat(int id) {
  if (id >= 14 && id <= 17) return FormatKind::date;
  if (id >= 18 && id <= 21) return FormatKind::time;
  if (id == 22) return FormatKind::dateTime;
  if (id >= 45 && id <= 47) return FormatKind::time;
  if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return FormatKind::date;
  return FormatKind::number;
}

// True when the whole text is one number. A partial match returns false but still stores what it
// read: "12a" leaves 12 in `value`, while an empty text leaves it untouched. Callers that ignore
// the result therefore set a default first.
template <typename T>
bool parseNumber(std::string_view text, T& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// "_x000D_" and friends: how office files escape characters XML cannot carry.
void decodeOfficeEscapes(std::string& text) {
  if (text.find("_x") == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape takes seven characters: "_x", four hex digits and "_". Anything else is copied as
    // it stands.
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
      uint32_t code = 0;
      auto [end, error] = std::from_chars(text.data() + i + 2, text.data() + i + 6, code, 16);
      if (error == std::errc{} && end == text.data() + i + 6) {
        // Writes the code as UTF-8. Four hex digits reach FFFF at most, so three bytes are enough;
        // "_x00E9_" becomes C3 A9.
        if (code < 0x80) {
          out += static_cast<char>(code);
        } else if (code < 0x800) {
          out += static_cast<char>(0xC0 | (code >> 6));
          out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
          out += static_cast<char>(0xE0 | (code >> 12));
          out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (code & 0x3F));
        }
        // Continues past the escape without rereading its result, so "_x005F_x000D_" decodes to
        // the literal text "_x000D_".
        i += 6;
        continue;
      }
    }
    out += text[i];
  }
  text = std::move(out);
}

std::string directoryOf(std::string_view part) {
  const size_t slash = part.rfind('/');
  // Keeps the trailing slash: "xl/workbook.xml" gives "xl/", and a name without a slash gives an
  // empty folder.
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// A relationship target resolved against the folder of the part that names it.
std::string resolveTarget(std::string_view base, std::string_view target) {
  // Archive names carry no leading slash, so an absolute target loses its own.
  if (!target.empty() && target.front() == '/') return std::string(target.substr(1));
  std::string path = directoryOf(base);
  // Each ../ removes one folder: base "xl/worksheets/sheet1.xml" with "../media/a.png" goes from
  // "xl/worksheets/" to "xl/" and gives "xl/media/a.png". At the package root a further ../
  // changes nothing.
  while (target.starts_with("../")) {
    target.remove_prefix(3);
    if (!path.empty()) path.pop_back();
    const size_t slash = path.rfind('/');
    path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  }
  if (target.starts_with("./")) target.remove_prefix(2);
  return path + std::string(target);
}

struct Relationship {
  std::string type;
  std::string target;
};

// The part that holds the relationships of `ownerPart` ("" for the package's own).
std::string relationshipsPart(const std::string& ownerPart) {
  const std::string folder = directoryOf(ownerPart);
  // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and the package itself gives
  // "_rels/.rels".
  return folder + "_rels/" + ownerPart.substr(folder.size()) + ".rels";
}

std::map<std::string, Relationship> readRelationships(std::string_view xml, const std::string& ownerPart,
                                                      const std::string& relsPart) {
  std::map<std::string, Relationship> relationships;
  XmlScanner scanner(xml, relsPart);
  for (auto event = scanner.next(); event != XmlScanner::Event::done; event = scanner.next()) {
    if (event == XmlScanner::Event::start && scanner.name() == "Relationship") {
      // An external target lies outside the package, so there is no part name to resolve.
      if (scanner.rawAttribute("TargetMode") == "External") continue;
      relationships[scanner.attribute("Id")] = {scanner.attribute("Type"),
                                                resolveTarget(ownerPart, scanner.attribute("Target"))};
    }
  }
  return relationships;
}

std::optional<std::string> targetOfType(const std::map<std::string, Relationship>& relationships,
                                        std::string_view typeSuffix) {
  // Compares the end of the type because its prefix differs between the transitional and strict
  // variants of the format. With several matches, the first id in string order wins.
  for (const auto& [id, relationship] : relationships)
    if (relationship.type.ends_with(typeSuffix)) return relationship.target;
  return std::nullopt;
}

// Holds the state of one read, so make a new reader for each workbook: styles_ and shared_ are
// appended to and not reset.
class WorkbookReader {
 public:
  WorkbookReader(std::string_view bytes, const XlsxParts* parts, const XlsxReadLimits& limits)
      : zip_(bytes), parts_(parts), limits_(limits), strings_(std::make_shared<StringPool>()) {}

  Workbook read() {
    const auto packageRels = relationshipsOf("");
    std::string workbookPart = targetOfType(packageRels, "/officeDocument").value_or("xl/workbook.xml");
    // A relationship can name a part that is not there; the usual name is tried before giving up.
    if (!contains(workbookPart)) {
      if (!contains("xl/workbook.xml")) throw DocumentError("The archive has no workbook part");
      workbookPart = "xl/workbook.xml";
    }
    const auto relationships = relationshipsOf(workbookPart);
    readStyles(targetOfType(relationships, "/styles").value_or(directoryOf(workbookPart) + "styles.xml"));
    readSharedStrings(
        targetOfType(relationships, "/sharedStrings").value_or(directoryOf(workbookPart) + "sharedStrings.xml"));

    Workbook workbook;
    struct SheetEntry {
      std::string name;
      std::string part;
    };
    // Names and parts are copied out first, so the workbook part's text is released before the
    // sheets are unpacked.
    std::vector<SheetEntry> entries;
    {
      std::string owned;
      const auto xml = part(workbookPart, owned);
      if (!xml) throw DocumentError("The archive has no workbook part");
      XmlScanner scanner(*xml, workbookPart);
      for (auto event = scanner.next(); event != XmlScanner::Event::done; event = scanner.next()) {
        if (event != XmlScanner::Event::start) continue;
        if (scanner.name() == "workbookPr") {
          const std::string_view value = scanner.rawAttribute("date1904");
          workbook.dates1904 = value == "1" || value == "true";
        } else if (scanner.name() == "sheet") {
          const std::string id = scanner.attribute("id");
          auto found = relationships.find(id);
          if (found == relationships.end()) continue;  // a sheet without a part (a chart sheet's leftovers)
          entries.push_back({scanner.attribute("name"), found->second.target});
        }
      }
    }
    // numberCell picks its date epoch by this flag, so it has to be set before the first
    // readSheet.
    dates1904_ = workbook.dates1904;
    for (const SheetEntry& entry : entries) {
      std::string owned;
      const auto xml = part(entry.part, owned);
      if (!xml) throw DocumentError(fmt::format("The sheet \"{}\" is missing from the archive", entry.name));
      // Each sheet shares ownership of the string pool, so a Sheet copied out of the workbook
      // keeps its texts alive.
      workbook.sheets.emplace_back(entry.name, readSheet(*xml, entry.part, entry.name), strings_);
    }
    return workbook;
  }

 private:
  bool contains(const std::string& name) const { return (parts_ && parts_->contains(name)) || zip_.contains(name); }

  // A part's text: the one handed in, else unpacked from the archive into `owned`; none when it is missing.
  std::optional<std::string_view> part(const std::string& name, std::string& owned) const {
    if (parts_) {
      // The view points into this map or into `owned`, so both must outlive the scanner that reads
      // it. maxPartBytes applies to parts unpacked from the archive, not to those handed in.
      if (auto found = parts_->find(name); found != parts_->end()) return std::string_view(found->second);
    }
    auto xml = zip_.readIfPresent(name, limits_.maxPartBytes);
    if (!xml) return std::nullopt;
    owned = std::move(*xml);
    return std::string_view(owned);
  }

  std::map<std::string, Relationship> relationshipsOf(const std::string& ownerPart) const {
    const std::string relsPart = relationshipsPart(ownerPart);
    std::string owned;
    const auto xml = part(relsPart, owned);
    if (!xml) return {};
    return readRelationships(*xml, ownerPart, relsPart);
  }

  void readStyles(const std::string& part) {
    std::string owned;
    const auto xml = this->part(part, owned);
    // Without a styles part styles_ stays empty, and numeric cells are read as plain numbers.
    if (!xml) return;
    std::unordered_map<int, FormatKind> custom;
    XmlScanner scanner(*xml, part);
    // xf elements also occur in cellStyleXfs, but a cell's style index counts those in cellXfs
    // alone.
    bool inCellFormats = false;
    for (auto event = scanner.next(); event != XmlScanner::Event::done; event = scanner.next()) {
      if (event == XmlScanner::Event::end && scanner.name() == "cellXfs") inCellFormats = false;
      if (event != XmlScanner::Event::start) continue;
      const std::string_view name = scanner.name();
      if (name == "numFmt") {
        int id = 0;
        if (parseNumber(scanner.rawAttribute("numFmtId"), id)) custom[id] = classifyFormat(scanner.attribute("formatCode"));
      } else if (name == "cellXfs") {
        inCellFormats = !scanner.selfClosing();
      } else if (name == "xf" && inCellFormats) {
        int id = 0;
        // A missing id leaves 0, a plain number. The entry is added all the same, since cells find
        // their format by position and a gap would shift the later ones.
        parseNumber(scanner.rawAttribute("numFmtId"), id);
        auto found = custom.find(id);
        // A format declared in the file wins over a built-in one with the same id.
        styles_.push_back(found != custom.end() ? found->second : builtInFormat(id));
      }
    }
  }

  void readSharedStrings(const std::string& part) {
    std::string owned;
    const auto xml = this->part(part, owned);
    if (!xml) return;
    XmlScanner scanner(*xml, part);
    std::string current;
    bool inItem = false, inText = false;
    // Depth inside rPh elements, which hold the phonetic reading of East Asian text; that reading
    // is not part of the cell's text.
    int phonetic = 0;
    for (auto event = scanner.next(); event != XmlScanner::Event::done; event = scanner.next()) {
      const std::string_view name = scanner.name();
      if (event == XmlScanner::Event::start) {
        if (name == "si") {
          inItem = true;
          current.clear();
        } else if (name == "rPh") {
          ++phonetic;
        } else if (name == "t") {
          // The t runs of one item are appended to the same string, so rich text in several
          // formats ends up as one text.
          inText = inItem && phonetic == 0;
        }
      } else if (event == XmlScanner::Event::end) {
        if (name == "si") {
          inItem = false;
          decodeOfficeEscapes(current);
          // StringPool is a deque, so appending leaves the addresses of earlier strings valid; a
          // vector could move them and break shared_ and the cells made so far. An empty item
          // still takes its place, as cells refer to items by index.
          shared_.push_back(&strings_->emplace_back(std::move(current)));
          current = std::string();
        } else if (name == "rPh") {
          --phonetic;
        } else if (name == "t") {
          inText = false;
        }
      } else if (event == XmlScanner::Event::text && inText) {
        scanner.appendText(current);
      }
    }
  }

  const std::string* keep(std::string text) { return &strings_->emplace_back(std::move(text)); }

  template <typename Reference>
  Cell numberCell(uint32_t column, std::string_view text, FormatKind kind, std::string_view sheet,
                  const Reference& reference) {
    text = trim(text);
    const bool decimal = text.find_first_of(".eE") != std::string_view::npos;
    int64_t whole = 0;
    double value = 0;
    // Under a plain format a whole number stays an int64. One too large for that, such as a
    // 20-digit number, fails here and is read as a double instead.
    if (!decimal && parseNumber(text, whole)) {
      value = static_cast<double>(whole);
      if (kind == FormatKind::number) return Cell::integer(column, whole);
    } else if (!parseNumber(text, value) || !std::isfinite(value)) {
      // Also reached for "inf" and "nan", which from_chars accepts. `reference` is a callable so
      // that the cell's name is built just for this message.
      throw DocumentError(fmt::format("The sheet \"{}\" has no number in cell {}: \"{}\"", sheet, reference(), text));
    } else if (kind == FormatKind::number) {
      return Cell::decimal(column, value);
    }
    // Dates are days since the workbook's epoch, the time of day the fraction.
    if (value < 0 || value > 2958465.0) return decimal ? Cell::decimal(column, value) : Cell::integer(column, whole);
    // Rounded to whole milliseconds before splitting, so that a binary fraction just below 10:30
    // does not come out as 10:29:59.999. 45292.4375 gives day 45,292 and 37,800,000 ms, which is
    // 10:30.
    int64_t ms = std::llround(value * 86'400'000.0);
    int64_t days = ms / 86'400'000;
    int64_t msOfDay = ms % 86'400'000;
    // 0.999999999 rounds to 86,400,000 ms, which is day 1 although the value's floor is 0; the
    // time becomes 23:59:59.999. A date-time is left to roll over into the next day.
    if (kind == FormatKind::time && static_cast<double>(days) > std::floor(value)) {
      // Rounded up to midnight: a time of day stays within its day.
      days -= 1;
      msOfDay = 86'399'999;
    }
    const TimeOfDay time{static_cast<unsigned>(msOfDay / 3'600'000), static_cast<unsigned>(msOfDay / 60'000 % 60),
                         static_cast<unsigned>(msOfDay / 1000 % 60), static_cast<unsigned>(msOfDay % 1000)};
    if (kind == FormatKind::time) return Cell::time(column, time);
    int64_t epoch;
    if (dates1904_) {
      epoch = daysFromCivil({1904, 1, 1});
    } else {
      // Serial 60 is the 29 February 1900 the 1900 date system believes in; before it, days are one off.
      epoch = daysFromCivil({1899, 12, 30});
      // With 30 December 1899 as day 0, serial 61 is 1 March 1900. Serials 1 to 59 need one more
      // day: 1 becomes 1 January and 59 becomes 28 February, where serial 60 lands too.
      if (days < 60 && days > 0) ++days;
    }
    const Date date = civilFromDays(epoch + days);
    if (kind == FormatKind::date) return Cell::date(column, date);
    return Cell::dateTime(column, {date, time});
  }

  Cell isoDateCell(uint32_t column, std::string_view text) {
    // "2024-01-15", "2024-01-15T10:30:00", "10:30:00"
    text = trim(text);
    auto number = [&](size_t at, size_t length, unsigned& out) {
      // The length is checked before substr, and parsing into an unsigned refuses signs and
      // spaces, so a field has to be all digits.
      return at + length <= text.size() && parseNumber(text.substr(at, length), out);
    };
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    auto readTime = [&](size_t at) {
      TimeOfDay t;
      // Unreadable hours or minutes leave midnight, and missing seconds leave 0. Text after the
      // seconds is not read.
      if (number(at, 2, hour) && number(at + 3, 2, minute)) {
        t.hour = hour;
        t.minute = minute;
        if (number(at + 6, 2, second)) t.second = second;
      }
      return t;
    };
    if (text.size() >= 10 && text[4] == '-' && number(0, 4, year) && number(5, 2, month) && number(8, 2, day)) {
      const Date date{static_cast<int>(year), month, day};
      if (text.size() > 11 && (text[10] == 'T' || text[10] == ' ')) return Cell::dateTime(column, {date, readTime(11)});
      return Cell::date(column, date);
    }
    if (text.size() >= 5 && text[2] == ':') return Cell::time(column, readTime(0));
    // A value in none of these shapes is kept as text instead of failing the read.
    return Cell::text(column, keep(std::string(text)));
  }

  std::vector<SheetRow> readSheet(std::string_view xml, const std::string& part, const std::string& sheetName) {
    std::vector<SheetRow> rows;
    std::vector<uint32_t> unordered;  // rows whose cells came out of column order
    XmlScanner scanner(xml, part);
    uint32_t rowIndex = 0;  // from 1 while reading; 0 before the first row
    uint32_t nextColumn = 0;
    std::string reference, type, value, formula, inlineText;
    bool inSheetData = false;

    auto badReference = [&](std::string_view what) {
      throw DocumentError(fmt::format("The sheet \"{}\" has a cell past the sheet's limits: {}", sheetName, what));
    };

    for (auto event = scanner.next(); event != XmlScanner::Event::done; event = scanner.next()) {
      if (event == XmlScanner::Event::end && scanner.name() == "sheetData") inSheetData = false;
      if (event != XmlScanner::Event::start) continue;
      const std::string_view name = scanner.name();
      if (name == "sheetData") {
        inSheetData = !scanner.selfClosing();
        continue;
      }
      if (!inSheetData) continue;
      if (name == "row") {
        const std::string_view r = scanner.rawAttribute("r");
        uint32_t number = 0;
        if (!r.empty()) {
          if (!parseNumber(r, number) || number == 0 || number > maxRows) badReference(fmt::format("row {}", r));
        } else {
          // A row without a number follows the one before it; the first one is row 1.
          number = rowIndex + 1;
          if (number > maxRows) badReference(fmt::format("row {}", number));
        }
        rowIndex = number;
        nextColumn = 0;
        continue;
      }
      if (name != "c") continue;

      const std::string_view r = scanner.rawAttribute("r");
      // Without a reference the cell goes right after the previous one. A reference decides both
      // row and column, even where it disagrees with the number of the enclosing row element.
      uint32_t row = rowIndex == 0 ? 0 : rowIndex - 1, column = nextColumn;
      if (!r.empty()) {
        if (!parseCellReference(r, row, column)) badReference(r);
      } else if (column >= maxColumns || rowIndex == 0) {
        badReference(fmt::format("{}{}", columnName(std::min(column, maxColumns)), rowIndex));
      }
      // A cell met before the first row element sets the current row from its reference, so that
      // cells without references can follow it.
      if (rowIndex == 0) rowIndex = row + 1;
      nextColumn = column + 1;
      type.assign(scanner.rawAttribute("t"));
      uint32_t style = 0;
      // A missing index leaves 0, the first entry of the cell formats.
      parseNumber(scanner.rawAttribute("s"), style);
      // These strings are reused from cell to cell. Clearing matters after a move as well, since a
      // moved-from string has unspecified content.
      value.clear();
      formula.clear();
      inlineText.clear();
      bool hasValue = false, hasFormula = false, hasInline = false;
      if (!scanner.selfClosing()) {
        // The cell's children: <v>, <f>, <is> with <t> runs.
        int depth = 1;
        // Null outside v, f and t, so whitespace between the elements is dropped.
        std::string* target = nullptr;
        int phonetic = 0;
        // The cell's own start counts as depth 1, so the loop stops at its end tag and the outer
        // loop goes on with the next cell.
        while (depth > 0) {
          const auto inner = scanner.next();
          if (inner == XmlScanner::Event::done) scanner.fail("unexpected end inside a cell");
          const std::string_view innerName = scanner.name();
          if (inner == XmlScanner::Event::start) {
            ++depth;
            if (innerName == "v") {
              target = &value;
              hasValue = true;
            } else if (innerName == "f") {
              target = &formula;
              hasFormula = true;
            } else if (innerName == "is") {
              hasInline = true;
            } else if (innerName == "rPh") {
              ++phonetic;
            } else if (innerName == "t" && hasInline && phonetic == 0) {
              target = &inlineText;
            }
          } else if (inner == XmlScanner::Event::end) {
            --depth;
            if (innerName == "rPh") --phonetic;
            if (innerName == "v" || innerName == "f" || innerName == "t") target = nullptr;
          } else if (target) {
            scanner.appendText(*target);
          }
        }
      }
      if (!hasValue && !hasFormula && !hasInline) continue;  // a formatted but empty cell

      // An index past the known formats counts as a plain number.
      const FormatKind kind = style < styles_.size() ? styles_[style] : FormatKind::number;
      auto ref = [&] { return columnName(column) + std::to_string(row + 1); };
      Cell cell;
      if (type == "s") {
        uint32_t index = 0;
        if (!hasValue) continue;
        if (!parseNumber(trim(value), index) || index >= shared_.size())
          throw DocumentError(fmt::format("The sheet \"{}\" refers to a missing shared text in cell {}", sheetName, ref()));
        cell = Cell::text(column, shared_[index]);
      } else if (type == "inlineStr") {
        if (hasInline ? inlineText.empty() : value.empty()) continue;  // an inline text without text is empty
        decodeOfficeEscapes(inlineText);
        // Without an is element the text comes from v.
        cell = Cell::text(column, keep(hasInline ? std::move(inlineText) : std::move(value)));
      } else if (type == "str" || type == "e") {
        decodeOfficeEscapes(value);
        // "str" marks the text result of a formula and "e" an error such as #N/A; both are kept as
        // text.
        cell = hasValue ? Cell::text(column, keep(std::move(value))) : Cell();
      } else if (type == "b") {
        cell = hasValue ? Cell::boolean(column, trim(value) == "1" || trim(value) == "true") : Cell();
      } else if (type == "d") {
        cell = hasValue ? isoDateCell(column, value) : Cell();
      } else {
        // Covers "n" and a missing type. A blank value gives an empty cell here, where numberCell
        // would throw.
        cell = hasValue && !trim(value).empty() ? numberCell(column, value, kind, sheetName, ref) : Cell();
      }
      // Wraps the value read so far as the formula's saved result. Even with no saved value the
      // cell passes the check below, because its type is now formula.
      if (hasFormula) cell = Cell::formula(column, keep(std::move(formula)), cell);
      if (cell.empty()) continue;
      // The list grows to the highest filled row and the gaps stay empty rows: a single cell in A5
      // gives five rows.
      if (rows.size() <= row) rows.resize(row + 1);
      if (!rows[row].add(cell)) unordered.push_back(row);
    }
    // A row is listed once for each cell that broke its order; sorting and removing repeats leaves
    // one normalize per row.
    std::sort(unordered.begin(), unordered.end());
    unordered.erase(std::unique(unordered.begin(), unordered.end()), unordered.end());
    for (uint32_t row : unordered) rows[row].normalize();
    return rows;
  }

  ZipReader zip_;
  const XlsxParts* parts_;
  XlsxReadLimits limits_;
  std::shared_ptr<StringPool> strings_;
  // Points into strings_, in the order of the shared items, so that a cell's index finds its text
  // directly.
  std::vector<const std::string*> shared_;
  std::vector<FormatKind> styles_;
  bool dates1904_ = false;
};

}  // namespace

bool parseCellReference(std::string_view reference, uint32_t& row, uint32_t& column) {
  size_t at = 0;
  uint64_t letters = 0;
  // Three letters reach XFD; a fourth puts the value above maxColumns, so "AAAA" is refused. BC12
  // gives 2 × 26 + 3 = 55, hence column 54, and row 11.
  while (at < reference.size() && at < 4) {
    char c = reference[at];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c < 'A' || c > 'Z') break;
    letters = letters * 26 + static_cast<uint64_t>(c - 'A' + 1);
    ++at;
  }
  if (at == 0 || letters > maxColumns) return false;
  uint32_t number = 0;
  if (!parseNumber(reference.substr(at), number) || number == 0 || number > maxRows) return false;
  // The outputs are written after the last check, so a refused reference leaves them as they were.
  row = number - 1;
  column = static_cast<uint32_t>(letters - 1);
  return true;
}

std::string columnName(uint32_t column) {
  std::string name;
  uint64_t n = static_cast<uint64_t>(column) + 1;
  while (n > 0) {
    // These letters have no zero digit, hence the - 1 in both steps: column 26 starts as n = 27,
    // gives A and n = 1, then A again, so "AA".
    name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
    n = (n - 1) / 26;
  }
  return name;
}

namespace {

Workbook readWorkbook(std::string_view bytes, const XlsxParts* parts, const XlsxReadLimits& limits) {
  // The reader is built inside the try, so a DocumentError from opening the archive gets the same
  // prefix as one from reading it. Other exceptions, such as bad_alloc, pass through unchanged.
  try {
    return WorkbookReader(bytes, parts, limits).read();
  } catch (const DocumentError& error) {
    throw DocumentError(fmt::format("The file is not a readable workbook: {}", error.what()));
  }
}

}  // namespace

Workbook readXlsx(std::string_view bytes, const XlsxReadLimits& limits) { return readWorkbook(bytes, nullptr, limits); }

// Parts handed in take precedence over the archive's copies of the same name. The map is read
// during the call and not kept by the result.
Workbook readXlsx(std::string_view bytes, const XlsxParts& parts, const XlsxReadLimits& limits) {
  return readWorkbook(bytes, &parts, limits);
}

}  // namespace docs
