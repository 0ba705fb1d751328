// The medicines, batches and insurer prices sections of the pharmacy hub on the headless tester against the
// loopback server: the medicine search asked once per pause, the chips and "Clear", an edit that keeps a
// product link the catalogue page does not hold, the receipt refused without its expiry date and offered
// every medicine whatever the medicine chips, the signed adjustment, the price form's override range, and a
// sheet save answered with a server failure.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "pharmacy_hub_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

constexpr const char* kProfiles = "/api/verticals/pharmacy/drug-profiles/";
constexpr const char* kBatches = "/api/verticals/pharmacy/drug-batches/";
constexpr const char* kPrices = "/api/verticals/pharmacy/insurer-drug-prices/";

// This one record serves as the list's first row and as the answer to the edit. Its product 900 is
// not among the products the server offers below, which is what the link checks depend on.
json amoxicillin() {
  return {{"id", 5},           {"product_id", 900},         {"generic_name", "Amoxicillin"},
          {"brand_name", "Amoxil"}, {"strength", "500 mg"},  {"dosage_form", "capsule"},
          {"requires_prescription", true}, {"controlled_substance", true}, {"controlled_schedule", "II"},
          {"stock_on_hand", 120},  {"expiring_batch_count", 2}, {"is_active", true}, {"is_marketed", true}};
}

// The days left and the expired flag are given separately, while the expiry date is the same for
// each batch. What sets the rows apart is the number, the days and the flag, not the date.
json batch(std::int64_t id, const std::string& number, std::int64_t days, bool expired) {
  return {{"id", id},       {"drug", 5},       {"drug_name", "Amoxicillin"}, {"batch_number", number},
          {"expiry_date", "2027-03-01"}, {"quantity_on_hand", 40}, {"unit", "tab"}, {"days_to_expiry", days},
          {"is_expired", expired}, {"status", "active"}};
}

class MedicinesScreensTest : public PharmacyHubTest {
 protected:
  // The routes are set up before startHub, so they are in place when the hub opens on the
  // medicines section and asks for its list. Tests of the other sections move there with go().
  MedicinesScreensTest() : PharmacyHubTest({"view_prescription"}) {
    PriceFormatter::configure();
    server.get(kProfiles, [](const httplib::Request& req, httplib::Response& res) {
      // The "Controlled" chip finds nothing on this server.
      if (req.has_param("controlled")) return answer(res, 200, json::array());
      // The list is the same whatever the search text, so the tests check a search by the request
      // sent, not by the rows shown. The second medicine has no strength or stock, to show how a
      // row reads without them.
      answer(res, 200, json::array({amoxicillin(), {{"id", 6}, {"generic_name", "Paracetamol"}, {"dosage_form", "tablet"}}}));
    });
    // The answer is fixed and takes nothing from the request, so what an edit sent can be seen
    // only in the recorded request.
    server.patch("/api/verticals/pharmacy/drug-profiles/5/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, amoxicillin());
    });
    // The catalogue page the pharmacy reads does not hold product 900.
    server.get("/api/products/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 2}, {"results", json::array({{{"id", 1}, {"name", "Panadol 500"}, {"selling_price", 4}},
                                                                {{"id", 2}, {"name", "Brufen 200"}, {"selling_price", 6}}})}});
    });
    server.get(kBatches, [](const httplib::Request&, httplib::Response& res) {
      // There is one batch for each kind of tab content: 90 days is in neither narrow tab, 30 is
      // the last day that counts as expiring, and -12 is flagged expired.
      answer(res, 200, json::array({batch(20, "B-OK", 90, false), batch(21, "B-SOON", 30, false), batch(22, "B-OLD", -12, true)}));
    });
    // The posted receipt is sent back with an id but not stored: a later read of the batches still
    // gives the same three. A body that is not JSON makes json::parse throw.
    server.post(kBatches, [](const httplib::Request& req, httplib::Response& res) {
      json created = json::parse(req.body);
      created["id"] = 30;
      answer(res, 201, created);
    });
    // The stock is not changed here, so batch 20 goes on reading 40 on hand after an adjustment.
    server.post("/api/verticals/pharmacy/drug-batches/20/adjust_stock/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"detail", "ok"}});
    });
    server.get("/api/verticals/pharmacy/insurers/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 4}, {"name", "MASM"}, {"code", "MAS"}, {"payer_type", "insurer"}}}));
    });
    // The two prices differ in is_current, which decides the inactive mark, and only the first has
    // a brand, so its label is "Amoxil (Amoxicillin)" and the other's plain "Paracetamol".
    server.get(kPrices, [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 1}, {"insurer", 4}, {"insurer_name", "MASM"}, {"drug", 5}, {"drug_name", "Amoxicillin"},
                                     {"brand_name", "Amoxil"}, {"agreed_price", 12}, {"effective_coverage_percent", 80},
                                     {"effective_from", "2026-12-01T00:00:00"}, {"is_current", true}},
                                    {{"id", 2}, {"insurer", 4}, {"insurer_name", "MASM"}, {"drug", 6}, {"drug_name", "Paracetamol"},
                                     {"agreed_price", 3}, {"effective_coverage_percent", 50},
                                     {"effective_from", "2026-01-01T00:00:00"}, {"is_current", false}}}));
    });
    server.post(kPrices, [this](const httplib::Request& req, httplib::Response& res) {
      // Each failure uses up one count before it is answered. With failedPrices at 1 the first
      // save fails and the next falls through to the 201 below.
      if (failedPrices > 0) {
        --failedPrices;
        // A 409 carries a reason meant for the user, while the other statuses carry a text that
        // the sheet is expected to hold back.
        if (priceFailure == 409) return answer(res, 409, {{"detail", "An agreement for this medicine starts that day."}});
        return answer(res, priceFailure, {{"detail", "Service unavailable"}});
      }
      json created = json::parse(req.body);
      created["id"] = 9;
      answer(res, 201, created);
    });
    startHub({{"/verticals/pharmacy/drug-profiles", 1},
              {"/verticals/pharmacy/batches", 3},
              {"/verticals/pharmacy/insurer-prices", 7}},
             "/verticals/pharmacy/drug-profiles");
  }

  // Both settings are atomic because the test writes them on its own thread while the server's
  // handler reads them on another.
  std::atomic<int> failedPrices{0};  // price agreements answered with a server failure before the others are taken
  std::atomic<int> priceFailure{503};  // the status of those failures

  // Reads and saves share one path, so only GETs are counted; otherwise the save itself would pass
  // for a fresh read of the prices.
  std::size_t priceReads() {
    std::size_t count = 0;
    for (const auto& sent : server.requestsTo(kPrices)) count += sent.method == "GET";
    return count;
  }

  // Counts the list requests that carry a search parameter, so the first load of the list, which
  // has none, does not count.
  std::size_t searches() {
    std::size_t count = 0;
    for (const auto& sent : server.requestsTo(kProfiles)) count += sent.param("search").has_value();
    return count;
  }
};

TEST_F(MedicinesScreensTest, MedicinesSearchOncePerPauseClearEmptiesTheBoxAndAnEditKeepsAFarProductLink) {
  ASSERT_TRUE(waitFor(find::text("Amoxil (Amoxicillin)"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("500 mg - Capsule - 120.0 in stock")));
  EXPECT_TRUE(tester.exists(find::text("Linked to product #900"))) << "product 900 is beyond the catalogue page";
  EXPECT_TRUE(tester.exists(find::text("Schedule II")));
  EXPECT_TRUE(tester.exists(find::text("2 expiring")));
  EXPECT_TRUE(tester.exists(find::text("Tablet - 0.0 in stock"))) << "no strength: the line begins with the form";

  // Three keystrokes in a row: one request, with the whole text, once typing pauses.
  tester.enterText(find::key("medicines-search").first(), "a");
  tester.enterText(find::key("medicines-search").first(), "am");
  tester.enterText(find::key("medicines-search").first(), "amo");
  // Reaching one request is not enough, as a second could still be on its way. The further 600 ms
  // give a late one time to arrive before the count is checked again.
  ASSERT_TRUE(pumpUntil([&] { return searches() == 1; }));
  pumpFor(std::chrono::milliseconds(600));
  EXPECT_EQ(searches(), 1u);
  EXPECT_EQ(server.requestsTo(kProfiles).back().param("search"), "amo");

  // A chip toggles; "Clear" drops the chips and the search, and the box shows no search any more.
  tester.tap(find::text("Controlled"));
  ASSERT_TRUE(waitFor(find::text("No medicines found."))) << shownTexts();
  EXPECT_EQ(server.requestsTo(kProfiles).back().param("controlled"), "true");
  EXPECT_EQ(server.requestsTo(kProfiles).back().param("search"), "amo") << "the chip keeps the search";
  tester.tap(find::key("medicine-chip-clear"));
  // The list was empty under the chip, so the row coming back shows that the cleared request was
  // answered. Only then is the last recorded request the one to look at.
  ASSERT_TRUE(waitFor(find::text("Amoxil (Amoxicillin)")));
  const auto cleared = server.requestsTo(kProfiles).back();
  EXPECT_FALSE(cleared.param("search").has_value());
  EXPECT_FALSE(cleared.param("controlled").has_value());
  // The key is on the search field as a whole, so the editable part inside it is looked up to read
  // the text really left in the box.
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("medicines-search"))).textContent(), "");

  // Saving the edit without touching the picker leaves the link as it is: no "product_id" at all.
  tester.tap(find::key("medicine-edit-5"));
  ASSERT_TRUE(waitFor(find::text("Edit Medicine"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Linked to: Product #900")));
  EXPECT_TRUE(tester.exists(find::text("DEA Schedule")));
  tester.tap(find::key("form-sheet-save"));
  ASSERT_TRUE(waitFor(find::text("Medicine updated."))) << shownTexts();
  const auto patched = server.requestsTo("/api/verticals/pharmacy/drug-profiles/5/");
  ASSERT_EQ(patched.size(), 1u);
  const json body = json::parse(patched[0].body);
  // The link was 900 before and is still 900 at the save, so the key is left out. Sending it as
  // null because the picker does not know product 900 would remove the link.
  EXPECT_FALSE(body.contains("product_id")) << body.dump();
  EXPECT_EQ(body["generic_name"], "Amoxicillin");
  // The record is a controlled medicine, so its schedule goes with the edit even though nobody
  // touched it.
  EXPECT_EQ(body["controlled_schedule"], "II");
  EXPECT_EQ(body["is_active"], true);
  EXPECT_FALSE(body.contains("is_marketed"));
  EXPECT_FALSE(patched[0].header("X-Idempotency-Key").empty());
}

TEST_F(MedicinesScreensTest, BatchesSplitByTabsAReceiptNeedsItsExpiryAndAnAdjustmentIsSigned) {
  // The medicines screen's chip leaves its list empty; the receipt still offers every medicine.
  ASSERT_TRUE(waitFor(find::text("Amoxil (Amoxicillin)")));
  tester.tap(find::text("Controlled"));
  ASSERT_TRUE(waitFor(find::text("No medicines found.")));
  go("/verticals/pharmacy/batches");
  ASSERT_TRUE(waitFor(find::text("Batch B-OK - 40.0 tab on hand"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("30d remaining")));
  EXPECT_TRUE(tester.exists(find::text("Expired 12d ago")));
  tester.tap(find::text("Expiring"));
  // The wait is for B-OK to go, because B-SOON was already listed under "All" and seeing it would
  // not prove that the tab had changed.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Batch B-OK - 40.0 tab on hand")); }));
  EXPECT_TRUE(tester.exists(find::text("Batch B-SOON - 40.0 tab on hand")));
  EXPECT_FALSE(tester.exists(find::text("Batch B-OLD - 40.0 tab on hand"))) << "an expired batch is never expiring";
  tester.tap(find::text("Expired"));
  ASSERT_TRUE(waitFor(find::text("Batch B-OLD - 40.0 tab on hand")));
  EXPECT_FALSE(tester.exists(find::text("Batch B-SOON - 40.0 tab on hand")));
  // B-OK, the batch adjusted later in this test, is in neither narrow tab, so the full list has to
  // be back first.
  tester.tap(find::text("All"));

  tester.tap(find::key("batch-receive"));
  ASSERT_TRUE(waitFor(find::text("Receive Drug Batch"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Amoxil (Amoxicillin)")));
  tester.enterText(find::key("batch-number").first(), "B-NEW");
  tester.enterText(find::key("batch-quantity").first(), "24");
  tester.tap(find::key("form-sheet-save"));
  ASSERT_TRUE(waitFor(find::text("Required"))) << "the expiry date is not chosen for the user";
  // The pause gives a receipt sent by mistake time to reach the server; without it the check for
  // no posts could pass too early.
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(posts(kBatches).empty());
  tester.tap(find::key("batch-expiry"));
  ASSERT_TRUE(waitFor(find::text("15")));
  // Each month has a 15th, so the choice works whatever month the picker opens on. The last match
  // is taken in case another "15" is on the screen.
  tester.tap(find::text("15").last());
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Required")); })) << "a chosen date takes the error away";
  tester.tap(find::key("form-sheet-save"));
  ASSERT_TRUE(waitFor(find::text("Batch received."))) << shownTexts();
  const auto received = posts(kBatches);
  ASSERT_EQ(received.size(), 1u);
  const json receipt = json::parse(received[0].body);
  // The test never picks a medicine: 5 is what the sheet starts with, although the medicines
  // screen was left with an empty list.
  EXPECT_EQ(receipt["drug"], 5);
  EXPECT_EQ(receipt["batch_number"], "B-NEW");
  EXPECT_EQ(receipt["quantity_received"], 24.0);
  EXPECT_EQ(receipt["quantity_on_hand"], 24.0);
  // Dropping the first eight characters, year and month with their dashes, leaves the day. The
  // month depends on when the test runs, so it is not checked.
  EXPECT_EQ(receipt["expiry_date"].get<std::string>().substr(8), "15");
  EXPECT_FALSE(receipt.contains("cost_price"));

  // A removal of 5 goes as -5 with its reason; 0 is refused.
  ASSERT_TRUE(waitFor(find::key("batch-adjust-20")));
  tester.tap(find::key("batch-adjust-20"));
  ASSERT_TRUE(waitFor(find::text("Adjust Stock - B-OK")));
  EXPECT_TRUE(tester.exists(find::text("Current on hand: 40.0 tab")));
  tester.enterText(find::key("adjust-amount").first(), "0");
  // The reason is typed once, before the refused save, and is expected in the body of the second
  // save, so a refusal must not empty the sheet.
  tester.enterText(find::key("adjust-reason").first(), "Damaged in storage");
  tester.tap(find::key("form-sheet-save"));
  ASSERT_TRUE(waitFor(find::text("Enter a non-zero adjustment")));
  tester.enterText(find::key("adjust-amount").first(), "-5");
  tester.tap(find::key("form-sheet-save"));
  ASSERT_TRUE(waitFor(find::text("Stock adjusted."))) << shownTexts();
  const auto adjusted = server.requestsTo("/api/verticals/pharmacy/drug-batches/20/adjust_stock/");
  ASSERT_EQ(adjusted.size(), 1u);
  // The whole body is compared: the change goes as a signed amount with its reason, and no new
  // total is sent along.
  EXPECT_EQ(json::parse(adjusted[0].body), (json{{"adjustment", -5.0}, {"reason", "Damaged in storage"}}));
}

TEST_F(MedicinesScreensTest, InsurerPricesSearchOnTheDeviceAndAnOverrideAboveAHundredIsRefused) {
  go("/verticals/pharmacy/insurer-prices");
  ASSERT_TRUE(waitFor(find::text("Amoxil (Amoxicillin)"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("80% covered")));
  EXPECT_TRUE(tester.exists(find::key("price-inactive-2")));
  EXPECT_FALSE(tester.exists(find::key("price-inactive-1")));
  // The count is taken once the prices are shown, so any request after this point would come from
  // the typing.
  const std::size_t reads = server.requestsTo(kPrices).size();
  tester.enterText(find::key("prices-search").first(), "  PARA ");
  // Trimmed and without case, "  PARA " matches Paracetamol only, so the Amoxil row has to go.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Amoxil (Amoxicillin)")); }));
  EXPECT_TRUE(tester.exists(find::text("Paracetamol")));
  tester.enterText(find::key("prices-search").first(), "insulin");
  ASSERT_TRUE(waitFor(find::text("No insurer drug prices configured.")));
  EXPECT_EQ(server.requestsTo(kPrices).size(), reads) << "the search asks the server nothing";
  tester.enterText(find::key("prices-search").first(), "");

  tester.tap(find::key("price-add"));
  ASSERT_TRUE(waitFor(find::text("Add Insurer Drug Price"))) << shownTexts();
  tester.enterText(find::key("price-agreed").first(), "12.5");
  // 120 reads as a number but is over the limit of 100, so it is the range that refuses it.
  tester.enterText(find::key("price-coverage").first(), "120");
  tester.tap(find::key("form-sheet-save"));
  ASSERT_TRUE(waitFor(find::text("0 - 100")));
  // As with the receipt, a short wait lets a wrongly sent save arrive before the posts are found
  // empty.
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(posts(kPrices).empty());
  // Only the override is typed again; the agreed price of 12.5 has to survive the refusal, and the
  // body checked below shows that it does.
  tester.enterText(find::key("price-coverage").first(), "20");
  tester.tap(find::key("form-sheet-save"));
  ASSERT_TRUE(waitFor(find::text("Price agreement saved."))) << shownTexts();
  const auto saved = posts(kPrices);
  ASSERT_EQ(saved.size(), 1u);
  const json created = json::parse(saved[0].body);
  // Neither the insurer nor the medicine is chosen in the test: 4 and 5 are the sheet's starting
  // choices, the first of each that the server offers.
  EXPECT_EQ(created["insurer"], 4);
  EXPECT_EQ(created["drug"], 5);
  EXPECT_EQ(created["agreed_price"], 12.5);
  EXPECT_EQ(created["coverage_percent"], 20.0);
  EXPECT_FALSE(created.contains("effective_to"));
}

// A sheet's save answered with a 503 may have been recorded: the sheet says so rather than the server's text
// and stays with what was typed; saved again, the same agreement goes under the first key.
TEST_F(MedicinesScreensTest, ASheetSaveAnsweredWithAServerFailureSaysItMayHaveBeenRecordedAndGoesAgainUnderItsKey) {
  go("/verticals/pharmacy/insurer-prices");
  ASSERT_TRUE(waitFor(find::text("Amoxil (Amoxicillin)"))) << shownTexts();
  tester.tap(find::key("price-add"));
  ASSERT_TRUE(waitFor(find::text("Add Insurer Drug Price"))) << shownTexts();
  tester.enterText(find::key("price-agreed").first(), "12.5");
  tester.enterText(find::key("price-coverage").first(), "20");
  // Set just before the save, so the first post takes the count from 1 to 0 and gets the 503, and
  // the second is accepted.
  failedPrices = 1;
  tester.tap(find::key("form-sheet-save"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  // The server's own text must not show, since it would hide that the outcome is unknown.
  EXPECT_FALSE(tester.exists(find::textContaining("Service unavailable")));
  EXPECT_TRUE(tester.exists(find::text("Add Insurer Drug Price")));
  tester.tap(find::key("form-sheet-save"));
  ASSERT_TRUE(waitFor(find::text("Price agreement saved."))) << shownTexts();
  const auto saved = posts(kPrices);
  // The failed post is recorded as well, so both attempts can be compared.
  ASSERT_EQ(saved.size(), 2u);
  // Two missing keys would also be equal, so the first is checked to be there before the two are
  // compared.
  EXPECT_FALSE(saved[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(saved[1].header("X-Idempotency-Key"), saved[0].header("X-Idempotency-Key"));
  // The key stands for one agreement, so the repeat has to carry the same content as the first
  // attempt.
  EXPECT_EQ(json::parse(saved[1].body), json::parse(saved[0].body));
}

// A save that may have been recorded (a 5xx) or was refused as the prices moved on (a 409) has the sheet's
// page read its prices again; the sheet stays open with what it says of the failure.
TEST_F(MedicinesScreensTest, ASheetSaveThatLeavesThePricesOutOfDateHasThemReadAgain) {
  // The two statuses differ in what the sheet says: a 503 gives the app's own warning, a 409 the
  // server's reason. Both must lead to a new read.
  const struct {
    int status;
    const char* said;
  } cases[] = {{503, "It may have been recorded - check the list before trying again"},
               {409, "An agreement for this medicine starts that day."}};
  go("/verticals/pharmacy/insurer-prices");
  ASSERT_TRUE(waitFor(find::text("Amoxil (Amoxicillin)"))) << shownTexts();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    tester.tap(find::key("price-add"));
    ASSERT_TRUE(waitFor(find::text("Add Insurer Drug Price"))) << shownTexts();
    tester.enterText(find::key("price-agreed").first(), "12.5");
    tester.enterText(find::key("price-coverage").first(), "20");
    // The status is set before the count, so it is already in place when a failure falls due.
    priceFailure = c.status;
    failedPrices = 1;
    // Counted just before the save, so reads from opening the section or from the round before
    // cannot satisfy the check below.
    const std::size_t readsBefore = priceReads();
    tester.tap(find::key("form-sheet-save"));
    ASSERT_TRUE(waitFor(find::textContaining(c.said))) << shownTexts();
    EXPECT_TRUE(pumpUntil([&] { return priceReads() > readsBefore; })) << "the prices were not read again";
    EXPECT_TRUE(tester.exists(find::text("Add Insurer Drug Price")));
    tester.tap(find::key("form-sheet-cancel"));
    // The sheet has to be gone before the next round, which waits for this same title: one left
    // open would pass that wait at once, with the old entries still in it.
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Add Insurer Drug Price")); })) << shownTexts();
  }
}

}  // namespace
