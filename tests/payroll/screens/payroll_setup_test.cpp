// Payroll set-up: the rules form read into settings or field errors (band limits, rates, whole days and
// months), band rows as shown, the component body and the assignment writes; and on the headless tester
// against the loopback server falling PAYE limits that cannot be saved, a valid save and its PUT body, a
// read-only user, a save answered 503, and a component given to three members with three calls.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "screens/staff/payroll/pay_components_view.hpp"
#include "screens/staff/payroll/payroll_setup_tab.hpp"
#include "screens/staff/payroll_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/typed_amounts.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

// Checks payroll set-up in two layers: first the functions that turn typed texts into settings,
// bands and request bodies, then the page itself against a loopback server. This builder fills
// every other field with a valid text, so an error can only come from the bands or from the field
// a test changes. The page tests share a fixture that registers its routes on construction; a test
// sets the window size and any failure flag, opens the page, acts on keyed widgets, and then
// checks the texts shown and the requests the server recorded. The flags are atomic because the
// handlers read them while answering requests.
SetupFormTexts formWith(std::vector<BandRowText> bands) {
  return {.bands = std::move(bands), .pensionEmployee = "5", .pensionEmployer = "10", .workingDays = "22", .advanceMax = "50",
          .loanMultiple = "3", .loanMonths = "12", .loanInterest = "0"};
}

// Error keys are built from the zero-based row and the field, so the second row's limit is
// "band-1-upto".
TEST(PayrollSetupRules, BandRowsReadIntoBandsOrFieldErrors) {
  using Errors = std::map<std::string, std::string>;
  struct Case {
    std::string name;
    std::vector<BandRowText> rows;
    std::vector<PayeBand> bands;  // checked when there are no errors
    Errors errors;
  };
  // The last row is the open-ended one and its limit text is never an error, which is why "junk"
  // passes there and becomes no limit. In every earlier row the limit is required and must be
  // strictly above the one before: "1,000" after "1000" is equal and refused. An empty list gives
  // no bands and no error.
  const std::vector<Case> cases{
      {"grouped limits",
       {{"500,000", "0"}, {"1500000", "25"}, {"", "30"}},
       {{500000, 0}, {1500000, 25}, {std::nullopt, 30}},
       {}},
      {"the last row is open whatever it reads", {{"1000", "0"}, {"junk", "7.5"}}, {{1000, 0}, {std::nullopt, 7.5}}, {}},
      {"a rate typed with a sign", {{"500000", "25%"}, {"", "30"}}, {}, {{"band-0-rate", "Enter a number"}}},
      {"a falling limit", {{"1000", "0"}, {"500", "10"}, {"", "30"}}, {}, {{"band-1-upto", "Must be above the band before"}}},
      {"an equal limit", {{"1000", "0"}, {"1,000", "10"}, {"", "30"}}, {}, {{"band-1-upto", "Must be above the band before"}}},
      {"an open band in the middle",
       {{"1000", "0"}, {" ", "10"}, {"", "30"}},
       {},
       {{"band-1-upto", "Enter a limit - only the last band is open-ended"}}},
      {"a rate above 100", {{"", "101"}}, {}, {{"band-0-rate", "Enter a rate from 0 to 100"}}},
      {"no bands", {}, {}, {}},
  };
  for (const Case& c : cases) {
    const SetupReading reading = readSetupForm(formWith(c.rows));
    // The whole map is compared, so an unexpected error on another field fails the case as well.
    EXPECT_EQ(reading.errors, c.errors) << c.name;
    if (c.errors.empty()) {
      EXPECT_EQ(reading.settings.payeBands, c.bands) << c.name;
    }
  }
}

TEST(PayrollSetupRules, OtherSettingsAreReadStrictly) {
  struct Case {
    std::string field, typed, error;
  };
  // "1,5" is refused because a comma groups thousands here and a group needs three digits.
  // Percentages stop at 100, so 120 is refused although it is a number. An empty maximum advance
  // is allowed.
  const std::vector<Case> cases{{"working-days", "21.5", "Enter a whole number"}, {"loan-months", "-2", "Enter a whole number"},
                                {"pension-employee", "abc", "Enter a number"},      {"loan-interest", "120", "Enter a rate from 0 to 100"},
                                {"loan-multiple", "1,5", "Enter a number"},                       {"advance-max", "", ""}};
  for (const Case& c : cases) {
    SetupFormTexts form = formWith({{"", "30"}});
    // The key picks the one field to change. A new case with another key needs its own line here,
    // or the form stays valid and the typed text is never read.
    if (c.field == "working-days") form.workingDays = c.typed;
    if (c.field == "loan-months") form.loanMonths = c.typed;
    if (c.field == "pension-employee") form.pensionEmployee = c.typed;
    if (c.field == "loan-interest") form.loanInterest = c.typed;
    if (c.field == "loan-multiple") form.loanMultiple = c.typed;
    if (c.field == "advance-max") form.advanceMax = c.typed;
    const SetupReading reading = readSetupForm(form);
    const auto found = reading.errors.find(c.field);
    // A missing entry is read as an empty string, so an empty expected error means the field must
    // have none.
    EXPECT_EQ(found == reading.errors.end() ? std::string() : found->second, c.error) << c.field << " '" << c.typed << "'";
  }
  SetupFormTexts form = formWith({{"", "30"}});
  form.workingDays = " ";
  form.loanMonths = "24";
  form.loanMultiple = "1,500";
  // The footer is stored without its outer spaces.
  form.footer = "  Ask HR  ";
  const PayrollSettings settings = readSetupForm(form).settings;
  EXPECT_EQ(settings.workingDaysPerMonth, 22) << "an empty field keeps the usual 22 days";
  EXPECT_EQ(settings.loanMaxMonths, 24);
  EXPECT_EQ(settings.loanMaxSalaryMultiple, 1500) << "a \",\" groups thousands where the business writes \"1,234.5\"";
  EXPECT_EQ(settings.payslipFooter, "Ask HR");

  // A limit is shown as a whole number, so 500000.4 loses its fraction, while a rate with a
  // fraction gets two decimals. A band without a limit gives an empty text, not a zero.
  EXPECT_EQ(bandRowText({.upto = 500000.4, .rate = 7.5}).upto, "500000");
  EXPECT_EQ(bandRowText({.upto = 500000.4, .rate = 7.5}).rate, "7.50");
  EXPECT_EQ(bandRowText({.upto = std::nullopt, .rate = 30}).upto, "");
  {
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(bandRowText({.upto = 500000.4, .rate = 7.5}).rate, "7,50") << "a rate put in its field reads back where decimals take a comma";
    // Writes and reads under the same convention, so the pair must agree on the decimal sign.
    EXPECT_EQ(setupDecimalOf(setupNumberText(2.5)), 2.5);
  }
  EXPECT_EQ(addedBandPosition(2), 1u) << "before the open-ended band";
  // With no rows the position stays 0 instead of wrapping below zero.
  EXPECT_EQ(addedBandPosition(0), 0u);
  // The unreadable limit "x" becomes 0 here, where reading the same rows for a save would give
  // field errors.
  EXPECT_EQ(previewBands({{"1000", "0"}, {"x", "10"}, {"", "30"}}), (std::vector<PayeBand>{{1000, 0}, {0, 10}, {std::nullopt, 30}}))
      << "the preview reads what is typed leniently";
}

// Working days and loan months are whole numbers typed under the business's separators.
TEST(PayrollSetupRules, WholeDaysAndMonthsReadUnderTheBusinessSeparators) {
  using namespace typed_amounts;
  for (const Convention convention : kConventions) {
    const ScopedConvention scoped(convention);
    // Both fields get the same text, so days and months are held to the same rule.
    for (const Case& c : wholeCases()) {
      SetupFormTexts form = formWith({{"", "30"}});
      form.workingDays = c.text;
      form.loanMonths = c.text;
      const SetupReading reading = readSetupForm(form);
      const std::string where = c.text + " under " + nameOf(convention);
      // The shared table gives the number a text stands for under this convention, or nothing
      // where it must be refused. A refused text has to mark both fields.
      if (const std::optional<double> read = c.under(convention)) {
        EXPECT_TRUE(reading.errors.empty()) << where;
        EXPECT_EQ(reading.settings.workingDaysPerMonth, static_cast<std::int64_t>(*read)) << where;
        EXPECT_EQ(reading.settings.loanMaxMonths, static_cast<std::int64_t>(*read)) << where;
      } else {
        EXPECT_EQ(reading.errors.count("working-days"), 1u) << where;
        EXPECT_EQ(reading.errors.count("loan-months"), 1u) << where;
      }
    }
  }
}

// The stored settings fill the form in the business's form, so that a save of the untouched form reads them
// back as they were.
TEST(PayrollSetupRules, StoredValuesFillTheFormAsTheyReadBack) {
  using namespace typed_amounts;
  for (const Convention convention : kConventions) {
    const ScopedConvention scoped(convention);
    // The band rate goes through the same text function as the two settings below, so all three
    // must survive the trip under each convention.
    SetupFormTexts form = formWith({{"", setupNumberText(7.5)}});
    form.pensionEmployee = setupNumberText(5.25);
    form.loanInterest = setupNumberText(12);
    const SetupReading reading = readSetupForm(form);
    // On failure the first field in error is named, as the convention alone would not say which
    // text was refused.
    EXPECT_TRUE(reading.errors.empty()) << nameOf(convention) << (reading.errors.empty() ? "" : ": " + reading.errors.begin()->first);
    EXPECT_EQ(reading.settings.pensionEmployeeRate, 5.25) << nameOf(convention);
    EXPECT_EQ(reading.settings.loanInterestRate, 12) << nameOf(convention);
  }
  const ScopedConvention comma(Convention::commaDecimal);
  EXPECT_EQ(bandRowText({.upto = 500000.4, .rate = 7.5}).rate, "7,50");
}

TEST(PayrollSetupRules, ComponentBodiesAndAssignmentWrites) {
  // The members left out take their defaults: no code, a fixed earning, taxable and active. The
  // name is trimmed, and the amount is sent as a string with two decimals and no grouping, so
  // "15,000" becomes "15000.00".
  EXPECT_EQ(componentBody({.name = " Transport allowance ", .amount = "15,000"}),
            json({{"name", "Transport allowance"}, {"code", ""}, {"kind", "earning"}, {"calculation", "fixed"},
                  {"amount", "15000.00"}, {"is_taxable", true}, {"is_active", true}}));
  // An empty amount is sent as zero, but one that cannot be read gives no body at all, so there is
  // nothing to send.
  EXPECT_EQ(componentBody({.name = "Dues", .amount = ""})->at("amount"), "0.00");
  EXPECT_EQ(componentBody({.name = "Dues", .amount = "15k"}), std::nullopt);

  // The assignment ids 30 and 40 differ from the staff ids 3 and 4, so mixing the two up would
  // show in the writes.
  StaffPayComponent active;
  active.id = 40;
  active.staff = 4;
  active.component = 5;
  active.amount = 2500;
  active.isActive = true;
  StaffPayComponent inactive = active;
  inactive.id = 30;
  inactive.staff = 3;
  inactive.amount = std::nullopt;
  inactive.isActive = false;
  // Keyed by staff id, not by assignment id.
  const std::map<std::int64_t, StaffPayComponent> assignments{{3, inactive}, {4, active}};
  // Member 1 is newly ticked with no amount and gets a null one. Member 2 is not ticked and has no
  // assignment, so the typed 100 is ignored. Member 3 has an inactive assignment, which is
  // switched on again with 1200. Member 4 is active with 2500 already, and "2500" equals it.
  auto plan = planAssignments(5, {{.staffId = 1, .ticked = true, .amount = ""},
                                  {.staffId = 2, .ticked = false, .amount = "100"},
                                  {.staffId = 3, .ticked = true, .amount = "1,200"},
                                  {.staffId = 4, .ticked = true, .amount = "2500"}},
                              assignments);
  EXPECT_TRUE(plan.errors.empty());
  ASSERT_EQ(plan.writes.size(), 2u) << "an unticked member without one and an unchanged one send nothing";
  // A write without an assignment id creates one; a write with an id changes that one. Both carry
  // the full body.
  EXPECT_EQ(plan.writes[0], (AssignmentWrite{.staffId = 1, .assignmentId = std::nullopt,
                                             .body = {{"staff", 1}, {"component", 5}, {"amount", nullptr}, {"is_active", true}}}));
  EXPECT_EQ(plan.writes[1], (AssignmentWrite{.staffId = 3, .assignmentId = 30,
                                             .body = {{"staff", 3}, {"component", 5}, {"amount", "1200.00"}, {"is_active", true}}}));
  plan = planAssignments(5, {{.staffId = 4, .ticked = false, .amount = "2500"}}, assignments);
  ASSERT_EQ(plan.writes.size(), 1u) << "unticking keeps the assignment, inactive";
  EXPECT_EQ(plan.writes[0].body["is_active"], false);
  // The mistake is on member 4, yet the valid write for member 1 is held back too.
  plan = planAssignments(5, {{.staffId = 1, .ticked = true, .amount = ""}, {.staffId = 4, .ticked = true, .amount = "25oo"}}, assignments);
  EXPECT_EQ(plan.errors, (std::map<std::int64_t, std::string>{{4, "Enter a number"}}));
  EXPECT_TRUE(plan.writes.empty()) << "a typo is not read as the default: nothing is sent";
}

// Serves both as the stored answer and as the base of the expected PUT body. Amounts and rates are
// strings in exactly the form the page writes them: whole band rates have no decimals, the other
// rates have two. Changing a text here, say "25" to "25.00", would break the comparison of the
// whole record.
json settingsJson() {
  return {{"paye_enabled", true},
          {"paye_bands", {{{"upto", "500000"}, {"rate", "0"}}, {{"upto", "1500000"}, {"rate", "25"}}, {{"upto", nullptr}, {"rate", "30"}}}},
          {"pension_enabled", false},
          {"pension_employee_rate", "5.00"},
          {"pension_employer_rate", "10.00"},
          {"pension_base", "basic"},
          {"working_days_per_month", 22},
          {"default_payment_method", "bank_transfer"},
          {"payslip_footer", ""},
          {"advance_max_percent", "50.00"},
          {"loan_max_months", 12},
          {"loan_max_salary_multiple", "3.00"},
          {"loan_interest_rate", "0.00"}};
}

// Registers every route in the constructor, before any test opens the page. The default rights
// include managing staff, which the set-up form needs for its save button; a subclass passes
// fewer.
class PayrollSetupScreenTest : public LoopbackScreenTest {
 protected:
  explicit PayrollSetupScreenTest(std::vector<std::string> rights = {"view_staffprofile", "manage_staff"})
      : LoopbackScreenTest(rights) {
    PriceFormatter::configure();
    // The flag is looked at on each request, so a test can clear it and let a retry succeed.
    server.get("/api/staff/payroll-settings/", [this](const httplib::Request&, httplib::Response& res) {
      if (settingsAsList_) return answer(res, 200, json::array({settingsJson()}));
      answer(res, 200, settingsJson());
    });
    server.put("/api/staff/payroll-settings/", [this](const httplib::Request& req, httplib::Response& res) {
      // The exchange clears the flag as it reads it, so one save fails and the next goes through
      // without the test resetting anything.
      if (failSave_.exchange(false)) return answer(res, 503, {{"detail", "Service unavailable"}});
      json saved = json::parse(req.body);
      // The answer differs from what was sent, which lets a test tell a form filled from the
      // answer from one that kept its own texts.
      saved["pension_employee_rate"] = "5.50";  // the server's own rounding
      answer(res, 200, saved);
    });
    server.get("/api/staff/pay-components/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 5}, {"name", "Transport"}, {"code", "TRN"}, {"kind", "earning"}, {"calculation", "fixed"},
                                     {"amount", "15000.00"}, {"is_taxable", true}, {"is_active", true}, {"staff_count", 1}}}));
    });
    // Covers three states for component 5: member 3 inactive, member 4 active, members 1 and 2
    // without one. Member 1's record belongs to component 6 and must not count as an assignment of
    // component 5.
    server.get("/api/staff/staff-pay-components/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 30}, {"staff", 3}, {"component", 5}, {"amount", nullptr}, {"is_active", false}},
                                    {{"id", 40}, {"staff", 4}, {"component", 5}, {"amount", "2500.00"}, {"is_active", true}},
                                    {{"id", 50}, {"staff", 1}, {"component", 6}, {"amount", nullptr}, {"is_active", true}}}));
    });
    server.post("/api/staff/staff-pay-components/", [](const httplib::Request& req, httplib::Response& res) {
      json made = json::parse(req.body);
      made["id"] = 60;
      answer(res, 201, made);
    });
    // Only assignment 30 can be changed here, as it is the only one a test expects to be written.
    server.patch("/api/staff/staff-pay-components/30/", [](const httplib::Request& req, httplib::Response& res) {
      json made = json::parse(req.body);
      made["id"] = 30;
      answer(res, 200, made);
    });
    // A null "next" marks the only page, so all four members arrive in one read.
    server.get("/api/staff/staff/", [](const httplib::Request&, httplib::Response& res) {
      json rows = json::array();
      for (int id = 1; id <= 4; ++id) {
        rows.push_back({{"id", id}, {"full_name", "Member " + std::to_string(id)}, {"employee_id", "E-" + std::to_string(id)}});
      }
      answer(res, 200, {{"count", 4}, {"next", nullptr}, {"results", rows}});
    });
    for (const char* path : {"/api/staff/pay-runs/", "/api/staff/wage-entries/", "/api/staff/hr-overview/"}) {
      server.get(path, [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::array()); });
    }
  }

  // Opens the page straight on the set-up tab. Set the window size and a flag meant for the first
  // read before calling it.
  void open() {
    startRouter({{.path = "/staff/payroll",
                  .builder = [](const router::RouteState&) -> ui::Node {
                    return ui::view<PayrollScreen>(PayrollScreenProps{.tab = "setup"});
                  }}},
                "/staff/payroll");
  }

  // Reads the text held by the editable part inside the keyed field, leaving out labels and error
  // texts around it.
  std::string field(const std::string& key) {
    return std::string(tester.one(find::type<ui::EditableText>().inside(find::key(key))).textContent());
  }
  // Reads the error from the field's own properties, so the key must sit on the text field itself.
  std::string fieldError(const std::string& key) {
    const auto* element = &tester.one(find::key(key));
    return element->node().as<ui::TextField>().error;
  }

  std::atomic<bool> failSave_{false};  // the next save is answered 503
  std::atomic<bool> settingsAsList_{false};  // the settings are answered as a list
};

TEST_F(PayrollSetupScreenTest, FallingLimitsCannotBeSavedAndAValidSaveSendsTheWholeRecord) {
  tester.setWindowSize({1400, 1400});  // wide: PAYE beside the other sections, the save buttons in view
  open();
  ASSERT_TRUE(waitFor(find::key("setup-band-0-upto"))) << shownTexts();
  EXPECT_EQ(field("setup-band-0-upto"), "500000");
  EXPECT_TRUE(tester.exists(find::key("setup-band-2-above"))) << "the last band reads Everything above";
  // No pay has been typed, so the preview starts from 600000: the first 500000 is at 0 % and the
  // other 100000 gives 25000.
  EXPECT_TRUE(tester.exists(find::text("PAYE " + PriceFormatter::format(25000)))) << "(600000 - 500000) at 25 %";
  tester.enterText(find::key("setup-band-1-upto"), "400000");
  tester.pump();
  EXPECT_EQ(fieldError("setup-band-1-upto"), "Must be above the band before");
  tester.tap(find::key("setup-save"));
  ASSERT_TRUE(waitFor(find::text("Correct the marked fields before saving"))) << shownTexts();
  // The one request is the read made when the page opened.
  EXPECT_TRUE(server.requestsTo("/api/staff/payroll-settings/").size() == 1u) << "nothing was sent";

  // A limit above 500000 again clears the error, so the later save can go through.
  tester.enterText(find::key("setup-band-1-upto"), "1,500,000");
  tester.tap(find::key("setup-add-band"));
  tester.pump();
  // The new row goes in before the open-ended band, which moves from position 2 to 3 and leaves
  // row 2 for the limit and rate typed below.
  ASSERT_TRUE(tester.exists(find::key("setup-band-3-above"))) << shownTexts();
  tester.enterText(find::key("setup-band-2-upto"), "3000000");
  tester.enterText(find::key("setup-band-2-rate"), "27.5");
  tester.enterText(find::key("setup-loan-interest"), "7.5");
  tester.pump();
  tester.tap(find::key("setup-save"));
  ASSERT_TRUE(waitFor(find::text("Saved - draft pay runs use these rules when recalculated"))) << shownTexts();
  std::vector<testsupport::RecordedRequest> puts;
  for (const auto& request : server.requestsTo("/api/staff/payroll-settings/")) {
    // Reads and saves share one path, so the saves are picked out by method.
    if (request.method == "PUT") puts.push_back(request);
  }
  ASSERT_EQ(puts.size(), 1u);
  json expected = settingsJson();
  expected["paye_bands"] = {{{"upto", "500000"}, {"rate", "0"}},
                            {{"upto", "1500000"}, {"rate", "25"}},
                            {{"upto", "3000000"}, {"rate", "27.50"}},
                            {{"upto", nullptr}, {"rate", "30"}}};
  expected["loan_interest_rate"] = "7.50";
  // Fields that were not touched must come back as they were read, the footer and the payment
  // method included. Typed texts are normalised on the way: "1,500,000" goes out as "1500000" and
  // "27.5" as "27.50".
  EXPECT_EQ(json::parse(puts[0].body), expected);
  ASSERT_TRUE(pumpUntil([&] { return field("setup-pension-employee") == "5.50"; })) << "the form shows what the server answered";
}

// Settings answered as no object fill no form: the page says the answer could not be read and offers Retry,
// and nothing can be saved over the stored settings until a read gives them.
TEST_F(PayrollSetupScreenTest, SettingsAnsweredAsNoObjectFillNoForm) {
  tester.setWindowSize({1400, 1400});
  // Set before opening, because the first read must already get the list.
  settingsAsList_ = true;
  open();
  ASSERT_TRUE(waitFor(find::text("Could not load payroll settings"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("The server's answer could not be read."))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("setup-save")));
  EXPECT_FALSE(tester.exists(find::key("setup-loan-interest")));

  settingsAsList_ = false;
  tester.tap(find::key("setup-retry"));
  ASSERT_TRUE(waitFor(find::key("setup-band-0-upto"))) << shownTexts();
  EXPECT_EQ(field("setup-band-0-upto"), "500000");
  // Neither the failed read nor the retry may write anything, so every request on this path is a
  // read.
  for (const auto& request : server.requestsTo("/api/staff/payroll-settings/")) EXPECT_EQ(request.method, "GET");
}

// A save answered 503 may have been kept: the page says so, the form keeps what was entered, and a second
// press saves it.
TEST_F(PayrollSetupScreenTest, ASaveAnswered503SaysItMayHaveBeenRecordedAndKeepsTheForm) {
  tester.setWindowSize({1400, 1400});
  open();
  ASSERT_TRUE(waitFor(find::key("setup-loan-interest"))) << shownTexts();
  tester.enterText(find::key("setup-loan-interest"), "7.5");
  tester.pump();
  // Set once the form is filled; it affects only the next save.
  failSave_ = true;
  tester.tap(find::key("setup-save"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  // The server's own detail is not shown, since the outcome of the save is unknown.
  EXPECT_FALSE(tester.exists(find::text("Service unavailable")));
  // The text stays as typed, not rewritten as "7.50", which shows that the form was not filled
  // again.
  EXPECT_EQ(field("setup-loan-interest"), "7.5");
  tester.tap(find::key("setup-save"));
  ASSERT_TRUE(waitFor(find::text("Saved - draft pay runs use these rules when recalculated"))) << shownTexts();
}

// The component dialog saves while open: a refusal is said inside it and what was typed stays; a lost answer
// says it may have been recorded and reads the list again, and the same component pressed again goes under
// the first attempt's key.
TEST_F(PayrollSetupScreenTest, ANewComponentKeepsItsDialogThroughARefusalAndItsKeyThroughALostAnswer) {
  // Counts the attempts to choose the answer: the first is refused with 400, the second is lost
  // after the request arrived, and the third is answered 201.
  std::atomic<int> posts{0};
  server.post("/api/staff/pay-components/", [&](const httplib::Request& req, httplib::Response& res) {
    const int attempt = posts.fetch_add(1);
    if (attempt == 0) return answer(res, 400, {{"name", json::array({"A component with this name exists."})}});
    json made = json::parse(req.body);
    made["id"] = 6;
    if (attempt == 1) return testsupport::loseAnswer(res);
    answer(res, 201, made);
  });
  open();
  ASSERT_TRUE(waitFor(find::text("Allowances & deductions"))) << shownTexts();
  tester.tap(find::text("Allowances & deductions"));
  ASSERT_TRUE(waitFor(find::key("component-new"))) << shownTexts();
  tester.tap(find::key("component-new"));
  ASSERT_TRUE(waitFor(find::key("component-name"))) << shownTexts();
  tester.enterText(find::key("component-name"), "Housing");
  tester.enterText(find::key("component-amount"), "20,000");
  tester.pump();
  tester.tap(find::key("component-save"));
  ASSERT_TRUE(waitFor(find::key("component-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::textContaining("A component with this name exists."))) << shownTexts();
  // Both texts stay as typed, with the grouping comma still in the amount, so the form can be sent
  // again without retyping.
  EXPECT_EQ(field("component-name"), "Housing");
  EXPECT_EQ(field("component-amount"), "20,000");

  // Counts every request on the path, the POSTs as well as the reads of the list.
  const auto listReads = [&] { return server.requestsTo("/api/staff/pay-components/").size(); };
  const std::size_t readsBefore = listReads();
  tester.tap(find::key("component-save"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  // The second POST adds one to the count by itself, so only a count above that proves a new read.
  EXPECT_TRUE(pumpUntil([&] { return listReads() > readsBefore + 1; })) << "the list is read again";
  EXPECT_EQ(field("component-name"), "Housing");
  tester.tap(find::key("component-save"));
  // The dialog closes only after the attempt that was answered with success.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("component-name")); })) << shownTexts();
  std::vector<testsupport::RecordedRequest> sent;
  for (const auto& request : server.requestsTo("/api/staff/pay-components/")) {
    if (request.method == "POST") sent.push_back(request);
  }
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(json::parse(sent[2].body), json({{"name", "Housing"}, {"code", ""}, {"kind", "earning"}, {"calculation", "fixed"},
                                             {"amount", "20000.00"}, {"is_taxable", true}, {"is_active", true}}));
  // Checked first, because two missing keys would also compare as equal. The same key on the
  // repeat lets a server recognise it as the same component and not add a second one. The refused
  // first attempt is not compared.
  EXPECT_FALSE(sent[1].header("X-Idempotency-Key").empty());
  EXPECT_EQ(sent[2].header("X-Idempotency-Key"), sent[1].header("X-Idempotency-Key"));
}

// Leaves out the right to manage staff, keeping the same routes and data.
class PayrollSetupReadOnlyTest : public PayrollSetupScreenTest {
 protected:
  PayrollSetupReadOnlyTest() : PayrollSetupScreenTest({"view_staffprofile"}) {}
};

TEST_F(PayrollSetupReadOnlyTest, ShowsEveryValueAndThePreviewWithoutSaving) {
  open();
  ASSERT_TRUE(waitFor(find::key("setup-band-0-upto"))) << shownTexts();
  // The field is there with its value but disabled, so the rules can be read and not changed.
  EXPECT_FALSE(tester.one(find::key("setup-band-0-upto")).node().as<ui::TextField>().enabled);
  EXPECT_FALSE(tester.exists(find::key("setup-save")));
  EXPECT_FALSE(tester.exists(find::key("setup-undo")));
  // The trial pay can still be typed, as it only feeds the preview. Of 1600000, the first 500000
  // is free, the next 1000000 gives 250000 at 25 % and the last 100000 gives 30000 at 30 %, 280000
  // in all.
  tester.enterText(find::key("setup-try-pay"), "1,600,000");
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("PAYE " + PriceFormatter::format(280000)))) << shownTexts();
}

TEST_F(PayrollSetupScreenTest, AComponentReachesThreeMembersWithThreeCalls) {
  open();
  ASSERT_TRUE(waitFor(find::text("Allowances & deductions"))) << shownTexts();
  tester.tap(find::text("Allowances & deductions"));
  ASSERT_TRUE(waitFor(find::key("component-assign-5"))) << shownTexts();
  tester.tap(find::key("component-assign-5"));
  ASSERT_TRUE(waitFor(find::key("assign-tick-1"))) << shownTexts();
  // The stored "2500.00" is shown without decimals and must still count as unchanged when saved.
  EXPECT_EQ(field("assign-amount-4"), "2500");
  // Members 1 and 2 have no assignment of this component, while member 3 has an inactive one, so
  // the three ticks lead to two creations and one change.
  tester.tap(find::key("assign-tick-1"));
  tester.tap(find::key("assign-tick-2"));
  tester.tap(find::key("assign-tick-3"));
  tester.pump();
  tester.enterText(find::key("assign-amount-2"), "12,000");
  tester.pump();
  tester.tap(find::key("assign-save"));
  ASSERT_TRUE(waitFor(find::text("Saved - recalculate draft pay runs to include it"))) << shownTexts();
  std::vector<json> created;
  for (const auto& request : server.requestsTo("/api/staff/staff-pay-components/")) {
    if (request.method == "POST") created.push_back(json::parse(request.body));
  }
  // The order is checked too: the calls follow the staff list. Member 1 has no amount typed and
  // sends null, not zero.
  EXPECT_EQ(created, (std::vector<json>{{{"staff", 1}, {"component", 5}, {"amount", nullptr}, {"is_active", true}},
                                        {{"staff", 2}, {"component", 5}, {"amount", "12000.00"}, {"is_active", true}}}));
  const auto updated = server.requestsTo("/api/staff/staff-pay-components/30/");
  ASSERT_EQ(updated.size(), 1u);
  // Ticking member 3 reuses assignment 30 and switches it on instead of creating a second one; its
  // amount stays null.
  EXPECT_EQ(json::parse(updated[0].body), json({{"staff", 3}, {"component", 5}, {"amount", nullptr}, {"is_active", true}}));
  EXPECT_TRUE(server.requestsTo("/api/staff/staff-pay-components/40/").empty()) << "member 4 is unchanged";
  const auto staffReads = server.requestsTo("/api/staff/staff/");
  ASSERT_FALSE(staffReads.empty());
  // The latest read of the staff list must ask for active members only.
  EXPECT_EQ(staffReads.back().param("status"), std::optional<std::string>("active"));
}

}  // namespace
