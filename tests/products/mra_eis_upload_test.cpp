// The administrator's opening-inventory upload to MRA EIS from the catalogue: which set-ups count as the
// authority's production system, which registers the picker offers, what the answer says; and the flow on
// the headless tester against the loopback server, from the header button to the one upload request.

#include <gtest/gtest.h>

#include <mutex>

#include <nlohmann/json.hpp>

#include "providers/tenant_config_provider.hpp"
#include "screens/products/mra_eis_inventory_upload.hpp"
#include "screens/products/product_list_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// The first two tests call the rules directly with literal JSON; the other two drive the product
// list screen through a fixture whose routes serve one product, one integration and two registers.
// The integration route reads the fixture's environment member at each request, so a case changes
// the system in use by assigning it and reading the integrations again. What the server recorded
// is the evidence: one upload after a confirmation, none after a cancel or under a live
// environment.
TEST(MraEisUploadRules, OnlyTheAuthoritysProductionSystemIsRefused) {
  // Case and outer spaces do not matter in the environment. The fourth row shows a production
  // address outweighing an environment of "sandbox", and the fifth that the development host is
  // not taken for production although dev.eis.mra.mw ends in eis.mra.mw. A missing config, an
  // empty one or one that is no object counts as not production.
  const std::pair<std::optional<json>, bool> cases[] = {
      {json{{"environment", "LIVE"}}, true},
      {json{{"environment", "prod"}}, true},
      {json{{"environment", " Production "}}, true},
      {json{{"environment", "sandbox"}, {"base_url", "https://eis.mra.mw/api"}}, true},
      {json{{"base_url", "https://dev.eis.mra.mw/api/v1"}}, false},
      {json{{"environment", "uat"}}, false},
      {json{{"environment", "staging-2"}}, false},
      {json::object(), false},
      {std::nullopt, false},
      {json("not a map"), false},
  };
  for (const auto& [config, production] : cases) {
    EXPECT_EQ(isMraEisProductionConfig(config), production) << (config ? config->dump() : "none");
  }
  // The two hosts can be passed in; with no environment given, the address alone decides.
  EXPECT_TRUE(isMraEisProductionConfig(json{{"base_url", "https://eis.example/x"}}, {.production = "eis.example", .development = "dev.eis.example"}));
}

TEST(MraEisUploadRules, ReadyRegistersTheirLinesAndTheAnswer) {
  const auto reg = [](std::int64_t id, bool enabled, bool credentials) {
    return Register::fromJson({{"id", id}, {"name", "Till " + std::to_string(id)}, {"mra_eis_enabled", enabled},
                               {"mra_eis_has_credentials", credentials}, {"branch_name", "Town"}, {"mra_eis_site_id", "12"}});
  };
  // Both flags are needed: 1 lacks credentials and 3 is not enabled, which leaves 2 and 4 in their
  // given order.
  const std::vector<Register> ready = eisReadyRegisters({reg(1, true, false), reg(2, true, true), reg(3, false, true), reg(4, true, true)});
  ASSERT_EQ(ready.size(), 2u);
  EXPECT_EQ(ready[0].id, 2);
  EXPECT_EQ(ready[1].id, 4);
  EXPECT_EQ(eisRegisterLine(ready[0]), "Town \u2022 Site 12");
  // With neither a branch nor a site the line is empty, without a stray bullet.
  EXPECT_EQ(eisRegisterLine(Register::fromJson({{"id", 9}})), "");
  EXPECT_EQ(mraEisUploadSummary({{"uploaded_count", 4}}), "Uploaded 4 products to MRA EIS. Skipped 0 products.");
  // A count that comes as text is still read as a number.
  EXPECT_EQ(mraEisUploadSummary({{"uploaded_count", "7"}, {"skipped_count", 2}}), "Uploaded 7 products to MRA EIS. Skipped 2 products.");
}

class MraEisUploadScreenTest : public LoopbackScreenTest {
 protected:
  MraEisUploadScreenTest() : LoopbackScreenTest({"products.add_product", "products.change_product"}) {
    for (const auto& [key, value] : testsupport::storedBusinessSession({"products.add_product", "products.change_product"}, true, true)) {
      keyring.entries[key] = value;
    }
    server.get("/api/products/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 1}, {"next", nullptr}, {"results", {{{"id", 1}, {"name", "Tea"}, {"is_active", true}, {"track_inventory", true}}}}});
    });
    // The handler captures this and not the value, so an environment assigned later in a test is
    // in the next answer.
    server.get("/api/tenant-config/integrations/", [this](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"results", {{{"id", 1}, {"name", "MRA EIS"}, {"provider_key", "mra_eis"}, {"integration_type", "tax_authority"},
                                      {"is_enabled", true}, {"config", {{"environment", environment}}}}}}});
    });
    server.get("/api/pos-sessions/registers/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 2}, {"next", nullptr},
                        {"results", {{{"id", 3}, {"name", "Front till"}, {"is_active", true}, {"mra_eis_enabled", true},
                                      {"mra_eis_has_credentials", true}, {"mra_eis_terminal_label", "T-01"}},
                                     {{"id", 4}, {"name", "Back till"}, {"is_active", true}, {"mra_eis_enabled", true}}}}});
    });
    // The answer has no skipped_count, so the "Skipped 0" on the screen has to be filled in by the
    // summary.
    server.post("/api/products/mra-eis-upload-initial-inventory/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"uploaded_count", 4}});
    });
  }
  // The screen is ended here because this body runs while environment still exists; the base
  // destructor runs after it is gone.
  ~MraEisUploadScreenTest() override { endScreen(); }

  void open() {
    startRouter({Route{.path = "/products/list", .builder = [](const router::RouteState&) { return ui::view<ProductListScreen>(); }}},
                "/products/list");
    // The integrations are read to the end first, so that a later tap is judged by the fixture's
    // environment.
    tester.loop().await(providers().read(tenantConfigProvider.notifier()).getIntegrations());
    ASSERT_TRUE(waitFor(find::key("catalog-mra-upload"))) << shownTexts();
  }
  std::size_t uploads() { return server.requestsTo("/api/products/mra-eis-upload-initial-inventory/").size(); }

  std::string environment = "sandbox";
};

TEST_F(MraEisUploadScreenTest, TheChosenRegisterSendsTheOpeningInventoryOnce) {
  open();
  tester.tap(find::key("catalog-mra-upload"));
  ASSERT_TRUE(waitFor(find::text("Front till"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Back till")));  // enabled without credentials
  EXPECT_TRUE(tester.exists(find::text("T-01")));
  tester.tap(find::text("Front till"));
  ASSERT_TRUE(waitFor(find::text("Upload opening inventory?"))) << shownTexts();
  tester.tap(find::key("eis-upload-confirm"));
  ASSERT_TRUE(waitFor(find::text("Uploaded 4 products to MRA EIS. Skipped 0 products."))) << shownTexts();
  const auto sent = server.requestsTo("/api/products/mra-eis-upload-initial-inventory/");
  ASSERT_EQ(sent.size(), 1u);
  // The whole body is compared, so an extra field would fail too; 3 is the id of "Front till".
  EXPECT_EQ(json::parse(sent[0].body), (json{{"register_id", 3}, {"require_hs_code", false}, {"is_last_batch", true}}));
}

TEST_F(MraEisUploadScreenTest, ProductionAndCancellingSendNothing) {
  open();
  tester.tap(find::key("catalog-mra-upload"));
  ASSERT_TRUE(waitFor(find::text("Front till"))) << shownTexts();
  tester.tap(find::key("eis-register-cancel"));
  // Gives the closing dialog time to leave before the button behind it is tapped again.
  pumpFor(std::chrono::milliseconds(300));
  tester.tap(find::key("catalog-mra-upload"));
  ASSERT_TRUE(waitFor(find::text("Front till"))) << shownTexts();
  tester.tap(find::text("Front till"));
  ASSERT_TRUE(waitFor(find::key("eis-upload-cancel")));
  tester.tap(find::key("eis-upload-cancel"));
  pumpFor(std::chrono::milliseconds(300));
  // Covers both ways out: cancelling at the register picker and cancelling at the final question.
  EXPECT_EQ(uploads(), 0u);

  // The new value reaches the screen only through the read on the next line; its mixed case has to
  // count as production too.
  environment = "Live";
  tester.loop().await(providers().read(tenantConfigProvider.notifier()).getIntegrations());
  tester.tap(find::key("catalog-mra-upload"));
  EXPECT_TRUE(waitFor(find::text("Opening inventory upload is disabled in production. Switch MRA EIS to Sandbox/UAT for testing.")))
      << shownTexts();
  // The refusal comes before a register is asked for.
  EXPECT_FALSE(tester.exists(find::text("Select EIS register")));
  EXPECT_EQ(uploads(), 0u);
}

}  // namespace
