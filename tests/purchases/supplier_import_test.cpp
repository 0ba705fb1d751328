// The supplier import: header rows matched to the supplier fields, data rows turned into create bodies or
// row messages, files read into rows (CSV quoting, blank lines, a legacy workbook); and the import on the
// headless tester against the loopback server: the preview as a table on a wide window and as cards on a
// narrow one, twelve rows send twelve creates, each with its own key, the same sheet imported again sends
// none, and a row whose answer is lost is queued under its key and made once.
#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/services/api_service.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/sync_service.hpp"
#include "docs/error.hpp"
#include "screens/purchases/supplier_import_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"

namespace {

using json = nlohmann::json;
using Rows = std::vector<std::vector<std::string>>;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

TEST(SupplierImportRows, HeadersFindTheirColumnsBySynonym) {
  using supplier_import::columnFor;
  const std::vector<std::string> headers{"Supplier Name", "Mobile", "Address", "Name", "TIN", "Town"};
  EXPECT_EQ(columnFor(headers, "name"), 3u);  // "name" is the first synonym, wherever it stands
  EXPECT_EQ(columnFor(headers, "phone"), 1u);
  EXPECT_EQ(columnFor(headers, "address_line1"), 2u);
  EXPECT_EQ(columnFor(headers, "tax_id"), 4u);
  EXPECT_EQ(columnFor(headers, "city"), 5u);
  EXPECT_EQ(columnFor(headers, "email"), std::nullopt);
  EXPECT_EQ(columnFor({"SUPPLIER-NAME"}, "name"), 0u);
}

TEST(SupplierImportRows, RowsGiveBodiesOrOneMessageEach) {
  struct Case {
    const char* what;
    Rows rows;
    std::vector<std::string> errors;
    std::size_t bodies;
  };
  const std::vector<Case> cases{
      {"empty", {}, {"The import file is empty."}, 0},
      {"header only", {{"name", "phone"}}, {}, 0},
      {"no columns", {{"email", "city"}, {"a", "b"}}, {"Missing required columns: name, phone."}, 0},
      {"no phone column", {{"name"}, {"Acme"}}, {"Missing required column: phone."}, 0},
      {"two problems", {{"name", "phone"}, {"", "123456"}},
       {"Row 2: supplier name is required; phone must contain 7 to 15 digits, optionally starting with +."}, 0},
      {"bad codes", {{"name", "phone", "type", "status", "terms", "credit limit", "email"},
                     {"Acme", "0999123456", "retailer", "On hold", "Net30", "1,500", "x@y"}},
       {"Row 2: email is not valid; supplier type is not supported; status is not supported; payment terms are not supported; "
        "credit limit must be zero or a positive number."},
       0},
      {"blank row still counts", {{"name", "phone"}, {"", ""}, {"Acme", ""}}, {"Row 3: phone is required."}, 0},
      {"good rows", {{"name", "phone"}, {"Acme", "0999 123 456"}, {"Zomba Traders", "+265 888 1234"}}, {}, 2},
  };
  for (const auto& c : cases) {
    const auto out = buildSupplierImportPayload(c.rows, "MW");
    EXPECT_EQ(out.errors, c.errors) << c.what;
    EXPECT_EQ(out.suppliers.size(), c.bodies) << c.what;
  }
}

TEST(SupplierImportRows, AValidRowIsNormalisedWithItsDefaults) {
  const Rows rows{{"Supplier", "Phone", "Contact", "Preferred", "Country", "Type", "Terms", "Credit Limit", "Email"},
                  {"Acme Mills", "(0999) 123-456", "", "Y", "Malawi", "Local Supplier", "Cash on Delivery", "", "Sales@Acme.MW"},
                  {"Beta", "0999000111", "Bo", "x", "UK", "IMPORTER", "", "250.5", ""},
                  {"Gamma", "0999000222", "", "no", "Atlantis", "", "NET 30", "0", ""},
                  {"Delta", "0999000333", "", "", "", "", "", "", ""}};
  const auto out = buildSupplierImportPayload(rows, "ZA");
  ASSERT_TRUE(out.errors.empty()) << out.errors.front();
  ASSERT_EQ(out.suppliers.size(), 4u);
  const json first = out.suppliers[0];
  EXPECT_EQ(first, json({{"name", "Acme Mills"}, {"contact_person", "Acme Mills"}, {"phone", "0999123456"}, {"email", "sales@acme.mw"},
                         {"supplier_type", "local"}, {"status", "active"}, {"is_preferred", true}, {"payment_terms", "cod"},
                         {"credit_limit", 0.0}, {"tax_id", ""}, {"address_line1", ""}, {"city", ""}, {"state", ""}, {"country", "MW"}}));
  std::vector<std::string> keys;
  for (auto it = out.suppliers[0].begin(); it != out.suppliers[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "contact_person", "phone", "email", "supplier_type", "status", "is_preferred",
                                            "payment_terms", "credit_limit", "tax_id", "address_line1", "city", "state", "country"}));
  EXPECT_EQ(out.suppliers[1]["country"], "GB");
  EXPECT_EQ(out.suppliers[1]["supplier_type"], "importer");
  EXPECT_EQ(out.suppliers[1]["is_preferred"], false);
  EXPECT_EQ(out.suppliers[1]["credit_limit"], 250.5);
  EXPECT_EQ(out.suppliers[2]["country"], "ATLANTIS");
  EXPECT_EQ(out.suppliers[2]["payment_terms"], "net_30");
  EXPECT_EQ(out.suppliers[3]["country"], "ZA");
}

TEST(SupplierImportRows, SuppliersAlreadyHeldArePassedOver) {
  SupplierListItem held;
  held.name = "ACME Mills ";
  held.phone = "0999-123-456";
  const Rows rows{{"name", "phone"}, {"Acme Mills", "0999123456"}, {"Beta", "0999000111"}, {"Beta", "0999 000 111"}};
  const auto out = buildSupplierImportPayload(rows, "MW", {held});
  EXPECT_TRUE(out.errors.empty());
  ASSERT_EQ(out.suppliers.size(), 1u);
  EXPECT_EQ(out.suppliers[0]["name"], "Beta");
  EXPECT_EQ(out.skipped, (std::vector<std::string>{"Row 2: already exists.", "Row 4: already exists."}));
}

TEST(SupplierImportRows, FilesBecomeRows) {
  const Rows csv = supplierImportRows("s.csv", "name,phone\r\n\r\n \"Acme, \"\"The\"\" Mill\" , 0999123456 \n\nBeta,0999000111,\n");
  EXPECT_EQ(csv, (Rows{{"name", "phone"}, {"Acme, \"The\" Mill", "0999123456"}, {"Beta", "0999000111", ""}}));
  // Blank lines do not count in the row numbers.
  EXPECT_EQ(buildSupplierImportPayload(supplierImportRows("s.csv", "name,phone\n\nAcme,\n"), "MW").errors,
            (std::vector<std::string>{"Row 2: phone is required."}));
  try {
    supplierImportRows("old.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(64, '\0'));
    ADD_FAILURE() << "a legacy workbook was read";
  } catch (const docs::DocumentError& error) {
    EXPECT_STREQ(error.what(),
                 "This file is in an older spreadsheet format (.xls) that the import cannot read. Save it as .xlsx or "
                 ".csv and import it again.");
  }
  const Rows workbook = supplierImportRows("t.xlsx", supplierImportTemplate("MW", "265"));
  ASSERT_EQ(workbook.size(), 3u);
  EXPECT_EQ(workbook[0].front(), "name");
  const auto out = buildSupplierImportPayload(workbook, "MW");
  EXPECT_TRUE(out.errors.empty()) << out.errors.front();
  EXPECT_EQ(out.suppliers.size(), 2u);
}

class SupplierImportTest : public LoopbackScreenTest {
 protected:
  SupplierImportTest() : LoopbackScreenTest({"purchases.view_supplier", "purchases.add_supplier"}) {
    PriceFormatter::configure();
    server.get(R"(/api/purchases/suppliers/)", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      answer(res, 200, {{"count", made.size()}, {"next", nullptr}, {"results", made}});
    });
    // Like the server, a create sent again under a key it has seen answers with the record it made.
    server.post(R"(/api/purchases/suppliers/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard guard(lock);
      const std::string key = req.get_header_value("X-Idempotency-Key");
      keys.push_back(key);
      if (const auto seen = madeOfKey.find(key); seen != madeOfKey.end()) {
        answer(res, 201, made[seen->second]);
        return;
      }
      json body = json::parse(req.body);
      body["id"] = 100 + static_cast<int>(made.size());
      madeOfKey[key] = made.size();
      made.push_back(body);
      answer(res, 201, body);
    });
    losing = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
  }
  ~SupplierImportTest() override { endScreen(); }

  static Rows twelveRows() {
    Rows rows{{"Supplier Name", "Phone", "City"}};
    for (int n = 1; n <= 12; ++n) rows.push_back({"Supplier " + std::to_string(n), "0999000" + std::to_string(100 + n), "Zomba"});
    return rows;
  }
  void showImport(ui::Size window) {
    std::vector<Route> routes{Route{.path = "/purchases/suppliers/import",
                                    .builder = [](const router::RouteState&) { return ui::view<SupplierImportScreen>(); }}};
    startRouter(std::move(routes), "/purchases/suppliers/import");
    tester.setWindowSize(window);
    ASSERT_TRUE(waitFor(find::text("Import Suppliers from File"))) << shownTexts();
  }
  void read(const Rows& rows) {
    auto reading = tester.view<SupplierImportScreen>().takeRows("suppliers.csv", rows);
    ASSERT_TRUE(pumpUntil([&] { return reading.ready(); }));
    std::move(reading).take();
  }

  std::mutex lock;
  json made = json::array();
  std::map<std::string, std::size_t> madeOfKey;
  std::vector<std::string> keys;
  std::shared_ptr<testsupport::LosingTransport> losing;
};

TEST_F(SupplierImportTest, ThePreviewIsATableOnAWideWindowAndCardsOnANarrowOne) {
  showImport({1280, 900});
  read(twelveRows());
  ASSERT_TRUE(waitFor(find::text("Import 12 suppliers"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Preview (first 8 rows)")));
  // One column per import column, headed by its label; each row's cells in file order.
  for (const char* label : {"Supplier Name", "Phone", "Contact Person", "Preferred Supplier"}) {
    EXPECT_TRUE(tester.exists(find::text(label))) << label;
  }
  EXPECT_TRUE(tester.exists(find::text("Supplier 8")));
  EXPECT_FALSE(tester.exists(find::text("Supplier 9")));
  EXPECT_FALSE(tester.exists(find::text("Row 2")));
  EXPECT_FALSE(tester.exists(find::textContaining("Showing ")));

  tester.setWindowSize({600, 900});
  ASSERT_TRUE(waitFor(find::text("Preview (first 5 rows)"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Row 2")));
  EXPECT_TRUE(tester.exists(find::text("Row 6")));
  EXPECT_FALSE(tester.exists(find::text("Row 7")));
  EXPECT_TRUE(tester.exists(find::text("Showing 5 of 12 rows. Import will process all valid rows.")));
}

TEST_F(SupplierImportTest, TwelveRowsMakeTwelveSuppliersAndAReimportNone) {
  showImport({1280, 900});
  const Rows rows = twelveRows();
  read(rows);
  ASSERT_TRUE(waitFor(find::text("Import 12 suppliers"))) << shownTexts();
  tester.tap(find::text("Import 12 suppliers"));
  ASSERT_TRUE(waitFor(find::text("12 created"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Supplier Import Complete")));
  {
    std::lock_guard guard(lock);
    ASSERT_EQ(made.size(), 12u);
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 12u) << "each row has its own key";
  }

  tester.tap(find::text("Import Another File"));
  ASSERT_TRUE(waitFor(find::text("Import Suppliers from File")));
  read(rows);
  ASSERT_TRUE(waitFor(find::text("12 skipped (already exist)"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("0 created")));
  std::lock_guard guard(lock);
  EXPECT_EQ(made.size(), 12u);
}

// The fifth create reaches the server and its answer is lost: the row is kept on the device and queued
// under the key of its first attempt (the rows after it are queued too while the device counts as
// offline), so the replay makes no thirteenth supplier.
TEST_F(SupplierImportTest, ARowWhoseAnswerIsLostIsQueuedUnderItsKeyAndMadeOnce) {
  showImport({1280, 900});
  read(twelveRows());
  ASSERT_TRUE(waitFor(find::text("Import 12 suppliers"))) << shownTexts();
  // The first sync round of the session has landed: the fifth write from here is the fifth row's.
  ASSERT_TRUE(settle());
  losing->losesWrite = 5;
  tester.tap(find::text("Import 12 suppliers"));
  ASSERT_TRUE(waitFor(find::text("Supplier Import Complete"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("12 created"))) << shownTexts();
  // The time-out took the device offline. Once a read reaches the server again, the sync service may
  // replay the queue on its own, even while the import goes on; a push asked for during that pass only
  // asks for one more after it. So the case waits until no pass runs and nothing waits in the queue.
  ConnectivityService::instance().markReachable();
  auto replay = SyncService::instance().syncPendingActions();
  ASSERT_TRUE(pumpUntil([&] { return replay.ready(); }));
  std::move(replay).take();
  const auto queueDone = [] {
    const auto& now = SyncService::instance().snapshot();
    return !SyncService::instance().pushRunning() && !now.isSyncing && now.pendingCount == 0;
  };
  ASSERT_TRUE(pumpUntil(queueDone)) << SyncService::instance().snapshot().pendingCount << " writes still wait";
  ASSERT_TRUE(settle());
  std::lock_guard guard(lock);
  EXPECT_EQ(made.size(), 12u);
  ASSERT_EQ(keys.size(), 13u) << "the lost row is sent again, once, with the rows queued after it";
  EXPECT_EQ(std::count(keys.begin(), keys.end(), keys[4]), 2) << "under the key of its first attempt";
}

}  // namespace
