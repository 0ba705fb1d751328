#pragma once
// The customer states of the current business: the paged, filtered customer list (`CustomersState` held by
// `CustomersNotifier`, `customersProvider`) with the operations the customer screens change customers
// through, and the read-only providers of one customer's details, sub-records and history, the loyalty and
// customer figures, and the signed-in portal customer's own records. Everything but the repository is built
// anew for every business (the tenant epoch).
//
// All of it lives in the namespace `customer_provider`; the sales area has a provider of its own with the
// name `customerInvoicesProvider`, reached through its own file.
//
//   const auto& list = ref.watch(customer_provider::customersProvider);
//   co_await ref.read(customer_provider::customersProvider.notifier()).searchCustomers("ann");

#include <chrono>
#include <cstdint>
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
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/customers/customer.hpp"
#include "data/models/pos/invoice.hpp"
#include "data/repositories/customer_repository.hpp"
#include "providers/auth_provider.hpp"
#include "providers/last_write.hpp"
#include "providers/paged_list_notifier.hpp"
#include "state/provider.hpp"

namespace customer_provider {

struct CustomersState {
  std::vector<CustomerListItem> customers = {};
  bool isLoading = false;
  std::optional<std::string> error = {};
  std::optional<std::string> searchQuery = {};
  std::optional<std::string> customerType = {};  // the type's wire value
  std::optional<bool> isActive = {};             // none counts as true
  bool hasMore = true;
  int currentPage = 1;  // the page the next load-more asks for
  std::optional<std::string> loyaltyTier = {};

  // A change of an optional field: none keeps the old value; a held none clears it.
  template <typename T>
  using Change = std::optional<std::optional<T>>;
  struct Changes {
    std::optional<std::vector<CustomerListItem>> customers = {};
    std::optional<bool> isLoading = {};
    Change<std::string> error = {};
    Change<std::string> searchQuery = {};
    Change<std::string> customerType = {};
    Change<bool> isActive = {};
    std::optional<bool> hasMore = {};
    std::optional<int> currentPage = {};
    Change<std::string> loyaltyTier = {};
  };
  // Written `state.copyWith({.isLoading = true, .error = cleared<std::string>()})`.
  CustomersState copyWith(Changes changes) const;

  bool operator==(const CustomersState&) const = default;
};

// The value of a `Change` that clears its field.
template <typename T>
CustomersState::Change<T> cleared() {
  return std::optional<T>{};
}

class CustomersNotifier : public PagedListNotifier<CustomersState, CustomerListItem> {
 public:
  static constexpr int kPageSize = 20;
  // A change notice that comes while a load runs waits this long before its refresh.
  static constexpr std::chrono::seconds kBusyDelay{1};
  // Change notices within this window after the first of a burst start one refresh together.
  static constexpr std::chrono::milliseconds kNoticeWindow{400};

  explicit CustomersNotifier(std::shared_ptr<CustomerRepository> repository);

  // Starts the first load (not awaited) and, once it has completed, listens to the change notices of
  // customers. Called once by the provider after construction.
  void start();

  // Page 1 (refresh: the rows stay shown until it arrives) or the next page; a load-more while a load runs
  // does nothing. A load that another one overtook drops its answer.
  async::Task<void> loadCustomers(bool refresh = false);
  async::Task<void> refresh();
  async::Task<void> searchCustomers(std::string text);
  async::Task<void> filterByType(std::optional<std::string> customerType);
  async::Task<void> filterByActiveStatus(std::optional<bool> isActive);
  async::Task<void> filterByLoyaltyTier(std::optional<std::string> tier);
  async::Task<void> clearFilters();

  // None (false) with the failure's text in `error` when the write failed. A create or update repeated
  // with the same fields after a failure carries the first attempt's idempotency key.
  async::Task<std::optional<Customer>> createCustomer(nlohmann::json fields);
  async::Task<std::optional<Customer>> updateCustomer(std::int64_t id, nlohmann::json changes);
  async::Task<bool> deleteCustomer(std::int64_t id);
  async::Task<bool> blacklistCustomer(std::int64_t id, std::string reason);
  async::Task<bool> unblacklistCustomer(std::int64_t id);
  // A grant whose answer never came (a time-out) is sent again with the same key when the same points are
  // granted to the same customer with the same description, so the server credits them once; any answer
  // ends the key.
  async::Task<bool> addLoyaltyPoints(std::int64_t id, std::int64_t points, std::string description);
  // A note, interaction, contact or address whose answer never came is sent again with the same key when the
  // same one is added to the same customer; other content after it waits ("may have been recorded") until it
  // was looked for.
  async::Task<std::optional<CustomerInteraction>> addInteraction(std::int64_t customerId, nlohmann::json body);
  async::Task<std::optional<CustomerNote>> addNote(std::int64_t customerId, nlohmann::json body);
  async::Task<std::optional<CustomerContact>> addContact(std::int64_t customerId, nlohmann::json body);
  async::Task<std::optional<CustomerAddress>> addAddress(std::int64_t customerId, nlohmann::json body);
  async::Task<bool> deleteAddress(std::int64_t addressId);
  // The last write's failure, which the list's loads (the reloads after a write among them) leave alone.
  const LastWrite& lastWrite() const { return lastWrite_; }

  // Whether the customer belongs in the list under its current filters.
  bool matchesCurrentFilters(const Customer& customer) const;

 protected:
  void dispose() override;
  async::Task<std::vector<CustomerListItem>> fetchPage(int page, CustomersState filters) override;

 private:
  std::shared_ptr<CustomersNotifier> self();
  async::Task<void> applyFilter(CustomersState::Changes change);
  // Runs a create or update: `send` gets the write's key; then the list reloads and shows the customer.
  async::Task<std::optional<Customer>> saveCustomer(std::string write,
                                                    std::function<async::Task<Customer>(std::string)> send);
  async::Task<void> reloadFromFirstPage();
  async::Task<void> refreshAfterSync();
  void upsertCustomer(const Customer& customer);
  // A write's failure, told as `text`, in `error` and `lastWrite`.
  void setError(std::string text, std::exception_ptr failure = nullptr);
  template <typename T>
  async::Task<std::optional<T>> passOn(async::Task<T> operation);
  // `send` under `keys`'s key for `content`, the key settled by what became of it.
  template <typename T>
  async::Task<std::optional<T>> keyedPassOn(WriteKey& keys, nlohmann::json content, std::function<async::Task<T>(std::string key)> send);
  async::Task<bool> passOnAndReload(async::Task<bool> operation);

  std::shared_ptr<CustomerRepository> repository_;
  LastWrite lastWrite_;
  async::Subscription changesSubscription_;
  bool initialLoadDone_ = false;
  async::BurstMerger notices_{kNoticeWindow};
  // The keys of a create or an update ("create {...}") and of a grant of loyalty points, each kept for the
  // retries of the same write.
  WriteKey saveKey_{"customer"};
  WriteKey grantKey_{"customer"};
  // The keys of a note, an interaction, a contact and an address, each kept for the retries of the same one.
  WriteKey noteKey_{"customer-note"};
  WriteKey interactionKey_{"customer-interaction"};
  WriteKey contactKey_{"customer-contact"};
  WriteKey addressKey_{"customer-address"};
};

// Defined in customer_provider.cpp, so that each file including this header carries no start-up code for them.
extern const state::Provider<std::shared_ptr<CustomerRepository>> customerRepositoryProvider;

extern const state::StateNotifierProvider<CustomersNotifier> customersProvider;

// One customer and its records, kept per customer id until invalidated or the business changes.
extern const state::FutureProviderFamily<std::optional<Customer>, std::int64_t> customerDetailsProvider;
extern const state::FutureProviderFamily<std::vector<CustomerInteraction>, std::int64_t> customerInteractionsProvider;
extern const state::FutureProviderFamily<std::vector<CustomerNote>, std::int64_t> customerNotesProvider;
extern const state::FutureProviderFamily<std::vector<LoyaltyTransaction>, std::int64_t> customerLoyaltyTransactionsProvider;
extern const state::FutureProviderFamily<std::vector<CustomerContact>, std::int64_t> customerContactsProvider;
extern const state::FutureProviderFamily<std::vector<CustomerAddress>, std::int64_t> customerAddressesProvider;
extern const state::FutureProviderFamily<std::vector<Invoice>, std::int64_t> customerInvoicesProvider;
extern const state::FutureProviderFamily<std::vector<nlohmann::json>, std::int64_t> customerOrderHistoryProvider;
extern const state::FutureProviderFamily<nlohmann::ordered_json, std::int64_t> customerAnalyticsProvider;

// The business's figures; also rebuilt after change notices of customers, orders, invoices and payments.
extern const state::FutureProvider<LoyaltyStats> loyaltyStatsProvider;
extern const state::FutureProvider<nlohmann::json> customerStatsProvider;

// The signed-in portal customer's own records. The signed-in user is read when they build, not watched.
extern const state::FutureProvider<std::vector<LoyaltyTransaction>> currentCustomerLoyaltyTransactionsProvider;
extern const state::FutureProvider<std::vector<nlohmann::json>> currentCustomerQuotationsProvider;
extern const state::FutureProvider<std::vector<Invoice>> currentCustomerInvoicesProvider;
extern const state::FutureProvider<std::vector<nlohmann::json>> currentCustomerOrderHistoryProvider;
extern const state::FutureProvider<nlohmann::ordered_json> currentCustomerAnalyticsProvider;
extern const state::FutureProvider<std::optional<Customer>> currentCustomerPortalProvider;

// The order lines the signed-in customer asked to return in this business, by order id (the order item
// ids of each request sent), as this run of the program sent them: the purchases page shows them asked and
// offers no second request for them. Emptied by a business switch or a sign-out.
using RequestedReturns = std::map<std::int64_t, std::set<std::int64_t>>;
extern const state::StateProvider<RequestedReturns> requestedReturnsProvider;

}  // namespace customer_provider
