/*
 * Keeps a paged, filtered customer list in step with the server, sends the writes made from it,
 * and offers providers that only read. A list load runs from loadCustomers through the base class
 * to fetchPage, which turns the state's filters into a repository query; filter changes and sync
 * notices end on that same path. A write marks its start in lastWrite_, awaits the repository and
 * turns a std::exception into text in the state and in lastWrite_. Reloads clear the state's
 * error, so a failure is published after them. The read-only providers reach the repository
 * through repositoryFor, which ties them to the tenant epoch.
 */
#include "providers/modules/customer_provider.hpp"

#include <functional>
#include <type_traits>

#include "core/utils/text.hpp"
#include "data/services/sync_service.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/refresh_on_changes.hpp"
#include "providers/state_change.hpp"

namespace customer_provider {

// constinit makes the compiler reject an initialiser that would have to run at start-up, so static
// initialisers in other files can use this provider whatever order they run in.
constinit const state::Provider<std::shared_ptr<CustomerRepository>> customerRepositoryProvider{
    [](state::Ref&) { return std::make_shared<CustomerRepository>(); }, {.name = "customerRepository"}};

constinit const state::StateNotifierProvider<CustomersNotifier> customersProvider{
    [](state::Ref& ref) {
      // Watched for its effect alone: a new epoch builds a new notifier, with empty state, filters
      // and write keys.
      ref.watch(tenantEpochProvider);
      auto notifier = std::make_shared<CustomersNotifier>(ref.read(customerRepositoryProvider));
      // Not possible inside the constructor: start() calls shared_from_this(), which needs the
      // shared_ptr made by make_shared to own the object already.
      notifier->start();
      return notifier;
    },
    {.name = "customers"}};

namespace {

using json = nlohmann::json;

}  // namespace

// Works on a full copy, so a field left out of `changes` keeps its value, and the state it is
// called on stays as it was.
CustomersState CustomersState::copyWith(Changes changes) const {
  CustomersState next = *this;
  if (changes.customers) next.customers = std::move(*changes.customers);
  if (changes.isLoading) next.isLoading = *changes.isLoading;
  if (changes.hasMore) next.hasMore = *changes.hasMore;
  if (changes.currentPage) next.currentPage = *changes.currentPage;
  // These fields are optional in the state too, so a change has three cases. With searchQuery at
  // "ann", an absent change leaves "ann", a held none clears it, and a held "bob" replaces it.
  keepOrSet(next.error, changes.error);
  keepOrSet(next.searchQuery, changes.searchQuery);
  keepOrSet(next.customerType, changes.customerType);
  keepOrSet(next.isActive, changes.isActive);
  keepOrSet(next.loyaltyTier, changes.loyaltyTier);
  return next;
}

CustomersNotifier::CustomersNotifier(std::shared_ptr<CustomerRepository> repository)
    : PagedListNotifier(&CustomersState::customers, {.pageSize = kPageSize, .resetPagingOnRefresh = true}),
      repository_(std::move(repository)) {}

// The coroutines below store the result in `keep`, so the notifier outlives their suspensions even
// when its provider drops it meanwhile.
std::shared_ptr<CustomersNotifier> CustomersNotifier::self() {
  return std::static_pointer_cast<CustomersNotifier>(shared_from_this());
}

void CustomersNotifier::start() {
  // The notifier comes in as a parameter, not a capture: parameters are copied into the coroutine
  // frame, while captures would stay in the lambda object, which is gone once start() returns.
  auto first = [](std::shared_ptr<CustomersNotifier> notifier) -> async::Task<void> {
    try {
      co_await notifier->loadCustomers();
    } catch (...) {
    }
    // Reached after a failed load as well, since the handler above swallows the exception;
    // otherwise one failed first load would leave every later change notice ignored.
    notifier->initialLoadDone_ = true;
  };
  async::spawn(first(self()), "first customer load");
  // The notifier owns the subscription, so a strong pointer in the callback could keep the
  // notifier alive through its own member.
  std::weak_ptr<CustomersNotifier> weak = self();
  // Subscribed at once, but a notice that arrives before the first load has ended is dropped by
  // the initialLoadDone_ test.
  changesSubscription_ = SyncService::instance().changesFor("customer").listen([weak](const RealtimeEvent&) {
    auto notifier = weak.lock();
    if (!notifier || !notifier->mounted() || !notifier->initialLoadDone_) return;
    notifier->notices_.call([weak] {
      // Locked and tested again because the merged call may run later than the notice, when the
      // notifier may be disposed of or destroyed.
      if (auto held = weak.lock(); held && held->mounted()) async::spawn(held->refreshAfterSync(), "customer refresh");
    });
  });
}

// The subscription goes first, so no further notice can open a new burst after the pending one is
// cancelled.
void CustomersNotifier::dispose() {
  changesSubscription_.cancel();
  notices_.cancel();
}

async::Task<void> CustomersNotifier::refreshAfterSync() {
  auto keep = self();
  // Waits once, not until the load ends: after the delay the refresh goes ahead even if isLoading
  // is still set.
  if (state().isLoading) co_await async::sleep(kBusyDelay);
  // Disposal may have happened during the sleep; `keep` holds the memory but does not keep the
  // notifier mounted.
  if (mounted()) co_await refresh();
}

async::Task<void> CustomersNotifier::loadCustomers(bool refresh) { co_await load(refresh); }

// Takes the filters by value, so a filter changed while the request is under way does not alter
// the query being sent.
async::Task<std::vector<CustomerListItem>> CustomersNotifier::fetchPage(int page, CustomersState filters) {
  auto repository = repository_;
  CustomerRepository::ListQuery query{.search = filters.searchQuery,
                                      .page = page,
                                      .pageSize = kPageSize,
                                      .customerType = filters.customerType,
                                      .isActive = filters.isActive.value_or(true),
                                      .loyaltyTier = filters.loyaltyTier};
  co_return co_await repository->getCustomers(std::move(query));
}

async::Task<void> CustomersNotifier::refresh() { co_await loadCustomers(true); }

// Common end of the single-filter methods: `change` arrives with one filter set and gets the
// paging reset added, so both are published in one state. The rows are emptied because they belong
// to the old filter.
async::Task<void> CustomersNotifier::applyFilter(CustomersState::Changes change) {
  auto keep = self();
  change.customers = std::vector<CustomerListItem>{};
  change.currentPage = 1;
  change.hasMore = true;
  setState(state().copyWith(std::move(change)));
  // Must be a refresh: a plain load-more does nothing while a load runs, and the new filter would
  // then not be fetched.
  co_await loadCustomers(true);
}

async::Task<void> CustomersNotifier::searchCustomers(std::string text) {
  std::optional<std::string> query;
  if (!text.empty()) query = std::move(text);
  // Wraps the optional in an outer one that is set, so an empty text becomes a held none and
  // clears the search. Writing std::nullopt straight into the field would leave the outer one
  // empty and keep the old search.
  CustomersState::Changes change{.searchQuery = std::move(query)};
  co_await applyFilter(std::move(change));
}

async::Task<void> CustomersNotifier::filterByType(std::optional<std::string> customerType) {
  CustomersState::Changes change{.customerType = std::move(customerType)};
  co_await applyFilter(std::move(change));
}

// None returns to the default, active customers only, and does not list both kinds; false lists
// the inactive ones.
async::Task<void> CustomersNotifier::filterByActiveStatus(std::optional<bool> isActive) {
  CustomersState::Changes change{.isActive = isActive};
  co_await applyFilter(std::move(change));
}

async::Task<void> CustomersNotifier::filterByLoyaltyTier(std::optional<std::string> tier) {
  CustomersState::Changes change{.loyaltyTier = std::move(tier)};
  co_await applyFilter(std::move(change));
}

async::Task<void> CustomersNotifier::clearFilters() {
  auto keep = self();
  // A default state drops the filters, rows and error together and puts currentPage back to 1 with
  // hasMore true, so the plain load below asks for the first page.
  setState(CustomersState{});
  co_await loadCustomers();
}

// Keeps the filters but empties the rows and clears the error and the loading mark. A caller with
// an error to show must set it afterwards. It holds no reference to the notifier itself, so it
// relies on the caller's `keep`.
async::Task<void> CustomersNotifier::reloadFromFirstPage() {
  setState(state().copyWith({.customers = std::vector<CustomerListItem>{},
                             .isLoading = false,
                             .error = cleared<std::string>(),
                             .hasMore = true,
                             .currentPage = 1}));
  co_await loadCustomers(true);
}

void CustomersNotifier::setError(std::string text, std::exception_ptr failure) {
  // Comes before the state change because the next line moves `text` away.
  lastWrite_.fail(std::move(failure), text);
  setState(state().copyWith({.error = std::optional<std::string>(std::move(text))}));
}

// Sends one create or update under a key, where `write` is the text that identifies it. Returns
// none both when the write failed and when it was held back without being sent; the state's error
// tells the reason.
async::Task<std::optional<Customer>> CustomersNotifier::saveCustomer(std::string write,
                                                                    std::function<async::Task<Customer>(std::string)> send) {
  auto keep = self();
  lastWrite_.begin();
  // Creates and updates share saveKey_, so an update attempted after a create with a lost answer
  // is held back too, not just a second create.
  const WriteKey::Attempt attempt = saveKey_.attempt(json(write));
  if (attempt.readBackFirst) {
    // Another write after one whose answer was lost: the list, read again, shows what that one made.
    saveKey_.settle(WriteOutcome::recorded);
    co_await reloadFromFirstPage();
    setError(kCreateMayHaveBeenRecorded);  // after the reload, which clears the list's error
    co_return std::nullopt;
  }
  setState(state().copyWith({.isLoading = true, .error = cleared<std::string>()}));
  std::optional<Customer> saved;
  std::optional<std::string> failure;
  // co_await is not allowed in a catch handler, so the failure is carried out of it in these
  // variables and the reload is awaited below.
  std::exception_ptr thrown;
  WriteOutcome outcome = WriteOutcome::recorded;
  try {
    saved = co_await send(attempt.key);
  } catch (const std::exception& error) {
    thrown = std::current_exception();
    outcome = writeOutcomeOf(thrown);
    failure = writeFailureText(error);
  }
  if (failure) {
    saveKey_.settle(outcome);
    // Perhaps made: the list, read again, shows what the server holds.
    if (outcome == WriteOutcome::unknown) co_await reloadFromFirstPage();
    // Done after the reload, which would clear the error, and before the next line, which moves
    // the text out of `failure`.
    lastWrite_.fail(thrown, *failure);
    setState(state().copyWith({.isLoading = false, .error = std::move(failure)}));
    co_return std::nullopt;
  }
  saveKey_.settle(WriteOutcome::recorded);
  co_await reloadFromFirstPage();
  // Has to follow the reload, which empties the rows. It shows the saved customer even when the
  // first page does not contain it, for instance because it sorts onto a later one.
  upsertCustomer(*saved);
  co_return saved;
}

async::Task<std::optional<Customer>> CustomersNotifier::createCustomer(json fields) {
  // Built before `fields` is moved into the lambda. The leading word and, for updates, the id keep
  // writes apart: the same fields give `create {"name":"Ann"}` here and `update 7 {"name":"Ann"}`
  // for customer 7. nlohmann::json sorts object keys, so the order in which fields were set does
  // not change the text.
  std::string write = "create " + fields.dump();
  auto send = [repository = repository_, fields = std::move(fields)](std::string key) {
    return repository->createCustomer(fields, std::move(key));
  };
  co_return co_await saveCustomer(std::move(write), std::move(send));
}

async::Task<std::optional<Customer>> CustomersNotifier::updateCustomer(std::int64_t id, json changes) {
  std::string write = "update " + std::to_string(id) + " " + changes.dump();
  auto send = [repository = repository_, id, changes = std::move(changes)](std::string key) {
    return repository->updateCustomer(id, changes, std::move(key));
  };
  co_return co_await saveCustomer(std::move(write), std::move(send));
}

// Carries no key, unlike a create or update. An answer of false is not treated as a failure: it
// ends the loading mark and sets no error.
async::Task<bool> CustomersNotifier::deleteCustomer(std::int64_t id) {
  auto keep = self();
  lastWrite_.begin();
  setState(state().copyWith({.isLoading = true, .error = cleared<std::string>()}));
  bool done = false;
  std::optional<std::string> failure;
  std::exception_ptr thrown;
  try {
    done = co_await repository_->deleteCustomer(id);
  } catch (const std::exception& error) {
    failure = writeFailureText(error);
    thrown = std::current_exception();
  }
  // Handled outside the catch block because the reload has to be awaited. The loading mark and the
  // error are set last, since the reload resets both.
  if (failure) {
    // A deletion whose answer was lost may have been made: the list is read again, the message kept.
    if (writeOutcomeOf(thrown) == WriteOutcome::unknown) co_await reloadFromFirstPage();
    lastWrite_.fail(thrown, *failure);
    setState(state().copyWith({.isLoading = false, .error = std::move(failure)}));
    co_return false;
  }
  if (done) {
    co_await reloadFromFirstPage();
  } else {
    setState(state().copyWith({.isLoading = false}));
  }
  co_return done;
}

// Awaits a repository call the caller has already formed. The list is reloaded after success or an
// unknown outcome; after a definite failure, or an answer of false, the rows stay as they are. It
// does not set the loading mark.
async::Task<bool> CustomersNotifier::passOnAndReload(async::Task<bool> operation) {
  auto keep = self();
  lastWrite_.begin();
  bool done = false;
  std::optional<std::string> failure;
  std::exception_ptr thrown;
  try {
    done = co_await std::move(operation);
  } catch (const std::exception& error) {
    failure = writeFailureText(error);
    thrown = std::current_exception();
  }
  // A change whose answer was lost may have been made: the list is read again, the message kept.
  if (done || (thrown && writeOutcomeOf(thrown) == WriteOutcome::unknown)) co_await reloadFromFirstPage();
  // Follows the reload for the same reason as in saveCustomer: the reload clears the state's
  // error.
  if (failure) setError(std::move(*failure), thrown);
  co_return done;
}

async::Task<bool> CustomersNotifier::blacklistCustomer(std::int64_t id, std::string reason) {
  co_return co_await passOnAndReload(repository_->blacklistCustomer(id, std::move(reason)));
}

async::Task<bool> CustomersNotifier::unblacklistCustomer(std::int64_t id) {
  co_return co_await passOnAndReload(repository_->unblacklistCustomer(id));
}

// Keyed counterpart of passOn, for additions that are not rows of the list, so it neither sets the
// loading mark nor reloads. `keys` refers to a member of this notifier, and `keep` holds that
// member alive across the await.
template <typename T>
async::Task<std::optional<T>> CustomersNotifier::keyedPassOn(WriteKey& keys, json content,
                                                             std::function<async::Task<T>(std::string key)> send) {
  auto keep = self();
  lastWrite_.begin();
  const WriteKey::Attempt attempt = keys.attempt(content);
  // Nothing is sent on this path. Settling lets the old key go, so repeating the call afterwards
  // sends the new content under a key of its own.
  if (attempt.readBackFirst) {
    keys.settle(WriteOutcome::recorded);
    setError(kCreateMayHaveBeenRecorded);
    co_return std::nullopt;
  }
  try {
    T added = co_await send(attempt.key);
    keys.settle(WriteOutcome::recorded);
    co_return added;
  } catch (const std::exception& error) {
    // Settled by outcome: an unknown one keeps the key for a retry of the same content. Nothing is
    // awaited here, so the whole failure can be handled inside the catch block.
    keys.settle(writeOutcomeOf(std::current_exception()));
    setError(writeFailureText(error), std::current_exception());
  }
  co_return std::nullopt;
}

// True only when the grant was sent and answered without an exception; a grant held back gives
// false, just like a failed one.
async::Task<bool> CustomersNotifier::addLoyaltyPoints(std::int64_t id, std::int64_t points, std::string description) {
  auto keep = self();
  const json grant{{"customer", id}, {"points", points}, {"description", description}};
  // This lambda is itself a coroutine that reads its captures while it runs, so the std::function
  // must outlive the task. keyedPassOn ensures that by holding it as a parameter until the await
  // is over. It returns true because keyedPassOn needs a value to tell success from none.
  std::function<async::Task<bool>(std::string)> send = [repository = repository_, id, points,
                                                        description](std::string key) -> async::Task<bool> {
    co_await repository->addLoyaltyPoints(id, points, description, std::move(key));
    co_return true;
  };
  const std::optional<bool> granted = co_await keyedPassOn(grantKey_, grant, std::move(send));
  // Granted, or held back after a grant whose outcome is unknown (its key let go): the list shows which.
  if (granted || grantKey_.content().is_null()) co_await loadCustomers(true);
  // has_value() is enough, since `send` yields nothing but true.
  co_return granted.has_value();
}

// For writes sent without a key. None means the call threw, and the reason is then in the state's
// error and in lastWrite_.
template <typename T>
async::Task<std::optional<T>> CustomersNotifier::passOn(async::Task<T> operation) {
  auto keep = self();
  lastWrite_.begin();
  try {
    co_return co_await std::move(operation);
  } catch (const std::exception& error) {
    setError(writeFailureText(error), std::current_exception());
  }
  co_return std::nullopt;
}

async::Task<std::optional<CustomerInteraction>> CustomersNotifier::addInteraction(std::int64_t customerId, json body) {
  // The customer id is part of the content, so the same body added to customers 3 and 7 counts as
  // two different writes.
  const json content{{"customer", customerId}, {"interaction", body}};
  std::function<async::Task<CustomerInteraction>(std::string)> send = [repository = repository_, customerId, body](std::string key) {
    return repository->addInteraction(customerId, body, std::move(key));
  };
  co_return co_await keyedPassOn(interactionKey_, content, std::move(send));
}

async::Task<std::optional<CustomerNote>> CustomersNotifier::addNote(std::int64_t customerId, json body) {
  const json content{{"customer", customerId}, {"note", body}};
  std::function<async::Task<CustomerNote>(std::string)> send = [repository = repository_, customerId, body](std::string key) {
    return repository->addNote(customerId, body, std::move(key));
  };
  // Each kind of record has its own WriteKey, so a note whose answer was lost does not hold back a
  // contact or an address.
  co_return co_await keyedPassOn(noteKey_, content, std::move(send));
}

async::Task<std::optional<CustomerContact>> CustomersNotifier::addContact(std::int64_t customerId, json body) {
  const json content{{"customer", customerId}, {"contact", body}};
  std::function<async::Task<CustomerContact>(std::string)> send = [repository = repository_, customerId, body](std::string key) {
    return repository->addCustomerContact(customerId, body, std::move(key));
  };
  co_return co_await keyedPassOn(contactKey_, content, std::move(send));
}

async::Task<std::optional<CustomerAddress>> CustomersNotifier::addAddress(std::int64_t customerId, json body) {
  const json content{{"customer", customerId}, {"address", body}};
  std::function<async::Task<CustomerAddress>(std::string)> send = [repository = repository_, customerId, body](std::string key) {
    return repository->addCustomerAddress(customerId, body, std::move(key));
  };
  co_return co_await keyedPassOn(addressKey_, content, std::move(send));
}

async::Task<bool> CustomersNotifier::deleteAddress(std::int64_t addressId) {
  // A refusal answered with false and a thrown failure both come out as false; only the latter
  // sets an error.
  co_return (co_await passOn(repository_->deleteCustomerAddress(addressId))).value_or(false);
}

// Applies the list's filters locally to a customer that did not come from a list query, so that
// upsertCustomer can tell whether to show it.
bool CustomersNotifier::matchesCurrentFilters(const Customer& customer) const {
  const CustomersState& current = state();
  if (customer.isActive != current.isActive.value_or(true)) return false;
  // The filter holds the wire value, so the customer's type is converted to that form before
  // comparing.
  if (current.customerType && std::string(customerTypeTable.wire(customer.customerType)) != *current.customerType) return false;
  if (current.loyaltyTier && customer.loyaltyTier != *current.loyaltyTier) return false;
  // Trimmed and lowercased like the text it is compared with, so " ANN " finds "Ann Lee". A search
  // of blanks alone becomes empty and matches everyone.
  const std::string search = current.searchQuery ? lowerText(trimView(*current.searchQuery)) : std::string();
  if (search.empty()) return true;
  // The spaces keep neighbouring fields from running together: a phone ending in "55" before a
  // company "5 Star" would otherwise match a search for "555".
  const std::string haystack = lowerText(customer.fullName() + " " + customer.email + " " + customer.phone + " " +
                                         customer.companyName.value_or("") + " " + customer.taxId.value_or(""));
  return haystack.find(search) != std::string::npos;
}

// Makes the shown rows agree with one saved customer without a request. A matching customer
// replaces its row in place or goes to the front; one that no longer matches loses its row. With
// rows 3, 7, 9 and no status filter, saving 7 as inactive leaves 3, 9. A customer without an id
// changes nothing, not even the loading mark.
void CustomersNotifier::upsertCustomer(const Customer& customer) {
  if (!customer.id) return;
  std::vector<CustomerListItem> list = state().customers;
  auto found = std::find_if(list.begin(), list.end(), [&](const CustomerListItem& row) { return row.id == *customer.id; });
  if (matchesCurrentFilters(customer)) {
    if (found != list.end()) {
      *found = CustomerListItem::fromCustomer(customer);
    } else {
      list.insert(list.begin(), CustomerListItem::fromCustomer(customer));
    }
  } else if (found != list.end()) {
    list.erase(found);
  }
  setState(state().copyWith({.customers = std::move(list), .isLoading = false, .error = cleared<std::string>()}));
}

// ---- read-only providers ----

namespace {

using Id = std::int64_t;

// Watching the epoch makes the calling provider rebuild when the business changes, so records of
// the previous one are not kept. The repository is only read.
std::shared_ptr<CustomerRepository> repositoryFor(state::Ref& ref) {
  ref.watch(tenantEpochProvider);
  return ref.read(customerRepositoryProvider);
}

std::optional<std::string> signedInEmail(state::Ref& ref) {
  const auto& user = ref.read(authProvider).user;
  if (!user) return std::nullopt;
  return user->email;
}

// Readers of the repository, awaited with the arguments copied into the coroutine.
template <typename T>
async::Task<T> readForCustomer(state::Ref ref, Id id, async::Task<T> (CustomerRepository::*read)(Id)) {
  // The local shared_ptr keeps the repository alive until the awaited call has finished.
  auto repository = repositoryFor(ref);
  co_return co_await ((*repository).*read)(id);
}
template <typename T>
async::Task<T> readOwn(state::Ref ref, async::Task<T> (CustomerRepository::*read)()) {
  auto repository = repositoryFor(ref);
  co_return co_await ((*repository).*read)();
}

// Builds a provider family from a repository method given as a template argument, so the lambda
// needs no capture. T is the value type of the task that method returns, which makes the
// provider's type follow the method.
template <auto read, typename T = typename std::invoke_result_t<decltype(read), CustomerRepository&, Id>::value_type>
state::FutureProviderFamily<T, Id> perCustomer(const char* name) {
  auto build = [](state::Ref ref, Id id) { return readForCustomer(std::move(ref), id, read); };
  return {std::move(build), {.name = name}};
}
// The same for methods without arguments; a reader that needs the signed-in email cannot go
// through here and has its own function further down.
template <auto read, typename T = typename std::invoke_result_t<decltype(read), CustomerRepository&>::value_type>
state::FutureProvider<T> ownRecords(const char* name) {
  auto build = [](state::Ref ref) { return readOwn(std::move(ref), read); };
  return {std::move(build), {.name = name}};
}

async::Task<std::optional<Customer>> details(state::Ref ref, Id id) {
  auto repository = repositoryFor(ref);
  co_return co_await repository->getCustomer(id);
}

// Also rebuilt after change notices of what the figures count.
template <typename T>
async::Task<T> figures(state::Ref ref, async::Task<T> (CustomerRepository::*read)()) {
  // Has to use `ref` before the next line moves it away.
  refreshOnChanges(ref, "customer order invoice payment");
  co_return co_await readOwn(std::move(ref), read);
}

}  // namespace

const state::FutureProviderFamily<std::optional<Customer>, Id> customerDetailsProvider{details, {.name = "customerDetails"}};
// decltype takes the type, const included, from the header's extern declaration, which also gives
// this const object external linkage; it is thus spelled out in one place.
decltype(customerInteractionsProvider) customerInteractionsProvider = perCustomer<&CustomerRepository::getInteractions>("customerInteractions");
decltype(customerNotesProvider) customerNotesProvider = perCustomer<&CustomerRepository::getNotes>("customerNotes");
decltype(customerLoyaltyTransactionsProvider) customerLoyaltyTransactionsProvider =
    perCustomer<&CustomerRepository::getLoyaltyTransactions>("customerLoyaltyTransactions");
decltype(customerContactsProvider) customerContactsProvider = perCustomer<&CustomerRepository::getCustomerContacts>("customerContacts");
decltype(customerAddressesProvider) customerAddressesProvider = perCustomer<&CustomerRepository::getCustomerAddresses>("customerAddresses");
// The registered name differs from the variable's, as the sales area has a
// customerInvoicesProvider too.
decltype(customerInvoicesProvider) customerInvoicesProvider = perCustomer<&CustomerRepository::getCustomerInvoices>("customerProviderCustomerInvoices");
decltype(customerOrderHistoryProvider) customerOrderHistoryProvider = perCustomer<&CustomerRepository::getCustomerOrderHistory>("customerOrderHistory");
decltype(customerAnalyticsProvider) customerAnalyticsProvider = perCustomer<&CustomerRepository::getCustomerAnalytics>("customerAnalytics");

const state::FutureProvider<LoyaltyStats> loyaltyStatsProvider{
    [](state::Ref ref) { return figures(std::move(ref), &CustomerRepository::getLoyaltyStats); }, {.name = "loyaltyStats"}};
const state::FutureProvider<json> customerStatsProvider{
    [](state::Ref ref) { return figures(std::move(ref), &CustomerRepository::getCustomerStats); }, {.name = "customerStats"}};

decltype(currentCustomerLoyaltyTransactionsProvider) currentCustomerLoyaltyTransactionsProvider =
    ownRecords<&CustomerRepository::getCurrentCustomerLoyaltyTransactions>("currentCustomerLoyaltyTransactions");
decltype(currentCustomerQuotationsProvider) currentCustomerQuotationsProvider =
    ownRecords<&CustomerRepository::getCurrentCustomerQuotations>("currentCustomerQuotations");
decltype(currentCustomerOrderHistoryProvider) currentCustomerOrderHistoryProvider =
    ownRecords<&CustomerRepository::getCurrentCustomerOrderHistory>("currentCustomerOrderHistory");
decltype(currentCustomerAnalyticsProvider) currentCustomerAnalyticsProvider =
    ownRecords<&CustomerRepository::getCurrentCustomerAnalytics>("currentCustomerAnalytics");

namespace {

async::Task<std::vector<Invoice>> ownInvoices(state::Ref ref) {
  auto repository = repositoryFor(ref);
  // With nobody signed in this is none, and the repository is called with none rather than the
  // call being skipped.
  auto email = signedInEmail(ref);
  co_return co_await repository->getCurrentCustomerInvoices(std::move(email));
}

async::Task<std::optional<Customer>> portalCustomer(state::Ref ref) {
  auto repository = repositoryFor(ref);
  auto email = signedInEmail(ref);
  co_return co_await repository->findCurrentCustomer(std::move(email));
}

}  // namespace

const state::FutureProvider<std::vector<Invoice>> currentCustomerInvoicesProvider{ownInvoices, {.name = "currentCustomerInvoices"}};
const state::StateProvider<RequestedReturns> requestedReturnsProvider{[](state::Ref& ref) {
                                                                        // The value does not depend on the epoch's content;
                                                                        // watching it is what replaces the map with an empty
                                                                        // one when the epoch changes.
                                                                        ref.watch(tenantEpochProvider);
                                                                        return RequestedReturns{};
                                                                      },
                                                                      {.name = "requestedReturns"}};
const state::FutureProvider<std::optional<Customer>> currentCustomerPortalProvider{portalCustomer,
                                                                                    {.name = "currentCustomerPortal"}};

}  // namespace customer_provider
