/*
 * Shows the dialogs for working with price lists: forms for a list and for one price entry, search
 * pickers, filters, a list switcher, bulk apply, percentage adjustment and a question with several
 * answers. The functions at the end pack their arguments into props, open a view over them and
 * wait for the value that view gives to `closePopup`. The two forms save while still open: they
 * check their fields, hand a payload to the caller's handler and close with true once it reports
 * no failure. The other dialogs save nothing; they give back a choice for the caller to act on.
 * Edits live in the view's own fields, and a coroutine that resumes after a wait tests its
 * lifetime token before touching them.
 */
#include "screens/products/price_list_dialogs.hpp"

#include <algorithm>
#include <chrono>

#include "async/coordination.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/purchases/supplier.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "screens/shared/number_entry.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/local_today.hpp"
#include "ui/lists.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

using json = nlohmann::json;
using namespace ui;

namespace {

// Serves both as the starting date of a new price and as the base of the date picker's upper
// limit, so the two agree on what today is.
Date todayDate() { return localDateOf(currentTimestamp()); }

// A title, an optional second line and a switch. The text is `Expanded`, so it takes the width
// left over and pushes the switch to the end of the row. The switch keeps no state of its own: it
// shows `value`, and `onChanged` has to store the new value and rebuild, which is why the callers
// wrap their assignment in `setState`.
Node switchLine(const std::string& key, const std::string& title, const std::string& subtitle, bool value,
                std::function<void(bool)> onChanged) {
  Nodes text{Text{.text = title, .style = {.weight = 600}}};
  // The second line is left out when there is no subtitle, so the title does not sit above an
  // empty row.
  if (!subtitle.empty()) text.push_back(Text{.text = subtitle, .style = {.size = 12}});
  return Row{.gap = 12,
             .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(text)}},
                          Switch{.key = Key(key), .value = value, .onChanged = std::move(onChanged)}}};
}

// A form that hands its payload to the page's handler: while the handler saves, the form shows it is
// saving; it closes with true when the save went through, else shows the failure after `failurePrefix`
// and may be sent again.
template <typename Props>
class PriceFormView : public StatefulViewOf<Props> {
 protected:
  // Runs one save from start to finish. The arguments are taken by value because they must live in
  // the coroutine's frame while the handler is awaited; a reference to the caller's data could be
  // gone by then. Callers test `saving_` first, since this method does not refuse a second call
  // itself.
  async::Task<void> sendPayload(PriceFormSubmit handler, json payload, std::string failurePrefix) {
    // A local of the coroutine, so the hold spans the whole wait for the handler and ends on
    // whichever return is taken. The base class depends on `Props`, so its members have to be
    // reached through `this->` here.
    const ui::PopupHold heldOpen(this->context());
    // Taken before the wait, while the view certainly exists. Afterwards this local token is what
    // can be read without touching the view.
    const auto alive = this->lifetime();
    this->setState([&] { saving_ = true; });
    // The handler answers with the text of a failure, or with none when the save went through.
    const std::optional<std::string> failure = co_await handler(std::move(payload));
    // The view went away during the wait, so neither its state nor its context may be used any
    // more.
    if (!alive) co_return;
    if (!failure) {
      // `saving_` stays true on this path, so Save and Cancel remain disabled while the popup
      // closes and a late press cannot send the payload again.
      closePopup(this->context(), true);
      co_return;
    }
    // Enables the buttons again before the message is shown. The typed text is untouched, because
    // it lives in the controllers, so the user can correct it and send once more.
    this->setState([&] { saving_ = false; });
    AppSnackBar::showError(this->context(), failurePrefix + *failure);
  }

  // True from the moment a payload is handed over until a failure comes back. The derived forms
  // read it twice: `build` disables the buttons with it, and `submit` returns early on it, which
  // also covers Enter, a path that does not go through a button.
  bool saving_ = false;
};

// ---- the list form ----

struct ListFormProps {
  // The list to edit, or none to create a new one. It decides the title and what `initState` puts
  // into the fields.
  std::optional<ProductPriceList> list;
  // Receives the payload that `checkPriceListForm` built; the form does not send anything by
  // itself.
  PriceFormSubmit submit;
};

// The form for a price list's own details, not for the prices in it. `initState` fills the fields,
// `submit` checks them, and `sendPayload` of the base saves them. Errors found by the check are
// kept in `check_` and drawn by the next build.
class PriceListFormDialog final : public PriceFormView<ListFormProps> {
 public:
  Node build(BuildContext& context) override {
    const bool editing = props().list.has_value();
    // The values here have to match those `initState` lets through, or the dropdown would hold a
    // purpose that none of its options shows.
    std::vector<DropdownOption> purposes{{.value = "mixed", .label = "Global selling and purchase costs"},
                                         {.value = "selling", .label = "Global selling prices"},
                                         {.value = "purchasing", .label = "Supplier purchase costs"}};
    Node fields = Column{
        .gap = 12,
        .crossAxisAlignment = CrossAxisAlignment::stretch,
        .mainAxisSize = MainAxisSize::min,
        .children = {
            TextField{.key = "price-list-name", .controller = &name_, .label = "Name", .error = check_.nameError,
                      .autofocus = true, .action = TextInputAction::next},
            Dropdown{.key = "price-list-purpose", .value = purpose_, .options = purposes,
                     .onChanged = [this](const std::optional<std::string>& value) {
                       // A change without a value is ignored, so `purpose_` keeps naming one of
                       // the three options.
                       if (value) setState([&] { purpose_ = *value; });
                     },
                     .label = "Purpose"},
            TextField{.key = "price-list-currency", .controller = &currency_, .label = "Currency", .error = check_.currencyError,
                      .onChanged = [this](const std::string& text) {
                        // Turns the currency into capitals while it is typed: after "us" becomes
                        // "US", a further "d" gives "USd", which is rewritten as "USD".
                        std::string upper = text;
                        // The character is taken as unsigned because `std::toupper` is undefined
                        // for negative values, which a plain `char` can hold for bytes outside
                        // ASCII.
                        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
                        // The text is written back only when it differs. Text already in capitals
                        // is left alone, so a change reported by this very write would end here
                        // instead of going round again.
                        if (upper != text) currency_.setText(upper);
                      }},
            TextField{.key = "price-list-description", .controller = &description_, .label = "Description", .multiline = true,
                      .minLines = 1, .maxLines = 3},
            TextField{.key = "price-list-notes", .controller = &notes_, .label = "Internal notes", .multiline = true, .minLines = 1,
                      .maxLines = 3},
            switchLine("price-list-default", "Default price list", "", isDefault_, [this](bool on) { setState([&] { isDefault_ = on; }); }),
            switchLine("price-list-active", "Active", "", isActive_, [this](bool on) { setState([&] { isActive_ = on; }); }),
        }};
    // Save, and Enter in a one-line field: `submit` ignores either while the list is being saved.
    const auto save = [this] { spawnFor(*this, submit(), "price list save"); };
    // The callbacks capture `this` and ask for the context when pressed, not the `context`
    // reference given to this build. Cancel is disabled during a save too, so the form stays to
    // report the outcome.
    Nodes actions{Button{.key = "price-list-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context(), false); }, .enabled = !saving_},
                  Button{.key = "price-list-save", .label = "Save", .onPressed = save, .enabled = !saving_, .loading = saving_}};
    return Dialog{.child = formDialogBody(context, "sell", editing ? "Edit price list" : "New price list", std::move(fields),
                                          std::move(actions), std::nullopt, save)};
  }

 protected:
  // Copies the list into the form's own fields, so edits stay local until they are submitted. A
  // new list takes the formatter's currency code and otherwise keeps the defaults of the members
  // below: selling, active and not the default list.
  void initState() override {
    if (const auto& list = props().list) {
      name_.setText(list->name);
      purpose_ = list->purpose.empty() ? "mixed" : list->purpose;
      // A purpose outside the known ones falls back to "mixed" so that the dropdown has an option
      // to show. A list stored with, say, "other" opens as global selling and purchase costs, and
      // saving it sends "mixed".
      if (purpose_ != "selling" && purpose_ != "purchasing") purpose_ = "mixed";
      currency_.setText(list->currency);
      description_.setText(list->description);
      notes_.setText(list->notes);
      isDefault_ = list->isDefault;
      isActive_ = list->isActive;
    } else {
      currency_.setText(PriceFormatter::currencyCode());
    }
  }

 private:
  // Both Save and Enter end up here. It goes from the raw field texts to a check, and from the
  // check either back to the form with errors or on to `sendPayload`.
  async::Task<void> submit() {
    // Enter can still arrive while a save is running, when the button is already disabled; this
    // keeps the payload from being sent twice.
    if (saving_) co_return;
    const PriceListFormInput input{.name = name_.text(),
                                   .purpose = purpose_,
                                   .currency = currency_.text(),
                                   .description = description_.text(),
                                   .notes = notes_.text(),
                                   .isDefault = isDefault_,
                                   .isActive = isActive_};
    PriceListFormCheck check = checkPriceListForm(input);
    // Stored when the check passes as well, which clears errors left from an earlier attempt. It
    // is a copy, because the payload is still moved out of the local `check` below.
    setState([&] { check_ = check; });
    // No payload means the check refused the input; the state just set makes the form show which
    // field is at fault.
    if (!check.payload) co_return;
    // The list form puts nothing before the failure, so the handler's text is shown as it came.
    const std::string noPrefix;
    co_await sendPayload(props().submit, std::move(*check.payload), noPrefix);
  }

  // The controllers own the typed text, so a rebuild, such as the one a switch causes, does not
  // lose it.
  TextController name_, currency_, description_, notes_;
  // The purpose a new list starts with; when a list is edited, `initState` replaces it.
  std::string purpose_ = "selling";
  bool isDefault_ = false;
  bool isActive_ = true;
  // Result of the last submit. Before the first one it is default-built, and `build` reads the
  // name and currency errors from it.
  PriceListFormCheck check_;
};

// ---- the search pickers ----

struct PickerRow {
  // What the picker displays; the search picker knows nothing else about the object behind the
  // row.
  std::string title, subtitle;
  // The object handed back when the row is tapped. Its type has to be exactly the `T` that
  // `pickOne` is called with, because `std::any_cast` does not convert.
  std::any value;
};
using PickerLoad = std::function<async::Task<std::vector<PickerRow>>(std::string search)>;

// What makes the one picker dialog serve for products and for suppliers alike. `keyPrefix` starts
// the keys of its widgets, so the first product row is "product-picker-row-0" and the first
// supplier row "supplier-picker-row-0".
struct SearchPickerProps {
  std::string keyPrefix, title, searchLabel, emptyText;
  // Called with the search text for the first load and again for later searches. It reports a
  // failure by throwing a `std::exception`, whose text takes the place of the rows.
  PickerLoad load;
};

// Width of the picker's content. From 1200 up it is 560; below that it is the screen less 48, kept
// between 280 and 560. A screen of 400 gives 352, one of 300 gives 280 instead of 252, and one of
// 800 gives 560 instead of 752.
double pickerWidth(BuildContext& context) {
  const double width = context.metrics().size.width;
  if (width >= 1200) return 560;
  return std::clamp(width - 48, 280.0, 560.0);
}

// 48% of the screen's height, kept between 240 and 420: 600 gives 288, 400 gives 240 instead of
// 192, and 1000 gives 420 instead of 480. The height is fixed whatever is inside, so the dialog
// does not jump between spinner, message and rows.
double pickerListHeight(BuildContext& context) { return std::clamp(context.metrics().size.height * 0.48, 240.0, 420.0); }

// The first page of what matches the search, again 300 ms after the last keystroke; only the latest
// load's answer is shown.
class SearchPickerDialog final : public StatefulViewOf<SearchPickerProps> {
 public:
  // The order of the cases matters. `rows_` still holds the previous answer while a new search
  // runs, so loading is tested first, and an error comes before the empty text because a failed
  // load leaves no rows either.
  Node build(BuildContext& context) override {
    const std::string& prefix = props().keyPrefix;
    Node results;
    if (loading_) {
      results = Center{.child = CircularProgress{}};
    } else if (error_) {
      results = Center{.child = Text{.key = Key(prefix + "-error"), .text = *error_, .align = TextAlign::center}};
    } else if (rows_.empty()) {
      results = Center{.child = Text{.key = Key(prefix + "-empty"), .text = props().emptyText}};
    } else {
      const int count = static_cast<int>(rows_.size());
      // Rows are built by index on demand, with the count and the items both coming from `rows_`.
      // `load` replaces `rows_` within `setState`, so a rebuild brings the count back in step. The
      // prefix is captured as a copy, because the local name is a reference into the props.
      results = LazyList{.key = Key(prefix + "-rows"),
                         .itemCount = count,
                         .itemBuilder = [this, prefix](BuildContext& c, int index) -> Node {
                           const PickerRow& row = rows_[static_cast<std::size_t>(index)];
                           Node body = Box{.padding = EdgeInsets::symmetric(12, 10),
                                           .child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                           .children = {Text{.text = row.title, .style = {.weight = 600}, .maxLines = 1},
                                                                        Text{.text = row.subtitle,
                                                                             .style = {.size = 12, .color = c.theme().colors.onSurfaceVariant},
                                                                             .maxLines = 1}}}};
                           // A tap closes the picker with the row's object, already held in a
                           // `std::any`, and `pickOne` unpacks it. The row is looked up by index
                           // at the moment of the tap.
                           return Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                         .children = {Tappable{.key = Key(prefix + "-row-" + std::to_string(index)),
                                                               .onTap = [this, index] { closePopup(this->context(), rows_[static_cast<std::size_t>(index)].value); },
                                                               .label = row.title,
                                                               .child = std::move(body)},
                                                      Divider{}}};
                         },
                         .estimatedExtent = 58};
    }
    Node content = SizedBox{.width = pickerWidth(context),
                            .child = Column{.gap = 12,
                                            .crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .mainAxisSize = MainAxisSize::min,
                                            .children = {TextField{.key = Key(prefix + "-search"), .controller = &search_,
                                                                   .label = props().searchLabel, .prefixIcon = "search",
                                                                   .autofocus = true,
                                                                   .onChanged = [this](const std::string&) { onChanged(); }},
                                                         SizedBox{.height = pickerListHeight(context), .child = std::move(results)}}}};
    return Dialog{.child = dialogBody(12, {Text{.text = props().title, .style = context.theme().text.titleMedium.merge({.weight = 700})},
                                           std::move(content),
                                           Row{.mainAxisAlignment = MainAxisAlignment::end,
                                               .children = {Button{.key = Key(prefix + "-cancel"), .label = "Cancel",
                                                                   .variant = ButtonVariant::text,
                                                                   .onPressed = [this] { closePopup(this->context()); }}}}})};
  }

 protected:
  // The first load starts at once, without the typing delay, so the picker opens with rows to
  // choose from before anything is typed.
  void initState() override { spawnFor(*this, load(""), "picker load"); }
  // Drops a search still waiting for its delay, since there is no longer a picker to show it. The
  // delayed callback tests the lifetime token as well.
  void dispose() override { delay_.cancel(); }

 private:
  // Each keystroke starts the delay afresh: keys at 0, 100 and 250 ms lead to a single load at
  // about 550 ms. The text is read when the delay runs out, not when the key was pressed, so that
  // load uses the latest text.
  void onChanged() {
    delay_.call([this, alive = lifetime()] {
      if (!alive) return;
      spawnFor(*this, load(search_.text()), "picker load");
    });
  }

  // Loads the rows for one search. Several calls may be waiting at the same time, because a new
  // search does not cancel the one before; an older call finds out after its wait that it has been
  // overtaken and leaves the state alone.
  async::Task<void> load(std::string search) {
    const auto alive = lifetime();
    // This call's number. If "ca" takes 1 and "cable" takes 2, the answer to "ca" finds
    // `generation_` at 2 and is dropped, even when it arrives last.
    const int mine = ++generation_;
    // A copy held for the whole wait. The loaders are lambdas that are coroutines, and their
    // captures live in the lambda object, not in the coroutine's frame, so that object has to
    // outlive the `co_await` below.
    const auto loader = props().load;
    // Clears the old error together with showing the spinner, so a message from an earlier search
    // does not come back with the next rows.
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    // Collected in locals first: whether the view may still be changed is known only after the
    // wait, and success and failure then share one test and one update.
    std::vector<PickerRow> rows;
    std::optional<std::string> failure;
    try {
      rows = co_await loader(std::move(search));
    } catch (const std::exception& e) {
      failure = failureText(e);
    }
    // The token is tested first, since `generation_` is a member and must not be read once the
    // view is gone. An overtaken load also leaves `loading_` alone, because the newer load is
    // still running or has already set it.
    if (!alive || mine != generation_) co_return;
    setState([&] {
      loading_ = false;
      // After a failure `rows` is empty, so the rows of an earlier search do not linger behind the
      // error.
      rows_ = std::move(rows);
      error_ = failure;
    });
  }

  TextController search_;
  async::Debouncer delay_{std::chrono::milliseconds(300)};
  // Number of the load started last; it only goes up.
  int generation_ = 0;
  // True from the start, so a build before the first answer shows the spinner and not the text for
  // no matches.
  bool loading_ = true;
  std::optional<std::string> error_;
  std::vector<PickerRow> rows_;
};

// The row tapped in the picker, none when it was closed without one.
template <typename T>
async::Task<std::optional<T>> pickOne(BuildContext& context, SearchPickerProps props) {
  ResponsiveDialogOptions options{.desktopMaxWidth = 720};
  // The builder owns a copy of the props, so it can run again at a later rebuild without relying
  // on this function's arguments.
  auto builder = [props](BuildContext&) -> Node { return view<SearchPickerDialog>(props); };
  std::any chosen = co_await openResponsiveDialog(context, options, builder);
  // The pointer form of `any_cast` gives null for an empty `any` and for one of another type,
  // where the other form would throw. Closing with Cancel passes no value and so comes out as
  // none.
  if (auto* value = std::any_cast<T>(&chosen)) co_return *value;
  co_return std::nullopt;
}

// ---- the entry form ----

struct ItemFormProps {
  // The price list the entry belongs to; the form sends its id along but does not let the user
  // change it.
  ProductPriceList list;
  // The entry to edit, or none to add one. It sets the title, the starting values and the
  // `editing` flag given to the check.
  std::optional<ProductPriceListItem> item;
  // Shared, because the product picker's loader keeps a copy of its own and may still be waiting
  // for an answer after the form has closed. `purchases` is used the same way for suppliers.
  std::shared_ptr<ProductRepository> products;
  std::shared_ptr<PurchasesRepository> purchases;
  PriceFormSubmit submit;
};

// The order is shared by position: label, key, text controller, field error, starting value and
// submitted price with the same index all mean the same price. Index 1 is the selling price in
// every one of them, so a change in order or number has to be made in all these places together.
constexpr const char* kPriceLabels[] = {"Cost price", "Selling price", "Wholesale price", "Recommended price", "Minimum price",
                                        "Maximum price"};
constexpr const char* kPriceKeys[] = {"price-item-cost", "price-item-selling", "price-item-wholesale", "price-item-recommended",
                                      "price-item-minimum", "price-item-maximum"};

// The form for one product's prices in a list, with an optional supplier and a starting date.
// Product, supplier and date are chosen in popups opened over the form, and each of those waits
// before it writes its result back through `setState`.
class PriceItemFormDialog final : public PriceFormView<ItemFormProps> {
 public:
  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    const bool editing = props().item.has_value();
    // Below 480 the price fields are stacked at full width; from 480 on they are 180 wide each and
    // wrap onto as many lines as they need.
    const bool mobile = context.metrics().size.width < 480;
    Nodes money;
    for (std::size_t i = 0; i < prices_.size(); ++i) {
      // Either stays a default `Node` when the formatter has nothing to put on that side of the
      // amount, as with a currency written before the number.
      Node prefix, suffix;
      if (const std::string p = PriceFormatter::inputPrefix(); !p.empty()) prefix = Text{.text = p};
      if (const std::string s = PriceFormatter::inputSuffix(); !s.empty()) suffix = Text{.text = s};
      Node field = TextField{.key = Key(kPriceKeys[i]), .controller = &prices_[i], .label = kPriceLabels[i],
                             .error = check_.fieldErrors[i], .prefix = prefix, .suffix = suffix,
                             .filters = {numberEntryFilter()}};
      money.push_back(mobile ? std::move(field) : Node(SizedBox{.width = 180.0, .child = std::move(field)}));
    }
    const std::string productValue = product_ ? product_->name + " \u2022 " + product_->sku : std::string("Select product");
    const std::string supplierValue = supplier_ ? supplier_->name + " \u2022 " + supplier_->supplierCode : std::string("Optional");
    // The supplier is optional, so a chosen one can be removed again by a close button in place of
    // the arrow. The product has no such button: it can be replaced but not cleared.
    Node supplierEnd = supplier_ ? Node(IconButton{.key = "price-item-clear-supplier", .icon = "close",
                                                   .onPressed = [this] { setState([&] { supplier_.reset(); }); },
                                                   .tooltip = "Clear supplier", .size = 32})
                                 : Node(Icon{.name = "chevron_right"});
    Nodes fields{
        selectorTile(theme, "price-item-product", "Product *", "inventory_2", productValue,
                     [this] { spawnFor(*this, pickProduct(), "product picker"); }, Icon{.name = "chevron_right"}),
        selectorTile(theme, "price-item-supplier", "Supplier", "local_shipping", supplierValue,
                     [this] { spawnFor(*this, pickSupplier(), "supplier picker"); }, std::move(supplierEnd)),
        mobile ? Node(Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(money)})
               : Node(Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(money)}),
        Row{.children = {Button{.key = "price-item-date", .label = "Effective from " + priceDateText(effectiveFrom_),
                                .icon = "calendar_today", .variant = ButtonVariant::outlined,
                                .onPressed = [this] { spawnFor(*this, pickDate(), "date picker"); }}}},
        TextField{.key = "price-item-notes", .controller = &notes_, .label = "Notes", .multiline = true, .minLines = 1, .maxLines = 3},
        switchLine("price-item-active", "Active price entry", "", isActive_, [this](bool on) { setState([&] { isActive_ = on; }); }),
    };
    // Save, and Enter in a price: `submit` ignores either while the price is being saved.
    const auto save = [this] { spawnFor(*this, submit(), "price save"); };
    Nodes actions{Button{.key = "price-item-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context(), false); }, .enabled = !saving_},
                  Button{.key = "price-item-save", .label = "Save", .onPressed = save, .enabled = !saving_, .loading = saving_}};
    return Dialog{.child = formDialogBody(context, "sell", editing ? "Edit product price" : "Add product price",
                                          Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .mainAxisSize = MainAxisSize::min, .children = std::move(fields)},
                                          std::move(actions), std::nullopt, save)};
  }

 protected:
  // Starts from today and, when an entry is edited, overwrites the defaults with its values. A new
  // entry returns early with no product, no supplier and blank prices.
  void initState() override {
    effectiveFrom_ = todayDate();
    const auto& item = props().item;
    if (!item) return;
    // A partial product put together from what the entry itself carries, which saves a request
    // just to open the form. `build` needs its name and SKU and `submit` its id; the other fields
    // keep their defaults, so this is not a full product to pass on elsewhere.
    Product product;
    product.id = item->productId;
    product.name = item->productName;
    product.sku = item->productSku;
    product.costPrice = item->productCurrentCostPrice;
    product.sellingPrice = item->productCurrentSellingPrice;
    product_ = product;
    // Rebuilt in the same way from the entry. The type and status are fixed values, not facts
    // about this supplier; the form reads back just the id, name and code.
    if (item->supplier) {
      SupplierListItem supplier;
      supplier.id = *item->supplier;
      supplier.name = item->supplierName;
      supplier.supplierCode = item->supplierCode;
      supplier.supplierType = "local";
      supplier.status = "active";
      supplier_ = supplier;
    }
    // Listed in the order of `kPriceLabels`, because the loop below pairs them with the
    // controllers by index.
    const std::optional<double> values[] = {item->costPrice, item->sellingPrice, item->wholesalePrice, item->recommendedSellingPrice,
                                            item->minimumSellingPrice, item->maximumSellingPrice};
    for (std::size_t i = 0; i < prices_.size(); ++i) {
      // A price that is not set leaves its field blank, which keeps it apart from a price of zero.
      prices_[i].setText(values[i] ? fmtTwo(*values[i]) : std::string());
    }
    notes_.setText(item->notes);
    // An entry without a date keeps today's, set at the top.
    if (item->effectiveFrom) effectiveFrom_ = *item->effectiveFrom;
    isActive_ = item->isActive;
  }

 private:
  // With two decimals, as the business writes them.
  static std::string fmtTwo(double value) { return typedNumberText(value, 2); }

  // A tappable box that looks like a field: icon, small label, current value, and `end` at the
  // right. The value's text gets a key of its own derived from the tile's, as in
  // "price-item-product-value".
  static Node selectorTile(const Theme& theme, const char* key, const std::string& label, const char* icon, const std::string& value,
                           std::function<void()> onTap, Node end) {
    return Tappable{.key = Key(key),
                    .onTap = std::move(onTap),
                    .label = label,
                    .radius = BorderRadius::all(14),
                    .child = Box{.padding = EdgeInsets::symmetric(12, 10),
                                 .border = {.color = theme.colors.outline, .width = 1},
                                 .radius = BorderRadius::all(14),
                                 .child = Row{.gap = 12,
                                              .children = {Icon{.name = icon, .color = theme.colors.primary},
                                                           Expanded{.child = Column{
                                                                        .gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                        .children = {Text{.text = label, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}},
                                                                                     Text{.key = Key(std::string(key) + "-value"), .text = value,
                                                                                          .style = {.weight = 600}, .maxLines = 1}}}},
                                                           std::move(end)}}}};
  }

  // Opens the product picker over the form and takes over the tapped product. Closing the picker
  // without a choice keeps the product chosen before.
  async::Task<void> pickProduct() {
    const auto alive = lifetime();
    // The loader captures this copy of the pointer and not `this`, so a search still under way
    // does not depend on the form.
    auto products = props().products;
    SearchPickerProps picker{.keyPrefix = "product-picker",
                             .title = "Select product",
                             .searchLabel = "Search product or barcode",
                             .emptyText = "No products found.",
                             .load = [products](std::string search) -> async::Task<std::vector<PickerRow>> {
                               ProductPageQuery query;
                               query.page = 1;
                               // One page of 30 active products is all the picker shows. A match
                               // beyond the 30th is reached by typing a narrower search, not by
                               // scrolling.
                               query.pageSize = 30;
                               query.isActive = true;
                               // A search of blanks alone counts as no search. Otherwise the text
                               // is sent as typed, not trimmed.
                               if (!trimText(search).empty()) query.search = search;
                               const ProductPage page = co_await products->getProductsPage(query);
                               std::vector<PickerRow> rows;
                               for (const auto& product : page.results) {
                                 // The row shows the selling price, but its value is the whole
                                 // product, so the form has the id, name and SKU without another
                                 // request.
                                 rows.push_back({product.name, PriceFormatter::format(product.sellingPrice), product});
                               }
                               co_return rows;
                             }};
    const std::optional<Product> picked = co_await pickOne<Product>(context(), picker);
    // The form may have closed while the picker was open, so the token is tested before the state
    // is touched. The product loaded by the search replaces the partial one that `initState` may
    // have made.
    if (alive && picked) setState([&] { product_ = picked; });
  }

  // Works like `pickProduct`, with the supplier's code as second line. The rows hold
  // `SupplierListItem`, the type `pickOne` is asked for below.
  async::Task<void> pickSupplier() {
    const auto alive = lifetime();
    auto purchases = props().purchases;
    SearchPickerProps picker{.keyPrefix = "supplier-picker",
                             .title = "Select supplier",
                             .searchLabel = "Search supplier",
                             .emptyText = "No suppliers found.",
                             .load = [purchases](std::string search) -> async::Task<std::vector<PickerRow>> {
                               SuppliersQuery query;
                               query.page = 1;
                               query.pageSize = 30;
                               // Offers active suppliers alone. An entry that already names
                               // another supplier still shows it, since `initState` takes it from
                               // the entry and not from this query.
                               query.status = "active";
                               if (!trimText(search).empty()) query.search = search;
                               const std::vector<SupplierListItem> suppliers = co_await purchases->getSuppliers(query);
                               std::vector<PickerRow> rows;
                               for (const auto& supplier : suppliers) rows.push_back({supplier.name, supplier.supplierCode, supplier});
                               co_return rows;
                             }};
    const std::optional<SupplierListItem> picked = co_await pickOne<SupplierListItem>(context(), picker);
    if (alive && picked) setState([&] { supplier_ = picked; });
  }

  // Lets the user choose the starting date between the start of 2020 and 3650 days from today,
  // about ten years ahead.
  async::Task<void> pickDate() {
    const auto alive = lifetime();
    const Date first{std::chrono::year{2020}, std::chrono::January, std::chrono::day{1}};
    const Date last = daysAfter(todayDate(), 3650);
    // A date before the first that can be picked opens the calendar on the first.
    const Date initial = std::clamp(effectiveFrom_, first, last);
    // An entry dated beyond the range opens the calendar at the nearest end of it, but
    // `effectiveFrom_` itself is unchanged until a date is chosen, so cancelling keeps the entry's
    // own date.
    DatePickerOptions options{.initial = initial, .first = first, .last = last, .title = "Effective from"};
    const auto chosen = co_await showDatePicker(context(), options);
    if (alive && chosen) setState([&] { effectiveFrom_ = *chosen; });
  }

  // Gathers the form, checks it and saves. A refused check ends in one of two ways: a message for
  // the form as a whole, or errors drawn at the price fields.
  async::Task<void> submit() {
    if (saving_) co_return;
    // The ids are unwrapped with care: a product may be chosen and still have no id, and then it
    // goes in as none, the same as no product. A list without an id is passed as 0.
    PriceEntryFormInput input{.priceListId = props().list.id.value_or(0),
                              .productId = product_ && product_->id ? std::optional<std::int64_t>(*product_->id) : std::nullopt,
                              .supplierId = supplier_ ? std::optional<std::int64_t>(supplier_->id) : std::nullopt,
                              .prices = {},
                              .effectiveFrom = effectiveFrom_,
                              .isActive = isActive_,
                              .notes = notes_.text(),
                              .editing = props().item.has_value()};
    // The prices go in as typed text; turning them into numbers, and refusing those that are not,
    // is left to `checkPriceEntryForm`.
    for (std::size_t i = 0; i < prices_.size(); ++i) input.prices[i] = prices_[i].text();
    PriceEntryFormCheck check = checkPriceEntryForm(input);
    // Set before the returns below, so the field errors are current whichever way the check went.
    // It is a copy, as `check` is still read and its payload moved afterwards.
    setState([&] { check_ = check; });
    // A problem that belongs to no single price field is shown for four seconds in a snack bar,
    // which appears in the host that `showPriceItemForm` wraps around the form.
    if (check.message) {
      showSnackBar(context(), SnackBar{.message = *check.message, .kind = SnackBarKind::error, .duration = std::chrono::seconds(4)});
      co_return;
    }
    // Refused without a message: the price fields already show the errors stored above.
    if (!check.payload) co_return;
    const std::string prefix = "Could not save price: ";
    co_await sendPayload(props().submit, std::move(*check.payload), prefix);
  }

  // None until a product is picked or an entry is edited; the tile then reads "Select product".
  std::optional<Product> product_;
  std::optional<SupplierListItem> supplier_;
  // One controller for each label in `kPriceLabels`, in that order. `build`, `initState` and
  // `submit` loop over this array's size to index the others.
  std::array<TextController, 6> prices_;
  TextController notes_;
  // Set by `initState` to today or to the entry's date before `build` turns it into text.
  Date effectiveFrom_{};
  bool isActive_ = true;
  PriceEntryFormCheck check_;
};

// ---- filters ----

struct FiltersProps {
  // The filters in force when the dialog opens; they are the starting point and are not changed by
  // it.
  PriceFilterOptions current;
};

// Edits a private copy of the filters. Apply closes with the whole copy, while Cancel closes
// without a value, so switches flipped before cancelling have no effect.
class PriceFiltersDialog final : public StatefulViewOf<FiltersProps> {
 public:
  Node build(BuildContext& context) override {
    // The value of an option is what ends up in `options_.source`; the label is only for display.
    std::vector<DropdownOption> sources{{.value = "", .label = "All price sources"},
                                        {.value = "manual", .label = "Manual"},
                                        {.value = "purchase_order", .label = "Purchase orders"},
                                        {.value = "goods_receipt", .label = "Goods receipts"},
                                        {.value = "eis_sync", .label = "MRA EIS"}};
    Nodes fields{Dropdown{.key = "price-filter-source", .value = options_.source, .options = sources,
                          .onChanged = [this](const std::optional<std::string>& value) {
                            setState([&] { options_.source = value.value_or(""); });
                          },
                          .label = "Price source"},
                 switchLine("price-filter-history", "Show price history", "Include expired and inactive entries", options_.showHistory,
                            [this](bool on) { setState([&] { options_.showHistory = on; }); }),
                 switchLine("price-filter-all-rows", "Show all rows", "Turn off pagination for this list", options_.showAllRows,
                            [this](bool on) { setState([&] { options_.showAllRows = on; }); })};
    Nodes actions{Button{.key = "price-filters-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }},
                  Button{.key = "price-filters-apply", .label = "Apply",
                         .onPressed = [this] { closePopup(this->context(), options_); }}};
    return Dialog{.child = formDialogBody(context, "tune", "Filters & view",
                                          Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .mainAxisSize = MainAxisSize::min, .children = std::move(fields)},
                                          std::move(actions))};
  }

 protected:
  // The copy that the controls work on from here, taken once, so later rebuilds keep the user's
  // changes.
  void initState() override { options_ = props().current; }

 private:
  PriceFilterOptions options_;
};

// ---- the switcher ----

struct PickerListProps {
  std::vector<ProductPriceList> lists;
  // The list in use, marked in the rows; none marks no row.
  std::optional<std::int64_t> currentId;
  // Adds the buttons to edit, to make a list the default and to create one. Without it the dialog
  // serves for switching alone.
  bool canManage = false;
};

// The choice of another price list, with shortcuts to manage them. Whichever button is pressed,
// the dialog closes with a `PriceListPick` that names the action and the list it is meant for, and
// carries nothing out itself.
class PriceListPickerDialog final : public StatefulViewOf<PickerListProps> {
 public:
  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    Nodes rows;
    for (std::size_t i = 0; i < props().lists.size(); ++i) {
      const ProductPriceList& list = props().lists[i];
      // The id has to be present as well, because two empty optionals compare equal: a list
      // without an id would otherwise be marked as current whenever there is no current list.
      const bool current = list.id && list.id == props().currentId;
      const std::string id = std::to_string(list.id.value_or(0));
      Nodes title{Flexible{.child = Text{.text = list.name, .style = {.weight = 700}, .maxLines = 1}}};
      if (list.isDefault) title.push_back(Icon{.key = Key("price-list-star-" + id), .name = "star", .size = 16, .color = Color::rgb(0xF59E0B)});
      Nodes trailing;
      if (props().canManage) {
        // The default list shows a star beside its name instead of a button to make it the default
        // again.
        if (!list.isDefault) {
          // `list` is a reference into the props, but the capture copies the object, so the
          // callback carries its own list whatever happens to the props later.
          trailing.push_back(IconButton{.key = Key("price-list-make-default-" + id), .icon = "star_border",
                                        .onPressed = [this, list] { close(PriceListPick::Action::setDefault, list); },
                                        .tooltip = "Set as default"});
        }
        trailing.push_back(IconButton{.key = Key("price-list-edit-" + id), .icon = "edit",
                                      .onPressed = [this, list] { close(PriceListPick::Action::edit, list); }, .tooltip = "Edit"});
      }
      // The current list stands out by a tint and a coloured icon. The truck icon is for
      // purchasing lists; selling and mixed ones share the other.
      Node row = Box{.padding = EdgeInsets::symmetric(12, 8),
                     .color = current ? theme.colors.primary.withOpacity(0.10) : Color{},
                     .radius = BorderRadius::all(10),
                     .child = Row{.gap = 12,
                                  .children = {Icon{.name = list.purpose == "purchasing" ? "local_shipping" : "sell",
                                                    .color = current ? theme.colors.primary : theme.colors.onSurfaceVariant},
                                               Expanded{.child = Column{
                                                            .gap = 2, .mainAxisSize = MainAxisSize::min,
                                                            .children = {Row{.gap = 4, .children = std::move(title)},
                                                                         Text{.text = priceListPurposeLabel(list.purpose) + " \u2022 " +
                                                                                      countText(static_cast<double>(list.activeItemsCount), "price"),
                                                                              .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                                              .maxLines = 1}}}},
                                               Row{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(trailing)}}}};
      // A tap on the row itself selects the list, the current one included, so the caller may be
      // given the list it already shows.
      rows.push_back(Tappable{.key = Key("price-list-row-" + id), .onTap = [this, list] { close(PriceListPick::Action::select, list); },
                              .label = list.name, .radius = BorderRadius::all(10), .child = std::move(row)});
      // A divider between rows but not after the last: three lists get two.
      if (i + 1 < props().lists.size()) rows.push_back(Divider{.thickness = 0.5});
    }
    Nodes actions{Button{.key = "price-list-switcher-close", .label = "Close", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }}};
    if (props().canManage) {
      // Creating is the one action that carries no list, so the caller must look at the action
      // before using `list`.
      actions.push_back(Button{.key = "price-list-new", .label = "New list", .icon = "add",
                               .onPressed = [this] { close(PriceListPick::Action::create, std::nullopt); }});
    }
    // The rows scroll once they are taller than 420, which keeps the title and the buttons in view
    // however many lists there are.
    return Dialog{.child = dialogBody(12, {Text{.text = "Switch price list", .style = theme.text.titleMedium.merge({.weight = 700})},
                                           Box{.maxHeight = 420,
                                               .child = Scroll{.child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                               .mainAxisSize = MainAxisSize::min,
                                                                               .children = std::move(rows)}}},
                                           Wrap{.spacing = 8, .alignment = WrapAlignment::end, .children = std::move(actions)}})};
  }

 private:
  // The one way out that carries a value. Close passes none, so the caller can tell leaving the
  // dialog from picking.
  void close(PriceListPick::Action action, std::optional<ProductPriceList> list) {
    closePopup(context(), PriceListPick{.action = action, .list = std::move(list)});
  }
};

// ---- applying a list to the catalogue ----

constexpr Color kAmberNotice = Color::rgb(0xF59E0B);

// The counts are those at the moment the dialog was opened. They decide which scopes may be chosen
// and appear in the texts; the entries themselves are not passed in.
struct BulkApplyProps {
  ProductPriceList list;
  std::size_t selectedCount = 0;
  std::size_t pageCount = 0;
};

// One choice of a group drawn as a box with a radio button. The group is kept by the caller: it
// passes `chosen` for the option that matches its state, and `onChosen` has to change that state.
Node scopeOption(const Theme& theme, const char* key, const std::string& title, const std::string& subtitle, bool chosen,
                 bool enabled, std::function<void()> onChosen) {
  // The box and the radio get the same handler, so either can be tapped. When the option is
  // disabled both get an empty function, and it is drawn at half opacity without the tint.
  return Tappable{.key = Key(key),
                  .onTap = enabled ? onChosen : std::function<void()>(),
                  .label = title,
                  .radius = BorderRadius::all(12),
                  .enabled = enabled,
                  .child = Box{.padding = EdgeInsets::symmetric(12, 8),
                               .color = chosen && enabled ? theme.colors.primaryContainer.withOpacity(0.6) : Color{},
                               .border = {.color = chosen ? theme.colors.primary : theme.colors.outline, .width = 1},
                               .radius = BorderRadius::all(12),
                               .opacity = enabled ? 1.0 : 0.5,
                               .child = Row{.gap = 10,
                                            .children = {Radio{.selected = chosen, .onSelected = enabled ? onChosen : std::function<void()>(),
                                                               .enabled = enabled},
                                                         Expanded{.child = Column{
                                                                      .gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                      .children = {Text{.text = title, .style = {.weight = 600}},
                                                                                   Text{.text = subtitle,
                                                                                        .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}}}}}};
}

// A hint, warning or error inside a dialog: the icon and the message on a faint tint of the colour.
Node inlineNotice(const char* key, const char* icon, const std::string& message, Color color) {
  return Box{.key = Key(key),
             .padding = EdgeInsets::all(10),
             .color = color.withOpacity(0.10),
             .border = {.color = color.withOpacity(0.35), .width = 1},
             .radius = BorderRadius::all(10),
             .child = Row{.gap = 8,
                          .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Icon{.name = icon, .size = 18, .color = color},
                                       Expanded{.child = Text{.text = message, .style = {.size = 13}}}}}};
}

// Like `switchLine`, but with the checkbox in front of the text and the second line always
// present.
Node checkLine(const Theme& theme, const char* key, const std::string& title, const std::string& subtitle, bool value,
               std::function<void(bool)> onChanged) {
  return Row{.gap = 8,
             .children = {Checkbox{.key = Key(key), .value = value, .onChanged = std::move(onChanged)},
                          Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                   .children = {Text{.text = title, .style = {.weight = 600}},
                                                                Text{.text = subtitle,
                                                                     .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}}}};
}

// Collects which entries and which kinds of price to carry over to the live catalogue. "Apply
// prices" is enabled while at least one kind of price is ticked and the scope fits the counts; the
// answer is the options alone, and the caller does the applying.
class BulkApplyDialog final : public StatefulViewOf<BulkApplyProps> {
 public:
  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    const auto& p = props();
    const bool anyPrice = anyPriceChosen();
    // Makes the handler for one scope. The inner lambda copies `scope`, because the outer one's
    // parameter is gone by the time the option is tapped.
    auto choose = [this](PriceScope scope) { return [this, scope] { setState([&] { options_.scope = scope; }); }; };
    Nodes content{
        Text{.text = "Use \"" + p.list.name +
                     "\" as the source of truth for product prices. This updates the live product catalogue used by POS and "
                     "sales; purchase records remain historical.",
             .style = {.color = theme.colors.onSurfaceVariant}},
        Text{.text = "Apply scope", .style = {.weight = 700}},
        scopeOption(theme, "apply-scope-selected", "Selected products", std::to_string(p.selectedCount) + " selected price " + countNoun(static_cast<double>(p.selectedCount), "entry", "entries"),
                    options_.scope == PriceScope::selected, p.selectedCount > 0, choose(PriceScope::selected)),
        scopeOption(theme, "apply-scope-visible", "Visible products", countText(static_cast<double>(p.pageCount), "entry", "entries") + " on this page",
                    options_.scope == PriceScope::visible, p.pageCount > 0, choose(PriceScope::visible)),
        scopeOption(theme, "apply-scope-all", "All products in this price list", "Uses every active current price entry",
                    options_.scope == PriceScope::all, true, choose(PriceScope::all)),
        Text{.text = "Which prices should change?", .style = {.weight = 700}},
        checkLine(theme, "apply-selling", "Selling price", "Used by POS, sales orders and invoices", options_.applySelling,
                  [this](bool on) { setState([&] { options_.applySelling = on; }); }),
        checkLine(theme, "apply-wholesale", "Wholesale price", "Used where wholesale pricing is enabled", options_.applyWholesale,
                  [this](bool on) { setState([&] { options_.applyWholesale = on; }); }),
        checkLine(theme, "apply-cost", "Cost price", "Usually kept from purchasing history", options_.applyCost,
                  [this](bool on) { setState([&] { options_.applyCost = on; }); }),
        switchLine("apply-only-current", "Only current prices", "Ignore future or expired price entries during application.",
                   options_.onlyCurrent, [this](bool on) { setState([&] { options_.onlyCurrent = on; }); }),
    };
    // Explains why the button is disabled when no price is ticked. A scope without entries needs
    // no such notice, as its option is itself disabled.
    if (!anyPrice) {
      content.push_back(inlineNotice("apply-no-price", "info_outline", "Select at least one price type to apply.", kAmberNotice));
    }
    // `ready()` is evaluated during the build, and the controls change the options through
    // `setState`, so the button follows each change.
    Nodes actions{Button{.key = "apply-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }},
                  Button{.key = "apply-submit", .label = "Apply prices", .icon = "checklist",
                         .onPressed = [this] { submit(); }, .enabled = ready()}};
    return Dialog{.child = formDialogBody(context, "price_check", "Apply prices to catalogue",
                                          Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .mainAxisSize = MainAxisSize::min, .children = std::move(content)},
                                          std::move(actions))};
  }

 protected:
  // The starting scope depends on the counts, so it can be set only here, once the props are
  // there. The other options start from the defaults of `BulkApplyOptions`.
  void initState() override { options_.scope = initialPriceScope(props().selectedCount, props().pageCount); }

 private:
  bool anyPriceChosen() const { return options_.applyCost || options_.applySelling || options_.applyWholesale; }
  // Whether the prices may be applied: "Apply prices" is enabled.
  bool ready() const { return anyPriceChosen() && priceScopeValid(options_.scope, props().selectedCount, props().pageCount); }
  // Asks `ready()` again at the press instead of relying on the button having been disabled, so
  // options that do not pass are not handed back.
  void submit() {
    if (ready()) closePopup(context(), options_);
  }

  BulkApplyOptions options_;
};

// ---- adjusting prices by a rule ----

constexpr Color kRedNotice = Color::rgb(0xEF4444);

// The same three facts as for the bulk apply, used here for the scopes of an adjustment.
struct AdjustProps {
  ProductPriceList list;
  std::size_t selectedCount = 0;
  std::size_t pageCount = 0;
};

// Sets up a price change by percentage. `input()` gathers the fields, and the same gathered form
// is used twice: `build` asks for the problem with it, to show a notice and disable the button,
// and `submit` turns it into the options that are given back.
class PriceAdjustmentDialog final : public StatefulViewOf<AdjustProps> {
 public:
  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    const auto& p = props();
    // `this->` is needed: the local variable has the method's name and hides it from its own
    // declaration on.
    const PriceAdjustmentInput input = this->input();
    // Worked out anew at each build. The percent field calls `setState` without changing a member
    // for this reason: its text lives in the controller, and without a rebuild the notice and the
    // button would lag behind the typing.
    const std::optional<std::string> problem = priceAdjustmentProblem(input);
    const PriceAdjustmentLabels& labels = priceAdjustmentLabels(strategy_);
    auto choose = [this](PriceScope scope) { return [this, scope] { setState([&] { scope_ = scope; }); }; };
    std::vector<DropdownOption> rules;
    // The menu follows `kPriceAdjustmentStrategies`, both in what it offers and in order, and
    // takes value and label from the same table as the field's label and the hint.
    for (const auto strategy : kPriceAdjustmentStrategies) {
      rules.push_back({.value = priceAdjustmentLabels(strategy).value, .label = priceAdjustmentLabels(strategy).menu});
    }
    Nodes content{
        Text{.text = "Update prices in \"" + p.list.name +
                     "\" using a pricing rule. Tavrin keeps the old values in price history before live product prices are changed.",
             .style = {.color = theme.colors.onSurfaceVariant}},
        Text{.text = "Scope", .style = {.weight = 700}},
        scopeOption(theme, "adjust-scope-selected", "Selected products", std::to_string(p.selectedCount) + " selected price " + countNoun(static_cast<double>(p.selectedCount), "entry", "entries"),
                    scope_ == PriceScope::selected, p.selectedCount > 0, choose(PriceScope::selected)),
        scopeOption(theme, "adjust-scope-visible", "Visible products", countText(static_cast<double>(p.pageCount), "entry", "entries") + " on this page",
                    scope_ == PriceScope::visible, p.pageCount > 0, choose(PriceScope::visible)),
        scopeOption(theme, "adjust-scope-all", "All products in this price list", "Tavrin will include every current entry",
                    scope_ == PriceScope::all, true, choose(PriceScope::all)),
        switchLine("adjust-taxable-only", "Only taxable products", "Useful when a VAT change affects only products linked to a tax rate.",
                   taxableOnly_, [this](bool on) { setState([&] { taxableOnly_ = on; }); }),
        Divider{},
        Dropdown{.key = "adjust-rule", .value = std::string(labels.value), .options = std::move(rules),
                 .onChanged = [this](const std::optional<std::string>& value) {
                   // The dropdown works with texts, so the value is turned back into a strategy. A
                   // missing or unknown value leaves the rule as it was.
                   const auto strategy = value ? priceAdjustmentStrategyOf(*value) : std::nullopt;
                   if (!strategy) return;
                   // The new rule may call for another percentage, so the text is worked out from
                   // the new rule and what is typed now.
                   const std::string text = percentTextForStrategy(*strategy, percent_.text());
                   setState([&] { strategy_ = *strategy; });
                   // Written only when it differs, so a percentage that can stay is not rewritten
                   // in the field.
                   if (text != percent_.text()) percent_.setText(text);
                 },
                 .label = "Pricing rule"},
        TextField{.key = "adjust-percent", .controller = &percent_, .label = labels.percentField, .suffix = Text{.text = "%"},
                  .filters = {[](const std::string&, const std::string& proposed) { return keptPercentText(proposed); }},
                  .action = TextInputAction::next,
                  .onChanged = [this](const std::string&) { setState(); }},
        inlineNotice("adjust-hint", "lightbulb_outline", labels.hint, theme.colors.primary),
        TextField{.key = "adjust-reason", .controller = &reason_, .label = "Reason or note",
                  .hint = "Example: New VAT-inclusive shelf prices", .multiline = true, .minLines = 2, .maxLines = 3},
        switchLine("adjust-apply-now", "Update live product catalogue now",
                   "Turn this off if you want to review the price-list entries first.", applyImmediately_,
                   [this](bool on) { setState([&] { applyImmediately_ = on; }); }),
    };
    // Added last, below the controls and next to the disabled button it explains. Just one problem
    // is shown at a time.
    if (problem) content.push_back(inlineNotice("adjust-problem", "error_outline", *problem, kRedNotice));
    Nodes actions{Button{.key = "adjust-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }},
                  Button{.key = "adjust-submit", .label = "Apply adjustment", .icon = "percent",
                         .onPressed = [this] { submit(); }, .enabled = !problem}};
    return Dialog{.child = formDialogBody(context, "price_change", "Adjust prices by percentage",
                                          Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .mainAxisSize = MainAxisSize::min, .children = std::move(content)},
                                          std::move(actions))};
  }

 protected:
  // The scope comes from the counts, as in the bulk apply, and the percentage starts at 25 for the
  // target margin rule that `strategy_` begins with.
  void initState() override {
    scope_ = initialPriceScope(props().selectedCount, props().pageCount);
    percent_.setText("25");
  }

 private:
  // A snapshot of the fields, with the percentage still as text. Reading and judging it is left to
  // the functions that take this input, so the notice and the final options rest on the same
  // values.
  PriceAdjustmentInput input() const {
    return PriceAdjustmentInput{.scope = scope_,
                                .selectedCount = props().selectedCount,
                                .pageCount = props().pageCount,
                                .taxableOnly = taxableOnly_,
                                .applyImmediately = applyImmediately_,
                                .strategy = strategy_,
                                .percentText = percent_.text(),
                                .reason = reason_.text()};
  }

  void submit() {
    // No options means the input does not hold up, and then the dialog simply stays open.
    // `input()` is read afresh here and not taken from the last build.
    if (auto options = priceAdjustmentOptions(input())) closePopup(context(), *options);
  }

  // Replaced in `initState` before it is shown.
  PriceScope scope_ = PriceScope::all;
  PriceAdjustmentStrategy strategy_ = PriceAdjustmentStrategy::targetMargin;
  bool taxableOnly_ = false;
  // On unless the user turns it off: the adjustment then reaches the live product prices as well
  // as the price-list entries.
  bool applyImmediately_ = true;
  TextController percent_, reason_;
};

struct QuestionProps {
  // Title and body of the question, shown as given.
  std::string title, text;
  // The order is the order of the buttons, and the last one is drawn as the main choice. The
  // values should differ from one another, since each also forms its button's key and is what the
  // caller gets back.
  std::vector<PriceQuestionAnswer> answers;
};

// A question with Cancel and one button for each answer. It has no state; the value of the pressed
// answer is the result, and Cancel gives none.
class PriceQuestionDialog final : public StatefulViewOf<QuestionProps> {
 public:
  Node build(BuildContext& context) override {
    Nodes actions{Button{.key = "question-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }}};
    const auto& answers = props().answers;
    for (std::size_t i = 0; i < answers.size(); ++i) {
      // Copied so that the callback holds the text itself and not a reference into the props.
      const std::string value = answers[i].value;
      // The last answer is filled and the ones before it outlined: with two answers the first is
      // outlined and the second filled, and a single answer is filled.
      actions.push_back(Button{.key = Key("question-" + value), .label = answers[i].label,
                               .variant = i + 1 == answers.size() ? ButtonVariant::filled : ButtonVariant::outlined,
                               .onPressed = [this, value] { closePopup(this->context(), value); }});
    }
    return Dialog{.child = formDialogBody(context, "help_outline", props().title, Text{.text = props().text}, std::move(actions))};
  }
};

}  // namespace

// The type asked for here has to be the one the dialog passes to `closePopup`, here
// `BulkApplyOptions`; the same pairing holds for the functions below. The list is taken by value,
// as a coroutine can outlive what its caller passed, and the builder keeps its own copy of the
// props for later builds.
async::Task<std::optional<BulkApplyOptions>> showBulkApplyDialog(BuildContext& context, ProductPriceList list,
                                                                 std::size_t selectedCount, std::size_t pageCount) {
  ResponsiveDialogOptions options{.desktopMaxWidth = 620};
  BulkApplyProps props{.list = std::move(list), .selectedCount = selectedCount, .pageCount = pageCount};
  auto builder = [props](BuildContext&) -> Node { return view<BulkApplyDialog>(props); };
  auto answer = co_await showResponsiveDialog<BulkApplyOptions>(context, options, builder);
  co_return answer;
}

// Gives the options for the adjustment, or none when the dialog was left without applying. The
// prices are untouched at that point; the caller starts the adjustment.
async::Task<std::optional<PriceAdjustmentOptions>> showPriceAdjustmentDialog(BuildContext& context, ProductPriceList list,
                                                                             std::size_t selectedCount, std::size_t pageCount) {
  ResponsiveDialogOptions options{.desktopMaxWidth = 660};
  AdjustProps props{.list = std::move(list), .selectedCount = selectedCount, .pageCount = pageCount};
  auto builder = [props](BuildContext&) -> Node { return view<PriceAdjustmentDialog>(props); };
  auto answer = co_await showResponsiveDialog<PriceAdjustmentOptions>(context, options, builder);
  co_return answer;
}

// Gives the `value` of the chosen answer, not its label, so labels can be reworded without
// changing the code that tests the answer.
async::Task<std::optional<std::string>> askPriceQuestion(BuildContext& context, std::string title, std::string text,
                                                         std::vector<PriceQuestionAnswer> answers) {
  ResponsiveDialogOptions options{.desktopMaxWidth = 560};
  QuestionProps props{.title = std::move(title), .text = std::move(text), .answers = std::move(answers)};
  auto builder = [props](BuildContext&) -> Node { return view<PriceQuestionDialog>(props); };
  auto answer = co_await showResponsiveDialog<std::string>(context, options, builder);
  co_return answer;
}

// True when the list was saved, false when Cancel was pressed, none when the form was closed in
// another way. `submit` may run several times before that, once for each attempt after a failure.
async::Task<std::optional<bool>> showPriceListForm(BuildContext& context, std::optional<ProductPriceList> list, PriceFormSubmit submit) {
  ResponsiveDialogOptions options{.desktopMaxWidth = 720};
  ListFormProps props{.list = std::move(list), .submit = std::move(submit)};
  // The form's own snack bars show above it, in a host of its own.
  auto builder = [props](BuildContext&) -> Node { return SnackBarHost{.child = view<PriceListFormDialog>(props)}; };
  auto answer = co_await showResponsiveDialog<bool>(context, options, builder);
  co_return answer;
}

// Answers as `showPriceListForm` does. The repositories serve the two search pickers, while the
// save itself goes through `submit`. The form has a snack bar host as well, used for failed checks
// and failed saves.
async::Task<std::optional<bool>> showPriceItemForm(BuildContext& context, ProductPriceList list, std::optional<ProductPriceListItem> item,
                                                   std::shared_ptr<ProductRepository> products,
                                                   std::shared_ptr<PurchasesRepository> purchases, PriceFormSubmit submit) {
  ResponsiveDialogOptions options{.desktopMaxWidth = 940};
  ItemFormProps props{.list = std::move(list), .item = std::move(item), .products = std::move(products),
                      .purchases = std::move(purchases), .submit = std::move(submit)};
  auto builder = [props](BuildContext&) -> Node { return SnackBarHost{.child = view<PriceItemFormDialog>(props)}; };
  auto answer = co_await showResponsiveDialog<bool>(context, options, builder);
  co_return answer;
}

// Gives the complete new filters and not just what changed, so the caller can replace its own with
// them; none means keep the old ones.
async::Task<std::optional<PriceFilterOptions>> showPriceFilters(BuildContext& context, PriceFilterOptions current) {
  ResponsiveDialogOptions options{.desktopMaxWidth = 420};
  auto builder = [current](BuildContext&) -> Node { return view<PriceFiltersDialog>(FiltersProps{current}); };
  auto answer = co_await showResponsiveDialog<PriceFilterOptions>(context, options, builder);
  co_return answer;
}

// Gives the action and its list. The picker is closed by then, so the caller can open the form for
// editing or creating without stacking it on this dialog.
async::Task<std::optional<PriceListPick>> showPriceListPicker(BuildContext& context, std::vector<ProductPriceList> lists,
                                                              std::optional<std::int64_t> currentId, bool canManage) {
  ResponsiveDialogOptions options{.desktopMaxWidth = 480};
  PickerListProps props{.lists = std::move(lists), .currentId = currentId, .canManage = canManage};
  auto builder = [props](BuildContext&) -> Node { return view<PriceListPickerDialog>(props); };
  auto answer = co_await showResponsiveDialog<PriceListPick>(context, options, builder);
  co_return answer;
}
