/*
 * Shows a table's ordering link as a QR code on screen and prints such codes on A4 sheets. The
 * dialog paints its code on a canvas and offers copying the link or printing that one table.
 * Printing, from the dialog or for a longer list, goes through `printTableQrCodes`, which has
 * `tableQrSheet` lay out the groups made by `tableQrPages`. That grouping alone decides which
 * tables are printable, so the check for an empty job and the sheet itself agree.
 */
#include "screens/verticals/restaurant/table_qr.hpp"

#include <memory>

#include "core/widgets/app_snack_bar.hpp"
#include "data/services/native/printing.hpp"
#include "docs/symbols.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "ui/canvas.hpp"
#include "ui/clipboard.hpp"
#include "ui/overlay.hpp"

namespace {

using namespace ui;

// Three rows of the two columns laid out in `tableQrSheet`; a change here must still fit the page
// height worked out there.
constexpr std::size_t kQrPerPage = 6;
constexpr double kSheetMargin = 24;
constexpr double kSheetGap = 16;
constexpr const char* kSheetTitle = "Table QR codes";

// Low error correction stores a given link in the fewest modules, so each one prints larger within
// the fixed 150 size.
docs::Block qrSheetCell(const DiningTable& table, double width, double height) {
  docs::Column content{.children = {docs::Text{.text = table.displayName(), .style = {.size = 20, .bold = true}, .align = docs::HAlign::center},
                                    docs::Spacer{.height = 8},
                                    docs::Align{.child = docs::QrCode{.data = table.orderUrl, .size = 150,
                                                                      .level = docs::ErrorCorrection::low, .color = docs::colors::black}},
                                    docs::Spacer{.height = 8},
                                    docs::Text{.text = "Scan to see the menu and order", .style = {.size = 11}, .align = docs::HAlign::center}}};
  return docs::Box{.child = std::move(content), .padding = docs::EdgeInsets::all(12),
                   .border = docs::Border::all(0.5, docs::colors::lightGrey), .radius = 8, .width = width, .height = height};
}

// The link's modules on a white square, `quiet` pixels of light space inside it.
Node tableQrImage(const std::string& link, double size, double quiet) {
  // The link is encoded once per build, not on each paint. The paint callback shares ownership of
  // the matrix, which therefore outlives this function.
  std::shared_ptr<const docs::QrMatrix> matrix;
  try {
    matrix = std::make_shared<const docs::QrMatrix>(docs::QrMatrix::encode(link, docs::ErrorCorrection::low));
  } catch (const std::exception&) {
    // A link that can't be encoded, such as one too long for a QR code, gives a message in a box
    // of the same size, so the layout around it doesn't move.
    return Box{.width = size, .height = size, .alignment = alignment::center, .child = Text{.text = "This code cannot be shown"}};
  }
  return Canvas{.key = "table-qr-code", .width = size, .height = size,
                .paint = [matrix, quiet](CanvasContext& canvas, Size box) {
                  // For a 220 box with 10 quiet and a 25-module code, a module is (220 - 20) / 25
                  // = 8 wide; the first starts at 10 and the last ends at 210.
                  const double unit = (std::min(box.width, box.height) - 2 * quiet) / matrix->size();
                  // Painted first, so the code keeps dark on light in a dark theme too; scanners
                  // rely on that contrast and on the light edge.
                  canvas.drawRect({0, 0, box.width, box.height}, {.color = white});
                  // Gathers the dark modules into one path, which is filled with a single call.
                  Path path;
                  for (int y = 0; y < matrix->size(); ++y) {
                    for (int x = 0; x < matrix->size(); ++x) {
                      if (matrix->dark(x, y)) path.addRect({quiet + x * unit, quiet + y * unit, unit, unit});
                    }
                  }
                  canvas.drawPath(path, {.color = black});
                },
                .semanticLabel = "QR code"};
}

struct TableQrDialogProps {
  DiningTable table;
  SnackBarMessenger snacks;  // the opening page's window
};

class TableQrDialog final : public StatefulViewOf<TableQrDialogProps> {
 public:
  Node build(BuildContext& context) override {
    const DiningTable& table = props().table;
    const Color muted = moduleMutedColor(context.theme().isDark());
    return Dialog{
        .child = Box{
            .padding = EdgeInsets::all(20),
            .child = Column{
                .gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                .children = {Text{.key = "table-qr-title", .text = table.displayName(), .style = {.size = 18, .weight = 700},
                                  .align = TextAlign::center},
                             Text{.text = "Diners scan this to order from the menu at this table.", .align = TextAlign::center},
                             Box{.padding = EdgeInsets::all(12), .color = white, .radius = BorderRadius::all(8),
                                 .child = tableQrImage(table.orderUrl, 220, 10)},
                             Text{.text = "Table ordering must be on in Online Orders > shop settings.",
                                  .style = {.size = 12, .color = muted}, .align = TextAlign::center},
                             Row{.gap = 10, .mainAxisAlignment = MainAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                 .children = {Button{.key = "table-qr-copy", .label = "Copy link", .icon = "content_copy",
                                                     .variant = ButtonVariant::outlined, .onPressed = [this] { copy(); }},
                                              Button{.key = "table-qr-print", .label = "Print", .icon = "print",
                                                     .onPressed = [this] {
                                                       // `printTableQrCodes` takes the messenger and the
                                                       // list by value, so the running task holds its own
                                                       // copies and doesn't depend on this view's props.
                                                       spawnFor(*this, printTableQrCodes(props().snacks, {props().table}), "printing a table's QR code");
                                                     }}}}}}}};
  }

 private:
  void copy() {
    Clipboard::setText(props().table.orderUrl);
    // The confirmation is shown only while this view is still alive.
    if (lifetime().alive()) props().snacks.show(AppSnackBar::success("Link copied"));
  }
};

}  // namespace

// Keeps the input order and skips tables without a link, so 14 tables with one unlinked give pages
// of 6, 6 and 1. A page is opened only when a table is ready to go on it, so no page is empty, and
// no linked tables means no pages.
std::vector<std::vector<DiningTable>> tableQrPages(const std::vector<DiningTable>& tables) {
  std::vector<std::vector<DiningTable>> pages;
  for (const DiningTable& table : tables) {
    if (table.orderUrl.empty()) continue;
    // The emptiness test must come first, because `back()` on an empty vector is undefined.
    if (pages.empty() || pages.back().size() == kQrPerPage) pages.emplace_back();
    pages.back().push_back(table);
  }
  return pages;
}

docs::PdfDocument tableQrSheet(const std::vector<DiningTable>& tables) {
  const docs::PageFormat format = docs::PageFormat::a4(docs::Orientation::portrait, docs::EdgeInsets::all(kSheetMargin));
  docs::PdfDocument pdf({.format = format, .title = kSheetTitle});
  // On A4, about 595 by 842 points, a cell is (595 - 48 - 16) / 2 = 265.5 wide and about 253 high.
  // Three rows and two gaps take about 791 of the 794 points between the margins, so a larger
  // margin, gap or cell height would overflow the page.
  const double cellWidth = (format.width - format.margins.horizontal() - kSheetGap) / 2;
  const double cellHeight = cellWidth / 1.05;
  const auto pages = tableQrPages(tables);
  for (std::size_t page = 0; page < pages.size(); ++page) {
    // Breaking before each later page, not after each one, leaves no blank sheet at the end.
    if (page > 0) pdf.add(docs::PageBreak{});
    const auto& group = pages[page];
    for (std::size_t first = 0; first < group.size(); first += 2) {
      if (first > 0) pdf.add(docs::Spacer{.height = kSheetGap});
      docs::Row row{.gap = kSheetGap};
      // The bound handles an odd group: five tables give rows of two, two and one, and the last
      // cell keeps its normal width.
      for (std::size_t i = first; i < std::min(first + 2, group.size()); ++i) row.children.push_back(qrSheetCell(group[i], cellWidth, cellHeight));
      pdf.add(std::move(row));
    }
  }
  return pdf;
}

async::Task<void> showTableQr(BuildContext& context, DiningTable table) {
  // The messenger is taken from the opening page's context, so the dialog's messages appear in
  // that page's window.
  TableQrDialogProps props{.table = std::move(table), .snacks = windowSnackBars(context)};
  OverlayBuilder builder = [props = std::move(props)](BuildContext&) -> Node { return view<TableQrDialog>(props, Key("table-qr-dialog")); };
  ResponsiveDialogOptions options{.desktopMaxWidth = 420};
  co_await showResponsiveDialog<bool>(context, std::move(options), std::move(builder));
}

// The parameters are values because the coroutine may still be suspended in printing after the
// caller's own objects are gone.
async::Task<void> printTableQrCodes(SnackBarMessenger snacks, std::vector<DiningTable> tables) {
  if (tableQrPages(tables).empty()) {
    snacks.show(AppSnackBar::error("No tables with an ordering link yet."));
    co_return;
  }
  std::string failure;
  // Covers both building the PDF and sending it, so a failure in either ends in the same message
  // instead of leaving the task as an exception.
  try {
    std::string bytes = tableQrSheet(tables).build();
    std::string job = kSheetTitle;
    // Must match the format used in `tableQrSheet`, so that the print job and the document agree
    // on page size and margins.
    docs::PageFormat a4 = docs::PageFormat::a4(docs::Orientation::portrait, docs::EdgeInsets::all(kSheetMargin));
    co_await Printing::printPdf(std::move(bytes), std::move(job), a4);
  } catch (const std::exception& error) {
    failure = cleanErrorMessage(error);
  }
  if (!failure.empty()) snacks.show(AppSnackBar::error("Could not print the QR codes: " + failure));
}
