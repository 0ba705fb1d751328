// The prescribers, facilities and employers sections against the loopback server: the search over the
// loaded list, a prescriber added without a facility picker when none load, a facility saved with its
// name alone, and an employer whose creation fails showing the one message with the server's words.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "pharmacy_hub_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// Walks through the prescribers, facilities and employers sections, saving one record in each and
// comparing the request the server received. The constructor registers the handlers first and
// starts the router last, because the opening section reads its list when it is mounted. A single
// test then moves between the sections with go() on the same router. Successful creations echo the
// body with an id, while an employer is refused. The lists are fixed answers that never include a
// created record, so success is judged by the message and by what posts() returns.
class PracticeRecordsScreensTest : public PharmacyHubTest {
 protected:
  PracticeRecordsScreensTest() : PharmacyHubTest({"view_prescription"}) {
    server.get("/api/verticals/pharmacy/prescribers/", [](const httplib::Request&, httplib::Response& res) {
      // Only Ada has a DEA number and only Ben an NPI number, so a badge or a search hit can be
      // traced to one row.
      answer(res, 200, json::array({{{"id", 1}, {"first_name", "Ada"}, {"last_name", "Moyo"}, {"prescriber_type", "doctor"},
                                     {"prescriber_type_display", "Doctor"}, {"dea_number", "AB123"}, {"is_active", true}},
                                    {{"id", 2}, {"first_name", "Ben"}, {"last_name", "Tembo"}, {"prescriber_type", "dentist"},
                                     {"prescriber_type_display", "Dentist"}, {"npi_number", "NPI-77"}, {"is_active", true}}}));
    });
    server.post("/api/verticals/pharmacy/prescribers/", [](const httplib::Request& req, httplib::Response& res) {
      json created = json::parse(req.body);
      // The id continues after the list's 1 and 2.
      created["id"] = 3;
      answer(res, 201, created);
    });
    // No facility can be read: the prescriber form has no picker.
    server.get("/api/verticals/pharmacy/facilities/", [](const httplib::Request&, httplib::Response& res) {
      // An empty list serves two checks: the prescriber form without a picker and the facilities
      // section's empty text.
      answer(res, 200, json::array());
    });
    server.post("/api/verticals/pharmacy/facilities/", [](const httplib::Request& req, httplib::Response& res) {
      json created = json::parse(req.body);
      created["id"] = 4;
      answer(res, 201, created);
    });
    server.get("/api/verticals/pharmacy/employers/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 6}, {"name", "Illovo"}, {"group_number", "GRP-9"}, {"is_active", false}}}));
    });
    server.post("/api/verticals/pharmacy/employers/", [](const httplib::Request&, httplib::Response& res) {
      // Refuses whatever is sent, with the reasons in an array under the field's name, so the form
      // has to dig the text out of that shape.
      answer(res, 400, {{"name", json::array({"employer with this name already exists."})}});
    });
    // Stays last in the constructor: a handler added after this could miss the first read.
    startHub({{"/verticals/pharmacy/prescribers", 8},
              {"/verticals/pharmacy/facilities", 9},
              {"/verticals/pharmacy/employers", 10}},
             "/verticals/pharmacy/prescribers");
  }

};

TEST_F(PracticeRecordsScreensTest, SearchFindsByNumberAndTheFormsSendTheirWholeBodies) {
  // The "Dr." is put in front by the page for the doctor type; Ben, a dentist, is listed without
  // it.
  ASSERT_TRUE(waitFor(find::text("Dr. Ada Moyo"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("DEA registered")));
  // The search is trimmed, ignores case and matches part of a number: " npi-7 " finds "NPI-77".
  tester.enterText(find::key("prescribers-search").first(), " npi-7 ");
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Dr. Ada Moyo")); }));
  EXPECT_TRUE(tester.exists(find::text("Ben Tembo")));

  tester.tap(find::key("prescriber-add"));
  ASSERT_TRUE(waitFor(find::text("Add Prescriber"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("prescriber-facility")));
  // Two spaces must count as an empty name, so the save stops at "Required".
  tester.enterText(find::key("prescriber-first").first(), "  ");
  tester.enterText(find::key("prescriber-last").first(), "Phiri");
  tester.tap(find::key("form-sheet-save"));
  ASSERT_TRUE(waitFor(find::text("Required")));
  // Only the first name is typed again; the last name has to survive the refused save.
  tester.enterText(find::key("prescriber-first").first(), " Chi ");
  tester.tap(find::key("form-sheet-save"));
  ASSERT_TRUE(waitFor(find::text("Prescriber added."))) << shownTexts();
  const auto prescribers = posts("/api/verticals/pharmacy/prescribers/");
  // Exactly one request: the attempt stopped by validation sent nothing.
  ASSERT_EQ(prescribers.size(), 1u);
  // The whole body is compared, so an extra key fails too. Untouched fields go as empty strings,
  // the type defaults to doctor, and there is no facility key because no picker was offered.
  EXPECT_EQ(json::parse(prescribers[0].body),
            json({{"first_name", "Chi"}, {"last_name", "Phiri"}, {"prescriber_type", "doctor"}, {"license_number", ""},
                  {"dea_number", ""}, {"npi_number", ""}, {"phone", ""}, {"email", ""}, {"is_active", true}}));

  go("/verticals/pharmacy/facilities");
  ASSERT_TRUE(waitFor(find::text("No facilities configured."))) << shownTexts();
  tester.tap(find::key("facility-add"));
  ASSERT_TRUE(waitFor(find::text("Add Facility")));
  tester.enterText(find::key("facility-name").first(), " City Clinic ");
  tester.tap(find::key("form-sheet-save"));
  ASSERT_TRUE(waitFor(find::text("Facility added."))) << shownTexts();
  const auto facilities = posts("/api/verticals/pharmacy/facilities/");
  ASSERT_EQ(facilities.size(), 1u);
  // The name is trimmed and the code stays empty; the form does not derive one from the name.
  EXPECT_EQ(json::parse(facilities[0].body),
            json({{"name", "City Clinic"}, {"code", ""}, {"facility_type", "clinic"}, {"phone", ""}, {"email", ""},
                  {"address", ""}, {"license_number", ""}, {"is_active", true}}));

  go("/verticals/pharmacy/employers");
  ASSERT_TRUE(waitFor(find::text("Group: GRP-9"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Inactive")));
  tester.tap(find::key("employer-add"));
  ASSERT_TRUE(waitFor(find::text("Add Employer")));
  // The name already stands in the list, which fits the server's reason.
  tester.enterText(find::key("employer-name").first(), "Illovo");
  tester.tap(find::key("form-sheet-save"));
  ASSERT_TRUE(waitFor(find::key("form-sheet-error"))) << shownTexts();
  // The text is read as a whole because the heading and the server's reason share one node, split
  // by a line break.
  const std::string shown = tester.one(find::key("form-sheet-error")).textContent();
  EXPECT_TRUE(shown.starts_with("Failed to create employer\n")) << shown;
  // Searched as a part, so the field name or punctuation around the reason may change.
  EXPECT_NE(shown.find("already exists"), std::string::npos) << shown;
  EXPECT_TRUE(tester.exists(find::text("Add Employer"))) << "the sheet stays open";
  const auto employers = posts("/api/verticals/pharmacy/employers/");
  // The refused creation still counts, since posts() lists the requests sent and not the records
  // made.
  ASSERT_EQ(employers.size(), 1u);
  EXPECT_EQ(json::parse(employers[0].body),
            json({{"name", "Illovo"}, {"group_number", ""}, {"tax_id", ""}, {"contact_person", ""}, {"phone", ""}, {"email", ""},
                  {"is_active", true}}));
}

}  // namespace
