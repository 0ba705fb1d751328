#pragma once
// The back-office desk of the sales documents that are not till sales, at "/sales/operations": four tabs
// (Quotations, Deposits, Exchanges, Lost Sales) under a collapsible summary of five figures, each with its
// search (300 ms after the last key), status filter, pages and one card per record with the actions its
// status allows. At "/customers/:id/quotations" it shows only that customer's quotations (no tabs, no
// summary, no create button). Records made offline head their lists as pending until they sync.
//
// The create and action forms of the desk run inside it and save through `_runSave`; each is plugged in by
// the file that builds it (`SalesOperationsForms`). A form not plugged in offers no button.

#include <cstdint>
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/coordination.hpp"
#include "async/stream.hpp"
#include "async/task.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/overlay.hpp"

class SalesOperationsRepository;
class SalesOperationsScreen;

// The forms the desk opens, each set by the file that builds it.
struct SalesOperationsForms {
  using Create = std::function<void(SalesOperationsScreen&)>;
  using OnRecord = std::function<void(SalesOperationsScreen&, const nlohmann::json&)>;
  Create productOffer, newDeposit, newExchange, lostSale;
  OnRecord reviewQuote, payFromDeposit, refundDeposit, cancelDeposit, completeExchange;
  static SalesOperationsForms& instance();
};

// The text readers of the desk's cards.
namespace sales_ops {
using json = nlohmann::json;
std::string text(const json& record, const char* key, std::string fallback = "");
double num(const json& record, const char* key);
std::int64_t intId(const json& record);
std::string label(std::string_view text);
std::string customerName(const json& record);
std::string customerDetail(const json& record);
bool isPending(const json& record);
// Pending, or a server record with a write of its own waiting to be sent.
bool waitsToSync(const json& record);

enum class CardKind { quotation, deposit, exchange, lostSale };
// The action buttons a card offers, by label, in order (none on a record that waits to sync).
std::vector<std::string> cardActions(CardKind kind, const json& record, bool canEditQuotations);
// The texts a card shows.
struct CardTexts {
  std::string title, subtitle, status, amount, detail;
  std::vector<std::string> items;
};
CardTexts cardTexts(CardKind kind, const json& record);
// A status of a filter list: its first letter upper-cased, "_" read as a blank.
std::string filterLabel(std::string_view status);
}  // namespace sales_ops

struct SalesOperationsScreenProps {
  std::optional<std::int64_t> customerId = {};
};

class SalesOperationsScreen final : public ui::ConsumerStatefulViewOf<SalesOperationsScreenProps> {
 public:
  using json = nlohmann::json;
  using Rows = std::vector<json>;
  static constexpr int kTabs = 4;

  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  // Full reload: the quotations, the receivables, the first page of each operation tab and the summary.
  async::Task<void> _load();
  async::Task<void> _loadQuotations(bool next = false);
  async::Task<Rows> _fetchOperationRows(int tab, int page);
  async::Task<void> _filterOperations(int tab, bool next = false);
  // A form's save: closes the form and reloads on success; on failure the form is left open and says the
  // message through `failed` (the desk's messages lie under it), or the desk shows it without one.
  async::Task<void> _runSave(std::function<async::Task<json>()> action, ui::PopupHandle dialog, std::string successMessage,
                             std::function<void(std::string)> failed = {});
  async::Task<void> _runInline(std::function<async::Task<json>()> action);
  void _toast(std::string message, bool error = false);
  void _openCreateForCurrentTab();
  // After the product offer page returned a record.
  void _productOfferSaved(const json& record);

  std::shared_ptr<SalesOperationsRepository> repository();
  // The keys of the desk's decisions ("deposit-cancel:4"): pressed again, a retry of the same one.
  DecisionKeys& decisions() { return decisions_; }
  int tab() const { return tab_; }
  void setTab(int tab);
  const Rows& rowsOf(int tab) const;
  void typeSearch(int tab, const std::string& text);
  void chooseStatus(int tab, std::optional<std::string> status);

 private:
  bool customerMode() const { return props().customerId.has_value(); }
  ui::Node body(ui::BuildContext& context);
  ui::Node summary(ui::BuildContext& context);
  ui::Node quotationTab(ui::BuildContext& context);
  ui::Node operationTab(ui::BuildContext& context, int tab);
  ui::Node filterBar(ui::BuildContext& context, int tab);
  ui::Node card(ui::BuildContext& context, sales_ops::CardKind kind, const json& record);
  ui::Node createButton(ui::BuildContext& context);
  void runAction(const std::string& action, sales_ops::CardKind kind, const json& record);
  void openQuotation(const json& record);
  // The action's answer; none when it failed (its message shown, through `failed` when given) or the screen
  // is gone.
  async::Task<std::optional<json>> awaitAction(std::function<async::Task<json>()> action, std::function<void(std::string)> failed = {});
  async::Task<void> reloadAfter(async::Task<std::any> closed);
  std::string searchOf(int tab) const;
  std::optional<std::string> statusOf(int tab) const;

  int tab_ = 0;
  DecisionKeys decisions_{[](const std::string& decision) { return decision.substr(0, decision.find(':')) + "-" + randomHex(8); }};
  bool loading_ = true;
  std::optional<std::string> error_;
  Rows quotations_, firstPageQuotations_;
  int quotationPage_ = 1;
  int quotationRequest_ = 0;
  bool quotationHasMore_ = false;
  bool quotationLoading_ = false;
  std::optional<std::string> quotationError_;
  std::vector<double> unpaidDue_;
  Rows lostSales_, deposits_, exchanges_;
  json summary_ = json::object();
  std::string quotationSearch_;
  std::optional<std::string> quotationStatus_;
  std::map<int, std::string> search_;
  std::map<int, std::string> status_;
  std::map<int, int> requests_;
  std::map<int, std::string> errors_;
  std::set<int> loadingTabs_;
  std::map<int, int> pages_;
  std::set<int> more_;
  int fieldKey_ = 0;
  std::map<int, std::unique_ptr<async::Debouncer>> timers_;
  bool summaryOpen_ = true;
  bool writing_ = false;
  ServerReturnReload serverReturn_;
};
