/*
 * Shows the sales operations workspace: tabs of quotations, deposits, exchanges and lost sales
 * with a summary above them, or just the quotation list in customer mode. The functions in
 * sales_ops turn a JSON record into card texts and action names, and the screen draws those as
 * cards and runs the chosen action. _load fills the tabs together, while _loadQuotations and
 * _filterOperations refresh one list for a search, a status or a further page and drop answers
 * that a newer request has outdated. Writes pass through awaitAction, which lets one run at a
 * time, and a successful one is followed by a reload. The forms are callbacks held in one shared
 * SalesOperationsForms object, and a callback that is not set hides its button.
 */
#include "screens/sales_operations/sales_operations_screen.hpp"

#include <cmath>

#include "core/utils/json_member.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/repositories/order_repository.hpp"
#include "data/repositories/sales_operations_repository.hpp"
#include "core/utils/write_key.hpp"
#include "data/services/keyed_decision.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/order_provider.hpp"
#include "providers/sales_operations_providers.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/value_choice.hpp"
#include "ui/animation.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

using json = nlohmann::json;
using sales_ops::CardKind;

namespace {

using namespace ui;

// A namespace-scope constant, so the registration happens when it is constructed and no code here
// refers to it by name. The customerId of the request becomes a prop, which _loadQuotations passes
// to the repository to narrow the list.
const ScreenRegistration<SalesOperationsScreen> kSalesOperationsScreen{
    ScreenModule::salesOperations, [](const ScreenRequest& r) {
      return ui::view<SalesOperationsScreen>(SalesOperationsScreenProps{.customerId = r.id("customerId")});
    }};

// These numbers are also the indexes into kTabInfo, and card() casts a CardKind to the same index.
// The constants, the table and the CardKind enumerators therefore have to keep one common order.
constexpr int kQuotationsTab = 0, kDepositsTab = 1, kExchangesTab = 2, kLostSalesTab = 3;
constexpr auto kSearchDelay = std::chrono::milliseconds(300);

// The action is the permission that createButton checks before it offers createLabel. The label
// does double duty: besides naming the tab it is the first part of the card keys, so two tabs must
// not share one.
struct TabInfo {
  const char* label;
  const char* icon;
  const char* createLabel;
  AppAction action;
};
// Indexed by tab number. An entry too many fails to compile, but a missing one would be filled
// with null pointers without a warning, so a new tab needs its row here as kTabs grows.
const TabInfo kTabInfo[SalesOperationsScreen::kTabs] = {
    {"Quotations", "request_quote", "New offer", AppAction::quotationCreate},
    {"Deposits", "savings", "Receive deposit", AppAction::depositCreate},
    {"Exchanges", "swap_horiz", "New exchange", AppAction::exchangeCreate},
    {"Lost Sales", "saved_search", "Record lost sale", AppAction::lostSaleCreate},
};

// The value is what the repository gets as the status filter and the label is what the user reads.
// The wording is written out because it can't be derived from the value: "converted" reads "Order
// or invoice created" and "rejected" reads "Declined".
constexpr ValueChoice kQuotationStatuses[] = {{"draft", "Draft"},       {"sent", "Sent"},         {"accepted", "Accepted"},
                                               {"converted", "Order or invoice created"}, {"rejected", "Declined"},
                                               {"cancelled", "Cancelled"}, {"expired", "Expired"}};
// Holds no entry for the quotations tab, which takes kQuotationStatuses instead. filterBar looks a
// tab up with at(), so another tab without an entry here would throw std::out_of_range while the
// screen is being built.
const std::map<int, std::vector<std::string>>& operationStatuses() {
  static const std::map<int, std::vector<std::string>> statuses{
      {kDepositsTab, {"active", "partially_allocated", "allocated", "refunded", "cancelled"}},
      {kExchangesTab, {"draft", "completed", "cancelled"}},
      {kLostSalesTab, {"open", "reviewed", "planned", "ordered", "closed"}},
  };
  return statuses;
}

struct EmptyText {
  const char* title;
  const char* message;
};
// Quotations are left out because quotationTab words its own empty state, which depends on the
// filters. operationTab uses at(), so the three other tabs must have an entry.
const std::map<int, EmptyText>& emptyTexts() {
  static const std::map<int, EmptyText> texts{
      {kDepositsTab, {"No customer deposits", "Record advance payments, then allocate them to fulfilment orders phase by phase."}},
      {kExchangesTab, {"No exchanges yet", "Use exchanges when a customer brings back an item and receives a replacement."}},
      {kLostSalesTab, {"No lost sales recorded", "Record products customers ask for but the business cannot sell."}},
  };
  return texts;
}


std::string money(double amount) { return PriceFormatter::format(amount); }

// A failure's text for the user, without the "Exception: " some failures carry.
}  // namespace

// ---- forms ----

SalesOperationsForms& SalesOperationsForms::instance() {
  // One object for the whole program, created on the first call. The screen tests a callback
  // before it calls it, so a form that has not been set is simply not offered.
  static SalesOperationsForms forms;
  return forms;
}

// ---- text readers ----

namespace sales_ops {

// Null and blank values both give the fallback: " " is trimmed to nothing and treated like a
// missing name. A value that json_value::text does not turn into text is shown as its JSON dump
// rather than lost.
std::string text(const json& record, const char* key, std::string fallback) {
  const json& value = jsonMember(record, key);
  const std::string shown = value.is_null() ? std::string() : trimText(json_value::text(value).value_or(value.dump()));
  return shown.empty() ? fallback : shown;
}

// A missing or unreadable number reads as 0, so callers can't tell it from a real zero.
// cardActions relies on that: a deposit without a balance offers no payment and no refund.
double num(const json& record, const char* key) { return json_value::number(jsonMember(record, key)).value_or(0); }

// 0 stands for "no usable id"; _productOfferSaved tests for it before it opens a page.
std::int64_t intId(const json& record) { return json_value::integer(jsonMember(record, "id")).value_or(0); }

// Capitalises the words of a code: "partially_allocated" becomes "Partially Allocated", and blank
// input becomes "Not set". Letters after the first keep their case, so "POS_sale" becomes "POS
// Sale".
std::string label(std::string_view value) {
  std::string spaced(value);
  for (char& c : spaced) {
    if (c == '_') c = ' ';
  }
  std::string out;
  std::string word;
  // Adds the collected word to the result and empties it. An empty word is skipped, so leading,
  // trailing and repeated separators leave no double spaces.
  auto flush = [&] {
    if (word.empty()) return;
    // toupper is undefined for negative values other than EOF, and a plain char holding a byte of
    // a non-ASCII letter can be negative, hence the cast to unsigned char first.
    word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    out += (out.empty() ? "" : " ") + word;
    word.clear();
  };
  for (char c : spaced) {
    if (std::isspace(static_cast<unsigned char>(c))) flush();
    else word += c;
  }
  // The last word has no separator after it, so the loop leaves it in `word` and it has to be
  // added here.
  flush();
  return out.empty() ? "Not set" : out;
}

// Unlike label(), raises the first letter of the whole text and leaves the other words alone:
// "partially_allocated" becomes "Partially allocated". Empty input stays empty.
std::string filterLabel(std::string_view status) {
  std::string out(status);
  for (char& c : out) {
    if (c == '_') c = ' ';
  }
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

// Tries the record's own customer_name first, then the customer_details object, then the word
// "Customer". Inside the details it is the presence of full_name, not its content, that decides
// which of the two names is read.
std::string customerName(const json& record) {
  if (std::string name = text(record, "customer_name"); !name.empty()) return name;
  const json& details = jsonMember(record, "customer_details");
  if (details.is_object()) {
    std::string name = details.contains("full_name") ? text(details, "full_name") : text(details, "name");
    if (!name.empty()) return name;
  }
  return "Customer";
}

std::string customerDetail(const json& record) {
  const std::string name = customerName(record);
  if (name == "Customer" || name == "Walk-in customer") return {};
  return " · " + name;
}

// Needs a real JSON true: a missing flag, the text "true" or the number 1 all read as not pending.
bool isPending(const json& record) {
  const json& flag = jsonMember(record, "pending_sync");
  return flag.is_boolean() && flag.get<bool>();
}

// Wider than isPending: it is also true for a record that carries the repository's mark for a
// waiting write. Card actions and status texts use this test, while opening a quotation and the
// success messages use isPending. A quotation with just the waiting mark thus shows "pending sync"
// and no buttons, yet can still be opened.
bool waitsToSync(const json& record) {
  const json& waits = jsonMember(record, SalesOperationsRepository::kWriteWaitsKey);
  return isPending(record) || (waits.is_boolean() && waits.get<bool>());
}

namespace {

bool flag(const json& record, const char* key) {
  const json& value = jsonMember(record, key);
  return value.is_boolean() && value.get<bool>();
}

// The quotation's lines: `items_data` when it is a non-empty list, else `items` when it is a list.
const json* quotationLines(const json& record) {
  // The result points into `record`, so it must not be kept longer than the record or across a
  // change to it. An empty items_data does not count as an answer and lets `items` be tried.
  const json& data = jsonMember(record, "items_data");
  if (data.is_array() && !data.empty()) return &data;
  const json& items = jsonMember(record, "items");
  return items.is_array() ? &items : nullptr;
}

}  // namespace

// The returned strings are the button labels and also the names that card() and runAction compare,
// so a rename has to be made in all three places. Their order here is the order of the buttons.
std::vector<std::string> cardActions(CardKind kind, const json& record, bool canEditQuotations) {
  // While a change still waits to be sent, a further action would start from a state the server
  // has not confirmed.
  if (waitsToSync(record)) return {};
  std::vector<std::string> actions;
  const std::string status = text(record, "status");
  switch (kind) {
    case CardKind::quotation:
      // The right to edit quotations covers both quotation actions. Deposits and exchanges are not
      // tested for a right here.
      if (!canEditQuotations) break;
      if (status == "draft" && flag(record, "requested_online")) actions.push_back("Review draft");
      if (status == "sent" && !flag(record, "is_product_offer")) actions.push_back("Accept");
      break;
    case CardKind::deposit:
      // A deposit without a status counts as active. With 100 received and untouched (balance 100)
      // it offers all three actions; with 40 allocated (balance 60) it loses "Cancel"; fully
      // allocated (balance 0) it offers none.
      if (text(record, "status", "active") == "cancelled") break;
      if (num(record, "balance") > 0) {
        actions.push_back("Pay an invoice");
        actions.push_back("Refund");
      }
      if (num(record, "amount_allocated") <= 0 && num(record, "amount_refunded") <= 0) actions.push_back("Cancel");
      break;
    case CardKind::exchange:
      if (text(record, "status", "draft") == "draft") actions.push_back("Complete");
      break;
    case CardKind::lostSale:
      break;
  }
  return actions;
}

// Builds the texts of a card without touching the screen. A waiting record shows "pending sync" in
// place of its status, and card() compares that exact text to choose the orange chip, so the
// wording is shared between the two.
CardTexts cardTexts(CardKind kind, const json& record) {
  CardTexts card;
  const bool pending = waitsToSync(record);
  switch (kind) {
    case CardKind::quotation: {
      const bool offer = flag(record, "is_product_offer");
      card.title = text(record, "quotation_number", "Offline quotation");
      card.subtitle = text(record, "customer_name", "Walk-in customer");
      card.status = pending ? "pending sync" : text(record, "status");
      // A product offer shows words here instead of a sum, and summary() likewise leaves offers
      // out of the quoted amount.
      card.amount = offer ? "Product offer" : money(num(record, "total"));
      const json* lines = quotationLines(record);
      // The count covers the whole list, while names are collected from the entries that are
      // objects. A quotation with no list at all counts 0 lines.
      const std::size_t count = lines ? lines->size() : 0;
      if (lines) {
        for (const auto& line : *lines) {
          if (line.is_object()) card.items.push_back(text(line, "product_name"));
        }
      }
      // The origin goes in first and the progress is appended. An online offer with 3 lines reads
      // "Website request · 3 offered", and once converted_order is set it reads "Website request ·
      // Selection received".
      card.detail = flag(record, "requested_online") ? "Website request · " : "";
      if (offer && !jsonMember(record, "converted_order").is_null()) {
        card.detail += "Selection received";
      } else {
        card.detail += offer ? std::to_string(count) + " offered" : countText(static_cast<double>(count), "line");
      }
      break;
    }
    case CardKind::deposit: {
      card.title = text(record, "deposit_number", "Offline deposit");
      card.subtitle = customerName(record);
      const std::string status = text(record, "status", "active");
      // Deposit statuses are worded by what is left of the money: "partially_allocated" is shown
      // as "partly used", which card() then capitalises to "Partly Used".
      static const std::map<std::string, std::string> shown{{"active", "available"}, {"partially_allocated", "partly used"},
                                                            {"allocated", "used"},     {"refunded", "refunded"},
                                                            {"cancelled", "cancelled"}};
      const auto found = shown.find(status);
      // Pending wins over the status, and a status that the table does not know is shown as it
      // came, so a new server value still appears on the card.
      card.status = pending ? "pending sync" : found == shown.end() ? status : found->second;
      card.amount = "Balance " + money(num(record, "balance"));
      card.detail = "Received " + money(num(record, "amount"));
      // Used and refunded sums appear when above zero. With 100 received, 40 allocated and 10
      // refunded the line has three parts: received 100, used 40, refunded 10, each written by
      // money().
      if (num(record, "amount_allocated") > 0) card.detail += " · used " + money(num(record, "amount_allocated"));
      if (num(record, "amount_refunded") > 0) card.detail += " · refunded " + money(num(record, "amount_refunded"));
      break;
    }
    case CardKind::exchange: {
      card.title = text(record, "exchange_number", "Offline exchange");
      // Prefers the readable number of the original order, then the value of original_order
      // itself, then a dash.
      std::string order = text(record, "original_order_number");
      if (order.empty()) order = text(record, "original_order", "-");
      card.subtitle = "Original order " + order;
      card.status = pending ? "pending sync" : text(record, "status", "draft");
      // A balance owed by the customer takes precedence. With neither sum above zero the card
      // reads as a refund of zero.
      card.amount = num(record, "balance_due") > 0 ? "Due " + money(num(record, "balance_due")) : "Refund " + money(num(record, "refund_due"));
      card.detail = "Returned " + money(num(record, "returned_total")) + " · Replacement " + money(num(record, "replacement_total"));
      break;
    }
    case CardKind::lostSale: {
      card.title = text(record, "product_name", "Requested item");
      card.subtitle = text(record, "description", "No description");
      card.status = pending ? "pending sync" : text(record, "status", "open");
      const double quantity = num(record, "requested_quantity");
      // Half a kilo asked for reads "0.5 kg", not a rounded "0 kg"; a whole quantity has no decimals.
      card.amount = formatQuantity(quantity) + " " + text(record, "unit");
      // Without a reason the code "not_stocked" is used, which reads "Not Stocked". customerDetail
      // brings its own separator, so with a known customer the line becomes "Not Stocked · " and
      // the name.
      card.detail = label(text(record, "reason", "not_stocked")) + customerDetail(record);
      break;
    }
  }
  return card;
}

}  // namespace sales_ops

// ---- state ----

std::shared_ptr<SalesOperationsRepository> SalesOperationsScreen::repository() { return read(salesOperationsRepositoryProvider); }

void SalesOperationsScreen::initState() {
  // One timer for each tab, so typing in one tab does not hold back or replace a search still
  // waiting in another. typeSearch and chooseStatus use these without a null test, so they must
  // exist before the first build.
  for (int tab = 0; tab < kTabs; ++tab) timers_[tab] = std::make_unique<async::Debouncer>(kSearchDelay);
  // Back from an outage, or the writes that waited on the device sent: the cards are read again, so one
  // shown as waiting shows what the server made of it.
  serverReturn_.start(lifetime(), [this] { ui::spawnFor(*this, _load(), "reloading the sales operations"); });
  // _load calls setState and awaits, so it is queued to begin after initState has returned. The
  // screen may be gone by the time the loop reaches the task, hence the lifetime check before
  // `this` is used.
  async::Loop::current().post([this, alive = lifetime()] {
    if (alive.alive()) ui::spawnFor(*this, _load(), "loading the sales operations");
  });
}

// The timers and the server-return watch hold callbacks that use `this`, so they are stopped
// before the screen goes.
void SalesOperationsScreen::dispose() {
  for (auto& [tab, timer] : timers_) timer->cancel();
  serverReturn_.stop();
}

// Switching needs no request, because _load has already fetched the first page of the tabs. An
// index outside the range or the tab already shown is ignored.
void SalesOperationsScreen::setTab(int tab) {
  if (tab < 0 || tab >= kTabs || tab == tab_) return;
  setState([&] { tab_ = tab; });
}

// Returns a reference to the member itself, so it shows later changes, and references to its rows
// last until the list is next changed. Any other number gives the quotations.
const SalesOperationsScreen::Rows& SalesOperationsScreen::rowsOf(int tab) const {
  switch (tab) {
    case kDepositsTab:
      return deposits_;
    case kExchangesTab:
      return exchanges_;
    case kLostSalesTab:
      return lostSales_;
    default:
      return quotations_;
  }
}

// Quotations keep their search in a field of its own, the other tabs in a map where a missing
// entry means no search.
std::string SalesOperationsScreen::searchOf(int tab) const {
  if (tab == kQuotationsTab) return quotationSearch_;
  const auto found = search_.find(tab);
  return found == search_.end() ? std::string() : found->second;
}

// No value means "all statuses" for both ways of storing it.
std::optional<std::string> SalesOperationsScreen::statusOf(int tab) const {
  if (tab == kQuotationsTab) return quotationStatus_;
  const auto found = status_.find(tab);
  if (found == status_.end()) return std::nullopt;
  return found->second;
}

// The text is stored at once and the request waits for the timer, so another load started
// meanwhile already uses the new text. There is no setState here: the screen is rebuilt when the
// load begins, not on each key.
void SalesOperationsScreen::typeSearch(int tab, const std::string& typed) {
  if (tab == kQuotationsTab) {
    quotationSearch_ = trimText(typed);
  } else {
    search_[tab] = typed;
  }
  timers_[tab]->call([this, tab, alive = lifetime()] {
    if (!alive.alive()) return;
    if (tab == kQuotationsTab) ui::spawnFor(*this, _loadQuotations(), "searching quotations");
    else ui::spawnFor(*this, _filterOperations(tab), "searching sales operations");
  });
}

void SalesOperationsScreen::chooseStatus(int tab, std::optional<std::string> status) {
  // The load started below reads the stored search text anyway, so a typed search still waiting
  // would just repeat it.
  timers_[tab]->cancel();
  setState([&] {
    if (tab == kQuotationsTab) {
      quotationStatus_ = std::move(status);
    } else if (status) {
      status_[tab] = *status;
    } else {
      status_.erase(tab);
    }
  });
  if (tab == kQuotationsTab) ui::spawnFor(*this, _loadQuotations(), "filtering quotations");
  else ui::spawnFor(*this, _filterOperations(tab), "filtering sales operations");
}

// ---- loads ----

async::Task<void> SalesOperationsScreen::_load() {
  // The lifetime token is taken before the first co_await. After a wait the screen may have been
  // closed, and the token is the one thing that can be asked before a member is touched.
  const auto alive = lifetime();
  // In customer mode the other tabs, the invoices and the summary are not shown, so they are not
  // requested either. loading_ is not raised again, so a refresh keeps the current quotations
  // visible under the progress bar.
  if (customerMode()) {
    co_await _loadQuotations();
    if (!alive.alive()) co_return;
    setState([&] { loading_ = false; });
    co_return;
  }
  setState([&] {
    loading_ = true;
    error_.reset();
  });
  auto orders = read(orderRepositoryProvider);
  InvoiceFilters receivables;
  receivables.receivablesOnly = true;
  async::Task<void> quotations = _loadQuotations();
  async::Task<std::vector<Invoice>> invoices = orders->getInvoices(50, 1, std::move(receivables));
  async::Task<Rows> lost = _fetchOperationRows(kLostSalesTab, 1);
  async::Task<Rows> deposits = _fetchOperationRows(kDepositsTab, 1);
  async::Task<Rows> exchanges = _fetchOperationRows(kExchangesTab, 1);
  async::Task<json> summary = repository()->getLostSalesSummary();
  std::optional<std::string> failure;
  std::vector<Invoice> unpaid;
  Rows lostRows, depositRows, exchangeRows;
  json summaryAnswer;
  // The quotation load stores its own failures in quotationError_, so nothing that escapes it is
  // allowed to spoil the result of the other tabs.
  try {
    co_await std::move(quotations);
  } catch (const std::exception&) {
  }
  // Each request is awaited in a try of its own, so a failure does not keep the later ones from
  // being awaited. The first failure in this order is the one that is shown.
  try {
    unpaid = co_await std::move(invoices);
  } catch (const std::exception& error) {
    if (!failure) failure = exceptionMessage(error);
  }
  try {
    lostRows = co_await std::move(lost);
  } catch (const std::exception& error) {
    if (!failure) failure = exceptionMessage(error);
  }
  try {
    depositRows = co_await std::move(deposits);
  } catch (const std::exception& error) {
    if (!failure) failure = exceptionMessage(error);
  }
  try {
    exchangeRows = co_await std::move(exchanges);
  } catch (const std::exception& error) {
    if (!failure) failure = exceptionMessage(error);
  }
  try {
    summaryAnswer = co_await std::move(summary);
  } catch (const std::exception& error) {
    if (!failure) failure = exceptionMessage(error);
  }
  if (!alive.alive()) co_return;
  setState([&] {
    loading_ = false;
    // A failure leaves the invoices, the three lists and the summary as they were, so the figures
    // never mix an old part with a new one. The quotations have been stored separately by then.
    if (failure) {
      error_ = failure;
      return;
    }
    unpaidDue_.clear();
    for (const auto& invoice : unpaid) unpaidDue_.push_back(invoice.amountDue);
    // Stores a first page and judges whether another may follow: a full page says yes, a shorter
    // one no. When the total is an exact multiple of the page size, one more request brings an
    // empty page and the button then disappears.
    auto store = [&](int tab, Rows& target, Rows rows) {
      pages_[tab] = 1;
      if (rows.size() >= static_cast<std::size_t>(SalesOperationsRepository::kPageSize)) more_.insert(tab);
      else more_.erase(tab);
      target = std::move(rows);
    };
    store(kLostSalesTab, lostSales_, std::move(lostRows));
    store(kDepositsTab, deposits_, std::move(depositRows));
    store(kExchangesTab, exchanges_, std::move(exchangeRows));
    summary_ = SalesOperationsRepository::asMap(summaryAnswer);
  });
}

async::Task<void> SalesOperationsScreen::_loadQuotations(bool next) {
  const auto alive = lifetime();
  // "Load more" is ignored while a load runs. A fresh search is not: it starts at once and
  // outdates the running one.
  if (next && quotationLoading_) co_return;
  // Each load takes the next number and stores its answer just if the number is still the newest.
  // If request 4 for "ab" answers after request 5 for "abc" was sent, the check after the wait
  // drops it, and request 5 is left to clear quotationLoading_.
  const int request = ++quotationRequest_;
  const int page = next ? quotationPage_ + 1 : 1;
  setState([&] {
    quotationLoading_ = true;
    quotationError_.reset();
  });
  // The flag is shared with the callback on the heap, so a late call would not write into a
  // coroutine that has ended. If the repository does not report at all, the unset flag is read as
  // "no more pages".
  auto more = std::make_shared<std::optional<bool>>();
  SalesOperationsRepository::HasMore onHasMore = [more](bool value) { *more = value; };
  // Copied before the wait, because typeSearch changes the field at once while its request starts
  // later. An answer arriving in between must be filtered by the text it was fetched for, not by
  // the newer one.
  const std::string search = quotationSearch_;
  const std::optional<std::string> status = quotationStatus_;
  const bool unfiltered = search.empty() && (!status || status->empty());
  std::optional<std::int64_t> customer = props().customerId;
  auto repo = repository();
  Rows rows;
  std::optional<std::string> failure;
  try {
    rows = co_await repo->getQuotations(customer, std::move(onHasMore), page, search, status);
  } catch (const std::exception& error) {
    failure = exceptionMessage(error);
  }
  if (!alive.alive() || request != quotationRequest_) co_return;
  setState([&] {
    quotationLoading_ = false;
    if (failure) {
      quotationError_ = failure;
      return;
    }
    // The summary counts these rows, so a search or a status filter must not replace them. The
    // copy has to be made before `rows` is moved away below.
    if (page == 1 && unfiltered) firstPageQuotations_ = rows;
    quotationPage_ = page;
    quotationHasMore_ = more->value_or(false);
    static const std::vector<std::string> fields{"quotation_number", "customer_name", "customer_email", "customer_phone"};
    Rows kept = SalesOperationsRepository::filterPending(std::move(rows), search, status, fields);
    if (!next) {
      quotations_ = std::move(kept);
      return;
    }
    // New quotations can push rows onto the next page, so a page may bring back rows already
    // shown. With ids 9 and 8 on the screen and 8 and 7 arriving, insert refuses 8 and just 7 is
    // added.
    std::set<std::int64_t> shown;
    for (const auto& row : quotations_) shown.insert(sales_ops::intId(row));
    for (auto& row : kept) {
      if (shown.insert(sales_ops::intId(row)).second) quotations_.push_back(std::move(row));
    }
  });
}

// Reads the tab's current search and status, and passes an empty search as no value. Whatever is
// neither deposits nor exchanges is fetched as lost sales, so the quotations tab must not be
// passed in.
async::Task<SalesOperationsScreen::Rows> SalesOperationsScreen::_fetchOperationRows(int tab, int page) {
  auto repo = repository();
  const std::string search = searchOf(tab);
  std::optional<std::string> searchText;
  if (!search.empty()) searchText = search;
  const std::optional<std::string> status = statusOf(tab);
  if (tab == kDepositsTab) co_return co_await repo->getCustomerDeposits(page, searchText, status);
  if (tab == kExchangesTab) co_return co_await repo->getExchanges(page, searchText, status);
  co_return co_await repo->getLostSales(page, searchText, status);
}

// Reloads one of the three other tabs from its first page, or with `next` adds the page after the
// last one stored. pages_ is updated after a success, so a failed request does not skip a page:
// with page 2 stored, `next` asks for 3 until 3 has arrived.
async::Task<void> SalesOperationsScreen::_filterOperations(int tab, bool next) {
  const auto alive = lifetime();
  if (next && loadingTabs_.contains(tab)) co_return;
  const int page = (pages_.contains(tab) ? pages_[tab] : 1) + (next ? 1 : 0);
  // Counted per tab, so a search in the deposits does not outdate a load still running for the
  // exchanges.
  const int request = ++requests_[tab];
  setState([&] {
    loadingTabs_.insert(tab);
    errors_.erase(tab);
  });
  const std::string search = searchOf(tab);
  const std::optional<std::string> status = statusOf(tab);
  Rows rows;
  std::optional<std::string> failure;
  try {
    rows = co_await _fetchOperationRows(tab, next ? page : 1);
  } catch (const std::exception& error) {
    failure = exceptionMessage(error);
  }
  // An outdated answer leaves loadingTabs_ alone too: the newer request of the same tab still
  // needs its progress bar and clears it itself.
  if (!alive.alive() || request != requests_[tab]) co_return;
  setState([&] {
    loadingTabs_.erase(tab);
    if (failure) {
      errors_[tab] = *failure;
      return;
    }
    pages_[tab] = next ? page : 1;
    // Judged by the rows as they were fetched, before filterPending, since a full page that was
    // thinned out afterwards can still have a successor.
    if (rows.size() >= static_cast<std::size_t>(SalesOperationsRepository::kPageSize)) more_.insert(tab);
    else more_.erase(tab);
    Rows kept = SalesOperationsRepository::filterPending(std::move(rows), search, status);
    Rows& target = tab == kDepositsTab ? deposits_ : tab == kExchangesTab ? exchanges_ : lostSales_;
    if (!next) target.clear();
    for (auto& row : kept) target.push_back(std::move(row));
  });
}

// ---- saves ----

void SalesOperationsScreen::_toast(std::string message, bool error) {
  if (error) AppSnackBar::showError(context(), std::move(message));
  else AppSnackBar::showSuccess(context(), std::move(message));
}

async::Task<std::optional<json>> SalesOperationsScreen::awaitAction(std::function<async::Task<json>()> action,
                                                                    std::function<void(std::string)> failed) {
  // Gives the answer of a successful write. It gives nothing when another write is running, when
  // the write failed, or when the screen was closed meanwhile, so callers have a single test to
  // make. A failure goes to `failed` when one is given, otherwise to a toast.
  const auto alive = lifetime();
  // A second press while a save runs is ignored: it would write the record twice, under another key.
  if (writing_) co_return std::nullopt;
  // Nothing is awaited between the test above and this line, so a second press can't slip in
  // between them.
  writing_ = true;
  json answer;
  std::optional<std::string> failure;
  bool unknown = false;
  bool movedOn = false;
  try {
    answer = co_await action();
  } catch (const std::exception& error) {
    // A request whose answer was lost (a form's own refusal, such as other content held back, is no request).
    const std::exception_ptr thrown = std::current_exception();
    // A success whose answer holds no record is as open as a lost answer.
    unknown = (requestFailureOf(thrown) || serverAnsweredFailure(thrown)) && writeOutcomeOf(thrown) == WriteOutcome::unknown;
    movedOn = refusedAsConflict(thrown);
    failure = writeFailureText(unknown, exceptionMessage(error));
  }
  // writing_ belongs to the screen, so it must not be reset once the screen is gone.
  if (!alive.alive()) co_return std::nullopt;
  // Released before the failure is reported, so the user can press again from the form that shows
  // it.
  writing_ = false;
  if (failure) {
    if (failed) failed(*failure);
    else _toast(*failure, true);
    // Its answer lost, the write may have been made; refused because the record moved on elsewhere (a 409),
    // the lists show a state the server no longer holds: read again, they show what it holds.
    if (unknown || movedOn) ui::spawnFor(*this, _load(), "sales operations reload");
    co_return std::nullopt;
  }
  co_return answer;
}

// Keeps the form open until the answer is there. On a failure the form stays with the user's
// entries and the message goes to `failed`; on a success the form closes, the toast appears and
// the lists are read again.
async::Task<void> SalesOperationsScreen::_runSave(std::function<async::Task<json>()> action, ui::PopupHandle dialog,
                                                  std::string successMessage, std::function<void(std::string)> failed) {
  // A press on a form already closing (a fast second click after a quick save) saves nothing.
  if (!dialog.isOpen()) co_return;
  const auto alive = lifetime();
  const std::optional<json> answer = co_await awaitAction(std::move(action), std::move(failed));
  if (!alive.alive() || !answer) co_return;
  if (!dialog.close()) co_return;  // the form was closed meanwhile
  // A write stored on the device to be sent later is a success as well, and the suffix tells the
  // user that the server does not have it yet.
  _toast(successMessage + (sales_ops::isPending(*answer) ? " — pending sync" : ""));
  co_await _load();
}

// For an action without a form. No `failed` is passed on, so a failure appears as a toast. The
// success wording is about accepting a quotation, so another inline action would need its own
// text.
async::Task<void> SalesOperationsScreen::_runInline(std::function<async::Task<json>()> action) {
  const auto alive = lifetime();
  const std::optional<json> answer = co_await awaitAction(std::move(action));
  if (!alive.alive() || !answer) co_return;
  _toast(sales_ops::isPending(*answer) ? "Quotation accepted — pending sync" : "Quotation accepted");
  co_await _load();
}

void SalesOperationsScreen::_openCreateForCurrentTab() {
  auto& forms = SalesOperationsForms::instance();
  // Points at the shared callback instead of copying it. The test at the end makes this a no-op
  // for a form that has not been set.
  const SalesOperationsForms::Create* open = nullptr;
  switch (tab_) {
    case kQuotationsTab:
      open = &forms.productOffer;
      break;
    case kDepositsTab:
      open = &forms.newDeposit;
      break;
    case kExchangesTab:
      open = &forms.newExchange;
      break;
    default:
      open = &forms.lostSale;
  }
  if (*open) (*open)(*this);
}

// The reload is started first and runs on its own, so the list is already being renewed while the
// offer's page opens. A record without an id of at least 1 has no page to open, and a toast
// confirms the save instead.
void SalesOperationsScreen::_productOfferSaved(const json& record) {
  ui::spawnFor(*this, _load(), "reloading the sales operations");
  const std::int64_t id = sales_ops::intId(record);
  if (id < 1) {
    _toast("Product offer saved as a draft");
    return;
  }
  openQuotation(record);
}

void SalesOperationsScreen::openQuotation(const json& record) {
  // The router is looked up through the widget context. Without one the tap does nothing.
  const RoutePageInfo* info = context().find<RoutePageInfo>();
  if (!info || !info->router) return;
  // push gives a task for the page's result; it is handed to reloadAfter, which waits for it and
  // then reads the quotations again.
  async::Task<std::any> closed = info->router->push("/sales/quotations/" + std::to_string(sales_ops::intId(record)));
  ui::spawnFor(*this, reloadAfter(std::move(closed)), "opening a quotation");
}

// The page's result itself is ignored, whatever it was. Just the quotations are read again, so the
// other tabs, the invoices and the lost sales summary keep what they had.
async::Task<void> SalesOperationsScreen::reloadAfter(async::Task<std::any> closed) {
  const auto alive = lifetime();
  co_await std::move(closed);
  if (!alive.alive()) co_return;
  co_await _loadQuotations();
}

// Takes the names made by cardActions. "Accept" is sent directly, the others open a form with the
// record, and an unknown name or an unset form does nothing.
void SalesOperationsScreen::runAction(const std::string& action, CardKind kind, const json& record) {
  auto& forms = SalesOperationsForms::instance();
  if (action == "Accept") {
    // The lambdas below hold copies of the repository, the keys and the id rather than `this`, so
    // a request under way does not depend on the screen staying open.
    auto repo = repository();
    const std::int64_t id = sales_ops::intId(record);
    // Pressed again before its outcome is known, here or on the quotation's page, the acceptance goes under
    // the key of its first press.
    auto keys = read(quotationDecisionKeysProvider);
    auto accept = [keys, repo, id]() -> async::Task<json> {
      std::function<async::Task<json>(std::string)> send = [repo, id](std::string key) { return repo->acceptQuotation(id, std::move(key)); };
      // The text names one decision on one quotation, for example "quotation-accept:42". It has to
      // be spelled alike wherever this decision is sent, or the repeat would not find the key of
      // the first press.
      co_return co_await answerUnderDecisionKey(keys, "quotation-accept:" + std::to_string(id), std::move(send));
    };
    ui::spawnFor(*this, _runInline(std::move(accept)), "accepting a quotation");
    return;
  }
  const SalesOperationsForms::OnRecord* open = nullptr;
  if (action == "Review draft") open = &forms.reviewQuote;
  else if (action == "Pay an invoice") open = &forms.payFromDeposit;
  else if (action == "Refund") open = &forms.refundDeposit;
  else if (action == "Cancel" && kind == CardKind::deposit) open = &forms.cancelDeposit;
  else if (action == "Complete") open = &forms.completeExchange;
  if (open && *open) (*open)(*this, record);
}

// ---- view ----

ui::Node SalesOperationsScreen::card(ui::BuildContext& context, CardKind kind, const json& record) {
  const Theme& theme = context.theme();
  const KitTones tones = kitTones(theme);
  const sales_ops::CardTexts texts = sales_ops::cardTexts(kind, record);
  // Decides whether a quotation can be opened. It is the narrower test: a quotation known to the
  // server stays open to view even while a change to it waits.
  const bool pending = sales_ops::isPending(record);
  const bool canEdit = watch(canProvider(AppAction::quotationEdit));
  const std::int64_t id = sales_ops::intId(record);
  // Ids of different kinds may coincide, so the tab's label goes in front: deposit 17 gives
  // "Deposits-17". The cast relies on CardKind following the order of the tabs.
  const std::string keyBase = std::string(kTabInfo[static_cast<int>(kind)].label) + "-" + std::to_string(id);
  auto& forms = SalesOperationsForms::instance();
  Nodes buttons;
  for (const auto& action : sales_ops::cardActions(kind, record, canEdit)) {
    const bool inline_ = action == "Accept";
    // "Accept" needs no form, the others are shown when their form is set. The pairs must match
    // those in runAction, or a button would appear that does nothing.
    const bool open = inline_ || (action == "Review draft" && forms.reviewQuote) || (action == "Pay an invoice" && forms.payFromDeposit) ||
                      (action == "Refund" && forms.refundDeposit) || (action == "Cancel" && forms.cancelDeposit) ||
                      (action == "Complete" && forms.completeExchange);
    if (!open) continue;
    const bool red = action == "Cancel";
    buttons.push_back(Button{.key = Key(keyBase + "-" + action),
                             .label = action,
                             .variant = red ? ButtonVariant::text : ButtonVariant::outlined,
                             .onPressed = [this, action, kind, record] { runAction(action, kind, record); },
                             .foreground = red ? std::optional<Color>(theme.colors.error) : std::nullopt});
  }
  const std::string chipText = sales_ops::label(texts.status);
  // Compares the raw status text, not chipText, where label() has already changed it to "Pending
  // Sync".
  const bool orange = texts.status == "pending sync";
  const Color chipForeground = orange ? Color::rgb(0xC2410C) : Color::rgb(0x1D4ED8);
  const Color chipBackground = orange ? (tones.dark ? Color::rgb(0x431407) : Color::rgb(0xFFEDD5))
                                      : (tones.dark ? Color::rgb(0x172554) : Color::rgb(0xDBEAFE));
  Node chip = Box{.padding = EdgeInsets::symmetric(8, 3),
                  .color = chipBackground, .radius = BorderRadius::all(999),
                  .child = Text{.text = chipText, .style = {.size = 12, .weight = 600, .color = orange && tones.dark ? Color::rgb(0xFDBA74) : tones.dark ? Color::rgb(0x93C5FD) : chipForeground}}};
  Nodes lines{Row{.gap = 8,
                  .children = {Expanded{.child = Text{.text = texts.title, .style = {.size = 15, .weight = 700, .color = tones.strong},
                                                      .maxLines = 1}},
                               chip}},
              Text{.text = texts.subtitle, .style = {.size = 13, .color = tones.muted}, .maxLines = 2},
              Text{.text = texts.amount, .style = {.size = 15, .weight = 700, .color = tones.accent}},
              Text{.text = texts.detail, .style = {.size = 12, .color = tones.muted}}};
  if (!texts.items.empty()) lines.push_back(ItemPreview{.items = texts.items});
  // The builder runs after card() has returned, when the width is known, so it captures the texts,
  // tones and buttons by value.
  return LayoutBuilder{.builder = [=, this](BuildContext&, const Constraints& constraints) -> Node {
    // Below 560 the icon, the texts and full-width buttons are stacked. From 560 on the icon
    // stands at the left and the buttons wrap under the texts. The card's own width counts here,
    // not the window's.
    const bool narrow = constraints.maxWidth < 560;
    Node icon = Box{.width = 40.0, .height = 40.0, .color = tones.accent.withOpacity(0.12), .radius = BorderRadius::all(12),
                    .child = Center{.child = Icon{.name = kTabInfo[static_cast<int>(kind)].icon, .size = 22, .color = tones.accent}}};
    Node text = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = lines};
    Node actions;
    if (!buttons.empty()) {
      actions = narrow ? Node(Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = buttons})
                       : Node(Wrap{.spacing = 8, .runSpacing = 8, .children = buttons});
    }
    Nodes parts;
    if (narrow) {
      parts = {icon, text};
      // An unset Node tests as false. Leaving it out keeps the column from adding a gap for a row
      // of buttons that isn't there.
      if (actions) parts.push_back(actions);
    } else {
      Nodes right{text};
      if (actions) right.push_back(actions);
      parts = {Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                   .children = {icon, Expanded{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                               .mainAxisSize = MainAxisSize::min, .children = right}}}}};
    }
    Node content = TavrinSectionCard{.key = Key("card-" + keyBase),
                                     .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                     .mainAxisSize = MainAxisSize::min, .children = parts},
                                     .padding = EdgeInsets::all(14)};
    // Quotations are the one kind with a page of their own, and one still pending is left without
    // a tap.
    if (kind != CardKind::quotation || pending) return content;
    return Tappable{.key = Key("open-" + keyBase), .onTap = [this, record] { openQuotation(record); }, .child = content};
  }};
}

ui::Node SalesOperationsScreen::filterBar(ui::BuildContext& context, int tab) {
  const double width = context.metrics().size.width;
  const bool quotations = tab == kQuotationsTab;
  // The empty value stands for "All statuses" in the drop-down, since its options hold plain
  // strings. It is turned back into "no status" in onChanged.
  std::vector<DropdownOption> options{{.value = std::string(), .label = "All statuses"}};
  if (quotations) {
    for (const auto& choice : kQuotationStatuses) options.push_back({.value = std::string(choice.value), .label = choice.label});
  } else {
    for (const auto& status : operationStatuses().at(tab)) options.push_back({.value = status, .label = sales_ops::filterLabel(status)});
  }
  const std::optional<std::string> status = statusOf(tab);
  const std::string search = searchOf(tab);
  // The field gets no text from the screen, so clearing the stored search would leave the typed
  // words standing. fieldKey_ is part of the key: raising it in "Clear filters" makes the
  // framework build a new, empty field.
  Node field = TextField{.key = Key("search-" + std::to_string(tab) + "-" + std::to_string(fieldKey_)),
                         .label = quotations ? "Quotation, customer or product" : "Search",
                         .prefixIcon = "search",
                         .onChanged = [this, tab](const std::string& typed) { typeSearch(tab, typed); }};
  Node dropdown = SizedBox{.width = 230,
                           .child = Dropdown{.key = Key("status-" + std::to_string(tab)),
                                             .value = status.value_or(std::string()),
                                             .options = std::move(options),
                                             .onChanged = [this, tab](const std::optional<std::string>& value) {
                                               // Maps the empty option back to no value, so
                                               // statusOf means the same whether a filter was never
                                               // chosen or was reset to "All statuses".
                                               std::optional<std::string> chosen;
                                               if (value && !value->empty()) chosen = *value;
                                               chooseStatus(tab, std::move(chosen));
                                             },
                                             .label = "Status"}};
  Node trailing;
  if (!search.empty() || status) {
    trailing = Button{.key = Key("clear-" + std::to_string(tab)), .label = "Clear filters", .variant = ButtonVariant::text,
                      .onPressed = [this, tab] {
                        // A search still waiting would fire after the reset and load the same list
                        // a second time.
                        timers_[tab]->cancel();
                        setState([&] {
                          if (tab == kQuotationsTab) {
                            quotationSearch_.clear();
                            quotationStatus_.reset();
                          } else {
                            search_.erase(tab);
                            status_.erase(tab);
                          }
                          ++fieldKey_;
                        });
                        if (tab == kQuotationsTab) ui::spawnFor(*this, _loadQuotations(), "clearing quotation filters");
                        else ui::spawnFor(*this, _filterOperations(tab), "clearing filters");
                      }};
  }
  return ResponsiveFilterBar{.search = field, .filters = {dropdown}, .trailing = trailing, .wide = width >= 800};
}

ui::Node SalesOperationsScreen::quotationTab(ui::BuildContext& context) {
  // An error takes the place of the rows, while a load leaves them standing under the progress
  // bar. During a load with nothing to show yet just the bar appears, so "No quotations yet" is
  // not claimed before the answer is there.
  Nodes children{filterBar(context, kQuotationsTab)};
  if (quotationLoading_) children.push_back(LinearProgress{.key = "quotations-progress", .height = 3});
  if (quotationError_) {
    children.push_back(EmptyStateWidget{.icon = "error_outline", .title = *quotationError_, .actionLabel = "Try again",
                                        .onAction = [this] { ui::spawnFor(*this, _loadQuotations(), "loading quotations"); }});
  } else if (!(quotationLoading_ && quotations_.empty())) {
    if (quotations_.empty()) {
      const bool filtered = !quotationSearch_.empty() || quotationStatus_;
      children.push_back(EmptyStateWidget{.icon = kTabInfo[0].icon,
                                          .title = filtered ? "No matching quotations" : "No quotations yet",
                                          .message = filtered ? "Try a different search or status."
                                                              : "Create an offer to send a customer products and prices."});
    }
    for (const auto& row : quotations_) children.push_back(card(context, CardKind::quotation, row));
  }
  // Held back during a load and after an error; the error state offers "Try again", which starts
  // over at the first page.
  if (quotationHasMore_ && !quotationLoading_ && !quotationError_) {
    children.push_back(Center{.child = Button{.key = "quotations-more", .label = "Load more quotations", .variant = ButtonVariant::outlined,
                                              .onPressed = [this] { ui::spawnFor(*this, _loadQuotations(true), "loading more quotations"); }}});
  }
  return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(children)};
}

ui::Node SalesOperationsScreen::operationTab(ui::BuildContext& context, int tab) {
  const KitTones tones = kitTones(context.theme());
  Nodes children{filterBar(context, tab)};
  const bool loading = loadingTabs_.contains(tab);
  if (loading) children.push_back(LinearProgress{.key = Key("progress-" + std::to_string(tab)), .height = 3});
  const auto error = errors_.find(tab);
  if (error != errors_.end()) {
    children.push_back(EmptyStateWidget{.icon = "error_outline", .title = error->second, .actionLabel = "Try again",
                                        .onAction = [this, tab] { ui::spawnFor(*this, _filterOperations(tab), "loading a tab"); }});
  } else {
    const Rows& rows = rowsOf(tab);
    Node panel;
    if (tab == kLostSalesTab) {
      const json& frequent = jsonMember(summary_, "frequently_requested");
      Nodes entries;
      if (frequent.is_array()) {
        for (const auto& entry : frequent) {
          // Stops adding at five entries, and entries that are not objects don't use up a place.
          if (!entry.is_object() || entries.size() >= 5) continue;
          const std::string line = sales_ops::text(entry, "product_name", "Item") + " · " +
                                   countText(std::round(sales_ops::num(entry, "request_count")), "request");
          entries.push_back(Text{.text = "• " + line, .style = {.size = 13, .color = tones.strong}});
        }
      }
      if (!entries.empty()) {
        Nodes lines{Text{.text = "Frequently requested", .style = {.size = 14, .weight = 700, .color = tones.accent}}};
        for (auto& entry : entries) lines.push_back(std::move(entry));
        panel = Box{.padding = EdgeInsets::all(14), .color = tones.accent.withOpacity(0.08), .radius = BorderRadius::all(12),
                    .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                    .children = std::move(lines)}};
      }
    }
    if (panel) children.push_back(panel);
    // The panel counts as content, so an empty list under it does not also say that nothing was
    // recorded.
    if (rows.empty() && !panel) {
      const EmptyText& empty = emptyTexts().at(tab);
      children.push_back(EmptyStateWidget{.icon = kTabInfo[tab].icon, .title = empty.title, .message = empty.message});
    }
    const CardKind kind = tab == kDepositsTab ? CardKind::deposit : tab == kExchangesTab ? CardKind::exchange : CardKind::lostSale;
    for (const auto& row : rows) children.push_back(card(context, kind, row));
  }
  if (more_.contains(tab) && !loading && error == errors_.end()) {
    children.push_back(Center{.child = Button{.key = Key("more-" + std::to_string(tab)), .label = "Load more", .variant = ButtonVariant::outlined,
                                              .onPressed = [this, tab] { ui::spawnFor(*this, _filterOperations(tab, true), "loading more"); }}});
  }
  return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(children)};
}

ui::Node SalesOperationsScreen::summary(ui::BuildContext& context) {
  int active = 0;
  double quoted = 0;
  // Works on the stored unfiltered first page, so a search in the tab does not change these
  // figures. A product offer counts as a quotation but adds no amount: a sent one of 100 and a
  // sent offer of 50 give 2 active and 100 quoted.
  for (const auto& row : firstPageQuotations_) {
    const std::string status = sales_ops::text(row, "status");
    if (status != "converted" && status != "cancelled" && status != "expired") ++active;
    const json& offer = jsonMember(row, "is_product_offer");
    if (!(offer.is_boolean() && offer.get<bool>())) quoted += sales_ops::num(row, "total");
  }
  double due = 0;
  for (double amount : unpaidDue_) due += amount;
  double balance = 0;
  for (const auto& row : deposits_) balance += sales_ops::num(row, "balance");
  int drafts = 0;
  for (const auto& row : exchanges_) drafts += sales_ops::text(row, "status") == "draft" ? 1 : 0;
  const double open = sales_ops::num(summary_, "open_count");
  // The router pointer is copied into the tap handler. It may be null, and then the card is shown
  // but a tap does nothing.
  auto router = context.find<RoutePageInfo>();
  auto* appRouter = router ? router->router : nullptr;
  std::vector<TavrinStatCard> cards{
      {.label = "Recent active quotations", .value = std::to_string(active), .icon = "request_quote", .caption = PriceFormatter::formatCompact(quoted)},
      {.label = "Receivables due", .value = PriceFormatter::formatCompact(due), .icon = "receipt_long",
       .caption = countText(static_cast<double>(unpaidDue_.size()), "unpaid invoice") + " - view",
       .onTap = [appRouter] {
         if (appRouter) appRouter->go("/sales/invoices?status=unpaid");
       }},
      {.label = "Deposit balance", .value = PriceFormatter::formatCompact(balance), .icon = "savings", .caption = "Unallocated advances"},
      {.label = "Draft exchanges", .value = std::to_string(drafts), .icon = "swap_horiz", .caption = "Need completion"},
      {.label = "Lost demand", .value = fmt::format("{:.0f}", open), .icon = "saved_search", .caption = "Use for purchase planning"},
  };
  Node grid = LayoutBuilder{.builder = [cards](BuildContext&, const Constraints& constraints) -> Node {
    const double width = constraints.maxWidth;
    // The gaps are taken off before the width is divided, so a row fills exactly. At 1180 there
    // are 5 columns of (1180 - 48) / 5 = 226.4, and at 900 there are 3 of (900 - 24) / 3 = 292.
    const int columns = width >= 1180 ? 5 : width >= 900 ? 3 : width >= 620 ? 2 : 1;
    const double cell = (width - 12.0 * (columns - 1)) / columns;
    Nodes tiles;
    for (const auto& card : cards) tiles.push_back(SizedBox{.width = cell, .child = card});
    return Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(tiles)};
  }};
  // The panel opens and closes by itself, so no setState is needed. summaryOpen_ remembers the
  // choice for when the panel is created again, for example after the loading blocks have replaced
  // it.
  return ExpansionPanel{.key = "sales-summary", .title = "Sales summary", .initiallyExpanded = summaryOpen_,
                        .onExpansionChanged = [this](bool expanded) { summaryOpen_ = expanded; }, .child = grid};
}

ui::Node SalesOperationsScreen::body(ui::BuildContext& context) {
  // Outside customer mode _load raises loading_ each time, so a refresh or the reload after a save
  // shows these blocks in place of the whole content, tabs included.
  if (loading_) {
    Nodes panels;
    for (int i = 0; i < 6; ++i) panels.push_back(SkeletonBlock{.height = i == 0 ? 140.0 : 88.0});
    return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(panels)};
  }
  // error_ speaks for the invoices, the other three lists and the summary. The quotations tab has
  // its own error text and stays usable when one of those failed.
  if (error_ && (customerMode() ? false : tab_ != kQuotationsTab)) {
    return EmptyStateWidget{.icon = "error_outline", .title = *error_, .actionLabel = "Try again",
                            .onAction = [this] { ui::spawnFor(*this, _load(), "loading the sales operations"); }};
  }
  if (customerMode()) return quotationTab(context);
  std::vector<TavrinTabItem> items;
  for (const auto& info : kTabInfo) items.push_back({.label = info.label, .icon = info.icon});
  Node content = tab_ == kQuotationsTab ? quotationTab(context) : operationTab(context, tab_);
  // The key of the box holds the tab number, so a change of tab gives CrossFade a different child
  // to fade to, while a rebuild of the same tab keeps the key.
  return Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {TavrinTabs{.key = "sales-ops-tabs", .selectedIndex = tab_, .onChanged = [this](int index) { setTab(index); },
                                        .items = std::move(items), .showDescriptions = false},
                             summary(context),
                             CrossFade{.key = "sales-ops-tab-content", .duration = std::chrono::milliseconds(180),
                                       .child = Box{.key = Key("tab-" + std::to_string(tab_)), .child = content}}}};
}

ui::Node SalesOperationsScreen::createButton(ui::BuildContext& context) {
  // Returns an empty node when the user lacks the tab's right or the form behind it is not set,
  // and build() then adds no button.
  const TabInfo& info = kTabInfo[tab_];
  if (!watch(canProvider(info.action))) return {};
  auto& forms = SalesOperationsForms::instance();
  const bool built = tab_ == kQuotationsTab ? bool(forms.productOffer) : tab_ == kDepositsTab ? bool(forms.newDeposit)
                                          : tab_ == kExchangesTab ? bool(forms.newExchange) : bool(forms.lostSale);
  if (!built) return {};
  const bool narrow = context.metrics().size.width < 520;
  return FloatingActionButton{.key = "sales-ops-create", .icon = narrow ? "add" : "add", .label = narrow ? "" : info.createLabel,
                              .onPressed = [this] { _openCreateForCurrentTab(); }, .tooltip = info.createLabel};
}

ui::Node SalesOperationsScreen::build(ui::BuildContext& context) {
  const Theme& theme = context.theme();
  Nodes actions;
  if (!customerMode() && watch(canProvider(AppAction::historicalImport))) {
    actions.push_back(PageActionButton{.key = "sales-ops-import", .icon = "history", .label = "Import", .tooltip = "Import historical sales",
                                       .onPressed = [this] {
                                         if (auto* info = this->context().find<RoutePageInfo>(); info && info->router) {
                                           async::spawn(info->router->push("/sales/operations/import-history"), "opening the import");
                                         }
                                       }});
  }
  RefreshAction refresh;
  // While a full load runs the function stays empty, so the button has nothing to call and can't
  // start a second one.
  if (!loading_) refresh = [this] { return _load(); };
  actions.push_back(WorkspaceRefreshButton{.key = "sales-ops-refresh", .tooltip = "Refresh", .onPressed = refresh});
  // The create button is a layer above the page rather than part of it, so it keeps its place in
  // the corner while the content scrolls.
  Nodes layers{Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                      .children = {AppBar{.title = customerMode() ? "Customer quotations" : "Sales Operations", .actions = std::move(actions)},
                                   Expanded{.child = TavrinPageScaffold{.child = body(context), .onRefresh = [this] { return _load(); }}}}}};
  if (!customerMode()) {
    if (Node fab = createButton(context)) layers.push_back(Positioned{.right = 16.0, .bottom = 16.0, .child = fab});
  }
  return Box{.color = theme.colors.background, .child = Stack{.fit = StackFit::expand, .children = std::move(layers)}};
}
