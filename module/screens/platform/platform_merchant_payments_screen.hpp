#pragma once
// The operator's page for the payments customers make to businesses through the platform's mobile-money
// wallet: the wallet and what is owed, the businesses' merchant accounts (approve with a fee, suspend, fee
// and hold), the payments collected (asked about again while pending) and the payouts (pay by wallet or
// record a manual transfer, reject, check one in progress).
//
// Every action on a row runs once at a time for that row. A payout is approved under one idempotency key
// for as long as its approval has not been recorded, so a press after a lost answer cannot pay twice. The
// dialogs send while open and say a refusal inside themselves, an answer that never came as "It may have
// been recorded - check the list before trying again" (the page reloads); the check without a dialog says
// "Outcome unknown - checking with the server" and reloads.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/json.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/write_key.hpp"
#include "data/repositories/modules/merchant_payments_repository.hpp"
#include "screens/platform/platform_kit.hpp"
#include "screens/platform/platform_record_screen.hpp"
#include "ui/consumer_view.hpp"

inline constexpr const char* kMerchantOutcomeUnknown = "Outcome unknown - checking with the server";
inline constexpr const char* kMerchantFeeRange = "Enter a fee from 0 to 100.";
inline constexpr const char* kMerchantWholeDays = "Enter the days as a whole number.";

// The four figures: wallet, owed to businesses, fees earned, payouts waiting.
std::vector<PlatformMetric> merchantPaymentFigures(const nlohmann::json& summary);
// "Businesses", or "Businesses (N new)" while N accounts have the status "requested".
std::string merchantAccountsLabel(const std::vector<nlohmann::json>& accounts);

// The buttons of a row, in order: an account offers "Approve" unless it is active, "Suspend" when it is,
// and always "Fee and hold"; a payout "Pay" and "Reject" while requested, "Check with Airtel" while
// processing, else nothing.
std::vector<std::string> merchantAccountButtons(const nlohmann::json& account);
std::vector<std::string> merchantPayoutButtons(const nlohmann::json& payout);

// The detail lines of the cards, their parts joined with "  ·  ".
std::string merchantAccountDetail(const nlohmann::json& account);
std::string merchantCollectionDetail(const nlohmann::json& collection);
std::string merchantPayoutDetail(const nlohmann::json& payout);
// Business name, "  ·  " and the amount with its currency.
std::string merchantAmountTitle(const nlohmann::json& row);

// How a payout can be paid: sending through the wallet needs the summary's `can_disburse`; the choice
// starts on it only when the payout also names a number to send to.
struct MerchantPayChoice {
  bool canSend = false;
  std::string method;    // "airtel_money" or "manual"
  std::string sendLine;  // under the wallet choice
};
MerchantPayChoice merchantPayChoice(const nlohmann::json& summary, const nlohmann::json& payout);
// "Pay <amount> to <business>".
std::string merchantPayTitle(const nlohmann::json& payout);

// The error text when the trimmed fee does not read as a number from 0 to 100; none when it does.
std::optional<std::string> merchantFeeError(std::string_view fee);
// The changes "Fee and hold" sends (`fee_percent` as typed and trimmed, `hold_days` a whole number of at
// least 0), or the error text of each field that does not read.
struct MerchantAccountChanges {
  std::optional<nlohmann::json> changes;
  std::string feeError;
  std::string daysError;
};
MerchantAccountChanges merchantAccountChanges(std::string_view fee, std::string_view days);

// What the pay dialog gives: the method and the transfer reference (trimmed; empty for the wallet).
struct MerchantPayout {
  std::string method;
  std::string reference;
};

// What became of one write of the page, and, sent from a dialog, why it failed.
struct MerchantWriteSent {
  WriteOutcome outcome = WriteOutcome::recorded;
  std::optional<std::string> failure;
};

class PlatformMerchantPaymentsScreen final : public PlatformPage<ui::ConsumerStatefulView> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  // A failure of its load after the page has gone is dropped rather than reported.
  void reload() override;
  async::Task<void> load() override;

 private:
  // Runs one action on the row `row` ("payouts:12"): nothing while an action of that row runs.
  void act(std::string row, std::function<async::Task<void>()> action);
  // Sends one write: on success its message and a reload; on a refusal the server's message; on a lost
  // answer of a keyed write the unknown outcome and a reload. Gives what became of the write; `inDialog`, a
  // failure is not shown but given back for the dialog that sent it to say (a lost answer as "It may have
  // been recorded - check the list before trying again", the rows read again).
  async::Task<MerchantWriteSent> run(std::function<async::Task<void>()> action, std::string success, bool inDialog = false);
  // One keyed decision on a row ("approve:payouts:12"): the same key until its approval is recorded. Gives
  // the failure `inDialog`.
  async::Task<std::optional<std::string>> decide(std::string kind, std::int64_t id, std::string action, nlohmann::json body,
                                                 std::string success, bool inDialog = false);
  // The reason of a decision ("Why?"), sent with its dialog open.
  async::Task<void> askWhy(std::string title, std::string kind, std::int64_t id, std::string action, std::string success);

  async::Task<void> approveAccount(nlohmann::json account);
  async::Task<void> suspendAccount(nlohmann::json account);
  async::Task<void> editAccount(nlohmann::json account);
  async::Task<void> approvePayout(nlohmann::json payout);
  async::Task<void> rejectPayout(nlohmann::json payout);
  async::Task<void> check(std::string kind, nlohmann::json row);

  ui::Node card(std::string key, std::string title, std::string detail, nlohmann::json row, PlatformRecordKind kind,
                ui::Nodes buttons);
  ui::Node accountCard(const nlohmann::json& account);
  ui::Node collectionCard(const nlohmann::json& collection);
  ui::Node payoutCard(const nlohmann::json& payout);
  ui::Node rowButton(const std::string& row, std::string key, std::string label, bool filled,
                     std::function<async::Task<void>()> action);

  std::shared_ptr<MerchantPaymentsRepository> repository_ = std::make_shared<MerchantPaymentsRepository>();
  nlohmann::json summary_ = nlohmann::json::object();
  std::vector<nlohmann::json> accounts_;
  std::vector<nlohmann::json> payouts_;
  std::vector<nlohmann::json> collections_;
  std::string section_ = "payouts";
  std::int64_t loads_ = 0;  // the newest load's number: an older one's answer is dropped
  std::set<std::string> busyRows_;
  DecisionKeys keys_{[](const std::string& decision) { return newClientKey("merchant-" + decision.substr(0, decision.find(':'))); }};

};
