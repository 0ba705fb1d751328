/*
 * Shows one goods receipt and lets the user correct it, reverse it, open its PDF, or start a
 * payment or supplier invoice from it. The page watches the receipt's provider; build picks
 * between error, receipt, not-found and loading views, and receiptBody turns the receipt into
 * sections with the free functions above it, which do no I/O. refreshData invalidates that
 * provider and re-reads the separate stockWaiting_ flag, so first load, retry and reversal share
 * one path. A reversal holds reversing_ from the press until its dialog closes and sending_ while
 * a request is out; both correct and reverse refuse to start while reversing_ is set.
 */
#include "screens/purchases/goods_receipt_detail_screen.hpp"

#include <chrono>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/api_service.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "screens/shared/detail_page.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/document_viewer_screen.hpp"
#include "screens/purchases/goods_receipt_followups.hpp"
#include "screens/purchases/purchase_order_tabs.hpp"
#include "screens/purchases/rfq_create_pieces.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/correction_dialog.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/record_screen.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"

namespace {

using namespace ui;

// Shown while the receipt reports waitingToSync(). The actions it rules out are withheld
// separately, by the negative id test in build.
constexpr const char* kWaitingToSyncText =
    "Recorded on this device while offline: it is sent at the next sync, and the server then gives it its number. Its "
    "stock is already counted here; payments, supplier invoices and its PDF wait for the server.";

// Depends on stockWaiting_ alone, so a receipt can show this notice, the sync notice, both or
// neither.
constexpr const char* kStockWaitingText =
    "The stock figures of this receipt have not come back from the server yet: the stock shown may not include it. They are read "
    "again at the next sync.";

const ScreenRegistration<GoodsReceiptDetailScreen> kGoodsReceiptDetailScreen{
    ScreenModule::goodsReceipts, recordScreen<GoodsReceiptDetailScreen>("receiptId", &GoodsReceiptDetailProps::receiptId)};

using tones::kGreen;
using tones::kRed;
using tones::kAmber;

// "Dec 01, 2026 14:30", in the device's time.
std::string receiptDateText(Timestamp at) { return formatLocalMediumDateTime(at); }

// The calendar day wins when both are given, because it needs no time zone. A timestamp is turned
// into the device's local date first, so it can land on a different day than in UTC. With neither,
// the result is empty, which lineBlock reads as "leave this figure out".
std::string dayText(const std::optional<Date>& day, const std::optional<Timestamp>& at) {
  if (day) return rfqDayText(*day);
  return at ? rfqDayText(localDateOf(*at)) : std::string();
}

// Null and "" both count as absent. Callers dereference the optional straight after a true result,
// so the null test must stay part of this check.
bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

std::string units(double quantity) { return formatQuantity(quantity) + " " + countNoun(quantity, "unit"); }

// The label takes the spare width, which pushes the value to the right edge. Without a colour the
// value keeps the text's default.
Node infoRow(const Theme& theme, const std::string& label, const std::string& value, std::optional<Color> colour = std::nullopt,
             bool bold = false) {
  return Row{.gap = 12,
             .children = {Expanded{.child = Text{.text = label, .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}},
                          Text{.text = value, .style = {.size = 13, .weight = bold ? 700 : 500, .color = colour}}}};
}

// A labelled figure of a line: the label small and grey, the value under it.
Node figure(const Theme& theme, const std::string& label, const std::string& value, std::optional<Color> colour = std::nullopt,
            bool bold = false) {
  return Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                .children = {Text{.text = label, .style = {.size = 11, .color = theme.colors.onSurfaceVariant}},
                             Text{.text = value, .style = {.size = 13, .weight = bold ? 700 : 500, .color = colour}}}};
}

// Gives the figures of a row equal widths: three get a third each, two get half each. It takes the
// list by value because the nodes are moved into their cells.
Node figureRow(Nodes figures) {
  Nodes cells;
  for (auto& f : figures) cells.push_back(Expanded{.child = std::move(f)});
  return Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(cells)};
}

// Lays out one received line as stacked rows; the optional rows are added only when they have
// something to show. Keys are built from the position in the receipt, not from the item's id, so
// the first line is "grd-line-0" and its title "grd-line-title-0".
Node lineBlock(const Theme& theme, const GoodsReceiptItem& item, std::size_t index, bool dark) {
  const GoodsReceiptLineTexts texts = goodsReceiptLineTexts(item);
  const std::string id = std::to_string(index);
  Nodes left{Text{.key = Key("grd-line-title-" + id), .text = texts.title, .style = {.size = 14, .weight = 600}}};
  if (!texts.subtitle.empty()) {
    left.push_back(Text{.key = Key("grd-line-subtitle-" + id), .text = texts.subtitle,
                        .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
  }
  Nodes rows{Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                 .children = {Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                       .mainAxisSize = MainAxisSize::min, .children = std::move(left)}},
                              Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                     .children = {Text{.key = Key("grd-line-cost-" + id), .text = texts.unitCost, .style = {.size = 12}},
                                                  Text{.key = Key("grd-line-value-" + id), .text = PriceFormatter::format(texts.value),
                                                       .style = {.size = 14, .weight = 700}}}}}}};
  // Damaged turns red only above zero, so a line without damage does not look like a problem.
  rows.push_back(figureRow({figure(theme, "Received", texts.received),
                            figure(theme, "Damaged", texts.damaged, item.quantityDamaged > 0 ? std::optional<Color>(kRed) : std::nullopt),
                            figure(theme, "Accepted", texts.accepted, kGreen, true)}));
  // This test is the union of the two inside it, so figureRow is not handed an empty list. Add any
  // new figure's condition here as well.
  if (item.quantityRejected > 0 || texts.addedToStock) {
    Nodes extra;
    if (item.quantityRejected > 0) extra.push_back(figure(theme, "Rejected", texts.rejected, kRed));
    if (texts.addedToStock) extra.push_back(figure(theme, "Added to stock", *texts.addedToStock));
    rows.push_back(figureRow(std::move(extra)));
  }
  // The tax is added on top of texts.value, so that value must exclude tax: 1000 with a tax amount
  // of 150 shows 1150. The rate appears in the label only; the amount comes from the item and is
  // not recalculated here.
  rows.push_back(figureRow({figure(theme, "Value (excl. tax)", PriceFormatter::format(texts.value)),
                            figure(theme, "Tax (" + formatQuantity(item.taxRate) + "%)", PriceFormatter::format(item.taxAmount)),
                            figure(theme, "With tax", PriceFormatter::format(texts.value + item.taxAmount), std::nullopt, true)}));
  if (item.sellingPrice || item.wholesalePrice) {
    Nodes prices;
    if (item.sellingPrice) prices.push_back(figure(theme, "Selling Price", PriceFormatter::format(*item.sellingPrice)));
    if (item.wholesalePrice) prices.push_back(figure(theme, "Wholesale Price", PriceFormatter::format(*item.wholesalePrice)));
    rows.push_back(figureRow(std::move(prices)));
  }
  // Both dates are turned into text first, because an empty text is what decides whether the row
  // and each figure appear.
  const std::string made = dayText(item.manufactureDay, item.manufactureDate);
  const std::string expires = dayText(item.expiryDay, item.expiryDate);
  if (present(item.batchNumber) || !made.empty() || !expires.empty()) {
    Nodes batch;
    if (present(item.batchNumber)) batch.push_back(figure(theme, "Batch Number", *item.batchNumber));
    if (!made.empty()) batch.push_back(figure(theme, "Manufacture Date", made));
    if (!expires.empty()) batch.push_back(figure(theme, "Expiry Date", expires));
    rows.push_back(figureRow(std::move(batch)));
  }
  return Box{.key = Key("grd-line-" + id), .padding = EdgeInsets::all(12), .color = dark ? Color::rgb(0x0F172A) : theme.colors.background,
             .border = {theme.dividerColor, 1}, .radius = BorderRadius::all(10),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(rows)}};
}

Node section(const char* key, const std::string& title, const std::string& icon, bool dark, Nodes children, Node trailing = {}) {
  return RfqSection{.key = key, .title = title, .icon = icon, .dark = dark,
                    .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                    .children = std::move(children)},
                    .trailing = std::move(trailing)};
}

}  // namespace

// ---- what the page writes ----

std::optional<GoodsReceiptBanner> goodsReceiptBanner(const GoodsReceipt& receipt) {
  // Reversal is tested first: a receipt that corrects another and was later reversed itself shows
  // only the reversal. Name, time, reason and replacement are each optional, and the sentence is
  // built from the parts that are there.
  if (receipt.status == GoodsReceiptStatus::reversed) {
    std::string text = "Reversed";
    if (!receipt.reversedByName.empty()) text += " by " + receipt.reversedByName;
    if (receipt.reversedAt) text += " on " + detail_page::dayMonthYearTimeText(receipt.reversedAt);
    text += receipt.reversalReason.empty() ? std::string(".") : ": " + receipt.reversalReason;
    if (!receipt.replacedByNumber.empty()) text += " Replaced by " + receipt.replacedByNumber + ".";
    text += " Its stock, order quantities and books were reversed.";
    return GoodsReceiptBanner{.text = std::move(text), .voided = true};
  }
  // Reached only by receipts that are not reversed. One that replaces nothing falls through to
  // nullopt and gets no banner.
  if (!receipt.replacesNumber.empty()) {
    return GoodsReceiptBanner{.text = "Corrects receipt " + receipt.replacesNumber + ", which was reversed.", .voided = false};
  }
  return std::nullopt;
}

// Builds the texts of a line, with inPack() deciding which unit they use. For a line of 3 accepted
// boxes holding 24 units each, the received, damaged, accepted and rejected figures count boxes,
// the unit cost is per box, and addedToStock counts 72 of the product's own unit. A line that is
// not in packs uses the product's unit throughout and leaves addedToStock unset.
GoodsReceiptLineTexts goodsReceiptLineTexts(const GoodsReceiptItem& item) {
  // A product without a unit name is counted in "unit", so no figure is left with a bare number.
  const std::string own = item.productUnitName.empty() ? std::string("unit") : item.productUnitName;
  const bool inPack = item.inPack();
  const auto ownUnit = [&](double count) { return unitLabel(own, item.productUnitCategory, item.productUnitSymbol, count); };
  // Label and number come from the same x, so each figure gets the wording for its own count.
  const auto quantity = [&](double x) {
    return formatQuantity(x) + " " + (inPack ? unitLabel(item.receivedUnit, "packaging", "", x) : ownUnit(x));
  };
  GoodsReceiptLineTexts texts;
  texts.title = item.productName;
  if (present(item.variantName)) texts.title += " - " + *item.variantName;
  // The parts are collected first so that the separator goes only between those present. With none
  // the subtitle stays empty, and lineBlock then leaves its row out.
  std::vector<std::string> parts;
  if (!item.productSku.empty()) parts.push_back("SKU " + item.productSku);
  if (inPack) {
    parts.push_back("1 " + lowerText(item.receivedUnit) + " = " + formatQuantity(item.unitsPerItem) + " " + ownUnit(item.unitsPerItem));
  }
  if (present(item.stockLocationName)) parts.push_back("shelf " + *item.stockLocationName);
  for (std::size_t i = 0; i < parts.size(); ++i) texts.subtitle += (i ? " · " : "") + parts[i];
  // unitCost is the price of what was received, so in a pack line it is a price per pack. This
  // must match the multiplication below, which uses packs and not the units inside them.
  const std::string priceUnit = inPack ? lowerText(item.receivedUnit) : ownUnit(1);
  texts.unitCost = PriceFormatter::format(item.unitCost) + " / " + priceUnit;
  // A recorded line total wins, even when it is zero. Otherwise only accepted goods are valued: 3
  // accepted boxes at 240 each give 720, whatever was damaged or rejected.
  texts.value = item.lineTotal ? *item.lineTotal : item.quantityAccepted * item.unitCost;
  texts.received = quantity(item.quantityReceived);
  texts.damaged = quantity(item.quantityDamaged);
  texts.accepted = quantity(item.quantityAccepted);
  // Written even when nothing was rejected; lineBlock decides from the quantity whether to show
  // it.
  texts.rejected = quantity(item.quantityRejected);
  if (present(item.rejectReason)) texts.rejected += " - " + *item.rejectReason;
  if (inPack) {
    // Only accepted packs are converted: 3 packs of 24 add 72, and rejected packs add nothing.
    const double added = item.quantityAccepted * item.unitsPerItem;
    texts.addedToStock = formatQuantity(added) + " " + ownUnit(added);
  }
  return texts;
}

// Star i is full below the whole part of the rating, half if the rating still exceeds i, and empty
// otherwise. A rating of 3.5 gives three full, one half and one empty; 4 gives four full and one
// empty. Any fraction counts as a half, so 4.1 already half-fills the fifth star. Ratings above 5
// fill all five, and zero or less leaves all empty.
std::array<StarFill, 5> qualityStars(double rating) {
  std::array<StarFill, 5> stars{};
  const double whole = std::floor(rating);
  for (int i = 0; i < 5; ++i) {
    stars[static_cast<std::size_t>(i)] = i < whole ? StarFill::full : rating > i ? StarFill::half : StarFill::empty;
  }
  return stars;
}

// Tells the user in the confirmation dialog what the reversal will do. A receipt without a
// warehouse name says "the store", so the sentence still reads whole.
std::string goodsReceiptReversalMessage(const GoodsReceipt& receipt) {
  const std::string store = receipt.warehouseName.empty() ? std::string("the store") : receipt.warehouseName;
  return "Use this for goods recorded by mistake. The stock it added leaves " + store +
         ", the order goes back to waiting for them, and the books are corrected. The receipt stays on record, marked Reversed.";
}

// ---- the page ----

void GoodsReceiptDetailScreen::initState() {
  // Made once for the page and not per press, so that repeated attempts at the reversal can share
  // a key.
  reversalKey_ = PurchasesRepository::writeKey("goods_receipt");
  // The first load is posted to the loop, so it runs after initState has returned. The page may be
  // gone by then, hence the lifetime token, which must be tested before this is used.
  async::Loop::current().post([this, alive = lifetime()] {
    if (alive.alive()) refreshData();
  });
}

// Starts both reads and waits for neither. stockWaiting_ keeps its old value until the new answer
// arrives, so the notice does not flicker on each refresh.
void GoodsReceiptDetailScreen::refreshData() {
  invalidate(goodsReceiptDetailProvider(props().receiptId));
  ui::spawnFor(*this, loadStockWaiting(), "whether a receipt's stock figures are waiting");
}

async::Task<void> GoodsReceiptDetailScreen::loadStockWaiting() {
  // Taken before the first suspension. Once the coroutine resumes the page may no longer exist,
  // and this token, held in the coroutine itself, is the way to find out.
  const auto alive = lifetime();
  auto store = read(purchasesRepositoryProvider);
  // A failed read leaves this false: the failure is logged and the notice is hidden, while the
  // receipt itself stays on screen.
  bool waiting = false;
  try {
    waiting = co_await store->goodsReceiptStockWaiting(props().receiptId);
  } catch (const std::exception& error) {
    async::logWarning("Whether a receipt's stock figures are waiting could not be read: {}", error.what());
  }
  // The lifetime test must come first, because the second half reads a member of the page. An
  // unchanged answer ends here and spares a rebuild.
  if (!alive.alive() || waiting == stockWaiting_) co_return;
  setState([&] { stockWaiting_ = waiting; });
}

void GoodsReceiptDetailScreen::goBack() { closePageOr(context(), "/purchases/receipts"); }

// Opens the correction form for this receipt, after checking that the server can be reached. It
// changes no state on the page, so nothing has to be undone on an early return.
async::Task<void> GoodsReceiptDetailScreen::correct() {
  if (reversing_) co_return;
  const auto alive = lifetime();
  auto store = read(purchasesRepositoryProvider);
  // Refused here rather than after the whole form was filled in: the correction's save needs the server.
  const bool online = co_await store->isOnline();
  if (!alive.alive()) co_return;
  if (!online) {
    AppSnackBar::showTinted(context(), PurchasesRepository::kCorrectionNeedsServer, kRed);
    co_return;
  }
  // There are two levels to test: the pointer is null while no value is loaded, and the optional
  // is empty when no receipt was found.
  const auto* shown = read(goodsReceiptDetailProvider(props().receiptId)).valueOrNull();
  // Prefers the id the loaded receipt carries over the one the page was opened with. A page opened
  // under -7 whose receipt has since become 512 goes to "/purchases/receipts/512/edit".
  const std::int64_t id = shown && *shown && (*shown)->id ? *(*shown)->id : props().receiptId;
  pushFromPage(context(), "/purchases/receipts/" + std::to_string(id) + "/edit");
}

// Asks for a reason and reverses the receipt on the server, then refreshes what shows it. The
// request is sent from inside the dialog through the send callback, so this coroutine resumes once
// the dialog is finished with.
async::Task<void> GoodsReceiptDetailScreen::reverse() {
  // Nothing suspends between this test and the line that sets reversing_, so a second press cannot
  // slip in between them.
  if (reversing_) co_return;
  const auto* shown = read(goodsReceiptDetailProvider(props().receiptId)).valueOrNull();
  if (!shown || !*shown) co_return;
  // Copied, not referenced: the provider may be reloaded while the dialog is open, and this value
  // is still needed for the refresh at the end.
  const GoodsReceipt receipt = **shown;
  const std::int64_t id = receipt.id.value_or(props().receiptId);
  const auto alive = lifetime();
  auto store = read(purchasesRepositoryProvider);
  setState([&] { reversing_ = true; });
  const bool online = co_await store->isOnline();
  if (!alive.alive()) co_return;
  if (!online) {
    // From here on, every exit with the page still alive has to clear reversing_, or both buttons
    // stay disabled.
    setState([&] { reversing_ = false; });
    AppSnackBar::showTinted(context(), PurchasesRepository::kReversalNeedsServer, kRed);
    co_return;
  }
  std::string title = "Reverse " + receipt.receiptNumber + "?";
  std::string message = goodsReceiptReversalMessage(receipt);
  // Sent from the dialog, which keeps the reason through a refusal or an unknown outcome; pressed again after
  // any failure, the reversal goes under its key: it can never reverse the receipt twice.
  SaveOf<std::string> send = [this, alive, store, id](std::string reason) -> async::Task<std::optional<std::string>> {
    // If the page has gone before sending, no request is made. Otherwise the callback returns
    // nothing on success and the text to show on failure.
    if (!alive.alive()) co_return std::nullopt;
    // The body given for the key holds only the receipt's id. The reason is left out, so rewording
    // it between two presses does not count as a different request.
    std::string key = reversalKey_.attempt(nlohmann::json{{"reverse", id}}).key;
    setState([&] { sending_ = true; });
    // Keeps the error beyond the catch block, so that settling the key and clearing sending_ are
    // done in one place for success and failure alike.
    std::exception_ptr failure;
    try {
      co_await store->reverseGoodsReceipt(id, std::move(reason), std::move(key));
    } catch (...) {
      failure = std::current_exception();
    }
    if (!alive.alive()) co_return std::nullopt;
    // Must run after every answered attempt: the outcome tells the key whether the request was
    // settled. A success counts as recorded; an error is first sorted by writeOutcomeOf.
    reversalKey_.settle(failure ? writeOutcomeOf(failure) : WriteOutcome::recorded);
    setState([&] { sending_ = false; });
    if (!failure) co_return std::nullopt;
    // The page shows the receipt as the server holds it now.
    refreshData();
    co_return writeFailureText(failure);
  };
  const bool reversed = co_await sendWithCorrectionReason(context(), "grd-reverse", "Reverse receipt", std::move(message), std::move(title),
                                                          true, std::move(send));
  if (!alive.alive()) co_return;
  // Cleared before the result is looked at, so that a dialog closed without a reversal also
  // enables the buttons again.
  setState([&] { reversing_ = false; });
  if (!reversed) co_return;
  AppSnackBar::showTinted(context(), "Receipt reversed - stock and books corrected", kGreen);
  invalidate(goodsReceiptsProvider);
  // Reversed on the server only: the device's copy learns it from the next stock download.
  refreshAfterGoodsReceipt(container(), receipt, receipt.warehouse > 0 ? std::optional<std::int64_t>(receipt.warehouse) : std::nullopt,
                           StockMovedIn::server);
  // Reloads this page's own receipt, so that the reversed status and banner replace what was shown
  // before.
  refreshData();
}

// Builds the Correct and Reverse buttons and, when the receipt names one, the reason it cannot be
// corrected. The result is an empty Node when there is neither.
Node GoodsReceiptDetailScreen::actionArea(BuildContext& context, const GoodsReceipt& receipt) {
  const Theme& theme = context.theme();
  const bool reversed = receipt.status == GoodsReceiptStatus::reversed;
  Node blocker;
  // Left out for a reversed receipt, whose banner already explains its state.
  if (!reversed && receipt.reversalBlocker && !receipt.reversalBlocker->empty()) {
    blocker = Text{.key = "grd-blocker", .text = "Cannot be corrected: " + *receipt.reversalBlocker,
                   .style = {.size = 12, .color = theme.colors.onSurfaceVariant}};
  }
  Nodes buttons;
  // One condition governs both buttons, since a correction also reverses the receipt it replaces.
  if (receipt.canReverse()) {
    buttons.push_back(Button{.key = "grd-correct", .label = "Correct receipt", .icon = "edit_note", .variant = ButtonVariant::outlined,
                             .onPressed = [this] { ui::spawnFor(*this, correct(), "opening the receipt's correction"); },
                             .enabled = !reversing_, .expand = true});
    // reversing_ disables the button for the whole dialog, while sending_ shows it as loading only
    // during a request, so it does not spin while the user types a reason.
    buttons.push_back(Button{.key = "grd-reverse", .label = "Reverse receipt", .icon = "undo", .variant = ButtonVariant::outlined,
                             .onPressed = [this] { ui::spawnFor(*this, reverse(), "reversing a goods receipt"); },
                             .enabled = !reversing_, .loading = sending_, .foreground = kRed, .expand = true});
  }
  // Lets receiptBody skip the padded box altogether instead of leaving a blank gap.
  if (!blocker && buttons.empty()) return Node{};
  // The nodes are captured by copy and copied again inside, because the builder can run more than
  // once as the width changes. Moving them out would leave later runs without buttons.
  return LayoutBuilder{.key = "grd-actions", .builder = [blocker, buttons](BuildContext&, const Constraints& c) -> Node {
    Nodes column;
    if (blocker) column.push_back(blocker);
    // Measured on the space given to this area, not on the window: at 620 the buttons share a row,
    // at 619 they are stacked.
    if (c.maxWidth >= 620) {
      if (!buttons.empty()) {
        Nodes row;
        for (const auto& button : buttons) row.push_back(Expanded{.child = button});
        column.push_back(Row{.key = "grd-actions-row", .gap = 12, .children = std::move(row)});
      }
      return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(column)};
    }
    for (const auto& button : buttons) column.push_back(button);
    return Column{.key = "grd-actions-stacked", .gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(column)};
  }};
}

// Puts the page together from top to bottom: banner, notices, header, information, lines, totals,
// then the optional sections and the actions. Sections without content are not added, so the
// column's gaps stay even.
Node GoodsReceiptDetailScreen::receiptBody(BuildContext& context, const GoodsReceipt& receipt) {
  const Theme& theme = context.theme();
  const bool dark = theme.isDark();
  Nodes blocks;
  if (const auto banner = goodsReceiptBanner(receipt)) {
    blocks.push_back(Box{.key = "grd-banner", .child = CorrectionBanner{.text = banner->text, .voided = banner->voided}});
  }
  const auto amberNotice = [](const char* key, const char* icon, const char* text) -> Node {
    const Color amber = Color::rgb(0xF59E0B);
    return Box{.key = key, .padding = EdgeInsets::all(12), .color = amber.withOpacity(0.12), .border = {amber, 1},
               .radius = BorderRadius::all(12),
               .child = Row{.gap = 8, .children = {Icon{.name = icon, .size = 18, .color = amber}, Expanded{.child = Text{.text = text}}}}};
  };
  if (receipt.waitingToSync()) blocks.push_back(amberNotice("grd-waiting-to-sync", "cloud_upload", kWaitingToSyncText));
  if (stockWaiting_) blocks.push_back(amberNotice("grd-stock-waiting", "sync_problem", kStockWaitingText));
  // Waiting to sync outranks the status, so the header icon has the amber of the notice above it.
  const Color tone = receipt.waitingToSync() ? Color::rgb(0xF59E0B) : goodsReceiptStatusColor(receipt.status);
  blocks.push_back(Box{
      .key = "grd-header", .padding = EdgeInsets::all(16), .color = theme.colors.surface, .border = {theme.dividerColor, 1},
      .radius = BorderRadius::all(12),
      .child = Row{.gap = 14,
                   .children = {Box{.padding = EdgeInsets::all(10), .color = tone.withOpacity(0.12), .radius = BorderRadius::all(10),
                                    .child = Icon{.name = "inventory_2", .size = 26, .color = tone}},
                                Expanded{.child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                         .children = {Text{.key = "grd-number", .text = goodsReceiptNumberText(receipt),
                                                                           .style = {.size = 18, .weight = 700}},
                                                                      Text{.key = "grd-po", .text = "PO: " + receipt.purchaseOrderNumber,
                                                                           .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}}}},
                                Box{.key = "grd-status", .child = goodsReceiptStatusBadge(receipt)}}}});

  double received = 0, damaged = 0, accepted = 0;
  for (const auto& item : receipt.items) {
    received += item.quantityReceived;
    damaged += item.quantityDamaged;
    accepted += item.quantityAccepted;
  }
  blocks.push_back(section("grd-information", "Receipt Information", "info_outline", dark,
                           {infoRow(theme, "Supplier", receipt.supplierName), infoRow(theme, "Warehouse", receipt.warehouseName),
                            infoRow(theme, "Receipt Date", receiptDateText(receipt.receiptDate)),
                            infoRow(theme, "Total Items", std::to_string(receipt.items.size())),
                            infoRow(theme, "Total Quantity", units(received)), infoRow(theme, "Damaged Quantity", units(damaged), kRed),
                            infoRow(theme, "Accepted Quantity", units(accepted), kGreen)}));

  Nodes lines;
  for (std::size_t i = 0; i < receipt.items.size(); ++i) lines.push_back(lineBlock(theme, receipt.items[i], i, dark));
  blocks.push_back(section("grd-items", "Received Items", "inventory", dark, std::move(lines),
                           Text{.key = "grd-items-count", .text = countText(receipt.items.size(), "item"),
                                .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}));

  // These amounts come from the receipt's own methods, not from the quantities summed above.
  blocks.push_back(section(
      "grd-totals", "Totals", "calculate", dark,
      {infoRow(theme, "Accepted goods (excl. tax)", PriceFormatter::format(receipt.acceptedValue())),
       infoRow(theme, "Tax", PriceFormatter::format(receipt.acceptedTax())), Divider{},
       Row{.gap = 12,
           .children = {Expanded{.child = Text{.text = "Total with tax", .style = {.size = 15, .weight = 700}}},
                        Text{.key = "grd-total", .text = PriceFormatter::format(receipt.acceptedTotal()), .style = {.size = 17, .weight = 700}}}},
       Text{.text = "Stock is valued at cost excluding tax; the supplier's bill adds the tax.",
            .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}));

  Nodes shipping;
  // Holds pointers into the receipt, which avoids copying the texts. The table must not outlive
  // this call.
  const std::pair<const char*, const std::optional<std::string>*> papers[] = {{"Delivery Note", &receipt.deliveryNoteNumber},
                                                                              {"Bill of Lading", &receipt.billOfLading},
                                                                              {"Carrier", &receipt.carrierName},
                                                                              {"Tracking Number", &receipt.trackingNumber}};
  for (const auto& [label, value] : papers) {
    // The first star follows the pointer, the second opens the optional that present() has just
    // checked.
    if (present(*value)) shipping.push_back(infoRow(theme, label, **value));
  }
  if (!shipping.empty()) blocks.push_back(section("grd-shipping", "Shipping Information", "local_shipping", dark, std::move(shipping)));
  if (present(receipt.notes)) blocks.push_back(section("grd-notes", "Notes", "notes", dark, {Text{.text = *receipt.notes}}));

  // Rating and notes are independent; either one is enough for the section, and each is then
  // tested again by itself.
  if (receipt.qualityRating || present(receipt.qualityNotes)) {
    Nodes quality;
    if (receipt.qualityRating) {
      Nodes row{Text{.text = "Rating: ", .style = {.size = 13}}};
      int index = 0;
      for (const StarFill star : qualityStars(*receipt.qualityRating)) {
        const char* icon = star == StarFill::full ? "star" : star == StarFill::half ? "star_half" : "star_border";
        // The key carries the icon's name as well as the position, so a star that changes from
        // half to full also changes its key.
        row.push_back(Icon{.key = Key("grd-star-" + std::to_string(index++) + "-" + icon), .name = icon, .size = 18, .color = kAmber});
      }
      row.push_back(Text{.key = "grd-rating", .text = " " + PriceFormatter::formatWithoutSymbol(*receipt.qualityRating, 1) + " / 5",
                         .style = {.size = 13, .weight = 600, .color = kAmber}});
      quality.push_back(Row{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::center, .children = std::move(row)});
    }
    if (present(receipt.qualityNotes)) quality.push_back(Text{.text = *receipt.qualityNotes});
    blocks.push_back(section("grd-quality", "Quality Check", "verified", dark, std::move(quality)));
  }
  if (Node actions = actionArea(context, receipt)) blocks.push_back(Box{.padding = EdgeInsets::only(0, 8, 0, 0), .child = std::move(actions)});

  return WorkspaceRefreshIndicator{
      .onRefresh = [this] { refreshData(); },
      .child = Scroll{.key = "grd-body", .padding = EdgeInsets::all(16),
                      .child = Center{.child = Box{.maxWidth = 1100,
                                                   .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                   .mainAxisSize = MainAxisSize::min, .children = std::move(blocks)}}}}};
}

Node GoodsReceiptDetailScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const auto& detail = watch(goodsReceiptDetailProvider(props().receiptId));
  const bool mayPay = watch(canProvider(AppAction::purchasePaymentCreate));
  const bool mayBill = watch(canProvider(AppAction::supplierInvoiceCreate));
  const std::optional<GoodsReceipt>* loaded = detail.valueOrNull();
  // An error counts only once loading has ended. During a retry the page therefore shows the
  // earlier receipt if there is one, or the skeleton, and not the old error.
  const bool failed = detail.hasError() && !detail.isLoading();
  // Points into the provider's value, so it is good for this build only; callbacks capture the id
  // instead. It is null after a failure even if an older value is still held.
  const GoodsReceipt* receipt = !failed && loaded && *loaded ? &**loaded : nullptr;
  // A receipt made offline is shown under its server id once its replay has landed.
  const std::int64_t id = receipt && receipt->id ? *receipt->id : props().receiptId;
  // A negative id belongs to a receipt the server has not numbered yet. PDF, payment and invoice
  // all pass the id on, so -5 hides the three of them and leaves Refresh.
  const bool waiting = id < 0;

  Nodes actions;
  if (!waiting) {
    // Needs nothing but the id, so it is offered even before the receipt has loaded. The callback
    // runs after build has returned, which is why it asks the page for its context and does not
    // keep the parameter.
    actions.push_back(PageActionButton{.key = "grd-pdf", .icon = "picture_as_pdf", .label = "PDF", .tooltip = std::string("View, print or share PDF"),
                                 .onPressed = [this, id] {
                                   async::spawn(openDocumentPdf(this->context(), "goods_receipt", "goods_receipt_" + std::to_string(id), id,
                                                                "Goods Received Note"),
                                                "the goods received note");
                                 }});
  }
  // Unlike the PDF, this needs the loaded receipt, because its status decides: a reversed delivery
  // gets no payment button.
  if (receipt && !waiting && receipt->status != GoodsReceiptStatus::reversed && mayPay) {
    actions.push_back(PageActionButton{.key = "grd-pay", .icon = "payments", .label = "Record payment",
                                       .tooltip = std::string("Pay for this delivery"), .onPressed = [this, id] {
                                         pushFromPage(this->context(), "/purchases/payments/create?receipt_id=" + std::to_string(id));
                                       }});
  }
  if (mayBill && !waiting) {
    actions.push_back(PageActionButton{.key = "grd-invoice", .icon = "receipt_long", .label = "Supplier invoice",
                                       .tooltip = std::string("Record the supplier invoice for this delivery"), .onPressed = [this, id] {
                                         pushFromPage(this->context(), "/purchases/invoices/create?goods_receipt_id=" + std::to_string(id));
                                       }});
  }
  actions.push_back(WorkspaceRefreshButton{.key = "grd-refresh", .icon = "refresh", .tooltip = "Refresh", .onPressed = [this] { refreshData(); }});

  Node body;
  // The order matters: failed comes first, then a receipt, then a finished load that found none.
  // What remains is a load still under way, shown as a skeleton.
  if (failed) {
    body = Center{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                  .children = {Icon{.name = "error_outline", .size = 40, .color = theme.colors.error},
                                               Text{.text = "Failed to load goods receipt", .style = {.size = 16, .weight = 600}},
                                               Text{.key = "grd-error", .text = withoutExceptionPrefix(detail.errorMessage()),
                                                    .style = {.color = theme.colors.onSurfaceVariant}},
                                               Button{.key = "grd-retry", .label = "Retry", .icon = "refresh", .onPressed = [this] { refreshData(); }}}}};
  } else if (receipt) {
    body = receiptBody(context, *receipt);
  } else if (loaded) {
    body = Center{.child = Text{.key = "grd-not-found", .text = "Goods receipt not found"}};
  } else {
    body = SkeletonScreen{.showHeader = true, .statCount = 3, .rowCount = 4};
  }
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = "Goods Receipt Details",
                                                 .leading = IconButton{.key = "grd-back", .icon = "arrow_back", .onPressed = [this] { goBack(); },
                                                                       .tooltip = "Back"},
                                                 .actions = std::move(actions)},
                                          Expanded{.child = std::move(body)}}}};
}
