// The wage sheet page and the certificate page: the row amounts, totals and worker count, the method chosen
// before paying, the certificate's valuation and status labels, the measurement kept up to date line by line;
// then, on the headless tester against the loopback server, paying a changed wage sheet and taking a draft
// certificate through saving, certifying and two payments.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config/api_endpoints.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/services/api_service.hpp"
#include "screens/verticals/construction/certificate_screen.hpp"
#include "screens/verticals/construction/wage_sheet_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"
#include "ui/navigation_chrome.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;
using Route = router::Route<ui::Node>;
using namespace std::chrono;

// A row's amount is days x day rate + extra. Whether its texts read as numbers is told separately,
// so an unreadable row still has an amount to show while it blocks the sheet.
TEST(WageSheetRules, RowAmountsTotalsAndWorkers) {
  struct Case {
    WageRowTexts row;
    double amount;
    bool reads;
  };
  // First row: 5 x 1,500 - 200 = 7300. Blank texts, and a lone space, count as 0 and still read.
  // "abc" makes the product 0 but leaves the extra of 50 standing, and "1,5" does not read
  // although "1,500" does, so a comma is accepted as a thousands separator and not as a decimal
  // sign.
  const std::vector<Case> cases{
      {{.days = "5", .dayRate = "1,500", .extra = "-200"}, 7300, true},
      {{.days = "0", .dayRate = "", .extra = "500"}, 500, true},
      {{.days = "", .dayRate = "", .extra = ""}, 0, true},
      {{.days = "2.5", .dayRate = "1000", .extra = " "}, 2500, true},
      {{.days = "abc", .dayRate = "1000", .extra = "50"}, 50, false},
      {{.days = "1", .dayRate = "1,5", .extra = ""}, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wageRowAmount(c.row), c.amount) << c.row.days << "/" << c.row.dayRate << "/" << c.row.extra;
    EXPECT_EQ(wageRowReads(c.row), c.reads) << c.row.days << "/" << c.row.dayRate << "/" << c.row.extra;
  }

  // The stored total of 99 and count of 9 fit none of the rows below, so a result that copied them
  // instead of adding up the rows would show.
  const WageSheet draft{.status = "draft", .total = 99, .workers = 9};
  // 7300 + 500 = 7800. The second row has 0 days, so one worker is counted.
  EXPECT_EQ(wageSheetFigures(draft, {cases[0].row, cases[1].row}), (WageSheetFigures{.total = 7800, .workers = 1}))
      << "a row with only an extra adds to the total, not to the count";
  EXPECT_FALSE(wageSheetFigures(draft, {cases[0].row, cases[4].row}).reads) << "a figure that does not read blocks the sheet";
  // Once paid, the server's figures stand and the rows are ignored: the row passed here would give
  // 7300 and 1 worker.
  const WageSheet paid{.status = "paid", .total = 4200, .workers = 3};
  EXPECT_EQ(wageSheetFigures(paid, {cases[0].row}), (WageSheetFigures{.total = 4200, .workers = 3}));
  EXPECT_EQ(wageWorkersText(1), "1 worker");
  EXPECT_EQ(wageWorkersText(0), "0 workers");
  EXPECT_EQ(wageWorkersText(3), "3 workers");

  // An extra of 0 becomes an empty field, and a rate of 1500 becomes "1500", with neither
  // separator nor decimals.
  const WageLine received{.workerName = "Ann", .phone = "0700", .trade = "Mason", .days = 5, .dayRate = 1500, .extra = 0};
  const WageRowTexts start = wageRowTexts(received);
  EXPECT_EQ(start, (WageRowTexts{.name = "Ann", .trade = "Mason", .days = "5", .dayRate = "1500", .extra = "", .phone = "0700"}));
  // The body is built from the typed texts: names are trimmed, separators dropped, days written
  // with one decimal and money with two, all as strings. The second, empty row keeps its place and
  // goes out as zeros.
  EXPECT_EQ(wageSheetBody({{.name = " Ann ", .trade = "Mason ", .days = "5", .dayRate = "1,500", .extra = "-200", .phone = "0700"}, {}}),
            json::parse(R"({"lines":[
              {"worker_name":"Ann","phone":"0700","trade":"Mason","days":"5.0","day_rate":"1500.00","extra":"-200.00"},
              {"worker_name":"","phone":"","trade":"","days":"0.0","day_rate":"0.00","extra":"0.00"}]})"))
      << "a blank row is sent like any other";
}

// A method of type "cash" is taken wherever it stands in the list, otherwise the first one. With
// no methods there is no index to give, and the caller needs its own fallback.
TEST(WageSheetRules, MethodChosenBeforePaying) {
  // Only the name and type are filled in; the other fields of the config keep their defaults.
  auto method = [](std::string name, std::string type) {
    PaymentMethodConfig m;
    m.name = std::move(name);
    m.methodType = std::move(type);
    return m;
  };
  struct Case {
    std::vector<PaymentMethodConfig> methods;
    std::optional<std::size_t> chosen;
  };
  const std::vector<Case> cases{
      {{method("Bank", "bank_transfer"), method("Till cash", "cash")}, 1},
      {{method("Bank", "bank_transfer"), method("Mobile", "mobile_money")}, 0},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(wagePaymentChoice(c.methods), c.chosen) << c.methods.size();
}

// The base for the certificate cases. Its lines come to 10 x 100 + 0 x 50 = 1000 to date. The
// stored retention of 7 is no 10% of any amount used below, so a kept server figure can be told
// from a calculated one. The second line is billed at 0, for the cases about measuring beyond the
// bill.
Certificate draftCertificate() {
  Certificate c{.id = 12, .project = 5, .number = 3, .kind = "interim", .status = "draft", .previousGross = 1000, .retention = 7,
                .retentionPercent = 10, .vatPercent = 16};
  c.lines = {{.item = 1, .section = "Roof", .quantity = 10, .rate = 100, .quantityToDate = 10, .previousQuantity = 4},
             {.item = 2, .section = "", .quantity = 0, .rate = 50, .quantityToDate = 0}};
  return c;
}

// The expected values run: gross to date, previous gross, gross of this certificate, retention,
// VAT, amount due. The due amount is gross - retention + VAT.
TEST(CertificateRules, Valuation) {
  const Certificate draft = draftCertificate();
  struct Case {
    const char* what;
    double workToDate;
    bool edited;
    double vatPercent;
    CertificateValuation expected;
  };
  // Untouched, 1500 - 1000 = 500 keeps the stored retention: 500 - 7 + 80 = 573. Edited, 10% is
  // worked out instead: 500 - 50 + 80 = 530. With 800 to date the gross is -200; retention stops
  // at 0 rather than going to -20, while VAT does go negative: -200 - 0 - 32 = -232.
  const std::vector<Case> cases{
      {"untouched: the server's retention", 1000 + 500, false, 16, {1500, 1000, 500, 7, 80, 573}},
      {"edited: the client's percentage, no limit", 1500, true, 16, {1500, 1000, 500, 50, 80, 530}},
      {"measuring less than before", 800, true, 16, {800, 1000, -200, 0, -32, -232}},
      {"no VAT", 1500, true, 0, {1500, 1000, 500, 50, 0, 450}},
  };
  for (const Case& c : cases) {
    // Each case works on its own copy, so one VAT rate does not carry over into the next.
    Certificate certificate = draft;
    certificate.vatPercent = c.vatPercent;
    EXPECT_EQ(certificateValuation(certificate, c.workToDate, c.edited), c.expected) << c.what;
  }
  // After certifying, neither the work to date passed in nor the edited flag has any effect. The
  // stored figures do not add up on purpose of the check: 400 - 7 + 60 would be 453, so a due
  // amount of 420 can only have been taken as stored.
  Certificate certified = draft;
  certified.status = "certified";
  certified.grossToDate = 1400;
  certified.gross = 400;
  certified.vat = 60;
  certified.amountDue = 420;
  EXPECT_EQ(certificateValuation(certified, 99999, true), (CertificateValuation{1400, 1000, 400, 7, 60, 420})) << "the server's figures";
  // The copy is still a draft; its kind alone keeps it from being edited.
  Certificate release = draft;
  release.kind = "retention";
  EXPECT_FALSE(certificateEditable(release));

  const MeasuredLine& roof = draft.lines[0];
  // Quantities take thousands separators too. Text that does not read, and an empty field, fall
  // back to the line's stored quantity to date instead of counting as 0.
  EXPECT_EQ(measuredQuantity(roof, "1,250.5"), 1250.5);
  EXPECT_EQ(measuredQuantity(roof, "lots"), 10) << "unreadable: the stored quantity";
  EXPECT_EQ(measuredQuantity(roof, ""), 10);
  // A line's amount covers only the work since the last certificate: (3 - 4) x 100 = -100, so
  // measuring less than before gives money back.
  EXPECT_EQ(measuredLineAmount(draft, roof, 3), -100);
  // The comparison has a small tolerance: 0.0005 above the billed 10 passes, 0.001 above does not.
  // It goes by magnitude, which is why -10.001 is flagged as well.
  EXPECT_FALSE(overMeasured(roof, 10.0005));
  EXPECT_TRUE(overMeasured(roof, -10.001));
  EXPECT_TRUE(overMeasured(draft.lines[1], 0.001)) << "a line billed 0 flags any quantity";
  // The variation decides the group before the section does, and a line with neither falls under
  // "General".
  EXPECT_EQ(certificateGroup(roof), "Roof");
  EXPECT_EQ(certificateGroup(draft.lines[1]), "General");
  EXPECT_EQ(certificateGroup({.section = "Roof", .variation = "VAR-002"}), "Variation VAR-002");

  // A negative due amount is put in the same sentence. The first line is measured at exactly its
  // billed 10 and does not count; the second has 2 against a billed 0, which gives the singular "1
  // line is".
  Certificate over = draft;
  over.amountDue = -150;
  over.lines[1].quantityToDate = 2;
  EXPECT_EQ(certifyQuestionText(over), "The client is billed " + PriceFormatter::format(-150) +
                                           "; it goes to their account and the books. 1 line is measured beyond the bill.");
}

// The flag picks between two wordings, false for the card and true for the tile. They differ in
// one case here: a partly paid certificate reads "Awaiting payment" on the card and "Part paid" on
// the tile.
TEST(CertificateRules, StatusLabels) {
  struct Case {
    Certificate certificate;
    std::string card, tile;
  };
  // The order of the checks matters. Cancelled wins over overdue, a balance of 0.005 is already
  // taken as paid, and overdue wins over part paid, so the fourth case does not read "Part paid"
  // although 10 was received.
  const std::vector<Case> cases{
      {{.status = "draft"}, "Draft", "Draft"},
      {{.status = "cancelled", .isOverdue = true}, "Cancelled", "Cancelled"},
      {{.status = "certified", .balance = 0.005}, "Paid", "Paid"},
      {{.status = "certified", .amountPaid = 10, .balance = 90, .isOverdue = true}, "Overdue", "Overdue"},
      {{.status = "certified", .amountPaid = 10, .balance = 90}, "Awaiting payment", "Part paid"},
      {{.status = "certified", .balance = 100}, "Awaiting payment", "Awaiting payment"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(certificateLabel(c.certificate, false).text, c.card) << c.tile;
    EXPECT_EQ(certificateLabel(c.certificate, true).text, c.tile) << c.card;
  }
  // The colour is fixed along with the text: a tile with nothing left to pay has this one.
  EXPECT_EQ(certificateLabel({.status = "certified", .balance = 0}, true).color, ui::Color::rgb(0x10B981));
}

// The running total must end up where a fresh sum over the lines would, also when a text that read
// is replaced by one that does not.
TEST(CertificateRules, MeasureFollowsEachChangedLine) {
  const Certificate c = draftCertificate();
  CertificateMeasure measure(c.lines);
  EXPECT_EQ(measure.workToDate(), 1000);
  // 12.5 x 100 lifts the total from 1000 to 1250. Typing "3" on the second line adds 3 x 50 = 150,
  // and the unreadable text takes that off again by going back to the stored 0.
  measure.type(0, "12.5");
  measure.type(1, "3");
  measure.type(1, "not yet");
  EXPECT_EQ(measure.measured(1), 0) << "unreadable: back to the stored quantity";
  EXPECT_EQ(measure.workToDate(), 1250);
  // The total kept line by line is compared with the full sum over the same quantities, so a
  // change to either way of counting shows up here.
  EXPECT_EQ(measure.workToDate(), sumWorkToDate(c.lines, {measure.measured(0), measure.measured(1)}));
}

// ---- on screen ----

class WageSheetPageTest : public LoopbackScreenTest {
 protected:
  WageSheetPageTest() : LoopbackScreenTest({}) {
    PriceFormatter::configure();
    const auto reply = [this](const httplib::Request& req, httplib::Response& res) {
      // Held for the whole answer, since the tests read and change the same JSON and `writes`
      // under this mutex.
      std::lock_guard lock(mutex);
      // Everything but a GET is noted in the order it arrives, which lets a test check that saving
      // came before paying.
      if (req.method != "GET") writes.push_back(req.method + " " + req.path);
      if (req.path == sheetPath && req.method == "GET") return answer(res, 200, sheet);
      if (req.path == sheetPath && req.method == "PATCH") {
        const json body = json::parse(req.body, nullptr, false);
        // The lines are kept as sent, so a later read gives back what the page saved. Status,
        // total and workers are left alone until the payment.
        sheet["lines"] = body.value("lines", json::array());
        return answer(res, 200, sheet);
      }
      if (req.path == sheetPath + "pay/") {
        // The exchange reads and clears the flag in one step: one payment fails and the next goes
        // through without the test having to reset anything.
        if (failPay.exchange(false)) {
          if (payFailure == 409) return answer(res, 409, {{"detail", "This sheet was paid on another device."}});
          return answer(res, 503, {{"detail", "Try again shortly."}});
        }
        // The answer's total and count are constants that match 5 x 1500 - 200 for one worker;
        // they are not worked out from the lines, so a test with other lines gets the same figures
        // back.
        sheet["status"] = "paid";
        sheet["total"] = "7300.00";
        sheet["workers"] = 1;
        return answer(res, 200, sheet);
      }
      // This prefix also matches the sheet's own paths, so it has to come after them. Other lists
      // of the section are answered empty.
      if (req.path.rfind("/api/verticals/construction", 0) == 0) return answer(res, 200, json::array());
      if (req.path == "/api/tenant-config/payment-methods/") return answer(res, 200, methods);
      return answer(res, 200, json::array());
    };
    // One handler serves the three verbs on any path, and its branches tell the requests apart.
    server.get(".*", reply);
    server.post(".*", reply);
    server.patch(".*", reply);
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(server.url());
    tester.setWindowSize({1280, 1000});
  }
  // The screen is ended here, while the handler's mutex and JSON still exist; by the time the base
  // class destructor runs they are gone.
  ~WageSheetPageTest() override { endScreen(); }

  // The key must belong to the button itself, since the node found is read as a `ui::Button`.
  bool enabled(const std::string& key) { return tester.one(find::key(key)).node().as<ui::Button>().enabled; }

  // Guards `writes`, `methods` and `sheet`. The two atomics below can be set without it.
  std::mutex mutex;
  std::vector<std::string> writes;
  json methods = json::array();  // the business's payment methods
  std::atomic<bool> failPay{false};  // the next payment is answered 503 (or `payFailure`)
  std::atomic<int> payFailure{503};
  // Opens sheet 31 with one line, paid in cash or by mobile money, and asks to pay its crew.
  void askToPay() {
    {
      // The lock ends with this block. Kept any longer, it would hold up the server's answers
      // while the waits below are pumping for them.
      std::lock_guard lock(mutex);
      methods = json::array({{{"id", 1}, {"name", "Cash"}, {"method_type", "cash"}, {"is_active", true}},
                             {{"id", 2}, {"name", "Mobile money"}, {"method_type", "mobile_money"}, {"is_active", true}}});
      // With a complete line already on the server the page can pay at once, without any typing.
      sheet["lines"] = json::array({{{"worker_name", "Ann"}, {"phone", ""}, {"trade", ""}, {"days", "5.0"}, {"day_rate", "1500.00"}, {"extra", "0.00"}}});
    }
    startRouter({Route{.path = "/verticals/construction/wage-sheets/:id", .builder = [](const router::RouteState&) -> ui::Node {
                   return ui::view<WageSheetScreen>(WageSheetScreenProps{.id = 31});
                 }}},
                "/verticals/construction/wage-sheets/31");
    ASSERT_TRUE(waitFor(find::key("wage-pay-crew"))) << shownTexts();
    // The button is there before it can be used, so finding it is not enough: a tap on a disabled
    // button would open no question.
    ASSERT_TRUE(pumpUntil([&] { return enabled("wage-pay-crew"); })) << shownTexts();
    tester.tap(find::key("wage-pay-crew"));
  }
  // Reads and saves share one path, so the GETs are counted by method.
  std::size_t sheetReads() {
    std::size_t count = 0;
    for (const auto& request : server.requestsTo(sheetPath)) count += request.method == "GET";
    return count;
  }
  // The closing slash is part of the path; the payment path is made by appending "pay/" to it.
  const std::string sheetPath = "/api/verticals/construction/wage-sheets/31/";
  // A draft without lines, for which the page offers one blank row to type into.
  json sheet = {{"id", 31}, {"project", 5}, {"number", "WS-031"}, {"period_start", "2026-03-02"}, {"period_end", "2026-03-07"},
                {"status", "draft"}, {"total", "0"}, {"workers", 0}, {"lines", json::array()}};
};

TEST_F(WageSheetPageTest, AChangedSheetIsSavedQuietlyThenPaidAndLocks) {
  startRouter({Route{.path = "/verticals/construction/wage-sheets/:id", .builder = [](const router::RouteState&) -> ui::Node {
                 return ui::view<WageSheetScreen>(WageSheetScreenProps{.id = 31});
               }}},
              "/verticals/construction/wage-sheets/31");
  ASSERT_TRUE(waitFor(find::key("wage-days-0"))) << shownTexts();
  // The blank row the page adds by itself must not count as an edit, or every empty sheet would
  // ask to be saved.
  EXPECT_FALSE(enabled("wage-save")) << "a blank row is not a change";
  EXPECT_FALSE(enabled("wage-pay-crew"));
  tester.enterText(find::key("wage-name-0"), "ann");
  tester.enterText(find::key("wage-days-0"), "5");
  tester.enterText(find::key("wage-rate-0"), "1,500");
  // An unreadable extra blocks both buttons although the days and rate are good; the amount could
  // not be trusted to be what was meant.
  tester.enterText(find::key("wage-extra-0"), "x");
  ASSERT_TRUE(waitFor(find::text("Not a number"))) << shownTexts();
  EXPECT_FALSE(enabled("wage-save"));
  EXPECT_FALSE(enabled("wage-pay-crew"));
  // 5 x 1,500 - 200 = 7300, for one worker, and both show before anything has been sent.
  tester.enterText(find::key("wage-extra-0"), "-200");
  ASSERT_TRUE(pumpUntil([&] { return enabled("wage-pay-crew"); })) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::format(7300))));
  EXPECT_TRUE(tester.exists(find::text("1 worker")));

  // Save is never tapped here: confirming the payment has to save the changed lines by itself.
  tester.tap(find::key("wage-pay-crew"));
  ASSERT_TRUE(waitFor(find::key("wage-pay-yes"))) << shownTexts();
  tester.tap(find::key("wage-pay-yes"));
  ASSERT_TRUE(waitFor(find::text("WS-031 paid"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("wage-paid"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Saved"))) << "the save before paying is quiet";
  EXPECT_FALSE(tester.exists(find::key("wage-pay-crew")));

  {
    std::lock_guard lock(mutex);
    // The order counts, because the server pays the lines it holds; paid before the save, this
    // sheet would still be empty there.
    EXPECT_EQ(writes, (std::vector<std::string>{"PATCH " + sheetPath, "POST " + sheetPath + "pay/"})) << "saved, then paid";
  }
  json patched, paidWith;
  for (const auto& request : server.requestsTo(sheetPath)) {
    if (request.method == "PATCH") patched = json::parse(request.body, nullptr, false);
  }
  for (const auto& request : server.requestsTo(sheetPath + "pay/")) paidWith = json::parse(request.body, nullptr, false);
  // The name typed as "ann" goes out capitalised, and the rate without its comma.
  EXPECT_EQ(patched, json::parse(R"({"lines":[{"worker_name":"Ann","phone":"","trade":"","days":"5.0","day_rate":"1500.00",
      "extra":"-200.00"}]})"));
  // `methods` is empty in this test, so there is nothing to choose from and the payment falls back
  // to cash.
  EXPECT_EQ(paidWith.value("payment_method", ""), "cash") << "no methods: cash";
}

// The pay question answered 503: it stays open with the method chosen and says the payment may have been
// recorded; paid again, the same method goes under the first attempt's key and the sheet locks.
TEST_F(WageSheetPageTest, APaymentAnswered503StaysInItsDialogAndGoesAgainUnderItsKey) {
  failPay = true;
  // An ASSERT inside a helper leaves only the helper. This wrapper stops the test as well, instead
  // of letting it go on without an open question.
  ASSERT_NO_FATAL_FAILURE(askToPay());
  ASSERT_TRUE(waitFor(find::key("wage-pay-method-mobile_money"))) << shownTexts();
  // Mobile money is picked because cash would be the choice made beforehand; a dialog that forgot
  // the selection after the failure would show cash and be caught.
  tester.tap(find::key("wage-pay-method-mobile_money"));
  tester.pump();
  tester.tap(find::key("wage-pay-yes"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("wage-pay"))) << "the dialog closed after the 503";
  EXPECT_TRUE(tester.one(find::key("wage-pay-method-mobile_money")).node().as<ui::Chip>().selected) << "the dialog lost the method";
  tester.tap(find::key("wage-pay-yes"));
  ASSERT_TRUE(waitFor(find::text("WS-031 paid"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("wage-paid"))) << shownTexts();
  const auto paid = server.requestsTo(sheetPath + "pay/");
  ASSERT_EQ(paid.size(), 2u);
  for (const auto& request : paid) EXPECT_EQ(json::parse(request.body, nullptr, false).value("payment_method", ""), "mobile_money");
  // Checked first, because two missing headers would compare equal in the next line.
  EXPECT_FALSE(paid[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(paid[1].header("X-Idempotency-Key"), paid[0].header("X-Idempotency-Key")) << "paid again after a 503, another key";
}

// The pay question answered 409 (the sheet was paid on another device meanwhile): it says so and the sheet is
// read again, so that it shows what the server holds.
TEST_F(WageSheetPageTest, APaymentRefusedAsTheSheetMovedOnHasTheSheetReadAgain) {
  // The 409 carries its own detail text, which the page has to show, unlike the 503 with its
  // general warning.
  payFailure = 409;
  failPay = true;
  ASSERT_NO_FATAL_FAILURE(askToPay());
  ASSERT_TRUE(waitFor(find::key("wage-pay-yes"))) << shownTexts();
  // Opening the page has already read the sheet, so only a GET beyond this count proves the
  // reading after the refusal.
  const std::size_t readsBefore = sheetReads();
  tester.tap(find::key("wage-pay-yes"));
  ASSERT_TRUE(waitFor(find::textContaining("This sheet was paid on another device."))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return sheetReads() > readsBefore; })) << "the sheet was not read again";
}

// The server values a certificate itself: work to date from the lines, less what was certified before,
// retention at 10% up to the contract's limit of 100, VAT at 16%.
class CertificatePageTest : public LoopbackScreenTest {
 protected:
  CertificatePageTest() : LoopbackScreenTest({}) {
    PriceFormatter::configure();
    // The JSON below leaves out the derived amounts; they are filled in here, before the first
    // request can ask for them.
    value();
    const auto reply = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      const json body = json::parse(req.body, nullptr, false);
      if (req.path == path && req.method == "GET") return answer(res, 200, certificate);
      if (req.path == path && req.method == "PATCH") {
        // Sent lines are matched by item, and only the quantity to date is taken over. The rates
        // and billed quantities stay the server's own.
        for (const json& sent : body.value("lines", json::array())) {
          for (json& line : certificate["lines"]) {
            if (line["item"] == sent["item"]) line["quantity_to_date"] = sent["quantity_to_date"];
          }
        }
        // Valued again before answering, so the reply to a save already carries the new amounts.
        value();
        return answer(res, 200, certificate);
      }
      if (req.path == path + "certify/") {
        certificate["status"] = "certified";
        certificate["certified_by"] = body.value("certified_by", "");
        certificate["certified_on"] = "2026-03-31";
        return answer(res, 200, certificate);
      }
      if (req.path == path + "payments/") {
        // One payment per key.
        if (paymentKeys.insert(req.get_header_value("X-Idempotency-Key")).second) {
          // Reached only when the key was new. A repeated key gets the same 201 with the
          // certificate unchanged, and requests without the header all share the empty key, so
          // just the first of them would be recorded.
          certificate["payments"].push_back({{"id", 70 + certificate["payments"].size()}, {"amount", body.value("amount", "0")},
                                             {"paid_on", "2026-04-02"}, {"payment_method", body.value("payment_method", "")},
                                             {"reference", body.value("reference", "")}});
          // `amount_paid` starts as the string "0.00" and is a number after the first payment;
          // `number` reads either.
          const double paid = number(certificate["amount_paid"]) + number(body.value("amount", json("0")));
          certificate["amount_paid"] = paid;
          certificate["balance"] = number(certificate["amount_due"]) - paid;
        }
        return answer(res, 201, certificate);
      }
      return answer(res, 200, json::array());
    };
    server.get(".*", reply);
    server.post(".*", reply);
    server.patch(".*", reply);
    // The wrapper sits between the app and the real transport, so a test can have a single request
    // or its answer go missing. It passes through the others, and must be in place before the
    // service is reset onto it.
    losing = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
    tester.setWindowSize({1280, 1000});
  }
  ~CertificatePageTest() override { endScreen(); }

  static double number(const json& value) { return value.is_string() ? std::stod(value.get<std::string>()) : value.get<double>(); }
  // As first set up: 10 x 100 = 1000 to date, less 600 is 400 gross, less 40 retention plus 64 VAT
  // is 424 due. The balance is set to the whole due amount without regard to payments, so this
  // belongs before the first payment.
  void value() {
    double toDate = 0;
    for (json& line : certificate["lines"]) {
      const double quantity = number(line["quantity_to_date"]);
      const double rate = number(line["rate"]);
      line["this_value"] = (quantity - number(line["previous_quantity"])) * rate;
      toDate += quantity * rate;
    }
    const double gross = toDate - number(certificate["previous_gross"]);
    // The limit starts to bite above a gross of 1000; below that the server and the page's preview
    // agree.
    const double retention = std::min(gross * 0.10, 100.0);
    const double vat = gross * 0.16;
    certificate["gross_to_date"] = toDate;
    certificate["gross"] = gross;
    certificate["retention"] = retention;
    certificate["vat"] = vat;
    certificate["amount_due"] = gross - retention + vat;
    certificate["balance"] = gross - retention + vat;
  }
  void show() {
    startRouter({Route{.path = "/verticals/construction/certificates/:id", .builder = [](const router::RouteState&) -> ui::Node {
                   return ui::view<CertificateScreen>(CertificateScreenProps{.id = 12});
                 }}},
                "/verticals/construction/certificates/12");
    ASSERT_TRUE(waitFor(find::key("site-certificate-page"))) << shownTexts();
  }
  bool enabled(const std::string& key) { return tester.one(find::key(key)).node().as<ui::Button>().enabled; }
  // Looked for inside the due row only, as the same amount may stand elsewhere on the page, for
  // instance on the certify button.
  bool dueShows(double amount) { return tester.exists(find::text(PriceFormatter::format(amount)).inside(find::key("site-val-due"))); }
  std::vector<testsupport::RecordedRequest> sent(const std::string& method, const std::string& to) {
    std::vector<testsupport::RecordedRequest> found;
    for (const auto& request : server.requestsTo(to)) {
      if (request.method == method) found.push_back(request);
    }
    return found;
  }
  std::string fieldText(const std::string& key) { return tester.one(find::type<ui::EditableText>().inside(find::key(key))).textContent(); }
  // Opens the payment dialog, checks the balance it offers and confirms. It returns right after
  // the tap, so the caller waits for the outcome. When the amount equals the offered one nothing
  // is typed, and the prefilled text itself is what gets sent.
  void pay(const std::string& amount, const std::string& prefilled) {
    ASSERT_TRUE(waitFor(find::key("site-record-payment"))) << shownTexts();
    tester.tap(find::key("site-record-payment"));
    ASSERT_TRUE(waitFor(find::key("desk-pay-amount"))) << shownTexts();
    EXPECT_EQ(fieldText("desk-pay-amount"), prefilled) << "the balance is offered";
    if (amount != prefilled) tester.enterText(find::key("desk-pay-amount"), amount);
    tester.tap(find::key("desk-pay-confirm"));
  }

  const std::string path = "/api/verticals/construction/certificates/12/";
  std::shared_ptr<testsupport::LosingTransport> losing;
  std::mutex mutex;
  std::set<std::string> paymentKeys;
  // The previous gross of 600 fits the 6 x 100 measured before on the first line. Amounts are
  // strings here, while `value` writes its results as numbers, so the page gets both forms.
  json certificate = {
      {"id", 12}, {"project", 5}, {"project_number", "PRJ-005"}, {"project_name", "Riverside block"}, {"number", 3},
      {"kind", "interim"}, {"status", "draft"}, {"period_end", "2026-03-31"}, {"previous_gross", "600.00"},
      {"retention_percent", "10.00"}, {"vat_percent", "16.00"}, {"amount_paid", "0.00"}, {"payments", json::array()},
      {"lines", json::array({{{"item", 1}, {"section", "Roof"}, {"code", "R1"}, {"description", "Roof sheets"}, {"unit", "m2"},
                              {"quantity", "20"}, {"rate", "100.00"}, {"quantity_to_date", "10"}, {"previous_quantity", "6"}},
                             {{"item", 2}, {"section", "Roof"}, {"variation", "VAR-002"}, {"description", "Extra gutter"}, {"unit", "m"},
                              {"quantity", "4"}, {"rate", "50.00"}, {"quantity_to_date", "0"}, {"previous_quantity", "0"}}})}};
};

TEST_F(CertificatePageTest, ADraftIsSavedCertifiedWithTheServersAmountAndPaidInTwoParts) {
  show();
  ASSERT_TRUE(waitFor(find::key("site-measure-1"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("site-group-Roof")));
  // This line also has the section "Roof"; its variation puts it in a group of its own.
  EXPECT_TRUE(tester.exists(find::key("site-group-Variation VAR-002")));
  EXPECT_TRUE(dueShows(424)) << shownTexts();
  EXPECT_FALSE(enabled("site-certificate-save"));

  // The preview follows the typing: 1,350 to date, 750 new, 75 retention, 120 VAT.
  tester.enterText(find::key("site-measure-1"), "12.5");
  tester.enterText(find::key("site-measure-2"), "2");
  ASSERT_TRUE(pumpUntil([&] { return dueShows(795); })) << shownTexts();
  // Only the work since the last certificate: (12.5 - 6) x 100 = 650.
  EXPECT_EQ(tester.one(find::key("site-line-amount-1")).textContent(), PriceFormatter::format(650));
  EXPECT_TRUE(tester.exists(find::text("Certify " + PriceFormatter::format(795))));
  tester.tap(find::key("site-certificate-save"));
  ASSERT_TRUE(waitFor(find::text("Measurement saved"))) << shownTexts();
  ASSERT_EQ(sent("PATCH", path).size(), 1u);
  // Only the item and its quantity are sent, the quantity as a string with at least one decimal.
  EXPECT_EQ(json::parse(sent("PATCH", path)[0].body, nullptr, false),
            json::parse(R"({"lines":[{"item":1,"quantity_to_date":"12.5"},{"item":2,"quantity_to_date":"2.0"}]})"));
  {
    std::lock_guard lock(mutex);
    EXPECT_DOUBLE_EQ(number(certificate["amount_due"]), 795) << "the server's figure is the preview's";
  }
  ASSERT_TRUE(pumpUntil([&] { return !enabled("site-certificate-save"); }));
  // The saved certificate is read again; its due amount shows once that answer has landed.
  EXPECT_TRUE(pumpUntil([&] { return dueShows(795); })) << shownTexts();

  // Measured beyond the bill: the preview says 2,650, but the server holds retention at its limit.
  tester.enterText(find::key("site-measure-1"), "30");
  ASSERT_TRUE(waitFor(find::text("More than billed"))) << shownTexts();
  EXPECT_TRUE(dueShows(2650));
  tester.tap(find::key("site-certify"));
  ASSERT_TRUE(waitFor(find::key("site-certify-text"))) << shownTexts();
  EXPECT_EQ(sent("PATCH", path).size(), 2u) << "the changed measurement is saved before the question";
  // The question must name the server's 2800, not the previewed 2650, which is why the measurement
  // has to be saved before it is asked.
  EXPECT_TRUE(tester.exists(find::text("The client is billed " + PriceFormatter::format(2800) +
                                       "; it goes to their account and the books. 1 line is measured beyond the bill.")))
      << shownTexts();
  tester.enterText(find::key("site-certify-by"), "jane mwangi");
  tester.tap(find::key("site-certify-yes"));
  ASSERT_TRUE(waitFor(find::text("Certificate 3 certified"))) << shownTexts();
  const auto certified = sent("POST", path + "certify/");
  ASSERT_EQ(certified.size(), 1u);
  EXPECT_EQ(json::parse(certified[0].body, nullptr, false), json::parse(R"({"certified_by":"Jane Mwangi"})"));
  ASSERT_TRUE(waitFor(find::text("Nothing received yet."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("Awaiting payment"))) << shownTexts();
  EXPECT_TRUE(dueShows(2800));
  // A certified certificate can no longer be measured, so its save button is gone and not just
  // disabled.
  EXPECT_FALSE(tester.exists(find::key("site-certificate-save")));

  // Typed with a separator, sent as "1000.00"; 2800 - 1000 leaves 1800, which the next dialog
  // offers and the second payment takes as it is.
  pay("1,000", "2800.00");
  ASSERT_TRUE(waitFor(find::text(PriceFormatter::format(1800) + " still owed"))) << shownTexts();
  pay("1800.00", "1800.00");
  ASSERT_TRUE(waitFor(find::text("Paid in full"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("site-record-payment")));
  const auto payments = sent("POST", path + "payments/");
  ASSERT_EQ(payments.size(), 2u);
  EXPECT_EQ(json::parse(payments[0].body, nullptr, false), json::parse(R"({"amount":"1000.00","payment_method":"cash","reference":""})"));
  EXPECT_EQ(json::parse(payments[1].body, nullptr, false), json::parse(R"({"amount":"1800.00","payment_method":"cash","reference":""})"));
  EXPECT_FALSE(payments[0].header("X-Idempotency-Key").empty());
  EXPECT_NE(payments[0].header("X-Idempotency-Key"), payments[1].header("X-Idempotency-Key")) << "two payments, two keys";
}

// The valuation card's status dot stands at the right of its heading, beside the title, on the 380-wide
// column of a desktop window and on a compact one alike: never wrapped under the subtitle.
TEST_F(CertificatePageTest, TheValuationDotStandsBesideTheHeadingOnANarrowCard) {
  show();
  // The same open page is resized, so the second round also covers the change of layout.
  for (const double width : {1280.0, 420.0}) {
    tester.setWindowSize({width, 1000});
    ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("site-valuation-dot")); })) << shownTexts();
    const ui::Rect card = tester.rectOf(find::key("site-valuation"));
    const ui::Rect title = tester.rectOf(find::text("Valuation").inside(find::key("site-valuation")));
    const ui::Rect dot = tester.rectOf(find::key("site-valuation-dot"));
    EXPECT_LE(card.width, width == 1280 ? 380.0 : 420.0) << "a narrow card at " << width;
    // Vertical positions grow downwards: the dot's top must lie above the title's bottom edge,
    // which fails once the dot wraps onto a row below.
    EXPECT_LT(dot.y, title.y + title.height) << "the dot is in the title's row at " << width;
    EXPECT_GT(dot.x, card.x + card.width / 2) << "the dot is at the card's right at " << width;
  }
}

// A payment whose outcome is not known is looked for on the certificate read again: not there, the dialog
// says it may have been recorded, keeps the amount and, confirmed again, sends it under its key; there (the
// answer was lost after the server recorded it), the dialog says it was received and closes.
TEST_F(CertificatePageTest, APaymentWhoseOutcomeIsUnknownIsLookedForOnTheCertificate) {
  {
    std::lock_guard lock(mutex);
    // Set before the page opens, so that it starts with payments on offer. The due amount of 424
    // comes from the valuation made in the constructor.
    certificate["status"] = "certified";
  }
  show();
  const std::size_t reads = sent("GET", path).size();
  // This request never reaches the server, so the certificate read again holds no such payment.
  losing->dropsNext = 1;
  pay("200", "424.00");
  ASSERT_TRUE(waitFor(find::key("desk-pay-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("It may have been recorded - check the list before trying again").inside(find::key("desk-pay-failure"))));
  // The text is kept just as typed, not rewritten as "200.00".
  EXPECT_EQ(fieldText("desk-pay-amount"), "200");
  EXPECT_TRUE(pumpUntil([&] { return sent("GET", path).size() > reads; })) << "the certificate is read again";
  tester.tap(find::key("desk-pay-confirm"));
  ASSERT_TRUE(waitFor(find::text(PriceFormatter::format(200) + " received"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("desk-pay-amount")); })) << "closed once recorded";
  ASSERT_TRUE(waitFor(find::text(PriceFormatter::format(224) + " still owed"))) << shownTexts();

  // Here the server records the payment and only its answer is lost. The dialog must close on what
  // the certificate shows, without being confirmed again.
  losing->losesNext = 1;
  pay("100", "224.00");
  ASSERT_TRUE(waitFor(find::text(PriceFormatter::format(100) + " received"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("desk-pay-amount")); })) << "the recorded payment is offered again";
  ASSERT_TRUE(waitFor(find::text(PriceFormatter::format(124) + " still owed"))) << shownTexts();
  const auto payments = sent("POST", path + "payments/");
  // Confirm was tapped three times, but the dropped request did not arrive: the 200 sent again and
  // the 100 are what the server saw.
  ASSERT_EQ(payments.size(), 2u);
  EXPECT_NE(payments[0].header("X-Idempotency-Key"), payments[1].header("X-Idempotency-Key"));
  std::lock_guard lock(mutex);
  // The requests alone would not prove this; the server's own list shows that 200 and 100 were
  // each entered one time, leaving 424 - 300 = 124.
  EXPECT_EQ(certificate["payments"].size(), 2u) << "each recorded once";
}

}  // namespace
