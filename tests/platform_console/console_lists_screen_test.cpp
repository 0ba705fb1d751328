// The console's businesses list, business page and users list on the headless tester over the route table
// and the loopback server: a switch-off asks first and never reaches the operator's own account, a
// permanent deletion goes out once and only after the exact value is typed, the group dialog's ticks are
// what is sent, and the business page's domain and configuration actions send what the server expects.

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "console_frame_test.hpp"

namespace console_lists_screen_test {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using namespace std::chrono_literals;

// Builds the Acme record that the list, the business page and the switch-off answer share;
// `active` sets just `is_active`. The extra braces around `domains` make it an array holding one
// object rather than an object.
json acme(bool active = true) {
  return {{"id", 1}, {"name", "acme"}, {"business_name", "Acme Bakery"}, {"schema_name", "acme"}, {"is_active", active},
          {"email", "hello@acme.test"}, {"max_users", 10}, {"max_products", 500}, {"max_registers", 2},
          {"domains", {{{"domain", "shop.acme.test"}, {"is_primary", true}, {"is_active", true}}}}};
}

// Answers the console's reads from fixed data and records its writes. The data never changes after
// a write, so Acme stays listed as active even after a switch-off or a deletion, and a test can
// act on the same row again.
class ConsoleListsTest : public ConsoleFrameTest {
 protected:
  // Signing in comes first because the stored user must be there before a test opens a page.
  // Handlers that ask `answeredAsScripted` can be made to fail by a test; the others give the same
  // answer to each request.
  ConsoleListsTest() {
    signIn(true);
    server.get("/api/tenants/platform-notifications/", [](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, {{"results", json::array()}, {"unread_count", 0}});
    });
    // User 1 has the id of the signed-in operator, so its row is the operator's own account. User
    // 5 is the one the tests change, and belongs to group 9, which the groups answer does not
    // offer. The business page test also finds Sam Staff through this answer.
    server.get("/api/tenants/platform-users/", [](const httplib::Request&, httplib::Response& response) {
      const json users = json::array(
          {{{"id", 1}, {"email", "root@example.com"}, {"name", "Root Admin"}, {"is_active", true}, {"is_superuser", true}},
           {{"id", 5}, {"email", "sam@shop.test"}, {"name", "Sam Staff"}, {"is_active", true},
            {"groups", {{{"id", 4}, {"name", "Support"}}, {{"id", 9}, {"name", "Retired"}}}},
            {"tenants", {{{"id", 1}, {"business_name", "Acme Bakery"}}}}}});
      answer(response, 200, {{"count", 2}, {"next", nullptr}, {"results", users}});
    });
    // Offers groups 4 and 6. Leaving out 9, which user 5 already has, lets the groups test show
    // that saving does not drop a membership the dialog cannot display.
    server.get("/api/tenants/platform-groups/", [](const httplib::Request&, httplib::Response& response) {
      const json groups = json::array({{{"id", 4}, {"name", "Support"}}, {{"id", 6}, {"name", "Billing"}}});
      answer(response, 200, {{"count", 2}, {"next", nullptr}, {"results", groups}});
    });
    // The two objects in `results` become a JSON array, since neither is a name and value pair.
    // Each read gives both businesses, whatever was written before it.
    server.get("/api/tenants/", [](const httplib::Request&, httplib::Response& response) {
      const json blue{{"id", 2}, {"name", "blue"}, {"business_name", "Blue Hardware"}, {"schema_name", "blue_hw"}};
      answer(response, 200, {{"count", 2}, {"next", nullptr}, {"results", {acme(), blue}}});
    });
    server.get("/api/tenants/1/", [](const httplib::Request&, httplib::Response& response) { answer(response, 200, acme()); });
    // The shapes matter: `currencies` is an array of three, shown as "3 records", and `branding`
    // an object with two keys, shown as "2 fields".
    server.get("/api/tenants/1/full_config/", [](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, {{"currencies", {1, 2, 3}}, {"branding", {{"a", 1}, {"b", 2}}}});
    });
    // A scripted answer wins; once none is left, the write succeeds with the record switched off.
    // The list's own answer is not touched by this.
    server.post("/api/tenants/1/deactivate/", [this](const httplib::Request& request, httplib::Response& response) {
      if (!answeredAsScripted(request, response)) answer(response, 200, acme(false));
    });
    server.del("/api/tenants/1/force-delete/", [this](const httplib::Request& request, httplib::Response& response) {
      if (!answeredAsScripted(request, response)) answer(response, 200, {{"message", "Deleted acme"}});
    });
    server.post("/api/tenants/1/add_domain/", [this](const httplib::Request& request, httplib::Response& response) {
      if (!answeredAsScripted(request, response)) answer(response, 201, {{"domain", "new.acme.test"}});
    });
    server.del("/api/tenants/1/remove_domain/", [](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, json::object());
    });
    server.post("/api/tenants/1/initialize_configs/", [](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, json::object());
    });
    server.post("/api/tenants/platform-users/5/deactivate/", [this](const httplib::Request& request, httplib::Response& response) {
      if (!answeredAsScripted(request, response)) answer(response, 200, {{"id", 5}});
    });
    server.patch("/api/tenants/platform-users/5/groups/", [](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, {{"id", 5}});
    });
    server.del("/api/tenants/platform-users/5/force-delete/", [](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, {{"message", "User gone"}});
    });
  }

  // The answers the next writes to a path get, in turn (then their usual answer).
  std::mutex answersMutex;
  // Keyed by path alone, so writes of different methods to one path would share a queue. The
  // server runs its handlers on its own threads while the test runs on another, so each access
  // holds `answersMutex`.
  std::map<std::string, std::deque<std::pair<int, json>>> scriptedAnswers;
  // Replaces whatever was still waiting for the path instead of adding to it. Call it before the
  // write it is meant for.
  void script(const std::string& path, std::deque<std::pair<int, json>> answers) {
    std::lock_guard lock(answersMutex);
    scriptedAnswers[path] = std::move(answers);
  }
  // Takes the next scripted answer for the request's path. With 502 and 400 queued, the first
  // write gets 502, the second 400, and from the third on this returns false with the response
  // untouched, so the caller must then answer itself. A path never scripted gets an empty queue
  // here and also returns false.
  bool answeredAsScripted(const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(answersMutex);
    auto& waiting = scriptedAnswers[request.path];
    if (waiting.empty()) return false;
    answer(response, waiting.front().first, waiting.front().second);
    waiting.pop_front();
    return true;
  }

  // Compact: each row a card, the whole page in view.
  void open(const std::string& location) {
    // The size is set before the router starts, so the page is laid out for this window from its
    // first frame. This `open` hides the base one, hence the qualified call below.
    tester.setWindowSize({1100, 4000});
    ConsoleFrameTest::open(location);
  }
  // Types `typed` into the deletion question and presses its confirm button.
  void typeAndConfirm(const std::string& typed) {
    // The question must already be open. Deleting a business, deleting a user and removing a
    // domain all use these same two keys, so one helper serves them all. The text replaces what
    // was typed before, which lets a test try a wrong value and then the right one.
    tester.enterText(find::key("platform-force-delete-field"), typed);
    tester.tap(find::key("platform-force-delete-confirm"));
    pumpFor(300ms);
  }
  // Opens a row's menu and taps an entry by its visible text. A failed ASSERT in here leaves this
  // helper but not the test that called it, so callers go on to check for themselves that the
  // expected question or message appeared.
  void choose(const std::string& menu, const std::string& entry) {
    tester.tap(find::key(menu));
    ASSERT_TRUE(waitFor(find::text(entry))) << shownTexts();
    tester.tap(find::text(entry));
    pumpFor(200ms);
  }
};

// Goes through one row in order: switch-off declined, switch-off confirmed, deletion with a wrong
// value, deletion with the right one, then the other row's details.
TEST_F(ConsoleListsTest, ABusinessIsSwitchedOffAfterAQuestionAndDeletedOnlyForItsExactSchemaName) {
  open("/system/platform/tenants");
  ASSERT_TRUE(waitFor(find::text("Acme Bakery"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Registered businesses")));
  // Put together from the record's `max_users`, `max_products` and `max_registers`: 10, 500 and 2.
  EXPECT_TRUE(tester.exists(find::text("10 users / 500 products / 2 tills")));

  choose("platform-tenant-menu-1", "Deactivate business");
  ASSERT_TRUE(waitFor(find::textContaining("\"Acme Bakery\" (acme)"))) << shownTexts();
  tester.tap(find::key("platform-tenant-deactivate-keep"));
  pumpFor(300ms);
  // Answering "keep" must send nothing. This also makes the count of one after the second round
  // belong to the confirmed press alone.
  EXPECT_TRUE(sent("POST", "/api/tenants/1/deactivate/").empty());
  choose("platform-tenant-menu-1", "Deactivate business");
  ASSERT_TRUE(waitFor(find::key("platform-tenant-deactivate-confirm")));
  tester.tap(find::key("platform-tenant-deactivate-confirm"));
  ASSERT_TRUE(waitFor(find::text("Business deactivated."))) << shownTexts();
  EXPECT_EQ(sent("POST", "/api/tenants/1/deactivate/").size(), 1u);

  ASSERT_TRUE(waitFor(find::key("platform-tenant-menu-1")));
  choose("platform-tenant-menu-1", "Permanently delete");
  ASSERT_TRUE(waitFor(find::key("platform-force-delete-field"))) << shownTexts();
  // Letter case counts: "ACME" is not "acme", so the question stays open with its message and the
  // next value can be typed straight into it.
  typeAndConfirm("ACME");
  EXPECT_TRUE(tester.exists(find::text("The confirmation value does not match.")));
  // Spaces around the value are trimmed before it is compared and sent, so "  acme " passes and
  // the body carries "acme".
  typeAndConfirm("  acme ");
  ASSERT_TRUE(waitFor(find::text("Deleted acme"))) << shownTexts();
  const auto deletes = sent("DELETE", "/api/tenants/1/force-delete/");
  // A count of one covers both attempts: the mismatched value sent no request.
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(json::parse(deletes[0].body), (json{{"confirm_schema_name", "acme"}}));

  ASSERT_TRUE(waitFor(find::key("platform-tenant-details-2"))) << shownTexts();
  tester.tap(find::key("platform-tenant-details-2"));
  // The details button is checked by the route alone, which must carry the id of the row pressed,
  // 2 and not 1.
  EXPECT_TRUE(pumpUntil([&] { return appRouter->location() == "/system/platform/tenants/2"; })) << appRouter->location();
}

TEST_F(ConsoleListsTest, TheOperatorCannotSwitchItselfOffAndAUsersGroupsAndDeletionSendWhatWasChosen) {
  open("/system/platform/users");
  ASSERT_TRUE(waitFor(find::text("sam@shop.test"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Support, Retired")));

  // Row 1 is the signed-in operator. The refusal comes in place of the question, so there is no
  // confirm button to press and no request is sent.
  choose("platform-user-menu-1", "Deactivate");
  EXPECT_TRUE(waitFor(find::text("You cannot deactivate your own account."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("platform-user-deactivate-confirm")));
  EXPECT_TRUE(sent("POST", "/api/tenants/platform-users/1/deactivate/").empty());

  choose("platform-user-menu-5", "Deactivate");
  ASSERT_TRUE(waitFor(find::textContaining("Sam Staff (sam@shop.test)"))) << shownTexts();
  tester.tap(find::key("platform-user-deactivate-confirm"));
  ASSERT_TRUE(waitFor(find::text("User deactivated."))) << shownTexts();
  EXPECT_EQ(sent("POST", "/api/tenants/platform-users/5/deactivate/").size(), 1u);

  // The group not offered (9) stays chosen; untick 4, tick 6.
  ASSERT_TRUE(waitFor(find::key("platform-user-menu-5")));
  choose("platform-user-menu-5", "Assign groups");
  ASSERT_TRUE(waitFor(find::text("Groups - Sam Staff"))) << shownTexts();
  tester.tap(find::key("platform-group-4"));
  tester.tap(find::key("platform-group-6"));
  tester.tap(find::key("platform-groups-save"));
  ASSERT_TRUE(waitFor(find::text("User groups updated."))) << shownTexts();
  const auto patches = sent("PATCH", "/api/tenants/platform-users/5/groups/");
  ASSERT_EQ(patches.size(), 1u);
  // JSON arrays compare in order, so [6, 9] passes and [9, 6] would fail. The set starts as 4 and
  // 9, loses 4 and gains 6; the whole resulting set is sent, not the changes.
  EXPECT_EQ(json::parse(patches[0].body), (json{{"group_ids", {6, 9}}}));

  ASSERT_TRUE(waitFor(find::key("platform-user-menu-5")));
  choose("platform-user-menu-5", "Permanently delete");
  ASSERT_TRUE(waitFor(find::key("platform-force-delete-field"))) << shownTexts();
  // The email is compared with its letter case as well, so this sends nothing; the next attempt
  // differs by surrounding spaces alone, which are trimmed.
  typeAndConfirm("SAM@shop.test");
  EXPECT_TRUE(sent("DELETE", "/api/tenants/platform-users/5/force-delete/").empty());
  typeAndConfirm(" sam@shop.test ");
  ASSERT_TRUE(waitFor(find::text("User gone"))) << shownTexts();
  const auto deletes = sent("DELETE", "/api/tenants/platform-users/5/force-delete/");
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(json::parse(deletes[0].body), (json{{"confirm_email", "sam@shop.test"}}));
}

// Sets two failures side by side: after a 502 the outcome is unknown, so the page warns and reads
// the list again, while a 400 is a definite refusal whose own text is shown.
TEST_F(ConsoleListsTest, AUserWriteAnswered502SaysItMayHaveBeenRecordedAndReadsTheListAgainWhileARefusalSaysItsText) {
  script("/api/tenants/platform-users/5/deactivate/",
         {{502, {{"detail", "Bad gateway"}}}, {400, {{"detail", "User is already inactive"}}}});
  open("/system/platform/users");
  ASSERT_TRUE(waitFor(find::text("sam@shop.test"))) << shownTexts();
  // Counted once the first list is on screen, so any read above this number was made after the
  // write.
  const std::size_t reads = sent("GET", "/api/tenants/platform-users/").size();

  choose("platform-user-menu-5", "Deactivate");
  ASSERT_TRUE(waitFor(find::key("platform-user-deactivate-confirm"))) << shownTexts();
  tester.tap(find::key("platform-user-deactivate-confirm"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  // The gateway's own wording says nothing about whether the write took effect, so it must not
  // reach the operator.
  EXPECT_FALSE(tester.exists(find::textContaining("Bad gateway")));
  ASSERT_TRUE(pumpUntil([&] { return sent("GET", "/api/tenants/platform-users/").size() > reads; }));

  ASSERT_TRUE(waitFor(find::key("platform-user-menu-5")));
  choose("platform-user-menu-5", "Deactivate");
  ASSERT_TRUE(waitFor(find::key("platform-user-deactivate-confirm"))) << shownTexts();
  tester.tap(find::key("platform-user-deactivate-confirm"));
  ASSERT_TRUE(waitFor(find::textContaining("User is already inactive"))) << shownTexts();
  // One request for each confirmed press: the 502 did not make the program send the write again by
  // itself.
  EXPECT_EQ(sent("POST", "/api/tenants/platform-users/5/deactivate/").size(), 2u);
}

// A business switched off or deleted whose answer is a 502 may have been changed: the list, and the business
// page, say so and read what the server holds; a refusal says its text and reads nothing.
TEST_F(ConsoleListsTest, ABusinessWriteAnswered502SaysItMayHaveBeenRecordedAndReadsThePageAgain) {
  const json badGateway{{"detail", "Bad gateway"}};
  script("/api/tenants/1/deactivate/", {{502, badGateway}, {400, {{"detail", "Business is already inactive"}}}});
  // Two 502s for one path: the first answers the deletion from the list, the second the deletion
  // from the business page.
  script("/api/tenants/1/force-delete/", {{502, badGateway}, {502, badGateway}});
  auto deactivate = [&] {
    choose("platform-tenant-menu-1", "Deactivate business");
    ASSERT_TRUE(waitFor(find::key("platform-tenant-deactivate-confirm"))) << shownTexts();
    tester.tap(find::key("platform-tenant-deactivate-confirm"));
  };
  // Waits for the warning to appear and then to go. Without the second wait, the next call could
  // match the message left by the previous write. The time it takes also lets the repeated read
  // reach the server, as the counts that follow are compared without waiting.
  auto mayHaveBeenRecorded = [&] {
    ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
    EXPECT_FALSE(tester.exists(find::textContaining("Bad gateway")));
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("It may have been recorded - check the list before trying again")); }));
  };
  open("/system/platform/tenants");
  ASSERT_TRUE(waitFor(find::text("Acme Bakery"))) << shownTexts();

  std::size_t reads = sent("GET", "/api/tenants/").size();
  deactivate();
  mayHaveBeenRecorded();
  EXPECT_GT(sent("GET", "/api/tenants/").size(), reads) << "the list was not read again after the deactivation";

  // The baseline is taken afresh before each write, so that a read caused by an earlier one cannot
  // satisfy the next check.
  reads = sent("GET", "/api/tenants/").size();
  ASSERT_TRUE(waitFor(find::key("platform-tenant-menu-1")));
  choose("platform-tenant-menu-1", "Permanently delete");
  ASSERT_TRUE(waitFor(find::key("platform-force-delete-field"))) << shownTexts();
  typeAndConfirm("acme");
  mayHaveBeenRecorded();
  EXPECT_GT(sent("GET", "/api/tenants/").size(), reads) << "the list was not read again after the deletion";

  reads = sent("GET", "/api/tenants/").size();
  ASSERT_TRUE(waitFor(find::key("platform-tenant-menu-1")));
  deactivate();
  ASSERT_TRUE(waitFor(find::textContaining("Business is already inactive"))) << shownTexts();
  // Showing that something did not happen needs time for it to happen: any read the refusal might
  // have started must have reached the server before the counts are compared.
  settle();
  EXPECT_EQ(sent("GET", "/api/tenants/").size(), reads) << "a refusal read the list again";
  EXPECT_EQ(sent("POST", "/api/tenants/1/deactivate/").size(), 2u);

  appRouter->go("/system/platform/tenants/1");
  ASSERT_TRUE(waitFor(find::key("platform-tenant-delete"))) << shownTexts();
  // From here the reads counted are those of the business itself, no longer those of the list.
  reads = sent("GET", "/api/tenants/1/").size();
  tester.tap(find::key("platform-tenant-delete"));
  ASSERT_TRUE(waitFor(find::key("platform-force-delete-field"))) << shownTexts();
  typeAndConfirm("acme");
  mayHaveBeenRecorded();
  EXPECT_GT(sent("GET", "/api/tenants/1/").size(), reads) << "the business page was not read again after the deletion";
  // After a 502 the business may still exist, so the page stays where it is; a deletion that is
  // answered as done leaves for the list.
  EXPECT_EQ(appRouter->location(), "/system/platform/tenants/1");
  EXPECT_EQ(sent("DELETE", "/api/tenants/1/force-delete/").size(), 2u);
}

// A business switched off on another device meanwhile: the 409's own text, and the list read again to show
// what the server holds.
// A domain whose add was answered 502 may have been added: another domain typed next is held back and the
// page read again, while the same domain added again goes under the first attempt's key.
TEST_F(ConsoleListsTest, ADomainWhoseAddMayHaveBeenRecordedKeepsItsKeyAndHoldsAnotherBack) {
  // One scripted answer: the first add gets the 502 and the next one sent gets the usual 201.
  script("/api/tenants/1/add_domain/", {{502, {{"detail", "Bad gateway"}}}});
  open("/system/platform/tenants/1");
  // Opens the dialog anew for each domain and leaves the primary box alone. It returns right after
  // the press, so the caller must wait for the outcome it expects.
  const auto addDomain = [&](const std::string& domain) {
    ASSERT_TRUE(waitFor(find::key("platform-domains-add"))) << shownTexts();
    tester.tap(find::key("platform-domains-add"));
    ASSERT_TRUE(waitFor(find::key("platform-domain-field"))) << shownTexts();
    tester.enterText(find::key("platform-domain-field"), domain);
    tester.tap(find::key("platform-domain-add"));
  };
  addDomain("new.acme.test");
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  // With the outcome of "new.acme.test" unknown, a different domain is stopped before sending, so
  // the server's count stays at one.
  addDomain("other.acme.test");
  ASSERT_TRUE(waitFor(find::text("The last one may have been recorded - check the list before saving it again"))) << shownTexts();
  EXPECT_EQ(sent("POST", "/api/tenants/1/add_domain/").size(), 1u) << "another domain was sent";
  // The same domain as the unsettled attempt is let through as a repeat of it, and this time it is
  // confirmed.
  addDomain("new.acme.test");
  ASSERT_TRUE(waitFor(find::text("Domain added."))) << shownTexts();
  const auto added = sent("POST", "/api/tenants/1/add_domain/");
  ASSERT_EQ(added.size(), 2u);
  // Checked before the comparison, because two absent keys would be equal too. The equal keys let
  // a server recognise the second request as the first one repeated.
  EXPECT_FALSE(added[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(added[1].header("X-Idempotency-Key"), added[0].header("X-Idempotency-Key"));
  EXPECT_EQ(json::parse(added[1].body)["domain"], "new.acme.test");
}

// A 409 shares one trait with each of the other failures: its own text is shown, as for a 400, and
// the list is read again, as after a 502.
TEST_F(ConsoleListsTest, ABusinessWriteRefusedAsAConflictReadsTheListAgain) {
  script("/api/tenants/1/deactivate/", {{409, {{"detail", "Business was changed by someone else"}}}});
  open("/system/platform/tenants");
  ASSERT_TRUE(waitFor(find::text("Acme Bakery"))) << shownTexts();
  const std::size_t reads = sent("GET", "/api/tenants/").size();
  choose("platform-tenant-menu-1", "Deactivate business");
  ASSERT_TRUE(waitFor(find::key("platform-tenant-deactivate-confirm"))) << shownTexts();
  tester.tap(find::key("platform-tenant-deactivate-confirm"));
  ASSERT_TRUE(waitFor(find::textContaining("Business was changed by someone else"))) << shownTexts();
  // Polls rather than comparing at once, since the message can be on screen before the new read
  // has reached the server.
  EXPECT_TRUE(pumpUntil([&] { return sent("GET", "/api/tenants/").size() > reads; }))
      << "the list was not read again after the conflict";
  EXPECT_EQ(sent("POST", "/api/tenants/1/deactivate/").size(), 1u);
}

// Runs each action of the page in turn. Deletion has to come last, because it leaves the page the
// other actions need.
TEST_F(ConsoleListsTest, TheBusinessPageAsksBeforeEachActionAndLeavesForTheListAfterADelete) {
  open("/system/platform/tenants/1");
  ASSERT_TRUE(waitFor(find::text("Configuration snapshot"))) << shownTexts();
  // None of the answers holds the words "General business"; the page supplies them for a record
  // without a business type.
  EXPECT_TRUE(tester.exists(find::text("acme - General business")));
  EXPECT_TRUE(tester.exists(find::text("3 records")));
  EXPECT_TRUE(tester.exists(find::text("2 fields")));
  EXPECT_TRUE(tester.exists(find::text("Sam Staff")));
  EXPECT_TRUE(tester.exists(find::text("shop.acme.test")));

  tester.tap(find::key("platform-tenant-initialize"));
  ASSERT_TRUE(waitFor(find::key("platform-tenant-initialize-confirm"))) << shownTexts();
  // Checked between the press and the confirmation, to show that the question itself sends
  // nothing.
  EXPECT_TRUE(sent("POST", "/api/tenants/1/initialize_configs/").empty());
  tester.tap(find::key("platform-tenant-initialize-confirm"));
  ASSERT_TRUE(waitFor(find::text("Business configuration initialized."))) << shownTexts();
  EXPECT_EQ(sent("POST", "/api/tenants/1/initialize_configs/").size(), 1u);

  ASSERT_TRUE(waitFor(find::key("platform-domains-add")));
  tester.tap(find::key("platform-domains-add"));
  ASSERT_TRUE(waitFor(find::key("platform-domain-field"))) << shownTexts();
  // Spaces alone trim to nothing, so the field is refused as required. The dialog stays open and
  // the next value goes into the same field.
  tester.enterText(find::key("platform-domain-field"), "   ");
  tester.tap(find::key("platform-domain-add"));
  pumpFor(200ms);
  EXPECT_TRUE(tester.exists(find::text("Required")));
  tester.enterText(find::key("platform-domain-field"), "  new.acme.test ");
  tester.tap(find::key("platform-domain-primary"));
  tester.tap(find::key("platform-domain-add"));
  ASSERT_TRUE(waitFor(find::text("Domain added."))) << shownTexts();
  const auto added = sent("POST", "/api/tenants/1/add_domain/");
  ASSERT_EQ(added.size(), 1u);
  // The whole body is compared: the domain trimmed, and `is_primary` true because the box was
  // ticked. The count of one before it shows that the blank attempt was not sent.
  EXPECT_EQ(json::parse(added[0].body), (json{{"domain", "new.acme.test"}, {"is_primary", true}}));

  // The key ends in the domain's own name. The record served still holds shop.acme.test after the
  // add, so its remove button is there to press.
  ASSERT_TRUE(waitFor(find::key("platform-domain-remove-shop.acme.test")));
  tester.tap(find::key("platform-domain-remove-shop.acme.test"));
  ASSERT_TRUE(waitFor(find::key("platform-force-delete-field"))) << shownTexts();
  typeAndConfirm("shop.acme.test");
  ASSERT_TRUE(waitFor(find::text("Domain removed."))) << shownTexts();
  const auto removed = sent("DELETE", "/api/tenants/1/remove_domain/");
  ASSERT_EQ(removed.size(), 1u);
  // The path names just the business; which domain to remove travels in the body of the DELETE.
  EXPECT_EQ(json::parse(removed[0].body), (json{{"domain", "shop.acme.test"}}));

  ASSERT_TRUE(waitFor(find::key("platform-tenant-delete")));
  tester.tap(find::key("platform-tenant-delete"));
  ASSERT_TRUE(waitFor(find::key("platform-force-delete-field"))) << shownTexts();
  typeAndConfirm("acme");
  // Leaving for the list follows the server's success answer, so the location is polled and not
  // read straight after the press.
  EXPECT_TRUE(pumpUntil([&] { return appRouter->location() == "/system/platform/tenants"; })) << appRouter->location();
  const auto deletes = sent("DELETE", "/api/tenants/1/force-delete/");
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(json::parse(deletes[0].body), (json{{"confirm_schema_name", "acme"}}));
}

}  // namespace console_lists_screen_test
