/*
 * Turns report answers held as JSON into PDF and workbook bytes in two steps: readers fetch and
 * format the values, then layout helpers place them. Values are fetched with reportField, which
 * gives a shared null for a missing key, and then go through a formatter such as reportText,
 * reportMoney or reportSigned, so a gap in the answer turns into a blank, a dash or a zero. Both
 * PDF builders open their document with landscapeDocument and add heading, figures and tables from
 * top to bottom, in the order of the calls. The workbook builder uses the same readers but stores
 * amounts and quantities as numeric cells. Nothing is kept between calls; the file-level data is
 * constant.
 */
#include "screens/warehouse/stock_take_report_documents.hpp"

#include <charconv>
#include <cmath>
#include <ctime>
#include <functional>
#include <set>

#include "core/utils/model_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "data/services/local_time.hpp"
#include "docs/pdf_document.hpp"
#include "docs/xlsx_writer.hpp"

namespace {

using json = nlohmann::json;

// reportField returns a reference, so its "missing" result has to be an object that outlives the
// call; this one lives as long as the program.
const json kNull = nullptr;

constexpr docs::Color kDark = docs::Color::rgb(0x1F2937);
constexpr docs::Color kReportGrey = docs::Color::rgb(0x6B7280);
// Red marks shortages, a net loss and the warning lines; the green below marks surpluses.
constexpr docs::Color kStockTakeReportDocumentsRed = docs::Color::rgb(0xB91C1C);
constexpr docs::Color kStockTakeReportDocumentsGreen = docs::Color::rgb(0x15803D);
constexpr docs::Color kLine = docs::Color::rgb(0xD1D5DB);
constexpr docs::Color kHeaderFill = docs::Color::rgb(0xF1F5F9);

// Uses the time zone of the running process. The tm fields count months from 0 and years from
// 1900, so mday 5, mon 2, year 126 at 14:07 gives "5 Mar 2026, 14:07". The clock buffer needs six
// characters, five for "14:07" and one for the terminator.
std::string localStamp(Timestamp at, bool time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(at));
  std::tm local{};
  localtime_r(&seconds, &local);
  std::string text = std::to_string(local.tm_mday) + " " + monthAbbreviation(local.tm_mon) + " " + std::to_string(local.tm_year + 1900);
  if (!time) return text;
  char clock[8];
  std::strftime(clock, sizeof clock, "%H:%M", &local);
  return text + ", " + clock;
}

// Adds the sign to the value's own text, so the precision is the one received: 98.5 gives "98.5%"
// with no rounding here.
std::string percentText(const json& value) {
  const std::string text = reportText(value);
  return (text.empty() ? std::string("-") : text) + "%";
}

// A count missing from the summary prints as "0", not as a blank box, so an answer without a
// summary still fills its figures.
std::string summaryCount(const json& summary, const char* key) {
  const std::string text = reportText(reportField(summary, key));
  return text.empty() ? std::string("0") : text;
}

// The type is tested first because get<bool>() throws on anything but a boolean. A missing field,
// the number 1 and the text "true" all count as false.
bool isTrue(const json& value) { return value.is_boolean() && value.get<bool>(); }

// ---- the shared page layout ----

docs::Block text(std::string value, double size, std::optional<docs::Color> color = std::nullopt, bool bold = false,
                 docs::HAlign align = docs::HAlign::left) {
  return docs::Text{.text = std::move(value), .style = {.size = size, .bold = bold, .color = color}, .align = align};
}

// The builders fill this by position, as label, value and then an optional colour, so the order of
// the fields matters.
struct Figure {
  std::string label;
  std::string value;
  docs::Color color = kDark;
};

// Builds one row of bordered boxes, a small grey label above a bold value. The list is taken by
// value so that its strings can be moved into the blocks.
docs::Block figures(std::vector<Figure> items) {
  std::vector<docs::Block> boxes;
  for (auto& item : items) {
    boxes.push_back(docs::Expanded{
        .child = docs::Box{.child = docs::Column{.children = {text(std::move(item.label), 7.5, kReportGrey), docs::Spacer{.height = 3},
                                                              text(std::move(item.value), 10.5, item.color, true)}},
                           .padding = docs::EdgeInsets::all(8),
                           .border = docs::Border::all(0.5, kLine)}});
  }
  return docs::Row{.children = std::move(boxes), .gap = 6};
}

// Adds up to three lines and a gap. Without a business name its line is left out entirely, so the
// title moves up and no blank line stays.
void heading(docs::PdfDocument& pdf, const std::string& business, std::string title, std::string subline) {
  if (!business.empty()) pdf.add(text(business, 9, kReportGrey));
  pdf.add(text(std::move(title), 15, kDark, true));
  pdf.add(text(std::move(subline), 8.5, kReportGrey));
  pdf.add(docs::Spacer{.height = 8});
}

void warning(docs::PdfDocument& pdf, std::string line) {
  pdf.add(text(std::move(line), 8, kStockTakeReportDocumentsRed));
  pdf.add(docs::Spacer{.height = 6});
}

void stockTakeReportDocumentsSectionTitle(docs::PdfDocument& pdf, std::string title) {
  pdf.add(text(std::move(title), 9.5, kDark, true));
  pdf.add(docs::Spacer{.height = 4});
}

// Describes one table column. A share gives a flexible width relative to the other shares, while
// none lets the content decide; numeric columns set `right`.
struct ColumnSpec {
  const char* title;
  std::optional<double> share;  // none: as wide as its content
  bool right = false;
};

using CellColour = std::function<std::optional<docs::Color>(std::size_t row, std::size_t column)>;

// Builds a table whose cells match `specs` by position only, so each row must list its texts in
// column order. `colour` is asked with zero-based indexes that leave out the header row, and is
// used only during this call, so it may refer to the caller's locals.
docs::Block table(const std::vector<ColumnSpec>& specs, const std::vector<std::vector<std::string>>& rows, const CellColour& colour = {}) {
  std::vector<docs::TableColumn> columns;
  for (const auto& spec : specs) {
    columns.push_back({spec.title, spec.share ? docs::ColumnWidth::flex(*spec.share) : docs::ColumnWidth::content(),
                       spec.right ? docs::HAlign::right : docs::HAlign::left});
  }
  std::vector<std::vector<docs::TableCell>> cells;
  cells.reserve(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::vector<docs::TableCell> row;
    row.reserve(rows[r].size());
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      // An empty std::function throws when called, hence the test. Without a callback, or when it
      // returns none, the cell is printed in the dark default.
      std::optional<docs::Color> tone = colour ? colour(r, c) : std::nullopt;
      // Typographic characters are replaced here, for every body cell, so the builders can hand
      // over their texts as received.
      row.emplace_back(reportPrintable(rows[r][c]), tone.value_or(kDark));
    }
    cells.push_back(std::move(row));
  }
  return docs::Table{.columns = std::move(columns),
                     .rows = std::move(cells),
                     .style = {.size = 7.5, .color = kDark},
                     .headerStyle = {.size = 7.5, .bold = true, .color = kDark},
                     .headerFill = kHeaderFill,
                     .cellPadding = docs::EdgeInsets::symmetric(3, 4),
                     .lines = docs::TableLines{.width = 0.4, .color = kLine, .vertical = false},
                     .repeatHeader = true};
}

// Opens the A4 landscape document that both PDF reports share, with its footer already set; the
// callers only add content.
docs::PdfDocument landscapeDocument(std::string title, Timestamp printedAt) {
  docs::PdfDocument pdf({.format = docs::PageFormat::a4(docs::Orientation::landscape, docs::EdgeInsets::all(24)),
                         .title = std::move(title),
                         .style = {.font = "Helvetica", .size = 8, .color = kDark}});
  const std::string printed = "Printed " + localStamp(printedAt, true);
  // The stamp is captured by copy because the footer function stays with the document after this
  // function has returned. The page number and count come in through the argument for the page
  // being drawn.
  pdf.setFooter([printed](const docs::PageInfo& page) -> docs::Block {
    return docs::Row{.children = {docs::Expanded{.child = text(printed, 7, kReportGrey)},
                                  text("Page " + std::to_string(page.number) + " of " + std::to_string(page.count), 7, kReportGrey, false,
                                       docs::HAlign::right)}};
  });
  return pdf;
}

// A null becomes an empty text cell, so a missing value stays distinct from a real 0. Anything
// else goes through reportNumber: the text "1,250.5" is stored as the number 1250.5, and text that
// is no number as 0.
docs::XlsxCell numberCell(const json& value) {
  if (value.is_null()) return docs::XlsxCell(std::string());
  return docs::XlsxCell(reportNumber(value), "0.00");
}

}  // namespace

// ---- readers ----

const json& reportField(const json& map, const char* key) {
  // find() on something other than an object finds nothing useful, so a null, a list or a plain
  // value is treated like a map without the key. This lets calls be nested without testing the
  // outer value first.
  if (!map.is_object()) return kNull;
  const auto found = map.find(key);
  // Both branches are const lvalues, so no copy is made: the result refers into `map` or to kNull.
  // The caller must keep the map alive while using it, and must not pass a temporary when holding
  // on to the reference.
  return found == map.end() ? kNull : *found;
}

// The elements are copied in their order, so the result stays valid after the answer is gone.
std::vector<json> reportRows(const json& answer, const char* key) {
  std::vector<json> rows;
  const json& list = reportField(answer, key);
  if (!list.is_array()) return rows;
  rows.reserve(list.size());
  for (const auto& element : list) {
    // Later code reads fields by key, which only a map can answer; a stray null or number in the
    // list would otherwise become a row of blanks.
    if (element.is_object()) rows.push_back(element);
  }
  return rows;
}

// Filters by the `kind` the answer gives, not by working out the variance again. A line without a
// kind is dropped by the filter but kept when all lines are asked for. The order is that of the
// answer.
std::vector<json> reportLines(const json& answer, bool differencesOnly) {
  std::vector<json> lines = reportRows(answer, "lines");
  if (!differencesOnly) return lines;
  std::vector<json> kept;
  // `lines` is this function's own copy, so moving lines out of it leaves the answer untouched.
  for (auto& line : lines) {
    const std::string kind = reportText(reportField(line, "kind"));
    if (kind == "short" || kind == "over") kept.push_back(std::move(line));
  }
  return kept;
}

// Returns a copy. The empty map used as a fallback makes every later reportField on it give null,
// so callers need no test of their own.
json reportSummary(const json& answer) {
  const json& summary = reportField(answer, "summary");
  return summary.is_object() ? summary : json::object();
}

std::string reportText(const json& value) { return jsonDumpText(value); }

// Numbers are returned as they are; texts are cleaned first and must then be a number from start
// to end. "+1,250.50" loses its comma, the plus is stepped over and 1250.5 results, while "12 pcs"
// gives 0. Every comma is taken as a thousands separator, so "1,5" reads as 15.
double reportNumber(const json& value) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return 0;
  std::string text;
  for (char c : value.get<std::string>()) {
    if (c != ',') text.push_back(c);
  }
  // from_chars does not skip leading spaces, and trailing ones would fail the test that the whole
  // text was used.
  text = trimText(text);
  const char* begin = text.data();
  // from_chars accepts a leading minus but no plus, so the plus is skipped by hand.
  if (!text.empty() && text.front() == '+') ++begin;
  double number = 0;
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), number);
  // The comparison with the end refuses text with a tail after the number. from_chars also reads
  // "inf" and "nan", which isfinite turns into 0 so that they reach no total or cell.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(number)) return 0;
  return number;
}

std::string reportMoney(const json& value) { return PriceFormatter::format(reportNumber(value)); }

// The sign is taken from the numeric value and the digits from the text, so "-3.50" keeps its
// trailing zero and prints as "-3.50", and "2" as "+2". A zero gets no sign. With `money` a null
// is formatted as a zero amount, since the dash belongs to the other branch only.
std::string reportSigned(const json& value, bool money) {
  const double n = reportNumber(value);
  std::string text;
  if (money) {
    text = PriceFormatter::format(std::fabs(n));
  } else if (value.is_null()) {
    return "-";
  } else {
    text = reportText(value);
    // The text brings its own minus, which goes before the sign is put back below; otherwise -3
    // would print as "--3".
    if (const auto minus = text.find('-'); minus != std::string::npos) text.erase(minus, 1);
  }
  if (n < 0) return "-" + text;
  if (n > 0) return "+" + text;
  return text;
}

std::string reportDay(const json& value, bool time) {
  if (!value.is_string()) return "-";
  const auto at = parseIsoTimestamp(value.get<std::string>());
  if (!at) return "-";
  return localStamp(*at, time);
}

// A line without a variant prints the bare name, with no empty brackets after it.
std::string reportProduct(const json& line) {
  const std::string name = reportText(reportField(line, "name"));
  const std::string variant = reportText(reportField(line, "variant"));
  return variant.empty() ? name : name + " (" + variant + ")";
}

std::string reportOrDash(const json& value) {
  const std::string text = reportText(value);
  return text.empty() ? std::string("-") : text;
}

// The cast cuts toward zero, so 4.9 gives 4. Infinity and NaN are caught first because converting
// them to an integer is undefined. Unlike reportNumber, this does not read numbers sent as text:
// "4" gives 0.
long long reportCount(const json& value) {
  if (!value.is_number()) return 0;
  const double number = value.get<double>();
  return std::isfinite(number) ? static_cast<long long>(number) : 0;
}

std::string reportPrintable(std::string text) {
  static const std::pair<const char*, const char*> kSwaps[] = {
      {"\u2018", "'"}, {"\u2019", "'"}, {"\u201C", "\""}, {"\u201D", "\""}, {"\u2013", "-"}, {"\u2014", "-"}};
  // Each character to replace takes several bytes in the string, so it is searched as a substring.
  // The replacement is a single byte, and searching on from the next position neither skips a
  // neighbour nor meets the replaced text again.
  for (const auto& [from, to] : kSwaps) {
    const std::string needle(from);
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) text.replace(at, needle.size(), to);
  }
  return text;
}

// ---- the report of one stock take ----

std::string buildStockTakeReportPdf(const json& report, const std::string& businessName, bool differencesOnly,
                                    std::optional<Timestamp> printedAt) {
  // `differencesOnly` narrows only the table and its title. The figures come from the answer's
  // summary and read the same in both forms of the report.
  const std::vector<json> lines = reportLines(report, differencesOnly);
  const json summary = reportSummary(report);
  const std::string number = reportText(reportField(report, "take_number"));
  docs::PdfDocument pdf = landscapeDocument("Stock take " + number, printedAt.value_or(currentTimestamp()));

  // Builds the line under the title, such as "Main  |  Full  |  Completed 5 Mar 2026, 14:07". The
  // category has a part only when the answer names one, which avoids two separators in a row.
  std::vector<std::string> parts{reportText(reportField(report, "warehouse_name")), reportText(reportField(report, "take_type_display"))};
  if (const std::string category = reportText(reportField(report, "category_name")); !category.empty()) parts.push_back(category);
  parts.push_back("Completed " + reportDay(reportField(report, "completed_at")));
  std::string subline;
  for (std::size_t i = 0; i < parts.size(); ++i) subline += (i ? "  |  " : "") + parts[i];
  heading(pdf, businessName, "Stock take report " + number, std::move(subline));

  // Only a net value below zero is shown in red; zero or a missing value stays dark.
  const bool loss = reportNumber(reportField(summary, "net_value")) < 0;
  // The signs of Short and Over are written here in front of the amounts, which are therefore
  // expected without a sign of their own. Net gets its sign from the value through reportSigned.
  pdf.add(figures({{"Lines counted", summaryCount(summary, "counted")},
                   {"Matched", summaryCount(summary, "matched")},
                   {"Short", summaryCount(summary, "short") + "  (-" + reportMoney(reportField(summary, "shortage_value")) + ")", kStockTakeReportDocumentsRed},
                   {"Over", summaryCount(summary, "over") + "  (+" + reportMoney(reportField(summary, "surplus_value")) + ")", kStockTakeReportDocumentsGreen},
                   {"Net", reportSigned(reportField(summary, "net_value"), true), loss ? kStockTakeReportDocumentsRed : kDark}}));
  pdf.add(docs::Spacer{.height = 4});
  pdf.add(figures({{"Value before", reportMoney(reportField(summary, "value_before"))},
                   {"Value after", reportMoney(reportField(summary, "value_after"))},
                   {"Accuracy", percentText(reportField(summary, "accuracy_percent"))},
                   {"Started by", reportOrDash(reportField(report, "initiated_by"))},
                   {"Approved by", reportOrDash(reportField(report, "approved_by"))}}));
  pdf.add(docs::Spacer{.height = 8});

  // An answer without `adjusted` counts as not adjusted, so the warning is left out only on an
  // explicit true.
  if (!isTrue(reportField(report, "adjusted"))) warning(pdf, "Stock was not changed by this count: adjustments were skipped.");
  // The type test comes before get<double>(), which throws on text or null. A count of 0 prints no
  // warning. The star in the message explains the one added to the After cells below.
  if (const json& moved = reportField(summary, "moved_during_count"); moved.is_number() && moved.get<double>() > 0) {
    warning(pdf, reportText(moved) + " line(s) moved during the count (*): stock after differs from what was counted.");
  }
  if (isTrue(reportField(summary, "cost_estimated"))) {
    warning(pdf, "This count was finished before costs were kept with it: some values use the cost today.");
  }

  stockTakeReportDocumentsSectionTitle(pdf, (differencesOnly ? "Lines with a difference (" : "All lines (") + std::to_string(lines.size()) + ")");
  if (lines.empty()) {
    pdf.add(text("Everything counted matched the system.", 9));
  } else {
    std::vector<std::vector<std::string>> rows;
    // Runs parallel to `rows`, one entry for each line, because the table's cells no longer tell
    // what kind a line was. Both must be filled in the same pass for the colours to land on the
    // right rows.
    std::vector<std::string> kinds;
    rows.reserve(lines.size());
    for (const auto& line : lines) {
      std::string after = reportOrDash(reportField(line, "after"));
      if (isTrue(reportField(line, "moved_during_count"))) after += " *";
      // Eleven cells in the order of the column list given to table() below. A cell added or moved
      // here needs the same change there and in the column numbers tested by the colour function.
      rows.push_back({reportProduct(line), reportText(reportField(line, "sku")), reportText(reportField(line, "category")),
                      reportOrDash(reportField(line, "system")), reportOrDash(reportField(line, "counted")),
                      reportSigned(reportField(line, "variance")), std::move(after), reportMoney(reportField(line, "unit_cost")),
                      reportSigned(reportField(line, "variance_value"), true), reportText(reportField(line, "counted_by")),
                      reportText(reportField(line, "notes"))});
      kinds.push_back(reportText(reportField(line, "kind")));
    }
    // `kinds` is captured by reference, which holds because table() calls this before it returns.
    CellColour colour = [&kinds](std::size_t row, std::size_t column) -> std::optional<docs::Color> {
      // Counting from 0, column 5 is Difference and column 8 is Value; the other cells keep the
      // default colour.
      if (column != 5 && column != 8) return std::nullopt;
      if (kinds[row] == "short") return kStockTakeReportDocumentsRed;
      if (kinds[row] == "over") return kStockTakeReportDocumentsGreen;
      return std::nullopt;
    };
    // All eleven columns have a share, so the widths stay the same whatever the length of the
    // names and notes.
    pdf.add(table({{"Product", 3.0},
                   {"SKU", 1.3},
                   {"Category", 1.4},
                   {"Before", 0.9, true},
                   {"Counted", 0.9, true},
                   {"Difference", 1.0, true},
                   {"After", 0.9, true},
                   {"Cost", 1.2, true},
                   {"Value", 1.4, true},
                   {"Counted by", 1.6},
                   {"Note", 2.2}},
                  rows, colour));
  }

  pdf.add(docs::Spacer{.height = 22});
  std::vector<docs::Block> signatures;
  // Each signature line is an empty box, 18 high, with only its bottom edge drawn and the label
  // below it. A spacer follows every one, the last included.
  for (const char* label : {"Counted by", "Checked by", "Approved by"}) {
    signatures.push_back(docs::Expanded{
        .child = docs::Column{.children = {docs::Box{.border = docs::Border::bottomOnly(0.5, kDark), .height = 18.0},
                                           docs::Spacer{.height = 3}, text(label, 7.5, kDark)}}});
    signatures.push_back(docs::Spacer{.width = 18});
  }
  pdf.add(docs::Row{.children = std::move(signatures)});
  return pdf.build();
}

// Writes a short block of totals, an empty row and then every line of the take, matched ones too,
// as reportLines is called without its filter. Texts go in as received, without the replacements
// made for the PDF tables.
std::string buildStockTakeReportExcel(const json& report) {
  docs::XlsxWriter book({.guardFormulaText = true});
  docs::XlsxSheet& sheet = book.addSheet();
  const json summary = reportSummary(report);
  sheet.appendRow({docs::XlsxCell("Stock take report"), docs::XlsxCell(reportText(reportField(report, "take_number")))});
  sheet.appendRow({docs::XlsxCell("Warehouse"), docs::XlsxCell(reportText(reportField(report, "warehouse_name")))});
  sheet.appendRow({docs::XlsxCell("Completed"), docs::XlsxCell(reportDay(reportField(report, "completed_at")))});
  sheet.appendRow({docs::XlsxCell("Shortage value"), numberCell(reportField(summary, "shortage_value"))});
  sheet.appendRow({docs::XlsxCell("Surplus value"), numberCell(reportField(summary, "surplus_value"))});
  sheet.appendRow({docs::XlsxCell("Net value"), numberCell(reportField(summary, "net_value"))});
  sheet.appendEmptyRow();
  // Fourteen headings, matched by position with the cells of each row below. The movement mark has
  // a column of its own instead of a star after the quantity, which keeps After a numeric cell.
  sheet.appendRow({"Product", "SKU", "Category", "Location", "Before", "Counted", "Difference", "After", "Moved during count", "Unit cost",
                   "Value", "Counted by", "Counted at", "Note"});
  for (const auto& line : reportLines(report)) {
    std::vector<docs::XlsxCell> row{docs::XlsxCell(reportProduct(line)),
                                    docs::XlsxCell(reportText(reportField(line, "sku"))),
                                    docs::XlsxCell(reportText(reportField(line, "category"))),
                                    docs::XlsxCell(reportText(reportField(line, "location"))),
                                    numberCell(reportField(line, "system")),
                                    numberCell(reportField(line, "counted")),
                                    numberCell(reportField(line, "variance")),
                                    numberCell(reportField(line, "after")),
                                    docs::XlsxCell(std::string(isTrue(reportField(line, "moved_during_count")) ? "Yes" : "")),
                                    numberCell(reportField(line, "unit_cost")),
                                    numberCell(reportField(line, "variance_value")),
                                    docs::XlsxCell(reportText(reportField(line, "counted_by"))),
                                    docs::XlsxCell(reportDay(reportField(line, "counted_at"))),
                                    docs::XlsxCell(reportText(reportField(line, "notes")))};
    sheet.appendRow(row);
  }
  return book.finish();
}

// ---- the variance report ----

std::string buildVarianceReportPdf(const json& variances, const std::string& businessName, const std::string& subtitle,
                                   std::optional<Timestamp> printedAt) {
  docs::PdfDocument pdf = landscapeDocument("Stock variance report", printedAt.value_or(currentTimestamp()));
  heading(pdf, businessName, "Stock variance report", subtitle);
  // The totals are read from the answer and not added up from the tables below, so the two agree
  // only as far as the answer itself does.
  const json summary = reportSummary(variances);
  pdf.add(figures({{"Counts", summaryCount(summary, "counts")},
                   {"Accuracy", percentText(reportField(summary, "accuracy_percent"))},
                   {"Shortages", "-" + reportMoney(reportField(summary, "shortage_value")), kStockTakeReportDocumentsRed},
                   {"Surpluses", "+" + reportMoney(reportField(summary, "surplus_value")), kStockTakeReportDocumentsGreen},
                   {"Net", reportSigned(reportField(summary, "net_value"), true)}}));
  pdf.add(docs::Spacer{.height = 10});

  stockTakeReportDocumentsSectionTitle(pdf, "Products with differences");
  std::vector<std::vector<std::string>> products;
  // Products are listed in the order received, without a filter. With none, the section still
  // shows its table header.
  for (const auto& product : reportRows(variances, "products")) {
    products.push_back({reportText(reportField(product, "name")), reportText(reportField(product, "sku")),
                        reportText(reportField(product, "category")), reportText(reportField(product, "counts")),
                        reportText(reportField(product, "short_times")), reportSigned(reportField(product, "net_quantity")),
                        reportMoney(reportField(product, "shortage_value")), reportMoney(reportField(product, "surplus_value")),
                        reportSigned(reportField(product, "net_value"), true)});
  }
  // The three text columns share the width left over, while the six numeric ones are as wide as
  // their content. The nine entries follow the order of the cells above.
  pdf.add(table({{"Product", 3.0},
                 {"SKU", 1.3},
                 {"Category", 1.5},
                 {"Counts", std::nullopt, true},
                 {"Times short", std::nullopt, true},
                 {"Net quantity", std::nullopt, true},
                 {"Shortage", std::nullopt, true},
                 {"Surplus", std::nullopt, true},
                 {"Net value", std::nullopt, true}},
                products));

  pdf.add(docs::Spacer{.height = 12});
  stockTakeReportDocumentsSectionTitle(pdf, "Counts in this period");
  std::vector<std::vector<std::string>> takes;
  for (const auto& take : reportRows(variances, "takes")) {
    // Here `lines` is printed as a single value, whereas in the report of one take the same key
    // holds the list of lines. The day is printed without its time, to keep the content-sized
    // column narrow.
    takes.push_back({reportText(reportField(take, "take_number")), reportText(reportField(take, "warehouse_name")),
                     reportDay(reportField(take, "completed_at"), false), reportText(reportField(take, "lines")),
                     reportText(reportField(take, "short")), reportText(reportField(take, "over")),
                     percentText(reportField(take, "accuracy_percent")), reportSigned(reportField(take, "net_value"), true)});
  }
  pdf.add(table({{"Count", 2.0},
                 {"Warehouse", 2.0},
                 {"Completed", std::nullopt},
                 {"Lines", std::nullopt, true},
                 {"Short", std::nullopt, true},
                 {"Over", std::nullopt, true},
                 {"Accuracy", std::nullopt, true},
                 {"Net value", std::nullopt, true}},
                takes));
  return pdf.build();
}
