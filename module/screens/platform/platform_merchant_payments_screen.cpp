/*
 * Runs the administrator's page for businesses paid through Airtel Money: it reads a summary and
 * three lists together and draws one list at a time as cards. A card's action button goes through
 * act(), which locks that row, and mostly opens a dialog. The dialog checks what was typed and
 * calls back into the page, where run() sends the write, under a client key when it comes from
 * decide(), and reads the lists again if they may have changed. A failure's text travels back the
 * same way into the open dialog. The free functions between turn JSON rows into wording.
 */
#include "screens/platform/platform_merchant_payments_screen.hpp"

#include <cmath>

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/number_format.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "screens/platform/platform_overview_screen.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/reason_dialog.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/overlay.hpp"
#include "ui/view.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

const ScreenRegistration<PlatformMerchantPaymentsScreen> kPlatformMerchantPaymentsScreen{ScreenModule::platform};

constexpr const char* kDot = "  ·  ";
// Besides naming the list to the repository, the kind is part of a decision's name in decide(), as
// in approve:accounts:12.
constexpr const char* kAccounts = "accounts";
constexpr const char* kPayouts = "payouts";
constexpr const char* kWhy = "Why?";
constexpr const char* kFeeLabel = "Fee per payment (%)";

// Comparisons, empty checks, ids and prefilled fields read this raw form; shown() below is for
// display wording.
std::string text(const json& row, const char* key) { return platformRawText(platformField(row, key)); }
std::string shown(const json& row, const char* key) { return platformText(platformField(row, key)); }
std::string status(const json& row) { return text(row, "status"); }

// ---- the dialogs ----

// The fee of an approval, sent with the dialog open; an empty fee sends nothing.
struct AskProps {
  std::string title;
  std::string label;
  std::string initial;
  SaveOf<std::string> save;
};

// Asks for one value and sends it while the dialog stays open. Enter in the field and the Continue
// button both end in done(). error_ says what is wrong with the typed value, while failure_, from
// SaveSheet, says what went wrong with the sending.
class AskDialog final : public SaveSheet<AskProps> {
 public:
  Node build(BuildContext& context) override {
    // Only the first build fills the field. A setState builds again, and filling it then would
    // wipe what has been typed.
    if (!started_) {
      field_.setText(props().initial);
      started_ = true;
    }
    Node field = TextField{.key = "merchant-ask-field", .controller = &field_, .label = props().label, .error = error_,
                           .enabled = !saving_, .autofocus = true, .onSubmitted = [this](const std::string&) { done(); }};
    if (failure_) {
      field = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                     .children = {std::move(field), dialogFailure(context.theme(), "merchant-ask-failure", *failure_)}};
    }
    return AlertDialog{
        .title = props().title,
        .content = Box{.width = 400, .child = std::move(field)},
        .actions = {Button{.key = "merchant-ask-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "merchant-ask-continue", .label = "Continue", .onPressed = [this] { done(); },
                           .enabled = !saving_, .loading = saving_}}};
  }

 private:
  void done() {
    // Enter in the field arrives here as well as a button press, so a running save is tested for
    // here too and no second one starts.
    if (saving_) return;
    const std::string answer{trimView(field_.text())};
    // Blanks alone count as empty, since answer is already trimmed; the dialog then closes with no
    // error.
    if (answer.empty()) {
      closePopup(context());
      return;
    }
    // A fee out of range, such as 120, stops here: the reason goes under the field, the dialog
    // stays open and nothing is sent.
    if (auto error = merchantFeeError(answer)) {
      setState([&] { error_ = *error; });
      return;
    }
    // Clears the message of an earlier try, so that it does not stay under a fee that has now
    // passed.
    setState([&] { error_.clear(); });
    spawnFor(*this, saveWhileOpen(props().save, answer, true), "the approval's fee");
  }

  bool started_ = false;
  TextController field_;
  std::string error_;
};

struct FeeHoldProps {
  std::string title;
  std::string fee;
  std::string days;
  SheetSave save;  // sent with the dialog open: a failure is said inside it and keeps what was typed
};

// Edits an account's fee and hold together. It has no checks of its own: save() hands both texts
// to merchantAccountChanges() and shows the errors that come back.
class FeeHoldDialog final : public SaveSheet<FeeHoldProps> {
 public:
  Node build(BuildContext& context) override {
    // Filled once, as in AskDialog, so that a rebuild after an error or a failure keeps the typed
    // values.
    if (!started_) {
      fee_.setText(props().fee);
      days_.setText(props().days);
      started_ = true;
    }
    Nodes fields{TextField{.key = "merchant-fee-field", .controller = &fee_, .label = "Fee per payment (%)", .error = feeError_,
                           .enabled = !saving_},
                 TextField{.key = "merchant-hold-field", .controller = &days_, .label = "Days before money can be paid out",
                           .error = daysError_, .enabled = !saving_}};
    if (failure_) fields.push_back(dialogFailure(context.theme(), "merchant-fee-failure", *failure_));
    return AlertDialog{
        .title = props().title,
        .content = Box{.width = 400, .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                     .mainAxisSize = MainAxisSize::min, .children = std::move(fields)}},
        .actions = {Button{.key = "merchant-fee-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "merchant-fee-save", .label = "Save", .onPressed = [this] { save(); }, .enabled = !saving_,
                           .loading = saving_}}};
  }

 private:
  void save() {
    if (saving_) return;
    MerchantAccountChanges read = merchantAccountChanges(fee_.text(), days_.text());
    // Both errors are set on each press, empty ones too, so a field that has been put right loses
    // its message while the other keeps its own.
    setState([&] {
      feeError_ = read.feeError;
      daysError_ = read.daysError;
    });
    // changes is set only when both fields passed, so one bad field holds back the whole edit.
    if (read.changes) spawnFor(*this, saveWhileOpen(props().save, std::move(*read.changes), true), "the fee and hold");
  }

  bool started_ = false;
  TextController fee_;
  TextController days_;
  std::string feeError_;
  std::string daysError_;
};

struct PayProps {
  std::string title;
  MerchantPayChoice choice;
  SaveOf<MerchantPayout> save;  // sent with the dialog open: a failure is said inside it
};

// Chooses how a payout is paid and sends that choice. The method offered first comes from
// merchantPayChoice(); from then on method_ holds the administrator's pick, and it decides whether
// the reference field is there, what the button says and what is sent.
class PayDialog final : public SaveSheet<PayProps> {
 public:
  Node build(BuildContext& context) override {
    const PayProps& p = props();
    if (!started_) {
      method_ = p.choice.method;
      started_ = true;
    }
    // Anything but "manual" counts as sending by Airtel Money. When the platform cannot send,
    // merchantPayChoice() starts on manual, so the disabled first option is not the selected one.
    const bool manual = method_ == "manual";
    Nodes content{
        Radio{.key = "merchant-pay-airtel", .selected = !manual,
              .onSelected = [this] { setState([&] { method_ = "airtel_money"; }); }, .enabled = p.choice.canSend,
              .label = "Send by Airtel Money now"},
        Box{.padding = EdgeInsets::only(32, 0, 0, 0), .child = Text{.text = p.choice.sendLine, .style = {.size = 12}}},
        Radio{.key = "merchant-pay-manual", .selected = manual,
              .onSelected = [this] { setState([&] { method_ = "manual"; }); }, .label = "I paid it by bank or mobile transfer"}};
    // reference_ belongs to the dialog and not to the field, so its text outlives a switch to the
    // other method and back.
    if (manual) content.push_back(TextField{.key = "merchant-pay-reference", .controller = &reference_, .label = "Transfer reference"});
    if (failure_) content.push_back(dialogFailure(context.theme(), "merchant-pay-failure", *failure_));
    Node dialog = AlertDialog{
        .title = p.title,
        .content = Box{.width = 440, .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                     .mainAxisSize = MainAxisSize::min, .children = std::move(content)}},
        .actions = {Button{.key = "merchant-pay-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "merchant-pay-confirm", .label = manual ? "Record as paid" : "Send", .onPressed = [this, manual] {
                      if (saving_) return;
                      // A reference typed before switching to Airtel Money is still in reference_;
                      // it goes out only with a manual payment, trimmed.
                      MerchantPayout paid{.method = method_, .reference = manual ? std::string(trimView(reference_.text())) : ""};
                      spawnFor(*this, saveWhileOpen(props().save, std::move(paid), true), "the payout's payment");
                    }, .enabled = !saving_, .loading = saving_}}};
    // Escape does what Cancel does, and like Cancel it does nothing while a save is running, so a
    // payment on its way keeps its dialog and the answer has somewhere to be shown.
    return escapeCancels(std::move(dialog), false, [this] {
      if (!saving_) closePopup(this->context());
    });
  }

 private:
  bool started_ = false;
  std::string method_;
  TextController reference_;
};

}  // namespace

// ---- what the page shows ----

std::vector<PlatformMetric> merchantPaymentFigures(const json& summary) {
  // Without a wallet object the first figure shows a dash, and its caption gives the summary's
  // wallet error, with "Unavailable" as the fallback. The other figures do not depend on the
  // wallet.
  const json& wallet = platformField(summary, "wallet");
  std::string walletValue = "-";
  std::string walletCaption;
  if (wallet.is_object()) {
    const std::string currency = text(wallet, "currency");
    // A balance that names no currency is shown in MWK.
    walletValue = platformMoney(platformField(wallet, "balance"), currency.empty() ? "MWK" : currency);
    walletCaption = "Live from Airtel";
  } else {
    walletCaption = platformText(platformField(summary, "wallet_error"), "Unavailable");
  }
  // A null count is shown as 0 payouts waiting.
  const json& waiting = platformField(summary, "payouts_waiting");
  return {{.label = "Platform Airtel wallet", .value = walletValue, .caption = walletCaption,
           .icon = "account_balance_wallet", .color = platform_colors::blue},
          {.label = "Owed to businesses", .value = platformMoney(platformField(summary, "owed_to_businesses")),
           .caption = "Collected, less fees, not yet paid out", .icon = "savings", .color = platform_colors::amber},
          {.label = "Fees earned", .value = platformMoney(platformField(summary, "fees_total")),
           .caption = "On " + platformMoney(platformField(summary, "collected_total")) + " collected", .icon = "payments",
           .color = platform_colors::green},
          {.label = "Payouts waiting", .value = waiting.is_null() ? std::string("0") : platformRawText(waiting),
           .caption = platformMoney(platformField(summary, "payouts_waiting_total")), .icon = "schedule_send",
           .color = platform_colors::slate}};
}

// Statuses requested, active, requested give "Businesses (2 new)": each match adds 1 and the rest
// add 0. With none requested the bracket is left out.
std::string merchantAccountsLabel(const std::vector<json>& accounts) {
  int requested = 0;
  for (const json& account : accounts) requested += status(account) == "requested";
  return requested > 0 ? fmt::format("Businesses ({} new)", requested) : std::string("Businesses");
}

// Any status but active gets "Approve", so that button serves a new request and every other
// inactive status alike. accountCard() tells the buttons apart by these exact words: a label
// changed only here would fall to its last branch, the fee dialog.
std::vector<std::string> merchantAccountButtons(const json& account) {
  const bool active = status(account) == "active";
  return {active ? "Suspend" : "Approve", "Fee and hold"};
}

// A payout can be paid or refused only while requested, and asked about only while processing; in
// any other state its card has no action. payoutCard() matches "Pay" and "Reject" by these words
// and takes whatever is left as the check.
std::vector<std::string> merchantPayoutButtons(const json& payout) {
  const std::string state = status(payout);
  if (state == "requested") return {"Pay", "Reject"};
  if (state == "processing") return {"Check with Airtel"};
  return {};
}

std::string merchantAccountDetail(const json& account) {
  // A fee that reads as a number is formatted; otherwise the field's display text takes its place,
  // so the line starts with a fee either way.
  const std::optional<double> fee = json_value::number(platformField(account, "fee_percent"));
  std::vector<std::string> parts{"Fee " + (fee ? formatShownNumber(*fee, 3) : shown(account, "fee_percent")) + "%"};
  // A hold of 0 days is left out, while 2 gives "Hold 2 day(s)".
  if (text(account, "hold_days") != "0") parts.push_back("Hold " + shown(account, "hold_days") + " day(s)");
  // The payee's name appears only together with the payout number.
  if (!text(account, "payout_msisdn").empty()) {
    parts.push_back(platformJoin({"Payouts to " + text(account, "payout_msisdn"), text(account, "payout_name")}, " "));
  }
  const json& balances = platformField(account, "balances");
  // A row that comes without balances shows no available sum, rather than a zero that could be
  // taken for a real one.
  if (balances.is_object()) parts.push_back("Available " + platformMoney(platformField(balances, "available")));
  if (!text(account, "status_reason").empty()) parts.push_back(text(account, "status_reason"));
  return platformJoin(parts, kDot);
}

std::string merchantAmountTitle(const json& row) {
  return shown(row, "tenant_name") + kDot + platformMoney(platformField(row, "amount"), platformCurrencyOf(row));
}

std::string merchantCollectionDetail(const json& collection) {
  std::vector<std::string> parts{shown(collection, "order_number"), platformDateTimeText(platformField(collection, "created_at")),
                                 shown(collection, "msisdn")};
  // The fee is shown only on a successful collection; in any other status the part is left out.
  if (status(collection) == "success") parts.push_back("Fee " + platformMoney(platformField(collection, "fee")));
  parts.push_back(shown(collection, "transaction_id"));
  return platformJoin(parts, kDot);
}

std::string merchantPayoutDetail(const json& payout) {
  std::vector<std::string> parts{shown(payout, "payout_number"), platformDateTimeText(platformField(payout, "created_at"))};
  // Only a JSON true counts: the number 1 or the text "true" does not mark the payout as
  // scheduled.
  if (platformField(payout, "scheduled") == json(true)) parts.push_back("Scheduled");
  if (!text(payout, "destination_msisdn").empty()) parts.push_back("To " + text(payout, "destination_msisdn"));
  if (!text(payout, "reference").empty()) parts.push_back("Ref " + text(payout, "reference"));
  if (!text(payout, "failure_reason").empty()) parts.push_back(text(payout, "failure_reason"));
  return platformJoin(parts, kDot);
}

// Works out what the pay dialog starts with. With can_disburse true and a destination number the
// method is airtel_money; with can_disburse true and no number it is manual; with can_disburse
// false it is manual as well, and sendLine tells what has to be set up before sending.
MerchantPayChoice merchantPayChoice(const json& summary, const json& payout) {
  MerchantPayChoice choice;
  choice.canSend = platformField(summary, "can_disburse") == json(true);
  choice.method = choice.canSend && !text(payout, "destination_msisdn").empty() ? "airtel_money" : "manual";
  choice.sendLine = choice.canSend
                        ? "To " + shown(payout, "destination_msisdn") + " " + text(payout, "destination_name")
                        : "Add the disbursement PIN and Airtel encryption key to the Airtel Money payment method first";
  return choice;
}

std::string merchantPayTitle(const json& payout) {
  return "Pay " + platformMoney(platformField(payout, "amount"), platformCurrencyOf(payout)) + " to " +
         shown(payout, "tenant_name");
}

// An empty result means the fee is fine. Both ends are valid: 0 and 100 pass, while 100.5, -1 and
// text that does not read as a number are refused. AskDialog and merchantAccountChanges() share
// this check, so both dialogs accept the same range.
std::optional<std::string> merchantFeeError(std::string_view fee) {
  const auto value = readTypedNumber(fee);
  if (!value || *value < 0 || *value > 100) return std::string(kMerchantFeeRange);
  return std::nullopt;
}

// Checks both fields before giving up, so one press can mark both. A fee of 2.5 with -1 days gives
// only daysError and no changes; 2.5 with 0 days passes, as a hold of no days is allowed.
MerchantAccountChanges merchantAccountChanges(std::string_view fee, std::string_view days) {
  MerchantAccountChanges read;
  if (auto error = merchantFeeError(fee)) read.feeError = *error;
  const auto hold = readTypedWholeNumber(days);
  if (!hold || *hold < 0) read.daysError = kMerchantWholeDays;
  if (read.feeError.empty() && read.daysError.empty()) {
    // The percent goes as the decimal text the server reads ("2.50"), whatever separator was typed.
    const auto percent = parseTypedNumber(fee, NumberConvention::current());
    read.changes = json{{"fee_percent", typedNumberText(percent->value, percent->decimals, NumberConvention::plain())},
                        {"hold_days", *hold}};
  }
  return read;
}

// ---- the page ----


void PlatformMerchantPaymentsScreen::reload() { ui::spawnFor(*this, load(), "business payments"); }

async::Task<void> PlatformMerchantPaymentsScreen::load() {
  // Without access no request goes out at all. loading_ keeps its value then, but build() shows
  // the access-denied state in place of the frame that would read it.
  if (!lifetime() || !platformAccessAllowed(context())) co_return;
  // If a refresh starts while load 1 is waiting, loads_ becomes 2. Load 1 then finds 1 != 2 and
  // drops its answer or its failure, and load 2 is kept, whichever of them ends first.
  const std::int64_t number = ++loads_;
  auto fetch = [repository = repository_] {
    // All four calls are made before any is awaited, so that the reads overlap instead of
    // queueing. One failure fails the whole load.
    auto summaryRead = repository->summary();
    auto accountsRead = repository->adminList("accounts");
    auto payoutsRead = repository->adminList("payouts");
    auto collectionsRead = repository->adminList("collections");
    // The order here must be the order of the tuple in keep below. The three lists have the same
    // type, so two of them swapped would still compile and show under the wrong section.
    return platformReadAll(std::move(summaryRead), std::move(accountsRead), std::move(payoutsRead),
                           std::move(collectionsRead));
  };
  // loadShell calls this inside its setState once all four reads have arrived, so the figures and
  // the lists change together. After a failure it is not called, and the rows of the last good
  // load stay in the fields.
  auto keep = [this](std::tuple<json, std::vector<json>, std::vector<json>, std::vector<json>>& got) {
    auto& [summary, accounts, payouts, collections] = got;
    summary_ = std::move(summary);
    accounts_ = std::move(accounts);
    payouts_ = std::move(payouts);
    collections_ = std::move(collections);
  };
  // An older load's answer is dropped.
  auto current = [this, number] { return number == loads_; };
  co_await loadShell(fetch, keep, current);
}

// Locks one row and not the whole page: while a check of collection 3 runs, payout 7 can still be
// acted on. A second press on a busy row is ignored, not queued.
void PlatformMerchantPaymentsScreen::act(std::string row, std::function<async::Task<void>()> action) {
  if (busyRows_.contains(row)) return;
  // The row is marked before action() is called, so the buttons show as loading from the start of
  // the work.
  setState([&] { busyRows_.insert(row); });
  // A coroutine lambda's captures live in the lambda object, which is gone once act() returns,
  // while parameters are kept in the coroutine's own frame. That is why everything comes in as a
  // parameter and the capture list is empty.
  auto finish = [](PlatformMerchantPaymentsScreen* page, async::LifetimeToken alive, std::string row,
                   async::Task<void> running) -> async::Task<void> {
    co_await std::move(running);
    // busyRows_ belongs to the page, so it is touched only if the page is still there when the
    // action ends. An action that opens a dialog ends after the dialog does.
    if (alive) page->setState([&] { page->busyRows_.erase(row); });
  };
  ui::spawnFor(*this, finish(this, lifetime(), std::move(row), action()), "business payments action");
}

// Sends one write and gives back two things: the outcome, which decide() needs for its key, and,
// for a dialog, the words for a failure. With no dialog the page says the failure itself in a
// snack. A failed write is returned and not thrown, so the callers have no catch of their own.
async::Task<MerchantWriteSent> PlatformMerchantPaymentsScreen::run(std::function<async::Task<void>()> action, std::string success,
                                                                   bool inDialog) {
  const auto alive = lifetime();
  // C++ allows no co_await inside a catch block, so the handler only notes what happened in these
  // variables; the snack and the new read come after it.
  std::optional<std::string> failure;
  MerchantWriteSent sent;
  bool unknown = false;
  std::exception_ptr error;
  try {
    // action is a parameter and so lives in this coroutine's frame. The lambda it holds needs
    // that, since its body reads its captures until the await ends.
    co_await action();
  } catch (...) {
    error = std::current_exception();
    sent.outcome = writeOutcomeOf(error);
    failure = failureText(error, FailedWork::write);
    try {
      // Thrown again only to learn its type: a lost answer has to be told apart from a refusal,
      // because the write may have gone through.
      std::rethrow_exception(error);
    } catch (const ConsoleOutcomeUnknown&) {
      unknown = true;
    } catch (...) {
    }
    // A dialog says a lost answer as every dialog does; the page reads its rows again below.
    if (inDialog) sent.failure = writeFailureText(error);
  }
  // The page may have closed during the send. The result still goes back, but the context and the
  // lists are left alone.
  if (!alive) co_return sent;
  // The dialog shows this failure itself, so a snack here would say it twice. The lists are read
  // again only if the server may hold something newer than the page.
  if (inDialog && sent.failure) {
    if (unknown || failureLeavesPageStale(error)) co_await load();
  } else if (unknown) {
    // Shown as a warning and not as an error, since the write may have been recorded; the read
    // that follows shows how the rows stand now.
    showSnackBar(context(), {.message = kMerchantOutcomeUnknown, .kind = SnackBarKind::warning});
    co_await load();
  } else if (failure) {
    showPlatformSnack(context(), *failure, true);
    // Perhaps recorded, or the payment moved on meanwhile: the rows show what the server holds.
    if (failureLeavesPageStale(error)) co_await load();
  } else {
    // Reached with and without a dialog: a write that went through leaves no text for the dialog,
    // so the page says it.
    showPlatformSnack(context(), std::move(success));
    co_await load();
  }
  // Any new read has ended by now, so a dialog gets its answer only after the lists were read. A
  // read that fails becomes the page's error in loadShell and does not turn a recorded write into
  // a failed one.
  co_return sent;
}

// Sends an approval, a suspension, a rejection or a check under a client key. The order matters:
// the key is taken before the send and settled with the outcome after it. What comes back is the
// failure's text for a dialog, if there is one.
async::Task<std::optional<std::string>> PlatformMerchantPaymentsScreen::decide(std::string kind, std::int64_t id, std::string action,
                                                                               json body, std::string success, bool inDialog) {
  const auto alive = lifetime();
  // The approval of payout 7 is named approve:payouts:7. The body is not part of the name, so the
  // same approval sent again with another method or reference is still the same decision.
  const std::string decision = action + ":" + kind + ":" + std::to_string(id);
  const std::string key = keys_.attempt(decision);
  // Holds copies and not the page, so the write itself never reaches back into it. The copied key
  // stays the one taken above for as long as this send lasts.
  std::function<async::Task<void>()> send = [repository = repository_, kind, id, action, body, key]() -> async::Task<void> {
    co_await repository->adminAction(kind, id, action, body, key);
  };
  const MerchantWriteSent sent = co_await run(std::move(send), std::move(success), inDialog);
  // Runs after a failed send as well as a good one, since the outcome decides what becomes of the
  // key. keys_ belongs to the page, hence the test.
  if (alive) keys_.settle(decision, sent.outcome);
  co_return sent.failure;
}


namespace {

// A row's id, or an error snack when it has none that reads.
std::optional<std::int64_t> rowId(BuildContext& context, const json& row) {
  // Callers ask for the id before they open a dialog or send, so a row that cannot be acted on is
  // turned away before anything is typed.
  const auto id = platformInt(platformField(row, "id"));
  if (!id) showPlatformSnack(context, "This record has no id the server can act on.", true);
  return id;
}

}  // namespace

// Takes its row by value, as the other actions do: a new read can replace accounts_ while the
// dialog is open, and this coroutine still needs the row it was started for.
async::Task<void> PlatformMerchantPaymentsScreen::approveAccount(json account) {
  const auto alive = lifetime();
  const auto id = rowId(context(), account);
  if (!id) co_return;
  // Sent with the dialog open: a refusal is said inside it and keeps the fee typed.
  SaveOf<std::string> save = [this, alive, accountId = *id](std::string fee) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;  // the page has gone: the dialog goes with it
    json body{{"fee_percent", fee}};
    co_return co_await decide(kAccounts, accountId, "approve", std::move(body), "Approved - the business can take Airtel Money payments",
                              true);
  };
  // The field starts with the fee the account already has, so pressing Continue without typing
  // approves at that fee.
  AskProps props{.title = "Approve " + shown(account, "tenant_name"), .label = kFeeLabel, .initial = text(account, "fee_percent"),
                 .save = std::move(save)};
  DialogOptions options{.maxWidth = 460};
  OverlayBuilder layer = [props](BuildContext&) -> Node { return view<AskDialog>(props); };
  co_await showDialog<bool>(context(), std::move(options), std::move(layer));
}

// Asks for a reason and sends it as the decision's body. Suspending an account and rejecting a
// payout both come through here and differ only in the title, the kind, the action and the success
// wording.
async::Task<void> PlatformMerchantPaymentsScreen::askWhy(std::string title, std::string kind, std::int64_t id, std::string action,
                                                         std::string success) {
  const auto alive = lifetime();
  SaveOf<std::string> send = [this, alive, kind, id, action, success](std::string reason) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;  // the page has gone: the dialog goes with it
    json body{{"reason", reason}};
    // success is copied and not moved, because the same lambda runs again when the administrator
    // tries once more after a failure.
    co_return co_await decide(kind, id, action, std::move(body), success, true);
  };
  ReasonDialogProps props{.title = std::move(title), .fieldKey = "merchant-ask-field", .fieldLabel = kWhy,
                          .backKey = "merchant-ask-cancel", .backLabel = "Cancel", .confirmKey = "merchant-ask-continue",
                          .confirmLabel = "Continue", .failureKey = "merchant-ask-failure", .empty = EmptyReason::waits,
                          .autofocus = true, .send = std::move(send)};
  const ReasonDialogOptions options{.maxWidth = 460};
  co_await askReasonAndSend(context(), std::move(props), options);
}

async::Task<void> PlatformMerchantPaymentsScreen::suspendAccount(json account) {
  const auto id = rowId(context(), account);
  if (!id) co_return;
  co_await askWhy("Suspend", kAccounts, *id, "suspend", "Suspended");
}

// Goes straight to run() with no client key: this sets an account's values and is not one of the
// named decisions that decide() keeps track of.
async::Task<void> PlatformMerchantPaymentsScreen::editAccount(json account) {
  const auto alive = lifetime();
  const auto id = rowId(context(), account);
  if (!id) co_return;
  // Sent with the dialog open: a refusal is said inside it and keeps the fee and days typed.
  SheetSave save = [this, alive, accountId = *id](json changes) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;  // the page has gone: the dialog goes with it
    std::function<async::Task<void>()> send = [repository = repository_, accountId, changes]() -> async::Task<void> {
      co_await repository->updateAccount(accountId, changes);
    };
    co_return (co_await run(std::move(send), "Saved", true)).failure;
  };
  FeeHoldProps props{.title = shown(account, "tenant_name"), .fee = text(account, "fee_percent"),
                     .days = text(account, "hold_days"), .save = std::move(save)};
  DialogOptions options{.maxWidth = 460};
  OverlayBuilder layer = [props](BuildContext&) -> Node { return view<FeeHoldDialog>(props); };
  co_await showDialog<bool>(context(), std::move(options), std::move(layer));
}

async::Task<void> PlatformMerchantPaymentsScreen::approvePayout(json payout) {
  const auto alive = lifetime();
  const auto id = rowId(context(), payout);
  if (!id) co_return;
  // Sent with the dialog open: a refusal or a lost answer is said inside it; the approval keeps its key until
  // it is recorded, so pressed again it pays once.
  SaveOf<MerchantPayout> save = [this, alive, payoutId = *id](MerchantPayout paid) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;  // the page has gone: the dialog goes with it
    // The wording follows the method that was sent, which may differ from the one offered first.
    std::string success = paid.method == "manual" ? "Recorded as paid" : "Sent to Airtel Money";
    json body{{"method", paid.method}, {"reference", paid.reference}};
    co_return co_await decide(kPayouts, payoutId, "approve", std::move(body), std::move(success), true);
  };
  // The choice is worked out once, from the summary held when the dialog opens; a later read does
  // not change it in the open dialog.
  PayProps props{.title = merchantPayTitle(payout), .choice = merchantPayChoice(summary_, payout), .save = std::move(save)};
  // Money moves only by a button of the dialog: a second click on the page behind it does not close it.
  DialogOptions options{.barrierDismissible = false, .maxWidth = 480};
  OverlayBuilder layer = [props](BuildContext&) -> Node { return view<PayDialog>(props); };
  co_await showDialog<bool>(context(), std::move(options), std::move(layer));
}

async::Task<void> PlatformMerchantPaymentsScreen::rejectPayout(json payout) {
  const auto id = rowId(context(), payout);
  if (!id) co_return;
  co_await askWhy("Reject payout", kPayouts, *id, "reject", "Rejected - the money is back in their balance");
}

// Asks at once, with no dialog before it, what became of a pending collection or a processing
// payout.
async::Task<void> PlatformMerchantPaymentsScreen::check(std::string kind, json row) {
  const auto id = rowId(context(), row);
  if (!id) co_return;
  // A check has nothing to add, but a default json value would be null; this sends an empty
  // object.
  json body = json::object();
  co_await decide(std::move(kind), *id, "check", std::move(body), "Checked with Airtel");
}

// ---- cards ----

Node PlatformMerchantPaymentsScreen::rowButton(const std::string& row, std::string key, std::string label, bool filled,
                                               std::function<async::Task<void>()> action) {
  // The buttons of a card share the row's name, so while one action runs each of them shows as
  // loading, and act() ignores a press on any of them.
  const bool busy = busyRows_.contains(row);
  return Button{.key = std::move(key), .label = std::move(label),
                .variant = filled ? ButtonVariant::filled : ButtonVariant::outlined,
                .onPressed = [this, row, action = std::move(action)] { act(row, action); }, .loading = busy};
}

// Draws the frame shared by accounts, payouts and collections. The details button does not go
// through act(), so it can also be used while the row is busy.
Node PlatformMerchantPaymentsScreen::card(std::string key, std::string title, std::string detail, json row,
                                          PlatformRecordKind kind, Nodes buttons) {
  const ConsoleTones s = consoleTones(context().theme().isDark());
  const std::string viewLabel = kind == PlatformRecordKind::collection ? "View collection details" : "View details";
  // The details button's key is built here, before key is moved into the box below; after the move
  // its text could no longer be relied on.
  Nodes head{Expanded{.child = Text{.text = std::move(title), .style = {.weight = 700}, .maxLines = 2}},
             Button{.key = key + "-view", .label = viewLabel, .variant = ButtonVariant::text,
                    .onPressed = [this, kind, row] { async::spawn(openPlatformRecord(context(), kind, row), "merchant record"); }},
             PlatformStatusChip{.status = shown(row, "status_label")}};
  Nodes column{Row{.gap = 8, .children = std::move(head)},
               Text{.text = std::move(detail), .style = {.size = 12, .color = s.muted}}};
  // A row with no action gets no empty line under its details.
  if (!buttons.empty()) column.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(buttons)});
  return Box{.key = std::move(key), .padding = EdgeInsets::all(14), .color = s.card, .border = {s.border, 1},
             .radius = BorderRadius::all(14),
             .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(column)}};
}

Node PlatformMerchantPaymentsScreen::accountCard(const json& account) {
  // Widget keys are built from the id and not from the place in the list, so a button keeps its
  // key when a new read changes the order of the rows.
  const std::string id = text(account, "id");
  // The kind in front keeps account 7 and payout 7 apart in busyRows_.
  const std::string row = "accounts:" + id;
  Nodes buttons;
  for (const std::string& label : merchantAccountButtons(account)) {
    if (label == "Approve") {
      // account refers into accounts_, which the next load replaces, so the lambda keeps a copy of
      // the row.
      buttons.push_back(rowButton(row, "merchant-account-approve-" + id, label, true, [this, account] { return approveAccount(account); }));
    } else if (label == "Suspend") {
      buttons.push_back(rowButton(row, "merchant-account-suspend-" + id, label, false, [this, account] { return suspendAccount(account); }));
    } else {
      buttons.push_back(rowButton(row, "merchant-account-fee-" + id, label, false, [this, account] { return editAccount(account); }));
    }
  }
  return card("merchant-account-" + id, shown(account, "tenant_name"), merchantAccountDetail(account), account,
              PlatformRecordKind::merchantAccount, std::move(buttons));
}

Node PlatformMerchantPaymentsScreen::collectionCard(const json& collection) {
  const std::string id = text(collection, "id");
  Nodes buttons;
  // Only a pending collection can be asked about; in any other status the card is just for
  // reading.
  if (status(collection) == "pending") {
    buttons.push_back(rowButton("collections:" + id, "merchant-collection-check-" + id, "Ask Airtel again", false,
                                [this, collection] { return check("collections", collection); }));
  }
  return card("merchant-collection-" + id, merchantAmountTitle(collection), merchantCollectionDetail(collection),
              collection, PlatformRecordKind::collection, std::move(buttons));
}

Node PlatformMerchantPaymentsScreen::payoutCard(const json& payout) {
  const std::string id = text(payout, "id");
  const std::string row = "payouts:" + id;
  Nodes buttons;
  // Paying and rejecting ask in a dialog first, while the remaining label, the check, is sent on
  // the press itself.
  for (const std::string& label : merchantPayoutButtons(payout)) {
    if (label == "Pay") {
      buttons.push_back(rowButton(row, "merchant-payout-pay-" + id, label, true, [this, payout] { return approvePayout(payout); }));
    } else if (label == "Reject") {
      buttons.push_back(rowButton(row, "merchant-payout-reject-" + id, label, false, [this, payout] { return rejectPayout(payout); }));
    } else {
      buttons.push_back(rowButton(row, "merchant-payout-check-" + id, label, false, [this, payout] { return check("payouts", payout); }));
    }
  }
  return card("merchant-payout-" + id, merchantAmountTitle(payout), merchantPayoutDetail(payout), payout,
              PlatformRecordKind::payout, std::move(buttons));
}

Node PlatformMerchantPaymentsScreen::build(BuildContext& context) {
  // Watched ahead of the access test, so that a change of sign-in builds the page again even while
  // it shows the access-denied state.
  watch(authProvider);
  if (!platformAccessAllowed(context)) return PlatformAccessDenied{};

  // Only the chosen section's cards are built. Switching sections makes no request, as each load
  // brings all three lists.
  Nodes rows;
  if (section_ == "accounts") {
    for (const json& account : accounts_) rows.push_back(accountCard(account));
    if (rows.empty()) {
      rows.push_back(PlatformEmptyState{.icon = "storefront", .title = "No business has asked yet",
                                        .message = "Businesses ask from Settings > Payments > their Airtel Money method."});
    }
  } else if (section_ == "collections") {
    for (const json& collection : collections_) rows.push_back(collectionCard(collection));
    if (rows.empty()) {
      rows.push_back(PlatformEmptyState{.icon = "payments", .title = "No payments collected yet",
                                        .message = "Every Airtel Money payment taken for a business shows here."});
    }
  } else {
    // Any section other than accounts and collections shows the payouts.
    for (const json& payout : payouts_) rows.push_back(payoutCard(payout));
    if (rows.empty()) {
      rows.push_back(PlatformEmptyState{.icon = "schedule_send", .title = "No payouts yet",
                                        .message = "Requested and scheduled payouts appear here to approve."});
    }
  }
  // The figures and the count of new businesses come from the last read whichever section is open,
  // so a new request can be noticed from the payouts too.
  Nodes children{
      PlatformMetricGrid{.key = "merchant-figures", .metrics = merchantPaymentFigures(summary_)},
      PlatformSegmentedFilter{.key = "merchant-sections", .selected = section_,
                              .options = {{"payouts", "Payouts"}, {"accounts", merchantAccountsLabel(accounts_)},
                                          {"collections", "Payments collected"}},
                              .onChanged = [this](const std::string& value) { setState([&] { section_ = value; }); }},
      Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
             .children = std::move(rows)}};
  // loadShell sets loading_ and error_, and the frame turns them into the skeleton or the error
  // card. The children are built in either case, so the functions above must also cope with data
  // that has not arrived.
  return PlatformPageShell{
      .key = "platform-merchant-payments",
      .title = "Business payments",
      .subtitle = "Customers paying businesses with Airtel Money through the platform: approvals, fees, balances and payouts.",
      .icon = "swap_horiz",
      .loading = loading_,
      .error = error_,
      .onRefresh = [this] { reload(); },
      .children = std::move(children)};
}
