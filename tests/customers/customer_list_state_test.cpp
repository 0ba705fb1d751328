// The customer list state over the real repository, a scripted server and a real local database file:
// paging, searches and filters, overtaken loads, change notices, the writes that reload the list, and a
// business switch.

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "data/services/sync_service.hpp"
#include "providers/modules/customer_provider.hpp"
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::Method;
using customer_provider::customersProvider;
using customer_provider::CustomersNotifier;
using customer_provider::CustomersState;

// The path comes from the repository itself, so the scripted routes follow it if it moves. It ends
// in a slash, which is why the per-customer paths below append "2/" and not "/2/".
constexpr const char* kCustomers = CustomerRepository::kCustomersPath;

// Builds one customer as the server would send it. Keys in `extra` replace the defaults, so row(2,
// "Bob", {{"is_active", false}}) is an otherwise ordinary customer who is inactive.
json row(std::int64_t id, const std::string& name, json extra = json::object()) {
  json r{{"id", id}, {"first_name", name}, {"last_name", "Banda"}, {"full_name", name + " Banda"}, {"email", ""},
         {"phone", ""}, {"is_active", true}, {"customer_type", "regular"}, {"loyalty_tier", "Bronze"}};
  r.update(extra);
  return r;
}
// Consecutive ids keep the rows distinct: rows(1, 20) holds ids 1 to 20, named C1 to C20.
json rows(std::int64_t from, int count) {
  json list = json::array();
  for (int i = 0; i < count; ++i) list.push_back(row(from + i, "C" + std::to_string(from + i)));
  return list;
}
std::vector<std::int64_t> idsOf(const CustomersState& state) {
  std::vector<std::int64_t> ids;
  for (const auto& item : state.customers) ids.push_back(item.id);
  return ids;
}

// Runs the provider container on the fixture's event loop. A test scripts the server, calls
// open(), drives the notifier or the sync service, then compares state() with the requests that
// were sent.
class CustomerListStateTest : public ServicesTest {
 protected:
  // The database is opened for a tenant before any test reads the list. The sync service is a
  // process-wide instance, so it is reset here as well as in the destructor, to keep one test's
  // notices out of the next.
  CustomerListStateTest() {
    signIn();
    loop.await(LocalDbService::instance().configureForTenant("acme"));
    SyncService::reset();
    connectivity().markReachable();
  }
  // The order matters: the subscription goes before the container it listens to, then the loop
  // runs whatever work that left behind, and the databases are drained before the sync service is
  // reset.
  ~CustomerListStateTest() override {
    watching.reset();
    container.reset();
    loop.runUntilIdle();
    drainDatabases(loop);
    SyncService::reset();
  }

  // Starts the list, watched, and lets its first load finish.
  void open() {
    // The callback does nothing; the subscription is what counts. It is stored in a member so that
    // the provider stays watched after open() returns.
    watching.emplace(container->listen(customersProvider, [](const auto*, const auto&) {}));
    settle();
  }
  // Until no load runs (virtual time stands still meanwhile).
  void settle() {
    // Queued work runs first, so that a load about to start has set isLoading before the flag is
    // tested. The ASSERT leaves settle() alone and not the calling test, which goes on with the
    // failure recorded.
    loop.runUntilIdle();
    ASSERT_TRUE(loop.runUntil([this] { return !state().isLoading; }));
    drainDatabases(loop);
  }
  // Reads the container at each call, so an expectation sees the state as it is after the latest
  // step.
  const CustomersState& state() { return container->read(customersProvider); }
  CustomersNotifier& notifier() { return container->read(customersProvider.notifier()); }
  // Creates are posted to the same path as the list is read from, so all other methods are dropped
  // before anything is counted.
  std::vector<net::FakeTransport::SentRequest> listRequests() const {
    auto sent = http->requestsTo(kCustomers);
    std::erase_if(sent, [](const auto& request) { return request.request.method != Method::get; });
    return sent;
  }
  // Returns nullopt for a parameter that was not sent, which tells "no search" apart from a search
  // for an empty text.
  static std::optional<std::string> queryValue(const net::FakeTransport::SentRequest& sent, const std::string& name) {
    for (const auto& [key, value] : sent.query) {
      if (key == name) return value;
    }
    return std::nullopt;
  }

  // Both are optionals so that the destructor can end them in its own order, before the loop is
  // run for the last time.
  std::optional<state::Container> container{std::in_place};
  std::optional<state::ProviderSubscription> watching;
};

// Whether more pages follow is judged by the length of the last one: 20 rows for a page size of 20
// means there may be more, while the empty second page ends the list.
TEST_F(CustomerListStateTest, PagesOfTwentyAppendUntilAShorterPageAndActiveOnlyIsAskedByDefault) {
  http->on(Method::get, kCustomers, {{"page", "1"}}).reply(200, {{"results", rows(1, 20)}});
  http->on(Method::get, kCustomers, {{"page", "2"}}).reply(200, {{"results", json::array()}});
  open();
  EXPECT_EQ(state().customers.size(), 20u);
  EXPECT_TRUE(state().hasMore);
  // currentPage is the next page to ask for, not the last one read: 2 after the first load, and 3
  // after page 2 even though that page was empty.
  EXPECT_EQ(state().currentPage, 2);
  EXPECT_EQ(queryValue(listRequests().back(), "is_active"), "true");
  EXPECT_EQ(queryValue(listRequests().back(), "page_size"), "20");

  loop.await(notifier().loadCustomers());
  EXPECT_EQ(state().customers.size(), 20u);
  EXPECT_FALSE(state().hasMore);
  EXPECT_EQ(state().currentPage, 3);
  const auto asked = listRequests().size();
  loop.await(notifier().loadCustomers());  // no more pages: nothing is asked
  EXPECT_EQ(listRequests().size(), asked);

  // A failure keeps the rows and shows its text; a refresh asks page 1 again.
  http->on(Method::get, kCustomers, {{"page", "1"}}).reply(500, {{"detail", "Server down"}});
  // The newer script for page 1 takes over from the one above, so this refresh meets the 500.
  loop.await(notifier().refresh());
  EXPECT_EQ(state().error, "Server down");
  EXPECT_EQ(state().customers.size(), 20u);
  EXPECT_FALSE(state().isLoading);
}

// Two searches overlap with their answers reversed: "ab" is answered after 100 ms, "a" after 500
// ms. The late answer for "a" must be dropped, or customer 2 would replace customer 3 under the
// query "ab".
TEST_F(CustomerListStateTest, FiltersCombineAndOnlyTheNewestOfOverlappingLoadsIsShown) {
  // With no query given, this script answers any list request; the ones added later take
  // precedence where their parameters match.
  http->on(Method::get, kCustomers).reply(200, json::array({row(1, "Ann")}));
  open();
  http->on(Method::get, kCustomers, {{"search", "a"}}).reply(200, json::array({row(2, "Slow")})).after(500ms);
  http->on(Method::get, kCustomers, {{"search", "ab"}}).reply(200, json::array({row(3, "Fast")})).after(100ms);
  // Kept in a variable and not awaited, so that the second search starts while this one is still
  // running. The list is already empty before the loop runs again, so that part of the call
  // happens at once.
  auto first = notifier().searchCustomers("a");
  EXPECT_TRUE(state().customers.empty());  // a search empties the list at once
  auto second = notifier().searchCustomers("ab");
  // One second covers both answers, so the overtaken one has arrived too before the state is
  // checked.
  loop.advance(1s);
  settle();
  EXPECT_EQ(idsOf(state()), (std::vector<std::int64_t>{3}));
  EXPECT_EQ(state().searchQuery, "ab");

  http->on(Method::get, kCustomers, {{"is_active", "false"}}).reply(200, json::array({row(4, "Gone", {{"is_active", false}})}));
  loop.await(notifier().filterByActiveStatus(false));
  EXPECT_EQ(idsOf(state()), (std::vector<std::int64_t>{4}));
  EXPECT_EQ(queryValue(listRequests().back(), "search"), "ab");  // the search stays
  // An empty text removes the search: the state holds no query and the parameter is left out,
  // while the inactive filter stays in force.
  loop.await(notifier().searchCustomers(""));
  EXPECT_FALSE(state().searchQuery);
  EXPECT_FALSE(queryValue(listRequests().back(), "search"));
  EXPECT_EQ(queryValue(listRequests().back(), "is_active"), "false");

  loop.await(notifier().clearFilters());
  // No chosen status still asks the server for active customers, so the state's nullopt and the
  // request's "true" belong together.
  EXPECT_EQ(state().isActive, std::nullopt);
  EXPECT_EQ(queryValue(listRequests().back(), "is_active"), "true");
}

// The first notice comes 50 ms into a load that takes 200 ms and must not cause a second request.
// The twenty that follow the finished load must share one reload.
TEST_F(CustomerListStateTest, ChangeNoticesDuringTheFirstLoadAreIgnoredAndABurstAfterItReloadsOnce) {
  http->on(Method::get, kCustomers).reply(200, json::array({row(1, "Ann")})).after(200ms);
  watching.emplace(container->listen(customersProvider, [](const auto*, const auto&) {}));
  loop.advance(50ms);
  SyncService::instance().notifyDataChanged("customer");
  loop.advance(1s);
  settle();
  EXPECT_EQ(listRequests().size(), 1u);

  http->on(Method::get, kCustomers).reply(200, json::array({row(1, "Ann"), row(2, "Bob")})).after(200ms);
  // Alternates "*" on even rounds with "customer" on odd ones, so both kinds of notice have to end
  // up in the same reload.
  for (int i = 0; i < 20; ++i) SyncService::instance().notifyDataChanged(i % 2 ? "customer" : "*");
  // At 450 ms the reload is running and its answer, due 200 ms after it starts, has not come. It
  // therefore began later than 250 ms after the burst, not at the first notice.
  loop.advance(450ms);
  EXPECT_TRUE(state().isLoading);
  EXPECT_EQ(state().customers.size(), 1u);  // the rows stay shown while page 1 loads again
  loop.advance(2s);
  settle();
  EXPECT_EQ(listRequests().size(), 2u);
  EXPECT_EQ(idsOf(state()), (std::vector<std::int64_t>{1, 2}));
}

// The scripted page 1 stays Ann and Bob throughout, whatever is written. Each difference from that
// page in the checks is therefore the notifier's own placing of the written customer.
TEST_F(CustomerListStateTest, WritesReloadThePageAndPlaceTheCustomerByTheFilters) {
  http->on(Method::get, kCustomers).reply(200, json::array({row(1, "Ann"), row(2, "Bob")}));
  open();

  // Created, matching the filters, not on page 1: at the top.
  http->on(Method::post, kCustomers).reply(201, row(9, "Zed"));
  const auto created = loop.await(notifier().createCustomer(json{{"first_name", "Zed"}}));
  ASSERT_TRUE(created);
  EXPECT_EQ(idsOf(state()), (std::vector<std::int64_t>{9, 1, 2}));

  // Edited so that it no longer matches (deactivated under the active-only list): its row goes.
  http->on(Method::patch, std::string(kCustomers) + "2/").reply(200, row(2, "Bob", {{"is_active", false}}));
  EXPECT_TRUE(loop.await(notifier().updateCustomer(2, json{{"is_active", false}})));
  // The reload brings back 1 and 2, and 2 is then taken out because the edited customer is
  // inactive. Customer 9 is gone because the reloaded page does not hold it and it was placed for
  // its own create alone.
  EXPECT_EQ(idsOf(state()), (std::vector<std::int64_t>{1}));

  // Deleting reloads page 1; the server's false is passed on without an error or a reload.
  http->on(Method::patch, std::string(kCustomers) + "1/").reply(202, json::object());
  const auto asked = listRequests().size();
  EXPECT_FALSE(loop.await(notifier().deleteCustomer(1)));
  EXPECT_EQ(listRequests().size(), asked);
  EXPECT_FALSE(state().error);
  EXPECT_FALSE(state().isLoading);

  http->on(Method::post, std::string(kCustomers) + "1/add_note/").reply(400, {{"detail", "Content is required."}});
  EXPECT_FALSE(loop.await(notifier().addNote(1, json::object())));
  EXPECT_EQ(state().error, "Content is required.");
}

// The server can recognise a repeated create by its key. The same fields after a 503 must
// therefore repeat the key, and the same fields after a success must not, because that is a second
// customer.
TEST_F(CustomerListStateTest, AFailedCreateRepeatedWithTheSameFieldsCarriesTheSameKey) {
  http->on(Method::get, kCustomers).reply(200, json::array());
  open();
  http->on(Method::post, kCustomers).reply(503, {{"detail", "Try again shortly."}});
  const json fields{{"first_name", "Ann"}, {"last_name", "Banda"}};
  EXPECT_FALSE(loop.await(notifier().createCustomer(fields)));
  EXPECT_FALSE(state().isLoading);
  EXPECT_TRUE(state().error);

  http->on(Method::post, kCustomers).reply(201, row(5, "Ann"));
  EXPECT_TRUE(loop.await(notifier().createCustomer(fields)));
  loop.await(notifier().createCustomer(fields));  // a new write after the success: a new key
  std::vector<std::string> keys;
  for (const auto& sent : http->requestsTo(kCustomers)) {
    // A missing header is read as an empty key, so it shows up in the checks below.
    if (sent.request.method == Method::post) keys.push_back(sent.request.headers.get("X-Idempotency-Key").value_or(""));
  }
  ASSERT_EQ(keys.size(), 3u);
  // Without this check two requests that both lack the header would compare equal and pass as a
  // repeated key.
  EXPECT_FALSE(keys[0].empty());
  EXPECT_EQ(keys[0], keys[1]);
  EXPECT_NE(keys[1], keys[2]);
}

// A note or an interaction answered with a 500 (the server may have recorded it) and added again the same
// goes under the first key; another one after that outcome is held back once (the list to be looked at);
// after a refusal the corrected one takes a new key.
TEST_F(CustomerListStateTest, ANoteOrInteractionAddedAgainAfterAnUnknownOutcomeCarriesTheSameKey) {
  http->on(Method::get, kCustomers).reply(200, json::array());
  open();
  // Pairs a path with the call that posts to it, so that both writes go through the same sequence.
  // The two calls return different types, which has_value() reduces to success or failure.
  struct Kind {
    const char* path;
    std::function<async::Task<bool>(json)> add;
  };
  // These lambdas are coroutines, and their captured `this` lives in the lambda object, not in the
  // coroutine frame. The vector must outlive every task it starts, which holds because each is
  // awaited inside the loop.
  const std::vector<Kind> kinds{
      {"/api/customers/customers/4/add_note/",
       [this](json body) -> async::Task<bool> { co_return (co_await notifier().addNote(4, std::move(body))).has_value(); }},
      {"/api/customers/customers/4/add_interaction/",
       [this](json body) -> async::Task<bool> { co_return (co_await notifier().addInteraction(4, std::move(body))).has_value(); }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.path);
    const json first{{"content", "Called about the order"}};
    const json other{{"content", "Asked for a refund"}};
    const json corrected{{"content", "Asked for a refund of MK 500"}};
    http->on(Method::post, kind.path).reply(500, {{"detail", "Server error"}});
    EXPECT_FALSE(loop.await(kind.add(first)));
    EXPECT_FALSE(loop.await(kind.add(first)));
    EXPECT_FALSE(loop.await(kind.add(other)));  // held back: nothing sent
    EXPECT_EQ(state().error, "The last one may have been recorded - check the list before saving it again");
    http->on(Method::post, kind.path).reply(400, {{"detail", "Content is required."}});
    // The same note that was just held back is sent this time: the hold applies once.
    EXPECT_FALSE(loop.await(kind.add(other)));
    http->on(Method::post, kind.path).reply(201, {{"id", 9}, {"content", "Asked for a refund of MK 500"}});
    EXPECT_TRUE(loop.await(kind.add(corrected)));
    std::vector<std::string> keys;
    for (const auto& sent : http->requestsTo(kind.path)) keys.push_back(sent.request.headers.get("X-Idempotency-Key").value_or(""));
    // Five calls give four requests, as the held-back one sent nothing: `first` twice, then
    // `other`, then `corrected`.
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_FALSE(keys[0].empty());
    EXPECT_EQ(keys[1], keys[0]) << "the same one added again went under a new key";
    EXPECT_NE(keys[2], keys[0]) << "the next one went under the key of the one that may have been recorded";
    EXPECT_NE(keys[3], keys[2]) << "a corrected one after a refusal kept the refused key";
  }
}

TEST_F(CustomerListStateTest, ABusinessSwitchDiscardsTheListAndTheNewOneLoadsAtOnce) {
  http->on(Method::get, kCustomers).reply(200, json::array({row(1, "Ann")}));
  open();
  EXPECT_EQ(idsOf(state()), (std::vector<std::int64_t>{1}));
  // Scripted before the switch, so the load that the switch starts already gets the other
  // business's customer.
  http->on(Method::get, kCustomers).reply(200, json::array({row(7, "Other")}));
  // Changing the epoch makes the list provider start afresh. flush() applies the change now, and
  // since the list is still watched it loads again without being asked.
  container->read(tenantEpochProvider.notifier()).setState(1);
  container->flush();
  settle();
  EXPECT_EQ(idsOf(state()), (std::vector<std::int64_t>{7}));
  // One request for each list: the switch caused a single load.
  EXPECT_EQ(listRequests().size(), 2u);
}

TEST_F(CustomerListStateTest, TheReadProvidersKeepOneValuePerCustomerAndTheFiguresFollowChangeNotices) {
  using customer_provider::customerNotesProvider;
  using customer_provider::loyaltyStatsProvider;
  http->on(Method::get, std::string(kCustomers) + "4/notes/").reply(200, json::array({{{"id", 1}, {"content", "Ann's"}}}));
  http->on(Method::get, std::string(kCustomers) + "5/notes/").reply(500, json::object());
  // The subscriptions keep both providers alive while their futures are awaited. Each customer id
  // has a value of its own, so the failure for 5 leaves the notes of 4 untouched.
  auto keepFour = container->listen(customerNotesProvider(4), [](const auto*, const auto&) {});
  auto keepFive = container->listen(customerNotesProvider(5), [](const auto*, const auto&) {});
  auto four = container->read(customerNotesProvider(4).future());
  auto five = container->read(customerNotesProvider(5).future());
  EXPECT_EQ(loop.await(four).at(0).content, "Ann's");
  EXPECT_THROW(loop.await(five), std::exception);  // a refused read fails rather than reads as empty

  http->on(Method::get, std::string(kCustomers) + "loyalty_stats/").reply(200, {{"total_customers", 3}});
  auto keepStats = container->listen(loyaltyStatsProvider, [](const auto*, const auto&) {});
  auto stats = container->read(loyaltyStatsProvider.future());
  EXPECT_EQ(loop.await(stats).totalCustomers, 3);
  http->on(Method::get, std::string(kCustomers) + "loyalty_stats/").reply(200, {{"total_customers", 4}});
  // Three different kinds of change, each of which can move the figures, arrive together and are
  // answered by one new read: two requests in total, counting the first.
  for (const char* type : {"payment", "invoice", "order"}) SyncService::instance().notifyDataChanged(type);
  loop.advance(400ms);
  // The future is read again after the wait because the earlier one belongs to the first read,
  // with its total of 3.
  auto again = container->read(loyaltyStatsProvider.future());
  EXPECT_EQ(loop.await(again).totalCustomers, 4);
  EXPECT_EQ(http->requestsTo(std::string(kCustomers) + "loyalty_stats/").size(), 2u);
}

}  // namespace
