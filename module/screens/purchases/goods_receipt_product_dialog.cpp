/*
 * Runs the dialog that builds one direct receipt line and returns it to the awaiting caller, or
 * none when the user cancels. The view keeps what is typed in its text controllers and a few plain
 * fields; entry() gathers them into one DirectLineEntry, which feeds both the field messages in
 * build and the checks in addLine. Picking or creating a product swaps in a new product list,
 * selects by id and fills the price fields. Closing the popup with a line as its value is what
 * completes the caller's wait.
 */
#include "screens/purchases/goods_receipt_product_dialog.hpp"

#include <algorithm>

#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/local_time.hpp"
#include "screens/purchases/purchase_order_lines.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/number_entry.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

namespace {

using namespace ui;

// Empty or unreadable text counts as 0.
double countOf(const std::string& text) { return readTypedNumber(text).value_or(0); }

using tones::kRed;

}  // namespace

namespace {

// Holds the unsaved entry while the dialog is open. The parent receives a picked product through
// onPicked and the finished line through the popup's result; the rest stays local and is lost on
// cancel.
class GoodsReceiptProductDialogView final : public StatefulViewOf<GoodsReceiptProductDialog> {
 public:
  // A missing list becomes an empty one, because chosen, pick and create dereference products_
  // without a null check. The props' list is read here only; later additions live in this view's
  // own list.
  void initState() override { products_ = props().products ? props().products : std::make_shared<const std::vector<Product>>(); }

  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    // Messages stay hidden until a first press of "Add line" fails. From then on they are worked
    // out afresh on each build, so a corrected field loses its message at the next rebuild.
    const auto errors = showErrors_ ? directLineFieldErrors(entry()) : std::vector<std::pair<std::string, std::string>>{};
    // An empty string stands for a field that passes. The names asked for must match those
    // directLineFieldErrors uses, or the message never shows.
    auto errorOf = [&errors](const char* field) {
      for (const auto& [name, message] : errors) {
        if (name == field) return message;
      }
      return std::string();
    };
    // Null until a product is selected. The field below gets its own copy, since this pointer
    // leads into products_, which a later pick replaces.
    const Product* product = chosen();
    // The key joins the product id and version_, so it changes even when the same product is
    // chosen again: picking product 12 twice gives "gr-product-field-12-1", then
    // "gr-product-field-12-2". Without the version the second pick would keep the old key.
    Node field = view<PurchaseProductFieldView>(
        PurchaseProductField{.name = "gr-product",
                             .products = products_,
                             .product = product ? std::optional<Product>(*product) : std::nullopt,
                             .onProductSelected = [this](const Product& picked) { pick(picked); },
                             .onQuickCreate = [this] { ui::spawnFor(*this, create(), "creating a product"); },
                             .selectionMode = "all",
                             .productsLoaded = props().catalogueComplete,
                             .fetchPage = props().fetchPage,
                             .showErrors = showErrors_},
        Key("gr-product-field-" + std::to_string(productId_.value_or(0)) + "-" + std::to_string(version_)));
    Nodes children{field};
    // Only the rejected field rebuilds the dialog on typing, because its count decides whether the
    // reason dropdown below exists.
    children.push_back(Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                           .children = {Expanded{.child = TextField{.key = "gr-add-received", .controller = &received_, .label = "Quantity Received *",
                                                                    .error = errorOf("received"), .filters = {numberEntryFilter()}}},
                                        Expanded{.child = TextField{.key = "gr-add-damaged", .controller = &damaged_, .label = "Damaged",
                                                                    .error = errorOf("damaged"), .filters = {numberEntryFilter()}}},
                                        Expanded{.child = TextField{.key = "gr-add-rejected", .controller = &rejected_, .label = "Rejected",
                                                                    .error = errorOf("rejected"),
                                                                    .filters = {numberEntryFilter()}, .onChanged = [this](const std::string&) { setState(); }}}}});
    // Empty or unreadable text counts as 0 and hides the dropdown. Hiding it does not clear
    // reason_, so a count of 2, then 0, then 2 again shows the reason chosen first.
    if (countOf(rejected_.text()) > 0) {
      std::vector<DropdownOption> reasons;
      for (const auto& reason : receiptRejectReasons()) reasons.push_back({.value = std::string(reason.code), .label = reason.label});
      children.push_back(Dropdown{.key = "gr-add-reason", .value = reason_.empty() ? std::nullopt : std::optional<std::string>(reason_),
                                  .options = std::move(reasons),
                                  .onChanged = [this](const std::optional<std::string>& value) { setState([&] { reason_ = value.value_or(""); }); },
                                  .label = "Reject reason *", .hint = "Select a reason", .error = errorOf("reason")});
    }
    children.push_back(TextField{.key = "gr-add-cost", .controller = &cost_, .label = "Unit Cost *", .error = errorOf("cost"), .filters = {numberEntryFilter()}});
    Node selling = TextField{.key = "gr-add-selling", .controller = &selling_, .label = "Selling Price", .hint = "Optional", .error = errorOf("selling"), .filters = {numberEntryFilter()}};
    Node wholesale =
        TextField{.key = "gr-add-wholesale", .controller = &wholesale_, .label = "Wholesale Price", .hint = "Optional", .error = errorOf("wholesale"), .filters = {numberEntryFilter()}};
    // The two fields are captured by value because the builder outlives this function's locals. At
    // 520 or wider they share a row; below that they stack.
    children.push_back(LayoutBuilder{.builder = [selling, wholesale](BuildContext&, const Constraints& c) -> Node {
      if (c.maxWidth >= 520) return Row{.gap = 10, .children = {Expanded{.child = selling}, Expanded{.child = wholesale}}};
      return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = {selling, wholesale}};
    }});
    children.push_back(Switch{.key = "gr-add-update-price", .value = updatePrice_,
                              .onChanged = [this](bool on) { setState([&] { updatePrice_ = on; }); }, .label = "Update catalogue price"});
    children.push_back(Text{.text = "When enabled, the entered cost and selling price become the active product prices after receiving.",
                            .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
    children.push_back(Text{.text = "Receiving details", .style = {.size = 14, .weight = 600}});
    children.push_back(TextField{.key = "gr-add-batch", .controller = &batch_, .label = "Batch Number", .hint = "Optional"});
    Node made = dateButton("gr-add-made", "Manufacture Date", made_, false, theme);
    Node expires = dateButton("gr-add-expiry", "Expiry Date", expiry_, true, theme);
    children.push_back(LayoutBuilder{.builder = [made, expires](BuildContext&, const Constraints& c) -> Node {
      if (c.maxWidth >= 520) return Row{.gap = 10, .children = {Expanded{.child = made}, Expanded{.child = expires}}};
      return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = {made, expires}};
    }});
    children.push_back(Switch{.key = "gr-add-multiple", .value = multiple_,
                              .onChanged = [this](bool on) { setState([&] { multiple_ = on; }); },
                              .label = "Receive this line into multiple batches"});
    children.push_back(Text{.text = "Turn this on only when the same product is being received under more than one batch number.",
                            .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
    // The unit is shown for information only; a product without a unit, or with an empty symbol,
    // gets the fallback text.
    if (product) {
      const std::string symbol = product->unit ? product->unit->symbol : std::string();
      children.push_back(Text{.key = "gr-add-unit", .text = symbol.empty() ? std::string("Unit will follow the product setup") : "Unit: " + symbol,
                              .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
    }
    // The fields scroll under a fixed title and actions, so "Add line" stays in reach on a short window.
    Node content = SizedBox{.width = 560,
                            .child = Box{.maxHeight = 440,
                                         .child = Scroll{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                         .mainAxisSize = MainAxisSize::min, .children = std::move(children)}}}};
    Node dialog = AlertDialog{.title = "Add Product Receipt", .content = content,
                       .actions = {Button{.key = "gr-add-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [this] { closePopup(this->context()); }},
                                   Button{.key = "gr-add-line", .label = "Add line", .icon = "add", .onPressed = [this] { addLine(); }}}};
    // Escape takes the same path as Cancel: the popup closes without a value, so the caller gets
    // none.
    return escapeCancels(std::move(dialog), false, [this] { closePopup(this->context()); });
  }

 private:
  // A snapshot of the dialog with numbers still as typed text; parsing is left to the functions
  // that check it and build the line.
  DirectLineEntry entry() const {
    return DirectLineEntry{.received = received_.text(), .damaged = damaged_.text(), .rejected = rejected_.text(), .rejectReason = reason_,
                           .unitCost = cost_.text(), .sellingPrice = selling_.text(), .wholesalePrice = wholesale_.text(),
                           .batchNumber = batch_.text(), .manufactureDate = made_, .expiryDate = expiry_,
                           .updateCataloguePrice = updatePrice_, .multipleBatches = multiple_};
  }

  // The pointer is valid only until products_ is replaced, so it must not be kept across a pick, a
  // create or a suspension. The early return matters: an empty productId_ would otherwise equal
  // the empty id of a product that has none.
  const Product* chosen() const {
    if (!productId_) return nullptr;
    for (const auto& product : *products_) {
      if (product.id == productId_) return &product;
    }
    return nullptr;
  }

  // The expiry flag only tells pickDate which of the two dates to set; the text shown comes from
  // value, with a muted "Optional" while it is empty.
  Node dateButton(const char* key, const char* label, const std::optional<Date>& value, bool expiry, const Theme& theme) {
    const Color muted = theme.colors.onSurfaceVariant;
    return Tappable{.key = key, .onTap = [this, expiry] { ui::spawnFor(*this, pickDate(expiry), "picking a date"); },
                    .child = Box{.padding = EdgeInsets::symmetric(12, 10), .border = {theme.dividerColor, 1}, .radius = BorderRadius::all(8),
                                 .child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                 .children = {Text{.text = label, .style = {.size = 11, .color = muted}},
                                                              Text{.text = value ? formatReceiptDate(*value) : std::string("Optional"),
                                                                   .style = {.size = 14, .color = value ? theme.colors.onSurface : muted}}}}}};
  }

  // Manufacture dates run from 1970 to today, expiry dates from today to 3650 days ahead. On 10
  // March 2026 that lets an expiry reach 7 March 2036, a few days short of ten years.
  async::Task<void> pickDate(bool expiry) {
    // Taken before the wait, since the dialog may be gone when the picker answers and its members
    // could then no longer be touched.
    const auto alive = lifetime();
    const Date today = localDateOf(wallClockNow());
    const std::optional<Date>& current = expiry ? expiry_ : made_;
    DatePickerOptions options{.initial = current.value_or(today),
                              .first = expiry ? today : Date{std::chrono::year{1970}, std::chrono::January, std::chrono::day{1}},
                              .last = expiry ? localDateOf(wallClockNow() + std::chrono::hours(24 * 3650)) : today};
    const std::optional<Date> picked = co_await showDatePicker(context(), options);
    // A picker closed without a choice leaves the earlier date in place.
    if (!alive.alive() || !picked) co_return;
    setState([&] { (expiry ? expiry_ : made_) = picked; });
  }

  // Without replace, only blank fields are filled (spaces count as blank): a typed cost of "9"
  // stays, an empty one takes the product's. The cost is written even when it is 0, while a
  // selling or wholesale price must be above 0 to be written.
  void fillPrices(const Product& product, bool replace) {
    if (replace || trimText(cost_.text()).empty()) cost_.setText(formatPurchaseCost(product.costPrice));
    if ((replace || trimText(selling_.text()).empty()) && product.sellingPrice > 0) selling_.setText(formatPurchaseCost(product.sellingPrice));
    if ((replace || trimText(wholesale_.text()).empty()) && product.wholesalePrice && *product.wholesalePrice > 0) {
      wholesale_.setText(formatPurchaseCost(*product.wholesalePrice));
    }
  }

  // Selection works by id, so a product without one is ignored.
  void pick(const Product& product) {
    if (!product.id) return;
    if (props().onPicked) props().onPicked(product);
    setState([&] {
      // The picked product may come from a fetched page and not be in the list yet. It must be
      // merged in before it is selected, or chosen() would find nothing and addLine would refuse
      // the line.
      products_ = std::make_shared<const std::vector<Product>>(sortProductsByName(mergeProductCache(*products_, {product})));
      productId_ = product.id;
      ++version_;
      fillPrices(product, false);
    });
  }

  async::Task<void> create() {
    const auto alive = lifetime();
    // A local copy keeps the callback alive in the coroutine's frame even if the dialog closes
    // while the product is being created.
    auto quickCreate = props().quickCreate;
    if (!quickCreate) co_return;
    const std::optional<Product> created = co_await quickCreate();
    if (!alive.alive() || !created || !created->id) co_return;
    // The new product goes first and any entry with its id is dropped, so the id stays unique.
    // Unlike a pick, this does not sort the list again.
    setState([&] {
      std::vector<Product> products{*created};
      for (const auto& product : *products_) {
        if (product.id != created->id) products.push_back(product);
      }
      products_ = std::make_shared<const std::vector<Product>>(std::move(products));
      productId_ = created->id;
      ++version_;
      // Replaces typed prices too, unlike a pick.
      fillPrices(*created, true);
    });
  }

  // Checks run in order: the fields, then the product, then the line as a whole. The first two
  // turn on the messages in the form; the last has no field to point at, so it shows a snack bar.
  // The dialog stays open in all three cases.
  void addLine() {
    if (!directLineFieldErrors(entry()).empty()) {
      setState([&] { showErrors_ = true; });
      return;
    }
    const Product* product = chosen();
    if (!product || !product->id) {
      setState([&] { showErrors_ = true; });
      return;
    }
    // Called only after the field checks pass, which directReceiptLine relies on.
    DirectLineResult result = directReceiptLine(*product, entry());
    if (!result.line) {
      SnackBar bar = AppSnackBar::build(AppSnackBarType::error, result.message);
      bar.background = kRed;
      showSnackBar(context(), bar);
      return;
    }
    closePopup(context(), *result.line);
  }

  // Never null after initState. The vector is not edited in place; changes swap in a new one.
  std::shared_ptr<const std::vector<Product>> products_;
  // An id and not a pointer, so the selection survives a swap of the list.
  std::optional<std::int64_t> productId_;
  // Raised on each pick and create to give the product field a new key.
  int version_ = 0;
  TextController received_{"1"};
  TextController damaged_{"0"};
  TextController rejected_{"0"};
  TextController cost_;
  TextController selling_;
  TextController wholesale_;
  TextController batch_;
  std::string reason_;
  std::optional<Date> made_;
  std::optional<Date> expiry_;
  bool updatePrice_ = true;
  bool multiple_ = false;
  // Set by the first refused attempt and not reset while the dialog lives.
  bool showErrors_ = false;
};

}  // namespace

// Resolves when the popup closes. The props are taken by value and copied into the builder, so
// they do not depend on the caller's copy.
async::Task<std::optional<ReceiptLine>> showGoodsReceiptProductDialog(BuildContext& context, GoodsReceiptProductDialog dialog) {
  // A tap outside does not close the dialog, so a half-typed entry is not lost by accident.
  DialogOptions options{.barrierDismissible = false, .maxWidth = 600};
  OverlayBuilder builder = [dialog](BuildContext&) -> Node { return view<GoodsReceiptProductDialogView>(dialog); };
  std::optional<ReceiptLine> line = co_await showDialog<ReceiptLine>(context, options, std::move(builder));
  co_return line;
}
