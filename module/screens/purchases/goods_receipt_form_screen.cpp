/*
 * Runs the form that records a delivery, against a purchase order or directly from a supplier, and
 * that replaces a recorded receipt when it is opened with one. Loading fills the choices first,
 * then the order, then either the receipt to correct or the draft kept on this device. Each line
 * lives twice, as values in `lines_` and as text boxes in `fields_`, matched by index, so the two
 * must grow and shrink together. Edits replace a whole line and schedule a draft write. Saving
 * checks the input, sends it under a write key, and on success clears the draft and opens the
 * receipt's page.
 */
#include "screens/purchases/goods_receipt_form_screen.hpp"

#include <algorithm>
#include <cmath>

#include "async/log.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/saved_or_kept.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/dashboard_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/products_notifier.hpp"
#include "screens/purchases/goods_receipt_followups.hpp"
#include "screens/purchases/goods_receipt_product_dialog.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/local_today.hpp"
#include "screens/shared/quick_purchase_product.hpp"
#include "screens/purchases/rfq_create_pieces.hpp"
#include "screens/shared/correction_dialog.hpp"
#include "screens/shared/number_entry.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"

namespace {

using namespace ui;
using json = nlohmann::json;

// Shown by save() when the form was changed while the outcome of an earlier send is still open.
// Saving unchanged repeats that send under its own key, which is why the text offers it as a way
// out.
constexpr const char* kEarlierReceiptUnknown =
    "It is not known yet whether the earlier receipt was saved, so the changed one was not sent. Save it unchanged to try it "
    "again, or check the goods receipts list.";

// A typed quantity of a receipt line: blank counts as 0; none for text that does not read.
std::optional<double> typedQuantity(const std::string& text) {
  if (trimView(text).empty()) return 0.0;
  // Text that does not read gives none here, but the edit handlers turn none into 0 for the line.
  // The line alone therefore cannot tell a bad entry from a zero, and typedQuantitiesRead() has to
  // look at the text itself before a save.
  return readTypedNumber(text);
}

// An empty result means there is no error. It reads the text box and not the line's value, because
// the line already holds 0 for text that does not read.
std::string quantityError(const ui::TextController& field) { return typedQuantity(field.text()) ? std::string() : "Enter a number"; }

// Registers the screen while the program's static objects are constructed. Both ids are handed on
// as the request gives them: a receipt id turns the form into a correction, and an order id opens
// it for that order.
const ScreenRegistration<GoodsReceiptFormScreen> kGoodsReceiptFormScreen{
    ScreenModule::goodsReceipts, [](const ScreenRequest& request) {
      return ui::view<GoodsReceiptFormScreen>(
          GoodsReceiptFormProps{.receiptId = request.id("receiptId"), .purchaseOrderId = request.id("purchaseOrderId")});
    }};

using tones::kGreen;
using tones::kRed;
using tones::kAmber;
using tones::kBlue;

// Dropdown values are text. The text is wrapped as a JSON string, not parsed, so "7" reaches
// `draftInt` as the string "7" and is read by the same function the draft uses. Missing or empty
// text means nothing is chosen.
std::optional<std::int64_t> idOf(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return draftInt(json(*text));
}

// Adds steps of 24 hours to the wall clock and then takes the local date. The date pickers call it
// with 3650, a little under ten years, for the last expiry date on offer.
Date daysFromToday(int days) { return localDateOf(wallClockNow() + std::chrono::hours(24 * days)); }

std::string dateBoxText(const std::optional<Date>& date, const char* empty) { return date ? formatReceiptDate(*date) : std::string(empty); }

// A date shown as a tappable box. A missing date shows the `empty` text in the muted colour, so it
// does not look like a chosen one.
Node dateBox(const Key& key, const std::string& label, const std::optional<Date>& date, const char* empty, std::function<void()> pick,
             const Theme& theme) {
  const Color muted = theme.colors.onSurfaceVariant;
  return Tappable{.key = key,
                  .onTap = std::move(pick),
                  .child = Box{.padding = EdgeInsets::symmetric(12, 10), .border = {theme.dividerColor, 1}, .radius = BorderRadius::all(8),
                               .child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                               .children = {Text{.text = label, .style = {.size = 11, .color = muted}},
                                                            Text{.text = dateBoxText(date, empty),
                                                                 .style = {.size = 14, .color = date ? theme.colors.onSurface : muted}}}}}};
}

}  // namespace

// ---- start-up and end ----

void GoodsReceiptFormScreen::initState() {
  // The store is shared, not owned outright, because a write started while the form closes has to
  // outlive the form. It is given the order from the route, so a form opened for an order keeps a
  // draft apart from the one for a new receipt.
  draft_ = std::make_shared<ReceiptDraftStore>(props().purchaseOrderId);
  // The key is made when the form opens, not when Save is pressed, so that a second press after a
  // lost answer can go out under the same key. A restored draft that was already sent puts its own
  // key in this place.
  receiptKey_ = PurchasesRepository::writeKey("goods_receipt");
  loading_ = true;
  // The load is posted to the loop instead of being run inside initState(). The form may be closed
  // before the posted call gets its turn, so the lifetime token is checked before the screen is
  // touched.
  async::Loop::current().post([this, alive = lifetime()] {
    if (alive.alive()) ui::spawnFor(*this, loadInitialData(), "loading the goods receipt form");
  });
}

// The timer is stopped first, and what it would have written is written here instead. A draft
// store that is suppressed, as after the receipt was created or the draft discarded on leaving,
// gets no write, so closing the form does not bring that draft back.
void GoodsReceiptFormScreen::dispose() {
  draftAutosave_.cancel();
  // Leaving by any way but the form's own (a jump elsewhere, the window closing) keeps the last changes.
  if (!correcting() && !draft_->suppressed() && (draftDirty_ || draftActive_) && hasDraftContent()) {
    // The header and the lines are passed by value and the store holds on to itself, so the write
    // can finish after this screen and its members are gone.
    async::spawn(draft_->save(header(), lines_, wallClockNow()), "writing the receipt draft on closing");
  }
}

// Loads in a fixed order: the lists, the order from the route, then the receipt or the draft, and
// the products last. Later steps overwrite what earlier ones set, such as the warehouse and the
// lines, so moving one changes which source wins.
async::Task<void> GoodsReceiptFormScreen::loadInitialData() {
  const auto alive = lifetime();
  setState([&] { loading_ = true; });
  std::string failure;
  try {
    auto warehouses = read(warehouseRepositoryProvider);
    auto purchases = read(purchasesRepositoryProvider);
    WarehousesQuery warehouseQuery{.activeFilter = true, .page = 1, .pageSize = 100};
    SuppliersQuery supplierQuery{.page = 1, .pageSize = 100, .status = std::string("active")};
    // A query carries one status, so the orders that can be received are asked for in three reads,
    // each for the first 100 rows.
    PurchaseOrdersQuery ordered{.status = std::string("ordered"), .page = 1, .pageSize = 100};
    PurchaseOrdersQuery confirmed{.status = std::string("confirmed"), .page = 1, .pageSize = 100};
    PurchaseOrdersQuery partial{.status = std::string("partial"), .page = 1, .pageSize = 100};
    auto warehouseRead = warehouses->getWarehouses(std::move(warehouseQuery));
    auto supplierRead = purchases->getSuppliers(std::move(supplierQuery));
    auto orderedRead = purchases->getPurchaseOrders(std::move(ordered));
    auto confirmedRead = purchases->getPurchaseOrders(std::move(confirmed));
    auto partialRead = purchases->getPurchaseOrders(std::move(partial));
    // Nothing is put on the form until all five answers are in. If one of them fails, the catch
    // below takes over and none of the lists is set, so the form does not show half of its
    // choices.
    std::vector<WarehouseListItem> warehouseList = co_await std::move(warehouseRead);
    std::vector<SupplierListItem> supplierList = co_await std::move(supplierRead);
    std::vector<PurchaseOrder> orders = co_await std::move(orderedRead);
    std::vector<PurchaseOrder> confirmedOrders = co_await std::move(confirmedRead);
    std::vector<PurchaseOrder> partialOrders = co_await std::move(partialRead);
    if (!alive.alive()) co_return;
    // The confirmed and the partly received orders go after the ordered ones, and the dropdown
    // lists them in that sequence.
    for (auto* group : {&confirmedOrders, &partialOrders}) {
      for (auto& order : *group) orders.push_back(std::move(order));
    }
    setState([&] {
      warehouses_ = std::move(warehouseList);
      suppliers_ = std::move(supplierList);
      purchaseOrders_ = std::move(orders);
      // An empty list, not a null pointer: quickCreateProduct() and the product dialog's pick
      // handler dereference the cache, and both can run before the products have been read.
      productCache_ = std::make_shared<const std::vector<Product>>();
      catalogueComplete_ = true;
      // A warehouse is proposed only when none is set yet: the one marked as default, else the
      // first in the list. With no warehouses at all the choice stays empty.
      if (!warehouseId_ && !warehouses_.empty()) {
        const auto preferred = std::find_if(warehouses_.begin(), warehouses_.end(), [](const WarehouseListItem& w) { return w.isDefault; });
        warehouseId_ = preferred != warehouses_.end() ? preferred->id : warehouses_.front().id;
      }
    });
    // Not waited for, so the rest of the load goes on. The order or the draft may still move the
    // form to another warehouse; loadStockLocations() then drops this answer.
    if (warehouseId_) ui::spawnFor(*this, loadStockLocations(*warehouseId_), "loading storage locations");
    if (props().purchaseOrderId) {
      purchaseOrderId_ = props().purchaseOrderId;
      co_await loadPurchaseOrder(*props().purchaseOrderId);
      if (!alive.alive()) co_return;
    }
    // The order from the route is loaded by now, so a draft for it can be fitted to that order
    // without another read, and the draft's lines replace the ones just made from the order. A
    // correction starts from its receipt and never looks at a draft.
    if (correcting()) {
      co_await loadReceipt();
    } else {
      co_await restoreReceiptDraft();
    }
    if (!alive.alive()) co_return;
    // The product query carries the warehouse, and the order, the receipt or the draft may each
    // have changed it, so the products are read once the warehouse is settled.
    co_await reloadWarehouseProducts();
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive.alive()) co_return;
  if (!failure.empty()) AppSnackBar::showTinted(context(), "Could not load form data: " + failure, kRed);
  // Loading ends after a failure too. The form then opens with whatever had been stored before the
  // error, instead of staying on the skeleton.
  setState([&] { loading_ = false; });
}

// Makes the order the form's source: its supplier, usually its warehouse, and one line for each
// thing to receive, replacing the lines that were there. A failed read is thrown to the caller,
// which shows the message; an order that is not found leaves the form as it is.
async::Task<void> GoodsReceiptFormScreen::loadPurchaseOrder(std::int64_t id) {
  const auto alive = lifetime();
  // Marked out of date before it is read, so the answer comes from a new read and not from what
  // the provider kept from an earlier visit.
  invalidate(purchaseOrderDetailProvider(id));
  std::optional<PurchaseOrder> order = co_await read(purchaseOrderDetailProvider(id).future());
  if (!alive.alive() || !order) co_return;
  // A new receipt follows the order's warehouse and a correction keeps the one already set from
  // its receipt. With warehouse 3 on the form and an order for 5, a new receipt moves to 5 while a
  // correction stays at 3. Either falls back to the other source when its own is empty.
  std::optional<std::int64_t> pick;
  if (correcting()) {
    pick = warehouseId_ ? warehouseId_ : order->warehouse;
  } else {
    pick = order->warehouse ? order->warehouse : warehouseId_;
  }
  // Compared before `warehouseId_` is assigned below. The result decides whether the storage
  // locations are dropped and the products read again, as both belong to one warehouse.
  const bool changed = pick != warehouseId_;
  setState([&] {
    selectedOrder_ = *order;
    supplierId_ = order->supplier;
    warehouseId_ = pick;
    if (changed) stockLocationOptions_.clear();
    setLines(receiptLinesFromOrder(*order));
  });
  // This also runs when the warehouse did not change but its locations have not arrived yet or
  // came back empty.
  if (warehouseId_ && stockLocationOptions_.empty()) {
    co_await loadStockLocations(*warehouseId_);
    if (!alive.alive()) co_return;
  }
  if (changed) co_await reloadWarehouseProducts();
}

// Called after a save was refused as a conflict. It reads the order again and fits the typed lines
// to it, so the user goes on from the present state of the order without entering everything anew.
// It does nothing for a direct receipt or a correction.
async::Task<void> GoodsReceiptFormScreen::followOrderAsItIsNow() {
  if (mode_ != ReceiptMode::purchaseOrder || !purchaseOrderId_ || correcting()) co_return;
  const auto alive = lifetime();
  const std::int64_t id = *purchaseOrderId_;
  auto repository = read(purchasesRepositoryProvider);
  std::optional<PurchaseOrder> order;
  try {
    // The server's copy over the device's, which still holds the order as it was.
    co_await repository->refreshPurchaseOrder(id);
    if (!alive.alive()) co_return;
    invalidate(purchaseOrderDetailProvider(id));
    order = co_await read(purchaseOrderDetailProvider(id).future());
  } catch (const std::exception& error) {
    // Without a new reading the lines stay as typed. The refusal has already been shown to the
    // user, so this failure is only logged.
    async::logWarning("The order of a refused receipt could not be read again: {}", error.what());
  }
  // Another order may have been chosen while this one was read. Its lines must not be fitted to
  // the order that was left.
  if (!alive.alive() || !order || purchaseOrderId_ != id) co_return;
  setState([&] {
    selectedOrder_ = *order;
    // Starts from the lines on the form, not from receiptLinesFromOrder(), which would make them
    // from the order alone and lose what was entered.
    setLines(clampToOrder(lines_, *order));
  });
  markDraftChanged();
}

// Fills the form from the receipt being corrected. It is reached only for a correction, so the
// receipt id is taken without a check. A receipt that is not found leaves the form with its
// starting values.
async::Task<void> GoodsReceiptFormScreen::loadReceipt() {
  const auto alive = lifetime();
  const std::int64_t id = *props().receiptId;
  std::optional<GoodsReceipt> receipt = co_await read(goodsReceiptDetailProvider(id).future());
  if (!alive.alive() || !receipt) co_return;
  setState([&] {
    mode_ = receipt->purchaseOrder ? ReceiptMode::purchaseOrder : ReceiptMode::direct;
    purchaseOrderId_ = receipt->purchaseOrder;
    supplierId_ = receipt->supplier;
    // Set before loadPurchaseOrder() runs below, because for a correction that call keeps the
    // warehouse it finds here. Were it set later, the default warehouse would be kept instead of
    // the receipt's own.
    warehouseId_ = receipt->warehouse;
    deliveryNote_.setText(receipt->deliveryNoteNumber.value_or(""));
    billOfLading_.setText(receipt->billOfLading.value_or(""));
    carrier_.setText(receipt->carrierName.value_or(""));
    tracking_.setText(receipt->trackingNumber.value_or(""));
    notes_.setText(receipt->notes.value_or(""));
  });
  if (receipt->purchaseOrder) {
    co_await loadPurchaseOrder(*receipt->purchaseOrder);
    if (!alive.alive()) co_return;
  } else {
    selectedOrder_.reset();
  }
  // Loading the order has just filled the lines with what the order expects. They are replaced
  // here by what the receipt recorded, with the order at hand for its details, so this must come
  // after the order is loaded.
  setState([&] { setLines(receiptLinesForCorrection(*receipt, selectedOrder_)); });
  // The locations asked for at the start were those of the proposed warehouse, which need not be
  // the receipt's.
  if (warehouseId_) co_await loadStockLocations(*warehouseId_);
}

// ---- lines and their fields ----

void GoodsReceiptFormScreen::fillFields(LineFields& fields, const ReceiptLine& line) {
  fields.received.setText(formatQuantity(line.quantityReceived));
  fields.damaged.setText(formatQuantity(line.quantityDamaged));
  fields.rejected.setText(formatQuantity(line.quantityRejected));
  fields.batch.setText(line.batchNumber);
  fields.splits.clear();
  for (const auto& split : line.batchAllocations) {
    auto own = std::make_unique<SplitFields>();
    own->batch.setText(split.batchNumber);
    own->quantity.setText(formatQuantity(split.quantity));
    fields.splits.push_back(std::move(own));
  }
}

// Replaces all the lines together with their text boxes. It does not ask for a redraw itself, so
// callers run it inside setState().
void GoodsReceiptFormScreen::setLines(std::vector<ReceiptLine> lines) {
  lines_ = std::move(lines);
  // The page drawn last still points at the controllers in the old boxes. They are set aside
  // instead of destroyed, so those pointers stay good until the page is drawn again.
  for (auto& old : fields_) retired_.push_back(std::move(old));
  fields_.clear();
  for (const auto& line : lines_) {
    auto fields = std::make_unique<LineFields>();
    // A number that is never given twice within the form. The widget keys are built from it, so a
    // new line cannot take over the state of an old line that stood at the same position.
    fields->key = nextFieldsKey_++;
    fillFields(*fields, line);
    fields_.push_back(std::move(fields));
  }
}

// Brings the split boxes in step after a line was replaced: surplus rows are cut from the end,
// missing ones are added, and quantities that now differ are rewritten. Batch numbers of rows that
// exist already are not touched, which is why removing a split from the middle needs its own step.
void GoodsReceiptFormScreen::syncSplitFields(std::size_t index) {
  LineFields& fields = *fields_[index];
  const auto& splits = lines_[index].batchAllocations;
  while (fields.splits.size() > splits.size()) fields.splits.pop_back();
  for (std::size_t i = 0; i < splits.size(); ++i) {
    if (i >= fields.splits.size()) {
      auto own = std::make_unique<SplitFields>();
      own->batch.setText(splits[i].batchNumber);
      own->quantity.setText(formatQuantity(splits[i].quantity));
      fields.splits.push_back(std::move(own));
      continue;
    }
    // Compares numbers, not text, so that typing is not disturbed. A box just cleared counts as 0
    // and matches a split of 0, so it stays blank and does not jump to "0". If the line has set
    // the split to 4 meanwhile, the two differ and the box is rewritten.
    if (typedQuantity(fields.splits[i]->quantity.text()).value_or(0) != splits[i].quantity) {
      fields.splits[i]->quantity.setText(formatQuantity(splits[i].quantity));
    }
  }
}

// The edits of a line's values end here: the new line goes in, its split boxes follow, and the
// draft is marked as changed. The received, damaged and rejected boxes are not rewritten, so what
// the user is typing stays as typed. An index past the end is ignored.
void GoodsReceiptFormScreen::replaceLine(std::size_t index, ReceiptLine line) {
  if (index >= lines_.size()) return;
  setState([&] {
    lines_[index] = std::move(line);
    syncSplitFields(index);
  });
  markDraftChanged();
}

// The line makes a changed copy of itself, and with it settles whatever else depends on the
// received quantity. replaceLine() then shows any split quantities that moved along. The damaged
// and the rejected quantity go the same way.
void GoodsReceiptFormScreen::updateItemQuantity(std::size_t index, double value) {
  if (index < lines_.size()) replaceLine(index, lines_[index].withReceived(value));
}

void GoodsReceiptFormScreen::updateItemDamaged(std::size_t index, double value) {
  if (index < lines_.size()) replaceLine(index, lines_[index].withDamaged(value));
}

void GoodsReceiptFormScreen::updateItemRejected(std::size_t index, double value) {
  if (index < lines_.size()) replaceLine(index, lines_[index].withRejected(value));
}

// The line is copied, changed and handed over whole, as in the setters below, so that the redraw
// and the draft write cannot be forgotten. An empty code means that no reason is chosen.
void GoodsReceiptFormScreen::updateItemRejectReason(std::size_t index, std::string code) {
  if (index >= lines_.size()) return;
  ReceiptLine line = lines_[index];
  line.rejectReason = std::move(code);
  replaceLine(index, std::move(line));
}

void GoodsReceiptFormScreen::updateItemBatch(std::size_t index, std::string text) {
  if (index >= lines_.size()) return;
  ReceiptLine line = lines_[index];
  line.batchNumber = std::move(text);
  replaceLine(index, std::move(line));
}

void GoodsReceiptFormScreen::updateItemManufactureDate(std::size_t index, std::optional<Date> date) {
  if (index >= lines_.size()) return;
  ReceiptLine line = lines_[index];
  line.manufactureDate = date;
  replaceLine(index, std::move(line));
}

void GoodsReceiptFormScreen::updateItemExpiry(std::size_t index, std::optional<Date> date) {
  if (index >= lines_.size()) return;
  ReceiptLine line = lines_[index];
  line.expiryDate = date;
  replaceLine(index, std::move(line));
}

// The line proposes the new split itself. Its text boxes are made by syncSplitFields(), which
// finds one split more than it has boxes.
void GoodsReceiptFormScreen::addBatchAllocation(std::size_t index) {
  if (index >= lines_.size()) return;
  ReceiptLine line = lines_[index];
  line.batchAllocations.push_back(line.nextAllocation());
  replaceLine(index, std::move(line));
}

// The last remaining split cannot be removed, so a line that needs splits keeps a row to type in.
// The button follows the same limit of two.
void GoodsReceiptFormScreen::removeBatchAllocation(std::size_t index, std::size_t split) {
  if (index >= lines_.size() || lines_[index].batchAllocations.size() < 2 || split >= lines_[index].batchAllocations.size()) return;
  ReceiptLine line = lines_[index];
  line.batchAllocations.erase(line.batchAllocations.begin() + static_cast<std::ptrdiff_t>(split));
  // The rows after it move up: their fields are made again from the values.
  LineFields& fields = *fields_[index];
  // The boxes of this very row have to go before replaceLine(), whose sync cuts from the end. With
  // splits A, B and C and A removed, the sync alone would drop C's boxes and leave the batch
  // numbers of A and B standing beside the values of B and C.
  fields.splits.erase(fields.splits.begin() + static_cast<std::ptrdiff_t>(split));
  replaceLine(index, std::move(line));
}

// Both indexes were captured when the page was drawn and may be out of range by the time a handler
// runs, so they are checked again here.
void GoodsReceiptFormScreen::updateBatchAllocation(std::size_t index, std::size_t split, BatchAllocation value) {
  if (index >= lines_.size() || split >= lines_[index].batchAllocations.size()) return;
  ReceiptLine line = lines_[index];
  line.batchAllocations[split] = std::move(value);
  replaceLine(index, std::move(line));
}

// The line and its boxes leave together, which keeps the two lists matched. The lines after it
// move up by one but keep their own keys, so their fields stay the same fields on the page.
void GoodsReceiptFormScreen::removeDirectItem(std::size_t index) {
  if (index >= lines_.size()) return;
  setState([&] {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
    retired_.push_back(std::move(fields_[index]));
    fields_.erase(fields_.begin() + static_cast<std::ptrdiff_t>(index));
  });
  markDraftChanged();
}

void GoodsReceiptFormScreen::addDirectLine(ReceiptLine line) {
  setState([&] {
    auto fields = std::make_unique<LineFields>();
    fields->key = nextFieldsKey_++;
    // The boxes are filled before the line is moved into the list on the next step; afterwards
    // `line` no longer holds its values.
    fillFields(*fields, line);
    lines_.push_back(std::move(line));
    fields_.push_back(std::move(fields));
  });
  markDraftChanged();
}

// ---- the basic choices ----

void GoodsReceiptFormScreen::setReceiptMode(ReceiptMode mode) {
  // A correction keeps the kind of receipt it corrects. Choosing the mode that is already on is
  // ignored as well, since going on would empty the form.
  if (mode == mode_ || correcting()) return;
  setState([&] {
    mode_ = mode;
    // Order, supplier and lines belong to the mode that was left. The warehouse, the shipping
    // details and the notes hold for either mode and stay.
    purchaseOrderId_.reset();
    selectedOrder_.reset();
    supplierId_.reset();
    setLines({});
  });
  markDraftChanged();
}

// The old order and its lines are dropped before the new one is read, so they are not shown under
// the new choice while it loads or after it fails. An empty choice ends there, with no lines.
async::Task<void> GoodsReceiptFormScreen::choosePurchaseOrder(std::optional<std::int64_t> id) {
  const auto alive = lifetime();
  setState([&] {
    purchaseOrderId_ = id;
    selectedOrder_.reset();
    setLines({});
  });
  if (id) {
    std::string failure;
    try {
      co_await loadPurchaseOrder(*id);
    } catch (const std::exception& error) {
      failure = failureText(error);
    }
    if (!alive.alive()) co_return;
    if (!failure.empty()) AppSnackBar::showTinted(context(), "Could not load form data: " + failure, kRed);
  }
  // Marked only now, so that the draft written afterwards holds the lines of the order that was
  // loaded.
  markDraftChanged();
}

async::Task<void> GoodsReceiptFormScreen::chooseWarehouse(std::optional<std::int64_t> id) {
  const auto alive = lifetime();
  setState([&] {
    warehouseId_ = id;
    stockLocationOptions_.clear();
    std::vector<ReceiptLine> kept;
    // A storage location belongs to one warehouse, so the splits lose theirs when the warehouse
    // changes. The number of lines stays the same, so `lines_` can be assigned directly and the
    // text boxes, with what was typed in them, are left alone.
    for (const auto& line : lines_) kept.push_back(line.withoutAllocationLocations());
    lines_ = std::move(kept);
  });
  markDraftChanged();
  if (id) {
    co_await loadStockLocations(*id);
    if (!alive.alive()) co_return;
  }
  // Runs for an empty choice too: the product query then goes out without a warehouse.
  co_await reloadWarehouseProducts();
}

void GoodsReceiptFormScreen::chooseSupplier(std::optional<std::int64_t> id) {
  setState([&] { supplierId_ = id; });
  markDraftChanged();
}

// Searches just the orders loaded for the dropdown, so an order in another status is not found.
// The pointer leads into `purchaseOrders_` and is good until that list changes; callers copy the
// order from it.
const PurchaseOrder* GoodsReceiptFormScreen::purchaseOrderById(std::optional<std::int64_t> id) const {
  if (!id) return nullptr;
  for (const auto& order : purchaseOrders_) {
    if (order.id == id) return &order;
  }
  return nullptr;
}

std::optional<std::string> GoodsReceiptFormScreen::warehouseName(std::optional<std::int64_t> id) const {
  if (!id) return std::nullopt;
  for (const auto& warehouse : warehouses_) {
    if (warehouse.id == *id) return warehouse.name;
  }
  return std::nullopt;
}

// Gathers the choices and the text boxes into one value. A draft write can take it along and needs
// nothing more from the screen.
ReceiptHeader GoodsReceiptFormScreen::header() const {
  ReceiptHeader head{.mode = mode_, .purchaseOrderId = purchaseOrderId_, .supplierId = supplierId_, .warehouseId = warehouseId_};
  textFields_.readInto(head);
  return head;
}

// ---- storage locations and products ----

async::Task<void> GoodsReceiptFormScreen::loadStockLocations(std::int64_t warehouseId) {
  const auto alive = lifetime();
  setState([&] {
    loadingStockLocations_ = true;
    locationsFor_ = warehouseId;
  });
  try {
    auto repository = read(warehouseRepositoryProvider);
    std::vector<json> maps = co_await repository->getStockLocations(warehouseId);
    if (!alive.alive()) co_return;
    // An answer for a warehouse no longer chosen is not this warehouse's list.
    if (locationsFor_ == warehouseId && warehouseId_ == warehouseId) {
      setState([&] { stockLocationOptions_ = stockLocationOptionsOf(maps); });
    }
  } catch (const std::exception& error) {
    if (!alive.alive()) co_return;
    // Only logged: without a list the splits still offer "Warehouse only", so the receipt can be
    // filled in.
    async::logWarning("_loadStockLocations error: {}", error.what());
  }
  if (!alive.alive()) co_return;
  // Only the latest read ends the progress bar. An earlier one that finishes late leaves it
  // running for its successor.
  if (locationsFor_ == warehouseId) setState([&] { loadingStockLocations_ = false; });
}

// Serves one page to the product dialog and to the full walk below. The warehouse is read at the
// time of the call, and the same "all" goes to the query and to the filter on its answer. The
// sorting covers this page alone.
async::Task<PurchaseProductPage> GoodsReceiptFormScreen::fetchProductPage(std::string query, int page) {
  auto repository = read(productRepositoryProvider);
  ProductPageQuery request = purchaseProductQuery(query, page, warehouseId_, "all");
  const ProductPage answer = co_await repository->getProductsPage(std::move(request));
  PurchaseProductPage kept = keptPurchaseProducts(answer, page, "all");
  kept.products = sortProductsByName(std::move(kept.products));
  co_return kept;
}

async::Task<std::vector<Product>> GoodsReceiptFormScreen::fetchAllProductPages() {
  const auto alive = lifetime();
  // A page asked after the screen closed is an empty one, which ends the walk.
  std::function<async::Task<PurchaseProductPage>(int)> readPage = [this, alive](int page) -> async::Task<PurchaseProductPage> {
    if (!alive.alive()) co_return PurchaseProductPage{};
    co_return co_await fetchProductPage(std::string(), page);
  };
  const WalkedRows<Product> walked = co_await walkPurchaseProducts(std::move(readPage));
  ProductCacheBuilder all;
  all.add(walked.rows);
  // Each page came sorted by itself, so the joined rows are sorted once more to bring the names
  // into one sequence.
  co_return sortProductsByName(all.take());
}

// Reads the whole product list for the warehouse on the form. When the read fails the cached
// products stay, and the dialog can still ask for pages itself.
async::Task<void> GoodsReceiptFormScreen::reloadWarehouseProducts() {
  const auto alive = lifetime();
  const std::optional<std::int64_t> warehouse = warehouseId_;
  try {
    std::vector<Product> products = co_await fetchAllProductPages();
    // The warehouse may have been changed during the walk. chooseWarehouse() starts a walk of its
    // own, so this older answer is dropped.
    if (!alive.alive() || warehouseId_ != warehouse) co_return;
    setState([&] {
      productCache_ = std::make_shared<const std::vector<Product>>(std::move(products));
      catalogueComplete_ = true;
    });
  } catch (const std::exception& error) {
    if (alive.alive()) async::logWarning("GoodsReceiptFormScreen._reloadWarehouseProducts error: {}", error.what());
  }
}

async::Task<std::optional<Product>> GoodsReceiptFormScreen::quickCreateProduct() {
  const auto alive = lifetime();
  ProductsNotifier& notifier = read(productsProvider.notifier());
  // The dialog works with a reference to the notifier for as long as it is open. This shared
  // pointer keeps the notifier alive until then.
  auto keep = notifier.shared_from_this();
  QuickPurchaseProductOptions options{.title = "New Product", .warehouseId = warehouseId_};
  const std::optional<Product> created = co_await showQuickCreatePurchaseProduct(context(), notifier, std::move(options));
  // The product exists even if the form was closed meanwhile, so it is still returned; only the
  // form's cache is left alone.
  if (!alive.alive() || !created) co_return created;
  setState([&] {
    // The new product goes first, and an older entry with its id is skipped, so it appears once. A
    // new list is made instead of changing the old one, because an open product dialog shares the
    // old one.
    std::vector<Product> products{*created};
    for (const auto& product : *productCache_) {
      if (product.id != created->id) products.push_back(product);
    }
    productCache_ = std::make_shared<const std::vector<Product>>(std::move(products));
  });
  co_return created;
}

// Opens the product dialog and adds the line it returns; closing it without a line changes
// nothing. The dialog gets the cache as it is now, along with ways to fetch pages and to create a
// product, and those check or use the form as it is when they are called.
async::Task<void> GoodsReceiptFormScreen::addDirectItem() {
  const auto alive = lifetime();
  GoodsReceiptProductDialog dialog{
      .products = productCache_,
      .catalogueComplete = catalogueComplete_,
      .fetchPage = [this](std::string query, int page) { return fetchProductPage(std::move(query), page); },
      .onPicked =
          [this, alive](const Product& product) {
            if (!alive.alive()) return;
            // Keeps a product found through a page read for the next time the dialog is opened. No
            // redraw is asked for, since the form itself does not show the cache.
            productCache_ = std::make_shared<const std::vector<Product>>(sortProductsByName(mergeProductCache(*productCache_, {product})));
          },
      .quickCreate = [this] { return quickCreateProduct(); }};
  const std::optional<ReceiptLine> line = co_await showGoodsReceiptProductDialog(context(), std::move(dialog));
  if (!alive.alive() || !line) co_return;
  addDirectLine(*line);
}

// ---- last costs ----

void GoodsReceiptFormScreen::ensureLastCosts() {
  const std::string key = lastCostsKey(supplierId_, lines_);
  if (key == lastCostsKey_) return;
  // Stored before the read is started, so that the next drawing does not start it again. For the
  // same reason a read that fails is not repeated until the supplier or the lines give another
  // key.
  lastCostsKey_ = key;
  if (!supplierId_ || lines_.empty()) {
    // Without a supplier or lines there is nothing to compare with. The costs are cleared without
    // setState(), because the drawing under way has yet to read them.
    lastCosts_.clear();
    return;
  }
  std::vector<std::int64_t> products;
  for (const auto& line : lines_) {
    // A product can stand on several lines, for instance as direct items; it is asked for once.
    // Lines for products 8, 3 and 8 lead to a request for 3 and 8 after the sort below.
    if (std::find(products.begin(), products.end(), line.productId) == products.end()) products.push_back(line.productId);
  }
  std::sort(products.begin(), products.end());
  const std::int64_t supplier = *supplierId_;
  // Posted to the loop, so the read begins after the present drawing is done. The key travels with
  // it to recognise an answer that has become out of date.
  async::Loop::current().post([this, alive = lifetime(), key, supplier, products] {
    if (alive.alive()) ui::spawnFor(*this, loadLastCosts(key, supplier, products), "last supplier costs");
  });
}

async::Task<void> GoodsReceiptFormScreen::loadLastCosts(std::string key, std::int64_t supplierId, std::vector<std::int64_t> productIds) {
  const auto alive = lifetime();
  auto repository = read(purchasesRepositoryProvider);
  std::map<std::int64_t, SupplierCostInfo> costs =
      co_await repository->lastSupplierCosts(supplierId, std::move(productIds), std::nullopt, std::string("goods_receipt"));
  // An answer for an older supplier or line set is dropped.
  if (!alive.alive() || key != lastCostsKey_) co_return;
  setState([&] { lastCosts_ = std::move(costs); });
}

// ---- saving ----

bool GoodsReceiptFormScreen::typedQuantitiesRead() const {
  for (const auto& fields : fields_) {
    for (const ui::TextController* field : {&fields->received, &fields->damaged, &fields->rejected}) {
      if (!typedQuantity(field->text())) return false;
    }
    for (const auto& split : fields->splits) {
      if (!typedQuantity(split->quantity.text())) return false;
    }
  }
  return true;
}

// Checks the input, asks for a reason when correcting, sends the receipt and then follows its
// outcome. Whichever way it ends with the form still open, `saving_` must be set back to false, or
// the buttons stay disabled.
async::Task<void> GoodsReceiptFormScreen::save() {
  if (saving_ || loading_) co_return;
  const auto alive = lifetime();
  // Taken once, so that the header that is checked and the header that is sent are the same.
  const ReceiptHeader head = header();
  if (!typedQuantitiesRead()) {
    AppSnackBar::showTinted(context(), "Enter the quantities as numbers.", kRed);
    co_return;
  }
  if (const auto message = validateReceipt(head, lines_)) {
    AppSnackBar::showTinted(context(), *message, kRed);
    co_return;
  }
  // Set before the first wait. A second press during the checks, the dialog or the request meets
  // the guard at the top and is ignored.
  setState([&] { saving_ = true; });
  // Built before any waiting, from the values just checked, so nothing changed later can slip into
  // the request unchecked.
  json body = receiptBody(head, lines_);
  if (correcting()) {
    auto repository = read(purchasesRepositoryProvider);
    // A correction cannot be queued on the device, so the connection is checked before the user is
    // asked to write a reason. The form stays filled for another try.
    const bool online = co_await repository->isOnline();
    if (!alive.alive()) co_return;
    if (!online) {
      AppSnackBar::showTinted(context(), PurchasesRepository::kCorrectionNeedsServer, kRed);
      setState([&] { saving_ = false; });
      co_return;
    }
    const std::optional<std::string> reason = co_await askCorrectionReason(
        context(), "Save correction",
        "The original receipt is reversed - its stock leaves, and the order and the books are corrected - and this one is recorded in "
        "its place. Both stay on record.",
        "Save the corrected receipt?", false);
    if (!alive.alive()) co_return;
    // No answer means the dialog was called off. Nothing has been sent yet, so the form simply
    // becomes usable again.
    if (!reason) {
      setState([&] { saving_ = false; });
      co_return;
    }
    // The receipt replaced and the reason are part of the body before the key is asked for, so a
    // changed reason counts as a changed receipt there.
    body["replaces_receipt"] = *props().receiptId;
    body["correction_reason"] = trimText(*reason);
  }
  // Judges the complete body against what was sent before: it gives the key to send under, or asks
  // that the earlier outcome be found out first. The body must not change between here and the
  // request.
  const WriteKey::Attempt attempt = receiptKey_.attempt(body);
  if (attempt.readBackFirst) {
    // The earlier receipt may be on the server: a changed one is not sent until that is known.
    setState([&] { saving_ = false; });
    AppSnackBar::showTinted(context(), kEarlierReceiptUnknown, kRed);
    co_return;
  }
  const std::string key = attempt.key;
  if (!correcting()) {
    // Once sent, the draft carries the key: restored after the program ended mid-save, it repeats this
    // save instead of making a second receipt.
    draft_->keepSentKey(key);
    auto store = draft_;
    // Waited for, so that the write of the draft with its key is over before the request goes out.
    // If the order were turned round, a program ending in between could leave a draft that knows
    // nothing of the receipt already sent.
    co_await store->save(header(), lines_, wallClockNow());
    if (!alive.alive()) co_return;
  }
  GoodsReceiptsNotifier& receipts = read(goodsReceiptsProvider.notifier());
  // Keeps the notifier alive over the wait, even if the form closes and lets go of it.
  auto keep = receipts.shared_from_this();
  std::optional<GoodsReceipt> made = co_await receipts.createGoodsReceipt(std::move(body), key);
  // If the form has closed, the draft is not cleared here. It carries the key, so the next opening
  // finds out through goodsReceiptIdForKey() whether this device holds the receipt, and clears the
  // draft then.
  if (!alive.alive()) co_return;
  setState([&] { saving_ = false; });
  // A receipt that was returned counts as recorded, including one that waits on the device.
  // Otherwise the notifier tells how the write ended, and the key is settled with that before a
  // further press can use it.
  const WriteOutcome outcome = made ? WriteOutcome::recorded : receipts.lastWriteOutcome();
  receiptKey_.settle(outcome);
  if (!made) {
    // The form and its key stay: saved again, the receipt goes under the same key.
    AppSnackBar::showTinted(context(),
                            writeFailureText(outcome, receipts.lastWriteError().value_or("Failed to save goods receipt")),
                            kRed);
    // Received meanwhile on another device: the lines show what is still expected now.
    if (refusedAsConflict(receipts.lastWriteFailure())) co_await followOrderAsItIsNow();
    // The draft is left in place as well, so nothing entered is lost by a failed save.
    co_return;
  }
  // A receipt kept on the device (offline, or its answer lost) carries the temporary id it was queued under.
  const bool kept = made->waitingToSync();
  // Tells apart a receipt that has reached the server from one that still waits on this device, so
  // the user is not told that a waiting one is done.
  showSavedOrKept(context(), kept, "Goods received - stock updated");
  refreshAfterGoodsReceipt(container(), *made, warehouseId_, StockMovedIn::device);
  // Not waited for, as the page is about to be replaced. `true` also refuses later writes, so once
  // the clear has begun neither the autosave nor dispose() can store the finished receipt as a
  // draft again.
  async::spawn(clearReceiptDraft(true), "clearing the receipt draft");
  if (const RoutePageInfo* info = context().find<RoutePageInfo>(); info && info->router) {
    // Replaces the form in the history instead of adding a page, so going back from the receipt
    // does not lead to the filled form.
    info->router->replace("/purchases/receipts/" + std::to_string(made->id.value_or(0)));
  }
}

// ---- the draft ----

bool GoodsReceiptFormScreen::hasDraftContent() const {
  if (correcting()) return false;
  return receiptDraftHasContent(header(), lines_);
}

// Called after changes made by the user. While a draft is being restored it does nothing, since
// filling the form from the draft is not an edit and must not set off a write of what was just
// read.
void GoodsReceiptFormScreen::markDraftChanged() {
  if (restoringDraft_ || correcting()) return;
  const bool wasActive = draftActive_;
  draftActive_ = true;
  draftDirty_ = true;
  // Only the first change asks for a redraw here, to turn the banner from its quiet state to
  // "Draft protected". The shipping and notes boxes have no other redraw of their own.
  if (!wasActive && hasDraftContent()) setState();
  scheduleReceiptDraftAutosave();
}

void GoodsReceiptFormScreen::scheduleReceiptDraftAutosave() {
  if (correcting() || restoringDraft_ || draft_->suppressed()) return;
  // The timer can fire after the form has closed, hence the token. The values are read when it
  // fires, so the write holds the latest state and not the one at the time of the change.
  draftAutosave_.call([this, alive = lifetime()] {
    if (alive.alive()) ui::spawnFor(*this, saveReceiptDraft(), "writing the receipt draft");
  });
}

// Writes the form to the device, or lets the store remove the draft when the form holds nothing.
// It is used by the timer and by leaving with "Keep draft & leave".
async::Task<void> GoodsReceiptFormScreen::saveReceiptDraft() {
  if (correcting() || restoringDraft_ || draft_->suppressed()) co_return;
  const auto alive = lifetime();
  const Timestamp now = wallClockNow();
  auto store = draft_;
  const bool written = co_await store->save(header(), lines_, now);
  // A write dropped because of a clear reports false. The form then stays marked as changed and
  // shows no new saving time.
  if (!alive.alive() || !written) co_return;
  // For an empty form the store has removed the draft, so there is no saving time to show. The
  // time kept is the one written into the draft, so the banner and a later restore agree.
  if (hasDraftContent()) {
    draftSavedAt_ = now;
    draftDirty_ = false;
  }
}

// Puts the stored draft back on the form, if there is one worth it. The steps are to settle
// whether it was already saved, to fit its lines to the present order, and then to fill the form
// in one go.
async::Task<void> GoodsReceiptFormScreen::restoreReceiptDraft() {
  if (correcting()) co_return;
  const auto alive = lifetime();
  auto store = draft_;
  std::optional<ReceiptDraft> draft = co_await store->restore();
  if (!alive.alive() || !draft) co_return;
  if (draft->sentKey) {
    // A draft whose save was sent: once this device holds the receipt of its key, the draft is done.
    auto repository = read(purchasesRepositoryProvider);
    const std::optional<std::int64_t> made = co_await repository->goodsReceiptIdForKey(*draft->sentKey);
    if (!alive.alive()) co_return;
    if (made) {
      // `false` leaves later writes allowed: the old draft is done with, but the form now open is
      // for a new receipt that needs protection of its own.
      co_await store->clear(false);
      co_return;
    }
    // Not finding the receipt on this device does not prove that the server lacks it. The form
    // therefore goes on under the key already sent, and later writes of the draft keep that key
    // too.
    receiptKey_.resume(*draft->sentKey);
    store->keepSentKey(*draft->sentKey);
  }
  // From here until the form is filled, markDraftChanged() and the autosave stand still, so a
  // half-filled form cannot overwrite the stored draft.
  restoringDraft_ = true;
  const ReceiptHeader& head = draft->header;
  std::vector<ReceiptLine> lines = std::move(draft->lines);
  // The order may have been received since the draft was written: its lines follow the order as it is now.
  std::optional<PurchaseOrder> order;
  if (head.mode == ReceiptMode::purchaseOrder && head.purchaseOrderId) {
    // The order from the route was read a moment ago in loadInitialData(), so it is used again
    // instead of being read twice.
    if (selectedOrder_ && selectedOrder_->id == head.purchaseOrderId) {
      order = selectedOrder_;
    } else {
      try {
        order = co_await read(purchaseOrderDetailProvider(*head.purchaseOrderId).future());
      } catch (const std::exception& error) {
        // An order that cannot be read does not cost the user the draft. Its lines come back as
        // they were written, without being fitted to the order.
        async::logWarning("The order of a receipt draft could not be read: {}", error.what());
      }
      if (!alive.alive()) co_return;
    }
    if (order) lines = clampToOrder(std::move(lines), *order);
  }
  textFields_.fill(head);
  setState([&] {
    mode_ = head.mode;
    purchaseOrderId_ = head.purchaseOrderId;
    // The order just read is preferred, then the copy from the dropdown's list. With neither, the
    // lines are still restored but the order summary is not shown.
    if (order) {
      selectedOrder_ = order;
    } else if (const PurchaseOrder* listed = purchaseOrderById(head.purchaseOrderId)) {
      selectedOrder_ = *listed;
    } else {
      selectedOrder_.reset();
    }
    supplierId_ = head.supplierId;
    // A draft written without a warehouse keeps the one proposed at loading instead of emptying
    // the choice.
    if (head.warehouseId) warehouseId_ = head.warehouseId;
    setLines(std::move(lines));
    draftActive_ = true;
    draftRestored_ = true;
    // The form now shows the stored draft, so nothing needs writing. It counts as active all the
    // same, so the banner shows it and leaving asks about it.
    draftDirty_ = false;
    draftSavedAt_ = draft->updatedAt;
  });
  restoringDraft_ = false;
  // The draft may have brought another warehouse with it, so its locations are read again. The
  // draft's splits already name theirs by id.
  if (warehouseId_) ui::spawnFor(*this, loadStockLocations(*warehouseId_), "loading storage locations");
}

// Removes the stored draft and sets the banner back to its quiet state. Callers pass `true` when
// the form is finished with, and `false` when the user goes on working in it. The timer is stopped
// first, so that no write is started by it during the clear.
async::Task<void> GoodsReceiptFormScreen::clearReceiptDraft(bool preventResave) {
  draftAutosave_.cancel();
  const auto alive = lifetime();
  auto store = draft_;
  auto clearing = store->clear(preventResave);
  if (alive.alive()) {
    setState([&] {
      draftActive_ = false;
      draftRestored_ = false;
      draftDirty_ = false;
      draftSavedAt_.reset();
    });
  }
  co_await std::move(clearing);
}

// Empties the form after asking. Closing the question by a press beside it gives no answer, which
// counts as Cancel.
async::Task<void> GoodsReceiptFormScreen::confirmDiscardDraft() {
  const auto alive = lifetime();
  DialogOptions options{.barrierDismissible = true, .maxWidth = 460};
  OverlayBuilder builder = [](BuildContext& c) -> Node {
    return AlertDialog{.title = "Discard receipt draft?",
                       .content = Text{.text = "This removes the saved draft from this device. The receipt will not be created."},
                       .actions = {Button{.key = "gr-discard-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [&c] { closePopup(c, false); }},
                                   Button{.key = "gr-discard-confirm", .label = "Discard", .onPressed = [&c] { closePopup(c, true); },
                                          .background = kRed}}};
  };
  const std::optional<bool> answer = co_await showDialog<bool>(context(), options, std::move(builder));
  if (!alive.alive() || !answer || !*answer) co_return;
  // The user stays on the form after discarding, so writes are allowed again; what is entered next
  // gets a new draft.
  draft_->allowWrites();
  co_await clearReceiptDraft(false);
  if (!alive.alive()) co_return;
  deliveryNote_.setText("");
  billOfLading_.setText("");
  carrier_.setText("");
  tracking_.setText("");
  notes_.setText("");
  setState([&] {
    // Back to the way the form was opened: from an order, with the route's order if it had one.
    // The supplier comes from the listed order when it is found there, and the lines are left
    // empty for the load below to fill. The warehouse is kept.
    mode_ = ReceiptMode::purchaseOrder;
    purchaseOrderId_ = props().purchaseOrderId;
    const PurchaseOrder* listed = purchaseOrderById(purchaseOrderId_);
    selectedOrder_ = listed ? std::optional<PurchaseOrder>(*listed) : std::nullopt;
    supplierId_ = listed ? std::optional<std::int64_t>(listed->supplier) : std::nullopt;
    setLines({});
  });
  if (props().purchaseOrderId) {
    try {
      co_await loadPurchaseOrder(*props().purchaseOrderId);
    } catch (const std::exception& error) {
      if (alive.alive()) AppSnackBar::showTinted(context(), "Could not load form data: " + failureText(error), kRed);
    }
  }
}

// Answers whether the form may be left, and deals with the draft on the way. A correction or an
// empty form may go without a question.
async::Task<bool> GoodsReceiptFormScreen::confirmDraftExit() {
  if (correcting() || !hasDraftContent() || (!draftDirty_ && !draftActive_)) co_return true;
  const auto alive = lifetime();
  // Taken before the dialog opens, so the text does not need the form afterwards. It can be 0 when
  // only header details were entered; the wording then uses "that have", as for any number but 1.
  const std::size_t count = lines_.size();
  // A press beside this dialog does not close it, because the choice between keeping and
  // discarding has to be made on purpose.
  DialogOptions options{.barrierDismissible = false, .maxWidth = 520};
  OverlayBuilder builder = [count](BuildContext& c) -> Node {
    return AlertDialog{
        .title = "Save this receipt draft?",
        .content = Text{.text = "You have " + countText(count, "product line") + (count == 1 ? " that has" : " that have") +
                                " not been created as a goods receipt yet.\n\nKeeping the draft lets you leave now and continue "
                                "from this device later."},
        .actions = {Button{.key = "gr-exit-stay", .label = "Stay here", .variant = ButtonVariant::text,
                           .onPressed = [&c] { closePopup(c, DraftExitAction::stay); }},
                    Button{.key = "gr-exit-discard", .label = "Discard draft", .variant = ButtonVariant::text,
                           .onPressed = [&c] { closePopup(c, DraftExitAction::discard); }, .foreground = kRed},
                    Button{.key = "gr-exit-keep", .label = "Keep draft & leave", .onPressed = [&c] { closePopup(c, DraftExitAction::keep); }}}};
  };
  const std::optional<DraftExitAction> answer = co_await showDialog<DraftExitAction>(context(), options, std::move(builder));
  if (!alive.alive()) co_return false;
  // A missing answer is treated as staying, the choice that loses nothing.
  if (!answer || *answer == DraftExitAction::stay) co_return false;
  if (*answer == DraftExitAction::keep) {
    // The write follows at once, so the waiting timer is not needed. The write is awaited before
    // the page closes.
    draftAutosave_.cancel();
    co_await saveReceiptDraft();
    co_return true;
  }
  // Further writes are refused as well. Otherwise dispose() could find the form still filled and
  // store the draft that was just discarded.
  co_await clearReceiptDraft(true);
  co_return true;
}

// ---- leaving ----

void GoodsReceiptFormScreen::goBack() { ui::spawnFor(*this, leave(), "leaving the goods receipt form"); }

// The form can disappear while the question is open, so the token is checked before navigating.
async::Task<void> GoodsReceiptFormScreen::leave() {
  const auto alive = lifetime();
  const bool mayLeave = co_await confirmDraftExit();
  if (!alive.alive() || !mayLeave) co_return;
  navigateBack();
}

void GoodsReceiptFormScreen::navigateBack() { closePageOr(context(), "/purchases/receipts"); }

// Picks the expiry or the manufacture date of a whole line. An expiry lies between today and 3650
// days ahead, a manufacture date between 1 January 1970 and today. Closing the picker leaves the
// date as it was; the setters check the index again, as the line may have gone meanwhile.
async::Task<void> GoodsReceiptFormScreen::pickLineDate(std::size_t index, bool expiry) {
  if (index >= lines_.size()) co_return;
  const auto alive = lifetime();
  const std::optional<Date> current = expiry ? lines_[index].expiryDate : lines_[index].manufactureDate;
  DatePickerOptions options{.initial = current.value_or(localToday()),
                            .first = expiry ? localToday() : Date{std::chrono::year{1970}, std::chrono::January, std::chrono::day{1}},
                            .last = expiry ? daysFromToday(3650) : localToday()};
  const std::optional<Date> picked = co_await showDatePicker(context(), options);
  if (!alive.alive() || !picked) co_return;
  if (expiry) {
    updateItemExpiry(index, picked);
  } else {
    updateItemManufactureDate(index, picked);
  }
}

async::Task<void> GoodsReceiptFormScreen::pickSplitDate(std::size_t index, std::size_t split, bool expiry) {
  if (index >= lines_.size() || split >= lines_[index].batchAllocations.size()) co_return;
  const auto alive = lifetime();
  // This reference is used only up to the picker. While the picker is open the splits may be
  // replaced, so the split is looked up anew afterwards.
  const BatchAllocation& at = lines_[index].batchAllocations[split];
  const std::optional<Date> current = expiry ? at.expiryDate : at.manufactureDate;
  DatePickerOptions options{.initial = current.value_or(localToday()),
                            .first = expiry ? localToday() : Date{std::chrono::year{1970}, std::chrono::January, std::chrono::day{1}},
                            .last = expiry ? daysFromToday(3650) : localToday()};
  const std::optional<Date> picked = co_await showDatePicker(context(), options);
  // The line or the split may have been removed while the picker was open. Without checking both
  // again, the lookup below could reach past the end.
  if (!alive.alive() || !picked || index >= lines_.size() || split >= lines_[index].batchAllocations.size()) co_return;
  BatchAllocation value = lines_[index].batchAllocations[split];
  if (expiry) {
    value.expiryDate = picked;
  } else {
    value.manufactureDate = picked;
  }
  updateBatchAllocation(index, split, std::move(value));
}

// ---- the form ----

Node GoodsReceiptFormScreen::basicSection(BuildContext& context, bool dark) {
  const Theme& theme = context.theme();
  Nodes children;
  children.push_back(TavrinTabs{.key = "gr-mode", .selectedIndex = mode_ == ReceiptMode::direct ? 1 : 0,
                                .onChanged = [this](int index) { setReceiptMode(index == 1 ? ReceiptMode::direct : ReceiptMode::purchaseOrder); },
                                .tabs = {"From PO", "Direct"}, .framed = false, .showDescriptions = false});
  auto required = [](const std::optional<std::string>& value) -> std::optional<std::string> {
    if (!value || value->empty()) return std::string("Required");
    return std::nullopt;
  };
  if (mode_ == ReceiptMode::direct) {
    std::vector<DropdownOption> options;
    for (const auto& supplier : suppliers_) {
      options.push_back({.value = std::to_string(supplier.id), .label = supplier.name,
                         .subtitle = supplier.supplierCode.empty() ? supplier.phone : supplier.supplierCode,
                         .searchText = supplier.supplierCode + " " + supplier.phone + " " + supplier.email});
    }
    children.push_back(SearchableDropdownField{.key = "gr-supplier", .options = std::move(options), .value = idText(supplierId_),
                                               .onChanged = [this](const std::optional<std::string>& value) { chooseSupplier(idOf(value)); },
                                               .labelText = "Supplier *", .searchHintText = "Search suppliers", .prefixIcon = "business",
                                               .validator = required});
  } else if (!purchaseOrders_.empty()) {
    std::vector<DropdownOption> options;
    for (const auto& order : purchaseOrders_) {
      // The order's id is the value a choice hands back, so an order without one could not be
      // chosen.
      if (!order.id) continue;
      options.push_back({.value = std::to_string(*order.id), .label = order.poNumber, .subtitle = order.supplierName,
                         .searchText = order.supplierName + " " + order.supplierCode + " " + order.warehouseName.value_or("")});
    }
    children.push_back(SearchableDropdownField{
        .key = "gr-order", .options = std::move(options), .value = idText(purchaseOrderId_),
        .onChanged = [this](const std::optional<std::string>& value) { ui::spawnFor(*this, choosePurchaseOrder(idOf(value)), "choosing an order"); },
        .labelText = "Purchase Order *", .searchHintText = "Search purchase orders", .prefixIcon = "receipt_long", .validator = required});
  } else {
    children.push_back(Box{.key = "gr-no-orders", .padding = EdgeInsets::all(12), .color = kAmber.withOpacity(0.12), .radius = BorderRadius::all(8),
                           .child = Text{.text = "No purchase orders ready to receive. Orders must be in Ordered or Confirmed status.",
                                         .style = {.color = dark ? theme.colors.onSurface : Color::rgb(0x92400E)}}});
  }
  // Goods for such an order go where the order says, so the name is shown as plain text. It is
  // looked up from the chosen warehouse first, then from the order's id in the list, then taken
  // from the order itself, with "Warehouse" as the last resort.
  if (selectedOrder_ && selectedOrder_->warehouse) {
    const std::string name = warehouseName(warehouseId_)
                                 .value_or(warehouseName(selectedOrder_->warehouse).value_or(selectedOrder_->warehouseName.value_or("Warehouse")));
    children.push_back(Column{.key = "gr-warehouse-fixed", .gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                              .children = {Text{.text = "Receiving Warehouse", .style = {.size = 12, .color = theme.colors.onSurfaceVariant}},
                                           Text{.text = name, .style = {.size = 15, .weight = 600}},
                                           Text{.text = "From " + selectedOrder_->poNumber + " - goods go where they were ordered for",
                                                .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}});
  } else if (warehouses_.empty()) {
    children.push_back(Box{.key = "gr-no-warehouses", .padding = EdgeInsets::all(12), .color = kRed.withOpacity(0.12), .radius = BorderRadius::all(8),
                           .child = Text{.text = "No warehouses found. Add a warehouse in Warehouse settings first.", .style = {.color = kRed}}});
  } else {
    // The first entry has no value. Choosing it reaches chooseWarehouse() as an empty choice,
    // which also clears the locations from the splits.
    std::vector<DropdownOption> options{{.value = std::nullopt, .label = "Select warehouse"}};
    for (const auto& warehouse : warehouses_) {
      options.push_back({.value = std::to_string(warehouse.id), .label = warehouse.name, .subtitle = warehouse.code,
                         .searchText = warehouse.code + " " + warehouse.city + " " + warehouse.country});
    }
    children.push_back(SearchableDropdownField{
        .key = "gr-warehouse", .options = std::move(options), .value = idText(warehouseId_),
        .onChanged = [this](const std::optional<std::string>& value) { ui::spawnFor(*this, chooseWarehouse(idOf(value)), "choosing a warehouse"); },
        .labelText = "Receiving Warehouse *", .searchHintText = "Search warehouses", .prefixIcon = "warehouse", .validator = required});
  }
  if (selectedOrder_) {
    const PurchaseOrder& order = *selectedOrder_;
    auto row = [&theme](const char* label, const std::string& value) -> Node {
      return Row{.gap = 8, .children = {SizedBox{.width = 140, .child = Text{.text = label, .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}},
                                        Expanded{.child = Text{.text = value, .style = {.size = 13, .weight = 500}}}}};
    };
    children.push_back(Box{.key = "gr-order-summary", .padding = EdgeInsets::all(12), .border = {theme.dividerColor, 1}, .radius = BorderRadius::all(8),
                           .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                           .children = {row("PO Number", order.poNumber), row("Supplier", order.supplierName),
                                                        row("Order Date", formatReceiptDate(localDateOf(order.orderDate))),
                                                        row("Expected Delivery", formatReceiptDate(localDateOf(order.expectedDeliveryDate))),
                                                        row("Status", order.statusLabel())}}});
  }
  return RfqSection{.key = "gr-section-basic", .title = "Basic Information", .icon = "info_outline", .dark = dark,
                    .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                    .children = std::move(children)}};
}

Node GoodsReceiptFormScreen::draftBanner(BuildContext& context, bool dark) {
  const Theme& theme = context.theme();
  // The banner's place is kept from the start at one height for its width, whatever it says: its coming,
  // and its text growing, move none of the fields below it. A narrow banner gives its detail a third line.
  const bool active = draftActive_;
  const Color muted = theme.colors.onSurfaceVariant;
  // The builder runs once the width is known, after this method has returned, so it holds copies
  // of the texts and colours instead of references to them.
  auto card = [&](std::string title, std::string detail, Node trailing) -> Node {
    return LayoutBuilder{.builder = [=](BuildContext&, const Constraints& constraints) -> Node {
      const bool narrow = constraints.maxWidth < 560;
      Nodes row{Icon{.name = active ? "cloud_done" : "cloud_queue", .size = 24, .color = active ? kBlue : muted},
                Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                         .children = {Text{.key = "gr-draft-title", .text = title, .style = {.size = 14, .weight = 600}, .maxLines = 1},
                                                      Text{.key = "gr-draft-detail", .text = detail, .style = {.size = 12, .color = muted},
                                                           .maxLines = narrow ? 3 : 2}}}}};
      // An empty node stands for no button, as in the quiet state, where there is nothing to
      // discard.
      if (trailing) row.push_back(trailing);
      return Box{.key = active ? "gr-draft-banner" : "gr-draft-slot", .padding = EdgeInsets::all(12), .height = narrow ? 104.0 : 84.0,
                 .color = kBlue.withOpacity(active ? (dark ? 0.24 : 0.10) : (dark ? 0.10 : 0.04)),
                 .border = {kBlue.withOpacity(active ? 0.4 : 0.2), 1}, .radius = BorderRadius::all(10),
                 .child = Row{.gap = 12, .children = std::move(row)}};
    }};
  };
  if (!active) return card("Draft protection", "Changes to this receipt are kept on this device as you make them.", Node{});
  // Between the first change and the end of the first write there is no time to show yet, so the
  // banner says that it is autosaving.
  std::string detail = draftSavedAt_ ? "Last saved " + formatLocalMediumDateTime(*draftSavedAt_) : std::string("Autosaving on this device");
  detail += " - " + countText(lines_.size(), "line") + " protected until you create or discard this receipt.";
  return card(draftRestored_ ? "Receipt draft restored" : "Draft protected", std::move(detail),
              Button{.key = "gr-draft-discard", .label = "Discard", .variant = ButtonVariant::text,
                     .onPressed = [this] { ui::spawnFor(*this, confirmDiscardDraft(), "discarding the receipt draft"); }});
}

// The batch details of a line that needs no splits: one batch number and two dates for the whole
// quantity, in one row from 520 wide and stacked below that.
Node GoodsReceiptFormScreen::simpleBatchFields(BuildContext& context, std::size_t index) {
  const Theme& theme = context.theme();
  const ReceiptLine& line = lines_[index];
  LineFields& fields = *fields_[index];
  // Taken from the line's own number, not from its position. When a line above is removed, the
  // fields of this one keep their keys and thus their focus.
  const std::string id = std::to_string(fields.key);
  Node batch = TextField{.key = Key("gr-line-batch-" + id), .controller = &fields.batch, .label = "Batch Number",
                         .onChanged = [this, index](const std::string& text) { updateItemBatch(index, text); }};
  Node made = dateBox(Key("gr-line-made-" + id), "Manufacture Date", line.manufactureDate, "Select date",
                      [this, index] { ui::spawnFor(*this, pickLineDate(index, false), "picking a date"); }, theme);
  Node expires = dateBox(Key("gr-line-expiry-" + id), "Expiry Date", line.expiryDate, "Select date",
                         [this, index] { ui::spawnFor(*this, pickLineDate(index, true), "picking a date"); }, theme);
  return LayoutBuilder{.builder = [=](BuildContext&, const Constraints& c) -> Node {
    if (c.maxWidth >= 520) {
      return Row{.gap = 10, .children = {Expanded{.child = batch}, Expanded{.child = made}, Expanded{.child = expires}}};
    }
    return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = {batch, made, expires}};
  }};
}

// The splits of a line whose policy asks for them, each with its batch, quantity, dates and
// storage place. The heading shows in green that the splits add up, or in amber how much is left
// to assign.
Node GoodsReceiptFormScreen::batchAllocations(BuildContext& context, std::size_t index) {
  const Theme& theme = context.theme();
  const ReceiptLine& line = lines_[index];
  LineFields& fields = *fields_[index];
  const std::string id = std::to_string(fields.key);
  const bool balanced = line.balanced();
  const Color tone = balanced ? kGreen : kAmber;
  Nodes rows{Row{.gap = 8,
                 .children = {Icon{.name = "inventory_2", .size = 18, .color = tone},
                              Expanded{.child = Text{.text = "Batch splits", .style = {.size = 14, .weight = 600}}},
                              Text{.key = Key("gr-line-balance-" + id),
                                   .text = balanced ? std::string("Balanced \u2713") : "Remaining: " + formatQuantity(line.allocationRemaining()),
                                   .style = {.size = 12, .weight = 600, .color = tone}}}}};
  if (loadingStockLocations_) rows.push_back(LinearProgress{.height = 2});
  // The first entry stands for goods kept in the warehouse without a particular place. The list is
  // built once and given to each split.
  std::vector<DropdownOption> locations{{.value = std::nullopt, .label = "Warehouse only"}};
  for (const auto& option : stockLocationOptions_) {
    locations.push_back({.value = std::to_string(option.id), .label = option.label(), .subtitle = option.locationType, .searchText = option.searchText()});
  }
  const bool removable = line.batchAllocations.size() >= 2;
  // Stops at the shorter of the two lists, so a split without text boxes is not drawn with boxes
  // that do not exist.
  for (std::size_t s = 0; s < line.batchAllocations.size() && s < fields.splits.size(); ++s) {
    const BatchAllocation& split = line.batchAllocations[s];
    SplitFields& own = *fields.splits[s];
    const std::string sid = id + "-" + std::to_string(s);
    Node batch = TextField{.key = Key("gr-split-batch-" + sid), .controller = &own.batch, .label = "Batch Number",
                           .onChanged = [this, index, s](const std::string& text) {
                             if (index >= lines_.size() || s >= lines_[index].batchAllocations.size()) return;
                             // The split is read again when the text changes, not captured at
                             // drawing. A date or a place set since then is thus kept when the
                             // batch number is written.
                             BatchAllocation value = lines_[index].batchAllocations[s];
                             value.batchNumber = text;
                             updateBatchAllocation(index, s, std::move(value));
                           }};
    Node quantity = TextField{.key = Key("gr-split-qty-" + sid), .controller = &own.quantity, .label = "Qty",
                              .error = quantityError(own.quantity), .filters = {numberEntryFilter()}, .onChanged = [this, index, s](const std::string& text) {
                                if (index >= lines_.size() || s >= lines_[index].batchAllocations.size()) return;
                                BatchAllocation value = lines_[index].batchAllocations[s];
                                // Text that does not read counts as 0, so the balance shows the
                                // quantity as missing while the box shows its error.
                                value.quantity = typedQuantity(text).value_or(0);
                                updateBatchAllocation(index, s, std::move(value));
                              }};
    Node made = dateBox(Key("gr-split-made-" + sid), "Manufacture Date", split.manufactureDate, "Select date",
                        [this, index, s] { ui::spawnFor(*this, pickSplitDate(index, s, false), "picking a date"); }, theme);
    Node expires = dateBox(Key("gr-split-expiry-" + sid), "Expiry", split.expiryDate, "Select date",
                           [this, index, s] { ui::spawnFor(*this, pickSplitDate(index, s, true), "picking a date"); }, theme);
    Node location = SearchableDropdownField{
        .key = Key("gr-split-location-" + sid), .options = locations, .value = idText(split.stockLocationId),
        .onChanged =
            [this, index, s](const std::optional<std::string>& value) {
              if (index >= lines_.size() || s >= lines_[index].batchAllocations.size()) return;
              BatchAllocation chosen = lines_[index].batchAllocations[s];
              chosen.stockLocationId = idOf(value);
              updateBatchAllocation(index, s, std::move(chosen));
            },
        .labelText = "Storage Location", .searchHintText = "Search storage location...", .clearable = true};
    Node remove = IconButton{.key = Key("gr-split-remove-" + sid), .icon = "remove_circle_outline",
                             .onPressed = removable ? std::function<void()>([this, index, s] { removeBatchAllocation(index, s); }) : std::function<void()>(),
                             .tooltip = "Remove split"};
    rows.push_back(LayoutBuilder{.builder = [=](BuildContext&, const Constraints& c) -> Node {
      // From 760 wide a split fits in one row; below that its fields are stacked, with the
      // quantity and the dates sharing rows.
      if (c.maxWidth >= 760) {
        return Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::start,
                   .children = {Expanded{.flex = 3, .child = batch}, SizedBox{.width = 90, .child = quantity}, Expanded{.flex = 2, .child = made},
                                Expanded{.flex = 2, .child = expires}, Expanded{.flex = 3, .child = location}, remove}};
      }
      return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = {batch, Row{.gap = 8, .children = {Expanded{.child = quantity}, Expanded{.child = made}}},
                                 Row{.gap = 8, .children = {Expanded{.child = expires}, remove}}, location}};
    }});
  }
  rows.push_back(Row{.children = {Button{.key = Key("gr-split-add-" + id), .label = "Add split", .icon = "add", .variant = ButtonVariant::text,
                                         .onPressed = [this, index] { addBatchAllocation(index); }}}});
  return Box{.key = Key("gr-line-splits-" + id), .padding = EdgeInsets::all(10), .color = tone.withOpacity(0.06), .radius = BorderRadius::all(8),
             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}};
}

// Draws one line with its quantities, result, cost comparison and batch part. Its handlers capture
// the position at the time of drawing, and the setters they call check it again.
Node GoodsReceiptFormScreen::lineCard(BuildContext& context, std::size_t index, bool dark) {
  const Theme& theme = context.theme();
  const ReceiptLine& line = lines_[index];
  LineFields& fields = *fields_[index];
  const std::string id = std::to_string(fields.key);
  // With 8 still expected and 10 entered, the card gets a red border and the box says so. A direct
  // line has no expected quantity and so cannot exceed it.
  const bool exceeds = line.fromOrder() && line.quantityReceived > line.remainingQuantity;
  Nodes title{Expanded{.child = Text{.text = line.productName, .style = {.size = 15, .weight = 600}}}};
  // A line from an order shows what was ordered and has no remove button; goods that did not come
  // are entered as 0. Only direct lines can be taken off.
  if (line.fromOrder()) {
    title.push_back(Chip{.key = Key("gr-line-ordered-" + id), .label = "Ordered " + formatQuantity(line.orderedQuantity)});
  } else {
    title.push_back(IconButton{.key = Key("gr-line-remove-" + id), .icon = "close", .onPressed = [this, index] { removeDirectItem(index); },
                               .tooltip = "Remove item"});
  }
  Nodes children{Row{.gap = 8, .children = std::move(title)}};
  // An unreadable number is reported before an exceeded one in the received box, since the line
  // holds 0 for such text and a comparison with it would mean nothing.
  children.push_back(Row{
      .gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
      .children = {Expanded{.child = TextField{.key = Key("gr-line-received-" + id), .controller = &fields.received, .label = "Received",
                                               .error = !quantityError(fields.received).empty() ? quantityError(fields.received)
                                                        : exceeds                               ? std::string("Exceeds remaining")
                                                                                                : std::string(),
                                               .filters = {numberEntryFilter()}, .onChanged = [this, index](const std::string& text) {
                                                 updateItemQuantity(index, typedQuantity(text).value_or(0));
                                               }}},
                   Expanded{.child = TextField{.key = Key("gr-line-damaged-" + id), .controller = &fields.damaged, .label = "Damaged",
                                               .error = quantityError(fields.damaged),
                                               .filters = {numberEntryFilter()}, .onChanged = [this, index](const std::string& text) {
                                                 updateItemDamaged(index, typedQuantity(text).value_or(0));
                                               }}},
                   Expanded{.child = TextField{.key = Key("gr-line-rejected-" + id), .controller = &fields.rejected, .label = "Rejected",
                                               .error = quantityError(fields.rejected),
                                               .filters = {numberEntryFilter()}, .onChanged = [this, index](const std::string& text) {
                                                 updateItemRejected(index, typedQuantity(text).value_or(0));
                                               }}}}});
  // The reason is asked for once something is rejected. When the quantity goes back to 0 the
  // dropdown disappears again.
  if (line.quantityRejected > 0) {
    std::vector<DropdownOption> reasons;
    for (const auto& reason : receiptRejectReasons()) reasons.push_back({.value = std::string(reason.code), .label = reason.label});
    children.push_back(Dropdown{.key = Key("gr-line-reason-" + id),
                                .value = line.rejectReason.empty() ? std::nullopt : std::optional<std::string>(line.rejectReason),
                                .options = std::move(reasons),
                                .onChanged = [this, index](const std::optional<std::string>& value) { updateItemRejectReason(index, value.value_or("")); },
                                .label = "Reject reason *"});
  }
  Nodes figures{Text{.key = Key("gr-line-accepting-" + id), .text = "Accepting: " + formatQuantity(line.acceptedQuantity()) + " " + countNoun(line.acceptedQuantity(), "unit"),
                     .style = {.size = 13, .weight = 600, .color = kGreen}}};
  // Only a line from an order can fall short of something, and nothing is shown when it does not.
  if (line.fromOrder() && line.shortQuantity() > 0) {
    figures.push_back(Text{.key = Key("gr-line-short-" + id), .text = "Short: " + formatQuantity(line.shortQuantity()) + " " + countNoun(line.shortQuantity(), "unit"),
                           .style = {.size = 13, .weight = 600, .color = kAmber}});
  }
  children.push_back(Wrap{.spacing = 16, .runSpacing = 4, .children = std::move(figures)});
  // A product without an earlier cost from this supplier, or whose costs have not arrived yet,
  // leaves `last` empty. The comparison then has to word itself without one.
  const auto found = lastCosts_.find(line.productId);
  std::optional<SupplierCostPoint> last;
  if (found != lastCosts_.end()) last = found->second.thisSupplier;
  // The unit's size and name go in with the line's cost, so that the text and the badge speak of
  // the unit the line is received in.
  const ReceiptCostComparison cost =
      compareReceiptCost(line.unitCost, receiptUnitsPer(line, selectedOrder_), receiptUnitName(line, selectedOrder_), last);
  Nodes costRow{Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                         .children = {Text{.text = cost.costText, .style = {.size = 12}},
                                                      Text{.text = cost.lastText, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}}};
  if (!cost.badge.empty()) {
    // A positive direction is shown in red, a negative one in green and zero in the muted colour.
    const Color badgeTone = cost.direction > 0 ? kRed : cost.direction < 0 ? kGreen : theme.colors.onSurfaceVariant;
    costRow.push_back(Box{.key = Key("gr-line-cost-badge-" + id), .padding = EdgeInsets::symmetric(8, 2), .color = badgeTone.withOpacity(0.12),
                          .radius = BorderRadius::all(10), .child = Text{.text = cost.badge, .style = {.size = 11, .weight = 600, .color = badgeTone}}});
  }
  children.push_back(Row{.key = Key("gr-line-cost-" + id), .gap = 8, .children = std::move(costRow)});
  // The product's policy decides between one batch for the whole line and a list of splits.
  children.push_back(line.receivingPolicy.requiresAllocation ? batchAllocations(context, index) : simpleBatchFields(context, index));
  return Box{.key = Key("gr-line-" + id), .padding = EdgeInsets::all(12), .color = dark ? Color::rgb(0x0F172A) : theme.colors.background,
             .border = {exceeds ? kRed : theme.dividerColor, 1}, .radius = BorderRadius::all(10),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(children)}};
}

Node GoodsReceiptFormScreen::itemsSection(BuildContext& context, bool dark) {
  // Stands before the cards are made because it may clear the last costs that they show. New costs
  // arrive later and redraw the page.
  ensureLastCosts();
  const bool direct = mode_ == ReceiptMode::direct;
  Node addButton = Button{.key = "gr-add-product", .label = "Add product", .icon = "add", .variant = ButtonVariant::tonal,
                          .onPressed = [this] { ui::spawnFor(*this, addDirectItem(), "adding a product"); }};
  Nodes children;
  Node trailing;
  if (lines_.empty()) {
    // With no lines yet, the add button stands in the middle of the empty section; once there are
    // lines it moves to the heading beside the count. An order's lines come from the order, so
    // that mode has no such button.
    if (direct) {
      children.push_back(Column{.key = "gr-items-empty", .gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                .children = {Text{.text = "Add products received from the supplier"}, addButton}});
    } else {
      children.push_back(Center{.key = "gr-items-empty", .child = Text{.text = "Select a purchase order to load items"}});
    }
  } else {
    Nodes head;
    if (direct) head.push_back(addButton);
    head.push_back(Text{.key = "gr-items-count", .text = countText(lines_.size(), "item")});
    trailing = Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min, .children = std::move(head)};
    // Both lists bound the loop, since a card needs the line and its text boxes.
    for (std::size_t i = 0; i < lines_.size() && i < fields_.size(); ++i) children.push_back(lineCard(context, i, dark));
  }
  return RfqSection{.key = "gr-section-items", .title = direct ? "Products Received" : "Items to Receive", .icon = "inventory", .dark = dark,
                    .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                    .children = std::move(children)},
                    .trailing = std::move(trailing)};
}

Node GoodsReceiptFormScreen::shippingSection(bool dark) {
  // These texts live in their controllers alone and header() reads them from there, so a change
  // has only to mark the draft.
  auto changed = [this](const std::string&) { markDraftChanged(); };
  Node carrier = TextField{.key = "gr-carrier", .controller = &carrier_, .label = "Carrier", .onChanged = changed};
  Node tracking = TextField{.key = "gr-tracking", .controller = &tracking_, .label = "Tracking Number", .onChanged = changed};
  Node pair = LayoutBuilder{.builder = [carrier, tracking](BuildContext&, const Constraints& c) -> Node {
    // The two fields share a row from 480 wide and are stacked below that.
    if (c.maxWidth >= 480) return Row{.gap = 10, .children = {Expanded{.child = carrier}, Expanded{.child = tracking}}};
    return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = {carrier, tracking}};
  }};
  return RfqSection{.key = "gr-section-shipping", .title = "Shipping Information", .icon = "local_shipping", .dark = dark,
                    .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                    .children = {TextField{.key = "gr-delivery-note", .controller = &deliveryNote_, .label = "Delivery Note Number",
                                                           .onChanged = changed},
                                                 TextField{.key = "gr-bill-of-lading", .controller = &billOfLading_, .label = "Bill of Lading",
                                                           .onChanged = changed},
                                                 pair}}};
}

Node GoodsReceiptFormScreen::notesSection(bool dark) {
  return RfqSection{.key = "gr-section-notes", .title = "Notes", .icon = "notes", .dark = dark,
                    .child = TextField{.key = "gr-notes", .controller = &notes_, .label = "Notes", .multiline = true, .minLines = 3, .maxLines = 3,
                                       .onChanged = [this](const std::string&) { markDraftChanged(); }}};
}

Node GoodsReceiptFormScreen::bottomBar(BuildContext& context) {
  const Theme& theme = context.theme();
  // Added up from the lines at each drawing, so the bar follows the typing. A box that does not
  // read counts as 0 here too.
  const ReceiptTotals totals = receiptTotals(lines_);
  auto figure = [&theme](const char* key, const char* label, double value, std::optional<Color> colour) -> Node {
    return Column{.key = Key(key), .gap = 2, .mainAxisSize = MainAxisSize::min,
                  .children = {Text{.text = label, .style = {.size = 11, .color = theme.colors.onSurfaceVariant}},
                               Text{.text = formatQuantity(value), .style = {.size = 15, .weight = 700, .color = colour.value_or(theme.colors.onSurface)}}}};
  };
  Node sums = Wrap{.spacing = 20, .runSpacing = 6,
                   .children = {figure("gr-total-received", "Received", totals.received, std::nullopt),
                                figure("gr-total-damaged", "Damaged", totals.damaged, kRed),
                                figure("gr-total-rejected", "Rejected", totals.rejected, kRed),
                                figure("gr-total-accepted", "Accepted", totals.accepted, kGreen)}};
  // Cancel and Save are both disabled during a save, so the form cannot be left by its own button
  // while the answer is awaited.
  const bool enabled = !saving_;
  Node cancel = Button{.key = "gr-cancel", .label = "Cancel", .variant = ButtonVariant::outlined, .onPressed = [this] { goBack(); },
                       .enabled = enabled, .minHeight = 44.0};
  Node primary = Button{.key = "gr-save", .label = correcting() ? "Save correction" : "Create Receipt", .icon = "check",
                        .onPressed = [this] { ui::spawnFor(*this, save(), "saving a goods receipt"); }, .enabled = enabled, .loading = saving_,
                        .minHeight = 44.0};
  Node actions = Row{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = {cancel, primary}};
  return Box{.key = "gr-bottom-bar", .padding = EdgeInsets::symmetric(16, 10), .color = theme.colors.surface, .border = {theme.dividerColor, 1},
             .child = LayoutBuilder{.builder = [sums, actions](BuildContext&, const Constraints& c) -> Node {
               // Below 640 the buttons go under the figures, aligned to the right, so the figures
               // keep the full width.
               if (c.maxWidth < 640) {
                 return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                               .children = {sums, Align{.alignment = alignment::centerRight, .child = actions}}};
               }
               return Row{.gap = 16, .children = {Expanded{.child = sums}, actions}};
             }}};
}

// Draws the skeleton while loading and the sections with the bottom bar afterwards. Without the
// bar there is no Save button during loading, and save() refuses to run then as well.
Node GoodsReceiptFormScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const bool dark = theme.isDark();
  Nodes children{AppBar{.title = correcting() ? "Correct Goods Receipt" : "New Goods Receipt",
                        .leading = IconButton{.key = "gr-back", .icon = "arrow_back", .onPressed = [this] { goBack(); }, .enabled = !saving_, .tooltip = "Back"}}};
  if (loading_) {
    children.push_back(Expanded{.child = SkeletonScreen{.showHeader = true, .statCount = 0, .rowCount = 4}});
  } else {
    Nodes sections{basicSection(context, dark)};
    // Keyed, so that the banner changing leaves the sections after it (and the field being typed in)
    // as they are. A correction keeps no draft, and has no banner.
    if (!correcting()) sections.push_back(Box{.key = "gr-draft-place", .child = draftBanner(context, dark)});
    sections.push_back(itemsSection(context, dark));
    sections.push_back(shippingSection(dark));
    sections.push_back(notesSection(dark));
    children.push_back(Expanded{.child = Scroll{.key = "gr-form", .padding = EdgeInsets::all(16),
                                                .child = Center{.child = Box{.maxWidth = 1100,
                                                                             .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                             .mainAxisSize = MainAxisSize::min,
                                                                                             .children = std::move(sections)}}}}});
    children.push_back(bottomBar(context));
  }
  Node page = Box{.color = theme.colors.background, .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(children)}};
  // The back action asks as the back arrow does; the form leaves by itself when allowed.
  return heldWhileSaving(saving_, std::move(page), [this] { return leaveByBack(); });
}

// Always answers false, because the form navigates by itself once leaving is allowed. Answering
// true would let the back action close a page as well, on top of the one closed here.
async::Task<bool> GoodsReceiptFormScreen::leaveByBack() {
  const auto alive = lifetime();
  const bool mayLeave = co_await confirmDraftExit();
  if (alive.alive() && mayLeave) navigateBack();
  // The form has left by itself, or stays.
  co_return false;
}
