// The new-prescription form on the headless tester against the loopback server: opened from the list's
// "New Prescription", an untouched form refused with "Required", a registered customer whose primary
// link chooses the insurer and its numbers, three insured lines priced by the server's preview, one
// create under one key, and the two ordinary lines dispensed at once while the controlled one is held.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "screens/verticals/pharmacy/pharmacy_screen.hpp"
#include "pharmacy_hub_test.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// Builds one row of the drug-profiles answer. The unit is "tab" for each medicine, and the bodies
// checked later expect exactly that unit on the created and dispensed lines, so the form has to
// take it from here.
json rxFormMedicine(int id, const std::string& name, double price, bool controlled) {
  return {{"id", id}, {"generic_name", name}, {"current_selling_price", price}, {"controlled_substance", controlled},
          {"dispensing_uom_name", "tab"}};
}

// Registers the server's routes first and starts the router last, because the screen begins
// loading as soon as it is built. The ids tie the answers together: customer 9 is linked to
// insurers 3 and 4, only insurer 4 has price rows, and drugs 5, 6 and 7 appear in the profiles,
// the price rows and the preview. A change to one id has to be made in each of them.
class PrescriptionFormScreenTest : public LoopbackScreenTest {
 protected:
  PrescriptionFormScreenTest() : LoopbackScreenTest({"view_prescription"}) {
    markPharmacyTourSeen(tester.loop());
    // The expected totals in the tests are built with the same formatter, so they follow its
    // configuration and no currency text is written out here.
    PriceFormatter::configure();
    // Answers an empty page, and goes on doing so after a create, so nothing in these tests can
    // rely on the new prescription turning up in the list.
    server.get("/api/verticals/pharmacy/prescriptions/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 0}, {"results", json::array()}});
    });
    for (const char* path : {"/api/verticals/pharmacy/drug-batches/", "/api/verticals/pharmacy/dispensary-log/",
                             "/api/verticals/pharmacy/prescribers/", "/api/verticals/pharmacy/facilities/"}) {
      server.get(path, [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::array()); });
    }
    // Morphine is the only controlled medicine of the three, which is why its line is the one held
    // back after the create.
    server.get("/api/verticals/pharmacy/drug-profiles/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({rxFormMedicine(5, "Amoxicillin", 100, false), rxFormMedicine(6, "Paracetamol", 20, false),
                                    rxFormMedicine(7, "Morphine", 50, true)}));
    });
    server.get("/api/verticals/pharmacy/insurers/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 3}, {"name", "Other Cover"}}, {{"id", 4}, {"name", "MASM"}}}));
    });
    // The query is ignored: the three rows for insurer 4 come back whichever insurer was asked
    // for. They carry no amount; the insured amounts come from the preview route.
    server.get("/api/verticals/pharmacy/insurer-drug-prices/", [](const httplib::Request&, httplib::Response& res) {
      json prices = json::array();
      for (int drug : {5, 6, 7}) prices.push_back({{"id", 100 + drug}, {"insurer", 4}, {"drug", drug}, {"is_current", true}});
      answer(res, 200, prices);
    });
    // Both links are active and the wrong one comes first. A form that took the first link instead
    // of the primary one would send insurer 3 and "OTHER", and the body checks would fail.
    server.get("/api/verticals/pharmacy/customer-insurers/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 30}, {"customer_id", 9}, {"insurer", 3}, {"member_number", "OTHER"}, {"is_active", true}},
                                    {{"id", 31}, {"customer_id", 9}, {"insurer", 4}, {"member_number", "M-77"},
                                     {"group_number", "G-1"}, {"is_primary", true}, {"is_active", true}}}));
    });
    server.get("/api/customers/customers/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 1}, {"results", json::array({{{"id", 9}, {"full_name", "Grace Phiri"}, {"phone", "0999"},
                                                                 {"is_active", true}}})}});
    });
    // Prices are per unit and take no account of quantity, so the totals the form shows are its
    // own multiplication. Cover is 80 percent: drug 5 at 100 gives 80 covered and 20 payable by
    // the patient.
    server.post("/api/verticals/pharmacy/prescriptions/drug-pricing-preview/", [](const httplib::Request& req, httplib::Response& res) {
      const json body = json::parse(req.body);
      json rows = json::array();
      for (const auto& id : body["drug_ids"]) {
        const double price = id == 5 ? 100 : id == 6 ? 20 : 50;
        rows.push_back({{"drug_id", id}, {"agreed_price", price}, {"coverage_percent", 80}, {"covered_unit", price * 0.8},
                        {"patient_payable_unit", price * 0.2}, {"has_price_agreement", true}});
      }
      answer(res, 200, rows);
    });
    // Echoes the posted body with ids added, as a create would. The prescription gets 50, which
    // the dispense route below has in its path, and the items get 501, 502 and 503 in the order
    // they were sent.
    server.post("/api/verticals/pharmacy/prescriptions/", [this](const httplib::Request& req, httplib::Response& res) {
      // The exchange reads and clears the flag in one step, so exactly one create is refused and
      // the next one succeeds without the test resetting anything.
      if (refuseNext.exchange(false)) return answer(res, 400, {{"detail", "The prescriber's licence has expired."}});
      json created = json::parse(req.body);
      created["id"] = 50;
      int line = 500;
      for (auto& item : created["items"]) item["id"] = ++line;
      answer(res, 201, created);
    });
    server.post("/api/verticals/pharmacy/prescriptions/50/dispense/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"detail", "ok"}});
    });
    startRouter({{.path = "/verticals/pharmacy/prescriptions",
                  .builder = [](const router::RouteState&) -> ui::Node {
                    return ui::view<PharmacyScreen>(PharmacyScreenProps{.section = 2});
                  }}},
                "/verticals/pharmacy/prescriptions");
  }

  // Atomic because the test sets it on its own thread while the handler reads it on a thread of
  // the HTTP server.
  std::atomic<bool> refuseNext{false};  // the next create is refused

  // Opens the field with the given key and picks an option by its text. The last match is tapped,
  // since the same text may also stand earlier on the screen. A failed ASSERT_TRUE leaves only
  // this helper; the calling test carries on with the field unchosen.
  void choose(const std::string& field, const std::string& option) {
    tester.tap(find::key(field).first());
    ASSERT_TRUE(waitFor(find::text(option))) << shownTexts();
    tester.tap(find::text(option).last());
    pumpFor(std::chrono::milliseconds(50));
  }
};

// The steps build on each other in one form session, and the requests recorded by the server are
// the evidence at the end. Both refused saves and the double press are therefore covered by the
// single count of creates.
TEST_F(PrescriptionFormScreenTest, AnInsuredPrescriptionIsCreatedOnceAndItsOrdinaryLinesDispensed) {
  // Tall enough for the whole form with three lines, so that every field can be tapped without scrolling.
  tester.setWindowSize({1280, 6000});
  ASSERT_TRUE(waitFor(find::key("new-prescription"))) << shownTexts();
  tester.tap(find::key("new-prescription").first());
  ASSERT_TRUE(waitFor(find::text("MEDICINE LINES"))) << shownTexts();

  // Untouched: the patient name is required, nothing is sent.
  tester.tap(find::key("form-sheet-save").first());
  ASSERT_TRUE(waitFor(find::text("Required"))) << shownTexts();
  // The list loads from the same path with GET, so the log is not empty here; the method is what
  // tells a create from a load.
  for (const auto& request : server.requestsTo("/api/verticals/pharmacy/prescriptions/")) EXPECT_EQ(request.method, "GET");

  // The customer's primary link (the second) chooses MASM.
  choose("rx-customer", "Grace Phiri");
  ASSERT_TRUE(waitFor(find::text("CUSTOMER INSURANCE")));
  // Waiting for this text makes sure the customer's insurance link has arrived before any line is
  // added.
  ASSERT_TRUE(waitFor(find::text("Member and group details are coming from the customer insurance relationship.")))
      << shownTexts();

  // Three lines, each added without a medicine: saving refuses until every line has its own.
  for (int i = 0; i < 3; ++i) {
    // Each pass waits for the insurer's prices to finish loading before it taps the add button. On
    // failure the message shows how many price requests were made.
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("rx-prices-loading")); }))
        << server.requestsTo("/api/verticals/pharmacy/insurer-drug-prices/").size();
    tester.tap(find::key("rx-add-medicine").first());
    ASSERT_TRUE(waitFor(find::key("rx-line-" + std::to_string(i) + "-quantity"))) << shownTexts();
  }
  // Quantities are typed before the medicines are chosen, so the body check further down also
  // proves that choosing a medicine keeps the quantity already entered.
  tester.enterText(find::key("rx-line-0-quantity").first(), "2");
  tester.enterText(find::key("rx-line-1-quantity").first(), "10");
  tester.enterText(find::key("rx-line-2-quantity").first(), "1");
  // A new line must start with no medicine. If it preselected the first one, the save below would
  // not be refused for the reason expected.
  EXPECT_FALSE(tester.exists(find::text("Amoxicillin").inside(find::key("rx-line-0-medicine"))));
  tester.tap(find::key("form-sheet-save").first());
  ASSERT_TRUE(waitFor(find::text("Choose the medicine of every line, or remove the line."))) << shownTexts();
  choose("rx-line-0-medicine", "Amoxicillin");
  choose("rx-line-1-medicine", "Paracetamol");
  choose("rx-line-2-medicine", "Morphine");
  // 2 x 100 + 10 x 20 + 1 x 50, once the last pricing has landed.
  ASSERT_TRUE(waitFor(find::text("Running Total: " + PriceFormatter::format(450)))) << shownTexts();
  // 80 percent of each line: 160 + 160 + 40.
  ASSERT_TRUE(waitFor(find::text("Insurer Covers: " + PriceFormatter::format(360)))) << shownTexts();

  tester.tap(find::key("form-sheet-save").first());
  // A second press while the first is still saving is ignored (the sheet may already have closed).
  if (tester.exists(find::key("form-sheet-save"))) tester.tap(find::key("form-sheet-save").first());
  // This message counts the dispensed lines, so once it shows, the create and the dispense
  // requests are complete and the log can be read.
  ASSERT_TRUE(waitFor(find::text("Prescription created. 2 line(s) dispensed - 1 controlled line(s) need verification.")))
      << shownTexts();

  auto creates = server.requestsTo("/api/verticals/pharmacy/prescriptions/");
  std::erase_if(creates, [](const auto& request) { return request.method != "POST"; });
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_FALSE(creates[0].header("X-Idempotency-Key").empty());
  const json body = json::parse(creates[0].body);
  EXPECT_EQ(body["customer_id"], 9);
  // Name and phone were never typed; they come from the chosen customer's record.
  EXPECT_EQ(body["patient_name"], "Grace Phiri");
  EXPECT_EQ(body["patient_phone"], "0999");
  EXPECT_EQ(body["insurer"], 4);
  EXPECT_EQ(body["member_number"], "M-77");
  EXPECT_EQ(body["group_number"], "G-1");
  ASSERT_EQ(body["items"].size(), 3u);
  // The whole object is compared, so an extra or missing field fails as well as a wrong value.
  EXPECT_EQ(body["items"][1], (json{{"drug", 6}, {"quantity_prescribed", 10.0}, {"unit", "tab"}, {"dosage_instructions", ""},
                                    {"price_decision", "insurer"}}));

  const auto dispensed = server.requestsTo("/api/verticals/pharmacy/prescriptions/50/dispense/");
  // Items 501 and 502 are dispensed in line order. A third request would mean that the controlled
  // item 503 had gone out without its check.
  ASSERT_EQ(dispensed.size(), 2u);
  EXPECT_EQ(json::parse(dispensed[0].body),
            (json{{"drug", 5}, {"quantity_dispensed", 2.0}, {"prescription_item", 501}, {"unit", "tab"}}));
  EXPECT_EQ(json::parse(dispensed[1].body)["prescription_item"], 502);
  EXPECT_FALSE(tester.exists(find::key("form-sheet-save"))) << "the sheet closed";
}

// A refused create shows the server's reason and keeps the form; the corrected one goes under a new key and
// is created.
TEST_F(PrescriptionFormScreenTest, ARefusedPrescriptionShowsWhyAndTheCorrectedOneGoesUnderANewKey) {
  tester.setWindowSize({1280, 6000});
  ASSERT_TRUE(waitFor(find::key("new-prescription"))) << shownTexts();
  tester.tap(find::key("new-prescription").first());
  ASSERT_TRUE(waitFor(find::text("MEDICINE LINES"))) << shownTexts();
  // The name is typed and no customer is chosen, so this prescription has no insurer. Drug 5 costs
  // 100 in its profile and in the preview alike, hence 200 for two.
  tester.enterText(find::key("rx-patient-name").first(), "Grace Phiri");
  tester.tap(find::key("rx-add-medicine").first());
  ASSERT_TRUE(waitFor(find::key("rx-line-0-quantity"))) << shownTexts();
  tester.enterText(find::key("rx-line-0-quantity").first(), "2");
  choose("rx-line-0-medicine", "Amoxicillin");
  ASSERT_TRUE(waitFor(find::text("Running Total: " + PriceFormatter::format(200)))) << shownTexts();

  // Set just before the save, so that it is this create that uses up the refusal.
  refuseNext = true;
  tester.tap(find::key("form-sheet-save").first());
  ASSERT_TRUE(waitFor(find::textContaining("The prescriber's licence has expired."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("form-sheet-save"))) << "the sheet closed over a refusal";

  // Only the quantity changes. The name and the medicine must have survived the refusal, or this
  // second save would not get through.
  tester.enterText(find::key("rx-line-0-quantity").first(), "3");
  tester.tap(find::key("form-sheet-save").first());
  ASSERT_TRUE(waitFor(find::textContaining("Prescription created."))) << shownTexts();
  auto creates = server.requestsTo("/api/verticals/pharmacy/prescriptions/");
  std::erase_if(creates, [](const auto& request) { return request.method != "POST"; });
  // The refused create is in the log too, so index 0 is the refusal and index 1 the corrected
  // request.
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_FALSE(creates[1].header("X-Idempotency-Key").empty());
  EXPECT_NE(creates[1].header("X-Idempotency-Key"), creates[0].header("X-Idempotency-Key"));
  EXPECT_EQ(json::parse(creates[1].body)["items"][0]["quantity_prescribed"], 3.0);
}

}  // namespace
