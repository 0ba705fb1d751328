/*
 * Writes an XLSX workbook row by row, keeping memory use bounded while sheets grow. Each sheet
 * turns its rows into XML in a pending buffer, deflates that buffer when it is large enough, and
 * holds the compressed bytes in memory or a temporary file. All sheets share the writer's state,
 * where cell formats are collected and numbered as rows arrive. Finishing first writes the package
 * parts and the styles, which need every row to be in, then joins each sheet's head, stored rows
 * and tail into one archive entry. Once finishing has begun, no sheet or row with cells can be
 * added.
 */
#include "docs/xlsx_writer.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>

#include "docs/error.hpp"
#include "docs/xlsx_reader.hpp"
#include "docs/zip_archive.hpp"

namespace docs {
namespace {

constexpr uint32_t xlsxWriterMaxRows = 1'048'576;
constexpr uint32_t xlsxWriterMaxColumns = 16'384;
constexpr size_t maxTextLength = 32'767;
// Rows wait as XML up to this size before they are compressed.
constexpr size_t pendingLimit = 64 * 1024;
constexpr const char* xmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* mainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* relationshipNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The number formats every spreadsheet knows by number.
int builtInFormatId(std::string_view code) {
  // The codes must match exactly, so "hh:mm" is not found although "h:mm" is 20; such a code then
  // gets a custom id.
  static constexpr std::pair<std::string_view, int> formats[] = {
      {"General", 0},   {"0", 1},           {"0.00", 2},         {"#,##0", 3},   {"#,##0.00", 4},
      {"0%", 9},        {"0.00%", 10},      {"0.00E+00", 11},    {"mm-dd-yy", 14}, {"d-mmm-yy", 15},
      {"d-mmm", 16},    {"mmm-yy", 17},     {"h:mm AM/PM", 18},  {"h:mm:ss AM/PM", 19}, {"h:mm", 20},
      {"h:mm:ss", 21},  {"m/d/yy h:mm", 22}, {"@", 49}};
  for (const auto& [text, id] : formats)
    if (text == code) return id;
  // Zero cannot mean "not found", because it is the id of "General".
  return -1;
}

// Escapes text for XML content or attributes; characters XML cannot carry become office escapes.
void appendEscaped(std::string& out, std::string_view text) {
  // Holds the repaired copy for the rest of the function, since `text` may be pointed at it below.
  std::string valid;
  // With an explicit length the check also rejects embedded zero bytes, so those are replaced
  // along with malformed sequences and the loop below sees only valid UTF-8.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    valid = fixed;
    g_free(fixed);
    text = valid;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t':
      case '\n': out += c; break;
      case '\r': out += "&#13;"; break;  // a reference, so XML's line-end handling keeps it
      case '_':
        // A literal "_x1234_" would read back as an escape: escape its underscore.
        if (i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_' &&
            std::all_of(text.begin() + static_cast<long>(i) + 2, text.begin() + static_cast<long>(i) + 6,
                        [](char h) { return std::isxdigit(static_cast<unsigned char>(h)); })) {
          // "_x1234_" is written as "_x005F_x1234_": the reader turns the first seven characters
          // into an underscore and leaves "x1234_" alone. An underscore that starts no such
          // pattern stays as it is.
          out += "_x005F_";
        } else {
          out += c;
        }
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          // XML 1.0 forbids these characters even as references, so byte 1 becomes "_x0001_". Tab,
          // line feed and carriage return were handled in the cases above.
          fmt::format_to(std::back_inserter(out), "_x{:04X}_", static_cast<unsigned>(c));
        } else {
          out += c;
        }
    }
  }
}

std::string escaped(std::string_view text) {
  std::string out;
  appendEscaped(out, text);
  return out;
}

// Looks at the first character alone, so "-5" or "+1" held as text counts too. The text itself is
// never altered; a match only makes appendRow choose a style with quotePrefix.
bool looksLikeFormula(const std::string& text) {
  return !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@');
}

// "FF263B53" from "FF263B53", "ff263b53" or "263B53"; fails on anything else.
std::string argbColor(std::string_view text) {
  // An empty text passes this test but fails the length test below, so callers check for "no
  // colour" before they call.
  const bool hex = std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
  if (!hex || (text.size() != 6 && text.size() != 8))
    throw DocumentError(fmt::format("\"{}\" is not a colour (ARGB hexadecimal digits)", text));
  std::string colour = text.size() == 6 ? "FF" + std::string(text) : std::string(text);
  // Upper case gives each colour one spelling, so "ffff00" and "FFFFFF00" end up as the same font
  // or fill entry.
  for (char& c : colour) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return colour;
}

// The share of a day that has passed, which is how a spreadsheet stores times: 18:00 is 64,800,000
// of 86,400,000 milliseconds, or 0.75.
double timeFraction(const TimeOfDay& time) {
  return (((time.hour * 60.0 + time.minute) * 60.0 + time.second) * 1000.0 + time.millisecond) / 86'400'000.0;
}

// "A" … "XFD"; the first columns come from a table.
const std::string& cachedColumnName(uint32_t column) {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (uint32_t i = 0; i < 256; ++i) list.push_back(columnName(i));
    return list;
  }();
  // Columns from 256 on share this one string per thread, so a returned reference holds only until
  // the next such call. Use the name at once and do not keep two of them.
  thread_local std::string other;
  if (column < names.size()) return names[column];
  other = columnName(column);
  return other;
}

// Days and fractions since the 1900 date system's epoch, counting its 29 February 1900.
double serial(const Date& date, const TimeOfDay& time) {
  // Counting from 30 December 1899 gives the right serial from 1 March 1900 on, which is day 61.
  // Earlier dates lack the invented leap day before them and are one too high: 28 February 1900
  // counts 60 and becomes 59, 1 January counts 2 and becomes 1. Serial 60 is therefore never
  // produced.
  int64_t days = daysFromCivil(date) - daysFromCivil({1899, 12, 30});
  if (days < 61) days -= 1;
  // 31 December 1899 comes out as 0 and is refused, as is everything before it.
  if (days < 1) throw DocumentError(fmt::format("The date {}-{:02}-{:02} is before 1900, which a spreadsheet cannot hold",
                                                date.year, date.month, date.day));
  return static_cast<double>(days) + timeFraction(time);
}

}  // namespace

// The style tables belong to the whole workbook. Rows already written refer to entries by
// position, so the lists may only grow at the end; removing or reordering an entry would restyle
// earlier cells. Nothing here is locked, so rows of different sheets must not be appended at the
// same time from several threads.
struct XlsxWriter::State {
  struct Font {
    bool bold;
    std::string color;  // ARGB, empty: the theme's text colour
    bool operator==(const Font&) const = default;
  };
  struct CellFormat {
    int numberFormat;
    size_t font;
    size_t fill;  // 0: none; from 2 the solid fills
    bool quotePrefix;
    bool centerVertically;
    bool operator==(const CellFormat&) const = default;
  };
  XlsxOptions options;
  std::vector<std::unique_ptr<XlsxSheet>> sheets;
  std::vector<std::string> customFormats;         // ids from 164
  // The base cell style in stylesXml refers to font 0, so the plain font has to stay first.
  std::vector<Font> fonts{{false, {}}, {true, {}}};
  std::vector<std::string> fills;                 // ids from 2
  // Style 0 is what a cell without a style attribute gets, so this entry must stay first and
  // plain.
  std::vector<CellFormat> cellFormats{{0, 0, 0, false, false}};  // index = style number
  bool finished = false;

  // Gives the built-in id if there is one, otherwise a custom id by order of first use. If "0.000"
  // comes first it gets 164, "hh:mm" then gets 165, and a second "0.000" gets 164 again. Ids below
  // 164 are left to the built-in formats.
  int numberFormatId(std::string_view code) {
    if (code.empty()) return 0;
    const int builtIn = builtInFormatId(code);
    if (builtIn >= 0) return builtIn;
    for (size_t i = 0; i < customFormats.size(); ++i)
      if (customFormats[i] == code) return 164 + static_cast<int>(i);
    customFormats.emplace_back(code);
    return 164 + static_cast<int>(customFormats.size() - 1);
  }

  template <typename T>
  static size_t indexOf(std::vector<T>& list, T value) {
    // A linear search, run several times for each written cell; it stays cheap as long as a
    // workbook uses few distinct formats.
    const auto found = std::find(list.begin(), list.end(), value);
    if (found != list.end()) return static_cast<size_t>(found - list.begin());
    list.push_back(std::move(value));
    return list.size() - 1;
  }

  // The style number of a cell.
  size_t style(std::string_view numberFormat, bool bold, bool quotePrefix, const XlsxCell& cell) {
    // In a new workbook a bold cell with fill "FFFF00" yields number format 0, font 1 and fill 2,
    // a combination not yet listed, so it becomes style 1. A plain cell matches the first entry
    // and yields 0. A bad colour throws from here, and appendRow then drops the row.
    const int id = numberFormatId(numberFormat);
    const size_t font = indexOf(fonts, Font{bold, cell.fontColor.empty() ? std::string() : argbColor(cell.fontColor)});
    const size_t fill = cell.fill.empty() ? 0 : 2 + indexOf(fills, argbColor(cell.fill));
    return indexOf(cellFormats, CellFormat{id, font, fill, quotePrefix, cell.centerVertically});
  }

  // Must run after the last row, because each row may still add formats. The schema fixes the
  // order of the sections, and the entries are written in list order so that their positions equal
  // the numbers used in the cells.
  std::string stylesXml() const {
    std::string xml = xmlHeader;
    fmt::format_to(std::back_inserter(xml), "<styleSheet xmlns=\"{}\">", mainNamespace);
    // The section is left out when empty rather than written with a count of zero.
    if (!customFormats.empty()) {
      fmt::format_to(std::back_inserter(xml), "<numFmts count=\"{}\">", customFormats.size());
      for (size_t i = 0; i < customFormats.size(); ++i)
        fmt::format_to(std::back_inserter(xml), "<numFmt numFmtId=\"{}\" formatCode=\"{}\"/>", 164 + i,
                       escaped(customFormats[i]));
      xml += "</numFmts>";
    }
    fmt::format_to(std::back_inserter(xml), "<fonts count=\"{}\">", fonts.size());
    for (const Font& font : fonts) {
      fmt::format_to(std::back_inserter(xml),
                     "<font>{}<sz val=\"11\"/>{}<name val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></font>",
                     font.bold ? "<b/>" : "",
                     font.color.empty() ? std::string("<color theme=\"1\"/>") : fmt::format("<color rgb=\"{}\"/>", font.color));
    }
    // Spreadsheets reserve the first two fills for "none" and "gray125", whatever a file says
    // there. Writing both keeps the solid fills at 2 and up, as style() numbers them.
    fmt::format_to(std::back_inserter(xml),
                   "</fonts><fills count=\"{}\"><fill><patternFill patternType=\"none\"/></fill>"
                   "<fill><patternFill patternType=\"gray125\"/></fill>",
                   fills.size() + 2);
    for (const std::string& fill : fills) {
      fmt::format_to(std::back_inserter(xml),
                     "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"{}\"/><bgColor indexed=\"64\"/></patternFill></fill>",
                     fill);
    }
    xml += "</fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
    fmt::format_to(std::back_inserter(xml), "<cellXfs count=\"{}\">", cellFormats.size());
    for (const CellFormat& format : cellFormats) {
      fmt::format_to(std::back_inserter(xml), "<xf numFmtId=\"{}\" fontId=\"{}\" fillId=\"{}\" borderId=\"0\" xfId=\"0\"{}{}{}{}",
                     format.numberFormat, format.font, format.fill, format.numberFormat ? " applyNumberFormat=\"1\"" : "",
                     format.font ? " applyFont=\"1\"" : "", format.fill ? " applyFill=\"1\"" : "",
                     format.quotePrefix ? " quotePrefix=\"1\"" : "");
      // The alignment is a child element, so only a centred format needs an opening and a closing
      // tag; the others close at once.
      xml += format.centerVertically ? " applyAlignment=\"1\"><alignment vertical=\"center\"/></xf>" : "/>";
    }
    xml += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "</styleSheet>";
    return xml;
  }
};

XlsxWriter::XlsxWriter(XlsxOptions options) : state_(std::make_unique<State>()) { state_->options = options; }

// Defined here because destroying the state needs its complete type.
XlsxWriter::~XlsxWriter() = default;

XlsxSheet& XlsxWriter::addSheet(const std::string& requested) {
  if (state_->finished) throw DocumentError("The workbook is already finished");
  auto taken = [&](std::string_view name) {
    return std::any_of(state_->sheets.begin(), state_->sheets.end(), [&](const auto& sheet) {
      // Sheet names must differ by more than ASCII case: "Data" and "DATA" clash.
      return g_ascii_strcasecmp(sheet->name().c_str(), std::string(name).c_str()) == 0;
    });
  };
  std::string name = requested;
  if (name.empty()) {
    // Starts at the new sheet's position and moves on past names in use. If the only sheet is
    // called "Sheet2", the next unnamed one tries "Sheet2" and settles on "Sheet3".
    for (size_t n = state_->sheets.size() + 1; name.empty() || taken(name); ++n) name = fmt::format("Sheet{}", n);
  }
  // The order of the tests matters: the name is known to be UTF-8 before its characters are
  // counted, and it is not empty by now, so front() and back() are allowed. The limit of 31 is in
  // characters, not bytes.
  const bool valid = g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr) &&
                     g_utf8_strlen(name.c_str(), -1) <= 31 && name.find_first_of("[]:*?/\\") == std::string::npos &&
                     name.front() != '\'' && name.back() != '\'' && !taken(name);
  if (!valid) throw DocumentError(fmt::format("\"{}\" cannot be a sheet name", requested));
  state_->sheets.push_back(std::unique_ptr<XlsxSheet>(new XlsxSheet(*this, std::move(name))));
  // The sheet is held by pointer, so this reference stays good when later sheets make the vector
  // grow. The sheet refers back to the writer and must not be used after it.
  return *state_->sheets.back();
}

// Collects the whole archive in memory; the overload taking an output passes the pieces on as they
// come.
std::string XlsxWriter::finish() {
  std::string bytes;
  finish([&bytes](std::string_view piece) { bytes.append(piece); });
  return bytes;
}

void XlsxWriter::finish(const ZipOutput& output) {
  if (state_->finished) throw DocumentError("The workbook is already finished");
  // A workbook needs at least one sheet. This has to come before `finished` is set, or addSheet
  // would refuse.
  if (state_->sheets.empty()) addSheet();
  // Set before anything is written, so a finish that fails halfway cannot be repeated; the sheets'
  // streams may have been ended or released by then.
  state_->finished = true;
  const size_t count = state_->sheets.size();

  std::string contentTypes = xmlHeader;
  contentTypes +=
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
  std::string workbook = xmlHeader;
  fmt::format_to(std::back_inserter(workbook),
                 "<workbook xmlns=\"{}\" xmlns:r=\"{}\"><workbookPr/><bookViews><workbookView/></bookViews><sheets>",
                 mainNamespace, relationshipNamespace);
  std::string relationships = xmlHeader;
  relationships += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  // The number i ties the three lists together: part name, sheet id and relationship id all use
  // it. The styles take the next free id, so with three sheets they are rId4.
  for (size_t i = 1; i <= count; ++i) {
    fmt::format_to(std::back_inserter(contentTypes),
                   "<Override PartName=\"/xl/worksheets/sheet{}.xml\" "
                   "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>",
                   i);
    fmt::format_to(std::back_inserter(workbook), "<sheet name=\"{}\" sheetId=\"{}\" r:id=\"rId{}\"/>",
                   escaped(state_->sheets[i - 1]->name()), i, i);
    fmt::format_to(std::back_inserter(relationships),
                   "<Relationship Id=\"rId{}\" Type=\"{}/worksheet\" Target=\"worksheets/sheet{}.xml\"/>", i,
                   relationshipNamespace, i);
  }
  contentTypes += "</Types>";
  workbook += "</sheets></workbook>";
  fmt::format_to(std::back_inserter(relationships),
                 "<Relationship Id=\"rId{}\" Type=\"{}/styles\" Target=\"styles.xml\"/></Relationships>", count + 1,
                 relationshipNamespace);

  ZipStreamWriter zip(output, state_->options.compressionLevel);
  zip.add("[Content_Types].xml", std::move(contentTypes));
  zip.add("_rels/.rels", fmt::format("{}<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                     "<Relationship Id=\"rId1\" Type=\"{}/officeDocument\" Target=\"xl/workbook.xml\"/>"
                                     "</Relationships>",
                                     xmlHeader, relationshipNamespace));
  zip.add("xl/workbook.xml", std::move(workbook));
  zip.add("xl/_rels/workbook.xml.rels", std::move(relationships));
  // The styles are complete at this point, since appendRow refuses rows once `finished` is set.
  zip.add("xl/styles.xml", state_->stylesXml());
  for (size_t i = 0; i < count; ++i) state_->sheets[i]->addTo(zip, i);
  zip.finish();
}

void XlsxSheet::setColumnWidth(uint32_t column, double width) {
  if (column >= xlsxWriterMaxColumns) throw DocumentError(fmt::format("Column {} is past the sheet's limit", column + 1));
  // Setting a column again replaces its width, so each column appears once in the list. The order
  // is that of the calls; addTo sorts.
  for (auto& [index, value] : widths_) {
    if (index == column) {
      value = width;
      return;
    }
  }
  widths_.emplace_back(column, width);
}

// Only remembered here and written with the head in addTo, so it may be called after rows have
// been appended.
void XlsxSheet::freezeRows(uint32_t rows) { frozenRows_ = rows; }

// Writes no XML. Rows carry their own number, so a gap is enough: after three rows and one empty
// one, the next row is written as r="5".
void XlsxSheet::appendEmptyRow() {
  if (rows_ >= xlsxWriterMaxRows) throw DocumentError(fmt::format("Row {} is past the sheet's limit of 1048576 rows", rows_ + 1));
  ++rows_;
}

void XlsxSheet::appendRow(std::span<const XlsxCell> cells, XlsxRowStyle rowStyle) {
  XlsxWriter::State& state = *book_.state_;
  if (state.finished) throw DocumentError("The workbook is already finished");
  if (rows_ >= xlsxWriterMaxRows) throw DocumentError(fmt::format("Row {} is past the sheet's limit of 1048576 rows", rows_ + 1));
  if (cells.size() > xlsxWriterMaxColumns) throw DocumentError(fmt::format("Row {} has more than 16384 cells", rows_ + 1));
  const uint32_t row = rows_ + 1;
  // Everything from here on belongs to this row and is cut off again if a cell fails. The buffer
  // is compressed only after a complete row, so the start of the row is still in it.
  const size_t rowStart = pending_.size();
  auto out = std::back_inserter(pending_);
  try {
  fmt::format_to(out, "<row r=\"{}\">", row);
  for (uint32_t column = 0; column < cells.size(); ++column) {
    const XlsxCell& cell = cells[column];
    const bool bold = rowStyle.bold || cell.bold;
    // Decides whether an empty cell is written at all. One without formatting can be skipped,
    // because each written cell names its own column and row.
    const bool styled = bold || !cell.numberFormat.empty() || !cell.fontColor.empty() || !cell.fill.empty() ||
                        cell.centerVertically;
    // Writes the start of a cell up to ">". The number format is a parameter because dates and
    // times pass a default when the cell has none; style 0 and an empty type are left out as the
    // defaults.
    auto open = [&](std::string_view numberFormat, bool quotePrefix, const char* type) {
      fmt::format_to(out, "<c r=\"{}{}\"", cachedColumnName(column), row);
      const size_t style = state.style(numberFormat, bold, quotePrefix, cell);
      if (style != 0) fmt::format_to(out, " s=\"{}\"", style);
      if (*type) fmt::format_to(out, " t=\"{}\"", type);
      pending_ += '>';
    };
    auto number = [&](double value) {
      // The file format has no spelling for infinity or NaN, so such a value fails the whole row.
      if (!std::isfinite(value))
        throw DocumentError(fmt::format("The number in row {}, column {} is not finite", row, column + 1));
      // Limits the search below to this number; dots and letters of earlier cells are in the same
      // buffer. 5.0 may be formatted as "5" and becomes "5.0", while 1e+20 already has its "e".
      const size_t start = pending_.size();
      fmt::format_to(out, "{}", value);
      // A whole decimal keeps its point, so it reads back as a decimal number.
      if (pending_.find_first_of(".e", start) == std::string::npos) pending_ += ".0";
    };
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            if (styled) {
              fmt::format_to(out, "<c r=\"{}{}\" s=\"{}\"/>", cachedColumnName(column), row,
                             state.style(cell.numberFormat, bold, false, cell));
            }
          } else if constexpr (std::is_same_v<T, std::string>) {
            if (value.size() > maxTextLength)
              throw DocumentError(fmt::format("The text in row {}, column {} is longer than 32767 characters", row, column + 1));
            if (value.empty()) {
              if (styled)
                fmt::format_to(out, "<c r=\"{}{}\" s=\"{}\"/>", cachedColumnName(column), row,
                               state.style(cell.numberFormat, bold, false, cell));
              // Leaves the visitor for this cell only; the row goes on with the next one.
              return;
            }
            // The text is stored in the cell itself and not in a shared string table, which would
            // have to be kept in memory until the end.
            open(cell.numberFormat, state.options.guardFormulaText && looksLikeFormula(value), "inlineStr");
            // Without the attribute a spreadsheet may trim outer spaces and line breaks. front()
            // and back() are allowed because empty text has returned above.
            const bool keepSpaces = value.front() == ' ' || value.back() == ' ' || value.find('\n') != std::string::npos;
            pending_ += keepSpaces ? "<is><t xml:space=\"preserve\">" : "<is><t>";
            appendEscaped(pending_, value);
            pending_ += "</t></is></c>";
          } else if constexpr (std::is_same_v<T, int64_t>) {
            open(cell.numberFormat, false, "");
            // Written without a decimal point, which is what tells it from a double when the file
            // is read back.
            fmt::format_to(out, "<v>{}</v></c>", value);
          } else if constexpr (std::is_same_v<T, double>) {
            open(cell.numberFormat, false, "");
            pending_ += "<v>";
            number(value);
            pending_ += "</v></c>";
          } else if constexpr (std::is_same_v<T, bool>) {
            open(cell.numberFormat, false, "b");
            pending_ += value ? "<v>1</v></c>" : "<v>0</v></c>";
          } else if constexpr (std::is_same_v<T, Date>) {
            open(cell.numberFormat.empty() ? "yyyy-mm-dd" : cell.numberFormat, false, "");
            fmt::format_to(out, "<v>{}</v></c>", serial(value, {}));
          } else if constexpr (std::is_same_v<T, DateTime>) {
            open(cell.numberFormat.empty() ? "yyyy-mm-dd hh:mm:ss" : cell.numberFormat, false, "");
            fmt::format_to(out, "<v>{}</v></c>", serial(value.date, value.time));
          } else if constexpr (std::is_same_v<T, TimeOfDay>) {
            open(cell.numberFormat.empty() ? "hh:mm:ss" : cell.numberFormat, false, "");
            fmt::format_to(out, "<v>{}</v></c>", timeFraction(value));
          } else if constexpr (std::is_same_v<T, XlsxFormula>) {
            open(cell.numberFormat, false, "");
            std::string_view formula = value.formula;
            // Inside the file a formula stands without its equals sign, so "=A1+B1" and "A1+B1"
            // give the same cell.
            if (formula.starts_with('=')) formula.remove_prefix(1);
            pending_ += "<f>";
            appendEscaped(pending_, formula);
            pending_ += "</f><v>";
            // The saved result goes through the same check as a plain number, so a result that is
            // not finite also fails the row.
            number(value.cachedValue);
            pending_ += "</v></c>";
          }
        },
        cell.value);
  }
  } catch (...) {
    // rows_ has not been raised yet, so the next row takes the same number. Styles already
    // registered for the lost row stay in the tables, where they are merely unused.
    pending_.resize(rowStart);  // a row that cannot be written leaves no trace
    throw;
  }
  pending_ += "</row>";
  ++rows_;
  if (pending_.size() >= pendingLimit) compressPending();
}

// A sheet's compressed rows until the archive is written: in memory up to a limit, then in a temporary
// file that is unlinked at once (nothing is left behind, whatever happens to the process).
struct XlsxSheet::Rows {
  static constexpr size_t memoryLimit = 256 * 1024;

  // The stream's callback holds `this`, so the object must stay where it was created; that is why
  // copying is disabled below.
  explicit Rows(int level) : stream(level, [this](std::string_view bytes) { spool(bytes); }) {}
  ~Rows() {
    if (file != nullptr) std::fclose(file);
  }
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;

  [[noreturn]] static void fail(const std::string& reason) {
    throw DocumentError(fmt::format("Could not write the workbook: {}", reason));
  }

  void spool(std::string_view bytes) {
    // Once the file is open everything goes to it, even small pieces, or the order of the bytes
    // would be lost. With 250 KiB held, a piece of 10 KiB passes the limit and opens the file.
    if (file == nullptr && memory.size() + bytes.size() <= memoryLimit) {
      memory.append(bytes);
      return;
    }
    if (file == nullptr) {
      GError* error = nullptr;
      gchar* path = nullptr;
      const int fd = g_file_open_tmp("tavrin-sheet-XXXXXX", &path, &error);
      if (fd < 0) {
        const std::string reason = error != nullptr ? error->message : "no temporary file";
        g_clear_error(&error);
        fail(reason);
      }
      // The open descriptor keeps the unlinked file usable, and closing it frees the space.
      g_unlink(path);
      g_free(path);
      file = fdopen(fd, "w+b");
      if (file == nullptr) {
        // Until fdopen succeeds nothing else owns the descriptor, so it has to be closed here.
        close(fd);
        fail(g_strerror(errno));
      }
      // The bytes held so far go first and then the new piece, so the file holds the stream in
      // order. Assigning a new string then gives the memory back.
      put(memory);
      memory = std::string();
    }
    put(bytes);
  }

  void put(std::string_view bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) fail(g_strerror(errno));
  }

  void replay(const ZipOutput& output) {
    if (file == nullptr) {
      output(memory);
      return;
    }
    // The file was being written, and C requires a flush or a reposition before reading from it.
    // The flush also brings out write errors that were still buffered.
    if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0) fail(g_strerror(errno));
    std::string buffer(64 * 1024, '\0');
    while (true) {
      const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
      if (got > 0) output(std::string_view(buffer.data(), got));
      // A short read means either the end or an error, and only ferror tells them apart.
      if (got < buffer.size()) {
        if (std::ferror(file)) fail(g_strerror(errno));
        break;
      }
    }
  }

  DeflateStream stream;
  std::string memory;
  FILE* file = nullptr;
};

XlsxSheet::XlsxSheet(XlsxWriter& book, std::string name) : book_(book), name_(std::move(name)) {}

// Defined after Rows, whose complete type is needed to destroy the compressed rows.
XlsxSheet::~XlsxSheet() = default;

// Called by appendRow when the buffer is full and by addTo for the rest. A sheet without row XML
// never creates a Rows object, so the users of `compressed_` test it first.
void XlsxSheet::compressPending() {
  if (pending_.empty()) return;
  if (!compressed_) compressed_ = std::make_unique<Rows>(book_.state_->options.compressionLevel);
  compressed_->stream.write(pending_);
  pending_.clear();
}

void XlsxSheet::addTo(ZipStreamWriter& zip, size_t index) {
  std::string head = xmlHeader;
  fmt::format_to(std::back_inserter(head), "<worksheet xmlns=\"{}\" xmlns:r=\"{}\"><sheetViews><sheetView workbookViewId=\"0\"",
                 mainNamespace, relationshipNamespace);
  // The sheetView tag is still open here, and each branch closes it in its own way. With one
  // frozen row the lower pane starts at A2.
  if (frozenRows_ > 0) {
    fmt::format_to(std::back_inserter(head),
                   "><pane ySplit=\"{0}\" topLeftCell=\"A{1}\" activePane=\"bottomLeft\" state=\"frozen\"/>"
                   "<selection pane=\"bottomLeft\" activeCell=\"A{1}\" sqref=\"A{1}\"/></sheetView>",
                   frozenRows_, frozenRows_ + 1);
  } else {
    head += "/>";
  }
  head += "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
  if (!widths_.empty()) {
    auto widths = widths_;
    // Columns must be listed in ascending order. Pairs compare by column first, and each column
    // occurs once, so the width never decides.
    std::sort(widths.begin(), widths.end());
    head += "<cols>";
    for (const auto& [column, width] : widths)
      fmt::format_to(std::back_inserter(head), "<col min=\"{0}\" max=\"{0}\" width=\"{1}\" customWidth=\"1\"/>", column + 1,
                     width);
    head += "</cols>";
  }
  head += "<sheetData>";
  const std::string tail =
      "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
      "</worksheet>";

  // The head is only known now, but the rows were compressed as they came: the entry is three deflate
  // streams one after the other, the head's and the rows' flushed (byte-aligned, not final), the tail's
  // final. The rows' stream refers back to nothing before its own start, so together they inflate as one.
  const int level = book_.state_->options.compressionLevel;
  std::string headBytes;
  DeflateStream headStream(level, [&headBytes](std::string_view bytes) { headBytes.append(bytes); });
  headStream.write(head);
  headStream.flush();
  // Brings in the rows still waiting below the size limit; it has to come before the flush, or
  // they would be missing from the entry.
  compressPending();
  if (compressed_) compressed_->stream.flush();
  std::string tailBytes;
  DeflateStream tailStream(level, [&tailBytes](std::string_view bytes) { tailBytes.append(bytes); });
  tailStream.write(tail);
  tailStream.finish();

  // Read only after flush() and finish(), when the compressed sizes and bytes cover all that was
  // written.
  ZipStreamWriter::EntryData data{headStream.crc(), headStream.size(), headStream.compressedSize()};
  if (compressed_) {
    const DeflateStream& rows = compressed_->stream;
    // Combines the checksums of two adjacent pieces without reading them again. The length is the
    // uncompressed size of the second piece, and the pieces must be joined in file order: head,
    // rows, tail.
    data.crc = static_cast<uint32_t>(crc32_combine(data.crc, rows.crc(), static_cast<z_off_t>(rows.size())));
    data.size += rows.size();
    data.compressedSize += rows.compressedSize();
  }
  data.crc = static_cast<uint32_t>(crc32_combine(data.crc, tailStream.crc(), static_cast<z_off_t>(tailStream.size())));
  data.size += tailStream.size();
  data.compressedSize += tailStream.compressedSize();
  // The callback must send exactly the bytes counted in `data`, in the same order. It borrows
  // local strings and the stored rows, so it has to run before addDeflated returns.
  zip.addDeflated(fmt::format("xl/worksheets/sheet{}.xml", index + 1), data, [&](const ZipOutput& output) {
    output(headBytes);
    if (compressed_) compressed_->replay(output);
    output(tailBytes);
  });
  // Frees this sheet's memory or temporary file before the next sheet is written.
  compressed_.reset();
}

}  // namespace docs
