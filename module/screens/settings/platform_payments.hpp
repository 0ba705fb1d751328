#pragma once
// The payment methods the platform runs for the business: the panel of the platform's methods under the
// payment methods list (activate one for the till, online or both, deactivate it, open the business's
// method it made), and the panel of the platform's mobile-money collection on that method's page (its
// state, fee and balances, payout settings, a payout request, and the payment and payout histories).
// Both go through the shared `MerchantPaymentsRepository`. A payout request and each switch of a
// platform method go under one idempotency key, made when the dialog is confirmed and kept for a retry.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

// ---- what the panels read from the answers ----

// What the collection panel shows for an overview answer.
enum class CollectionPanelState {
  notOffered,   // no account, and the platform does not offer the collection
  canAskForIt,  // no account; the platform offers it
  active,
  suspended,
  waiting,      // an account in any other state
};
CollectionPanelState collectionPanelStateOf(const nlohmann::json& overview);

// A balance or amount: a number, or a text that reads as one; 0 otherwise.
double platformAmount(const nlohmann::json& value);
// The account's payout line: "Paid out to <number> (<name>)" when it has a number, then the schedule
// ("every day", "every Monday", "when you ask"), joined by ", ".
std::string payoutDestinationLine(const nlohmann::json& account);
// The state line of a platform method's card.
std::string offeredMethodLine(const nlohmann::json& method);
// The title and detail lines of a history row.
std::pair<std::string, std::string> collectionHistoryLines(const nlohmann::json& payment);
std::pair<std::string, std::string> payoutHistoryLines(const nlohmann::json& payout);
// The payout settings body: the schedule and smallest payout as texts, and the number only when it is
// not blank and differs from the saved one.
nlohmann::json payoutSettingsBody(const std::string& schedule, const std::string& minimum, const std::string& number,
                                  const std::string& savedNumber);

inline constexpr std::size_t kHistoryRowsShown = 50;

// ---- the panels ----

struct OfferedPaymentMethodsProps {
  std::function<async::Task<void>()> reloadPaymentMethods;
  std::function<void(std::int64_t)> openPaymentMethod;
};

class _OfferedPaymentMethods final : public ui::ConsumerStatefulViewOf<OfferedPaymentMethodsProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  async::Task<void> _set(nlohmann::json method, bool activate);

 protected:
  void initState() override;

 private:
  async::Task<void> load();
  ui::Node methodCard(ui::BuildContext& context, const nlohmann::json& method);

  bool loading_ = true;
  std::vector<nlohmann::json> methods_;
  bool busy_ = false;
  // One key per method: a retry of the same switch goes under the key of its first attempt.
  std::map<std::string, WriteKey> keys_;
};

class _PlatformCollection final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;
  async::Task<void> _reload();
  async::Task<void> _payoutSettings(std::optional<nlohmann::json> account);
  async::Task<void> _requestPayout(double available);

 protected:
  void initState() override;

 private:
  // Runs one write: its success said and the collection read again; completes with its failure's message
  // (none once done), shown in the page's bar unless a dialog asked for it (the dialog says it).
  async::Task<std::optional<std::string>> _run(std::function<async::Task<void>()> action, std::string success, bool inDialog = false);
  ui::Node accountView(ui::BuildContext& context, const nlohmann::json& account);

  bool loading_ = true;
  std::optional<std::string> failure_;
  nlohmann::json overview_ = nlohmann::json::object();
  bool busy_ = false;
  std::uint64_t loads_ = 0;  // which load the shown overview came from
  WriteKey payoutKey_{"payout"};
};

// A list that loads when first opened and then keeps what it loaded.
struct HistoryProps {
  std::string title;
  std::function<async::Task<std::vector<nlohmann::json>>()> load;
  std::function<std::pair<std::string, std::string>(const nlohmann::json&)> describe;
};

class _History final : public ui::StatefulViewOf<HistoryProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> load();
  bool started_ = false;
  bool loading_ = false;
  std::vector<nlohmann::json> rows_;
};
