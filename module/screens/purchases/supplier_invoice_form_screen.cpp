/*
 * Records a supplier's bill against goods that were received. Without a purchase order or goods
 * receipt id the page lists the deliveries still to be billed; picking one, or arriving with an
 * id, loads a draft that fills the amounts and the due date. The typed total is compared with what
 * the draft says is left to bill, both live in the form and once more before saving. Saving goes
 * through a write key, so a bill whose answer was lost is looked up before a changed one is sent.
 * After each await the code checks that the screen is still alive before it touches its members.
 */
#include "screens/purchases/supplier_invoice_form_screen.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "core/utils/business_locale.hpp"
#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "data/repositories/modules/supplier_bills_repository.hpp"
#include "data/services/local_time.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "providers/modules/supplier_bills_provider.hpp"
#include "screens/purchases/supplier_bill_widgets.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/local_today.hpp"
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
using ordered_json = nlohmann::ordered_json;
using supplier_bill::MatchOutcome;
using supplier_bill::MatchResult;

// Both ids are taken from the request. With either one the form skips the chooser and loads that
// delivery's draft at once.
const ScreenRegistration<SupplierInvoiceFormScreen> kSupplierInvoiceFormScreen{
    ScreenModule::suppliers, [](const ScreenRequest& request) {
      return ui::view<SupplierInvoiceFormScreen>(SupplierInvoiceFormProps{.purchaseOrderId = request.id("purchaseOrderId"),
                                                                          .goodsReceiptId = request.id("goodsReceiptId")});
    }};

// An amount written into an input: two decimals when above 0, else nothing.
std::string amountInput(double amount) { return amount > 0 ? typedNumberText(amount, 2) : std::string(); }

// A typed amount of the bill: blank counts as 0, text that does not read as none.
std::optional<double> billAmount(const ui::TextController& field) {
  // Zero for blank lets the tax be left out. A blank subtotal also reads as 0 here, and validate()
  // then refuses it because that amount must be above 0.
  if (trimView(field.text()).empty()) return 0.0;
  return readTypedNumber(field.text());
}

// A quantity without decimals when whole, else with two and the business's decimal separator.
std::string quantityText(double quantity) {
  // The bound keeps the cast to long long within range, and it also turns away infinity, which
  // equals its own floor. So 3.0 gives "3", while 2.5 takes the two-decimal path below.
  if (std::floor(quantity) == quantity && std::abs(quantity) < 1e15) return std::to_string(static_cast<long long>(quantity));
  return inTypedForm(twoDecimalText(quantity));
}

// The centred notice for a state with nothing to fill in: the chooser uses it for an empty list,
// build() for a delivery without received goods.
Node message(BuildContext& context, const std::string& icon, const std::string& title, const std::string& body) {
  const Theme& theme = context.theme();
  return Center{.child = Box{.padding = EdgeInsets::all(32),
                             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                             .children = {Icon{.name = icon, .size = 48, .color = theme.colors.onSurfaceVariant},
                                                          Text{.text = title, .style = {.size = 16, .weight = 700}},
                                                          Text{.text = body, .style = {.color = theme.colors.onSurfaceVariant},
                                                               .align = TextAlign::center}}}}};
}

// Shared by the chooser and the draft load. The caller decides what trying again means: the
// chooser invalidates its provider, the form runs loadDraft() again.
Node errorView(const std::string& text, std::function<void()> retry) {
  return Center{.child = Box{.padding = EdgeInsets::all(24),
                             .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                             .children = {Text{.key = "bill-error-text", .text = text, .align = TextAlign::center},
                                                          Button{.key = "bill-try-again", .label = "Try again", .onPressed = std::move(retry)}}}}};
}

// Shows how the typed total compares with what is left to bill. A total of 0 or less shows
// nothing, so an empty form does not start with a remark about a part bill.
Node matchIndicator(double total, const MatchResult& result, double remaining) {
  if (total <= 0) return SizedBox{};
  if (result.outcome == MatchOutcome::matched) {
    return bill_ui::banner("bill-match", bill_ui::kGreen, "verified", "Matches the goods received.");
  }
  if (result.outcome == MatchOutcome::over) {
    return bill_ui::banner("bill-match", bill_ui::kRed, "warning",
                           PriceFormatter::format(result.difference) + " more than the goods received and not yet billed (" +
                               PriceFormatter::format(remaining) + "). Check prices and quantities with the supplier.");
  }
  // What remains here is a bill below the remaining value, whose difference is negative. It is
  // negated for the text: -40 reads as 40 less than what was received.
  return bill_ui::banner("bill-match", bill_ui::kBlue, "info",
                         PriceFormatter::format(-result.difference) +
                             " less than what was received - fine for a part bill; the rest can be billed later.");
}

// The chooser of the delivery a bill is for, over the deliveries that still have value to bill.
struct ChooseDeliveryProps {
  std::function<void(const BillableDelivery&)> onChoose = {};
};

// Filters the loaded deliveries on the device while the user types; the search text is not sent
// anywhere. A tap hands the delivery to the form through onChoose, and the form then replaces this
// view.
class ChooseDelivery final : public ConsumerStatefulViewOf<ChooseDeliveryProps> {
 public:
  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    // Watching the provider rebuilds the list when it is invalidated, which save() does after a
    // bill is recorded.
    const auto& deliveries = watch(billableDeliveriesProvider);
    return deliveries.when(
        [&](const std::vector<BillableDelivery>& all) -> Node {
          if (all.empty()) {
            return message(context, "receipt_long", "Nothing waiting to be billed",
                           "A supplier invoice is recorded for goods that were received. When goods arrive (on a purchase order or a "
                           "goods receipt), they show here until their bill is recorded.");
          }
          // Both sides are lower-cased and the typed text is trimmed, so " ACME " finds "Acme
          // Foods". Blank text lets all deliveries through.
          const std::string wanted = lowerText(trimText(search_));
          Nodes children{Text{.text = "What is this bill for?", .style = {.size = 16, .weight = 800}},
                         Text{.text = "Choose the delivery the supplier is billing you for.",
                              .style = {.size = 13, .color = theme.colors.onSurfaceVariant}},
                         TextField{.key = "bill-delivery-search", .controller = &searchField_, .hint = "Search by supplier or number",
                                   .prefixIcon = "search",
                                   .onChanged = [this](const std::string& text) { setState([&] { search_ = text; }); }}};
          for (const BillableDelivery& delivery : all) {
            // A match anywhere in the number or in the supplier's name is enough. When nothing
            // matches, the heading and the search field stay, so the text can still be changed.
            const bool passes = wanted.empty() || lowerText(delivery.number).find(wanted) != std::string::npos ||
                                lowerText(delivery.supplierName).find(wanted) != std::string::npos;
            if (passes) children.push_back(deliveryTile(context, delivery));
          }
          return Scroll{.padding = EdgeInsets::all(16),
                        .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(children)}};
        },
        [&](std::exception_ptr, const std::string& failure) -> Node {
          // Invalidating drops the failed result, and the watch in build() then picks up the new
          // fetch.
          return errorView(withoutExceptionPrefix(failure), [this] { invalidate(billableDeliveriesProvider); });
        },
        []() -> Node { return Center{.child = CircularProgress{}}; });
  }

 private:
  Node deliveryTile(BuildContext& context, const BillableDelivery& delivery) {
    const Theme& theme = context.theme();
    std::string subtitle = (delivery.isPurchaseOrder() ? "Purchase order " : "Goods receipt ") + delivery.number;
    if (delivery.date) subtitle += " · " + BusinessLocale::date(localDateOf(*delivery.date));
    // The callback is copied out of the props because the tap comes long after this method has
    // returned. The lambda holds its own copy of the delivery too, since the reference belongs to
    // the provider's list, which a refresh may replace.
    auto choose = props().onChoose;
    return Tappable{
        .key = Key("bill-delivery-" + std::to_string(delivery.id)),
        .onTap = [choose, delivery] {
          if (choose) choose(delivery);
        },
        .label = delivery.supplierName,
        .child = Box{.padding = EdgeInsets::all(12),
                     .color = theme.colors.surface,
                     .border = {.color = theme.colors.outline.withOpacity(0.5), .width = 1},
                     .radius = BorderRadius::all(10),
                     .child = Row{.gap = 12,
                                  .children = {Icon{.name = delivery.isPurchaseOrder() ? "shopping_cart" : "inventory_2",
                                                    .color = theme.colors.primary},
                                               Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                        .mainAxisSize = MainAxisSize::min,
                                                                        .children = {Text{.text = delivery.supplierName, .style = {.weight = 700}},
                                                                                     Text{.text = subtitle,
                                                                                          .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                               Column{.crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                                      .children = {Text{.text = PriceFormatter::format(delivery.remaining), .style = {.weight = 700}},
                                                                   Text{.text = "to bill",
                                                                        .style = {.size = 11, .color = theme.colors.onSurfaceVariant}}}}}}}};
  }

  TextController searchField_;
  // The text the list is filtered by, copied from the field on each change inside setState so that
  // the tiles are rebuilt.
  std::string search_;
};

}  // namespace

// Sets the starting dates and the write key, then loads the draft when the route named a delivery.
// Without an id it stops early: build() shows the chooser, and choose() starts the load later.
void SupplierInvoiceFormScreen::initState() {
  key_ = WriteKey("supplier-bill");
  purchaseOrderId_ = props().purchaseOrderId;
  goodsReceiptId_ = props().goodsReceiptId;
  invoiceDate_ = localToday();
  dueDate_ = localToday();
  if (!purchaseOrderId_ && !goodsReceiptId_) return;
  // The first frame already shows the progress indicator, never the error view.
  loading_ = true;
  // loadDraft() calls setState, so it is posted to the loop instead of being run inside initState.
  // The screen may be gone by the time the loop gets to it, hence the lifetime check before `this`
  // is used.
  async::Loop::current().post([this, alive = lifetime()] {
    if (alive.alive()) spawnFor(*this, loadDraft(), "the supplier bill's draft");
  });
}

// Sets one id and clears the other, so the draft is asked for exactly one source. With an id set,
// build() leaves the chooser.
void SupplierInvoiceFormScreen::choose(const BillableDelivery& delivery) {
  setState([&] {
    purchaseOrderId_ = delivery.isPurchaseOrder() ? std::optional<std::int64_t>(delivery.id) : std::nullopt;
    goodsReceiptId_ = delivery.isPurchaseOrder() ? std::nullopt : std::optional<std::int64_t>(delivery.id);
  });
  spawnFor(*this, loadDraft(), "the supplier bill's draft");
}

// Used for the first load, for a chosen delivery and for "Try again". On success the draft fills
// the amounts, source ids, payment terms and due date; on failure only error_ changes, and build()
// shows it with a retry because there is no draft.
async::Task<void> SupplierInvoiceFormScreen::loadDraft() {
  const auto alive = lifetime();
  setState([&] {
    loading_ = true;
    error_.reset();
  });
  auto bills = read(supplierBillsRepositoryProvider);
  std::optional<InvoiceDraft> loaded;
  // The outcome is held in locals until the lifetime check has passed. Writing error_ straight
  // from the handler could touch a screen that was closed during the request.
  std::optional<std::string> failure;
  try {
    loaded = co_await bills->getDraft(goodsReceiptId_, invoiceDate_, purchaseOrderId_);
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive.alive()) co_return;
  if (loaded) {
    // An amount of 0 leaves its input blank, so the user types into an empty field and not behind
    // a "0.00".
    subtotal_.setText(amountInput(loaded->subtotal));
    tax_.setText(amountInput(loaded->taxAmount));
  }
  setState([&] {
    if (loaded) {
      // The draft's own ids replace the ones asked with, so both may be set from here on. save()
      // sends them as they stand.
      purchaseOrderId_ = loaded->purchaseOrder;
      goodsReceiptId_ = loaded->goodsReceipt;
      // The term is kept apart from the due date because setInvoiceDate() needs it to work out a
      // new one.
      termDays_ = loaded->termDays();
      dueDate_ = localDateOf(loaded->dueDate);
      // The move comes last, since the lines above still read from `loaded`.
      draft_ = std::move(loaded);
    } else {
      error_ = failure;
    }
    loading_ = false;
  });
}

// Text that does not read counts as 0 here, so the live total keeps working while the user types:
// "100" with a tax of "abc" shows 100. validate() is what stops such text from being saved.
double SupplierInvoiceFormScreen::total() const {
  return billAmount(subtotal_).value_or(0) + billAmount(tax_).value_or(0);
}

// The draft's total is the value still to bill, not the value of the whole delivery. Without a
// draft the bill is compared with 0.
MatchResult SupplierInvoiceFormScreen::check() const {
  return supplier_bill::checkBill(total(), draft_ ? draft_->totalAmount : 0);
}

// Moves the due date along with the invoice date, also when the due date was picked by hand. With
// a term of 30 days, 1 March gives a due date of 31 March.
void SupplierInvoiceFormScreen::setInvoiceDate(Date date) {
  setState([&] {
    invoiceDate_ = date;
    dueDate_ = daysAfter(date, termDays_);
  });
}

// Leaves termDays_ alone, so a later change of the invoice date works the due date out from the
// supplier's terms again.
void SupplierInvoiceFormScreen::setDueDate(Date date) {
  setState([&] { dueDate_ = date; });
}

// One picker for both dates, chosen by `due`. It does not open during a save, because the dates
// already belong to the bill being sent.
async::Task<void> SupplierInvoiceFormScreen::pickDate(bool due) {
  if (saving_) co_return;
  const auto alive = lifetime();
  // A due date cannot be picked before the invoice date. Both pickers end 730 days after today.
  DatePickerOptions options{.initial = due ? dueDate_ : invoiceDate_,
                            .first = due ? invoiceDate_ : Date{std::chrono::year{2015}, std::chrono::January, std::chrono::day{1}},
                            .last = daysAfter(localToday(), 730)};
  const std::optional<Date> picked = co_await showDatePicker(context(), options);
  if (!alive.alive() || !picked) co_return;
  if (due) {
    setDueDate(*picked);
  } else {
    setInvoiceDate(*picked);
  }
}

// Keeps only the path, name and size of the picked file. Closing the file dialog without a choice
// leaves an earlier attachment in place, and so does a failure, which is shown in a snack bar.
async::Task<void> SupplierInvoiceFormScreen::attach() {
  if (saving_) co_return;
  const auto alive = lifetime();
  OpenFileOptions options{.typeGroups = {FileTypeGroup{.label = "Bill (photo or PDF)",
                                                       .extensions = {"pdf", "jpg", "jpeg", "png", "webp", "heic"}}}};
  std::optional<std::string> picked;
  std::optional<std::string> failure;
  std::uintmax_t size = 0;
  try {
    picked = co_await FileDialogs::openFile(std::move(options));
    // The size is checked before anything is read; the bytes are read when the bill is recorded.
    if (picked) size = co_await SupplierBillsRepository::scanSize(*picked);
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive.alive()) co_return;
  if (failure) {
    AppSnackBar::showError(context(), *failure);
    co_return;
  }
  if (!picked) co_return;
  setState([&] { attached_ = AttachedBillScan{.path = *picked, .name = std::filesystem::path(*picked).filename().string(), .size = size}; });
}

// Checks the three fields in one pass, so the user sees all the problems at once. An empty message
// means the field passed, and the result is true when all three are empty.
bool SupplierInvoiceFormScreen::validate() {
  const std::string number = trimText(invoiceNumber_.text());
  const std::optional<double> subtotal = billAmount(subtotal_);
  const std::optional<double> tax = billAmount(tax_);
  setState([&] {
    numberError_ = number.empty() ? "Enter the invoice number" : "";
    // Text that does not read is told apart from a missing amount: "abc" gives "Enter a valid
    // amount", while blank, 0 or a negative number gives "Enter the amount".
    amountError_ = !subtotal ? "Enter a valid amount" : *subtotal > 0 ? "" : "Enter the amount";
    taxError_ = !tax ? "Enter a valid amount" : *tax < 0 ? "Cannot be negative" : "";
  });
  return numberError_.empty() && amountError_.empty() && taxError_.empty();
}

// Runs in a fixed order: validate, confirm a bill above the remaining value, copy the fields,
// settle an earlier attempt that is still open, send, refresh the lists, then leave the page. Each
// early return after saving_ is set either clears it again or happens because the screen is gone.
async::Task<void> SupplierInvoiceFormScreen::save() {
  // A second press while the bill is on its way does nothing.
  if (!draft_ || saving_ || !validate()) co_return;
  const auto alive = lifetime();
  const MatchResult result = check();
  const double remaining = draft_->totalAmount;
  if (result.outcome == MatchOutcome::over) {
    ResponsiveDialogOptions options{.desktopMaxWidth = 460};
    const std::string text = "This bill is " + PriceFormatter::format(result.difference) +
                             " more than the goods received and not yet billed (" + PriceFormatter::format(remaining) +
                             "). Check it with the supplier - you can record it and mark it as disputed.";
    OverlayBuilder builder = [text](BuildContext& c) -> Node {
      return AlertDialog{.title = "Bill is more than what was received",
                         .content = Text{.text = text},
                         .actions = {Button{.key = "bill-over-back", .label = "Go back", .variant = ButtonVariant::text,
                                            .onPressed = [&c] { closePopup(c, false); }},
                                     Button{.key = "bill-over-record", .label = "Record anyway", .onPressed = [&c] { closePopup(c, true); }}}};
    };
    // The answer is none when the dialog closes without a button, so comparing with true treats
    // that like "Go back". The draft and saving_ are tested again because they may have changed
    // while the dialog was open.
    const std::optional<bool> answer = co_await showResponsiveDialog<bool>(context(), options, std::move(builder));
    if (!alive.alive() || answer != true || !draft_ || saving_) co_return;
  }
  setState([&] {
    saving_ = true;
    error_.reset();
  });
  // From here the bill is a copy of what the form holds now. The awaits below work on the copy, so
  // the bytes sent, the key and the success message all belong to the same bill.
  const std::optional<AttachedBillScan> scan = attached_;
  const std::string number = trimText(invoiceNumber_.text());
  const double subtotal = billAmount(subtotal_).value_or(0);
  const double tax = billAmount(tax_).value_or(0);
  // A source that is not set goes out as an explicit null; the field is not left out.
  auto idOrNull = [](const std::optional<std::int64_t>& id) { return id ? ordered_json(*id) : ordered_json(nullptr); };
  ordered_json fields = ordered_json::object();
  fields["purchase_order"] = idOrNull(purchaseOrderId_);
  fields["goods_receipt"] = idOrNull(goodsReceiptId_);
  fields["supplier"] = idOrNull(draft_->supplier);
  fields["invoice_number"] = number;
  fields["invoice_date"] = formatIsoDate(invoiceDate_);
  fields["due_date"] = formatIsoDate(dueDate_);
  // Amounts travel as text with two decimals, not as floating-point numbers. For 100 and a tax of
  // 5 the total is sent as "105.00".
  fields["subtotal"] = twoDecimalText(subtotal);
  fields["tax_amount"] = twoDecimalText(tax);
  fields["total_amount"] = twoDecimalText(subtotal + tax);
  fields["reference"] = trimText(reference_.text());
  fields["notes"] = trimText(notes_.text());
  // Needed after the send, at a point where the screen may already be gone and its members cannot
  // be read.
  const std::optional<std::int64_t> order = purchaseOrderId_;
  const Date due = dueDate_;
  auto bills = read(supplierBillsRepositoryProvider);
  // The container is fetched while the screen is alive, so the lists can still be refreshed if the
  // user leaves before the answer arrives.
  state::Container& providers = container();
  // The content tells the write key whether this is the same bill as before. The scan's path is
  // added here but not to `fields`, so swapping the attachment counts as a changed bill.
  json content(fields);
  if (scan) content["invoice_document"] = scan->path;
  WriteKey::Attempt attempt = key_.attempt(content);
  if (attempt.readBackFirst) {
    // The earlier bill may have been recorded: the supplier's bills, by its number, say whether it was.
    ordered_json earlier = ordered_json::object();
    // Rebuilds the earlier bill from the content stored with the key. The search has to use its
    // old invoice number, which the user may have edited since.
    for (const auto& [name, value] : key_.content().items()) earlier[name] = value;
    const std::string earlierNumber = earlier.value("invoice_number", std::string());
    // Unknown is the starting value on purpose: if the lookup throws, the empty handler leaves it
    // so, and the changed bill is held back instead of risking a second record.
    WriteOutcome seen = WriteOutcome::unknown;
    try {
      const std::optional<SupplierInvoice> found = co_await bills->findRecorded(std::move(earlier));
      seen = found ? WriteOutcome::recorded : WriteOutcome::notRecorded;
    } catch (const std::exception&) {
    }
    if (!alive.alive()) co_return;
    if (seen != WriteOutcome::notRecorded) {
      if (seen == WriteOutcome::recorded) {
        // The earlier bill did get through, so its key is closed and the lists that lack it are
        // fetched again. The changed bill is not sent, as it could record the same delivery twice.
        key_.settle(WriteOutcome::recorded);
        providers.invalidate(supplierInvoicesProvider);
        providers.invalidate(billableDeliveriesProvider);
      }
      // In the unknown case the key is left unsettled, so pressing Record with the unchanged bill
      // is still a repeat of the earlier attempt.
      setState([&] {
        error_ = seen == WriteOutcome::recorded
                     ? "Invoice " + earlierNumber + " was recorded before the connection dropped, so the changed bill was not sent. Check the bills list."
                     : std::string("It is not known yet whether invoice ") + earlierNumber +
                           " was recorded, so the changed bill was not sent. Record it unchanged to try it again, or check the bills list.";
        saving_ = false;
      });
      co_return;
    }
    // The earlier bill is known not to exist. Its attempt is closed first, and then the changed
    // content gets an attempt of its own.
    key_.settle(WriteOutcome::notRecorded);
    attempt = key_.attempt(content);
  }
  const std::string key = attempt.key;

  std::optional<SupplierInvoice> made;
  std::optional<std::string> failure;
  // Separates the two steps that can throw in the block below. While it is false, no request has
  // been made and the outcome is certain.
  bool sent = false;
  WriteOutcome written = WriteOutcome::recorded;
  try {
    std::optional<std::string> bytes;
    std::optional<std::string> name;
    if (scan) {
      bytes = co_await SupplierBillsRepository::readScan(scan->path);
      name = scan->name;
    }
    // Set just before the request. Any later and a lost connection would count as unsent; any
    // earlier and an unreadable scan would count as a failed write.
    sent = true;
    made = co_await bills->createInvoice(std::move(fields), std::move(bytes), std::move(name), key);
  } catch (const std::exception& error) {
    // A scan that could not be read stopped the bill before it left.
    failure = sent ? writeFailureText(error) : failureText(error);
    // The outcome is worked out from the exception, because a refused bill and a lost answer have
    // to be settled differently. current_exception() gives the one being handled, so this must
    // stay inside the handler.
    written = sent ? writeOutcomeOf(std::current_exception()) : WriteOutcome::unsent;
  }
  // Runs before the lifetime check: the bill exists even if the screen was closed, and the lists
  // must show it. It uses only locals for that reason.
  if (made) {
    // The lists that show bills and what is left to bill are fetched again.
    providers.invalidate(supplierInvoicesProvider);
    providers.invalidate(billableDeliveriesProvider);
    if (order) providers.invalidate(purchaseOrderInvoicesProvider(*order));
  }
  if (!alive.alive()) co_return;
  // Settled for success and failure alike. `written` still holds its starting value, recorded,
  // when nothing was thrown.
  key_.settle(written);
  if (!made) {
    // The entries stay in the form, and the failure shows in the banner above them, so the user
    // can correct the bill or press Record again.
    setState([&] {
      error_ = failure;
      saving_ = false;
    });
    co_return;
  }
  AppSnackBar::showSuccess(context(), "Invoice " + number + " recorded - due " + BusinessLocale::date(due) + ".");
  const RoutePageInfo* page = context().find<RoutePageInfo>();
  setState([&] { saving_ = false; });
  if (!page || !page->router) co_return;
  // The detail page is addressed by id. A bill that came back without one cannot be opened, so the
  // bills list is shown instead.
  if (made->id) {
    page->router->replace("/purchases/invoices/" + std::to_string(*made->id));
  } else {
    page->router->go("/purchases/invoices");
  }
}

void SupplierInvoiceFormScreen::leave() { closePageOr(context(), "/purchases/invoices"); }

// Sums up the delivery beside which the bill is typed: received, already billed and still to bill.
// "Already billed" appears only above 0, so a first bill shows two amounts instead of three.
Node SupplierInvoiceFormScreen::deliveryCard(BuildContext& context, const InvoiceDraft& draft) {
  const Theme& theme = context.theme();
  // When the draft names both sources, the purchase order is the one shown.
  std::string line = draft.purchaseOrderNumber.empty() ? "Goods receipt " + draft.goodsReceiptNumber
                                                       : "Purchase order " + draft.purchaseOrderNumber;
  if (!draft.paymentTerms.empty()) line += " · Terms: " + draft.paymentTerms;
  Nodes rows{Text{.text = draft.supplierName, .style = {.size = 15, .weight = 700}},
             Text{.text = line, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}},
             bill_ui::infoRow(context, "Received so far", PriceFormatter::format(draft.receivedTotal))};
  if (draft.invoicedTotal > 0) rows.push_back(bill_ui::infoRow(context, "Already billed", PriceFormatter::format(draft.invoicedTotal)));
  rows.push_back(bill_ui::infoRow(context, "Still to bill", PriceFormatter::format(draft.totalAmount), std::nullopt, true));
  if (!draft.lines.empty()) {
    Nodes lines;
    for (const BilledLine& billed : draft.lines) {
      // Each line reads as received of ordered times unit cost, such as "Rice  (8 of 10 × price)",
      // with the line's value from the draft beside it.
      lines.push_back(bill_ui::infoRow(context,
                                       billed.productName + "  (" + quantityText(billed.received) + " of " + quantityText(billed.ordered) +
                                           " × " + PriceFormatter::format(billed.unitCost) + ")",
                                       PriceFormatter::format(billed.value)));
    }
    // Shipping sits among the received lines, so a draft without lines does not show it.
    if (draft.shipping > 0) lines.push_back(bill_ui::infoRow(context, "Shipping", PriceFormatter::format(draft.shipping)));
    rows.push_back(ExpansionPanel{.key = "bill-received-lines", .title = "What was received",
                                  .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                  .children = std::move(lines)}});
  }
  return bill_ui::card(context, "bill-delivery", "", "", std::move(rows));
}

// Lays out the entry fields for a loaded draft. The inputs are switched off by saving_, so what is
// on screen stays the bill that is being sent.
Node SupplierInvoiceFormScreen::form(BuildContext& context, const InvoiceDraft& draft) {
  const Theme& theme = context.theme();
  Nodes children;
  if (loading_) children.push_back(LinearProgress{.height = 2});
  children.push_back(deliveryCard(context, draft));
  // A warning and not a block: the bill can still be recorded, since a supplier may send a second
  // one.
  if (draft.fullyBilled) {
    children.push_back(bill_ui::banner("bill-fully-billed", bill_ui::kAmber, "info",
                                       "Everything received has already been billed. Record this only if the supplier sent another bill."));
  }
  // With a draft present this is the message of a failed or held-back save. A failed first load
  // has no draft and goes to errorView() instead.
  if (error_) children.push_back(bill_ui::banner("bill-save-error", bill_ui::kRed, "error_outline", *error_));
  children.push_back(Text{.text = "The supplier's bill", .style = {.size = 15, .weight = 700}});
  children.push_back(TextField{.key = "bill-number", .controller = &invoiceNumber_, .label = "Supplier's invoice number *",
                               .hint = "As printed on their bill", .error = numberError_, .enabled = !saving_,
                               .action = TextInputAction::next});
  // A term below one day, which includes 0, reads as payable now; otherwise the number of days is
  // written out.
  const std::string dueNote = termDays_ < 1 ? std::string("Payable now") : countText(termDays_, "day");
  // Both callbacks stay empty during a save. pickDate() makes the same check itself.
  std::function<void()> pickInvoiceDate;
  std::function<void()> pickDueDate;
  if (!saving_) {
    pickInvoiceDate = [this] { spawnFor(*this, pickDate(false), "the invoice date"); };
    pickDueDate = [this] { spawnFor(*this, pickDate(true), "the due date"); };
  }
  children.push_back(Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                         .children = {Expanded{.child = bill_ui::dateField(context, "bill-invoice-date", "Invoice date",
                                                                           BusinessLocale::date(invoiceDate_), "", pickInvoiceDate)},
                                      Expanded{.child = bill_ui::dateField(context, "bill-due-date", "Due date",
                                                                           BusinessLocale::date(dueDate_), dueNote, pickDueDate)}}});
  const std::string prefix = PriceFormatter::inputPrefix();
  // Builds both amount inputs. The controller already holds the new text when onChanged runs, so
  // the empty setState is there just to redraw the total and the match banner.
  auto amountField = [&](const char* key, TextController* controller, const char* label, const std::string& error) -> Node {
    return TextField{.key = key, .controller = controller, .label = label, .error = error,
                     .prefix = prefix.empty() ? Node{} : Node{Text{.text = prefix, .style = {.color = theme.colors.onSurfaceVariant}}},
                     .enabled = !saving_, .filters = {numberEntryFilter()}, .action = TextInputAction::next,
                     .onChanged = [this](const std::string&) { setState([] {}); }};
  };
  children.push_back(Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                         .children = {Expanded{.child = amountField("bill-subtotal", &subtotal_, "Amount before tax *", amountError_)},
                                      Expanded{.child = amountField("bill-tax", &tax_, "Tax (VAT)", taxError_)}}});
  // Redrawn with each typed amount. It uses the same check() that save() uses to decide whether to
  // ask, so the banner and the question agree.
  children.push_back(matchIndicator(total(), check(), draft.totalAmount));
  children.push_back(TextField{.key = "bill-reference", .controller = &reference_, .label = "Reference (optional)",
                               .hint = "e.g. delivery note number", .enabled = !saving_, .action = TextInputAction::next});
  children.push_back(TextField{.key = "bill-notes", .controller = &notes_, .label = "Notes (optional)", .enabled = !saving_,
                               .multiline = true, .minLines = 2, .maxLines = 2});
  // The button carries the file's name once one is attached, and pressing it again picks a
  // replacement.
  children.push_back(Button{.key = "bill-attach",
                            .label = attached_ ? attached_->name : std::string("Attach the bill (photo or PDF)"),
                            .icon = attached_ ? "check_circle" : "attach_file",
                            .variant = ButtonVariant::outlined,
                            .onPressed = [this] { spawnFor(*this, attach(), "attaching the bill"); },
                            .enabled = !saving_,
                            .expand = true});
  if (attached_) {
    children.push_back(Button{.key = "bill-remove-attachment", .label = "Remove attachment", .variant = ButtonVariant::text,
                              .onPressed = [this] { setState([&] { attached_.reset(); }); }});
  }
  return Scroll{.padding = EdgeInsets::all(16),
                .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(children)}};
}

// Shows the live total next to the button that starts save(). The button is disabled and shows its
// progress while saving_ is set.
Node SupplierInvoiceFormScreen::bottomBar(BuildContext& context) {
  const Theme& theme = context.theme();
  return bill_ui::bottomBar(
      context, "bill-bottom-bar",
      {Expanded{.child = Column{.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                                .children = {Text{.text = "Invoice total", .style = {.size = 12}},
                                             Text{.key = "bill-total", .text = PriceFormatter::format(total()),
                                                  .style = {.size = 20, .weight = 800, .color = theme.colors.primary}}}}},
       Button{.key = "bill-record", .label = "Record invoice", .icon = "save",
              .onPressed = [this] { spawnFor(*this, save(), "recording the supplier bill"); },
              .enabled = !saving_, .loading = saving_}});
}

// The order of the tests matters: no source shows the chooser, then come the first load, a failed
// load and a delivery with nothing received, and last the form. Each test relies on the ones
// before it, so the form can read the draft without checking it.
Node SupplierInvoiceFormScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  Node body;
  bool showBar = false;
  if (!purchaseOrderId_ && !goodsReceiptId_) {
    body = view<ChooseDelivery>(ChooseDeliveryProps{.onChoose = [this](const BillableDelivery& delivery) { choose(delivery); }});
  } else if (loading_ && !draft_) {
    body = Center{.child = CircularProgress{}};
  } else if (!draft_) {
    body = errorView(error_.value_or("Could not load."), [this] { spawnFor(*this, loadDraft(), "the supplier bill's draft"); });
  } else if (draft_->nothingReceived) {
    body = message(context, "inventory_2", "Nothing received yet",
                   "A supplier invoice is recorded for goods that arrived. Receive the goods on " + draft_->sourceNumber() +
                       " first, then record the bill.");
  } else {
    body = form(context, *draft_);
    // The bar with the Record button appears only with the form, as there is no bill to save in
    // the other states.
    showBar = true;
  }
  Nodes column{AppBar{.title = "Record Supplier Invoice",
                      .leading = IconButton{.key = "bill-back", .icon = "arrow_back", .onPressed = [this] { leave(); }, .enabled = !saving_, .tooltip = "Back"}},
               Expanded{.child = std::move(body)}};
  if (showBar) column.push_back(bottomBar(context));
  // The whole page is wrapped, not just the form, and the back button above is disabled by the
  // same flag.
  return heldWhileSaving(saving_, Box{.color = theme.colors.background,
                                      .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}});
}
