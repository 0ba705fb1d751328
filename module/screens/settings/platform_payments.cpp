/*
 * Draws two panels of the payment settings: the methods the platform offers, each of which can be
 * switched on or off, and the business's collection account with its balances, payouts and
 * histories. Data is read from the merchant payments repository in coroutines, which check the
 * view's lifetime token after an await before touching the view again. Writes raise `busy_`, which
 * disables the buttons, and the panel is read again after a success or a lost answer. Method
 * switches and payout requests also go under a write key that must be settled with the outcome, so
 * that a repeat after a lost answer is not taken as a second request. The payout dialogs stay open
 * while they send, and get their failure text back through the save callback.
 */
#include "screens/settings/platform_payments.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

#include "core/utils/json_member.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_join.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/console_providers.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/save_sheet.hpp"
#include "ui/controls.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

using json = nlohmann::json;

namespace {

using namespace ui;
using tones::kAmber;
using tones::kGreen;
using tones::kRed;

// `accountView` writes the same characters out by hand in its state line, so a change here does
// not reach that line.
constexpr const char* kPartsSeparator = "  ·  ";
// Shown inside the payout dialog when `keyedCreate` gives no key, because an earlier request for
// another amount is still unresolved.
constexpr const char* kEarlierPayoutUnknown =
    "The last payout request may have reached the platform - check the payouts before asking again";
// Thrown by `_OfferedPaymentMethods::_set` when the list read back no longer holds the method, so
// the earlier switch can be neither confirmed nor ruled out.
constexpr const char* kEarlierSwitchUnknown =
    "It is not known yet whether the last change reached the platform - try again in a moment";

// A member with no text reads as an empty string, so callers test for empty instead of handling an
// optional.
std::string ppText(const json& object, std::string_view key) { return trimText(jsonMemberText(object, key).value_or("")); }

// A flag that counts as on unless it is false.
bool ppOnUnlessFalse(const json& object, std::string_view key) {
  // Just a boolean false turns the flag off; a null, a number or a string such as "false" still
  // counts as on.
  const json& flag = jsonMember(object, key);
  return !(flag.is_boolean() && !flag.get<bool>());
}

// The strict counterpart of `ppOnUnlessFalse`: a value that is not a boolean, such as 1 or "true",
// counts as false.
bool ppIsTrue(const json& object, std::string_view key) {
  const json& flag = jsonMember(object, key);
  return flag.is_boolean() && flag.get<bool>();
}

// Leaves empty parts out before joining, so a missing detail does not leave a separator with
// nothing beside it.
std::string ppJoined(const std::vector<std::string>& parts, std::string_view separator) {
  std::vector<std::string> kept;
  for (const std::string& part : parts) {
    if (!part.empty()) kept.push_back(part);
  }
  return joinTexts(kept, separator);
}

// An amount that cannot be read is shown as a formatted zero, since `platformAmount` falls back to
// 0.
std::string ppMoney(const json& value) { return PriceFormatter::format(platformAmount(value)); }

// ---- the activate dialog ----

struct ActivateChoice {
  bool atTill = true;
  bool online = true;
};

struct ActivateDialogProps {
  std::string name;
  std::string fee;
  ActivateChoice start;
};

// Lets the user pick the places before a method is activated. It closes with an `ActivateChoice`
// once at least one place is ticked; Cancel closes it without a value, which `_set` takes as a
// change of mind.
class PlatformActivateDialog final : public StatefulViewOf<ActivateDialogProps> {
 public:
  // The choice is copied once, so ticking boxes changes the dialog's own copy and the caller sees
  // nothing until Activate is pressed.
  void initState() override { choice_ = props().start; }
  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    Nodes content{Text{.text = "Fee " + props().fee + "% per payment. The platform confirms it before customers can pay with it.",
                       .style = {.size = 13}},
                  Checkbox{.key = "platform-activate-till", .value = choice_.atTill,
                           .onChanged = [this](bool on) { setState([&] { choice_.atTill = on; }); }, .label = "At the till"},
                  Checkbox{.key = "platform-activate-online", .value = choice_.online,
                           .onChanged = [this](bool on) { setState([&] { choice_.online = on; }); }, .label = "Online"},
                  Text{.text = "Your online shop and invoice / receipt payment links", .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}};
    if (refused_) {
      content.push_back(Text{.key = "platform-activate-error", .text = "Choose the till, online, or both.", .style = {.size = 12, .color = kRed}});
    }
    return AlertDialog{.title = "Activate " + props().name,
                       .content = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                         .children = std::move(content)},
                       .actions = {Button{.key = "platform-activate-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [this] { closePopup(this->context()); }},
                                   Button{.key = "platform-activate-confirm", .label = "Activate", .onPressed = [this] {
                                            // Nothing goes to the platform without a place to pay.
                                            if (!choice_.atTill && !choice_.online) {
                                              setState([&] { refused_ = true; });
                                              return;
                                            }
                                            // This value becomes the result of
                                            // `showDialog<ActivateChoice>` in `_set`, so the two
                                            // types have to stay the same.
                                            closePopup(this->context(), choice_);
                                          }}}};
  }

 private:
  ActivateChoice choice_;
  bool refused_ = false;
};

// ---- the payout dialogs ----

struct PayoutSettingsDialogProps {
  // False when the business is asking for the collection for the first time, true when it edits an
  // existing account; it switches the dialog's title and the label of the save button.
  bool hasAccount = false;
  std::string number;
  std::string minimum;
  std::string schedule;
  SheetSave save;  // sent with the dialog open: a failure is said inside it and keeps what was entered
};

// Edits the payout number, schedule and minimum, and sends them without closing first. `saving_`,
// `failure_` and `saveWhileOpen` come from the `SaveSheet` base; the dialog itself holds just the
// entered values.
class PayoutSettingsDialog final : public SaveSheet<PayoutSettingsDialogProps> {
 public:
  // The fields are filled here and not in `build`, because `build` runs again when saving starts
  // or fails and would overwrite what was typed.
  void initState() override {
    number_.setText(props().number);
    minimum_.setText(props().minimum);
    schedule_ = props().schedule;
  }
  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    const bool account = props().hasAccount;
    Nodes fields{TextField{.key = "payout-number", .controller = &number_, .label = "Pay me out to (Airtel Money number)",
                           .helper = "Airtel confirms whose number it is"},
                 Dropdown{.key = "payout-schedule", .value = schedule_,
                          .options = {{.value = "on_request", .label = "When I ask"},
                                      {.value = "daily", .label = "Every day"},
                                      {.value = "weekly", .label = "Every Monday"}},
                          .onChanged = [this](const std::optional<std::string>& value) {
                            // A cleared selection falls back to "on_request", so `schedule_` does
                            // not end up empty through the dropdown.
                            setState([&] { schedule_ = value.value_or("on_request"); });
                          },
                          .label = "Pay me out"},
                 TextField{.key = "payout-minimum", .controller = &minimum_, .label = "Smallest payout",
                           .prefix = Text{.text = PriceFormatter::inputPrefix(), .style = {.color = theme.colors.onSurfaceVariant}}}};
    if (failure_) fields.push_back(dialogFailure(theme, "payout-settings-failure", *failure_));
    return AlertDialog{
        .title = account ? "Payouts" : "Switch it on",
        .content = SizedBox{.width = 420,
                            .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                            .children = std::move(fields)}},
        .actions = {Button{.key = "payout-settings-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "payout-settings-save", .label = account ? "Save" : "Ask to switch on",
                           .onPressed = [this] {
                             // Guards the press itself, as a second one can arrive before the
                             // button is redrawn as disabled.
                             if (saving_) return;
                             // The saved number goes along with the typed one so that
                             // `payoutSettingsBody` can leave an unchanged number out of the
                             // request.
                             json body = payoutSettingsBody(schedule_, minimum_.text(), number_.text(), props().number);
                             spawnFor(*this, saveWhileOpen(props().save, std::move(body), true), "the payout settings");
                           },
                           .enabled = !saving_, .loading = saving_}}};
  }

 private:
  TextController number_, minimum_;
  std::string schedule_;
};

struct PayoutRequestDialogProps {
  // Used for the starting amount and the helper text. The dialog does not cap the entry at this
  // figure.
  double available = 0;
  SaveOf<double> save;  // sent with the dialog open: a failure is said inside it and keeps the amount
};

// Asks for the payout amount and sends it with the dialog open, so that after a failure the amount
// is still there to be sent again under the same key.
class PayoutRequestDialog final : public SaveSheet<PayoutRequestDialogProps> {
 public:
  // Starts with the whole available balance at two decimals; since the field selects its text on
  // focus, typing replaces it at once.
  void initState() override { amount_.setText(typedNumberText(props().available, 2)); }
  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    Node field = TextField{.key = "payout-amount", .controller = &amount_, .label = "Amount",
                           .helper = PriceFormatter::format(props().available) + " available",
                           .prefix = Text{.text = PriceFormatter::inputPrefix(), .style = {.color = theme.colors.onSurfaceVariant}},
                           .enabled = !saving_, .autofocus = true, .selectAllOnFocus = true};
    if (failure_) {
      // The failure goes under the field, and the field node is moved into the new column, so
      // `field` is reassigned rather than read afterwards.
      field = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                     .children = {std::move(field), dialogFailure(theme, "payout-request-failure", *failure_)}};
    }
    return AlertDialog{
        .title = "Request a payout",
        .content = std::move(field),
        .actions = {Button{.key = "payout-request-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "payout-request-confirm", .label = "Request", .onPressed = [this] {
                             if (saving_) return;
                             // Text that is not a number requests nothing; the platform checks the amount.
                             const std::optional<double> amount = readTypedNumber(trimText(amount_.text()));
                             // A blank or unreadable amount closes the dialog without calling
                             // `save`, so no key is taken and nothing is sent.
                             if (!amount) {
                               closePopup(this->context());
                               return;
                             }
                             spawnFor(*this, saveWhileOpen(props().save, *amount, true), "the payout request");
                           },
                           .enabled = !saving_, .loading = saving_}}};
  }

 private:
  TextController amount_;
};

}  // namespace

// ---- readings ----

CollectionPanelState collectionPanelStateOf(const json& overview) {
  // Without an account object the answer depends on `available`, which must be a boolean true for
  // the business to be able to ask. With an account, its status text decides.
  const json& account = jsonMember(overview, "account");
  if (!account.is_object()) return ppIsTrue(overview, "available") ? CollectionPanelState::canAskForIt : CollectionPanelState::notOffered;
  const std::string status = ppText(account, "status");
  if (status == "active") return CollectionPanelState::active;
  if (status == "suspended") return CollectionPanelState::suspended;
  // Any other status, an empty or unfamiliar one included, counts as waiting, so the account is
  // shown without the payout button.
  return CollectionPanelState::waiting;
}

// Reads an amount sent either as a number or as text, so 1500.5 and "1500.5" give the same value.
// Null, booleans, objects and unreadable text give 0.
double platformAmount(const json& value) {
  if (value.is_number()) {
    const double number = value.get<double>();
    // Infinity and NaN become 0 here, which keeps them out of the formatted balances and out of
    // the comparison that enables the payout button.
    return std::isfinite(number) ? number : 0;
  }
  // The platform's text is read by the plain number convention, named explicitly, unlike the
  // payout dialog, which reads what the user typed without naming one.
  if (value.is_string()) return readTypedNumber(value.get<std::string>(), NumberConvention::plain()).value_or(0);
  return 0;
}

// Builds the sentence under the balances. With a number, a name and the schedule "weekly" it has
// the form "Paid out to NUMBER (NAME), every Monday"; without a number just "every Monday" is
// left.
std::string payoutDestinationLine(const json& account) {
  std::vector<std::string> parts;
  if (const std::string number = ppText(account, "payout_msisdn"); !number.empty()) {
    const std::string name = ppText(account, "payout_name");
    parts.push_back("Paid out to " + number + (name.empty() ? "" : " (" + name + ")"));
  }
  const std::string schedule = ppText(account, "payout_schedule");
  // An empty or unfamiliar schedule reads as "when you ask", in line with the "on_request" that
  // `_payoutSettings` fills in for a missing one.
  parts.push_back(schedule == "daily" ? "every day" : schedule == "weekly" ? "every Monday" : "when you ask");
  return joinTexts(parts, ", ");
}

// Sums up an offered method in one line. An active method used at the till but not online, with a
// fee of 2.5, reads "Active", "till" and "fee 2.5%" with the separator between them.
std::string offeredMethodLine(const json& method) {
  const std::string status = ppText(method, "status");
  std::vector<std::string> parts{status == "active"      ? "Active"
                                 : status == "waiting"   ? "Waiting for the platform"
                                 : status == "suspended" ? "Suspended"
                                                         : "Not activated"};
  // The places of a method that is off are left out, since they would suggest that customers can
  // already use it there.
  if (status != "off") {
    if (ppIsTrue(method, "use_at_till")) parts.push_back("till");
    if (ppIsTrue(method, "use_online")) parts.push_back("online");
  }
  parts.push_back("fee " + ppText(method, "fee_percent") + "%");
  return joinTexts(parts, kPartsSeparator);
}

// Returns the title and the detail of one payment, the pair `_History` expects from `describe`.
// The fee is added for a successful payment alone.
std::pair<std::string, std::string> collectionHistoryLines(const json& payment) {
  std::vector<std::string> detail{ppText(payment, "status_label"), ppText(payment, "msisdn")};
  if (ppText(payment, "status") == "success") detail.push_back("fee " + ppMoney(jsonMember(payment, "fee")));
  return {ppText(payment, "order_number") + "  " + ppMoney(jsonMember(payment, "amount")), ppJoined(detail, kPartsSeparator)};
}

std::pair<std::string, std::string> payoutHistoryLines(const json& payout) {
  const std::string reference = ppText(payout, "reference");
  // The prefix is added just when there is a reference; otherwise the part stays empty and
  // `ppJoined` drops it instead of showing a bare "ref".
  std::vector<std::string> detail{ppText(payout, "status_label"), reference.empty() ? "" : "ref " + reference,
                                  ppText(payout, "failure_reason")};
  return {ppText(payout, "payout_number") + "  " + ppMoney(jsonMember(payout, "amount")), ppJoined(detail, kPartsSeparator)};
}

json payoutSettingsBody(const std::string& schedule, const std::string& minimum, const std::string& number, const std::string& savedNumber) {
  // The minimum is sent as trimmed text and is not parsed here, so a blank or malformed entry
  // reaches the platform as it was typed.
  json body{{"payout_schedule", schedule}, {"minimum_payout", trimText(minimum)}};
  // The number is sent only when it is filled in and differs from the saved one, both trimmed.
  // Emptying the field therefore does not remove the saved number; it just leaves it out of the
  // request.
  if (const std::string typed = trimText(number); !typed.empty() && typed != trimText(savedNumber)) body["payout_msisdn"] = typed;
  return body;
}

// ---- offered by the platform ----

void _OfferedPaymentMethods::initState() { ui::spawnFor(*this, load(), "the platform's payment methods"); }

// Runs at start and again after a switch. It does not raise `loading_` again, so on a later run
// the cards stay on screen until the new list replaces them.
async::Task<void> _OfferedPaymentMethods::load() {
  const auto alive = lifetime();
  auto repository = read(merchantPaymentsRepositoryProvider);
  std::vector<json> methods;
  try {
    methods = co_await repository->offeredMethods();
  } catch (const std::exception&) {
    methods.clear();  // a list that could not be read hides the panel
  }
  // The view may have been removed during the await; calling `setState` on it after that would
  // touch a destroyed object.
  if (!alive.alive()) co_return;
  setState([&] {
    methods_ = std::move(methods);
    loading_ = false;
  });
}

Node _OfferedPaymentMethods::build(BuildContext& context) {
  // While loading, after a failed read and when nothing is offered, the panel collapses to an
  // empty box, with no heading and no error text.
  if (loading_ || methods_.empty()) return SizedBox{.key = "platform-methods-none"};
  const Theme& theme = context.theme();
  Nodes children{Text{.text = "Offered by the platform", .style = {.size = 15, .weight = 700}},
                 Text{.text = "Activate and choose where customers can use it.", .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}};
  for (const json& method : methods_) children.push_back(methodCard(context, method));
  return Column{.key = "platform-methods", .gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

// Draws one method with the actions its status allows: Activate for "off", Deactivate for every
// other status, and Manage as well when the platform gave a usable method id.
Node _OfferedPaymentMethods::methodCard(BuildContext& context, const json& method) {
  const Theme& theme = context.theme();
  const std::string key = ppText(method, "key");
  Nodes actions;
  if (ppText(method, "status") == "off") {
    // The handler captures a copy of `method`, because a reload replaces `methods_` and a
    // reference into the old list would dangle.
    actions.push_back(Button{.key = "platform-method-activate-" + key, .label = "Activate",
                             .onPressed = [this, method] { ui::spawnFor(*this, _set(method, true), "activating a platform method"); },
                             .enabled = !busy_});
  } else {
    actions.push_back(Button{.key = "platform-method-deactivate-" + key, .label = "Deactivate", .variant = ButtonVariant::text,
                             .onPressed = [this, method] { ui::spawnFor(*this, _set(method, false), "deactivating a platform method"); },
                             .enabled = !busy_});
    const json& id = jsonMember(method, "method_id");
    // Accepts an id that arrived as a floating-point number, so 42.0 opens method 42. The finite
    // test comes before the cast because converting infinity or NaN to an integer is undefined;
    // without a numeric id there is no Manage button.
    if (id.is_number_integer() || (id.is_number() && std::isfinite(id.get<double>()))) {
      const std::int64_t methodId = id.is_number_integer() ? id.get<std::int64_t>() : static_cast<std::int64_t>(id.get<double>());
      actions.push_back(Button{.key = "platform-method-manage-" + key, .label = "Manage", .variant = ButtonVariant::outlined,
                               .onPressed = [open = props().openPaymentMethod, methodId] {
                                 if (open) open(methodId);
                               }});
    }
  }
  const bool dark = theme.isDark();
  return Box{.key = "platform-method-" + key, .padding = EdgeInsets::all(14),
             .color = dark ? Color::rgb(0x1E293B) : Color::rgb(0xFFFFFF),
             .border = Border{.color = dark ? Color::rgb(0x334155) : Color::rgb(0xE5E7EB), .width = 1}, .radius = BorderRadius::all(8),
             .child = Row{.gap = 12,
                          .children = {Icon{.name = "phone_android", .color = theme.colors.primary},
                                       Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                .children = {Text{.text = ppText(method, "name"), .style = {.size = 14, .weight = 700}},
                                                                             Text{.text = offeredMethodLine(method),
                                                                                  .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                       Row{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(actions)}}}};
}

// Switches one method on or off: ask for the places, take a key, resolve an earlier unclear
// switch, send, settle the key, reload. `method` is taken by value so that it lives in the
// coroutine's frame across the awaits.
async::Task<void> _OfferedPaymentMethods::_set(json method, bool activate) {
  if (busy_) co_return;
  const auto alive = lifetime();
  // The saved places are the starting ticks of the dialog, and on a deactivation they are sent
  // along unchanged.
  ActivateChoice choice{.atTill = ppOnUnlessFalse(method, "use_at_till"), .online = ppOnUnlessFalse(method, "use_online")};
  if (activate) {
    const ActivateDialogProps dialog{.name = ppText(method, "name"), .fee = ppText(method, "fee_percent"), .start = choice};
    DialogOptions options{.maxWidth = 460};
    const OverlayBuilder content = [dialog](BuildContext&) -> Node { return view<PlatformActivateDialog>(dialog); };
    const std::optional<ActivateChoice> chosen = co_await showDialog<ActivateChoice>(context(), options, content);
    // Cancelling ends here, before `busy_` is raised or a key is taken, so there is nothing to
    // undo.
    if (!chosen || !alive.alive()) co_return;
    choice = *chosen;
  }
  const std::string key = ppText(method, "key");
  // A copy, because the reload callback is used after several awaits, by which time the view's
  // props may have been replaced.
  const OfferedPaymentMethodsProps given = props();
  auto repository = read(merchantPaymentsRepositoryProvider);
  setState([&] { busy_ = true; });
  // Describes the whole change, places included, and is what the write key is matched against. If
  // the places differ, it is a different change, even for the same method.
  const json content{{"action", activate ? "activate" : "deactivate"}, {"use_at_till", choice.atTill}, {"use_online", choice.online}};
  // `try_emplace` keeps a key that is already there, so one left open by a lost answer is found
  // again on the next press. Each method has its own, so an unclear switch of one does not hold up
  // another.
  WriteKey& keys = keys_.try_emplace(key, "platform-method").first->second;
  WriteKey::Attempt attempt = keys.attempt(content);
  try {
    if (attempt.readBackFirst) {
      // An earlier switch of this method may have reached the platform: its state now says whether it did,
      // and this one goes under a key of its own once that is known.
      const json earlier = keys.content();
      std::vector<json> methods = co_await repository->offeredMethods();
      if (!alive.alive()) co_return;
      const auto row = std::find_if(methods.begin(), methods.end(), [&](const json& m) { return ppText(m, "key") == key; });
      // A missing row proves nothing about the earlier switch, so its key stays unsettled and the
      // outer handler shows the message; the new change is not sent.
      if (row == methods.end()) throw std::runtime_error(kEarlierSwitchUnknown);
      const bool nowOff = ppText(*row, "status") == "off";
      const bool earlierActivates = ppText(earlier, "action") == "activate";
      // The earlier switch took effect when the present state matches what it asked for. Activate
      // with the method now on compares false with true, so it was recorded; activate with it
      // still off compares true with true, so it was not. For deactivate, "off" means recorded.
      keys.settle(nowOff != earlierActivates ? WriteOutcome::recorded : WriteOutcome::notRecorded);
      attempt = keys.attempt(content);
    }
    // The failure is held back so that the key is settled in one place for both results, and is
    // then thrown on to the outer handler.
    std::exception_ptr failure;
    try {
      co_await repository->setOffered(key, activate, choice.atTill, choice.online, attempt.key);
    } catch (...) {
      failure = std::current_exception();
    }
    // Has to come before `settle`: `keys` refers into this view's `keys_`, which is gone once the
    // view is.
    if (!alive.alive()) co_return;
    keys.settle(failure ? writeOutcomeOf(failure) : WriteOutcome::recorded);
    if (failure) std::rethrow_exception(failure);
    // The page's own list is read before this panel's, as a switch can change the business's saved
    // methods too. Each reload is an await, so the lifetime is checked again after both.
    if (given.reloadPaymentMethods) co_await given.reloadPaymentMethods();
    if (!alive.alive()) co_return;
    co_await load();
    if (!alive.alive()) co_return;
    AppSnackBar::showSuccess(context(), activate ? "Activated - waiting for the platform to confirm" : "Deactivated");
  } catch (const std::exception& error) {
    if (!alive.alive()) co_return;
    AppSnackBar::showError(context(), writeFailureText(error));
    // A change whose answer was lost may have been made: the methods are read again.
    if (failureLeavesPageStale(std::current_exception())) ui::spawnFor(*this, load(), "the platform's payment methods");
  }
  // Reached after success and after failure alike. The early returns skip it because the view
  // whose flag it would lower no longer exists.
  if (alive.alive()) setState([&] { busy_ = false; });
}

// ---- the platform's collection ----

void _PlatformCollection::initState() { ui::spawnFor(*this, _reload(), "the platform collection"); }

async::Task<void> _PlatformCollection::_reload() {
  const auto alive = lifetime();
  // Numbers the loads so that just the newest one may write its result. If load 3 is still waiting
  // when load 4 starts, `loads_` is 4 and the answer of load 3 is dropped, even if it arrives
  // last.
  const std::uint64_t load = ++loads_;
  setState([&] {
    loading_ = true;
    failure_.reset();
  });
  auto repository = read(merchantPaymentsRepositoryProvider);
  // Stays an empty object when the read fails; `build` looks at `failure_` first, so that object
  // is not shown as "Not offered yet."
  json overview = json::object();
  std::optional<std::string> failure;
  try {
    overview = co_await repository->overview();
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive.alive() || load != loads_) co_return;  // a later load is under way
  setState([&] {
    overview_ = std::move(overview);
    failure_ = std::move(failure);
    loading_ = false;
  });
}

// The common path of the account's writes: raise `busy_`, run the action, report, reload. Returns
// the failure text, or none after a success or when the view has gone. It does not test `busy_`
// itself; that is left to the callers and the disabled buttons.
async::Task<std::optional<std::string>> _PlatformCollection::_run(std::function<async::Task<void>()> action, std::string success,
                                                                   bool inDialog) {
  const auto alive = lifetime();
  setState([&] { busy_ = true; });
  std::optional<std::string> failure;
  try {
    co_await action();
    if (!alive.alive()) co_return std::nullopt;
    AppSnackBar::showSuccess(context(), success);
    ui::spawnFor(*this, _reload(), "the platform collection");
  } catch (const std::exception& error) {
    if (!alive.alive()) co_return std::nullopt;
    failure = writeFailureText(error);
    // With a dialog open the returned text is shown inside it, so a snack bar would say the same
    // thing twice.
    if (!inDialog) AppSnackBar::showError(context(), *failure);
    // A change whose answer was lost may have been made: the collection is read again.
    if (failureLeavesPageStale(std::current_exception())) ui::spawnFor(*this, _reload(), "the platform collection");
  }
  setState([&] { busy_ = false; });
  co_return failure;
}

// Opens the payout settings, either for an existing account or, with none given, as the first
// request to switch the collection on. The dialog's two wordings and the success message follow
// from that.
async::Task<void> _PlatformCollection::_payoutSettings(std::optional<json> account) {
  if (busy_) co_return;
  const auto alive = lifetime();
  const bool hasAccount = account.has_value();
  const json saved = account.value_or(json::object());
  const std::string minimum = ppText(saved, "minimum_payout");
  const std::string schedule = ppText(saved, "payout_schedule");
  auto repository = read(merchantPaymentsRepositoryProvider);
  const std::string done = hasAccount ? "Payout settings saved" : "Requested - the platform will confirm it";
  // The dialog calls this while it is open. It captures `this`, so the lifetime token is tested
  // before any member is used.
  SheetSave save = [this, alive, repository, done](json body) -> async::Task<std::optional<std::string>> {
    if (!alive.alive()) co_return std::nullopt;  // the page has gone: the dialog goes with it
    // A coroutine lambda reaches its captures through its closure object, so that object must
    // outlive the run. `_run` takes the function by value and so keeps it, with the copied body,
    // in its own frame until the action ends.
    std::function<async::Task<void>()> send = [repository, body]() -> async::Task<void> { co_await repository->saveSettings(body); };
    co_return co_await _run(std::move(send), done, true);
  };
  // Empty saved values are replaced by a minimum of 1000 and the schedule "on_request", so a first
  // request opens with usable entries.
  const PayoutSettingsDialogProps dialog{.hasAccount = hasAccount, .number = ppText(saved, "payout_msisdn"),
                                         .minimum = minimum.empty() ? "1000" : minimum,
                                         .schedule = schedule.empty() ? "on_request" : schedule, .save = std::move(save)};
  DialogOptions options{.maxWidth = 480};
  const OverlayBuilder content = [dialog](BuildContext&) -> Node { return view<PayoutSettingsDialog>(dialog); };
  // The result is not used: by the time the dialog closes, the save callback has already sent and
  // reported everything.
  co_await showDialog<bool>(context(), options, content);
}

// Opens the payout dialog with the available balance and sends the request under `payoutKey_`,
// which belongs to the panel and so survives closing and reopening the dialog.
async::Task<void> _PlatformCollection::_requestPayout(double available) {
  if (busy_) co_return;
  const auto alive = lifetime();
  auto repository = read(merchantPaymentsRepositoryProvider);
  // Sent with the dialog open. The key is taken for the amount asked: pressing again after a lost answer asks
  // under the same key, so the platform makes one payout; another amount waits until the first one's fate is
  // known.
  SaveOf<double> save = [this, alive, repository](double amount) -> async::Task<std::optional<std::string>> {
    if (!alive.alive()) co_return std::nullopt;  // the page has gone: the dialog goes with it
    const json requested{{"amount", amount}};
    const KeyedCreate attempt = keyedCreate(payoutKey_, requested);
    // No key means an earlier request for another amount is still open. Nothing is sent; the
    // reload started here is what allows a later press to go through.
    if (!attempt.key) {
      // Another amount goes once the collection was read again since the first one's answer was lost.
      ui::spawnFor(*this, _reload(), "the platform collection");
      co_return std::string(kEarlierPayoutUnknown);
    }
    // `_run` turns the exception into text, so the outcome needs its own way out. It is shared
    // between this coroutine and the request closure, and starts as recorded because the request
    // writes to it just on failure.
    auto outcome = std::make_shared<WriteOutcome>(WriteOutcome::recorded);
    std::function<async::Task<void>()> request = [repository, amount, key = *attempt.key, outcome]() -> async::Task<void> {
      try {
        co_await repository->requestPayout(amount, key);
      } catch (...) {
        *outcome = writeOutcomeOf(std::current_exception());
        // Thrown on so that `_run` still produces the failure text and decides whether to reload.
        throw;
      }
    };
    const std::optional<std::string> failure = co_await _run(std::move(request), "Payout requested", true);
    // The outcome decides whether the key is finished or kept for a repeat. `payoutKey_` is a
    // member, so it is left alone once the view has gone.
    if (alive.alive()) settleCreate(payoutKey_, *outcome, MerchantPaymentsRepository::kPlatformCollectionPath);
    co_return failure;
  };
  const PayoutRequestDialogProps dialog{.available = available, .save = std::move(save)};
  DialogOptions options{.maxWidth = 420};
  const OverlayBuilder content = [dialog](BuildContext&) -> Node { return view<PayoutRequestDialog>(dialog); };
  co_await showDialog<bool>(context(), options, content);
}

Node _PlatformCollection::build(BuildContext& context) {
  const Theme& theme = context.theme();
  // Comes before the failure and the account, so each reload replaces the whole panel with the
  // spinner until the fresh reading is in.
  if (loading_) return Center{.child = CircularProgress{.key = "platform-collection-loading", .size = 28}};
  if (failure_) {
    return Column{.key = "platform-collection-failure", .gap = 8, .mainAxisSize = MainAxisSize::min,
                  .children = {Text{.text = *failure_, .style = {.size = 13, .color = kRed}},
                               Button{.key = "platform-collection-retry", .label = "Retry", .variant = ButtonVariant::outlined,
                                      .onPressed = [this] { ui::spawnFor(*this, _reload(), "the platform collection"); }}}};
  }
  switch (collectionPanelStateOf(overview_)) {
    case CollectionPanelState::notOffered:
      return Text{.key = "platform-collection-not-offered", .text = "Not offered yet.", .style = {.size = 13, .color = theme.colors.onSurfaceVariant}};
    case CollectionPanelState::canAskForIt:
      return Align{.alignment = alignment::centerLeft,
                   .child = Button{.key = "platform-collection-ask", .label = "Ask to switch it on",
                                   .onPressed = [this] { ui::spawnFor(*this, _payoutSettings(std::nullopt), "asking for the collection"); },
                                   .enabled = !busy_}};
    // Waiting, suspended and active remain, and `collectionPanelStateOf` gives these just when
    // `account` is an object, which `accountView` relies on.
    default: break;
  }
  return accountView(context, jsonMember(overview_, "account"));
}

// Draws the account from top to bottom: state and fee, the reason of a suspension, balances,
// payout line, buttons and the two histories.
Node _PlatformCollection::accountView(BuildContext& context, const json& account) {
  const Theme& theme = context.theme();
  const CollectionPanelState state = collectionPanelStateOf(overview_);
  // Green for active, red for suspended, and amber for waiting, the one state left here.
  const Color tone = state == CollectionPanelState::active ? kGreen : state == CollectionPanelState::suspended ? kRed : kAmber;
  Nodes children{Text{.key = "platform-collection-state",
                      .text = ppText(account, "status_label") + "  ·  fee " + ppText(account, "fee_percent") + "% per payment",
                      .style = {.size = 14, .weight = 700, .color = tone}}};
  if (state == CollectionPanelState::suspended) {
    if (const std::string reason = ppText(account, "status_reason"); !reason.empty()) {
      children.push_back(Text{.text = reason, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
    }
  }
  const json& balances = jsonMember(overview_, "balances");
  // Draws one labelled balance. The JSON key also names the box, so "on_hold" becomes
  // "platform-balance-on_hold"; an absent or unreadable balance shows as zero.
  const auto balance = [&](const std::string& label, std::string_view key) -> Node {
    return Box{.key = "platform-balance-" + std::string(key), .minWidth = 140,
               .child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                               .children = {Text{.text = label, .style = {.size = 11, .color = theme.colors.onSurfaceVariant}},
                                            Text{.text = PriceFormatter::format(platformAmount(jsonMember(balances, key))),
                                                 .style = {.size = 14, .weight = 700}}}}};
  };
  children.push_back(Wrap{.spacing = 16, .runSpacing = 8,
                          .children = {balance("Available", "available"), balance("On hold", "on_hold"),
                                       balance("Waiting for customers", "waiting_for_customers"), balance("Being paid out", "in_payout")}});
  children.push_back(Text{.key = "platform-payout-line", .text = payoutDestinationLine(account),
                          .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
  // The same figure enables the payout button and is passed to the dialog as its starting amount,
  // so both come from one reading of the overview.
  const double available = platformAmount(jsonMember(balances, "available"));
  Nodes buttons;
  // A payout can be asked for on an active account alone, and the button is enabled just when the
  // available balance is above zero.
  if (state == CollectionPanelState::active) {
    buttons.push_back(Button{.key = "platform-request-payout", .label = "Request payout", .icon = "payments",
                             .onPressed = [this, available] { ui::spawnFor(*this, _requestPayout(available), "a payout request"); },
                             .enabled = !busy_ && available > 0});
  }
  // Offered in all three account states, so the payout number can also be changed while waiting or
  // suspended. The handler copies `account`, because a reload replaces `overview_`.
  buttons.push_back(Button{.key = "platform-payout-settings", .label = "Payout settings", .variant = ButtonVariant::outlined,
                           .onPressed = [this, account] { ui::spawnFor(*this, _payoutSettings(account), "the payout settings"); },
                           .enabled = !busy_});
  if (state == CollectionPanelState::suspended) {
    buttons.push_back(Button{.key = "platform-ask-again", .label = "Ask again", .variant = ButtonVariant::outlined,
                             .onPressed = [this] {
                               auto repository = read(merchantPaymentsRepositoryProvider);
                               std::function<async::Task<void>()> ask = [repository]() -> async::Task<void> {
                                 // Sends the flag alone through the settings call, without
                                 // repeating the number, the schedule or the minimum.
                                 const json body{{"request_again", true}};
                                 co_await repository->saveSettings(body);
                               };
                               ui::spawnFor(*this, _run(std::move(ask), "Asked to switch it back on"), "asking again");
                             },
                             .enabled = !busy_});
  }
  children.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(buttons)});
  auto repository = read(merchantPaymentsRepositoryProvider);
  // The loader is just handed over here; `_History` calls it when its panel is first opened, so
  // drawing the account does not fetch the payments.
  children.push_back(view<_History>(HistoryProps{.title = "Payments",
                                                 .load = [repository]() { return repository->collections(); },
                                                 .describe = collectionHistoryLines},
                                    "platform-history-payments"));
  children.push_back(view<_History>(HistoryProps{.title = "Payouts",
                                                 .load = [repository]() { return repository->payouts(); },
                                                 .describe = payoutHistoryLines},
                                    "platform-history-payouts"));
  return Column{.key = "platform-collection", .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

// ---- histories ----

async::Task<void> _History::load() {
  const auto alive = lifetime();
  // Copied out of the props so that the callable and its captured repository stay alive during the
  // await, even if the view gets new props.
  const auto fetch = props().load;
  setState([&] {
    // Set before the await, so closing and reopening the panel during a slow load does not start a
    // second one. It stays set afterwards, a failed read included.
    started_ = true;
    loading_ = true;
  });
  std::vector<json> rows;
  try {
    rows = co_await fetch();
  } catch (const std::exception&) {
    rows.clear();  // shown as nothing yet
  }
  if (!alive.alive()) co_return;
  setState([&] {
    rows_ = std::move(rows);
    loading_ = false;
  });
}

Node _History::build(BuildContext& context) {
  const Theme& theme = context.theme();
  Node content;
  if (loading_) {
    content = Center{.child = CircularProgress{.size = 24}};
  } else if (rows_.empty()) {
    content = Text{.text = "Nothing yet", .style = {.size = 12, .color = theme.colors.onSurfaceVariant}};
  } else {
    Nodes entries;
    // Limits what is drawn, not what is fetched: rows beyond `kHistoryRowsShown` stay in `rows_`
    // but get no entry, and a shorter list is shown whole.
    const std::size_t shown = std::min(rows_.size(), kHistoryRowsShown);
    for (std::size_t i = 0; i < shown; ++i) {
      // `describe` supplies the wording, which lets payments and payouts share this view: the
      // first text is the title, the second the detail line.
      const auto [title, detail] = props().describe(rows_[i]);
      entries.push_back(Column{.key = "history-row-" + std::to_string(i), .gap = 1, .mainAxisSize = MainAxisSize::min,
                               .children = {Text{.text = title, .style = {.size = 13, .weight = 600}},
                                            Text{.text = detail, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}});
    }
    content = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                     .children = std::move(entries)};
  }
  return ExpansionPanel{.key = "history-" + props().title, .title = props().title,
                        .onExpansionChanged = [this](bool expanded) {
                          // The first opening starts the load; collapsing reports false and does
                          // nothing, and later openings show the rows already held.
                          if (expanded && !started_) ui::spawnFor(*this, load(), "a payment history");
                        },
                        .child = std::move(content)};
}
