// The insurers section of the pharmacy hub and one insurer's page on the headless tester against the
// loopback server: the search and the create form; a filled price template imported as one agreement per
// ready row for the right medicine, a row sharing only the strength skipped, and a second press after a
// failure sending only what was not created; the unpaid-claims CSV saved; a patient linked.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/services/native/native_bytes.hpp"
#include "embedding/channel_registry.hpp"
#include "screens/verticals/pharmacy/pharmacy_screen.hpp"
#include "screens/verticals/pharmacy/screens/insurer_details_screen.hpp"
#include "pharmacy_hub_test.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// The page reads the agreements from this path and creates them on it too, so requests to it have
// to be told apart by method.
constexpr const char* kInsurerPricesPath = "/api/verticals/pharmacy/insurer-drug-prices/";

class InsurerScreensTest : public LoopbackScreenTest {
 protected:
  // The routes and the file dialog handler must stand before startRouter, because the first screen
  // asks for its data as soon as it is shown.
  InsurerScreensTest() : LoopbackScreenTest({"view_prescription"}) {
    markPharmacyTourSeen(tester.loop());
    PriceFormatter::configure();
    // The two insurers differ where the list test looks: payer type, code, and a coverage of 72.5
    // that has to be rounded for display. There is no insurer 99, which the last test relies on.
    server.get("/api/verticals/pharmacy/insurers/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200,
             json::array({{{"id", 3}, {"name", "MASM"}, {"scheme_name", "Gold"}, {"payer_type", "insurer"},
                           {"default_coverage_percent", 80}, {"drug_price_count", 1}, {"outstanding_claims_total", 300},
                           {"claim_reimbursement_days", 30}, {"is_active", true}},
                          {{"id", 4}, {"name", "National Scheme"}, {"code", "nic"}, {"payer_type", "government"},
                           {"default_coverage_percent", 72.5}}}));
    });
    // Medicine 6 shares both strength and unit with the Zinc row of the import file, so that row
    // would land on Paracetamol if those two were enough for a match.
    server.get("/api/verticals/pharmacy/drug-profiles/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200,
             json::array({{{"id", 5}, {"generic_name", "Amoxicillin"}, {"brand_name", "Amoxil"}, {"strength", "500 mg"},
                           {"dispensing_uom_name", "Capsules"}, {"is_active", true}},
                          {{"id", 6}, {"generic_name", "Paracetamol"}, {"strength", "500 mg"}, {"dispensing_uom_name", "Tablets"},
                           {"is_active", true}},
                          {{"id", 7}, {"generic_name", "Metformin"}, {"strength", "850 mg"}, {"dispensing_uom_name", "Tablets"},
                           {"is_active", true}}}));
    });
    // The existing agreement is for medicine 7, which the import file does not name, so no row of
    // the file clashes with it.
    server.get(kInsurerPricesPath, [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 90}, {"insurer", 3}, {"drug", 7}, {"drug_name", "Metformin"}, {"agreed_price", 4},
                                     {"effective_coverage_percent", 80}, {"effective_from", "2024-01-01"}}}));
    });
    // The link carries a customer id but no name, so the page has to join it with the customers to
    // show who is linked. It is active and stale at once, which gives both the "Active" and the
    // "Needs recheck" texts.
    server.get("/api/verticals/pharmacy/customer-insurers/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 60}, {"customer_id", 20}, {"insurer", 3}, {"member_number", "M-20"},
                                     {"verification_status", "active"}, {"verification_status_display", "Active"},
                                     {"verification_is_stale", true}, {"is_primary", true}}}));
    });
    // One claim is open and one is settled, so the export has something to leave out. The note of
    // the open one starts with "=" to go through the formula handling of the CSV.
    server.get("/api/verticals/pharmacy/insurance-claims/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200,
             json::array({{{"id", 1}, {"prescription", 44}, {"claim_number", "CLM-1"}, {"patient_name", "Grace Phiri"},
                           {"insurer_name", "MASM"}, {"status", "submitted"}, {"submission_date", "2026-12-01T10:00:00"},
                           {"amount_claimed", 300}, {"amount_paid", 0}, {"outstanding_amount", 300}, {"is_fully_paid", false},
                           {"notes", "=SUM(A1)"}},
                          {{"id", 2}, {"prescription", 45}, {"claim_number", "CLM-2"}, {"status", "paid"},
                           {"submission_date", "2026-11-01T10:00:00"}, {"amount_claimed", 50}, {"amount_paid", 50},
                           {"outstanding_amount", 0}, {"is_fully_paid", true}}}));
    });
    // The customers come as a page object with count and results, unlike the bare arrays of the
    // other lists. Only John Banda has a phone, which lets a test tell whether the picker is open.
    server.get("/api/customers/customers/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 2},
                        {"results", json::array({{{"id", 20}, {"full_name", "Grace Phiri"}, {"is_active", true}},
                                                 {{"id", 21}, {"full_name", "John Banda"}, {"phone", "0999"}, {"is_active", true}}})}});
    });
    server.post(kInsurerPricesPath, [this](const httplib::Request& req, httplib::Response& res) {
      const json body = json::parse(req.body);
      {
        // The handler runs on the server's thread, so the failure counter is read and lowered
        // under the lock. With failuresLeft_ at 0, the default, nothing is rejected.
        std::lock_guard guard(lock_);
        if (body.value("drug", 0) == failDrug_ && failuresLeft_ > 0) {
          --failuresLeft_;
          return answer(res, 400, {{"detail", "Rejected"}});
        }
      }
      json made = body;
      // The id is derived from the medicine, 105 for medicine 5, so agreements created for
      // different medicines get different ids.
      made["id"] = 100 + body.value("drug", 0);
      answer(res, 201, made);
    });
    // The created insurer is echoed with an id, but the list above is fixed and will not show it
    // after a reload. A test therefore checks the message and the request sent, not a new card.
    server.post("/api/verticals/pharmacy/insurers/", [](const httplib::Request& req, httplib::Response& res) {
      json made = json::parse(req.body);
      made["id"] = 9;
      answer(res, 201, made);
    });
    server.post("/api/verticals/pharmacy/customer-insurers/", [](const httplib::Request& req, httplib::Response& res) {
      json made = json::parse(req.body);
      made["id"] = 61;
      answer(res, 201, made);
    });
    // This stands in for the system's file dialogs: openFile answers with the import file's path,
    // and any other method with the save path. The calls are recorded with their arguments, so a
    // test can look at what would have been saved.
    engine::ChannelRegistry::instance().registerHandler(
        "tavrin/file_selector", [this](const std::string& method, const json& arguments) -> async::Task<json> {
          dialogs_.push_back({{"method", method}, {"arguments", arguments}});
          if (method == "openFile") co_return json(openPath_.string());
          co_return json(savePath_.string());
        });
    // The list is the start location, and the second route turns its path segment into a number
    // with std::stoll, which throws on text that is no number.
    startRouter({{.path = "/verticals/pharmacy/insurers",
                  .builder = [](const router::RouteState&) -> ui::Node {
                    return ui::view<PharmacyScreen>(PharmacyScreenProps{.section = 6});
                  }},
                 {.path = "/verticals/pharmacy/insurers/:id",
                  .builder = [](const router::RouteState& state) -> ui::Node {
                    return ui::view<InsurerDetailsScreen>(InsurerDetailsScreenProps{.id = std::stoll(state.pathParameters.at("id"))});
                  }}},
                "/verticals/pharmacy/insurers");
  }
  // The screen is ended first, while the dialog handler is still there. The registry is shared by
  // the whole process and the handler holds this fixture's pointer, so it must be removed before
  // the fixture is gone.
  ~InsurerScreensTest() override {
    endScreen();
    engine::ChannelRegistry::instance().unregisterHandler("tavrin/file_selector");
  }

  // The page fills from several requests, so a test must not tap before all of them have arrived.
  // The function returns void because ASSERT_TRUE needs that.
  void openInsurer() {
    appRouter->go("/verticals/pharmacy/insurers/3");
    ASSERT_TRUE(waitFor(find::text("Drug Price Agreements"))) << shownTexts();
    // The linked patient's name comes with the customers (the claim names her too).
    ASSERT_TRUE(pumpUntil([&] { return tester.findAll(find::text("Grace Phiri")).size() == 2; })) << shownTexts();
    // The import waits for the medicines, the link form for the customers.
    ASSERT_TRUE(pumpUntil([&] { return tester.tappable(find::key("insurer-import")) && tester.tappable(find::key("insurer-link-patient")); }));
  }
  void writeImportFile(const std::string& text) {
    // Binary mode keeps the line ends as written. The temporary stream closes at the end of the
    // statement, so the file is complete before the import reads it.
    std::ofstream(openPath_, std::ios::binary) << text;
  }
  // Bodies come back in the order they were sent, and a rejected POST is among them, since
  // requests are counted whatever the answer was.
  std::vector<json> sentPrices() {
    std::vector<json> bodies;
    for (const auto& request : server.requestsTo(kInsurerPricesPath)) {
      if (request.method == "POST") bodies.push_back(json::parse(request.body));
    }
    return bodies;
  }

  // The template as saved for MASM, its prices filled in, and a row that shares only the strength.
  const std::string filledTemplate_ =
      "Medicine,Generic Name,Brand Name,Strength,Unit,Agreed Price,Coverage Percent,Copay Fixed,Copay Percent,Effective From,Notes\n"
      "Amoxil (Amoxicillin),Amoxicillin,Amoxil,500 mg,Capsules,\"1,250.50\",80.00,,,2024-05-01,\n"
      "Paracetamol,Paracetamol,,500 mg,Tablets,20,80.00,,,2024-05-01,Generic\n"
      "Zinc,Zinc,,500 mg,Tablets,15,,,,2024-05-01,\n";
  // The default initializers run before the constructor's body, and folder belongs to the base
  // class, so both paths are ready when the dialog handler is registered.
  std::filesystem::path openPath_ = folder.path() / "prices.csv";
  std::filesystem::path savePath_ = folder.path() / "saved";
  std::vector<json> dialogs_;
  std::mutex lock_;
  // The create handler rejects this medicine as long as failuresLeft_ is above 0. A test sets both
  // before it sends any price.
  std::int64_t failDrug_ = 0;
  int failuresLeft_ = 0;
};

TEST_F(InsurerScreensTest, AFilledTemplateCreatesOneAgreementPerRowForItsMedicine) {
  openInsurer();
  EXPECT_TRUE(tester.exists(find::text("80% default cover")));
  EXPECT_TRUE(tester.exists(find::text("Needs cover check")));
  EXPECT_TRUE(tester.exists(find::text("Member M-20 - Active - Needs recheck")));
  EXPECT_TRUE(tester.exists(find::text("Export unpaid (1)")));
  writeImportFile(filledTemplate_);
  tester.tap(find::key("insurer-import").first());
  // The file has three rows: two match medicines 5 and 6, and Zinc is the one skipped.
  ASSERT_TRUE(waitFor(find::text("MASM · 2 to import, 1 skipped"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("No matching drug profile found.")));
  // The arguments are searched as text, so the check holds wherever in them the file type label
  // stands.
  EXPECT_EQ(dialogs_.front()["arguments"].dump().find("Spreadsheets") != std::string::npos, true) << dialogs_.front().dump();
  tester.tap(find::key("price-import-send").first());
  ASSERT_TRUE(waitFor(find::text("Drug prices imported."))) << shownTexts();
  const auto sent = sentPrices();
  ASSERT_EQ(sent.size(), 2u);
  // The quoted "1,250.50" arrives as the number 1250.5, the blank copay cells are left out, and
  // the blank note is sent as an empty string.
  EXPECT_EQ(sent[0], (json{{"insurer", 3}, {"drug", 5}, {"agreed_price", 1250.5}, {"coverage_percent", 80.0},
                           {"effective_from", "2024-05-01"}, {"is_active", true}, {"notes", ""}}));
  EXPECT_EQ(sent[1]["drug"], 6);
  EXPECT_EQ(sent[1]["notes"], "Generic");
  EXPECT_FALSE(tester.exists(find::text("Import Drug Prices"))) << "the preview closes after a complete import";
}

TEST_F(InsurerScreensTest, ASecondPressAfterAFailureSendsOnlyTheRowsNotCreated) {
  // One rejection for medicine 6: the first press creates 5 and fails on 6, and the second press
  // finds the server accepting again.
  failDrug_ = 6;
  failuresLeft_ = 1;
  openInsurer();
  writeImportFile(filledTemplate_);
  tester.tap(find::key("insurer-import").first());
  ASSERT_TRUE(waitFor(find::key("price-import-send")));
  tester.tap(find::key("price-import-send").first());
  ASSERT_TRUE(waitFor(find::text("1 imported, 1 failed."))) << shownTexts() << sentPrices().size() << server.requestsTo(kInsurerPricesPath).size();
  EXPECT_TRUE(tester.exists(find::text("Import Drug Prices"))) << "the preview stays open";
  tester.tap(find::key("price-import-send").first());
  ASSERT_TRUE(waitFor(find::text("Drug prices imported."))) << shownTexts();
  const auto sent = sentPrices();
  // Three requests in all: 5 and 6 from the first press, then 6 alone. A fourth would mean that
  // the agreement for 5 was created twice.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0]["drug"], 5);
  EXPECT_EQ(sent[1]["drug"], 6);
  EXPECT_EQ(sent[2]["drug"], 6) << "the created row is not sent again";
}

TEST_F(InsurerScreensTest, TheUnpaidClaimsAreSavedAsCsv) {
  openInsurer();
  tester.tap(find::key("insurer-claims-export").first());
  ASSERT_TRUE(waitFor(find::text("Export unpaid to CSV")));
  tester.tap(find::text("Export unpaid to CSV").first());
  ASSERT_TRUE(waitFor(find::text("Unpaid claims exported. Open it from the folder you selected."))) << shownTexts();
  // The save is the latest dialog call. Its arguments hold the suggested file name, built from the
  // insurer's name in lower case, and the file's content.
  const json save = dialogs_.back();
  EXPECT_EQ(save["method"], "saveFile");
  EXPECT_NE(save["arguments"].dump().find("unpaid-claims-masm-"), std::string::npos);
  // The content travels inside JSON as text, so it has to be decoded before it can be read as CSV.
  const std::string csv = decodeNativeBytes(save["arguments"]["bytes"].get<std::string>());
  EXPECT_TRUE(csv.starts_with("Claim Number,Insurer Claim Number,Prescription Reference,Prescription ID,")) << csv;
  // The empty cells are part of the check: the approved amount is not there and stays blank, while
  // the paid amount of 0 is written as 0.00. The status is shown by its label instead of the raw
  // "submitted", and the note gets its leading apostrophe.
  EXPECT_NE(csv.find("CLM-1,,,44,Grace Phiri,MASM,Submitted to Insurer,2026-12-01,,300.00,,0.00,300.00,0.00,,,'=SUM(A1)"),
            std::string::npos)
      << csv;
  EXPECT_EQ(csv.find("CLM-2"), std::string::npos) << "a paid claim is not exported";
}

TEST_F(InsurerScreensTest, ThePatientsNotLinkedYetCanBeLinked) {
  openInsurer();
  tester.tap(find::key("insurer-link-patient").first());
  ASSERT_TRUE(waitFor(find::key("link-save"))) << shownTexts() << server.requestsTo("/api/customers/customers/").size();
  // Saving the untouched form shows both messages at once, so the check does not stop at the first
  // field that is missing.
  tester.tap(find::key("link-save").first());
  ASSERT_TRUE(waitFor(find::text("Select a patient")));
  EXPECT_TRUE(tester.exists(find::text("Member number is required")));
  tester.tap(find::key("link-patient").first());
  ASSERT_TRUE(waitFor(find::text("John Banda"))) << shownTexts();
  tester.tap(find::text("John Banda").last());
  // The picker closes (only it shows the phone).
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("0999")); }));
  ASSERT_TRUE(waitFor(find::text("John Banda")));
  tester.enterText(find::key("link-member").first(), "  M-21 ");
  // Enter in the member number links the patient, as the button does.
  tester.sendKey(ui::keys::enter);
  // The reload after the link reads the same path: the POST is looked for among the requests.
  json body;
  ASSERT_TRUE(pumpUntil([&] {
    for (const auto& request : server.requestsTo("/api/verticals/pharmacy/customer-insurers/")) {
      if (request.method == "POST") body = json::parse(request.body);
    }
    return !body.is_null();
  })) << shownTexts();
  EXPECT_EQ(body["customer_id"], 21);
  EXPECT_EQ(body["insurer"], 3);
  // The blanks typed around the member number are trimmed before it is sent.
  EXPECT_EQ(body["member_number"], "M-21");
  EXPECT_EQ(body["group_number"], "");
  EXPECT_EQ(body["verification_status"], "pending");
  EXPECT_EQ(body["verification_method"], "manual");
  EXPECT_EQ(body["is_active"], true);
  // The form leaves is_primary out of the request altogether instead of sending false.
  EXPECT_FALSE(body.contains("is_primary"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("link-save")); })) << "the form closes";
}

TEST_F(InsurerScreensTest, TheListSearchesAndAddsInsurers) {
  ASSERT_TRUE(waitFor(find::text("MASM"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("80% cover")));
  EXPECT_TRUE(tester.exists(find::text("1 drug price")));
  EXPECT_TRUE(tester.exists(find::text("73% cover"))) << "72.5 shows as 73";
  EXPECT_TRUE(tester.exists(find::text("Government Program")));
  // The term is trimmed and compared without regard to case, and here it matches the code "nic",
  // which is not part of the name "National Scheme".
  tester.enterText(find::key("insurers-search").first(), "  NIC ");
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("MASM")); }));
  EXPECT_TRUE(tester.exists(find::text("National Scheme")));
  tester.enterText(find::key("insurers-search").first(), "government");
  ASSERT_TRUE(waitFor(find::text("No insurers configured."))) << "the payer type is not searched";
  // Clearing the search brings back the full list, which the tap on MASM's card at the end depends
  // on.
  tester.enterText(find::key("insurers-search").first(), "");

  tester.tap(find::key("add-insurer").first());
  ASSERT_TRUE(waitFor(find::text("Add Insurer / Scheme")));
  tester.enterText(find::key("insurer-name").first(), " Old Mutual ");
  // 100.5 lies just above the allowed range, so the save stops at the range message and the form
  // stays open for the correction to 75.
  tester.enterText(find::key("insurer-coverage").first(), "100.5");
  tester.tap(find::key("form-sheet-save").first());
  ASSERT_TRUE(waitFor(find::text("0 - 100")));
  tester.enterText(find::key("insurer-coverage").first(), "75");
  tester.tap(find::key("form-sheet-save").first());
  ASSERT_TRUE(waitFor(find::text("Insurer added."))) << shownTexts();
  std::vector<json> created;
  for (const auto& request : server.requestsTo("/api/verticals/pharmacy/insurers/")) {
    if (request.method == "POST") created.push_back(json::parse(request.body));
  }
  // Save was pressed twice but one request went out, which shows that the refused form sent
  // nothing.
  ASSERT_EQ(created.size(), 1u);
  // The name is trimmed, untouched text fields go as empty strings, and the payer type and the
  // active flag carry the form's defaults. The coverage is sent as a number, not as the text
  // typed.
  EXPECT_EQ(created[0], (json{{"name", "Old Mutual"}, {"code", ""}, {"scheme_name", ""}, {"payer_type", "insurer"}, {"phone", ""},
                              {"email", ""}, {"billing_email", ""}, {"default_coverage_percent", 75.0},
                              {"requires_prior_authorization", false}, {"is_active", true}}));

  // A card opens the insurer's page.
  tester.tap(find::key("insurer-card-3").first());
  ASSERT_TRUE(waitFor(find::text("Drug Price Agreements"))) << shownTexts();
}

TEST_F(InsurerScreensTest, AnUnknownInsurerIsNotFound) {
  // The id is a valid number, so the route opens the page, but neither insurer of the server's
  // list has it. The page keeps its title and shows the message in place of the details.
  appRouter->go("/verticals/pharmacy/insurers/99");
  ASSERT_TRUE(waitFor(find::text("Insurer not found."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Insurer Details")));
}

}  // namespace
