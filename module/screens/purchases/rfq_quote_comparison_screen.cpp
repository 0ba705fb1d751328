/*
 * Shows the quotations of one request side by side and lets the user accept one, order from one or
 * export the comparison. build() watches the comparison provider for the request's id and hands
 * loaded data to _buildBody, which adds the badges and notes around the table from _matrix. The
 * buttons under each column come from actionsOf and start the coroutines _accept and _order. Those
 * mark their work in busy_ and ordering_, which disable the buttons while a write runs. After an
 * accept the request's data is invalidated, so the page redraws from what is read again and not
 * from a local change.
 */
#include "screens/purchases/rfq_quote_comparison_screen.hpp"

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_join.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/rfq_providers.hpp"
#include "screens/purchases/rfq_actions.hpp"
#include "screens/purchases/rfq_list_views.hpp"
#include "screens/purchases/rfq_quote_matrix.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/caught_failure.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/scroll.hpp"

namespace {

using namespace ui;

// Registers the screen under its module while static objects are being set up. A request without
// an rfqId opens the screen with id 0, and the provider is then read with that id.
const ScreenRegistration<RfqQuoteComparisonScreen> kRfqQuoteComparisonScreen{
    ScreenModule::quotationRequests, [](const ScreenRequest& request) {
      return ui::view<RfqQuoteComparisonScreen>(RfqQuoteComparisonProps{.rfqId = request.id("rfqId").value_or(0)});
    }};

using tones::kGreen;
using tones::kBlue;
using tones::kIndigo;
using tones::kAmber;
using tones::kRed;
// Each table row is a separate Row, so only these shared widths keep the columns in line. With
// three quotations the table is 220 + 3 × 150 = 670 wide.
constexpr double kFirstColumn = 220;
constexpr double kColumn = 150;

// A badge of the summary: the icon beside the caption, the value and the quotation's supplier.
struct Highlight {
  Key key = {};
  std::string icon = {};
  Color color = {};
  std::string caption = {};
  std::string value = {};
  std::string subtitle = {};
  Node build(BuildContext& context) const {
    const Theme& theme = context.theme();
    // The badge's one colour is used at 8% for the fill and 25% for the border, and in full for
    // the icon and the value.
    return Box{.key = key,
               .padding = EdgeInsets::all(12),
               .width = 220.0,
               .color = color.withOpacity(0.08),
               .border = {color.withOpacity(0.25), 1},
               .radius = BorderRadius::all(12),
               .child = Row{.gap = 10,
                            .crossAxisAlignment = CrossAxisAlignment::start,
                            .children = {Icon{.name = icon, .size = 22.0, .color = color},
                                         Expanded{.child = Column{
                                                      .gap = 2,
                                                      .mainAxisSize = MainAxisSize::min,
                                                      .children = {Text{.text = caption, .style = {.size = 11, .color = theme.colors.onSurfaceVariant}},
                                                                   Text{.text = value, .style = {.weight = 800, .color = color}},
                                                                   Text{.text = subtitle, .style = {.size = 12}, .maxLines = 1}}}}}}};
  }
};

// One cell of the matrix: `width` wide, at least 48 high (every cell of a row gets the row's height).
Node cell(BuildContext& context, Node content, std::optional<Color> background = std::nullopt, bool header = false,
          double width = kColumn, double height = 48) {
  const Theme& theme = context.theme();
  // A given background wins over the header shade; a plain cell with neither gets a default Color.
  Color fill = background.value_or(header ? theme.colors.surfaceContainerHighest : Color{});
  return Box{.padding = EdgeInsets::symmetric(10, 6),
             .width = width,
             .height = height,
             .alignment = alignment::centerLeft,
             .color = fill,
             .border = {theme.colors.outline.withOpacity(0.35), 0.5},
             .child = std::move(content)};
}

// The row is only as wide as its cells, so it can grow past the window inside the horizontal
// scroll that holds the table.
Node tableRow(Nodes cells) { return Row{.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min, .children = std::move(cells)}; }

Node money(double amount, bool best = false, bool strong = false) {
  TextStyle style{.weight = strong ? 800 : 500};
  if (best) style.color = kGreen;
  return Text{.text = PriceFormatter::format(amount), .style = style};
}

// A quotation without a date shows a dash. Otherwise the year is included in two digits, as in "07
// Mar 25".
std::string dateText(const std::optional<Timestamp>& instant) {
  if (!instant) return "-";
  return rfqDayMonthText(*instant, true);
}

}  // namespace

// Invalidates the same provider and id that build() watches, so the newly read comparison reaches
// the page without any further step here.
void RfqQuoteComparisonScreen::_refresh() { invalidate(rfqComparisonProvider(props().rfqId)); }

// Shared by the supplier name at the head of a column and by the Open button below it.
void RfqQuoteComparisonScreen::_open(const SupplierQuotation& quotation) {
  pushFromPage(context(), "/purchases/quotations/" + std::to_string(quotation.id));
}

async::Task<void> RfqQuoteComparisonScreen::_export() {
  // A second press while an export runs does nothing. There is no co_await between this test and
  // setting the flag, so two calls cannot both get through.
  if (exporting_) co_return;
  const auto alive = lifetime();
  const std::int64_t rfqId = props().rfqId;
  std::string number = std::to_string(rfqId);
  // Uses the request's number when the comparison is loaded and has one, else the id: for id 42
  // the file is "comparison_42.xlsx".
  if (const auto* loaded = read(rfqComparisonProvider(rfqId)).valueOrNull(); loaded && !loaded->rfq.rfqNumber.empty()) {
    number = loaded->rfq.rfqNumber;
  }
  // Set without setState because nothing in build() depends on this flag.
  exporting_ = true;
  auto repository = read(rfqRepositoryProvider);
  // The fetch captures the repository and the id by value and not the screen. A coroutine lambda
  // reads its captures from the closure object, so that object must live until the task has
  // finished.
  WorkbookFetch bytes = [repository, rfqId]() -> async::Task<std::string> { co_return co_await repository->comparisonWorkbook(rfqId); };
  std::string fileName = "comparison_" + number + ".xlsx";
  co_await saveExcelFile(*this, std::move(bytes), std::move(fileName));
  // The screen may have been closed during the save; its fields may be touched only while it is
  // alive.
  if (alive.alive()) exporting_ = false;
}

// Asks for confirmation, sends the selection under a write key, then settles the key and refreshes
// the page. The quotation is taken by value, so it stays in the coroutine's frame across each
// co_await even when the page is rebuilt in the meantime.
async::Task<void> RfqQuoteComparisonScreen::_accept(SupplierQuotation quotation) {
  if (busy_) co_return;
  const auto alive = lifetime();
  const std::string message = "Accept " + quotation.supplierName + " (" + PriceFormatter::format(quotation.totalAmount) +
                              "). The other open quotes are declined and every supplier is told.";
  const bool yes = co_await askToConfirm(context(), "rfq-accept", "Accept this quote?", message, "Cancel", "Accept", false, 480);
  // busy_ is tested again because it is set only after the confirmation: another accept may have
  // started while this dialog was open. The alive test comes first, as the other side of the
  // condition reads a field of the screen.
  if (!alive.alive() || !yes || busy_) co_return;
  setState([&] { busy_ = true; });
  // One key is kept per quotation. try_emplace leaves an existing entry as it is, so a repeated
  // accept of the same quotation goes through the key object of the first one.
  WriteKey& key = acceptKeys_.try_emplace(quotation.id, PurchasesRepository::writeKey("rfq_quotation_select")).first->second;
  // The key text is copied, so the request does not depend on the map entry while it waits.
  const std::string sent = key.attempt(nlohmann::json{{"select", quotation.id}}).key;
  auto repository = read(rfqRepositoryProvider);
  // Captures by reference are valid here because the write is awaited within this function, whose
  // frame holds the repository, the quotation and the key text.
  auto write = [&]() -> async::Task<void> { co_await repository->selectQuotation(quotation.id, sent); };
  const WriteFailure failure = co_await writeFailureOf(write, true);
  if (!alive.alive()) co_return;
  // The outcome is recorded before the success or error branch, so the key is settled in both. The
  // entry is looked up again by id instead of holding the earlier reference across the wait.
  acceptKeys_.at(quotation.id).settle(failure.outcome);
  // No message means the write succeeded.
  if (!failure.message) {
    invalidateRfq(container(), props().rfqId);
    AppSnackBar::showSuccess(context(), "Quote accepted.");
  } else {
    // An accept that may have been taken, or refused because the quotes moved on, shows in the quotes read again.
    if (failure.leavesPageStale()) invalidateRfq(container(), props().rfqId);
    AppSnackBar::showError(context(), *failure.message);
  }
  // Both branches end here, so the buttons come back after a failure as well as after a success.
  setState([&] { busy_ = false; });
}

async::Task<void> RfqQuoteComparisonScreen::_order(SupplierQuotation quotation) {
  if (ordering_) co_return;
  const auto alive = lifetime();
  // Set before the first co_await, so the flag covers the whole conversion and a second press
  // returns at the guard above.
  setState([&] { ordering_ = true; });
  const std::optional<PurchaseOrder> order = co_await convertQuoteToPurchaseOrder(*this, quotation);
  if (!alive.alive()) co_return;
  setState([&] { ordering_ = false; });
  // Without an order there is nothing to announce or open; the page stays as it was with its
  // buttons enabled again.
  if (!order) co_return;
  AppSnackBar::showSuccess(context(), "Purchase order " + order->poNumber + " created.");
  // The id is optional, so the success message appears in either case but the page moves on only
  // when there is an order to open.
  if (order->id) goFromPage(context(), "/purchases/orders/" + std::to_string(*order->id));
}

// Chooses the controls under a column, and the order of the tests matters. An existing purchase
// order comes first, so an ordered quotation links to its order and offers neither Accept nor
// Order. Next come quotations that can be converted, and the rest get Open.
Node RfqQuoteComparisonScreen::actionsOf(const SupplierQuotation& quotation) {
  if (quotation.purchaseOrderId) {
    const std::int64_t order = *quotation.purchaseOrderId;
    return Button{.key = Key("rfq-compare-po-" + std::to_string(quotation.id)), .label = quotation.purchaseOrderNumber,
                  .variant = ButtonVariant::text,
                  .onPressed = [this, order] { goFromPage(context(), "/purchases/orders/" + std::to_string(order)); }};
  }
  if (quotation.canConvertToPo()) {
    Nodes buttons;
    // Either write disables both buttons, in each column that has them: setState rebuilds the page
    // and this is evaluated again for every quotation.
    const bool idle = !busy_ && !ordering_;
    // Accept is an addition to Order within this branch. A quotation that can be converted but no
    // longer selected shows Order alone.
    if (quotation.canSelect()) {
      buttons.push_back(Button{.key = Key("rfq-compare-accept-" + std::to_string(quotation.id)), .label = "Accept",
                               .variant = ButtonVariant::outlined,
                               .onPressed = [this, quotation] { ui::spawnFor(*this, _accept(quotation), "accepting a quote"); },
                               .enabled = idle, .padding = EdgeInsets::symmetric(10, 4), .minHeight = 30.0});
    }
    buttons.push_back(Button{.key = Key("rfq-compare-order-" + std::to_string(quotation.id)), .label = "Order",
                             .onPressed = [this, quotation] { ui::spawnFor(*this, _order(quotation), "ordering a quote"); },
                             .enabled = idle, .padding = EdgeInsets::symmetric(10, 4), .minHeight = 30.0});
    return Row{.gap = 6, .mainAxisSize = MainAxisSize::min, .children = std::move(buttons)};
  }
  return Button{.key = Key("rfq-compare-open-" + std::to_string(quotation.id)), .label = "Open", .variant = ButtonVariant::text,
                .onPressed = [this, quotation] { _open(quotation); }};
}

// Builds the table from top to bottom: the supplier heads, one row per item, then the summary
// rows. All of them go through matrix.shown in the same order, so a position means the same
// quotation in every row.
Node RfqQuoteComparisonScreen::_matrix(BuildContext& context, const RfqComparison& comparison) {
  const Theme& theme = context.theme();
  const Color muted = theme.colors.onSurfaceVariant;
  // showDeclined_ goes into the building of the matrix, so the choice of columns is made there and
  // the code below draws what it gets.
  const RfqQuoteMatrix matrix = buildRfqQuoteMatrix(comparison, showDeclined_);
  const std::size_t itemCount = comparison.rfq.items.size();
  Nodes rows;

  Nodes header{cell(context, Text{.text = "Item", .style = {.weight = 700}}, std::nullopt, true, kFirstColumn, 60)};
  for (const auto& quotation : matrix.shown) {
    // The handler copies the quotation, because the matrix is local and is gone once this function
    // returns.
    header.push_back(cell(
        context,
        Tappable{.key = Key("rfq-compare-head-" + std::to_string(quotation.id)), .onTap = [this, quotation] { _open(quotation); },
                 .label = quotation.supplierName,
                 .child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                 .children = {Text{.text = quotation.supplierName, .style = {.weight = 700, .color = theme.colors.primary}, .maxLines = 2},
                                              Text{.text = quotationStatusLabel(quotation),
                                                   .style = {.size = 11, .color = quotationStatusColor(quotation.status)}}}}},
        std::nullopt, true, kColumn, 60));
  }
  rows.push_back(tableRow(std::move(header)));

  for (const auto& row : matrix.rows) {
    Nodes cells{cell(context,
                     Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                            .children = {Text{.text = row.item.label(), .maxLines = 2},
                                         Text{.text = "Qty " + rfqQuantityText(row.item.quantity), .style = {.size = 11, .color = muted}}}},
                     std::nullopt, false, kFirstColumn, 60)};
    // row.cells[column] belongs to matrix.shown[column], so a row must not hold more cells than
    // there are shown quotations.
    for (std::size_t column = 0; column < row.cells.size(); ++column) {
      const RfqMatrixCell& c = row.cells[column];
      // Item and quotation together make the key: item 12 under quotation 5 is "rfq-cell-12-5".
      const Key key("rfq-cell-" + std::to_string(row.item.id) + "-" + std::to_string(matrix.shown[column].id));
      // An item the supplier left out gets a dash, while one the supplier answered as unavailable
      // says so in red below. Both skip the price code, which is meant for cells with a price.
      if (c.kind == RfqMatrixCell::Kind::notQuoted) {
        cells.push_back(cell(context, Text{.key = key, .text = "—", .style = {.color = muted}}, std::nullopt, false, kColumn, 60));
        continue;
      }
      if (c.kind == RfqMatrixCell::Kind::unavailable) {
        cells.push_back(cell(context, Text{.key = key, .text = "Unavailable", .style = {.size = 12, .color = kRed}}, std::nullopt, false, kColumn, 60));
        continue;
      }
      std::vector<std::string> detail;
      // Parts without a value are not added, so the joined text has no stray separators. The line
      // total is the only part that is there in every priced cell.
      if (c.quotedQuantity) detail.push_back("Qty " + rfqQuantityText(*c.quotedQuantity));
      detail.push_back(PriceFormatter::format(c.lineTotal));
      if (!c.availability.empty()) detail.push_back(c.availability);
      TextStyle price{.weight = 700};
      // The best price is marked twice, by the colour of the figure and by the light green fill of
      // the whole cell.
      if (c.best) price.color = kGreen;
      cells.push_back(cell(context,
                           Column{.key = key, .gap = 2, .mainAxisSize = MainAxisSize::min,
                                  .children = {Text{.text = PriceFormatter::format(c.unitCost), .style = price},
                                               Text{.text = joinTexts(detail, " · "), .style = {.size = 11, .color = muted}, .maxLines = 2}}},
                           c.best ? std::optional<Color>(kGreen.withOpacity(0.10)) : std::nullopt, false, kColumn, 60));
    }
    rows.push_back(tableRow(std::move(cells)));
  }

  // Appends one row at once, calling value for each shown quotation before it returns. That is why
  // the callers' lambdas can refer to locals of this function. The order of the calls below is the
  // order of the rows.
  auto summary = [&](const std::string& label, const std::function<Node(std::size_t)>& value, bool strong = false, double height = 48) {
    Nodes cells{cell(context, Text{.text = label, .style = {.weight = strong ? 800 : 600}}, std::nullopt, true, kFirstColumn, height)};
    for (std::size_t column = 0; column < matrix.shown.size(); ++column) {
      cells.push_back(cell(context, value(column), std::nullopt, false, kColumn, height));
    }
    rows.push_back(tableRow(std::move(cells)));
  };
  const auto& shown = matrix.shown;
  summary("Subtotal", [&](std::size_t i) { return money(shown[i].subtotal); });
  summary("Shipping", [&](std::size_t i) { return money(shown[i].shippingCost); });
  summary("Tax", [&](std::size_t i) { return money(shown[i].taxAmount); });
  summary("Discount", [&](std::size_t i) { return money(shown[i].discountAmount); });
  summary(
      "Total",
      [&](std::size_t i) -> Node {
        // Written out here because the total carries a key with the quotation's id, which money()
        // does not set. totalIsBest takes the position in matrix.shown.
        return Text{.key = Key("rfq-total-" + std::to_string(shown[i].id)), .text = PriceFormatter::format(shown[i].totalAmount),
                    .style = matrix.totalIsBest(i) ? TextStyle{.weight = 800, .color = kGreen} : TextStyle{.weight = 800}};
      },
      true);
  summary("Items available", [&](std::size_t i) -> Node {
    // The second number counts the items of the request, not the lines of the quotation: a
    // supplier offering 3 of 5 requested items reads "3 of 5".
    return Text{.text = std::to_string(shown[i].availableLineCount()) + " of " + std::to_string(itemCount)};
  });
  summary("Lead time", [&](std::size_t i) -> Node { return Text{.text = rfqDaysText(shown[i].leadTimeDays)}; });
  summary("Valid until", [&](std::size_t i) -> Node { return Text{.text = dateText(shown[i].validUntil)}; });
  summary("Payment terms", [&](std::size_t i) -> Node {
    return Text{.text = shown[i].paymentTerms.empty() ? std::string("-") : shown[i].paymentTerms, .maxLines = 2};
  });
  // The last row has no label and holds the buttons, with 52 in height instead of the default 48.
  summary("", [&](std::size_t i) { return actionsOf(shown[i]); }, false, 52);
  return Column{.key = "rfq-compare-matrix", .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
}

Node RfqQuoteComparisonScreen::_buildBody(BuildContext& context, const RfqComparison& comparison) {
  const Theme& theme = context.theme();
  const Color muted = theme.colors.onSurfaceVariant;
  // Only a request with no quotations at all stops here. When quotations exist but none is
  // comparable, the page goes on, and the chip below can still bring them into view.
  if (comparison.quotations.empty()) {
    return Center{.child = Box{.padding = EdgeInsets::all(24),
                               .child = Text{.key = "rfq-compare-empty",
                                             .text = "No quotes yet. Record a supplier's quote, or wait for suppliers to send theirs from the portal.",
                                             .style = {.color = muted}, .align = TextAlign::center}}};
  }
  const std::vector<SupplierQuotation> comparable = comparison.comparable();
  const std::size_t itemCount = comparison.rfq.items.size();
  Nodes column{Text{.text = comparison.rfq.rfqNumber + " · " + comparison.rfq.title, .style = {.size = 12, .color = muted}}};

  // The winners are optional positions in comparable, not in comparison.quotations or in the
  // matrix, so they must be looked up in that list. Each badge is added only when its winner
  // exists.
  const RfqHighlights winners = rfqHighlights(comparable);
  Nodes badges;
  if (winners.lowestTotal) {
    const auto& q = comparable[*winners.lowestTotal];
    badges.push_back(Highlight{.key = "rfq-highlight-total", .icon = "savings", .color = kGreen, .caption = "Lowest total",
                               .value = PriceFormatter::format(q.totalAmount), .subtitle = q.supplierName});
  }
  if (winners.fastestDelivery) {
    const auto& q = comparable[*winners.fastestDelivery];
    badges.push_back(Highlight{.key = "rfq-highlight-fastest", .icon = "local_shipping", .color = kBlue, .caption = "Fastest delivery",
                               .value = rfqDaysText(q.leadTimeDays), .subtitle = q.supplierName});
  }
  if (winners.mostItemsAvailable) {
    const auto& q = comparable[*winners.mostItemsAvailable];
    badges.push_back(Highlight{.key = "rfq-highlight-items", .icon = "inventory", .color = kIndigo, .caption = "Most items available",
                               .value = std::to_string(q.availableLineCount()) + " of " + std::to_string(itemCount),
                               .subtitle = q.supplierName});
  }
  if (!badges.empty()) column.push_back(Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(badges)});
  // A cheap quotation may be cheap because it leaves items out. If the lowest total covers 4 of 5
  // items the note appears; with 5 of 5 it does not. The winner is tested first because the lookup
  // needs it.
  if (winners.lowestTotal && comparable[*winners.lowestTotal].availableLineCount() < itemCount) {
    column.push_back(Text{.key = "rfq-compare-note", .text = "Note: the lowest total does not cover every item - compare item by item below.",
                          .style = {.size = 12, .color = kAmber}});
  }

  Nodes heading{Text{.text = "Item by item", .style = {.size = 15, .weight = 700}}, Spacer{}};
  // What comparable() leaves out counts as declined: 5 quotations with 3 comparable give "Show
  // declined (2)". The chip is left out when the difference is 0.
  const std::size_t declined = comparison.quotations.size() - comparable.size();
  if (declined > 0) {
    // The switch changes only the columns of the table. The badges and the note are worked out
    // from the comparable quotations whether it is on or off.
    heading.push_back(Chip{.key = "rfq-show-declined", .label = "Show declined (" + std::to_string(declined) + ")",
                           .selected = showDeclined_, .onPressed = [this] { setState([&] { showDeclined_ = !showDeclined_; }); }});
  }
  column.push_back(Row{.gap = 8, .children = std::move(heading)});
  // The table scrolls sideways inside its own box while the page around it scrolls up and down, so
  // a wide table does not widen the rest of the page.
  column.push_back(Box{.color = theme.colors.surface,
                       .border = {theme.colors.outline.withOpacity(0.35), 1},
                       .radius = BorderRadius::all(12),
                       .clip = true,
                       .child = Scroll{.axes = ScrollAxes::horizontal, .child = _matrix(context, comparison)}});
  column.push_back(Text{.text = "Green marks the lowest unit price for each item. \"—\" means the supplier did not quote the item.",
                        .style = {.size = 12, .color = muted}});
  return Scroll{.child = Box{.padding = EdgeInsets::all(16),
                             .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                             .children = std::move(column)}}};
}

Node RfqQuoteComparisonScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  // Watching, rather than reading once, is what redraws the page after a refresh or an accept has
  // invalidated the comparison.
  const auto& value = watch(rfqComparisonProvider(props().rfqId));
  // The three handlers stand for loaded data, a failed load and loading; each gives a body for the
  // same frame below.
  Node body = value.when([&](const RfqComparison& comparison) -> Node { return _buildBody(context, comparison); },
                         [&](std::exception_ptr error, const std::string& message) -> Node {
                           return Center{.child = Box{.padding = EdgeInsets::all(24),
                                                      .child = Text{.key = "rfq-compare-error", .text = loadFailureText("the quotations to compare", error, message),
                                                                    .align = TextAlign::center}}};
                         },
                         []() -> Node { return Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}}; });
  // These actions are built outside the three cases, so Refresh is at hand after a failed load
  // too.
  Nodes actions{PageActionButton{.key = "rfq-compare-export", .icon = "table_view", .label = "Export", .tooltip = std::string("Export to Excel"),
                                 .onPressed = [this] { ui::spawnFor(*this, _export(), "exporting the comparison"); }},
                WorkspaceRefreshButton{.key = "rfq-compare-refresh", .tooltip = "Refresh", .onPressed = [this] { _refresh(); }}};
  // The bar stays in place while the body changes. Its back button names the request's own page as
  // the place to go when closing alone will not do, and it writes this->context() because the
  // parameter hides the method of that name.
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = "Compare quotes",
                                                 .leading = IconButton{.key = "rfq-compare-back", .icon = "arrow_back",
                                                                       .onPressed = [this] { closePageOr(this->context(), "/purchases/rfqs/" + std::to_string(props().rfqId)); },
                                                                       .tooltip = "Back"},
                                                 .actions = std::move(actions)},
                                          Expanded{.child = std::move(body)}}}};
}
