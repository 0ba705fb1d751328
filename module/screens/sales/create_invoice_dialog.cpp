/*
 * Opens the invoice form over the calling page and turns what is entered into one write to the
 * sales repository. showCreateInvoiceDialog loads the lookups first, then shows the view, which
 * fills its controllers from a draft, a correction or nothing. save() checks the fields, builds
 * the JSON body and takes a client key for it; send() then updates a draft, corrects an issued
 * invoice or creates a new one. How that write ended settles the key, tells the opener to read
 * again where needed, and either closes the popup with the invoice's id or leaves the form open
 * with the reason.
 */
#include "screens/sales/create_invoice_dialog.hpp"

#include <chrono>

#include <fmt/format.h>

#include "core/utils/client_keys.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/repositories/sales_operations_repository.hpp"
#include "data/repositories/tenant_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "providers/sales_operations_providers.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/sales/sales_line_drafts.hpp"
#include "screens/shared/correction_dialog.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/keyed_create.hpp"
#include "ui/consumer_view.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"

using json = nlohmann::json;
using namespace sales_forms;

namespace {

using namespace ui;
using Day = std::chrono::year_month_day;

// Digits come out lowest first, so each is put in front of the text: 71 gives 'z' (35), then '1',
// so "1z". The loop runs at least once, which makes zero "0" and not an empty text.
std::string base36(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value % 36]);
    value /= 36;
  } while (value != 0);
  return text;
}

// A missing key, a null and a value that has no text form all give the fallback, so callers need
// not tell them apart.
std::string valueText(const json& draft, const char* key, std::string fallback = {}) {
  const auto found = draft.find(key);
  if (found == draft.end() || found->is_null()) return fallback;
  return json_value::text(*found).value_or(fallback);
}

// True only for a boolean that is present and equals `wanted`. A missing or non-boolean flag is
// false for either value of `wanted`, which lets the caller pick the default by how it asks.
bool flagIs(const json& draft, const char* key, bool wanted) {
  const auto found = draft.find(key);
  return found != draft.end() && found->is_boolean() && found->get<bool>() == wanted;
}

using Toast = std::function<void(std::string, bool)>;

// Held by value: the dialog's builder keeps its own copy, so nothing here points into the
// coroutine that opened the dialog.
struct InvoiceDialogProps {
  CreateInvoiceOptions options;
  _LookupData lookups;
  Toast toast;
};

// One form for three jobs, told apart by the options alone: editing a stored draft, correcting an
// issued invoice, or creating a new one. The mode decides the title, the switches shown, the
// body's fields and the repository call, so a change to one mode has to be followed through
// build(), save(), successText() and send().
class CreateInvoiceDialogView final : public ConsumerStatefulViewOf<InvoiceDialogProps> {
 public:
  void initState() override {
    const auto& options = props().options;
    // An initial draft wins over a correction's draft, in line with editing() winning over
    // correcting().
    draft_ = options.initialDraft ? *options.initialDraft : options.correction ? options.correction->draft : json::object();
    // draft_.value() below throws on JSON that is not an object, so anything else is replaced by
    // an empty one.
    if (!draft_.is_object()) draft_ = json::object();
    notes_.setText(valueText(draft_, "notes"));
    terms_.setText(valueText(draft_, "terms"));
    dueDays_.setText(valueText(draft_, "due_days", "30"));
    deliveryFee_.setText(inTypedForm(valueText(draft_, "delivery_fee")));
    if (draft_.contains("customer_id")) customerId_ = json_value::integer(draft_["customer_id"]);
    for (const auto& item : _asList(draft_.value("items", json()))) {
      if (item.is_object()) lines_.push_back(_SalesLineDraft::fromDraft(item));
    }
    // The form has at least one line from the start; the remove button is offered only while there
    // are more, so the list does not become empty later.
    if (lines_.empty()) lines_.push_back(std::make_shared<_SalesLineDraft>());
    // The day is read once. A dialog left open past midnight keeps comparing with the day it was
    // opened on, so a sale entered as today's does not turn into a past sale by itself.
    today_ = sales_forms::today();
    invoiceDate_ = today_;
    // A missing, impossible or future date leaves the invoice on today.
    if (const auto date = json_value::date(draft_.value("invoice_date", json())); date && date->ok() && *date <= today_) {
      invoiceDate_ = *date;
    }
    // Without these flags in the draft the sale starts as unpaid and its goods are taken from
    // stock: only an explicit already_paid true or took_stock false changes that.
    alreadyPaid_ = flagIs(draft_, "already_paid", true);
    takeStock_ = !flagIs(draft_, "took_stock", false);
    // New invoices and edited drafts start as drafts, so issuing takes a deliberate switch. A
    // correction is not offered the switch, and the value stays false for it.
    keepAsDraft_ = !correcting();
  }

  Node build(BuildContext& context) override {
    const auto& session = watch(authProvider);
    superuser_ = session.user && session.user->tenantPermissions && session.user->tenantPermissions->isSuperuser;
    // Only a past sale needs the rates, and build() is where the date and the draft switch come
    // together. The asked flag keeps the rebuilds that happen during the loading from starting it
    // again.
    if (pastSale() && !taxRates_ && !taxRatesAsked_) askTaxRates();
    const Theme& theme = context.theme();
    Nodes fields;
    if (!correcting()) {
      fields.push_back(Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                              .children = {Switch{.key = "invoice-keep-draft", .value = keepAsDraft_,
                                                  .onChanged = [this](bool on) { setState([&] { keepAsDraft_ = on; }); },
                                                  .enabled = !saving_, .label = "Keep as draft"},
                                           Text{.text = "Stock and sales are updated when the invoice is issued.",
                                                .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}});
    }
    if (const auto& correction = props().options.correction) {
      fields.push_back(CorrectionBanner{.text = "Fix what was wrong below. Saving voids " + correction->invoiceNumber +
                                                " - its payments, stock and books are reversed - and records this invoice in its "
                                                "place. Both stay on record. Reason: " + correction->reason,
                                        .voided = false});
    }
    fields.push_back(_CustomerDropdown{.key = "invoice-customer", .customers = props().lookups.customers, .value = customerId_,
                                       .onChanged = [this](std::optional<std::int64_t> id) { setState([&] { customerId_ = id; }); },
                                       .optional = true, .search = _searchCustomers(container())});
    Nodes money{
        Expanded{.child = TextField{.key = "invoice-due-days", .controller = &dueDays_, .label = "Due in (days)",
                                    .error = shownError(tried_, _nonNegativeNumber(dueDays_.text())),
                                    .filters = {filters::digitsOnly()}, .onChanged = [this](const std::string&) { setState(); }}},
        Expanded{.child = TextField{.key = "invoice-delivery-fee", .controller = &deliveryFee_, .label = "Delivery fee",
                                    .helper = "Added separately to the invoice total",
                                    .error = shownError(tried_, _optionalNonNegativeCurrency(deliveryFee_.text())),
                                    .prefix = moneyPrefix(), .suffix = moneySuffix(),
                                    .onChanged = [this](const std::string&) { setState(); }}}};
    if (superuser_) {
      money.push_back(Button{.key = "invoice-date", .label = pastSale() ? _dateLabel(invoiceDate_) : std::string("Sale date: Today"),
                             .icon = "calendar_today", .variant = ButtonVariant::outlined,
                             .onPressed = [this] { spawnFor(*this, pickDate(), "picking the sale date"); }, .enabled = !saving_});
    }
    fields.push_back(Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(money)});
    if (pastSale()) {
      const std::string date = _dateLabel(invoiceDate_);
      fields.push_back(Text{.text = "Has the customer paid this invoice?", .style = {.weight = 700}});
      fields.push_back(SegmentedButtons{.key = "invoice-paid", .segments = {{.value = "no", .label = "Not yet"}, {.value = "yes", .label = "Yes, paid"}},
                                        .selected = alreadyPaid_ ? "yes" : "no",
                                        .onChanged = [this](const std::string& value) { setState([&] { alreadyPaid_ = value == "yes"; }); }});
      if (alreadyPaid_) {
        fields.push_back(Text{.text = "Recorded as a sale paid on " + date + ". It will not show under Unpaid invoices.",
                              .style = {.size = 12, .color = Color::argb(0xFFB45309)}});
      } else {
        fields.push_back(Text{.text = "Dated " + date + " and still owed: it shows under Unpaid invoices until the payment is recorded.",
                              .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
      }
      fields.push_back(Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                              .children = {Switch{.key = "invoice-take-stock", .value = takeStock_,
                                                  .onChanged = [this](bool on) { setState([&] { takeStock_ = on; }); },
                                                  .label = "Take the goods out of stock"},
                                           Text{.text = "Turn off only for old sales whose goods are no longer counted in your stock.",
                                                .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}});
    }
    fields.push_back(Text{.text = "Invoice lines", .style = theme.text.titleSmall.merge({.weight = 700})});
    // No value means the rates have not been read yet; an empty list means they were read and
    // there are none, or that reading them failed.
    std::optional<std::vector<TaxConfiguration>> rates;
    if (taxRates_ && !taxRates_->empty()) rates = *taxRates_;
    else if (taxRates_) rates = std::vector<TaxConfiguration>{};
    for (std::size_t index = 0; index < lines_.size(); ++index) {
      auto line = lines_[index];
      // The key comes from the line object's address, not its index, so removing the first of
      // three lines does not hand its field state to the second. Removed lines stay in retired_,
      // so their addresses cannot be reused for a new line while the dialog lives.
      fields.push_back(_QuoteLineEditor{.key = Key("invoice-line-" + std::to_string(reinterpret_cast<std::uintptr_t>(line.get()))),
                                        .line = line, .products = props().lookups.products, .search = _searchProducts(container()),
                                        .removable = lines_.size() > 1,
                                        .onRemove = [this, line] { setState([&] { removeLine(line); }); },
                                        .onChanged = [this] { setState(); }, .taxRates = rates, .showErrors = tried_});
    }
    fields.push_back(Align{.alignment = alignment::centerLeft,
                           .child = Button{.key = "invoice-add-line", .label = "Add another line", .icon = "add", .variant = ButtonVariant::text,
                                           .onPressed = [this] { setState([&] { lines_.push_back(std::make_shared<_SalesLineDraft>()); }); }}});
    fields.push_back(TextField{.key = "invoice-notes", .controller = &notes_, .label = "Notes", .multiline = true, .minLines = 2, .maxLines = 3});
    fields.push_back(TextField{.key = "invoice-terms", .controller = &terms_, .label = "Terms", .multiline = true, .minLines = 2, .maxLines = 3});

    Nodes actions{Button{.key = "invoice-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                  Button{.key = "invoice-save", .label = mainLabel(), .onPressed = [this] { save(); }, .enabled = !saving_,
                         .loading = saving_}};
    return formDialogBody(context, "receipt_long", title(),
                          Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                 .children = std::move(fields)},
                          std::move(actions), failureNotice(context, "invoice-error", failure_), [this] { save(); });
  }

 private:
  // Both the id and the draft are needed; with only one of them the dialog does not count as
  // editing.
  bool editing() const { return props().options.draftInvoiceId.has_value() && props().options.initialDraft.has_value(); }
  bool correcting() const { return props().options.correction.has_value() && !editing(); }
  // An earlier date alone is not enough: while the invoice is kept as a draft, or a stored draft
  // is edited, the date, paid and stock answers are neither shown nor sent. Turning the draft
  // switch off brings them back with the values they had.
  bool pastSale() const { return !editing() && !keepAsDraft_ && invoiceDate_ != today_; }

  std::string title() const {
    if (correcting()) return "Correct invoice " + props().options.correction->invoiceNumber;
    return editing() ? "Edit draft invoice" : "Create invoice";
  }
  std::string mainLabel() const {
    if (correcting()) return "Save correction";
    if (keepAsDraft_) return "Save draft";
    return editing() ? "Issue invoice" : "Save invoice";
  }

  void removeLine(const std::shared_ptr<_SalesLineDraft>& line) {
    std::erase(lines_, line);
    // Its fields leave the tree with this rebuild; the controllers they hold go with the dialog.
    retired_.push_back(line);
  }

  // The flag is set before the loading starts, since build() may run again before the answer is
  // there.
  void askTaxRates() {
    taxRatesAsked_ = true;
    auto tenant = read(tenantRepositoryProvider);
    spawnFor(*this, loadTaxRates(tenant), "reading the tax rates");
  }

  // A failed read ends as an empty list, not as an error on the page. taxRates_ then has a value,
  // so build() does not ask again until the date has gone back to today.
  async::Task<void> loadTaxRates(std::shared_ptr<TenantRepository> tenant) {
    const auto alive = lifetime();
    std::vector<TaxConfiguration> rates;
    try {
      rates = co_await tenant->getTaxRates();
    } catch (const std::exception&) {
      rates.clear();
    }
    // The view may have been closed during the await, so no member is touched before this check;
    // until then the rates live in a local.
    if (!alive.alive()) co_return;
    setState([&] { taxRates_ = std::move(rates); });
  }

  async::Task<void> pickDate() {
    const auto alive = lifetime();
    DatePickerOptions options{.initial = invoiceDate_, .first = Day{std::chrono::year{2000}, std::chrono::January, std::chrono::day{1}},
                              .last = today_};
    const std::optional<Day> picked = co_await showDatePicker(context(), options);
    if (!alive.alive() || !picked) co_return;
    setState([&] {
      invoiceDate_ = *picked;
      // Back on today the invoice is no past sale: the rates picked on its lines are dropped so
      // that they do not stay behind unseen, and the loaded list is forgotten so that the next
      // earlier date reads it afresh.
      if (invoiceDate_ == today_) {
        for (auto& line : lines_) line->taxRate.reset();
        taxRates_.reset();
        taxRatesAsked_ = false;
      }
    });
  }

  // The validators return a value when something is wrong, so a result that is set means a bad
  // field. Whatever else a line may lack shows later, when toPayload() gives nothing.
  bool fieldsValid() const {
    if (_nonNegativeNumber(dueDays_.text()) || _optionalNonNegativeCurrency(deliveryFee_.text())) return false;
    for (const auto& line : lines_) {
      if (_positiveNumber(line->quantity.text()) || _nonNegativeNumber(line->unitPrice.text())) return false;
    }
    return true;
  }

  void save() {
    if (saving_) return;
    // Set before the check, so that the rebuild after a refused save already passes tried_ to the
    // fields and their errors can show.
    setState([&] { tried_ = true; });
    if (!fieldsValid()) return;
    json items = json::array();
    for (const auto& line : lines_) {
      // One incomplete line stops the whole save: the items gathered so far are dropped and no key
      // has been taken yet.
      std::optional<json> item = line->toPayload();
      if (!item) {
        setState([&] { failure_ = "Complete every invoice line"; });
        return;
      }
      items.push_back(std::move(*item));
    }
    json body = json::object();
    body["notes"] = trimText(notes_.text());
    body["terms"] = trimText(terms_.text());
    // A due-days text that is no whole number (a fraction too) falls back to the usual 30 days.
    body["due_days"] = json_value::integer(json(trimText(dueDays_.text()))).value_or(30);
    // An empty or unreadable fee is sent as 0, so the field is present in the body either way.
    body["delivery_fee"] = readTypedNumber(deliveryFee_.text()).value_or(0.0);
    body["items"] = std::move(items);
    // A new invoice says it is a draft with save_as_draft and leaves the field out otherwise. A
    // stored draft sends `issue` both ways: true issues it, false keeps it a draft. A correction
    // sends neither.
    if (!editing() && !correcting() && keepAsDraft_) body["save_as_draft"] = true;
    if (editing()) {
      body["issue"] = !keepAsDraft_;
      // The form has no fields for these, so they are carried over from the draft as it was
      // loaded; empty ones are left out.
      for (const char* key : {"customer_name", "customer_email", "customer_phone"}) {
        const std::string value = valueText(draft_, key);
        if (!value.empty()) body[key] = value;
      }
    }
    if (customerId_) body["customer_id"] = *customerId_;
    // For today's sale these fields are absent altogether. A correction takes its date from its
    // draft, so they can be sent without the date button having been used.
    if (pastSale()) {
      body["transaction_date"] = _dateLabel(invoiceDate_);
      body["already_paid"] = alreadyPaid_;
      body["take_stock"] = takeStock_;
    }
    auto repository = read(salesOperationsRepositoryProvider);
    if (correcting()) {
      body["replaces_invoice"] = props().options.correction->invoiceId;
      body["correction_reason"] = props().options.correction->reason;
    }
    // A retried save of the same invoice goes under its key, which the body carries too.
    const WriteKey::Attempt attempt = clientKey_.attempt(body);
    // Nothing is sent on this path. The message stands in for the request, and the user decides
    // whether to save again.
    if (attempt.readBackFirst) {
      clientKey_.settle(WriteOutcome::recorded);  // told to the user; the next save is a write of its own
      setState([&] { failure_ = kCreateMayHaveBeenRecorded; });
      return;
    }
    // Added after attempt() was given the body, so the key is not itself part of the content the
    // attempt was made for.
    body["client_key"] = attempt.key;
    spawnFor(*this, send(repository, std::move(body), attempt.key), "saving a direct invoice");
  }

  // The order matters: a stored draft can be saved as a draft again, so the draft case is tested
  // before editing. The past-sale text is reached only by a new invoice that is being issued.
  std::string successText(const json& answer) const {
    std::string text;
    if (keepAsDraft_ && !correcting()) text = "Draft invoice saved";
    else if (editing()) text = "Invoice issued";
    else if (correcting()) text = "Invoice corrected - " + props().options.correction->invoiceNumber + " voided";
    else if (invoiceDate_ != today_ && alreadyPaid_) text = "Past sale recorded and marked as paid";
    else text = "Invoice created";
    const auto pending = answer.find("pending_sync");
    if (pending != answer.end() && pending->is_boolean() && pending->get<bool>()) text += " - pending sync";
    return text;
  }

  // The repository, the body and the key are taken by value, so they live in the coroutine through
  // its awaits. The toast and the popup handle are copied up front because both are used at the
  // end, when the view is about to go.
  async::Task<void> send(std::shared_ptr<SalesOperationsRepository> repository, json body, std::string key) {
    const ui::PopupHold heldOpen(context());
    const auto alive = lifetime();
    const Toast toast = props().toast;
    const PopupHandle popup = popupOf(context());
    if (correcting()) {
      // Offline nothing is sent: a correction is never queued.
      const bool online = co_await repository->isOnline();
      if (!alive.alive()) co_return;
      if (!online) {
        // The key was taken in save(), so the attempt has to be closed even though no request was
        // made.
        clientKey_.settle(WriteOutcome::unsent);
        setState([&] { failure_ = SalesOperationsRepository::kCorrectionNeedsInternet; });
        co_return;
      }
    }
    // From here until a failure is shown, Save, Cancel, the draft switch and the date button are
    // disabled. The last failure is cleared so that it does not stand beside the new attempt.
    setState([&] {
      saving_ = true;
      failure_.reset();
    });
    json answer;
    std::optional<std::string> failure;
    std::exception_ptr failed;
    try {
      if (editing()) {
        answer = co_await repository->updateDirectInvoiceDraft(*props().options.draftInvoiceId, std::move(body), key);
      } else if (correcting()) {
        answer = co_await repository->correctDirectInvoice(props().options.correction->invoiceId, std::move(body), key);
      } else {
        answer = co_await repository->createDirectInvoice(std::move(body), key);
      }
    } catch (const std::exception& error) {
      // The exception is kept, not just its text, because the outcome and the staleness of the
      // opener's page are worked out from it after the handler.
      failed = std::current_exception();
      // A request that failed says whether it may have been recorded; the repository's own words (a
      // correction read back) stand as they are.
      failure = requestFailureOf(failed) ? writeFailureText(error) : failureText(error);
    }
    if (!alive.alive()) co_return;  // cancelled meanwhile: the outcome is not shown
    // An answer without an exception counts as recorded, also when it says pending_sync.
    const WriteOutcome outcome = failed ? writeOutcomeOf(failed) : WriteOutcome::recorded;
    clientKey_.settle(outcome);
    // Recorded, perhaps recorded, or refused because the record moved on meanwhile: the opener reads again.
    if ((!failed || failureLeavesPageStale(failed)) && props().options.wrote) props().options.wrote();
    if (failure) {
      // Said in the dialog: the opener's messages lie under it.
      setState([&] {
        saving_ = false;
        failure_ = failure;
      });
      co_return;
    }
    // A queued invoice is reported without an id. So {"id": 42} closes the dialog with 42, while
    // {"id": 42, "pending_sync": true} closes it with an empty value.
    std::optional<std::int64_t> id;
    const auto pending = answer.find("pending_sync");
    const bool queued = pending != answer.end() && pending->is_boolean() && pending->get<bool>();
    if (!queued && answer.contains("id")) id = json_value::integer(answer["id"]);
    // Made before the popup closes, since successText() reads the view's members and props.
    const std::string text = successText(answer);
    // The value is held as std::int64_t, the type the dialog was opened for.
    popup.close(id ? std::any(*id) : std::any());
    toast(text, false);
  }

  // The values the dialog opened with. Typing does not change them; save() still reads the
  // customer's contact fields from here.
  json draft_;
  TextController notes_, terms_, dueDays_, deliveryFee_;
  std::optional<std::int64_t> customerId_;
  // retired_ holds removed lines until the dialog goes; they are not validated or sent.
  SalesLines lines_, retired_;
  // Taken from the session at each build; it decides only whether the date button is shown.
  bool superuser_ = false;
  Day today_{}, invoiceDate_{};
  bool alreadyPaid_ = false, takeStock_ = true;
  // The invoice's key ("invoice-<microseconds>-<base 36>"), kept for the retries of the same invoice.
  WriteKey clientKey_{[] {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Only 32 random bits are used, so the last part is at most seven characters long ("1z141z3"
    // for the largest value).
    return "invoice-" + std::to_string(micros) + "-" + base36(static_cast<std::uint32_t>(randomBits()));
  }};
  bool saving_ = false, tried_ = false;
  std::optional<std::string> failure_;  // why the last save failed, said above the buttons
  // Unset until a read has ended, then a list that may be empty; unset again when the date returns
  // to today.
  std::optional<std::vector<TaxConfiguration>> taxRates_;
  bool taxRatesAsked_ = false;
  bool keepAsDraft_ = true;
};

}  // namespace

// An empty result does not prove that nothing was saved: it also stands for a queued invoice. The
// options' `wrote` callback is what reports a write, and it may run while the dialog is still
// open. No dialog is shown when the opener has no provider container or goes away during the
// loading.
async::Task<std::optional<std::int64_t>> showCreateInvoiceDialog(ui::StatefulView& opener, CreateInvoiceOptions options) {
  const auto openerAlive = opener.lifetime();
  const auto* scope = opener.context().find<ui::ProviderContainerRef>();
  if (!scope || !scope->container) co_return std::nullopt;
  // The opener can leave the tree during the await, and its scope with it; this reference keeps
  // the container alive for the lookups. `scope` itself is not used after the await.
  const std::shared_ptr<state::Container> keep = scope->owner;  // held while the lookups load
  _LookupData lookups = co_await _safeLookups(*scope->container);
  if (!openerAlive.alive()) co_return std::nullopt;
  // Called after the popup has closed, when the opener may be gone as well, so its lifetime is
  // checked before the captured reference is used.
  Toast toast = [&opener, openerAlive](std::string message, bool error) {
    if (!openerAlive.alive()) return;
    if (error) AppSnackBar::showError(opener.context(), std::move(message));
    else AppSnackBar::showSuccess(opener.context(), std::move(message));
  };
  InvoiceDialogProps props{std::move(options), std::move(lookups), std::move(toast)};
  ui::ResponsiveDialogOptions dialog{.desktopMaxWidth = 940};
  // The builder owns a copy of the props, as it outlives the local ones being filled here and can
  // run more than once.
  auto builder = withOpenerScopes(opener.context(), [props](ui::BuildContext&) -> ui::Node {
    return ui::view<CreateInvoiceDialogView>(props);
  });
  co_return co_await ui::showResponsiveDialog<std::int64_t>(opener.context(), dialog, builder);
}
