/*
 * Gives the hotel pages their shared display texts and colours, their form layout, the payment and
 * reason dialogs, and the bookkeeping that lets an uncertain write be sent again under the same
 * key. A page captures a `DeskPage` before it suspends, and code resuming after a wait checks
 * `shown()` before touching the page's context. The payment dialog calls the caller's `send` while
 * it is still open, so the calling page learns only whether it went through. For a write, the
 * order is `deskEntry`, `deskEntryKey`, the request itself, then a settlement through
 * `settleDeskEntry` or the `desk_detail` helpers. Keys and stale marks live in one table for the
 * whole process, looked up by the entry's text, so they outlast the page that made them.
 */
#include "screens/verticals/hospitality/hospitality_shared.hpp"

#include <array>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "core/utils/client_keys.hpp"
#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_values.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/hospitality_providers.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/reason_dialog.hpp"
#include "ui/consumer_view.hpp"
#include "ui/form_errors.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/view.hpp"

namespace {

// Keeps a completed event apart from a confirmed one, which takes `tones::kBlue`.
constexpr ui::Color kHotelLightBlue = ui::Color::rgb(0x0EA5E9);

}  // namespace

// The match is exact and case-sensitive; a status not listed here, an empty one included, falls
// through to grey instead of failing.
ui::Color stayStatusColor(const std::string& status) {
  if (status == "tentative") return tones::kAmber;
  if (status == "confirmed") return tones::kBlue;
  if (status == "checked_in") return tones::kGreen;
  if (status == "cancelled" || status == "no_show") return tones::kRed;
  return tones::kGrey;
}

// Events have their own words: amber belongs to "provisional" here, while a stay uses "tentative",
// so the two functions are not interchangeable.
ui::Color eventStatusColor(const std::string& status) {
  if (status == "provisional") return tones::kAmber;
  if (status == "confirmed") return tones::kBlue;
  if (status == "in_progress") return tones::kGreen;
  if (status == "completed") return kHotelLightBlue;
  if (status == "cancelled") return tones::kRed;
  return tones::kGrey;
}

// Lists the same four statuses as `roomStatusColor`. A status added to only one of them would show
// a proper icon in grey, or a proper colour with the "help" icon.
std::string roomStatusIcon(const std::string& status) {
  if (status == "clean") return "check_circle";
  if (status == "inspected") return "verified";
  if (status == "dirty") return "cleaning_services";
  if (status == "out_of_order") return "build_circle";
  return "help";
}

ui::Color roomStatusColor(const std::string& status) {
  if (status == "clean") return tones::kGreen;
  if (status == "inspected") return tones::kBlue;
  if (status == "dirty") return tones::kAmber;
  if (status == "out_of_order") return tones::kRed;
  return tones::kGrey;
}

// Day first and no year: 3 July 2025 gives "3 Jul". Dates a year apart therefore read the same.
std::string shortDay(Date date) {
  static const std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const unsigned month = static_cast<unsigned>(date.month());
  // The range check comes before the index because a `Date` can hold a month outside 1 to 12,
  // which would read past the array. Such a month gives an empty name and leaves the day with a
  // trailing space.
  const char* name = month >= 1 && month <= 12 ? months[month - 1] : "";
  return std::to_string(static_cast<unsigned>(date.day())) + " " + name;
}

std::string dayLabel(Date date) {
  static const std::array<const char*, 7> weekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  // A day that does not exist has no weekday of its own: 30 February would be counted on into
  // March and labelled with that day's name. It gets the short form instead.
  if (!date.ok()) return shortDay(date);
  // `c_encoding()` counts Sunday as 0, which is why the table starts with "Sun". 3 July 2025
  // encodes as 4 and gives "Thu 3 Jul".
  const unsigned weekday = std::chrono::weekday(std::chrono::sys_days(date)).c_encoding();
  return std::string(weekdays[weekday % 7]) + " " + shortDay(date);
}

// Neither side carries a year, so a stay over New Year reads "28 Dec - 2 Jan".
std::string stayDates(Date arrival, Date departure) { return shortDay(arrival) + " - " + shortDay(departure); }

std::string hotelStayRoute(std::int64_t stayId) { return "/verticals/hospitality/stays/" + std::to_string(stayId); }
std::string hotelEventRoute(std::int64_t eventId) { return "/verticals/hospitality/events/" + std::to_string(eventId); }

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference. The dashboard names no permission; the other entries name one each.
const std::vector<ModuleNavItem>& hotelNavItems() {
  static const std::vector<ModuleNavItem> items{
      {.label = "Dashboard", .route = "/verticals/hospitality/dashboard", .icon = "dashboard", .permissions = {}},
      {.label = "Front desk", .route = "/verticals/hospitality/front-desk", .icon = "room_service", .permissions = {"view_stay"}},
      {.label = "Reservations", .route = "/verticals/hospitality/reservations", .icon = "calendar_month",
       .permissions = {"view_stay"}},
      {.label = "Rooms", .route = "/verticals/hospitality/rooms", .icon = "bed", .permissions = {"view_room"}},
      {.label = "Events", .route = "/verticals/hospitality/events", .icon = "groups", .permissions = {"view_event"}},
  };
  return items;
}

// The label column has a fixed width so that the values of stacked rows line up. An empty value
// shows as "-", which tells a missing fact from a row that failed to draw.
ui::Node FactRow::build(ui::BuildContext& context) const {
  const ui::Color muted = moduleMutedColor(context.theme().isDark());
  return ui::Box{
      .key = key, .padding = ui::EdgeInsets::symmetric(0, 4),
      .child = ui::Row{.gap = 12, .crossAxisAlignment = ui::CrossAxisAlignment::start,
                       .children = {ui::SizedBox{.width = 110, .child = ui::Text{.text = label, .style = {.size = 12, .color = muted}}},
                                    ui::Expanded{.child = ui::Text{.text = value.empty() ? "-" : value,
                                                                   .style = {.weight = emphasis ? 800 : 500}}}}}};
}

// Only the sections scroll, centred and at most 860 wide. The app bar and the lower bar sit
// outside the `Expanded` part and stay in place.
ui::Node HotelFormPage::build(ui::BuildContext&) const {
  using namespace ui;
  Nodes column;
  for (const auto& section : sections) column.push_back(section);
  // A failed save shows its reason just above the bar with the save button, in view however far the form
  // is scrolled.
  Nodes below{Divider{}};
  if (error) {
    below.push_back(Box{.key = Key(errorKey + "-error"), .padding = EdgeInsets::only(16, 12, 16, 0),
                        .child = ActionError{.key = Key(errorKey + "-error-text"), .message = error}});
  }
  below.push_back(bar);
  return Column{
      .crossAxisAlignment = CrossAxisAlignment::stretch,
      .children = {appBar, Divider{},
                   Expanded{.child = Scroll{.padding = EdgeInsets::all(16),
                                            .child = Center{.child = Box{.maxWidth = 860,
                                                                         .child = Column{.gap = 14,
                                                                                         .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                         .mainAxisSize = MainAxisSize::min,
                                                                                         .children = std::move(column)}}}}},
                   Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                          .children = std::move(below)}}};
}

// Collects what a coroutine needs after its first wait, when looking things up through the context
// may no longer be possible. Without a provider scope above the page, `providers` is null, and
// users of the result have to test for that.
DeskPage deskPage(ui::BuildContext& context, async::LifetimeToken alive) {
  const ui::ProviderContainerRef* scope = context.find<ui::ProviderContainerRef>();
  return DeskPage{.context = &context, .alive = std::move(alive), .providers = scope ? scope->container : nullptr,
                  .owner = scope ? scope->owner : nullptr};
}

// The amount goes through `twoDecimalText` instead of being put in as a raw double, so a sum such
// as 0.1 + 0.2 does not carry its binary tail into the request.
nlohmann::json DeskPayment::toJson() const {
  return {{"amount", twoDecimalText(amount)}, {"method", method}, {"method_name", methodName}, {"reference", reference}};
}

// Takes the list already held by the provider and asks the notifier only when that list is empty.
// Inactive methods are dropped afterwards, so a held list with nothing but inactive ones gives an
// empty result without a request. The container is taken by reference across the wait, so the
// caller must keep it alive.
async::Task<std::vector<PaymentMethodConfig>> deskPaymentMethods(state::Container& providers) {
  std::vector<PaymentMethodConfig> methods = providers.read(paymentMethodsListProvider);
  if (methods.empty()) {
    try {
      auto& notifier = providers.read(tenantConfigProvider.notifier());
      // Held in the coroutine's frame so the notifier cannot be destroyed while its own request is
      // still awaited.
      auto keep = notifier.shared_from_this();
      methods = co_await notifier.getPaymentMethods(true);
    } catch (...) {
      // A failed lookup does not stop the payment: the empty list makes the dialog offer plain
      // cash.
      methods.clear();
    }
  }
  std::vector<PaymentMethodConfig> active;
  for (auto& method : methods) {
    if (method.isActive) active.push_back(std::move(method));
  }
  co_return active;
}

// No value means the text could not be read as a number. The payment dialog treats that as 0,
// which it does not accept.
std::optional<double> deskAmountOf(const std::string& text) { return readTypedNumber(text); }

namespace {

// ---- the payment dialog ----

struct DeskPaymentDialogProps {
  std::string title;
  // Prefills the field when above 0; otherwise the field starts empty.
  double amount = 0;
  std::string action;
  // Without a value there is no upper limit and no hint about one.
  std::optional<double> maximum;
  // An empty list means cash, with no chips to choose from.
  std::vector<PaymentMethodConfig> methods;
  SaveOf<DeskPayment> send;  // sent with the dialog open: a failure is said inside it and keeps the payment
};

// Both `build` and `confirm` work the amount out from the field's text, so no parsed copy can fall
// behind what was typed. `SaveSheet` provides the `saving_` and `failure_` state that the buttons
// and the failure line follow.
class DeskPaymentDialog final : public SaveSheet<DeskPaymentDialogProps> {
 public:
  void initState() override {
    const auto& methods = props().methods;
    for (std::size_t i = 0; i < methods.size(); ++i) {
      // The first default wins. With Card and then Cash marked as default, `chosen_` becomes 1;
      // with no default it becomes 0, and with no methods it stays -1.
      if (methods[i].isDefault) {
        chosen_ = static_cast<int>(i);
        break;
      }
    }
    if (chosen_ < 0 && !methods.empty()) chosen_ = 0;
    if (props().amount > 0) amount_.setText(typedNumberText(props().amount, 2));
  }

  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const auto& p = props();
    const double value = deskAmountOf(amount_.text()).value_or(0);
    // The tolerance lets the full balance through when the limit carries a rounding error: 0.1 +
    // 0.7 is stored slightly below 0.8, so a typed 0.8 would otherwise count as too much.
    const bool overLimit = p.maximum && value > *p.maximum + kDeskMoneyTolerance;
    const PaymentMethodConfig* method = chosen_ >= 0 ? &p.methods[static_cast<std::size_t>(chosen_)] : nullptr;
    // No method at all counts as cash, which also hides the reference field.
    const bool cash = !method || method->methodType == "cash";
    Nodes content;
    // `onChanged` stores nothing, because the controller already has the text. It only asks for a
    // rebuild, without which the limit error, the button's label and its enabled state would lag
    // behind the typing.
    content.push_back(TextField{.key = "desk-pay-amount", .controller = &amount_, .label = "Amount",
                                .error = overLimit ? "At most " + PriceFormatter::format(*p.maximum) : std::string(),
                                .autofocus = true,
                                .onChanged = [this](const std::string&) { setState(); },
                                .onSubmitted = [this](const std::string&) { confirm(); }});
    if (p.maximum) {
      content.push_back(Text{.key = "desk-pay-limit", .text = "At most " + PriceFormatter::format(*p.maximum),
                             .style = {.size = 12, .color = moduleMutedColor(context.theme().isDark())}});
    }
    if (p.methods.empty()) {
      content.push_back(Text{.key = "desk-pay-cash", .text = "Cash"});
    } else {
      Nodes chips;
      for (std::size_t i = 0; i < p.methods.size(); ++i) {
        // The press handler captures `i` by value because it runs long after the loop has ended.
        chips.push_back(Chip{.key = Key("desk-pay-method-" + std::to_string(i)), .label = p.methods[i].name,
                             .selected = static_cast<int>(i) == chosen_,
                             .onPressed = [this, i] { setState([&] { chosen_ = static_cast<int>(i); }); }});
      }
      content.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)});
    }
    if (!cash) {
      content.push_back(TextField{.key = "desk-pay-reference", .controller = &reference_, .label = "Reference (optional)",
                                  .helper = "Transaction ID or card slip number"});
    }
    if (failure_) content.push_back(dialogFailure(context.theme(), "desk-pay-failure", *failure_));
    const bool enabled = value > 0 && !overLimit && !saving_;
    std::string label = p.action;
    // The amount joins the label only when it is above 0, so "Pay" stays "Pay" until there is
    // something to pay.
    if (value > 0) label += " " + PriceFormatter::format(value);
    return AlertDialog{
        .title = p.title,
        .content = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                          .children = std::move(content)},
        .actions = {Button{.key = "desk-pay-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "desk-pay-confirm", .label = trimText(label),
                           .onPressed = enabled ? std::function<void()>([this] { confirm(); }) : std::function<void()>(),
                           .loading = saving_}}};
  }

 private:
  // The confirm button's press, and Enter in the amount: sent once, while the amount is one it takes.
  void confirm() {
    // Enter in the amount field gets here even when the button is disabled, so the button's
    // conditions are tested again. The `saving_` test keeps a second Enter from sending the
    // payment twice.
    const auto& p = props();
    const double value = deskAmountOf(amount_.text()).value_or(0);
    const bool overLimit = p.maximum && value > *p.maximum + kDeskMoneyTolerance;
    if (value <= 0 || overLimit || saving_) return;
    const PaymentMethodConfig* method = chosen_ >= 0 ? &p.methods[static_cast<std::size_t>(chosen_)] : nullptr;
    DeskPayment paid{.amount = value,
                     .method = method ? method->methodType : "cash",
                     .methodName = method ? method->name : "Cash",
                     .reference = trimText(reference_.text())};
    spawnFor(*this, saveWhileOpen(props().send, std::move(paid), true), "the desk payment");
  }

  ui::TextController amount_;
  ui::TextController reference_;
  // An index into `props().methods`, or -1 when that list is empty. It is used without a range
  // check, so it must never point past the list.
  int chosen_ = -1;
};

// The keys of the entries, by the entry's text: one whose last attempt's outcome is unknown is sent again
// under its key. `stale`: the entries whose last attempt failed leaving their page out of date (its outcome
// unknown, or refused as a conflict).
struct DeskEntryKeys {
  // The entry's text starts with its name and a colon, so "payment:12:..." asks for a new key with
  // the prefix "desk-payment".
  DecisionKeys keys{[](const std::string& text) { return newClientKey("desk-" + text.substr(0, text.find(':'))); }};
  std::set<std::string> stale;
};

// One table for the whole process: a page closed after an uncertain write and opened again still
// finds the key of that attempt.
DeskEntryKeys& deskEntryKeys() {
  static DeskEntryKeys keys;
  return keys;
}

}  // namespace

// True means the dialog reported a sent payment and the page is still shown. False does not prove
// that nothing was sent, since the page may have gone after the payment went through.
async::Task<bool> askPaymentAndSend(DeskPage page, std::string title, double amount, std::string action,
                                    std::optional<double> maximum, SaveOf<DeskPayment> send) {
  if (!page.providers) co_return false;
  std::vector<PaymentMethodConfig> methods = co_await deskPaymentMethods(*page.providers);
  // The page can disappear while the methods are loading, and its context is needed to open the
  // dialog.
  if (!page.shown()) co_return false;
  DeskPaymentDialogProps props{.title = std::move(title), .amount = amount, .action = std::move(action),
                               .maximum = maximum, .methods = std::move(methods), .send = std::move(send)};
  // The builder owns a copy of the props, so it does not depend on this function's locals whenever
  // the overlay calls it.
  ui::OverlayBuilder builder = [props](ui::BuildContext&) -> ui::Node { return ui::view<DeskPaymentDialog>(props); };
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 460};
  const std::optional<bool> sent = co_await ui::showResponsiveDialog<bool>(*page.context, options, std::move(builder));
  co_return sent.value_or(false) && page.shown();
}

namespace {

ReasonDialogProps deskReasonProps(std::string action, std::vector<std::string> suggestions, std::string title, std::string label,
                                  SaveOf<std::string> send) {
  // Read before `suggestions` is moved into the props. With suggestions on offer the field does
  // not take the focus on opening.
  const bool suggested = !suggestions.empty();
  return ReasonDialogProps{.title = std::move(title), .fieldKey = "desk-reason-field", .fieldLabel = std::move(label),
                           .backKey = "desk-reason-cancel", .backLabel = "Cancel", .confirmKey = "desk-reason-confirm",
                           .confirmLabel = std::move(action), .failureKey = "desk-reason-failure", .empty = EmptyReason::waits,
                           .autofocus = !suggested, .send = std::move(send), .suggestions = std::move(suggestions),
                           .suggestionKey = "desk-reason-chip-"};
}

}  // namespace

// Reuses the sending dialog with a `send` that only stores the text. The result is empty when the
// dialog ends without a confirmed reason.
async::Task<std::optional<std::string>> askReason(ui::BuildContext& context, std::string action,
                                                  std::vector<std::string> suggestions, std::string title,
                                                  std::string label) {
  // The reason is kept for the question after it; nothing is sent from this dialog.
  auto given = std::make_shared<std::optional<std::string>>();
  // The closure and this coroutine share one slot through the `shared_ptr`, so the reason can be
  // read here even if the dialog copies the closure. Returning no failure text counts as success
  // and lets the dialog close.
  SaveOf<std::string> keep = [given](std::string reason) -> async::Task<std::optional<std::string>> {
    *given = std::move(reason);
    co_return std::nullopt;
  };
  const bool kept = co_await askReasonAndSendDesk(context, std::move(action), std::move(suggestions), std::move(title),
                                                  std::move(keep), std::move(label));
  if (!kept) co_return std::nullopt;
  co_return *given;
}

async::Task<bool> askReasonAndSendDesk(ui::BuildContext& context, std::string action, std::vector<std::string> suggestions,
                                       std::string title, SaveOf<std::string> send, std::string label) {
  ReasonDialogProps props = deskReasonProps(std::move(action), std::move(suggestions), std::move(title), std::move(label), std::move(send));
  const ReasonDialogOptions options{.maxWidth = 460};
  co_return co_await askReasonAndSend(context, std::move(props), options);
}

// Two attempts are the same entry exactly when these texts match. `dump()` writes object keys in
// sorted order, so the order in which the content was filled in does not matter. It also escapes
// line breaks inside strings, so the raw one before the business cannot be confused with content.
// Changing an amount from 50.00 to 60.00 makes a new entry with a key of its own.
std::string DeskEntry::text() const { return name + ":" + std::to_string(record) + ":" + content.dump() + "\n" + business; }

// The business is fixed when the entry is made, so switching to another one before the answer
// arrives still settles the entry that was sent.
DeskEntry deskEntry(std::string name, std::int64_t record, nlohmann::json content) {
  return DeskEntry{.name = std::move(name), .record = record, .content = std::move(content),
                   .business = BusinessScope::capture().schema.value_or("")};
}

// Call this before sending, and settle the same entry afterwards: the settlement decides whether
// the next attempt gets this key again or a new one.
std::string deskEntryKey(const DeskEntry& entry) { return deskEntryKeys().keys.attempt(entry.text()); }

// Finds the attempt by the entry's text, not by the key passed in, so the entry must be unchanged
// since `deskEntryKey`.
void settleDeskEntry(const DeskEntry& entry, const std::string&, WriteOutcome outcome) {
  DeskEntryKeys& held = deskEntryKeys();
  const std::string text = entry.text();
  if (outcome == WriteOutcome::unsent) {
    // Nothing left the device: an earlier attempt whose outcome is unknown keeps its key and its stale page.
    held.keys.settle(text, outcome);
    return;
  }
  // The old mark goes first because this attempt's outcome replaces it; only an unknown outcome
  // puts it back.
  held.stale.erase(text);
  if (outcome == WriteOutcome::unknown) {
    held.keys.settle(text, WriteOutcome::unknown);
    held.stale.insert(text);
  } else {
    // Answered either way: the next attempt of the entry is a write of its own.
    held.keys.settle(text, WriteOutcome::recorded);
  }
}

// Only reads the mark, so it can be asked repeatedly; the mark goes when a later attempt of the
// same entry is answered.
bool deskEntryLeftPageStale(const DeskEntry& entry) { return deskEntryKeys().stale.contains(entry.text()); }

namespace desk_detail {

bool settleFailure(const DeskEntry& entry, const std::string& key, const std::exception_ptr& failure) {
  // The repository turns a write whose answer never came into `HotelOutcomeUnknown`, which says so; a 5xx
  // may have left a record too, and keeps the key as well. A 409 drops the key, but the record moved on.
  settleDeskEntry(entry, key, writeOutcomeOf(failure));
  const bool stale = failureLeavesPageStale(failure);
  // Has to follow `settleDeskEntry`, which erases the mark for an answered write. On a 409 the key
  // is dropped and the mark erased there, then the mark is set again here.
  if (stale) deskEntryKeys().stale.insert(entry.text());
  return stale;
}

// The entry is settled even when the page has gone; only the message depends on it being shown.
// The result tells the caller whether the page's data needs reloading.
bool reportFailure(const DeskPage& page, const DeskEntry& entry, const std::string& key, std::exception_ptr failure) {
  const bool stale = settleFailure(entry, key, failure);
  if (page.shown()) AppSnackBar::showError(*page.context, writeFailureText(failure));
  return stale;
}

// Settles before any early return, so the key is released even when there is no page left or
// `done` is empty, which means no message is wanted.
async::Task<void> reportSuccess(DeskPage page, DeskEntry entry, std::string key, std::string done) {
  settleDeskEntry(entry, key, WriteOutcome::recorded);
  if (done.empty() || !page.shown()) co_return;
  // A write counted as recorded may still be waiting on the device, and the message has to say
  // which it is. The lookup suspends, so `shown()` is tested again after it.
  const bool queued = co_await writeWaitsOnDevice(key);
  if (page.shown()) showSavedOrKept(*page.context, queued, done);
}

// Works on the providers and not on the widget, so it does not ask whether the page is shown;
// without a container it does nothing.
void reloadStalePage(const DeskPage& page, std::int64_t stayId) {
  if (page.providers) refreshFrontDesk(*page.providers, stayId);
}

}  // namespace desk_detail
