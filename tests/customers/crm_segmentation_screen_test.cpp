// Customer insights on the headless tester against the loopback server: the overview's figures, a
// segment made from a template and one edited with its live count, a segment's members paged, saved as a
// group and exported, two overlapping member loads of which only the newer shows, and referrals recorded
// and claimed only with the loyalty right.

#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "embedding/channel_registry.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "core/utils/price_formatter.hpp"
#include "screens/customers/crm_segmentation_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// Builds one row of the members answer. The name carries the id, so a test can tell which page is
// on screen: id 31 reads "Member 31" and can come from page 2 alone.
json member(int id) { return {{"id", id}, {"full_name", "Member " + std::to_string(id)}, {"phone", ""}, {"order_count", 1}, {"spent", 10}}; }

// Plays the customer server for the screen. The handlers answer from fixed figures, from the
// segments list and from the request itself, while a test drives the widgets and then reads what
// the server recorded. Segments are stateful, so one created by a POST appears in the next list
// read. Member loads without a search can be held back to make two loads overlap.
class CrmScreenTest : public LoopbackScreenTest {
 protected:
  // The default rights cover creating and changing segments, saving groups, exporting and claiming
  // rewards. A derived fixture passes a shorter list and keeps the same server, so differences on
  // screen come from the rights alone. The handlers are registered before the router starts, so
  // the screen's first loads find their answers.
  explicit CrmScreenTest(const std::vector<std::string>& rights = {"customers.view_customersegmentation", "customers.add_customersegmentation",
                                                                   "customers.change_customersegmentation", "customers.add_customergroup",
                                                                   "export_customer", "discounts.change_loyaltytier"})
      : LoopbackScreenTest(rights) {
    // Figures arrive partly as numbers and partly as strings, and the screen must take both:
    // "2500.5" becomes MK 2,500.50 and 10 becomes 10.0%.
    server.get("/api/customers/customer-segments/overview/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"customers", 1234}, {"buyers", "800"}, {"repeat_rate", 10}, {"average_spend", "2500.5"}});
    });
    // Handlers run on the server's own threads while the test body runs on another, so the shared
    // list is read under the lock.
    server.get("/api/customers/customer-segments/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      answer(res, 200, {{"results", segments}});
    });
    server.post("/api/customers/customer-segments/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      json segment = json::parse(req.body);
      // The id comes from the list's size before the new segment is added: the first gets 40, the
      // second 41. The tests find the rows by these ids, so a segment put in beforehand would
      // shift them.
      segment["id"] = 40 + static_cast<int>(segments.size());
      segment["member_count"] = 31;
      segment["share"] = 12.5;
      segments.push_back(segment);
      answer(res, 201, segment);
    });
    // A template nests its rules under "rules", while a created segment has them at the top level.
    // The key "top" also ends the add button's key, crm-template-add-top.
    server.get("/api/customers/customer-segments/templates/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"key", "top"}, {"name", "Top spenders"}, {"description", "Spent the most"}, {"segment_type", "value"},
                                     {"rules", {{"min_spent", "100000"}}}, {"rules_summary", {"Spent 100,000+"}}, {"member_count", 9},
                                     {"added", false}}}));
    });
    // Only the presence of min_orders decides the answer, 12 customers or 300, so the text on
    // screen shows which rules were last counted.
    server.post("/api/customers/customer-segments/preview/", [](const httplib::Request& req, httplib::Response& res) {
      const json rules = json::parse(req.body);
      answer(res, 200, {{"member_count", rules.contains("min_orders") ? 12 : 300}, {"share", rules.contains("min_orders") ? 4.5 : 100}});
    });
    server.get(R"(/api/customers/customer-segments/(\d+)/members/)", [this](const httplib::Request& req, httplib::Response& res) {
      // The page number is required here: std::stoi throws on the empty string that an absent
      // parameter gives.
      const int page = std::stoi(req.get_param_value("page"));
      const std::string search = req.has_param("search") ? req.get_param_value("search") : "";
      // Only loads without a search are held. A search passes straight through, which lets the
      // newer request overtake the older one.
      if (search.empty() && holdUnsearched) {
        // The first load waits until the test lets it answer, after the newer search has.
        std::unique_lock lock(mutex);
        // The wait gives up the mutex, so other handlers and the test can take it meanwhile. The
        // condition is checked before sleeping and after each wake-up, so a release that came
        // first is not missed and a stray wake-up does not answer early.
        released.wait(lock, [&] { return !holdUnsearched; });
      }
      json rows = json::array();
      if (!search.empty()) {
        rows.push_back({{"id", 99}, {"full_name", "Searched " + search}});
      } else {
        // Thirty members to a page, 31 in all: page 1 gives ids 1 to 30, page 2 starts and ends at
        // 31, and a later page is empty.
        for (int id = (page - 1) * 30 + 1; id <= std::min(page * 30, 31); ++id) rows.push_back(member(id));
      }
      // The count is the total across pages, not the rows in this answer. Page 1 brings 30 rows
      // with a count of 31, which tells the screen that there is more to load.
      answer(res, 200, {{"count", search.empty() ? 31 : 1}, {"results", rows}});
    });
    // The name is echoed from the request, so the notice on screen quotes what was really sent.
    server.post(R"(/api/customers/customer-segments/(\d+)/save-as-group/)", [](const httplib::Request& req, httplib::Response& res) {
      answer(res, 201, {{"id", 3}, {"name", json::parse(req.body)["name"]}, {"member_count", 31}});
    });
    server.get(R"(/api/customers/customer-segments/(\d+)/export/)", [](const httplib::Request&, httplib::Response& res) {
      res.status = 200;
      res.set_content("id,name\n1,Member 1\n", "text/csv");
    });
    server.get("/api/customers/customer-groups/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array());
    });
    // One converted referral whose reward is still unclaimed, the state in which the claim button
    // is offered to a user with the right.
    server.get("/api/customers/customer-referrals/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 5}, {"referrer_name", "Ann Banda"}, {"referral_code", "ANN5"}, {"reward_points", 50},
                                     {"status", "converted"}, {"status_display", "Converted"}, {"reward_claimed", false}}}));
    });
    server.post("/api/customers/customer-referrals/5/claim-reward/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::object());
    });
    startRouter({{.path = "/customers/segmentation", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<CrmSegmentationScreen>(0); }}},
                "/customers/segmentation");
    tester.setWindowSize({1280, 1400});
  }
  // A test that stops at a failed ASSERT may leave a member load waiting. The flag is cleared
  // under the lock and the waiter woken before the screen ends, because this class's mutex and
  // condition variable are destroyed before the base class's members.
  ~CrmScreenTest() override {
    {
      std::lock_guard lock(mutex);
      holdUnsearched = false;
    }
    released.notify_all();
    endScreen();
  }

  // The pump after the tap gives the screen 50 ms to react, so a following check does not look at
  // the frame from before the tap.
  void press(const ui::testing::Finder& finder) {
    tester.tap(finder);
    pumpFor(std::chrono::milliseconds(50));
  }
  // A plain string is taken as a widget key. To press something by its visible text, pass
  // find::text instead.
  void press(const std::string& key) { press(find::key(key)); }
  void type(const std::string& key, const std::string& text) { tester.enterText(find::key(key), text); }
  // The list and the create call share one path, so requests are filtered by method. Otherwise
  // list reads would be counted as saves.
  std::vector<testsupport::RecordedRequest> sent(const std::string& method, const std::string& path) {
    std::vector<testsupport::RecordedRequest> matching;
    for (const auto& request : server.requestsTo(path)) {
      if (request.method == method) matching.push_back(request);
    }
    return matching;
  }

  std::mutex mutex;
  std::condition_variable released;
  // Off by default, so member loads answer at once. Only the test of overlapping loads turns it
  // on.
  bool holdUnsearched = false;
  json segments = json::array();
};

TEST_F(CrmScreenTest, TheOverviewShowsTheFiguresAndASegmentIsMadeFromATemplateAndEditedWithItsLiveCount) {
  ASSERT_TRUE(waitFor(find::text("1234"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("800")));
  EXPECT_TRUE(tester.exists(find::text("10.0%")));
  EXPECT_TRUE(tester.exists(find::text("MK 2,500.50")));
  // The overview answer holds four figures. One that it does not hold must show as 0 rather than
  // blank or as an error.
  EXPECT_TRUE(tester.exists(find::text("0")));  // a figure the answer lacks

  press("crm-go-to-segments");
  ASSERT_TRUE(waitFor(find::text("No segments yet"))) << shownTexts();
  press("crm-segments-browse");
  ASSERT_TRUE(waitFor(find::text("Top spenders"))) << shownTexts();
  press("crm-template-add-top");
  ASSERT_TRUE(waitFor(find::text("\"Top spenders\" added"))) << shownTexts();
  const auto created = sent("POST", "/api/customers/customer-segments/");
  ASSERT_EQ(created.size(), 1u);
  // The rules object is spread into the body's top level. The template's key, summary, member
  // count and added flag stay out of it.
  EXPECT_EQ(json::parse(created[0].body),
            (json{{"name", "Top spenders"}, {"description", "Spent the most"}, {"segment_type", "value"}, {"min_spent", "100000"}}));
  press("crm-templates-done");
  ASSERT_TRUE(waitFor(find::key("crm-segment-40"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("12.5% of customers")));

  // A new segment: the count follows the rules after a pause in typing, and the save sends every rule.
  press("crm-segments-new");
  // An editor without rules counts everyone: the preview is sent an empty object and answers 300
  // and 100.
  ASSERT_TRUE(waitFor(find::text("300 customers match (100.0% of customers)"))) << shownTexts();
  EXPECT_EQ(json::parse(sent("POST", "/api/customers/customer-segments/preview/").back().body), json::object());
  type("crm-editor-min-orders", "5");
  ASSERT_TRUE(waitFor(find::text("12 customers match (4.5% of customers)"))) << shownTexts();
  // The preview carries only the rules that are filled in, and the count goes as the number 5, not
  // as text. The save further down differs: there the empty rules go as null.
  EXPECT_EQ(json::parse(sent("POST", "/api/customers/customer-segments/preview/").back().body), (json{{"min_orders", 5}}));
  // Choosing "Within" makes the number of days necessary. The two failed saves then show the order
  // of the checks: first the name, then the days.
  press(find::text("Within"));
  press("crm-editor-save");
  ASSERT_TRUE(waitFor(find::text("Give the segment a name."))) << shownTexts();
  type("crm-editor-name", "  Regulars ");
  press("crm-editor-save");
  ASSERT_TRUE(waitFor(find::text("Enter the number of days for the purchase rule.")));
  type("crm-editor-days", "30");
  press("crm-editor-save");
  // The segment made from the template was the first POST, so the edited one is the second and
  // sits at index 1.
  ASSERT_TRUE(pumpUntil([&] { return sent("POST", "/api/customers/customer-segments/").size() == 2; }));
  // "Within" 30 days goes out as a maximum of 30 days since the last purchase, with the minimum
  // null. The name has lost its outer spaces.
  EXPECT_EQ(json::parse(sent("POST", "/api/customers/customer-segments/")[1].body),
            (json{{"name", "Regulars"}, {"description", ""}, {"min_orders", 5}, {"max_orders", nullptr}, {"min_spent", nullptr},
                  {"max_days_since_last_purchase", 30}, {"min_days_since_last_purchase", nullptr}, {"joined_within_days", nullptr},
                  {"customer_type", ""}}));
  EXPECT_TRUE(waitFor(find::key("crm-segment-41"))) << shownTexts();
}

// Where the business writes decimals with a comma and groups with a point, the amount spent is typed so (the
// comma kept as typed, a letter refused), sent as the number with a point, and shown so again when edited.
TEST_F(CrmScreenTest, TheAmountSpentTakesTheBusinesssSeparators) {
  // The separators are set for the whole process, so they would carry over into later tests.
  PriceFormatter::configure({.thousandsSeparator = ".", .decimalSeparator = ","});
  struct Restore {
    // A destructor puts the default separators back even when a failed ASSERT leaves the test
    // early.
    ~Restore() { PriceFormatter::configure(); }
  } restore;
  press("crm-go-to-segments");
  ASSERT_TRUE(waitFor(find::text("No segments yet"))) << shownTexts();
  press("crm-segments-new");
  ASSERT_TRUE(waitFor(find::key("crm-editor-min-spent"))) << shownTexts();
  // Reads the text from the editable part inside the keyed field, so the checks see what the field
  // really holds after its filter.
  const auto spent = [&] { return tester.one(find::type<ui::EditableText>().inside(find::key("crm-editor-min-spent"))).textContent(); };
  type("crm-editor-min-spent", "1.250,5");
  tester.pump();
  EXPECT_EQ(spent(), "1.250,5");
  type("crm-editor-min-spent", "1.250,5x");
  tester.pump();
  EXPECT_EQ(spent(), "1.250,5") << "a letter was let into the amount";
  type("crm-editor-name", "Big");
  press("crm-editor-save");
  ASSERT_TRUE(pumpUntil([&] { return sent("POST", "/api/customers/customer-segments/").size() == 1; })) << shownTexts();
  // The grouping point is dropped and the decimal comma becomes a point: "1.250,5" goes out as the
  // string "1250.5".
  EXPECT_EQ(json::parse(sent("POST", "/api/customers/customer-segments/")[0].body)["min_spent"], "1250.5");
}

TEST_F(CrmScreenTest, MembersArePagedSavedAsAGroupAndExported) {
  std::vector<json> saves;
  // Stands in for the system's save dialog. It notes the arguments and answers with a path, so no
  // window opens and the test can read the suggested name and title.
  engine::ChannelRegistry::instance().registerHandler(FileDialogs::kChannel, [&saves](const std::string& method, const json& arguments) -> async::Task<json> {
    if (method == "saveFile") saves.push_back(arguments);
    co_return "/tmp/unused.csv";
  });
  // The slash in the name is deliberate, as it could not stand in a file name. The export must
  // offer VIP-Gold.csv.
  segments.push_back({{"id", 4}, {"name", "VIP/Gold"}, {"member_count", 31}, {"rules_summary", {"5+ purchases"}}});
  tester.setWindowSize({1280, 2600});
  press(find::text("Segments"));
  ASSERT_TRUE(waitFor(find::key("crm-segment-4"))) << shownTexts();
  press("crm-segment-4");
  ASSERT_TRUE(waitFor(find::text("Member 30"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("31 customers")));
  EXPECT_TRUE(tester.exists(find::text("5+ purchases")));
  EXPECT_FALSE(tester.exists(find::text("Member 31")));
  press("crm-members-more");
  ASSERT_TRUE(waitFor(find::text("Member 31"))) << shownTexts();
  // With 31 rows loaded against a count of 31 nothing is left, so the button for more members goes
  // away.
  EXPECT_FALSE(tester.exists(find::key("crm-members-more")));
  EXPECT_EQ(server.requestsTo("/api/customers/customer-segments/4/members/").back().param("page"), "2");

  press("crm-members-save-group");
  ASSERT_TRUE(waitFor(find::key("crm-group-name")));
  type("crm-group-name", " Campaign ");
  press("crm-save-group-confirm");
  ASSERT_TRUE(waitFor(find::text("Saved \"Campaign\" with 31 customers"))) << shownTexts();
  EXPECT_EQ(json::parse(sent("POST", "/api/customers/customer-segments/4/save-as-group/")[0].body), (json{{"name", "Campaign"}}));

  press("crm-members-export");
  ASSERT_TRUE(pumpUntil([&] { return !saves.empty(); })) << shownTexts();
  EXPECT_EQ(saves[0]["suggestedName"], "VIP-Gold.csv");
  EXPECT_EQ(saves[0]["title"], "Save VIP-Gold.csv");
  EXPECT_EQ(server.requestsTo("/api/customers/customer-segments/4/export/").size(), 1u);
  // The handler holds a reference to the local saves, so it must be unregistered before this test
  // returns.
  engine::ChannelRegistry::instance().reset();

  // Back returns to the tabs.
  press("crm-members-back");
  EXPECT_TRUE(waitFor(find::key("crm-segment-4")));
}

TEST_F(CrmScreenTest, AnOlderMemberLoadThatAnswersAfterANewerSearchIsDropped) {
  segments.push_back({{"id", 4}, {"name", "Everyone"}, {"member_count", 31}});
  press(find::text("Segments"));
  ASSERT_TRUE(waitFor(find::key("crm-segment-4")));
  // Set before the segment is opened, because opening it sends the first load without a search.
  holdUnsearched = true;
  press("crm-segment-4");
  ASSERT_TRUE(waitFor(find::key("crm-members-search")));
  type("crm-members-search", "ann");
  ASSERT_TRUE(waitFor(find::text("Searched ann"))) << shownTexts();
  {
    std::lock_guard lock(mutex);
    holdUnsearched = false;
  }
  released.notify_all();
  ASSERT_TRUE(pumpUntil([&] { return server.requestsTo("/api/customers/customer-segments/4/members/").size() == 2; }));
  // Nothing visible marks an answer that is dropped, so the test gives the late one 300 ms to
  // arrive and then checks that the screen is unchanged.
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(tester.exists(find::text("Searched ann")));
  EXPECT_FALSE(tester.exists(find::text("Member 1")));
  // The total must also come from the newer load: 1 customer, not the 31 of the held answer.
  EXPECT_TRUE(tester.exists(find::text("1 customer")));
}

TEST_F(CrmScreenTest, AConvertedReferralIsClaimedByAUserWithTheLoyaltyRight) {
  press(find::text("Referrals"));
  ASSERT_TRUE(waitFor(find::text("Ann Banda"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("ANN5 · 50 pts")));
  EXPECT_TRUE(tester.exists(find::key("crm-referrals-new")));
  press("crm-referral-claim-5");
  ASSERT_TRUE(pumpUntil([&] { return !sent("POST", "/api/customers/customer-referrals/5/claim-reward/").empty(); }));
}

class CrmViewerTest : public CrmScreenTest {
 protected:
  CrmViewerTest() : CrmScreenTest({"customers.view_customersegmentation"}) {}
};

TEST_F(CrmViewerTest, WithoutTheLoyaltyRightReferralsCanBeNeitherRecordedNorClaimed) {
  press(find::text("Referrals"));
  ASSERT_TRUE(waitFor(find::text("Ann Banda"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("crm-referrals-new")));
  EXPECT_FALSE(tester.exists(find::key("crm-referral-claim-5")));
  // The status stays readable without the right; only the actions are withheld.
  EXPECT_TRUE(tester.exists(find::text("Converted")));
  press(find::text("Segments"));
  ASSERT_TRUE(waitFor(find::text("No segments yet")));
  EXPECT_FALSE(tester.exists(find::key("crm-segments-new")));
  EXPECT_FALSE(tester.exists(find::key("crm-segments-browse")));
}

}  // namespace
