/*
 * Loads one quotation as JSON, draws it and sends the steps its status allows. The quote_detail
 * functions read that JSON and judge typed input without touching the screen, while the screen
 * class holds the loaded copy, the busy flag and the two pending flags. A press goes through start
 * or a dialog to the repository under a write key. After a successful write _load reads the
 * quotation again, so the page shows the stored status rather than a locally edited one.
 * Coroutines that touch the page after a wait take lifetime() first and ask it before doing so,
 * since the page may have closed meanwhile.
 */
#include "screens/orders/quote_detail_screen.hpp"

#include <chrono>
#include <cmath>
#include <exception>
#include <memory>

#include <fmt/format.h>

#include "async/log.hpp"

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/repositories/sales_operations_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/keyed_decision.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/sales_operations_providers.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/document_viewer_screen.hpp"
#include "screens/orders/invoice_payments.hpp"
#include "screens/orders/order_detail_screen.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/quick_create_dialog.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/share_link_sheet.hpp"
#include "ui/controls.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;
using json = nlohmann::json;

// A route without a quotation id opens with 0. The box key carries the id so that each quotation
// has a page state of its own: initState starts the first load, and a state carried over to
// another id would go on showing the earlier quotation.
const ScreenRegistration<QuoteDetailScreen> kQuoteDetailScreen{
    ScreenModule::orders, [](const ScreenRequest& request) -> Node {
      const std::int64_t id = request.id("quotationId").value_or(0);
      return Box{.key = "quotation-" + std::to_string(id), .child = view<QuoteDetailScreen>(QuoteDetailProps{.quotationId = id})};
    }};

using tones::kGreen;
using tones::kAmber;
using tones::kRed;
const Color kQuoteDetailScreenGrey = Color::rgb(0x6B7280);

// The first half of each pair is the code sent as payment_method, the second is what the user
// reads. ConvertDialog starts on "cash", so that code has to stay in the list.
const std::vector<std::pair<const char*, const char*>> kPaymentMethods{
    {"cash", "Cash"}, {"mobile_money", "Mobile money"}, {"card", "Card"}, {"bank_transfer", "Bank transfer"}};

std::string money(double amount) { return PriceFormatter::format(amount); }

std::string quoteDetailScreenFailureText(const std::exception_ptr& failure) { return failureText(failure); }

// Only a JSON object whose pending_sync is the boolean true counts; the text "true" or the number
// 1 does not. The repeated is_object test keeps a result of another kind, such as null, from being
// read as an object.
bool pendingSync(const json& result) {
  const auto found = result.is_object() ? result.find("pending_sync") : result.end();
  return result.is_object() && found != result.end() && found->is_boolean() && found->get<bool>();
}

// "Quotation accepted" becomes "Quotation accepted — pending sync" when the write was queued, so
// the user is not told that the server already has it.
std::string withPending(std::string message, const json& result) {
  return pendingSync(result) ? message + " — pending sync" : message;
}

// A tinted strip with a message, the action area's word on a status.
Node banner(const Theme& theme, Key key, const std::string& message, Color tone) {
  return Box{.key = std::move(key), .padding = EdgeInsets::all(12), .color = tone.withOpacity(theme.colors.dark ? 0.22 : 0.12),
             .border = Border{.color = tone.withOpacity(0.5), .width = 1}, .radius = BorderRadius::all(10),
             .child = Text{.text = message, .style = {.size = 13, .weight = 500}}};
}

Node card(const Theme& theme, Key key, Node child, EdgeInsets padding = EdgeInsets::all(14)) {
  return Box{.key = std::move(key), .padding = padding, .color = theme.colors.surface,
             .border = Border{.color = theme.colors.outline.withOpacity(0.3), .width = 1}, .radius = BorderRadius::all(12),
             .child = std::move(child)};
}

Node amountRow(const std::string& label, double amount, bool strong = false) {
  const TextStyle style{.size = strong ? 15.0 : 13.0, .weight = strong ? 700 : 500};
  return Row{.children = {Expanded{.child = Text{.text = label, .style = style}}, Text{.text = money(amount), .style = style}}};
}

// Whole quantities lose their decimals: 3.0 gives "3". A quantity such as 2.5 is first fixed to
// two decimals, "2.50", and then handed to inTypedForm.
std::string lineQuantity(double quantity) {
  if (std::floor(quantity) == quantity) return fmt::format("{}", static_cast<long long>(quantity));
  return inTypedForm(fmt::format("{:.2f}", quantity));
}

// A text of the line object: the first of the keys that is not blank.
std::string lineText(const json& line, std::initializer_list<const char*> keys, const char* fallback) {
  // Keys are tried in the order given. A line with a product_name of only spaces and the name
  // "Tea" gives "Tea", because quote_detail::text trims before the emptiness test.
  for (const char* key : keys) {
    if (std::string value = quote_detail::text(line, key); !value.empty()) return value;
  }
  return fallback;
}

}  // namespace

// ---- reading the quotation ----

namespace quote_detail {

// Missing, null and all-space values all come back as an empty string, so callers need just one
// empty() test. A value json_value::text can't give as text is written out as JSON instead of
// being dropped. The result is trimmed.
std::string text(const json& quotation, const char* key) {
  if (!quotation.is_object()) return {};
  const auto found = quotation.find(key);
  if (found == quotation.end() || found->is_null()) return {};
  return trimText(json_value::text(*found).value_or(found->dump()));
}

// The fallback key is used only when the first is missing or null: unit_price null with price 5
// gives 5. A first key that is present but can't be read as a number gives 0 and does not move on
// to the fallback. Zero therefore also stands for "not there".
double _num(const json& object, const char* key, const char* fallback) {
  if (!object.is_object()) return 0;
  auto found = object.find(key);
  if ((found == object.end() || found->is_null()) && fallback) found = object.find(fallback);
  if (found == object.end() || found->is_null()) return 0;
  return json_value::number(*found).value_or(0);
}

// Compared with a JSON boolean, so a missing key, null, 1 or "true" all mean an ordinary
// quotation.
bool isProductOffer(const json& quotation) {
  return quotation.is_object() && quotation.value("is_product_offer", json()) == json(true);
}

bool requestedOnline(const json& quotation) {
  return quotation.is_object() && quotation.value("requested_online", json()) == json(true);
}

// The id may arrive as an integer or as text; " 42 " is trimmed before it is read. Anything else,
// a fraction or an object for instance, counts as no order. Callers test the optional itself, not
// the number in it.
std::optional<std::int64_t> convertedOrder(const json& quotation) {
  if (!quotation.is_object()) return std::nullopt;
  const json value = quotation.value("converted_order", json());
  if (value.is_null()) return std::nullopt;
  if (value.is_string()) return json_value::integer(json(trimText(value.get<std::string>())));
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// An empty items_data does not win over items: with items_data [] and two entries in items, those
// two are returned. The result is an array in every case, so lines() can test and walk it without
// checking its type.
json linesOf(const json& quotation) {
  if (!quotation.is_object()) return json::array();
  const json data = quotation.value("items_data", json());
  if (data.is_array() && !data.empty()) return data;
  const json items = quotation.value("items", json());
  if (items.is_array()) return items;
  return json::array();
}

// Either part may be missing. Channel "Email" with reference "PO 7" gives "Accepted via Email — PO
// 7", and the reference alone gives "Accepted — PO 7". With neither there is nothing to add, and
// actionArea leaves the banner out.
std::optional<std::string> _acceptedResponseDetail(const json& quotation) {
  const std::string channel = text(quotation, "response_channel_display");
  const std::string reference = text(quotation, "response_reference");
  if (channel.empty() && reference.empty()) return std::nullopt;
  std::string detail = "Accepted";
  if (!channel.empty()) detail += " via " + channel;
  if (!reference.empty()) detail += " — " + reference;
  return detail;
}

// Starts with a space because actionArea appends it straight after a full sentence: "This
// quotation was rejected by the customer. Rejected via Email: too expensive". An empty result
// leaves that sentence as it is.
std::string _rejectionDetailSuffix(const json& quotation) {
  const std::string channel = text(quotation, "response_channel_display");
  const std::string reason = text(quotation, "rejection_reason");
  if (channel.empty() && reason.empty()) return {};
  std::string detail = " Rejected";
  if (!channel.empty()) detail += " via " + channel;
  if (!reason.empty()) detail += ": " + reason;
  return detail;
}

std::string shareMessage(const json& quotation) {
  std::string number = text(quotation, "quotation_number");
  if (number.empty()) number = "Quotation";
  // A product offer is worded before the status is looked at, and without a total, since the
  // customer still has to choose products and quantities.
  if (isProductOffer(quotation)) return "Product offer " + number + ". Choose your products and quantities online:";
  const std::string status = text(quotation, "status");
  // Only a draft or sent quotation invites an answer and names its total. In any other status the
  // message offers just a view of it.
  if (status == "draft" || status == "sent") {
    return "Quotation " + number + " for " + money(_num(quotation, "total")) + ". View it and accept or decline online:";
  }
  return "Quotation " + number + ". View it online:";
}

// There must be a link to send. A quotation the customer asked for online is also held back while
// it is a draft; once its status moves on, the same link is offered.
bool offersSendLink(const json& quotation) {
  if (text(quotation, "share_url").empty()) return false;
  return !(requestedOnline(quotation) && text(quotation, "status") == "draft");
}

// Holds the same choice by status as the buttons in actionArea, as plain labels. Neither calls the
// other, so a button added or renamed in one has to be changed in the other too. Records not yet
// on the server and waiting writes are handled in actionArea alone.
std::vector<std::string> actionLabels(const json& quotation) {
  const std::string status = text(quotation, "status");
  const bool offer = isProductOffer(quotation);
  if (status == "draft") return {offer ? "Send product offer" : "Send to customer", "Cancel"};
  if (status == "sent") {
    if (offer) return {"Cancel"};
    return {"Accept", "Reject", "Cancel"};
  }
  if (status == "accepted") return {"Convert to order", "Convert to invoice"};
  if (status == "converted" && offer && convertedOrder(quotation)) return {"Open customer order"};
  return {};
}

// Returns the message to show, or nothing when the text is acceptable. Zero is allowed. The
// isfinite test is needed because infinity would pass the comparison with zero, and so would a
// NaN, for which every ordering comparison is false.
std::optional<std::string> _nonNegativeNumber(const std::string& value) {
  const std::string trimmed = trimText(value);
  if (trimmed.empty()) return "Required";
  const std::optional<double> number = readTypedNumber(trimmed);
  if (!number || !std::isfinite(*number) || *number < 0) return "Enter a valid amount";
  return std::nullopt;
}

std::optional<std::string> paidAmountRule(const std::string& value, double total) {
  // This check comes first because the next one dereferences the parsed number, which exists only
  // for text that has passed. With a total of 50 the limit is 50.005, so 50 passes and 50.01 is
  // refused.
  if (auto error = _nonNegativeNumber(value)) return error;
  // Cents apart is the same amount: a total of 99.999 shown as 100.00 may be paid as 100.
  if (*readTypedNumber(trimText(value)) > total + 0.005) return "No more than the quotation total of " + money(total);
  return std::nullopt;
}

std::optional<std::string> dueDaysRule(const std::string& value) {
  const std::string trimmed = trimText(value);
  if (trimmed.empty()) return "Required";
  const std::optional<std::int64_t> days = readTypedWholeNumber(trimmed);
  // Both ends are included: 0 and 99999 pass, while -1 and 100000 are refused with the same
  // message as text that is no whole number.
  if (!days || *days < 0 || *days > 99'999) return "Enter a whole number of days";
  return std::nullopt;
}

// The due days are judged only for an invoice. An order's dialog has no such field, so an error
// there would block the submit with nothing on screen to explain it.
ConvertErrors convertErrors(const ConvertInput& input, double total) {
  ConvertErrors errors;
  errors.amount = paidAmountRule(input.amount, total);
  if (input.toInvoice) errors.dueDays = dueDaysRule(input.dueDays);
  return errors;
}

// Meant for input that convertErrors has passed. The fallbacks, 0 paid and 30 days, only keep the
// body complete and are no substitute for that check. due_days is left out altogether for an
// order.
json convertBody(const ConvertInput& input) {
  json body = json::object();
  body["order_type"] = "service";
  body["payment_method"] = input.paymentMethod;
  body["paid_amount"] = readTypedNumber(trimText(input.amount)).value_or(0);
  body["notes"] = trimText(input.notes);
  if (input.toInvoice) body["due_days"] = readTypedWholeNumber(input.dueDays).value_or(30);
  return body;
}

}  // namespace quote_detail

using namespace quote_detail;

// ---- the convert dialog ----

namespace {

struct ConvertDialogProps {
  bool toInvoice = false;
  double total = 0;
  SheetSave save = {};  // sends the conversion's body while the dialog stays open
};

// Collects the payment details and hands the finished body to the save function in its props. It
// never calls the repository itself. The SaveSheet base keeps the dialog open during the call, and
// the failure it holds is shown above the buttons, so a retry starts from what was typed.
class ConvertDialog final : public SaveSheet<ConvertDialogProps> {
 public:
  // Both starting values pass the rules, so the dialog can be submitted untouched: nothing paid
  // now and, for an invoice, due in 30 days, the same number convertBody falls back to.
  void initState() override {
    amount_.setText("0");
    days_.setText("30");
  }

  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    const bool invoice = props().toInvoice;
    // No errors are shown before the first refused submit. From then on they are worked out anew
    // on every build, which is why the text fields call setState on a change only once tried_ is
    // set.
    const ConvertErrors errors = tried_ ? convertErrors(input(), props().total) : ConvertErrors{};
    std::vector<DropdownOption> methods;
    for (const auto& [value, label] : kPaymentMethods) methods.push_back({.value = value, .label = label});
    Nodes fields{
        Row{.children = {Expanded{.child = Text{.text = "Quotation total", .style = {.size = 13}}},
                         Text{.key = "convert-total", .text = money(props().total), .style = {.size = 14, .weight = 700}}}},
        TextField{.key = "convert-amount", .controller = &amount_,
                  .label = invoice ? "Amount paid now (0 for unpaid invoice)" : "Amount paid now", .error = errors.amount.value_or(""),
                  .autofocus = true, .onChanged = [this](const std::string&) { if (tried_) setState(); }},
        Dropdown{.key = "convert-method", .value = method_, .options = std::move(methods),
                 .onChanged = [this](const std::optional<std::string>& value) {
                   if (value) setState([&] { method_ = *value; });
                 },
                 .label = "Payment method"},
    };
    if (invoice) {
      fields.push_back(TextField{.key = "convert-days", .controller = &days_, .label = "Due in (days)",
                                 .error = errors.dueDays.value_or(""),
                                 .onChanged = [this](const std::string&) { if (tried_) setState(); }});
    }
    fields.push_back(TextField{.key = "convert-notes", .controller = &notes_, .label = "Notes", .multiline = true, .minLines = 2,
                               .maxLines = 3});
    // Taken here by value so that the Cancel button's handler can close this popup later without
    // holding on to the build context.
    PopupHandle popup = popupOf(context);
    Nodes rows{Text{.text = invoice ? "Convert to invoice" : "Convert to order", .style = theme.text.titleMedium.merge({.weight = 700})},
               Flexible{.child = Scroll{.child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                        .mainAxisSize = MainAxisSize::min, .children = std::move(fields)}}}};
    // Why the last conversion failed stays in sight above the buttons, however far the fields are scrolled.
    if (auto notice = failureNotice(context, "convert-error", failure_)) rows.push_back(std::move(*notice));
    rows.push_back(Wrap{.spacing = 8, .runSpacing = 8, .alignment = WrapAlignment::end,
                        .children = {Button{.key = "convert-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                            .onPressed = [popup] { popup.close(); }, .enabled = !saving_},
                                     Button{.key = "convert-submit", .label = "Convert", .onPressed = [this] { submit(); },
                                            .loading = saving_}}});
    return Dialog{.child = Box{.padding = EdgeInsets::all(20), .maxWidth = 520,
                               .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}}};
  }

 private:
  // Gathers the raw text as it stands. Trimming and parsing belong to the rules and to
  // convertBody.
  ConvertInput input() const {
    return ConvertInput{.toInvoice = props().toInvoice, .amount = amount_.text(), .paymentMethod = method_, .dueDays = days_.text(),
                        .notes = notes_.text()};
  }

  void submit() {
    if (saving_) return;
    // One snapshot serves both the check and the body, so what is sent is exactly what was judged.
    // A refused submit only sets tried_, which brings the messages up on the next build.
    const ConvertInput typed = input();
    if (convertErrors(typed, props().total).any()) {
      setState([&] { tried_ = true; });
      return;
    }
    ui::spawnFor(*this, saveWhileOpen(props().save, convertBody(typed), true), "converting a quotation");
  }

  TextController amount_, days_, notes_;
  std::string method_ = "cash";
  bool tried_ = false;
};

std::vector<QuickCreateFieldOption> channelOptions() {
  return {{"", "Not specified"}, {"email", "Email"}, {"phone", "Phone call"}, {"in_person", "In person"}, {"other", "Other"}};
}

// Shared by the accept and reject dialogs. Their handlers look the values up again through valueOf
// by these same key strings, so a key renamed here has to be renamed there as well.
std::vector<QuickCreateField> responseFields(std::string channelLabel) {
  return {QuickCreateField{.key = "response_channel", .label = std::move(channelLabel), .type = QuickCreateFieldType::dropdown,
                           .initialValue = std::string(), .options = channelOptions()},
          QuickCreateField{.key = "response_reference", .label = "Reference (optional)",
                           .hint = std::string("e.g. forwarded email, WhatsApp message reference, or who you spoke with")}};
}

// A value of the dialog's map as text: none when missing, null or empty.
std::optional<std::string> valueOf(const QuickCreateValues& values, const char* key) {
  const auto found = values.is_object() ? values.find(key) : values.end();
  if (!values.is_object() || found == values.end() || !found->is_string()) return std::nullopt;
  std::string value = found->get<std::string>();
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace

// ---- life cycle and actions ----

void QuoteDetailScreen::initState() {
  // Back from an outage, or the writes that waited on the device sent: a conversion or an action shown as
  // waiting may have reached the server, so the quotation is read again (an action running reads it itself).
  serverReturn_.start(lifetime(), [this] {
    if (!busy_) ui::spawnFor(*this, _load(), "reloading a quotation after the server returned");
  });
  ui::spawnFor(*this, _load(), "loading a quotation");
}

void QuoteDetailScreen::dispose() { serverReturn_.stop(); }

// Reads the quotation together with its waiting conversion and waiting action, and publishes all
// three in one setState, so no build sees a new status beside old pending flags. Failures end up
// in error_ and are not thrown, so callers can await this without a handler.
async::Task<void> QuoteDetailScreen::_load() {
  const auto alive = lifetime();
  // Numbers the loads so that only the latest one may write to the page. If load 1 is still
  // waiting when a refresh starts load 2, the answer to load 1 finds loads_ at 2 and is dropped,
  // even when it arrives last. loading_ then stays set until load 2 finishes.
  const int load = ++loads_;
  setState([&] {
    loading_ = true;
    error_.reset();
  });
  auto repository = read(salesOperationsRepositoryProvider);
  const std::int64_t id = props().quotationId;
  std::optional<json> loaded;
  std::optional<std::string> failure;
  bool pending = false;
  bool actionWaits = false;
  try {
    loaded = co_await repository->getQuotation(id);
    pending = co_await repository->hasPendingConversion(id);
    actionWaits = co_await repository->hasPendingAction(id);
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive.alive() || load != loads_) co_return;
  setState([&] {
    loading_ = false;
    if (loaded) {
      quotation_ = std::move(loaded);
      conversionPending_ = pending;
      actionPending_ = actionWaits;
    } else {
      // The earlier quotation_ is kept on a failure. build tests error_ before it, so the page
      // shows the error with its retry button, while the title can still name the quotation.
      error_ = failure.value_or("Something went wrong");
    }
  });
}

// The one path for sends, cancels and conversions. It returns the failure text, or nothing on
// success, and also nothing when another action is running or the page has closed before the
// answer. answered is told the outcome with a null pointer for success, and sayFailure false
// leaves a failure to be shown by the caller.
async::Task<std::optional<std::string>> QuoteDetailScreen::_runAction(Call call, std::string success,
                                                                      std::function<void(std::exception_ptr)> answered, bool sayFailure) {
  if (busy_) co_return std::nullopt;
  const auto alive = lifetime();
  setState([&] { busy_ = true; });
  std::exception_ptr failure;
  json result;
  try {
    // call is a by-value parameter and so lives in this coroutine's frame until the end. That
    // matters when it is a coroutine lambda, as in _convert: its captures sit in the function
    // object and must outlast the wait.
    result = co_await call();
  } catch (...) {
    // The exception is kept and dealt with below because co_await is not allowed inside a catch
    // handler, and several of the outcomes have to await _load.
    failure = std::current_exception();
  }
  // Runs before the lifetime test on purpose. The write key has to be settled with the real
  // outcome even if the user has left the page while the server was answering.
  if (answered) answered(failure);
  if (!alive.alive()) co_return std::nullopt;
  std::optional<std::string> said;
  if (failure && writeOutcomeOf(failure) == WriteOutcome::unknown) {
    // Perhaps done: the quotation read again shows what the server holds.
    said = kMayHaveBeenRecorded;
    if (sayFailure) AppSnackBar::showError(context(), *said);
    co_await _load();
    if (!alive.alive()) co_return said;
  } else if (failure) {
    said = quoteDetailScreenFailureText(failure);
    if (sayFailure) AppSnackBar::showError(context(), *said);
    // A conflict means the quotation is no longer as the page shows it, so it is read again. After
    // any other definite refusal the page stays as it is.
    if (refusedAsConflict(failure)) {
      co_await _load();
      if (!alive.alive()) co_return said;
    }
  } else {
    // The write went through but its email had a problem. The warning takes the place of the
    // success message and stays up for eight seconds instead of four.
    const std::string warning = text(result, "email_warning");
    if (!warning.empty()) {
      SnackBar bar = AppSnackBar::warning(warning);
      bar.background = kAmber;
      bar.duration = std::chrono::seconds(8);
      showSnackBar(context(), std::move(bar));
    } else {
      SnackBar bar = AppSnackBar::success(withPending(success, result));
      bar.background = kGreen;
      bar.duration = std::chrono::seconds(4);
      showSnackBar(context(), std::move(bar));
    }
    // Awaited before busy_ is cleared, so the buttons come back only with the newly read status.
    // Clearing it earlier would let the action of the old status be pressed again.
    co_await _load();
    if (!alive.alive()) co_return std::nullopt;
  }
  setState([&] { busy_ = false; });
  co_return said;
}

void QuoteDetailScreen::start(Call call, std::string success) {
  // The lambda captures nothing and takes everything as parameters. Parameters are moved into the
  // coroutine frame, whereas captures would stay in this temporary closure, which is gone at the
  // end of the statement while the action still runs.
  ui::spawnFor(*this, [](QuoteDetailScreen& screen, Call call, std::string success) -> async::Task<void> {
    co_await screen._runAction(std::move(call), std::move(success));
  }(*this, std::move(call), std::move(success)), "a quotation action");
}

async::Task<void> QuoteDetailScreen::_showConvertDialog(bool toInvoice) {
  if (busy_ || !quotation_) co_return;
  ResponsiveDialogOptions options{.desktopMaxWidth = 560.0};
  // The dialog sends while it stays open: a failure is said in it, with what was typed kept for a retry.
  const auto alive = lifetime();
  // The dialog may outlive the page, so the page is tested before _convert touches it. An empty
  // result means there is no failure to show.
  SheetSave save = [this, alive, toInvoice](json body) -> async::Task<std::optional<std::string>> {
    if (!alive.alive()) co_return std::nullopt;
    co_return co_await _convert(toInvoice, std::move(body));
  };
  // The total is taken when the dialog opens. A reload behind it does not change the limit that
  // the typed amount is checked against.
  const ConvertDialogProps dialog{.toInvoice = toInvoice, .total = _num(*quotation_, "total"), .save = std::move(save)};
  OverlayBuilder builder = [dialog](BuildContext&) -> Node { return view<ConvertDialog>(dialog); };
  co_await showResponsiveDialog<bool>(context(), options, builder);
}

// Returns the failure text for the dialog to show, or nothing when the dialog has nothing more to
// say.
async::Task<std::optional<std::string>> QuoteDetailScreen::_convert(bool toInvoice, json body) {
  // One key per conversion of this quotation until the server has answered it: a retry after a lost answer
  // is the same conversion, and a queued one is sent under that key by the sync queue.
  auto keys = read(invoice_payments::pendingInvoiceWritesProvider);
  auto repository = read(salesOperationsRepositoryProvider);
  const std::int64_t id = props().quotationId;
  // The name carries the quotation but not whether an order or an invoice is wanted, so both kinds
  // of conversion of quotation 12 share "quotation-conversion:12" and are tracked as one write.
  const std::string write = "quotation-conversion:" + std::to_string(id);
  const WriteKey::Attempt keyed = keys->attempt(write, body);
  if (keyed.readBackFirst) {
    // The conversion sent before may have been made: the dialog closes and the quotation, read again,
    // shows whether it was.
    keys->settle(write, WriteOutcome::recorded);
    AppSnackBar::showError(context(), kCreateMayHaveBeenRecorded);
    // Started without waiting for it, so the dialog gets its answer at once and the reload goes on
    // behind it.
    ui::spawnFor(*this, _load(), "reloading a quotation");
    co_return std::nullopt;
  }
  const std::string key = keyed.key;
  // Captures the repository, id, body and key by value and not the page, so the request does not
  // depend on the screen staying open. Order and invoice differ only in the repository call.
  Call call = [repository, id, body, key, toInvoice]() -> async::Task<json> {
    if (toInvoice) co_return co_await repository->convertQuotationToInvoice(id, body, key);
    co_return co_await repository->convertQuotationToOrder(id, body, key);
  };
  // Holds the key store itself and not the screen, because _runAction calls it even after the page
  // has closed.
  auto answered = [keys, write](std::exception_ptr failure) { keys->settle(write, failure); };
  // The last argument turns off the error snack bar: the returned text appears in the dialog, and
  // the same failure would otherwise be said twice.
  co_return co_await _runAction(std::move(call), toInvoice ? "Quotation converted to invoice" : "Quotation converted to order",
                                std::move(answered), false);
}

async::Task<void> QuoteDetailScreen::_showAcceptDialog() {
  const auto alive = lifetime();
  auto repository = read(salesOperationsRepositoryProvider);
  auto keys = read(quotationDecisionKeysProvider);
  const std::int64_t id = props().quotationId;
  // Runs for each press of Accept while the dialog is open. Each run builds its own send function
  // from the values typed at that moment, under a decision name that stays "quotation-accept:" and
  // the id.
  std::function<async::Task<std::optional<json>>(QuickCreateValues)> accept =
      [this, alive, keys, repository, id](QuickCreateValues values) -> async::Task<std::optional<json>> {
    std::function<async::Task<json>(std::string)> send = [repository, id, values](std::string key) {
      return repository->acceptQuotation(id, std::move(key), valueOf(values, "response_channel"), valueOf(values, "response_reference"));
    };
    async::Task<json> call = answerUnderDecisionKey(keys, "quotation-accept:" + std::to_string(id), std::move(send));
    // With the page gone the decision is still carried through. Only the reload is left out, as it
    // would touch a screen that no longer exists.
    if (!alive.alive()) co_return co_await std::move(call);
    co_return co_await _readAgainWhenUnsettled(std::move(call));
  };
  const std::optional<json> result = co_await showQuickCreateOptionDialog<json>(
      context(), responseFields("How did the customer approve?"), "check_circle", accept, "Accept quotation", "Accept");
  // The dialog can stay open for a long time, so the page is tested again before the message and
  // the reload use it.
  if (!alive.alive()) co_return;
  _onActionDialogResult(result, "Quotation accepted");
}

async::Task<void> QuoteDetailScreen::_showRejectDialog() {
  const auto alive = lifetime();
  auto repository = read(salesOperationsRepositoryProvider);
  auto keys = read(quotationDecisionKeysProvider);
  const std::int64_t id = props().quotationId;
  std::vector<QuickCreateField> fields = responseFields("How did the customer respond?");
  // Accepting needs no explanation but rejecting does, so this field is added to the shared ones
  // and marked required. _rejectionDetailSuffix later shows the stored reason on the page.
  fields.push_back(QuickCreateField{.key = "reason", .label = "Reason", .required = true,
                                    .hint = std::string("Why is this quotation being rejected?"), .maxLines = 3});
  // Works like the accept handler, under a decision name of its own, so a rejection never shares a
  // key with an acceptance of the same quotation. The reason comes before the channel and
  // reference in the repository call.
  std::function<async::Task<std::optional<json>>(QuickCreateValues)> reject =
      [this, alive, keys, repository, id](QuickCreateValues values) -> async::Task<std::optional<json>> {
    std::function<async::Task<json>(std::string)> send = [repository, id, values](std::string key) {
      return repository->rejectQuotation(id, std::move(key), valueOf(values, "reason"), valueOf(values, "response_channel"),
                                         valueOf(values, "response_reference"));
    };
    async::Task<json> call = answerUnderDecisionKey(keys, "quotation-reject:" + std::to_string(id), std::move(send));
    if (!alive.alive()) co_return co_await std::move(call);
    co_return co_await _readAgainWhenUnsettled(std::move(call));
  };
  const std::optional<json> result =
      co_await showQuickCreateOptionDialog<json>(context(), std::move(fields), "cancel", reject, "Reject quotation", "Reject");
  if (!alive.alive()) co_return;
  _onActionDialogResult(result, "Quotation rejected");
}

// Passes a successful answer straight through and ends every other case by throwing, so the dialog
// stays in charge of showing the failure. Its added work is to reload the page behind the dialog
// when the failure suggests that the page is out of date.
async::Task<json> QuoteDetailScreen::_readAgainWhenUnsettled(async::Task<json> call) {
  const auto alive = lifetime();
  std::exception_ptr failure;
  try {
    co_return co_await std::move(call);
  } catch (...) {
    failure = std::current_exception();
  }
  const bool unknown = writeOutcomeOf(failure) == WriteOutcome::unknown;
  // The reload is spawned and not awaited, so the dialog learns of the failure at once.
  if (alive.alive() && failureLeavesPageStale(failure)) ui::spawnFor(*this, _load(), "reloading a quotation");
  // Perhaps taken: the dialog says so, keeps what was typed, and a second press goes under the same key.
  if (unknown) throw ApiException(kMayHaveBeenRecorded);
  // A failure with a known outcome goes on unchanged, so the dialog gets the original exception
  // and its own message.
  std::rethrow_exception(failure);
}

// Called only once the page is known to be alive. No result means the dialog ended without a
// decision, so there is nothing to announce or reload. An answer that was merely queued also
// counts as a result and is worded as pending.
void QuoteDetailScreen::_onActionDialogResult(const std::optional<json>& result, const std::string& message) {
  if (!result) return;
  SnackBar bar = AppSnackBar::success(withPending(message, *result));
  bar.background = kGreen;
  showSnackBar(context(), std::move(bar));
  ui::spawnFor(*this, _load(), "reloading a quotation");
}

void QuoteDetailScreen::_sendLink() {
  // The button that leads here is drawn only with a quotation loaded, but the handler tests again
  // because the state belongs to the page and not to the button.
  if (!quotation_) return;
  const json& q = *quotation_;
  async::spawn(showShareLinkSheet(context(), text(q, "customer_email"), shareMessage(q), text(q, "customer_phone"), "Send quotation link",
                                  text(q, "share_url")),
               "the quotation's link");
}

// ---- the page ----

Node QuoteDetailScreen::header(BuildContext& context, const json& q) {
  const Theme& theme = context.theme();
  std::string number = text(q, "quotation_number");
  if (number.empty()) number = "Quotation";
  std::string status = text(q, "status");
  if (status.empty()) status = "draft";
  std::string customer = text(q, "customer_name");
  if (customer.empty()) customer = "Walk-in customer";
  Nodes rows{Row{.gap = 10,
                 .children = {Expanded{.child = Text{.text = number, .style = {.size = 22, .weight = 700}}},
                              Box{.key = "quotation-status", .padding = EdgeInsets::symmetric(10, 4),
                                  .color = theme.colors.primary.withOpacity(0.12), .radius = BorderRadius::all(999),
                                  .child = Text{.text = status, .style = {.size = 12, .weight = 600, .color = theme.colors.primary}}}}},
             Text{.text = customer, .style = {.size = 14, .color = theme.colors.onSurfaceVariant}}};
  if (const std::string validUntil = text(q, "valid_until"); !validUntil.empty()) {
    rows.push_back(Text{.text = "Valid until " + validUntil, .style = {.size = 13, .color = theme.colors.onSurfaceVariant}});
  }
  return card(theme, "quotation-header",
              Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                     .children = std::move(rows)});
}

// Goes from the strongest obstacle to the weakest: a record not yet on the server, a waiting
// conversion, another waiting change, and only then the status. Each obstacle returns a banner in
// place of the buttons, so no second write can be started from here while one is still queued.
Node QuoteDetailScreen::actionArea(BuildContext& context, const json& q) {
  const Theme& theme = context.theme();
  // Negative ids belong to quotations that exist only on this device. The server has nothing to
  // act on yet, so they are told to sync first.
  if (props().quotationId < 0) {
    return banner(theme, "quotation-sync-first", SalesOperationsRepository::kSyncFirst, kQuoteDetailScreenGrey);
  }
  if (conversionPending_) {
    return banner(theme, "quotation-conversion-pending",
                  "Conversion pending — it waits to reach the server. The actions return once the server has answered.", kAmber);
  }
  if (actionPending_) {
    return banner(theme, "quotation-action-pending",
                  "Change pending — it waits to reach the server. The actions return once the server has answered.", kAmber);
  }
  const std::string status = text(q, "status");
  const bool offer = isProductOffer(q);
  // While an action runs the buttons stay in place but disabled. _runAction refuses a second call
  // as well, which covers a press that comes before the next build.
  const bool enabled = !busy_;
  // Wraps a call and its success text into a button handler. The call is copied into the handler
  // and started only on a press, so building the page sends nothing.
  auto action = [this](Call call, const char* success) { return [this, call, success] { start(call, success); }; };
  auto repository = read(salesOperationsRepositoryProvider);
  const std::int64_t id = props().quotationId;
  auto keys = read(quotationDecisionKeysProvider);
  // Each decision has a name of its own per quotation, "quotation-mark-sent:12" beside
  // "quotation-cancel:12". The key made for one is never used for the other.
  Call send = [keys, repository, id] {
    return answerUnderDecisionKey(keys, "quotation-mark-sent:" + std::to_string(id),
                                  [repository, id](std::string key) { return repository->markQuotationSent(id, std::move(key)); });
  };
  Call cancel = [keys, repository, id] {
    return answerUnderDecisionKey(keys, "quotation-cancel:" + std::to_string(id),
                                  [repository, id](std::string key) { return repository->cancelQuotation(id, std::move(key)); });
  };
  Nodes buttons;
  Nodes above;
  if (status == "draft") {
    buttons.push_back(Button{.key = "quotation-send", .label = offer ? "Send product offer" : "Send to customer", .icon = "send",
                             .onPressed = action(send, "Quotation marked as sent"), .enabled = enabled});
    buttons.push_back(Button{.key = "quotation-cancel", .label = "Cancel", .variant = ButtonVariant::outlined,
                             .onPressed = action(cancel, "Quotation cancelled"), .enabled = enabled});
  } else if (status == "sent") {
    if (!offer) {
      buttons.push_back(Button{.key = "quotation-accept", .label = "Accept",
                               .onPressed = [this] { ui::spawnFor(*this, _showAcceptDialog(), "accepting a quotation"); },
                               .enabled = enabled});
      buttons.push_back(Button{.key = "quotation-reject", .label = "Reject", .variant = ButtonVariant::outlined,
                               .onPressed = [this] { ui::spawnFor(*this, _showRejectDialog(), "rejecting a quotation"); },
                               .enabled = enabled});
    }
    buttons.push_back(Button{.key = "quotation-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                             .onPressed = action(cancel, "Quotation cancelled"), .enabled = enabled});
  } else if (status == "accepted") {
    // The banner joins the buttons here instead of replacing them, since an accepted quotation
    // still has to be converted.
    if (const auto detail = _acceptedResponseDetail(q)) above.push_back(banner(theme, "quotation-accepted-detail", *detail, kGreen));
    buttons.push_back(Button{.key = "quotation-convert-order", .label = "Convert to order", .variant = ButtonVariant::tonal,
                             .onPressed = [this] { ui::spawnFor(*this, _showConvertDialog(false), "converting a quotation"); },
                             .enabled = enabled});
    buttons.push_back(Button{.key = "quotation-convert-invoice", .label = "Convert to invoice",
                             .onPressed = [this] { ui::spawnFor(*this, _showConvertDialog(true), "converting a quotation"); },
                             .enabled = enabled});
  } else if (status == "converted") {
    // The order can be opened only from a converted product offer whose order id is readable.
    // Every other converted quotation gets the plain banner, even if it names an order.
    if (const auto order = convertedOrder(q); order && offer) {
      const std::int64_t orderId = *order;
      buttons.push_back(Button{.key = "quotation-open-order", .label = "Open customer order", .variant = ButtonVariant::outlined,
                               .onPressed = [this, orderId] {
                                 // The router is looked up at the press and not during the build.
                                 // On a page that is not inside a route nothing happens.
                                 auto* page = this->context().find<RoutePageInfo>();
                                 if (page && page->router) async::spawn(page->router->push(orderRoute(orderId)), "the customer's order");
                               }});
    } else {
      return banner(theme, "quotation-converted", "This quotation has already been converted.", kGreen);
    }
  } else if (status == "rejected") {
    return banner(theme, "quotation-rejected", "This quotation was rejected by the customer." + _rejectionDetailSuffix(q), kRed);
  } else if (status == "cancelled") {
    return banner(theme, "quotation-cancelled", "This quotation was cancelled.", kQuoteDetailScreenGrey);
  } else if (status == "expired") {
    return banner(theme, "quotation-expired", "This quotation has expired.", kAmber);
  }
  // Reached with no buttons for a status not named above, an empty one included. The area then
  // takes no room and shows no message.
  if (buttons.empty()) return SizedBox{};
  above.push_back(Wrap{.key = "quotation-actions", .spacing = 10, .runSpacing = 10,
                        .crossAxisAlignment = CrossAxisAlignment::center, .children = std::move(buttons)});
  return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(above)};
}

// Shows what the customer chose from a product offer, read from the order it became and not from
// the quotation. Watching the provider rebuilds the page as that order loads, fails or changes,
// independently of _load.
Node QuoteDetailScreen::customerSelection(BuildContext& context, std::int64_t orderId) {
  const Theme& theme = context.theme();
  const auto& order = watch(orderDetailProvider(orderId));
  // An error counts only when no new read is running, so after a press on Retry the failure row
  // gives way while the order is fetched again.
  if (order.hasError() && !order.isLoading()) {
    return Row{.key = "quotation-selection-failed", .gap = 8,
               .children = {Expanded{.child = Text{.text = "Could not load the customer selection.", .style = {.size = 13}}},
                            Button{.key = "quotation-selection-retry", .label = "Retry", .variant = ButtonVariant::text,
                                   .onPressed = [this, orderId] { containerOf(this->context()).invalidate(orderDetailProvider(orderId)); }}}};
  }
  if (!order.hasValue()) return LinearProgress{.key = "quotation-selection-loading", .height = 3};
  const Order& loaded = order.value();
  Nodes rows;
  for (const auto& item : loaded.items) {
    Nodes texts{Text{.text = item.productName, .style = {.size = 14, .weight = 600}},
                Text{.text = item.quantityText() + " × " + money(item.unitPrice), .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}};
    // Notes of only spaces are treated as none; otherwise they would add an empty row under the
    // product.
    if (item.notes && !trimText(*item.notes).empty()) {
      texts.push_back(Text{.text = *item.notes, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
    }
    rows.push_back(Row{.gap = 10,
                       .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(texts)}},
                                    Text{.text = money(item.totalPrice), .style = {.size = 14}}}});
  }
  rows.push_back(Divider{});
  rows.push_back(amountRow("Order total", loaded.total, true));
  return card(theme, "quotation-selection",
              Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)});
}

Node QuoteDetailScreen::lines(BuildContext& context, const json& q) {
  const Theme& theme = context.theme();
  const bool offer = isProductOffer(q);
  // For a converted offer the quotation's own lines are just what was on offer, so the order's
  // lines take their place.
  if (const auto order = convertedOrder(q); offer && order) return customerSelection(context, *order);
  const json items = linesOf(q);
  if (items.empty()) {
    return Text{.key = "quotation-no-lines", .text = "No line items on this quotation.",
                .style = {.size = 13, .color = theme.colors.onSurfaceVariant}};
  }
  Nodes rows;
  int index = 0;
  for (const auto& line : items) {
    // The divider goes before every line but the first, so none trails after the last. index still
    // holds the current line's number here; it moves on when the row's key is made below.
    if (index > 0) rows.push_back(Divider{});
    const std::string name = lineText(line, {"product_name", "name"}, "Item");
    // Lines may name the same value in two ways, so unit_price is tried before price, just as
    // total_price is tried before total further down.
    const double unitPrice = _num(line, "unit_price", "price");
    Node row;
    // An offer line has no quantity or total, because the customer has not chosen yet. It shows a
    // price per unit instead, such as the price followed by "/ unit" when the line names no unit.
    if (offer) {
      std::string unit = lineText(line, {"unit_label"}, "unit");
      row = Row{.gap = 10, .children = {Expanded{.child = Text{.text = name, .style = {.size = 14, .weight = 600}}},
                                        Text{.text = money(unitPrice) + " / " + unit, .style = {.size = 14}}}};
    } else {
      row = Row{.gap = 10,
                .children = {Expanded{.child = Column{
                                          .gap = 2, .mainAxisSize = MainAxisSize::min,
                                          .children = {Text{.text = name, .style = {.size = 14, .weight = 600}},
                                                       Text{.text = lineQuantity(_num(line, "quantity")) + " × " + money(unitPrice),
                                                            .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                             Text{.text = money(_num(line, "total_price", "total")), .style = {.size = 14, .weight = 700}}}};
    }
    rows.push_back(Box{.key = "quotation-line-" + std::to_string(index++), .padding = EdgeInsets::symmetric(14, 10), .child = std::move(row)});
  }
  // No padding on the card itself: the rows bring their own, which lets the dividers between them
  // run from edge to edge.
  return card(theme, "quotation-lines",
              Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)},
              EdgeInsets{});
}

Node QuoteDetailScreen::totals(BuildContext& context, const json& q) {
  // The discount is stored as a positive amount and negated for display, so the column reads as a
  // sum: 100 less 10 plus 15 tax gives 105. The total is the stored one and is not worked out
  // here.
  return card(context.theme(), "quotation-totals",
              Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                     .children = {amountRow("Subtotal", _num(q, "subtotal")), amountRow("Discount", -_num(q, "discount")),
                                  amountRow("Tax", _num(q, "tax")), Divider{}, amountRow("Total", _num(q, "total"), true)}});
}

Node QuoteDetailScreen::body(BuildContext& context, const json& q) {
  const Theme& theme = context.theme();
  const bool offer = isProductOffer(q);
  // The heading follows the same test as lines(), so it always names what is drawn under it: the
  // customer's order, the offered products or the quotation's lines.
  const char* section = offer ? (convertedOrder(q) ? "Customer selection" : "Offered products") : "Line items";
  Nodes children{header(context, q), actionArea(context, q),
                 Text{.key = "quotation-section", .text = section, .style = theme.text.titleMedium.merge({.weight = 700})},
                 lines(context, q)};
  // A product offer has no totals of its own: before conversion nothing is chosen, and afterwards
  // customerSelection shows the order's total.
  if (!offer) children.push_back(totals(context, q));
  // Each pair is the JSON key and its heading. A field without text leaves no empty card behind.
  for (const auto& [key, title] : {std::pair{"notes", "Notes"}, std::pair{"terms", "Terms"}}) {
    const std::string value = text(q, key);
    if (value.empty()) continue;
    children.push_back(card(theme, std::string("quotation-") + key,
                            Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                   .children = {Text{.text = title, .style = {.size = 14, .weight = 700}}, Text{.text = value}}}));
  }
  return WorkspaceRefreshIndicator{
      .onRefresh = [this] { ui::spawnFor(*this, _load(), "reloading a quotation"); },
      .child = Scroll{.padding = EdgeInsets::all(16),
                      .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                      .children = std::move(children)}}};
}

Node QuoteDetailScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  std::string title = quotation_ ? text(*quotation_, "quotation_number") : std::string();
  if (title.empty()) title = "Quotation";
  Nodes actions;
  // The link and the PDF both need the server's own record, so a quotation with a negative id, or
  // a page opened with 0, offers neither.
  const bool serverRecord = props().quotationId > 0;
  if (quotation_ && serverRecord && offersSendLink(*quotation_)) {
    actions.push_back(PageActionButton{.key = "quotation-send-link", .icon = "link", .label = "Send link",
                                       .tooltip = isProductOffer(*quotation_) ? "Share the product offer with the customer"
                                                                             : "Share the quotation with the customer",
                                       .onPressed = [this] { _sendLink(); }});
  }
  // Only an ordinary quotation gets a PDF; a product offer is shared through its link alone.
  if (quotation_ && serverRecord && !isProductOffer(*quotation_)) {
    const std::int64_t id = props().quotationId;
    actions.push_back(PageActionButton{.key = "quotation-pdf", .icon = "picture_as_pdf", .label = "PDF", .tooltip = "View, print or share PDF",
                                       .onPressed = [this, id] {
                                         async::spawn(openDocumentPdf(this->context(), "quotation", "quotation_" + std::to_string(id), id,
                                                                      "Quotation"),
                                                      "the quotation's PDF");
                                       }});
  }
  Node content;
  // The order of these tests matters. quotation_ outlives a reload and a failure, so loading and
  // error have to be asked first or the old content would hide them. A reload therefore shows the
  // skeleton again, and the last case is an empty page before anything has been read.
  if (loading_) {
    content = Box{.key = "quotation-loading", .child = SkeletonScreen{}};
  } else if (error_) {
    content = Center{.key = "quotation-failed",
                     .child = Box{.padding = EdgeInsets::all(24),
                                  .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                                  .children = {Icon{.name = "error_outline", .size = 40, .color = theme.colors.error},
                                                               Text{.text = *error_, .align = TextAlign::center},
                                                               Button{.key = "quotation-retry", .label = "Retry",
                                                                      .onPressed = [this] { ui::spawnFor(*this, _load(), "reloading a quotation"); }}}}}};
  } else if (quotation_) {
    content = body(context, *quotation_);
  } else {
    content = SizedBox{};
  }
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = title,
                                                 .leading = IconButton{.key = "quotation-back", .icon = "arrow_back",
                                                                       .onPressed = [this] { closePageOr(this->context(), "/sales/operations"); },
                                                                       .tooltip = "Back"},
                                                 .actions = std::move(actions)},
                                          Expanded{.child = std::move(content)}}}};
}
