// The service form and the record dialog on the headless tester against the loopback server: the record's
// derived tax and total, a discount above the subtotal refused, the record body, an edited service whose
// untouched tax goes back as stored, a refused save and one answered with a server error that keep the dialog
// open with its key, and a new service checked before any request.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/services/services_screen.hpp"
#include "ui/pickers.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// The outer optional stays empty until a dialog's task has finished, which is what the tests wait
// for. The inner one is the dialog's own answer: true after a save, false after Cancel.
struct OpenerLog {
  std::optional<std::optional<bool>> result;
};

// A bare screen whose buttons each open one dialog, since the dialogs need a mounted view to open
// from. Its props point to the fixture's log, so the result outlives the button press.
class Opener final : public ui::StatefulViewOf<OpenerLog*> {
 public:
  ui::Node build(ui::BuildContext&) override {
    using namespace ui;
    return Column{.children = {Button{.label = "Record", .onPressed = [this] { done(services_ui::showServiceRecordDialog(*this)); }},
                               Button{.label = "Add", .onPressed = [this] { done(services_ui::showServiceFormDialog(*this)); }},
                               Button{.label = "Edit", .onPressed = [this] { done(services_ui::showServiceFormDialog(*this, stored())); }}}};
  }
  // The stored tax has the same 16.5 rate as the active one the server lists, but another code and
  // name and the inclusive flag. A form that swapped one for the other would therefore show it in
  // the body it sends.
  static BusinessService stored() {
    return BusinessService::fromJson({{"id", 4},
                                      {"name", "Massage"},
                                      {"code", "svc-001"},
                                      {"category", "Wellness"},
                                      {"price", 100},
                                      {"tax_rate", 16.5},
                                      {"tax_rate_code", "vat-incl"},
                                      {"tax_rate_name", "VAT"},
                                      {"tax_is_inclusive", true},
                                      {"source_module", "spa"}});
  }

 private:
  // The log pointer is copied out first, so the callback holds the fixture's log and not this
  // view.
  void done(async::Task<std::optional<bool>> task) {
    OpenerLog* log = props();
    ui::spawnFor(*this, std::move(task), [log](std::optional<bool> result) { log->result = result; });
  }
};

class ServiceDialogsTest : public LoopbackScreenTest {
 protected:
  ServiceDialogsTest() : LoopbackScreenTest({}) {
    // The one service on offer: its price, rate and source module are the source of the figures
    // and the module expected in the record bodies.
    server.get("/api/services/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 3}, {"name", "Cut"}, {"price", 100}, {"tax_rate", 16.5},
                                     {"is_active", true}, {"source_module", "salon"}}}));
    });
    server.get("/api/services/categories/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array());
    });
    server.get("/api/tenant-config/tax-rates/active/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 12}, {"name", "Standard"}, {"code", "STD"}, {"rate", 16.5},
                                     {"is_active", true}}}));
    });
    server.post("/api/service-records/", [this](const httplib::Request& req, httplib::Response& res) {
      // The exchange reads the status and clears it in one step, so a set failure hits a single
      // save and the retry is recorded. The flag is atomic because the server answers on another
      // thread than the test's.
      if (const int status = failNext_.exchange(0)) {
        return answer(res, status, {{"detail", status == 400 ? "Service is closed." : "The records store is down."}});
      }
      json sent = json::parse(req.body);
      sent["id"] = 30;
      answer(res, 201, sent);
    });
    server.patch("/api/services/4/", [](const httplib::Request& req, httplib::Response& res) {
      json sent = json::parse(req.body);
      sent["id"] = 4;
      answer(res, 200, sent);
    });
    // The handlers are registered before the router starts, so whatever the screen asks for first
    // already has its answer.
    startRouter({{.path = "/opener", .builder = [this](const router::RouteState&) -> ui::Node {
                    return ui::view<Opener>(&log_);
                  }}},
                "/opener");
  }

  // The dialogs write to this fixture's log and the handlers read its refusal flag.
  ~ServiceDialogsTest() override { endScreen(); }

  // Picks an entry from a dropdown whose options come from the server, so it waits for them before
  // opening the menu. The last match is tapped because the same text can stand elsewhere on the
  // screen. A failed ASSERT here leaves just this helper, and the calling test runs on.
  void choose(const char* field, const char* entry) {
    ASSERT_TRUE(pumpUntil([&] {
      return !tester.one(find::key(field).first()).node().as<ui::Dropdown>().options.empty();
    })) << "the entries arrive";
    tester.tap(find::key(field).first());
    ASSERT_TRUE(waitFor(find::text(entry))) << shownTexts();
    tester.tap(find::text(entry).last());
    pumpFor(std::chrono::milliseconds(50));
  }
  // Counts what was sent to change data on exactly this path. GETs are skipped because the lists
  // are read from the same paths the saves go to.
  std::vector<testsupport::RecordedRequest> writes(const std::string& path) {
    std::vector<testsupport::RecordedRequest> found;
    for (const auto& request : server.requests())
      if (request.path == path && request.method != "GET") found.push_back(request);
    return found;
  }

  // Members of this class are destroyed before its base, so the screen has to be ended in the
  // destructor while both still exist.
  OpenerLog log_;
  std::atomic<int> failNext_{0};  // the status the next record save is answered with (0: it is recorded)
};

TEST_F(ServiceDialogsTest, RecordShowsDerivedTotalRefusesLargeDiscountAndSendsOneKey) {
  tester.tap(find::text("Record"));
  ASSERT_TRUE(waitFor(find::text("Record service")));
  // Nothing has been chosen yet, so the save stops at the missing service.
  tester.tap(find::text("Save record"));
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(tester.exists(find::text("Select a service")));

  choose("record-service", "Cut");
  tester.enterText(find::key("record-quantity"), "2");
  tester.enterText(find::key("record-discount"), "10");
  pumpFor(std::chrono::milliseconds(50));
  // Tax is taken after the discount: 2 × 100 − 10 = 190, and 16.5% of that is 31.35, which makes
  // the total 221.35.
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("record-tax").first())).textContent(), "31.35");
  EXPECT_TRUE(tester.exists(find::textContaining("221.35"))) << shownTexts();
  // A tax in the thousands reads as money does, grouped with the business's decimals.
  tester.enterText(find::key("record-quantity"), "300");
  pumpFor(std::chrono::milliseconds(50));
  // 300 × 100 − 10 = 29,990, and 16.5% of it is 4,948.35.
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("record-tax").first())).textContent(), "4,948.35");
  tester.enterText(find::key("record-quantity"), "2");

  // The subtotal is 2 × 100 = 200, so a discount of 250 is refused in the form and no request
  // leaves.
  tester.enterText(find::key("record-discount"), "250");
  tester.tap(find::text("Save record"));
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(tester.exists(find::text("Discount cannot exceed quantity \u00d7 unit price")));
  EXPECT_TRUE(writes("/api/service-records/").empty());

  tester.enterText(find::key("record-discount"), "10");
  tester.enterText(find::key("record-walk-in"), "  Ann ");
  // Set before the tap, as the handler reads it when the save arrives. A 400 is a plain refusal,
  // so the server's own detail is shown, unlike after a server error.
  failNext_ = 400;
  tester.tap(find::text("Save record"));
  ASSERT_TRUE(pumpUntil([&] { return writes("/api/service-records/").size() == 1; }));
  ASSERT_TRUE(waitFor(find::text("Service is closed.")));
  EXPECT_TRUE(tester.exists(find::text("Record service")));

  // Nothing is edited between the two taps, so this is the same save and must carry the same key.
  tester.tap(find::text("Save record"));
  ASSERT_TRUE(pumpUntil([&] { return log_.result.has_value(); }));
  EXPECT_EQ(*log_.result, std::optional<bool>(true));
  // The refused attempt is in the list as well, hence two requests for one record.
  const auto sent = writes("/api/service-records/");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].header("X-Idempotency-Key"), sent[1].header("X-Idempotency-Key"));
  const json body = json::parse(sent[1].body);
  EXPECT_EQ(body["service"], 3);
  EXPECT_EQ(body["service_id"], 3);
  EXPECT_EQ(body["walk_in_customer_name"], "Ann");
  // A walk-in customer goes by the trimmed name alone, without a customer id.
  EXPECT_FALSE(body.contains("customer_id"));
  EXPECT_EQ(body["status"], "completed");
  // The module is the chosen service's own, not one fixed by the dialog.
  EXPECT_EQ(body["source_module"], "salon");
  EXPECT_EQ(body["quantity"], 2.0);
  EXPECT_EQ(body["unit_price"], 100.0);
  EXPECT_EQ(body["discount_amount"], 10.0);
  EXPECT_EQ(body["tax_amount"], 31.35);
  EXPECT_EQ(body["total_amount"], 221.35);
  // A completed record carries its completion time and no scheduled time.
  EXPECT_TRUE(body.contains("completed_at"));
  EXPECT_FALSE(body.contains("scheduled_at"));
}

// A save answered with a server error may have been recorded: the dialog says so in the house's words (never
// the server's text), keeps what was typed, and the same save goes again under the same key.
TEST_F(ServiceDialogsTest, RecordAnsweredWithAServerErrorKeepsTheDialogAndItsKey) {
  tester.tap(find::text("Record"));
  ASSERT_TRUE(waitFor(find::text("Record service")));
  choose("record-service", "Cut");
  tester.enterText(find::key("record-walk-in"), "Ann");
  failNext_ = 503;
  tester.tap(find::text("Save record"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::textContaining("records store is down"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Record service")));
  // An empty log shows that the dialog's task is still running, so the dialog was not closed and
  // reopened.
  EXPECT_FALSE(log_.result.has_value());

  tester.tap(find::text("Save record"));
  ASSERT_TRUE(pumpUntil([&] { return log_.result.has_value(); }));
  const auto sent = writes("/api/service-records/");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].header("X-Idempotency-Key"), sent[1].header("X-Idempotency-Key"));
  EXPECT_EQ(json::parse(sent[1].body)["walk_in_customer_name"], "Ann");
}

TEST_F(ServiceDialogsTest, EditingWithoutTouchingTaxSendsTheStoredTax) {
  tester.tap(find::text("Edit"));
  ASSERT_TRUE(waitFor(find::text("Edit service")));
  ASSERT_TRUE(waitFor(find::text("Uses Settings > Taxes, not manual rates")));
  tester.tap(find::text("Save changes"));
  ASSERT_TRUE(pumpUntil([&] { return log_.result.has_value(); }));
  EXPECT_EQ(*log_.result, std::optional<bool>(true));
  const auto sent = writes("/api/services/4/");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "PATCH");
  const json body = json::parse(sent[0].body);
  EXPECT_EQ(body["name"], "Massage");
  // The service code is normalised on save: svc-001 becomes SVC_001, in capitals with an
  // underscore for the hyphen. The tax code below goes back exactly as stored, hyphen and lower
  // case included.
  EXPECT_EQ(body["code"], "SVC_001");
  EXPECT_EQ(body["category"], "Wellness");
  // The stored service knows its category by name alone, so no id is made up for it.
  EXPECT_FALSE(body.contains("category_id"));
  EXPECT_EQ(body["tax_rate"], 16.5);
  EXPECT_EQ(body["tax_is_inclusive"], true);
  EXPECT_EQ(body["tax_rate_code"], "vat-incl");
  // The active rate with id 12 also stands at 16.5, but an equal rate is no reason to link the
  // service to it.
  EXPECT_FALSE(body.contains("tax_configuration_id"));
  EXPECT_EQ(body["source_module"], "spa");
}

// Enter in a one-line field of either sheet saves it, as its save button does, from the first field and
// from the last; in a multi-line field it is a new line and saves nothing.
TEST_F(ServiceDialogsTest, EnterInAOneLineFieldSavesTheSheet) {
  tester.tap(find::text("Record"));
  ASSERT_TRUE(waitFor(find::text("Record service")));
  choose("record-service", "Cut");
  tester.enterText(find::key("record-discount").first(), "10");
  tester.sendKey(ui::keys::enter);
  ASSERT_TRUE(pumpUntil([&] { return log_.result.has_value(); })) << "Enter in the discount did not save";
  ASSERT_EQ(writes("/api/service-records/").size(), 1u);
  EXPECT_EQ(json::parse(writes("/api/service-records/")[0].body)["discount_amount"], 10.0);

  // The first save left its result in the log. Unless it is cleared, the wait after the second
  // save would pass at once.
  log_.result.reset();
  tester.tap(find::text("Edit"));
  ASSERT_TRUE(waitFor(find::text("Edit service")));
  ASSERT_TRUE(waitFor(find::text("Uses Settings > Taxes, not manual rates")));
  tester.enterText(find::key("service-description").first(), "Calm");
  tester.sendKey(ui::keys::enter);
  // There is no event to wait for when nothing should happen, so the loop runs a little while to
  // let a wrong save show itself.
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(writes("/api/services/4/").empty()) << "Enter in the description saved the service";
  EXPECT_TRUE(tester.exists(find::text("Edit service")));
  tester.enterText(find::key("service-name").first(), "Deep massage");
  tester.sendKey(ui::keys::enter);
  ASSERT_TRUE(pumpUntil([&] { return log_.result.has_value(); })) << "Enter in the name did not save";
  ASSERT_EQ(writes("/api/services/4/").size(), 1u);
  EXPECT_EQ(json::parse(writes("/api/services/4/")[0].body)["name"], "Deep massage");
}

TEST_F(ServiceDialogsTest, NewServiceIsCheckedBeforeAnyRequest) {
  tester.tap(find::text("Add"));
  ASSERT_TRUE(waitFor(find::text("Add service")));
  // Both values are numbers but break their field's rule: a price may not be below zero, and a
  // duration takes whole numbers, so 1.5 fails. One tap on save reports these together with the
  // missing name and category.
  tester.enterText(find::key("service-price").first(), "-5");
  tester.enterText(find::key("service-duration").first(), "1.5");
  tester.tap(find::text("Save service"));
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(tester.exists(find::text("Enter the service name")));
  // The hidden category text reads "General", but no category is chosen until one is picked.
  EXPECT_TRUE(tester.exists(find::text("Select a service category")));
  EXPECT_TRUE(tester.exists(find::text("Amount cannot be negative")));
  EXPECT_TRUE(tester.exists(find::text("Enter a valid whole number")));
  EXPECT_TRUE(writes("/api/services/").empty());
  tester.tap(find::text("Cancel"));
  ASSERT_TRUE(pumpUntil([&] { return log_.result.has_value(); }));
  // Cancel answers false, not an empty optional, so the opener can tell it from a save.
  EXPECT_EQ(*log_.result, std::optional<bool>(false));
}

}  // namespace
