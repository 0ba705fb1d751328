// One customer's details page on the headless tester against the loopback server: contacts added, edited
// and removed through their form, an address checked by its country, a points grant whose answer was lost
// and that is sent again under the same key, notes and interactions whose outcome is unknown kept in their
// dialog and added once, a refused contacts read shown as such, and the edit address
// returning to the page, the overview with the customer's CRM card by right, and the activity lists with a
// refused read shown as such.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/customers/customer_details_screen.hpp"
#include "screens/customers/customer_form_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// Keeps a small customer server in memory: contacts, addresses, points and the keys of recorded
// writes live in the fixture, and the handlers change them as a real server would. The page talks
// to it through a transport that can lose answers, so a test can compare what the page says with
// what the server holds. Counters and odd answers, set by a test, make chosen requests go wrong.
class CustomerDetailsTest : public LoopbackScreenTest {
 protected:
  // These rights allow editing, deleting, blacklisting, granting points and seeing the CRM card.
  // The viewer fixture passes view_customer alone and keeps the same handlers.
  explicit CustomerDetailsTest(const std::vector<std::string>& rights = {"view_customer", "change_customer", "delete_customer",
                                                                         "blacklist_customer", "discounts.change_loyaltytier",
                                                                         "customers.view_customergroup"})
      : LoopbackScreenTest(rights) {
    server.get("/api/customers/customers/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 0}, {"results", json::array()}});
    });
    server.get("/api/customers/customers/7/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      // The points come from the fixture's running total, so a page that reads the customer again
      // after a grant gets the new figure.
      answer(res, 200, {{"id", 7}, {"first_name", "Ann"}, {"last_name", "Banda"}, {"phone", "0999123456"}, {"customer_type", "vip"},
                        {"is_active", true}, {"loyalty_points", points}});
    });
    server.get("/api/customers/customers/7/contacts/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      // The counter says how many of the next reads fail. Set to 1, the first read gets the 500
      // and the retry gets the rows.
      if (refuseContacts > 0) {
        --refuseContacts;
        answer(res, 500, {{"detail", "The directory is down."}});
        return;
      }
      json rows = json::array();
      // The map is ordered by id, so contacts are listed oldest first whatever was edited in
      // between.
      for (const auto& [id, contact] : contacts) rows.push_back(contact);
      answer(res, 200, rows);
    });
    server.post("/api/customers/customers/7/contacts/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      json contact = json::parse(req.body);
      contact["id"] = nextId;
      contact["customer"] = 7;
      // The id counter starts at 10 and is shared with the addresses. The first record that a test
      // creates is therefore 10, as in the key customer-contact-10.
      contacts[nextId++] = contact;
      answer(res, 201, contact);
    });
    server.patch(R"(/api/customers/contacts/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      json& contact = contacts[std::stoi(req.matches[1])];
      // Only the fields in the body are replaced. The contact's id and customer, which the form
      // does not send, stay as they were.
      contact.update(json::parse(req.body));
      answer(res, 200, contact);
    });
    server.del(R"(/api/customers/contacts/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      contacts.erase(std::stoi(req.matches[1]));
      // A removal answers 204 without a body, so the page must not expect a record back.
      res.status = 204;
    });
    server.get("/api/customers/customers/7/addresses/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      answer(res, 200, addresses);
    });
    server.post("/api/customers/customers/7/addresses/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      json address = json::parse(req.body);
      address["id"] = nextId++;
      addresses.push_back(address);
      answer(res, 201, address);
    });
    // The server credits a grant once per key and answers a repeat with the first answer.
    server.post("/api/customers/customers/7/add_points/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      // Inserting into the set reports whether the key is new, and points are added only then. A
      // second POST with the same key leaves the total alone.
      if (grants.insert(req.get_header_value("X-Idempotency-Key")).second) points += json::parse(req.body)["points"].get<int>();
      // The odd answer is looked up after the points are credited. This order is what makes the
      // case: the write has happened, and only its answer is strange.
      if (auto odd = oddAnswers.find("add_points"); odd != oddAnswers.end()) return answer(res, odd->second.first, odd->second.second);
      answer(res, 200, {{"status", "ok"}});
    });
    // Notes and interactions, each recorded once per key.
    for (const char* kind : {"add_note", "add_interaction"}) {
      // The kind is captured by value because the handler runs long after the loop variable is
      // gone. The pointer itself stays valid, since it points at a string literal.
      server.post(std::string("/api/customers/customers/7/") + kind + "/", [this, kind](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        // A set of keys, so a repeat under the same key does not grow it. Its size is the number
        // of separate notes or interactions that the server holds.
        added[kind].insert(req.get_header_value("X-Idempotency-Key"));
        if (auto odd = oddAnswers.find(kind); odd != oddAnswers.end()) return answer(res, odd->second.first, odd->second.second);
        answer(res, 201, {{"id", 30}, {"created_at", "2026-03-07T10:00:00Z"}});
      });
    }
    server.post("/api/customers/customers/7/blacklist/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"status", "blacklisted"}});
    });
    server.get("/api/customers/customers/7/crm/", [](const httplib::Request&, httplib::Response& res) {
      // The segments list has an entry that is no object, which the card must pass over without
      // losing "Lapsed buyers". The answer has no groups at all, which must show as none.
      answer(res, 200, {{"order_count", 1}, {"spent", "2500.5"}, {"segments", json::array({{{"name", "Lapsed buyers"}}, "not an object"})}});
    });
    server.get("/api/customers/customers/7/notes/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      // Works like the contacts counter but refuses with 403, so the page has to show the server's
      // own reason.
      if (refuseNotes > 0) {
        --refuseNotes;
        answer(res, 403, {{"detail", "You may not read notes."}});
        return;
      }
      // The two notes differ on purpose. The first is private and names its author; the second is
      // public, has no author and has a type the page may not know.
      answer(res, 200, {{"results", json::array({{{"id", 1}, {"note_type", "alert"}, {"content", "Allergic to nuts"}, {"is_private", true},
                                                   {"created_by_name", "Grace"}, {"created_at", "2026-03-05T09:07:00Z"}},
                                                  {{"id", 2}, {"note_type", "praise"}, {"content", "Kind words"}, {"is_private", false},
                                                   {"created_at", "2026-03-06T10:00:00Z"}}})}});
    });
    server.get("/api/customers/customers/7/interactions/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array());
    });
    server.get("/api/customers/customers/7/loyalty_transactions/", [](const httplib::Request&, httplib::Response& res) {
      // Both amounts are positive, so the sign on screen has to come from the transaction type: 30
      // redeemed shows as -30 and 20 adjusted as +20.
      answer(res, 200, json::array({{{"id", 1}, {"transaction_type", "redeem"}, {"points", 30}, {"description", "Redeemed at till"},
                                     {"created_at", "2026-03-05T09:07:00Z"}},
                                    {{"id", 2}, {"transaction_type", "adjust"}, {"points", 20}, {"description", "Goodwill"},
                                     {"created_at", "2026-03-06T09:07:00Z"}}}));
    });
    // Wraps the loopback transport. A request whose answer is lost still reaches the server, which
    // records it while the page is left not knowing.
    losing = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
    startRouter({{.path = "/customers/list", .builder = [](const router::RouteState&) -> ui::Node { return ui::Text{.text = "The directory"}; }},
                 {.path = "/customers/:id", .builder = [](const router::RouteState& s) -> ui::Node {
                    // The page's customer id is taken from the address, so the path must hold a
                    // number there: std::stoll throws otherwise.
                    return ui::view<CustomerDetailsScreen>(CustomerDetailsScreenProps{.customerId = std::stoll(s.param("id"))});
                  }},
                 {.path = "/customers/:id/edit", .builder = [](const router::RouteState& s) -> ui::Node {
                    return ui::view<CustomerFormScreen>(CustomerFormScreenProps{.customerId = std::stoll(s.param("id"))});
                  }}},
                "/customers/list");
    tester.setWindowSize({1280, 1400});
    // The details page is pushed on top of the directory instead of being the first address, so
    // there is a page beneath it to go back to. The push is a task that proceeds while the test
    // pumps, hence the wait for "Ann Banda" at the start of the tests.
    async::spawn(appRouter->push("/customers/7"), "details");
  }
  ~CustomerDetailsTest() override { endScreen(); }

  void press(const ui::testing::Finder& finder) {
    tester.tap(finder);
    pumpFor(std::chrono::milliseconds(50));
  }
  void press(const std::string& key) { press(find::key(key)); }
  void type(const std::string& key, const std::string& text) { tester.enterText(find::key(key), text); }
  // Opens the blacklist dialog from the page's menu; `reads`: the customer's reads so far.
  void openBlacklist(std::size_t& reads) {
    // The reads are counted only once the customer is on screen, so the first load is included and
    // a higher count later means a new read. The count goes out through a reference because
    // gtest's ASSERT macros need a function that returns void.
    ASSERT_TRUE(waitFor(find::text("Ann Banda")));
    reads = server.requestsTo("/api/customers/customers/7/").size();
    press("customer-details-menu");
    press(find::text("Blacklist"));
    ASSERT_TRUE(waitFor(find::text("Blacklist Customer")));
  }
  // Presses the open dialog's add again: the dialog closes, and the two posts to `path` after the first
  // `posts` went under one key.
  void addAgainUnderTheSameKey(const std::string& kind, const std::string& field, const std::string& path, std::size_t posts) {
    // The dialog must still be open with its text in place, as nothing is typed here. Callers wrap
    // this in ASSERT_NO_FATAL_FAILURE, because a failed ASSERT leaves only the helper and the test
    // would otherwise run on.
    press("customer-" + kind + "-add");
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key(field)); })) << shownTexts();
    const auto sentNow = sent("POST", path);
    // With one earlier POST on the path, posts is 1, three are expected now, and the pair to
    // compare sits at indexes 1 and 2.
    ASSERT_EQ(sentNow.size(), posts + 2);
    // Checked on its own, since two requests without the header would also compare as equal.
    EXPECT_FALSE(sentNow[posts].header("X-Idempotency-Key").empty());
    EXPECT_EQ(sentNow[posts + 1].header("X-Idempotency-Key"), sentNow[posts].header("X-Idempotency-Key"));
  }
  // Reads and writes can share a path, as they do for contacts and addresses, so the method has to
  // be filtered to count writes.
  std::vector<testsupport::RecordedRequest> sent(const std::string& method, const std::string& path) {
    std::vector<testsupport::RecordedRequest> matching;
    for (const auto& request : server.requestsTo(path)) {
      if (request.method == method) matching.push_back(request);
    }
    return matching;
  }

  // Handlers run on the server's threads, so a test takes this before it looks at the recorded
  // keys or the points. It must not be held while waiting for the page, because the handlers need
  // it to answer.
  std::mutex mutex;
  std::map<int, json> contacts{{1, {{"id", 1}, {"customer", 7}, {"name", "Joe Banda"}, {"relationship", "spouse"}, {"phone", "0888111222"},
                                    {"is_emergency_contact", true}}}};
  json addresses = json::array();
  // The idempotency keys of the grants already credited. A key found here earns no further points.
  std::set<std::string> grants;
  std::map<std::string, std::set<std::string>> added;  // the keys of the notes and interactions recorded
  // Per write ("add_note", "add_points", ...): the status and body the server answers once it recorded it.
  std::map<std::string, std::pair<int, json>> oddAnswers;
  // The starting total that the tests count from: grants of 7 and 3 end at 110, and a single grant
  // of 5 ends at 105.
  int points = 100;
  int nextId = 10;
  int refuseContacts = 0;
  int refuseNotes = 0;
  std::shared_ptr<testsupport::LosingTransport> losing;
};

// The element that holds the keyboard focus lies under the one `finder` names.
bool focusIsInside(ui::testing::Tester& tester, const ui::testing::Finder& finder) {
  const ui::FocusNode* focused = tester.focused();
  if (!focused || !focused->element()) return false;
  const ui::Element* target = &tester.one(finder);
  for (const ui::Element* at = focused->element(); at; at = at->parent()) {
    if (at == target) return true;
  }
  return false;
}

TEST_F(CustomerDetailsTest, TheFirstTabReachesTheBackButtonNotDelete) {
  ASSERT_TRUE(waitFor(find::text("Ann Banda"))) << shownTexts();
  tester.sendKey(ui::keys::tab);
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(focusIsInside(tester, find::key("customer-details-back")));
  // The second check matters because Tab followed by Enter must not start a deletion.
  EXPECT_FALSE(focusIsInside(tester, find::key("customer-details-delete")));
}

TEST_F(CustomerDetailsTest, ContactsAreAddedEditedAndRemovedAndTheEditAddressReturnsToThePage) {
  ASSERT_TRUE(waitFor(find::text("Ann Banda"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("VIP")));
  press("customer-section-tab-contacts");
  ASSERT_TRUE(waitFor(find::text("Joe Banda"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Spouse")));
  EXPECT_TRUE(tester.exists(find::text("Emergency")));

  // Neither phone nor e-mail: the rule shows before any field check, and nothing is sent.
  press("customer-contacts-add");
  ASSERT_TRUE(waitFor(find::key("customer-contact-name")));
  press("customer-contact-save");
  ASSERT_TRUE(waitFor(find::text("Provide at least a phone number or an email.")));
  // The rule about phone or e-mail comes before the checks of single fields, so the missing name
  // is not reported yet.
  EXPECT_FALSE(tester.exists(find::text("Contact name is required")));
  // A phone alone satisfies that rule, and the next save gets as far as the name.
  type("customer-contact-phone", "+265 (999) 123-456");
  press("customer-contact-save");
  ASSERT_TRUE(waitFor(find::text("Contact name is required")));
  type("customer-contact-name", "  Mary Phiri ");
  type("customer-contact-email", "Mary@Example.COM");
  press("customer-contact-save");
  ASSERT_TRUE(waitFor(find::text("Contact added successfully"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("customer-contact-10")));
  const auto posts = sent("POST", "/api/customers/customers/7/contacts/");
  ASSERT_EQ(posts.size(), 1u);
  // The body holds the cleaned values, not what was typed. The relationship that nobody chose goes
  // out as "other".
  EXPECT_EQ(json::parse(posts[0].body), (json{{"name", "Mary Phiri"}, {"relationship", "other"}, {"phone", "+265999123456"},
                                              {"email", "mary@example.com"}, {"is_emergency_contact", false}, {"notes", ""}}));

  // An edit sends the whole form to the contact's own address.
  press("customer-contact-menu-1");
  // The text "Edit" can match more than one element, so the last match is taken, which is the
  // entry of the menu just opened.
  press(find::text("Edit").last());
  ASSERT_TRUE(waitFor(find::text("Edit Contact")));
  type("customer-contact-name", "Joseph Banda");
  press("customer-contact-save");
  ASSERT_TRUE(waitFor(find::text("Contact updated successfully"))) << shownTexts();
  EXPECT_TRUE(waitFor(find::text("Joseph Banda")));
  const auto patches = sent("PATCH", "/api/customers/contacts/1/");
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(json::parse(patches[0].body)["name"], "Joseph Banda");
  // The relationship was not touched and is sent all the same, so the form must have been filled
  // from the stored contact first.
  EXPECT_EQ(json::parse(patches[0].body)["relationship"], "spouse");

  // Removing: Cancel sends nothing, Delete removes it.
  press("customer-contact-menu-1");
  press(find::text("Delete").last());
  ASSERT_TRUE(waitFor(find::text("Remove this contact from the customer profile?")));
  press("customer-contact-delete-cancel");
  // The dialog was opened and cancelled, and the server must not have heard of it. The one DELETE
  // counted at the end therefore belongs to the confirmed removal.
  EXPECT_TRUE(sent("DELETE", "/api/customers/contacts/1/").empty());
  press("customer-contact-menu-1");
  press(find::text("Delete").last());
  press("customer-contact-delete-confirm");
  ASSERT_TRUE(waitFor(find::text("Contact deleted")));
  // The notice may come before the list is up to date, so the row's disappearance is waited for
  // separately.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Joseph Banda")); })) << shownTexts();
  EXPECT_EQ(sent("DELETE", "/api/customers/contacts/1/").size(), 1u);

  // The form's own address opens over the page and, cancelled, comes back to it.
  async::spawn(appRouter->push("/customers/7/edit"), "edit");
  ASSERT_TRUE(waitFor(find::key("customer-form-cancel"))) << shownTexts();
  press("customer-form-cancel");
  // Leaving the form has to restore the address as well as the page, so the router's location is
  // compared.
  ASSERT_TRUE(pumpUntil([&] { return appRouter->location() == "/customers/7"; })) << appRouter->location();
  EXPECT_TRUE(waitFor(find::text("Customer Details")));
}

TEST_F(CustomerDetailsTest, ARefusedContactsReadShowsItsErrorAndRetriesAndAnAddressNeedsItsDistrict) {
  // Set before the first wait, so the refusal is in place whenever the page first reads the
  // contacts.
  refuseContacts = 1;
  ASSERT_TRUE(waitFor(find::text("Ann Banda")));
  press("customer-section-tab-contacts");
  ASSERT_TRUE(waitFor(find::text("Error loading contacts: The directory is down."))) << shownTexts();
  // An empty state here would tell the user that the customer has no contacts, when the page
  // simply does not know.
  EXPECT_FALSE(tester.exists(find::text("No Contacts")));
  press("customer-contacts-retry");
  ASSERT_TRUE(waitFor(find::text("Joe Banda"))) << shownTexts();

  // A business without a country: the address form starts on Malawi, whose district is required and
  // which has no postal code.
  press("customer-section-tab-addresses");
  ASSERT_TRUE(waitFor(find::text("No Addresses")));
  press("customer-addresses-add");
  ASSERT_TRUE(waitFor(find::key("customer-address-line1")));
  EXPECT_TRUE(tester.exists(find::key("customer-address-state")));
  EXPECT_FALSE(tester.exists(find::key("customer-address-postal")));
  type("customer-address-line1", "Area 47");
  type("customer-address-city", "Lilongwe");
  press("customer-address-save");
  ASSERT_TRUE(waitFor(find::text("District is required"))) << shownTexts();
  // A failed check must stop the form before it sends anything. The single POST found below is
  // then the corrected one.
  EXPECT_TRUE(sent("POST", "/api/customers/customers/7/addresses/").empty());
  type("customer-address-state", "Lilongwe");
  press("customer-address-save");
  ASSERT_TRUE(waitFor(find::text("Address added successfully"))) << shownTexts();
  const auto posts = sent("POST", "/api/customers/customers/7/addresses/");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(json::parse(posts[0].body), (json{{"address_line1", "Area 47"}, {"address_line2", ""}, {"city", "Lilongwe"},
                                              {"state", "Lilongwe"}, {"country", "MW"}, {"postal_code", ""},
                                              {"address_type", "both"}, {"is_default", false}, {"notes", ""}}));
  // The first record created in this test takes id 10. The row appearing shows that the page lists
  // the new address without being reopened.
  EXPECT_TRUE(waitFor(find::key("customer-address-10"))) << shownTexts();
}

TEST_F(CustomerDetailsTest, PointsWhoseAnswerWasLostAreSentAgainUnderTheSameKeyAndCreditedOnce) {
  ASSERT_TRUE(waitFor(find::text("Ann Banda")));
  // An ASSERT that fails inside this lambda ends only the lambda, and the waits that follow each
  // call catch a dialog that never opened.
  auto grant = [&](const std::string& points) {
    press("customer-details-menu");
    press(find::text("Add Points"));
    ASSERT_TRUE(waitFor(find::key("customer-points-field")));
    type("customer-points-field", points);
    press("customer-points-add");
  };
  // The dialog stays with what was typed and says the grant may have been made; pressed again, it goes
  // under the same key.
  losing->losesNext = 1;
  grant("7");
  ASSERT_TRUE(waitFor(find::textContaining("may have been recorded").inside(find::key("customer-points-error")))) << shownTexts();
  // The page cannot know that the grant failed, so it must not say so: a user who believes it
  // might grant the points twice.
  EXPECT_FALSE(tester.exists(find::textContaining("Failed")));
  press("customer-points-add");
  ASSERT_TRUE(waitFor(find::text("Added 7 points"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("customer-points-field")));
  const auto posts = sent("POST", "/api/customers/customers/7/add_points/");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_FALSE(posts[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(posts[1].header("X-Idempotency-Key"), posts[0].header("X-Idempotency-Key"));
  {
    // The lock lives in its own block because the next grant needs the handler to take the same
    // mutex. Two POSTs of 7 points under one key make 107, not 114.
    std::lock_guard lock(mutex);
    EXPECT_EQ(points, 107);
  }
  // A new grant after the answer came is a new credit under a new key.
  grant("3");
  ASSERT_TRUE(pumpUntil([&] { return sent("POST", "/api/customers/customers/7/add_points/").size() == 3; }));
  ASSERT_TRUE(waitFor(find::text("Added 3 points")));
  // The key belongs to one intended grant and not to the page. Reusing it after a success would
  // make the server swallow the next grant: the total would stay at 107 instead of reaching 110.
  EXPECT_NE(sent("POST", "/api/customers/customers/7/add_points/")[2].header("X-Idempotency-Key"), posts[0].header("X-Idempotency-Key"));
  std::lock_guard lock(mutex);
  EXPECT_EQ(points, 110);
}

// A note or an interaction whose outcome is unknown (a time-out, a 503, a dropped connection) keeps its dialog
// and what was typed, says it may have been recorded and reads the list again; pressed again it goes under
// the same key and the server holds one.
TEST_F(CustomerDetailsTest, ANoteOrInteractionWhoseOutcomeIsUnknownKeepsItsDialogAndIsAddedOnce) {
  ASSERT_TRUE(waitFor(find::text("Ann Banda")));
  // One write and one way for its answer to go missing. The outcome holds a pointer to the member
  // of the losing transport that has to be set, so the loop can bring about any of them with the
  // same line.
  struct Case {
    const char* menu;
    const char* kind;  // the dialog's keys, "customer-<kind>-..."
    const char* field;
    const char* path;
    const char* reread;
    const char* tab;  // the section that lists it
    testsupport::UnknownOutcome outcome;
  };
  // Notes go through three outcomes and interactions through one, and the same steps run for both
  // dialogs.
  const std::vector<Case> cases{
      {"Add Note", "note", "customer-note-content", "add_note", "/api/customers/customers/7/notes/", "notes", testsupport::kUnknownOutcomes[0]},
      {"Add Note", "note", "customer-note-content", "add_note", "/api/customers/customers/7/notes/", "notes", testsupport::kUnknownOutcomes[1]},
      {"Add Note", "note", "customer-note-content", "add_note", "/api/customers/customers/7/notes/", "notes", testsupport::kUnknownOutcomes[2]},
      {"Add Interaction", "interaction", "customer-interaction-notes", "add_interaction", "/api/customers/customers/7/interactions/",
       "interactions", testsupport::kUnknownOutcomes[1]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " after a " + c.outcome.name);
    const std::string path = std::string("/api/customers/customers/7/") + c.path + "/";
    const std::string text = std::string("Called about the order, ") + c.outcome.name;
    const std::string error = std::string("customer-") + c.kind + "-error";
    // The section that lists the entry is opened first, so it is on screen when the page should
    // read it again.
    press(std::string("customer-section-tab-") + c.tab);
    std::size_t keys = 0;
    {
      std::lock_guard lock(mutex);
      // Earlier cases leave their keys behind, so the count is taken afresh for each one: the
      // second note starts from 1 and must end at 2.
      keys = added[c.path].size();
    }
    press("customer-details-menu");
    press(find::text(c.menu));
    ASSERT_TRUE(waitFor(find::key(c.field))) << shownTexts();
    type(c.field, text);
    // The POSTs and the list reads are counted before the add is pressed, so what comes later can
    // be told from the traffic of earlier cases and of opening the section.
    const std::size_t posts = sent("POST", path).size();
    const std::size_t reads = server.requestsTo(c.reread).size();
    (*losing).*(c.outcome.next) = 1;
    press(std::string("customer-") + c.kind + "-add");
    ASSERT_TRUE(waitFor(find::textContaining("may have been recorded").inside(find::key(error)))) << shownTexts();
    EXPECT_FALSE(tester.exists(find::textContaining("Failed")));
    // The text must survive the failure, because pressing add again has to send the same entry.
    EXPECT_EQ(std::string(tester.one(find::type<ui::EditableText>().inside(find::key(c.field))).textContent()), text);
    EXPECT_TRUE(pumpUntil([&] { return server.requestsTo(c.reread).size() > reads; })) << "the list was not read again";
    ASSERT_NO_FATAL_FAILURE(addAgainUnderTheSameKey(c.kind, c.field, path, posts));
    std::lock_guard lock(mutex);
    // The server received two POSTs for this entry, but both carried one key, so the set has grown
    // by one.
    EXPECT_EQ(added[c.path].size(), keys + 1) << "the server holds more than one of it";
  }
}

// A write the server recorded whose answer is a success without the record asked for (another status, a body
// that is no object) may have been recorded: the dialog keeps what was typed and says so, and pressed again
// it goes under the same key, so the server holds one.
TEST_F(CustomerDetailsTest, AWriteTheServerTookWithoutItsRecordSaysItMayHaveBeenRecordedAndIsMadeOnce) {
  ASSERT_TRUE(waitFor(find::text("Ann Banda")));
  struct Case {
    const char* name;
    const char* menu;
    const char* kind;  // the dialog's keys, "customer-<kind>-..."
    const char* field;
    const char* typed;
    const char* path;
    int status;
    json body;
  };
  // A note is normally answered with 201 and an object, and points with 200. Each case departs
  // from that in one respect: a body that is text, a 200 for a note, a 201 for points.
  const std::vector<Case> cases{
      {"a note answered with text", "Add Note", "note", "customer-note-content", "Prefers calls", "add_note", 201, "Noted"},
      {"a note answered 200", "Add Note", "note", "customer-note-content", "Prefers e-mail", "add_note", 200,
       {{"id", 31}, {"content", "Prefers e-mail"}}},
      {"points answered 201", "Add Points", "points", "customer-points-field", "5", "add_points", 201, {{"status", "ok"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string("/api/customers/customers/7/") + c.path + "/";
    const std::string error = std::string("customer-") + c.kind + "-error";
    const std::size_t posts = sent("POST", path).size();
    {
      std::lock_guard lock(mutex);
      // Put in place before the add is pressed. The handler still records the write and then gives
      // this answer in place of its usual one.
      oddAnswers[c.path] = {c.status, c.body};
    }
    press("customer-details-menu");
    press(find::text(c.menu));
    ASSERT_TRUE(waitFor(find::key(c.field))) << shownTexts();
    type(c.field, c.typed);
    press(std::string("customer-") + c.kind + "-add");
    ASSERT_TRUE(waitFor(find::textContaining("may have been recorded").inside(find::key(error)))) << shownTexts();
    EXPECT_FALSE(tester.exists(find::textContaining("Failed")));
    // The odd answer must not surface as a vague error either, as that too would hide that the
    // write may stand.
    EXPECT_FALSE(tester.exists(find::textContaining("unknown error")));
    EXPECT_EQ(std::string(tester.one(find::type<ui::EditableText>().inside(find::key(c.field))).textContent()), c.typed);
    {
      std::lock_guard lock(mutex);
      // The usual answer is restored before the second press. Otherwise the repeat would end in
      // the same doubt and the dialog would never close.
      oddAnswers.erase(c.path);
    }
    ASSERT_NO_FATAL_FAILURE(addAgainUnderTheSameKey(c.kind, c.field, path, posts));
  }
  std::lock_guard lock(mutex);
  // Two of the cases are notes, each sent twice under its own key: four POSTs, two notes. The
  // points were sent twice as well and credited once, from 100 to 105.
  EXPECT_EQ(added["add_note"].size(), 2u) << "the server holds more notes than were typed";
  EXPECT_EQ(points, 105);
}

TEST_F(CustomerDetailsTest, ABlacklistNeedsAReasonAndReadsTheCustomerAgain) {
  std::size_t reads = 0;
  ASSERT_NO_FATAL_FAILURE(openBlacklist(reads));
  // Spaces alone count as no reason. The single POST counted below shows that this attempt was not
  // sent.
  type("customer-blacklist-reason", "   ");
  press("customer-blacklist-confirm");
  // Said at the field, inside the dialog (the page's messages lie under it).
  ASSERT_TRUE(waitFor(find::text("Please provide a reason").inside(find::key("customer-blacklist-reason"))));
  EXPECT_TRUE(tester.exists(find::text("Blacklist Customer")));
  type("customer-blacklist-reason", " Cheques bounced ");
  press("customer-blacklist-confirm");
  ASSERT_TRUE(waitFor(find::text("Customer blacklisted"))) << shownTexts();
  const auto posts = sent("POST", "/api/customers/customers/7/blacklist/");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(json::parse(posts[0].body), (json{{"reason", "Cheques bounced"}}));
  // The customer's record is the server's to change, so the page has to read it again instead of
  // assuming the new state.
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/customers/customers/7/").size() > reads; }));
}

TEST_F(CustomerDetailsTest, ABlacklistWhoseOutcomeIsUnknownSaysItMayHaveBeenRecordedAndReadsTheCustomerAgain) {
  // All outcomes run on one page, one after the other, so each pass counts its reads anew when it
  // opens the dialog.
  for (const testsupport::UnknownOutcome& outcome : testsupport::kUnknownOutcomes) {
    SCOPED_TRACE(outcome.name);
    std::size_t reads = 0;
    ASSERT_NO_FATAL_FAILURE(openBlacklist(reads));
    type("customer-blacklist-reason", "Cheques bounced");
    (*losing).*outcome.next = 1;
    press("customer-blacklist-confirm");
    ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
    EXPECT_FALSE(tester.exists(find::text("Operation failed")));
    EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/customers/customers/7/").size() > reads; }))
        << "the customer was not read again";
    // The notice has to be gone before the next pass, or that pass would find the old message and
    // succeed without a new one.
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("It may have been recorded - check the list before trying again")); }));
  }
}

TEST_F(CustomerDetailsTest, TheOverviewShowsTheCrmCardAndTheActivityListsShowTheirCardsOrTheirFailure) {
  ASSERT_TRUE(waitFor(find::text("Ann Banda")));
  ASSERT_TRUE(waitFor(find::key("customer-crm-card"))) << shownTexts();
  // One purchase takes the singular, and the amount that came as the string "2500.5" is shown as
  // money with two decimals.
  EXPECT_TRUE(tester.exists(find::text("1 purchase · MK 2,500.50 spent")));
  EXPECT_TRUE(tester.exists(find::text("Lapsed buyers")));
  EXPECT_TRUE(tester.exists(find::key("customer-crm-groups-none")));
  EXPECT_TRUE(tester.exists(find::text("Identification")));
  EXPECT_FALSE(tester.exists(find::text("Tags")));

  // A refused notes read is an error with a retry, not "No Notes".
  refuseNotes = 1;
  press("customer-section-tab-notes");
  ASSERT_TRUE(waitFor(find::text("Error loading notes: You may not read notes."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("No Notes")));
  press("customer-notes-retry");
  ASSERT_TRUE(waitFor(find::text("Allergic to nuts"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Alert/Warning")));
  EXPECT_TRUE(tester.exists(find::text("5 Mar 2026 09:07")));
  EXPECT_TRUE(tester.exists(find::key("customer-note-private-1")));
  // The second note is public and names no author, so it must show neither the private mark nor an
  // author line, not even an empty one.
  EXPECT_FALSE(tester.exists(find::key("customer-note-private-2")));
  EXPECT_TRUE(tester.exists(find::text("By: Grace")));
  EXPECT_FALSE(tester.exists(find::key("customer-note-author-2")));

  press("customer-section-tab-interactions");
  ASSERT_TRUE(waitFor(find::text("No interactions have been recorded for this customer"))) << shownTexts();

  press("customer-section-tab-loyalty");
  ASSERT_TRUE(waitFor(find::text("Redeemed at till"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("-30 pts")));
  EXPECT_TRUE(tester.exists(find::text("+20 pts")));
}

// Reruns the fixture with the right to view and nothing more. The handlers check no rights, so
// whatever is absent was withheld by the page itself.
class CustomerDetailsViewerTest : public CustomerDetailsTest {
 protected:
  CustomerDetailsViewerTest() : CustomerDetailsTest({"view_customer"}) {}
};

// Waits for "Add Note" before checking that other entries are absent, since they would also be
// absent from a menu that had not opened yet.
TEST_F(CustomerDetailsViewerTest, WithoutTheRightsTheBarHasNoEditOrDeleteAndTheMenuOnlyNotesAndInteractions) {
  ASSERT_TRUE(waitFor(find::text("Ann Banda")));
  EXPECT_FALSE(tester.exists(find::key("customer-details-edit")));
  EXPECT_FALSE(tester.exists(find::key("customer-details-delete")));
  press("customer-details-menu");
  ASSERT_TRUE(waitFor(find::text("Add Note")));
  EXPECT_TRUE(tester.exists(find::text("Add Interaction")));
  EXPECT_FALSE(tester.exists(find::text("Add Points")));
  EXPECT_FALSE(tester.exists(find::text("Blacklist")));
  // Without a segment or group view right the overview has no CRM card and never asks for it.
  EXPECT_TRUE(tester.exists(find::text("Personal Information")));
  EXPECT_FALSE(tester.exists(find::key("customer-crm-card")));
  // The server would have answered this request, so an empty record shows that the page checks the
  // right before asking and does not merely hide the card.
  EXPECT_TRUE(server.requestsTo("/api/customers/customers/7/crm/").empty());
}

}  // namespace
