// The customer lookup, the new-customer dialog, the customer name field and the drawer cash picker on
// the headless tester, over the real services and a scripted server.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/repositories/customer_repository.hpp"
#include "screens/shared/customer_lookup.hpp"
#include "screens/shared/purchase_advance_picker.hpp"
#include "services/services_fixture.hpp"
#include "testing/tester.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using net::Method;
using namespace std::chrono_literals;

// The list and the create share this path, so the tests tell a search from a registration by the
// method, not by the address.
constexpr const char* kCustomers = "/api/customers/customers/";

// `extra` is merged last and wins over the defaults: {{"phone", "0999"}} replaces the empty phone,
// while {"total_spent", 1500} adds a key the plain row lacks.
json row(std::int64_t id, const std::string& name, bool active = true, json extra = json::object()) {
  json r{{"id", id}, {"full_name", name}, {"phone", ""}, {"email", ""}, {"is_active", active}};
  r.update(extra);
  return r;
}

// A page with a button per picker; what each answered is kept.
class Pickers final : public ui::StatefulView {
 public:
  ui::Node build(ui::BuildContext&) override {
    using namespace ui;
    return Column{.children = {
                      Button{.label = "Lookup", .onPressed = [this] {
                               spawnFor(*this, showCustomerLookup(context(), "Choose a guest", withDetails),
                                        [](std::optional<PickedCustomer> c) { picked = std::move(c); });
                             }},
                      Button{.label = "Advance", .onPressed = [this] {
                               // `returnSession` is read at the press, not when the page is built,
                               // so a test may set it after the fixture has shown the page.
                               spawnFor(*this, pickPurchaseAdvance(context(), returnSession),
                                        [](std::optional<PurchaseAdvanceOption> a) { advance = std::move(a); });
                             }},
                      CustomerNameField{.key = "guest", .controller = &name, .label = "Guest name", .linked = linked,
                                        .onPicked = [this](const PickedCustomer& c) {
                                          // The field is told whether it is linked through
                                          // `.linked`, so the page has to flip its own flag inside
                                          // setState. Without the rebuild the field would go on
                                          // showing the old state.
                                          setState([&] { linked = true; });
                                          picked = c;
                                        },
                                        .onUnlink = [this] {
                                          // Counted rather than flagged, so that a test can tell
                                          // one unlink from several.
                                          ++unlinks;
                                          setState([&] { linked = false; });
                                        }},
                  }};
  }
  ui::TextController name;
  bool linked = false;
  // The switches and answers are static because the tester builds the view itself and the tests
  // hold no pointer to it. Static values also outlive a test, which is why the fixture sets each
  // of them back before showing the page.
  static inline bool withDetails = false;
  static inline std::optional<std::int64_t> returnSession;
  // Empty both before an answer and after a lookup closed without a choice; this value alone does
  // not tell the two apart.
  static inline std::optional<PickedCustomer> picked;
  static inline std::optional<PurchaseAdvanceOption> advance;
  static inline int unlinks = 0;
};

// Starts the services, shows the page and takes both down again in the opposite order. A test then
// only scripts `http`, drives `tester` and reads the statics of `Pickers`.
class CustomerPickers : public ::testing::Test {
 protected:
  CustomerPickers() {
    http = startScreenServices(tester.loop(), keyring, folder, &networkAvailable);
    // Both tokens are awaited here, so the stored session is complete before the page is built at
    // the end of this constructor.
    tester.loop().await(StorageService::saveToken("access-1"));
    tester.loop().await(StorageService::saveRefreshToken("refresh-1"));
    keyring.entries["tenant_schema"] = "acme";
    ConnectivityService::instance().markReachable();
    PriceFormatter::configure();
    // Values left by the test before would otherwise count as answers in this one.
    Pickers::withDetails = false;
    Pickers::returnSession.reset();
    Pickers::picked.reset();
    Pickers::advance.reset();
    Pickers::unlinks = 0;
    tester.pumpView(ui::view<Pickers>());
  }
  // The empty box replaces the page first, so no picker is still on screen when the services it
  // uses are ended.
  ~CustomerPickers() override {
    tester.pumpView(ui::Box{});
    endScreenServices(tester.loop(), folder);
  }

  // Lets the answers finish their saved copies on the workers (real time) and the screen rebuild.
  void settle() {
    // The condition is never true, so each round runs its full 5 ms, about 100 ms over the twenty
    // rounds. Pumping after each one gives work started by a rebuild a further turn in the next
    // round.
    for (int i = 0; i < 20; ++i) {
      tester.loop().runUntil([] { return false; }, std::chrono::milliseconds(5));
      tester.pumpAndSettle();
    }
  }
  // Says whether the widget turned up and fails nothing by itself, so a caller has to check the
  // result.
  bool waitFor(const ui::testing::Finder& finder) {
    return tester.pumpUntil([&] { return tester.exists(finder); });
  }

  static ui::testing::Finder nameBox() { return find::type<ui::EditableText>().inside(find::key("guest")); }

  // Holds the queries of the GETs alone, in the order they were sent. A POST that registers a
  // customer goes to the same path and must not count as a search.
  std::vector<net::QueryParameters> listQueries() const {
    std::vector<net::QueryParameters> queries;
    for (const auto& sent : http->requestsTo(kCustomers)) {
      if (sent.request.method == Method::get) queries.push_back(net::queryOfUrl(sent.request.url));
    }
    return queries;
  }

  // Declared first and so destroyed last, after the keyring, the folder and the transport. The
  // destructor therefore empties the screen itself instead of leaving that to the tester's own
  // end.
  ui::testing::Tester tester{{1280, 720}};
  FakeKeyring keyring;
  TempFolder folder;
  bool networkAvailable = true;
  std::shared_ptr<net::FakeTransport> http;
};

TEST_F(CustomerPickers, TheLookupSearchesAfterThePauseDropsLateAnswersAndInactiveRows) {
  // The 200 ms delay leaves room to see the spinner 50 ms after the tap. The three routes differ
  // only in `search`, so each answer shows which text was asked for.
  http->on(Method::get, kCustomers, {{"page", "1"}, {"page_size", "30"}})
      .reply(200, json::array({row(1, "Ann Banda", true, {{"phone", "0999"}, {"total_spent", 1500}, {"loyalty_points", 12}}),
                               row(2, "Old Client", false)}))
      .after(200ms);
  // Two seconds make this answer arrive well after the one for "joe", which is sent later but
  // answered at once.
  http->on(Method::get, kCustomers, {{"page", "1"}, {"page_size", "30"}, {"search", "jo"}})
      .reply(200, json::array({row(3, "Jo Stale")}))
      .after(2s);
  http->on(Method::get, kCustomers, {{"page", "1"}, {"page_size", "30"}, {"search", "joe"}})
      .reply(200, json::array({row(4, "Joe Phiri")}));
  tester.tap(find::text("Lookup"));
  tester.pump(50ms);
  EXPECT_TRUE(tester.exists(find::type<ui::CircularProgress>()));  // loading starts set, the list empty
  tester.pump(200ms);
  EXPECT_TRUE(waitFor(find::text("Ann Banda")));
  // Traces the row's second line: the phone as it is, 1500 shortened to 1.5K, then the points. The
  // empty email leaves no part behind.
  EXPECT_TRUE(tester.exists(find::text("0999 \u00b7 spent MK 1.5K \u00b7 12 pts")));
  EXPECT_FALSE(tester.exists(find::text("Old Client")));
  EXPECT_TRUE(tester.exists(find::text("Register a new customer")));

  tester.enterText(find::hint("Name, phone or email"), "jo");
  tester.pump(300ms);  // the search for "jo" goes out and waits on the server
  tester.enterText(find::hint("Name, phone or email"), " joe");
  tester.pump(100ms);
  // Typed only 100 ms after " joe", before that search has gone out. Both texts trim to "joe", so
  // one request serves them, and the count below is 3 rather than 4.
  tester.enterText(find::hint("Name, phone or email"), " joe ");
  tester.pump(300ms);
  EXPECT_TRUE(waitFor(find::text("Joe Phiri")));
  tester.pump(3s);  // the late answer for "jo" arrives and is dropped
  settle();
  EXPECT_EQ(listQueries().size(), 3u);  // the first page, "jo", then one for "joe"
  EXPECT_TRUE(tester.exists(find::text("Joe Phiri")));
  EXPECT_FALSE(tester.exists(find::text("Jo Stale")));
  // The register button quotes the trimmed text, not the " joe " in the box.
  EXPECT_TRUE(tester.exists(find::text("Register \u201cjoe\u201d")));

  tester.tap(find::text("Joe Phiri"));
  settle();
  // An ASSERT, because the lines after it read through the optional and must not run when it is
  // empty.
  ASSERT_TRUE(Pickers::picked);
  EXPECT_EQ(Pickers::picked->customerId, 4);
  EXPECT_EQ(Pickers::picked->label, "Joe Phiri");
}

TEST_F(CustomerPickers, RegisteringFromTheLookupSplitsTheNameAndAnswersTheNewCustomer) {
  // Without a query in the route, the same empty list answers the first page and the search for
  // the typed name.
  http->on(Method::get, kCustomers).reply(200, json::array());
  // The created customer comes wrapped in "customer" and without a full name, so the label checked
  // below has to be put together from "Mary" and "Ann Phiri".
  http->on(Method::post, kCustomers)
      .reply(201, {{"customer", {{"id", 9}, {"first_name", "Mary"}, {"last_name", "Ann Phiri"}, {"phone", "0888"}}}});
  tester.tap(find::text("Lookup"));
  EXPECT_TRUE(waitFor(find::text("No customers yet.")));
  tester.enterText(find::hint("Name, phone or email"), " Mary Ann Phiri ");
  tester.pump(300ms);
  EXPECT_TRUE(waitFor(find::text("Nobody matches \u201cMary Ann Phiri\u201d.")));
  // Opens the new-customer dialog with the typed name already filled in; nothing more is entered
  // before Save.
  tester.tap(find::text("Register \u201cMary Ann Phiri\u201d"));
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.exists(find::text("New customer")));
  EXPECT_TRUE(tester.exists(find::text("Mary Ann Phiri")));
  tester.tap(find::text("Save"));
  // Waits for the lookup's own title to go: one Save has to close the new-customer dialog and the
  // lookup under it.
  EXPECT_TRUE(tester.pumpUntil([&] { return !tester.exists(find::text("Choose a guest")); }));
  settle();
  const auto posts = http->requestsTo(kCustomers);
  // The list requests stand earlier in the same record. That the last one is the POST also shows
  // that no further list was fetched after the save.
  ASSERT_EQ(posts.back().request.method, Method::post);
  // The first word becomes the first name and all the rest the last name. The comparison is exact,
  // so the blank phone and email must be left out of the body, not sent as "".
  EXPECT_EQ(json::parse(posts.back().body), (json{{"first_name", "Mary"}, {"last_name", "Ann Phiri"}}));
  ASSERT_TRUE(Pickers::picked);
  EXPECT_EQ(Pickers::picked->customerId, 9);
  EXPECT_EQ(Pickers::picked->label, "Mary Ann Phiri");
  EXPECT_FALSE(tester.exists(find::text("Choose a guest")));
}

TEST_F(CustomerPickers, TheNewCustomerDialogRefusesABlankNameAndKeepsTheTypedValuesOnAFailure) {
  http->on(Method::post, kCustomers).reply(400, {{"detail", "Phone already registered"}});
  tester.tap(find::tooltip("New customer"));
  tester.pumpAndSettle();
  tester.tap(find::text("Save"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("Enter the customer's name.")));
  // The blank name is refused inside the dialog, before a request is made; the count of 1 further
  // down relies on this.
  EXPECT_TRUE(http->requestsTo(kCustomers).empty());

  tester.enterText(find::hint("Full name"), "Cher");
  tester.tap(find::text("Save"));
  EXPECT_TRUE(waitFor(find::text("Failed to create customer")));
  ASSERT_EQ(http->requestsTo(kCustomers).size(), 1u);
  // A single word leaves nothing for the last name, and "-" is sent in its place.
  // `PickedCustomer::fromCustomer` drops it again on the way back, as the offline test checks.
  EXPECT_EQ(json::parse(http->requestsTo(kCustomers)[0].body), (json{{"first_name", "Cher"}, {"last_name", "-"}}));
  EXPECT_TRUE(tester.exists(find::text("Failed to create customer")));
  // The dialog is still open with the name in its box, so the user can try again without retyping.
  EXPECT_TRUE(tester.exists(find::text("Cher")));
}

TEST_F(CustomerPickers, TheNameFieldSuggestsFromTwoCharactersAndUnlinksWhenTheNameChanges) {
  http->on(Method::get, kCustomers, {{"page", "1"}, {"page_size", "8"}, {"search", "an"}})
      .reply(200, json::array({row(1, "Ann Banda", true, {{"phone", "0999"}, {"email", "ann@x.mw"}}), row(2, "Anne Gone", false)}));
  // Waiting 400 ms is longer than the pause that lets "an" go out below, so it is the length of
  // the text that holds this search back, not the pause.
  tester.enterText(nameBox(), "a");
  tester.pump(400ms);
  EXPECT_TRUE(listQueries().empty());
  tester.enterText(nameBox(), "an");
  // Still silent 200 ms after the second character: the field waits for a pause in the typing
  // before it asks.
  tester.pump(200ms);
  EXPECT_TRUE(listQueries().empty());
  tester.pump(100ms);
  EXPECT_TRUE(waitFor(find::text("0999 \u00b7 ann@x.mw")));
  EXPECT_EQ(listQueries().size(), 1u);
  EXPECT_FALSE(tester.exists(find::text("Anne Gone")));
  tester.tap(find::text("Ann Banda"));
  settle();
  ASSERT_TRUE(Pickers::picked);
  EXPECT_EQ(Pickers::picked->label, "Ann Banda");
  EXPECT_TRUE(tester.exists(find::text("Registered customer")));
  // Picking writes "Ann Banda" into the box, and that change must not be taken for the user
  // editing the name.
  EXPECT_EQ(Pickers::unlinks, 0);

  // One letter short of the picked name is enough to unlink. The page then sets `linked` to false,
  // which takes the "Registered customer" mark away.
  tester.enterText(nameBox(), "Ann Band");
  tester.pumpAndSettle();
  EXPECT_EQ(Pickers::unlinks, 1);
  EXPECT_FALSE(tester.exists(find::text("Registered customer")));
}

TEST_F(CustomerPickers, OfflineTheRepositoryAnswersItsSavedCopiesAndAPickFallsBackOnTheRow) {
  // Here the rows sit under "results", while the tests above answer a bare array; the repository
  // reads both shapes.
  http->on(Method::get, kCustomers).reply(200, {{"results", json::array({row(1, "Ann Banda")})}});
  http->on(Method::get, std::string(kCustomers) + "1/")
      .reply(200, {{"id", 1}, {"first_name", "Ann"}, {"last_name", "-"}, {"nationality", "Malawian"},
                   {"identification_type", "passport"}});
  CustomerRepository repository;
  CustomerRepository::ListQuery query{.search = "ann", .pageSize = 30};
  // This read and the one for customer 1 must run while online, since they leave the saved copies
  // that the second half depends on.
  EXPECT_EQ(tester.loop().await(repository.getCustomers(query)).size(), 1u);
  const auto full = PickedCustomer::fromCustomer(tester.loop().await(repository.getCustomer(1)));
  EXPECT_EQ(full.label, "Ann");  // "-" is no last name
  EXPECT_EQ(full.idType, "passport");

  ConnectivityService::instance().markOffline();
  // Forgets the online requests, so that the empty list checked below proves that nothing was sent
  // after going offline.
  http->clearRequests();
  const auto saved = tester.loop().await(repository.getCustomers(query));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].fullName, "Ann Banda");
  EXPECT_EQ(tester.loop().await(repository.getCustomer(1)).nationality, "Malawian");
  // Without a copy a list comes back empty, whereas a single customer, as with id 2 below, throws.
  // Callers have to handle the two differently.
  EXPECT_TRUE(tester.loop().await(repository.getCustomers({.search = "bob"})).empty());  // no saved copy
  EXPECT_TRUE(http->requests().empty());
  EXPECT_THROW(tester.loop().await(repository.getCustomer(2)), std::exception);
}

TEST_F(CustomerPickers, TheDrawerCashPickerListsAdvancesAndAnswersTheChosenOne) {
  const char* path = "/api/pos-sessions/cash-movements/purchase-advances/";
  // This route asks for return_session 5, so the advance can only appear if the picker passes the
  // session on.
  http->on(Method::get, path, {{"return_session", "5"}})
      .reply(200, json::array({{{"id", 3}, {"reason", "Fuel"}, {"balance", "1200.5"}, {"created_at", "2026-03-04T10:00:00"},
                                {"session_number", "S-12"}}}))
      .after(100ms);
  Pickers::returnSession = 5;
  tester.tap(find::text("Advance"));
  tester.pump(50ms);
  EXPECT_TRUE(tester.exists(find::text("Choose drawer cash")));
  EXPECT_TRUE(tester.exists(find::type<ui::CircularProgress>()));
  tester.pumpAndSettle();
  // The date part of "2026-03-04T10:00:00" is written as a day, a short month and a year, followed
  // by the session number.
  EXPECT_TRUE(tester.exists(find::text("4 Mar 2026 \u00b7 S-12")));
  // The balance arrives as the text "1200.5" and is shown with a thousands separator and two
  // decimals. The same line becomes the label of the answer.
  tester.tap(find::text("Fuel \u00b7 MK 1,200.50 left"));
  tester.pumpAndSettle();
  // An empty optional compares unequal to a value, so no separate check is needed before this one.
  EXPECT_EQ(Pickers::advance, (PurchaseAdvanceOption{3, "Fuel \u00b7 MK 1,200.50 left"}));

  struct Case {
    std::function<void(net::FakeRoute&)> answer;
    const char* shown;
  };
  const Case cases[] = {{[](net::FakeRoute& r) { r.reply(200, json::array()); }, "No approved drawer advances have money remaining."},
                        {[](net::FakeRoute& r) { r.fail(net::FailureKind::connectionError); },
                         "Could not load available drawer cash. Reconnect and try again."}};
  Pickers::returnSession.reset();
  for (const auto& c : cases) {
    // The path is registered anew in each round, and the test relies on the newer answer being
    // used instead of the one before.
    c.answer(http->on(Method::get, path));
    tester.tap(find::text("Advance"));
    tester.pumpAndSettle();
    EXPECT_TRUE(tester.exists(find::text(c.shown))) << c.shown;
    // Cleared while the dialog is still open, so a value found after Cancel could only have come
    // from Cancel.
    Pickers::advance.reset();
    tester.tap(find::text("Cancel"));
    tester.pumpAndSettle();
    EXPECT_FALSE(Pickers::advance);
  }
}

}  // namespace
