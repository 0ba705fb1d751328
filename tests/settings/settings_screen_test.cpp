// The business settings page on the headless tester, over the real session, providers and local database,
// against the loopback server: the profile of the server's business, a failed branding read that keeps the
// save off, the profile save's writes (and what stays written when one of them is refused), the access
// rule, the reload on each return online, the branch dialog, and the adjustment reasons editor.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/local/stock/local_stock.hpp"
#include "data/services/local_db_service.hpp"
#include "screens/settings/settings_screen.hpp"
#include "screens/shared/route_params.hpp"
#include "ui/scroll.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// "/home" gives the router a place to start before a test goes to the settings page. A location
// without a "tab" query opens tab 0.
std::vector<Route> settingsRoutes() {
  return {Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }},
          Route{.path = "/settings/general", .builder = [](const router::RouteState& s) {
                  return ui::view<SettingsScreen>(SettingsScreenProps{.tab = route_params::queryNumber(s, "tab").value_or(0)});
                }}};
}

// A write as the server received it.
struct Written {
  std::string method;
  std::string path;
  json body;
};

// The handlers registered here capture `this` and look at the fields below on each request, so a
// test steers the server by setting a field, before opening the page or between two reads. Tests
// that need another answer register their own handler.
class SettingsScreenTest : public LoopbackScreenTest {
 protected:
  // The stored session must be in the keyring before the screen starts, since the page takes its
  // business from it. The superuser flag is the one thing the staff fixture changes.
  explicit SettingsScreenTest(bool superuser = true) : LoopbackScreenTest({}) {
    for (const auto& [key, value] : testsupport::storedBusinessSession({}, true, superuser)) keyring.entries[key] = value;
    server.get("/api/tenant-config/config/1/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"id", 1}, {"low_stock_alert_threshold", 7}});
    });
    // The branding deliberately has another name and e-mail than the business record ("Acme Brand"
    // against "Acme Ltd"), so a test can tell from the shown text which of the two a field was
    // filled from.
    server.get("/api/tenant-config/branding/1/", [this](const httplib::Request&, httplib::Response& res) {
      if (brandingFails) return answer(res, 500, {{"detail", "Branding is unavailable"}});
      answer(res, 200, {{"id", 1}, {"business_name", "Acme Brand"}, {"tagline", "Fresh daily"}, {"email_from_address", "brand@acme.mw"}});
    });
    server.get("/api/tenants/3/", [this](const httplib::Request&, httplib::Response& res) {
      if (recordFails) return answer(res, 500, {{"detail", "Business record unavailable"}});
      answer(res, 200, tenantRecord());
    });
    // The list is read under the lock because a created branch is added to it from another
    // handler. A null "next" ends the paging after this one answer.
    server.get("/api/tenant-config/stores/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      answer(res, 200, {{"results", stores}, {"next", nullptr}});
    });
    for (const char* path : {"/api/tenant-config/tax-rates/", "/api/tenant-config/payment-methods/", "/api/tenant-config/currencies/",
                             "/api/tenant-config/integrations/"}) {
      server.get(path, [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::array()); });
    }
    server.get("/api/tenant-config/notifications/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"id", 1}});
    });
    // The server answers that there is no default currency. The profile has to open all the same,
    // as it does in the tests that wait for "Business Information".
    server.get("/api/tenant-config/currencies/get-default/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 404, {{"detail", "Not found"}});
    });
    server.get("/api/warehouse/warehouses/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"results", json::array()}, {"next", nullptr}});
    });
    // Writes answer as the test says; a new branch gets the id 9 and joins the list.
    server.patch("/api/tenant-config/branding/1/", [this](const httplib::Request&, httplib::Response& res) {
      reply(res, "PATCH /api/tenant-config/branding/1/", 200, {{"id", 1}, {"business_name", "Acme Brand"}});
    });
    server.patch("/api/tenants/3/", [this](const httplib::Request&, httplib::Response& res) {
      reply(res, "PATCH /api/tenants/3/", 200, tenantRecord());
    });
    // The pattern takes any branch id, and the text given to reply() is built from the real path.
    // A test can therefore refuse one exact write, such as "PATCH /api/tenant-config/stores/4/".
    server.patch(R"(/api/tenant-config/stores/\d+/)", [this](const httplib::Request& req, httplib::Response& res) {
      reply(res, "PATCH " + req.path, 200, {{"id", 4}, {"name", "Head"}});
    });
    server.post("/api/tenant-config/stores/", [this](const httplib::Request& req, httplib::Response& res) {
      json created = json::parse(req.body);
      created["id"] = 9;
      // reply() takes the lock itself, and std::mutex can't be locked twice by one thread, so the
      // guard for `stores` may be taken only after it has returned. A refused create never reaches
      // the list, so a later read does not show a branch the server turned down.
      if (reply(res, "POST /api/tenant-config/stores/", 201, created)) {
        std::lock_guard guard(lock);
        stores.push_back(created);
      }
    });
    server.post(R"(/api/tenant-config/stores/\d+/set_as_headquarters/)", [this](const httplib::Request& req, httplib::Response& res) {
      // The answer does not touch `stores`: a branch made head office here still comes back with
      // its old is_headquarters flag on the next read.
      reply(res, "POST " + req.path, 200, {{"detail", "ok"}});
    });
  }
  // This runs while the fields of this class still exist. The base class's destructor would come
  // after they are gone, and the handlers and the screen's requests depend on them.
  ~SettingsScreenTest() override { endScreen(); }

  json tenantRecord() {
    // The bare record has no phone, city, country or tax number. Those are the details a save
    // would otherwise use to make a first branch.
    if (bareRecord) return {{"id", 3}, {"name", "acme"}, {"business_name", "Acme Ltd"}, {"schema_name", "acme"}, {"email", "hello@acme.mw"}};
    return {{"id", 3}, {"name", "acme"}, {"business_name", "Acme Ltd"}, {"schema_name", "acme"}, {"email", "hello@acme.mw"},
            {"phone", "+265 991 000 111"}, {"city", "Blantyre"}, {"country", "Malawi"}, {"tax_id", taxId}};
  }
  // Answers a write with `status`, unless the test refuses it; true when it was accepted.
  bool reply(httplib::Response& res, const std::string& what, int status, const json& body) {
    std::string refused;
    {
      // The lock covers just the copy of `refuse` and is released before answering, which also
      // lets the caller take it again afterwards.
      std::lock_guard guard(lock);
      refused = refuse;
    }
    if (what == refused) {
      // The refused write is named in the error text, so a test that finds this text on the page
      // knows which step's message is being shown.
      answer(res, 400, {{"detail", "Refused: " + what}});
      return false;
    }
    answer(res, status, body);
    return true;
  }

  // The session is restored first, as the app has it before any page: the page reads its business at start.
  void open(const std::string& location) {
    tester.setWindowSize({1280, 1600});
    // The router starts on "/home" and moves to the page afterwards, so the settings page is never
    // the first thing built. The short pump lets the navigation and its first requests begin;
    // callers still have to wait for the content they need.
    startRouter(settingsRoutes(), "/home");
    appRouter->go(location);
    pumpFor(std::chrono::milliseconds(50));
  }
  void type(const std::string& key, const std::string& text) {
    // The key sits on the field around the editor, so the editor is looked up inside it. The new
    // text replaces what was there: typing over "Acme Ltd" in the save test sends the new name
    // alone.
    tester.enterText(find::type<ui::EditableText>().inside(find::key(key)), text);
  }
  bool loaded() {
    return waitFor(find::key("settings-refresh"));
  }
  std::vector<Written> writes() {
    std::vector<Written> out;
    for (const auto& request : server.requests()) {
      // Reads are left out, so a test can state the exact list of writes whatever the page loads
      // meanwhile. The order is that in which the server recorded them.
      if (request.method == "GET") continue;
      // Parsing is told not to throw, because a write may come without a JSON body, as the branch
      // delete and the head office call can. Such a body comes out as a discarded value while the
      // method and path stay usable.
      out.push_back({request.method, request.path, json::parse(request.body, nullptr, false)});
    }
    return out;
  }
  std::vector<std::string> writeLines() {
    std::vector<std::string> lines;
    for (const auto& write : writes()) lines.push_back(write.method + " " + write.path);
    return lines;
  }
  std::string fieldText(const std::string& label) {
    return tester.one(find::type<ui::EditableText>().inside(find::key("settings-field-" + label))).textContent();
  }
  std::size_t readsOf(const std::string& path) { return server.requestsTo(path).size(); }

  // The switches are atomic, and `stores` and `refuse` are used under the lock in the handlers,
  // because httplib runs handlers on its own threads while the test goes on. `taxId` has no such
  // cover, so a test sets it before it opens the page.
  std::atomic<bool> brandingFails{false};
  std::atomic<bool> recordFails{false};
  std::atomic<bool> bareRecord{false};
  std::mutex lock;
  json stores = json::array();
  std::string refuse;
  std::string taxId = "TPIN-1";
};

class SettingsScreenAsStaffTest : public SettingsScreenTest {
 protected:
  SettingsScreenAsStaffTest() : SettingsScreenTest(false) {}
};

TEST_F(SettingsScreenTest, ShowsTheProfileOfTheServersBusinessWithItsCountrysLabels) {
  open("/settings/general");
  ASSERT_TRUE(loaded()) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Business Information"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Business Settings")));
  // The business record's name and e-mail win over the branding's; the tagline is the branding's.
  EXPECT_EQ(fieldText("Business Name"), "Acme Ltd");
  EXPECT_EQ(fieldText("Business Email"), "hello@acme.mw");
  EXPECT_EQ(fieldText("Tagline/Slogan"), "Fresh daily");
  EXPECT_EQ(fieldText("City"), "Blantyre");
  // Malawi: districts, no postal code, a TPIN.
  EXPECT_TRUE(tester.exists(find::key("settings-field-District")));
  EXPECT_FALSE(tester.exists(find::key("settings-field-Postal code")));
  EXPECT_EQ(fieldText("TPIN"), "TPIN-1");
  EXPECT_TRUE(tester.exists(find::key("settings-field-Business registration number")));
  // Opening and filling the form must not send anything; the writes belong to the save button.
  EXPECT_TRUE(writes().empty());
}

TEST_F(SettingsScreenTest, ABrandingReadThatFailedKeepsTheProfileSaveOffUntilARefreshReadsIt) {
  brandingFails = true;
  open("/settings/general");
  ASSERT_TRUE(waitFor(find::key("settings-profile-failure"))) << shownTexts();
  // The tap must have no effect. Saving now would send the form's defaults over a branding that
  // exists on the server but was not read.
  tester.tap(find::key("settings-profile-save"));
  // That nothing happens can't be waited for, so the test gives a wrongly sent write 200 ms to
  // arrive before it looks.
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(writes().empty()) << "defaults were saved over a branding that was never read";

  brandingFails = false;
  tester.tap(find::key("settings-profile-failure-refresh"));
  // Both conditions are needed: the failure notice could be gone while the page is still loading
  // and has no save button to tap.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("settings-profile-failure")) &&
                                     tester.exists(find::key("settings-profile-save")); }))
      << shownTexts();
  tester.tap(find::key("settings-profile-save"));
  ASSERT_TRUE(waitFor(find::text("Business settings saved"))) << shownTexts();
}

TEST_F(SettingsScreenTest, AProfileSaveForABusinessWithoutBranchesMakesItsHeadOffice) {
  // `stores` is empty here and the record has a phone and a city, so the save has to create a
  // branch. The spaces typed around the name must be gone from each body, and the blank tagline
  // must be sent as null.
  open("/settings/general?tab=0");
  ASSERT_TRUE(waitFor(find::text("Business Information"))) << shownTexts();
  type("settings-field-Business Name", " Café & Bar 24 ");
  type("settings-field-Tagline/Slogan", "  ");
  tester.tap(find::key("settings-profile-save"));
  ASSERT_TRUE(waitFor(find::text("Business settings saved"))) << shownTexts();
  const auto sent = writes();
  // The order is part of the contract: branding, business record, branch, then head office. The
  // last path contains the id 9 the server gave in its answer to the create, so that call can't be
  // sent any earlier. This is asserted before the bodies are indexed.
  ASSERT_EQ(writeLines(), (std::vector<std::string>{"PATCH /api/tenant-config/branding/1/", "PATCH /api/tenants/3/",
                                                    "POST /api/tenant-config/stores/",
                                                    "POST /api/tenant-config/stores/9/set_as_headquarters/"}));
  EXPECT_EQ(sent[0].body, (json{{"business_name", "Café & Bar 24"}, {"tagline", nullptr}, {"email_from_address", "hello@acme.mw"}}));
  EXPECT_EQ(sent[1].body, (json{{"email", "hello@acme.mw"}, {"phone", "+265 991 000 111"}, {"address", ""}, {"city", "Blantyre"},
                                {"state", ""}, {"country", "Malawi"}, {"postal_code", ""}, {"tax_id", "TPIN-1"},
                                {"registration_number", ""}}));
  // The branch is created with is_headquarters false, although it is to be the head office; the
  // separate call that follows gives it that role. Its code is derived from the trimmed business
  // name.
  EXPECT_EQ(sent[2].body, (json{{"name", "Café & Bar 24"}, {"code", "CAF_BAR_24"}, {"address_line1", ""}, {"city", "Blantyre"},
                                {"state", ""}, {"country", "Malawi"}, {"postal_code", ""}, {"phone", "+265 991 000 111"},
                                {"email", "hello@acme.mw"}, {"is_active", true}, {"is_headquarters", false}}));
  // The next save finds the new branch and updates it.
  tester.tap(find::key("settings-profile-save"));
  // Seven is the four writes of the first save plus three: branding, business record and the
  // update of branch 9. A second create, or another head office call, would change the last line
  // or the count.
  ASSERT_TRUE(pumpUntil([&] { return writes().size() == 7; })) << shownTexts();
  EXPECT_EQ(writeLines().back(), "PATCH /api/tenant-config/stores/9/");
}

struct ProfileFailureCase {
  // It becomes the end of the test's name, which gtest allows to hold only letters, digits and
  // underscores, and which must differ between the cases.
  const char* name;
  const char* refused;  // the write the server refuses; none: the business record cannot be read
  bool hasHeadOffice;
  // The refused write is in this list as well, since the server records a request before the
  // answer is known to the page. Nothing may follow it.
  std::vector<std::string> written;
  const char* shown;
};

class ProfileSaveFailureTest : public SettingsScreenTest, public ::testing::WithParamInterface<ProfileFailureCase> {};

TEST_P(ProfileSaveFailureTest, StopsAtTheRefusedWriteAndKeepsWhatWasWritten) {
  const ProfileFailureCase& c = GetParam();
  // With a head office in the list the save updates branch 4; without one it creates a branch.
  // That decides whether the third write is a PATCH or a POST.
  if (c.hasHeadOffice) stores.push_back({{"id", 4}, {"name", "Head"}, {"code", "HQ"}, {"is_headquarters", true}});
  if (c.refused) {
    refuse = c.refused;
  } else {
    // The page still opens without the business record, but the save must stop before its first
    // write, so this case expects an empty list of writes and the server's own message.
    recordFails = true;
  }
  open("/settings/general");
  ASSERT_TRUE(waitFor(find::text("Business Information"))) << shownTexts();
  type("settings-field-Business Name", "Acme Trading");
  tester.tap(find::key("settings-profile-save"));
  ASSERT_TRUE(waitFor(find::text(c.shown))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Business settings saved")));
  EXPECT_EQ(writeLines(), c.written);
  // A failed save has to clear the saving state too, not just a successful one.
  EXPECT_FALSE(tester.view<SettingsScreen>().saving());
}

// The cases follow the save's steps in order, and each expected list is the one before it plus one
// write. The branch step appears twice, once as an update and once as a create. A new step in the
// save needs a case of its own and an entry in the lists after it.
INSTANTIATE_TEST_SUITE_P(
    Writes, ProfileSaveFailureTest,
    ::testing::Values(
        ProfileFailureCase{"RecordUnreadable", nullptr, false, {}, "Business record unavailable"},
        ProfileFailureCase{"Branding", "PATCH /api/tenant-config/branding/1/", false, {"PATCH /api/tenant-config/branding/1/"},
                           "Refused: PATCH /api/tenant-config/branding/1/"},
        ProfileFailureCase{"Record", "PATCH /api/tenants/3/", false,
                           {"PATCH /api/tenant-config/branding/1/", "PATCH /api/tenants/3/"}, "Refused: PATCH /api/tenants/3/"},
        ProfileFailureCase{"BranchUpdate", "PATCH /api/tenant-config/stores/4/", true,
                           {"PATCH /api/tenant-config/branding/1/", "PATCH /api/tenants/3/", "PATCH /api/tenant-config/stores/4/"},
                           "Refused: PATCH /api/tenant-config/stores/4/"},
        ProfileFailureCase{"BranchCreate", "POST /api/tenant-config/stores/", false,
                           {"PATCH /api/tenant-config/branding/1/", "PATCH /api/tenants/3/", "POST /api/tenant-config/stores/"},
                           "Refused: POST /api/tenant-config/stores/"},
        ProfileFailureCase{"HeadOffice", "POST /api/tenant-config/stores/9/set_as_headquarters/", false,
                           {"PATCH /api/tenant-config/branding/1/", "PATCH /api/tenants/3/", "POST /api/tenant-config/stores/",
                            "POST /api/tenant-config/stores/9/set_as_headquarters/"},
                           "Refused: POST /api/tenant-config/stores/9/set_as_headquarters/"}),
    [](const ::testing::TestParamInfo<ProfileFailureCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsScreenTest, WithoutAddressOrNumbersNoBranchIsMade) {
  bareRecord = true;
  open("/settings/general");
  ASSERT_TRUE(waitFor(find::text("Business Information"))) << shownTexts();
  // This is the condition that separates this test from the earlier save: the business has no
  // branches in both, but here there are no details to fill one with, so the save ends after two
  // writes and still counts as successful.
  EXPECT_FALSE(tester.view<SettingsScreen>()._hasBusinessStoreDetails());
  tester.tap(find::key("settings-profile-save"));
  ASSERT_TRUE(waitFor(find::text("Business settings saved"))) << shownTexts();
  EXPECT_EQ(writeLines(), (std::vector<std::string>{"PATCH /api/tenant-config/branding/1/", "PATCH /api/tenants/3/"}));
}

TEST_F(SettingsScreenTest, ReloadsOncePerReturnOnline) {
  open("/settings/general");
  ASSERT_TRUE(waitFor(find::text("Business Information"))) << shownTexts();
  ASSERT_TRUE(goOfflineOnceSettled());
  // The sync's run on the way back online reads the configuration again once it is done (the settings'
  // refresh after a sync); stopped, so that only the screen's own reload is counted.
  SyncService::instance().stopSync();
  // Counted once the first load's reads have all landed: one still on its way would count as the reload.
  const std::size_t before = readsOf("/api/tenant-config/config/1/");
  pumpFor(std::chrono::milliseconds(50));
  goOnline();
  // The wait ends at the first new read, and the next check sees that it was one. The count is
  // checked again 200 ms later, because a second reload could start after the first had finished.
  ASSERT_TRUE(pumpUntil([&] { return readsOf("/api/tenant-config/config/1/") > before; })) << shownTexts();
  EXPECT_EQ(readsOf("/api/tenant-config/config/1/"), before + 1);
  ASSERT_TRUE(waitFor(find::text("Business Information"))) << shownTexts();
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(readsOf("/api/tenant-config/config/1/"), before + 1);
}

TEST_F(SettingsScreenTest, AnotherSectionOpensAtItsTop) {
  open("/settings/general");
  // open() sets a window 1600 high, which could show the whole section at once. At 720 the content
  // is taller than the view, so there is something to scroll.
  tester.setWindowSize({1280, 720});
  ASSERT_TRUE(loaded()) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Business Information"))) << shownTexts();
  const auto offset = [&] {
    auto* scroll = dynamic_cast<ui::ScrollElement*>(&tester.one(find::key("settings-scroll")));
    // If the element is not a scroll view the offset is -1, which fits neither "greater than 0"
    // nor "equal to 0". Both waits then fail instead of passing by accident.
    return scroll ? scroll->scrollOffset().y : -1.0;
  };
  tester.scroll(find::key("settings-scroll"), {0, 400});
  ASSERT_TRUE(pumpUntil([&] { return offset() > 0; })) << offset();
  tester.tap(find::text("Tax & Currency"));
  ASSERT_TRUE(pumpUntil([&] { return offset() == 0; })) << offset();
}

TEST_F(SettingsScreenAsStaffTest, ShowsAccessRestrictedOnEveryTab) {
  open("/settings/general");
  // The page is visited with and without a tab, so a link straight to the reasons tab can't get
  // past the access rule. The loading state must be absent too: a page without access must not
  // stay waiting for data.
  for (const char* location : {"/settings/general", "/settings/general?tab=11"}) {
    appRouter->go(location);
    ASSERT_TRUE(waitFor(find::text("Access Restricted"))) << shownTexts();
    EXPECT_TRUE(tester.exists(find::text("You don't have permission to view settings")));
    EXPECT_FALSE(tester.exists(find::key("settings-rail")));
    EXPECT_FALSE(tester.exists(find::key("settings-loading")));
  }
}

TEST_F(SettingsScreenTest, TheFirstBranchIsAnActiveHeadOfficeWithADerivedCode) {
  taxId = "";
  open("/settings/general?tab=5");
  ASSERT_TRUE(waitFor(find::text("No branches configured"))) << shownTexts();
  tester.tap(find::key("branch-add"));
  ASSERT_TRUE(waitFor(find::text("Add Branch / Outlet").inside(find::key("branch-dialog")))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Your first branch is automatically used as the head office.")));
  type("branch-name", "Lilongwe City Centre Branch");
  // The host has no dot, so the validator refuses it inside the dialog. The address is completed
  // below, and the next submit then fails for a different reason.
  type("branch-email", "branch@acme");
  tester.tap(find::key("branch-submit"));
  ASSERT_TRUE(waitFor(find::text("Enter a valid email"))) << shownTexts();
  type("branch-email", "branch@acme.mw");
  // The new branch starts as active, so this tap switches it off. As the first branch it is to be
  // the head office, which has to be active, and the dialog refuses it. The tap after the check
  // switches it on again.
  tester.tap(find::key("branch-active"));
  tester.tap(find::key("branch-submit"));
  ASSERT_TRUE(waitFor(find::text("The head office branch must be active").inside(find::key("branch-error")))) << shownTexts();
  // Both refusals were made in the dialog, without asking the server.
  EXPECT_TRUE(writes().empty());

  tester.tap(find::key("branch-active"));
  tester.tap(find::key("branch-submit"));
  ASSERT_TRUE(waitFor(find::text("Branch added"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("branch-dialog")));
  const auto sent = writes();
  ASSERT_EQ(writeLines(), (std::vector<std::string>{"POST /api/tenant-config/stores/",
                                                    "POST /api/tenant-config/stores/9/set_as_headquarters/"}));
  const json& body = sent[0].body;
  EXPECT_EQ(body["name"], "Lilongwe City Centre Branch");
  EXPECT_EQ(body["code"], "LILONGWE_CITY_CENTRE");
  EXPECT_EQ(body["email"], "branch@acme.mw");
  EXPECT_EQ(body["country"], "Malawi");  // the profile's country
  EXPECT_EQ(body["is_headquarters"], false);
  EXPECT_EQ(body["is_active"], true);
  // Choices left alone are sent as null, which differs from the footer below: text left alone is
  // sent as empty text.
  EXPECT_TRUE(body["default_warehouse"].is_null());
  EXPECT_TRUE(body["tax_override"].is_null());
  EXPECT_EQ(body["receipt_footer"], "");
  ASSERT_TRUE(waitFor(find::text("Lilongwe City Centre Branch"))) << shownTexts();
}

TEST_F(SettingsScreenTest, BranchCardsOfferTheHeadOfficeAndDeleteOnlyWhereTheyApply) {
  stores.push_back({{"id", 4}, {"name", "Capital"}, {"code", "CAP"}, {"is_headquarters", true}});
  // This branch has an empty code and no is_headquarters key, so its card must cope with both: it
  // shows "No code" and, unlike the head office, offers to become one.
  stores.push_back({{"id", 5}, {"name", "Lakeside"}, {"code", ""}, {"is_active", false}});
  server.del(R"(/api/tenant-config/stores/\d+/)", [this](const httplib::Request& req, httplib::Response& res) {
    res.status = 204;
    std::lock_guard guard(lock);
    json kept = json::array();
    for (const auto& store : stores) {
      // The stored list is rebuilt without the branch whose path was requested, so the read after
      // the delete no longer holds it. The 204 answer carries no body, and the page must accept
      // that as success.
      if ("/api/tenant-config/stores/" + std::to_string(store["id"].get<int>()) + "/" != req.path) kept.push_back(store);
    }
    stores = kept;
  });
  open("/settings/general?tab=5");
  ASSERT_TRUE(waitFor(find::key("branch-card-5"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("No code")));
  EXPECT_TRUE(tester.exists(find::text("Inactive")));
  EXPECT_FALSE(tester.exists(find::key("branch-make-hq-4")));
  tester.tap(find::key("branch-delete-4"));  // the head office: disabled
  // A disabled button gives no sign to wait for, so the test pumps briefly and then checks that no
  // confirmation was opened.
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(tester.exists(find::key("branch-delete-confirm")));

  tester.tap(find::key("branch-make-hq-5"));
  ASSERT_TRUE(waitFor(find::text("Head office updated"))) << shownTexts();
  tester.tap(find::key("branch-delete-5"));
  ASSERT_TRUE(waitFor(find::key("branch-delete-confirm"))) << shownTexts();
  tester.tap(find::key("branch-delete-confirm"));
  ASSERT_TRUE(waitFor(find::text("Branch deleted"))) << shownTexts();
  EXPECT_EQ(writeLines(), (std::vector<std::string>{"POST /api/tenant-config/stores/5/set_as_headquarters/",
                                                    "DELETE /api/tenant-config/stores/5/"}));
}

// A reason's delete answered 502 after the server deleted it may have been done: read again, the reason is
// gone from the server, so the tab says it was deleted and reads the reasons again, and the reason leaves the
// tab and the device's copy the adjustment form reads first.
TEST_F(SettingsScreenTest, AReasonDeletedOnTheServerWhoseAnswerWasA502IsSaidDeletedAndLeavesTheDevicesCopy) {
  std::atomic<bool> deleted{false};
  server.get("/api/warehouse/adjustment-reasons/", [&deleted](const httplib::Request&, httplib::Response& res) {
    json reasons = json::array({{{"id", 2}, {"name", "Old Stock"}, {"code", "OLD_STOCK"}, {"is_active", true}}});
    if (!deleted) reasons.push_back({{"id", 1}, {"name", "Damaged Goods"}, {"code", "DAMAGED_GOODS"}, {"is_active", true}});
    answer(res, 200, {{"count", reasons.size()}, {"next", nullptr}, {"results", reasons}});
  });
  server.del(R"(/api/warehouse/adjustment-reasons/1/)", [&deleted](const httplib::Request&, httplib::Response& res) {
    // The flag is set before the failure is answered, so the reason is already missing when the
    // page reads the list again. Had the reason still been listed, the page could not say that it
    // was deleted.
    deleted = true;
    answer(res, 502, {{"detail", "Bad gateway"}});
  });
  open("/settings/general?tab=11");
  ASSERT_TRUE(waitFor(find::text("Damaged Goods"))) << shownTexts();
  // The ids come from the local database and not from the screen, so the test sees what the
  // adjustment form would get. They are sorted because the order of the stored rows does not
  // matter here.
  const auto heldIds = [this] {
    std::vector<std::int64_t> ids;
    for (const json& reason : tester.loop().await(LocalDbService::instance().area<LocalStock>().getAllAdjustmentReasons())) {
      ids.push_back(reason.at("id").get<std::int64_t>());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  // Both reasons must be on the device first; otherwise the final check could pass without
  // anything having been removed.
  ASSERT_EQ(heldIds(), (std::vector<std::int64_t>{1, 2}));

  tester.tap(find::key("reason-delete-1"));
  ASSERT_TRUE(waitFor(find::key("reason-delete-confirm"))) << shownTexts();
  tester.tap(find::key("reason-delete-confirm"));
  ASSERT_TRUE(waitFor(find::text("Reason deleted"))) << shownTexts();
  // Reading the list again settled the question, so the message for a write with an unknown
  // outcome must not appear beside "Reason deleted".
  EXPECT_FALSE(tester.exists(find::textContaining("may have been recorded")));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Damaged Goods")); })) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Old Stock")));
  EXPECT_EQ(heldIds(), (std::vector<std::int64_t>{2}));
}

// Enter in the reason's name adds it, as the dialog's Add button does.
TEST_F(SettingsScreenTest, EnterInAReasonsNameAddsIt) {
  server.get("/api/warehouse/adjustment-reasons/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, json::array({{{"id", 1}, {"name", "Damaged Goods"}, {"code", "DAMAGED_GOODS"}, {"is_active", true}}}));
  });
  server.post("/api/warehouse/adjustment-reasons/", [](const httplib::Request& req, httplib::Response& res) {
    json saved = json::parse(req.body);
    // The server echoes the body with an id, as it would for a stored reason. The list handler
    // above never includes it, so the test relies on the message and the request, not on a new
    // row.
    saved["id"] = 3;
    answer(res, 201, saved);
  });
  open("/settings/general?tab=11");
  ASSERT_TRUE(waitFor(find::text("Damaged Goods"))) << shownTexts();
  tester.tap(find::key("reason-add"));
  ASSERT_TRUE(waitFor(find::text("Add Adjustment Reason"))) << shownTexts();
  type("reason-name", "Expired stock");
  tester.sendKey(ui::keys::enter);
  ASSERT_TRUE(waitFor(find::text("Reason added"))) << shownTexts();
  ASSERT_EQ(writeLines(), (std::vector<std::string>{"POST /api/warehouse/adjustment-reasons/"}));
  EXPECT_EQ(writes()[0].body["name"], "Expired stock");
}

TEST_F(SettingsScreenTest, TheReasonsTabListsInactiveReasonsAndWritesThroughTheRepository) {
  std::atomic<int> reads{0};
  server.get("/api/warehouse/adjustment-reasons/", [&reads](const httplib::Request&, httplib::Response& res) {
    ++reads;
    // The second reason has no direction and no approval key, so "Both" comes from the default for
    // a missing direction. It is also inactive and must be listed anyway, or it could not be
    // switched on again.
    answer(res, 200,
           json::array({{{"id", 1}, {"name", "Damaged Goods"}, {"code", "DAMAGED_GOODS"}, {"direction", "decrease"},
                         {"requires_approval", true}, {"is_active", true}},
                        {{"id", 2}, {"name", "Old Stock"}, {"code", "OLD_STOCK"}, {"is_active", false}}}));
  });
  server.patch(R"(/api/warehouse/adjustment-reasons/\d+/)", [](const httplib::Request& req, httplib::Response& res) {
    json saved = json::parse(req.body);
    saved["id"] = 2;
    answer(res, 200, saved);
  });
  std::atomic<int> refusals{1};
  server.post("/api/warehouse/adjustment-reasons/", [&refusals](const httplib::Request& req, httplib::Response& res) {
    // The counter is compared before it is lowered: the first POST sees 1 and is refused, the
    // second sees 0 and goes through. The error comes under the field's name as a list, not as
    // "detail", and the dialog must still show its text.
    if (refusals-- > 0) return answer(res, 400, {{"name", json::array({"A reason with this name already exists."})}});
    json saved = json::parse(req.body);
    saved["id"] = 3;
    answer(res, 201, saved);
  });
  open("/settings/general?tab=11");
  ASSERT_TRUE(waitFor(find::text("Old Stock"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Stock Adjustment Settings")));
  EXPECT_TRUE(tester.exists(find::text("Inactive")));
  EXPECT_TRUE(tester.exists(find::text("Decrease only")));
  EXPECT_TRUE(tester.exists(find::text("Needs approval")));
  EXPECT_TRUE(tester.exists(find::text("Both")));

  tester.tap(find::key("reason-edit-2"));
  ASSERT_TRUE(waitFor(find::text("Edit Adjustment Reason"))) << shownTexts();
  // The reason was inactive, so this tap switches it on, and the PATCH is expected to carry
  // is_active true along with the unchanged name and code.
  tester.tap(find::key("reason-active"));
  tester.tap(find::key("reason-save"));
  ASSERT_TRUE(waitFor(find::text("Reason updated"))) << shownTexts();

  tester.tap(find::key("reason-add"));
  ASSERT_TRUE(waitFor(find::text("Add Adjustment Reason"))) << shownTexts();
  // The switch exists when editing but not when adding; the body of a new reason is expected to
  // say active regardless.
  EXPECT_FALSE(tester.exists(find::key("reason-active")));
  // The empty name is stopped in the dialog. Had it been sent, the server would have used up its
  // one refusal here and the list of writes below would hold a third POST.
  tester.tap(find::key("reason-save"));
  ASSERT_TRUE(waitFor(find::text("Required"))) << shownTexts();
  type("reason-name", "  Expired stock ");
  // Refused, the dialog says why inside itself and keeps the name; pressed again, it goes.
  tester.tap(find::key("reason-save"));
  ASSERT_TRUE(waitFor(find::key("reason-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("A reason with this name already exists."))) << shownTexts();
  // The field keeps the text exactly as typed, spaces included; trimming happens to the value that
  // is sent.
  EXPECT_TRUE(tester.exists(find::text("  Expired stock "))) << shownTexts();
  tester.tap(find::key("reason-save"));
  ASSERT_TRUE(waitFor(find::text("Reason added"))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::key("reason-name")); }));
  // The three reads are the first load, the one after the update and the one after the accepted
  // add.
  ASSERT_TRUE(pumpUntil([&] { return reads >= 3; })) << "the list is read again after each write";

  const auto sent = writes();
  ASSERT_EQ(writeLines(), (std::vector<std::string>{"PATCH /api/warehouse/adjustment-reasons/2/", "POST /api/warehouse/adjustment-reasons/",
                                                    "POST /api/warehouse/adjustment-reasons/"}));
  EXPECT_EQ(sent[0].body["is_active"], true);
  EXPECT_EQ(sent[0].body["code"], "OLD_STOCK");
  EXPECT_EQ(sent[0].body["name"], "Old Stock");
  // The second press sends the same body as the refused one, so a refusal leaves no trace in what
  // the dialog sends.
  EXPECT_EQ(sent[2].body, sent[1].body);
  EXPECT_EQ(sent[1].body["name"], "Expired stock");
  EXPECT_EQ(sent[1].body["code"], "EXPIRED_STOCK");
  EXPECT_EQ(sent[1].body["direction"], "both");
  EXPECT_EQ(sent[1].body["requires_approval"], false);
  EXPECT_EQ(sent[1].body["is_active"], true);
}

}  // namespace
