// The construction pages: the small texts and the typed-number reader, a card's date line, the dashboard's
// attention list, the project form's and the contract defaults' bodies; then the projects page, the project
// form and the dashboard on the headless tester against the loopback server.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "screens/verticals/construction/construction_screen.hpp"
#include "screens/verticals/construction/construction_shared.hpp"
#include "screens/verticals/construction/projects_screen.hpp"
#include "screens/verticals/construction/site_dashboard_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/typed_amounts.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;
using Route = router::Route<ui::Node>;
using namespace std::chrono;

TEST(SiteTexts, PercentQuantityAndTypedNumber) {
  // Whole values are written without a decimal, others with exactly one. That is why 99.95 rounds
  // to "100.0%" while 100 gives "100%", and why a missing value is a dash and not "0%".
  const std::vector<std::pair<std::optional<double>, std::string>> percents{
      {std::nullopt, "-"}, {0.0, "0%"}, {12.0, "12%"}, {-3.0, "-3%"}, {12.5, "12.5%"}, {12.34, "12.3%"}, {99.95, "100.0%"}, {100.0, "100%"},
      {-2.5, "-2.5%"}};
  // The -999 appears only in the failure message, standing for a missing value.
  for (const auto& [value, text] : percents) EXPECT_EQ(percentText(value), text) << value.value_or(-999);
  EXPECT_EQ(percentText(-0.04), "0.0%") << "a value that rounds to zero has no sign";
  // The separators are settings of the whole process, not of one call. The thousands separator
  // here is a no-break space.
  PriceFormatter::configure(PriceFormatter::Settings{.thousandsSeparator = "\u00a0", .decimalSeparator = ","});
  EXPECT_EQ(percentText(12.5), "12,5%") << "as the business writes decimals";
  EXPECT_EQ(qtyText(2.5), "2,5") << "as the business writes decimals";
  EXPECT_EQ(qtyText(1250.125), "1\u00a0250,125");
  EXPECT_EQ(qtyEntryText(1250.125), "1250,125") << "a field to edit takes no grouping";
  EXPECT_EQ(qtyEntryText(2.5), "2,5");
  // Back to the default separators, which the dotted texts below and later tests in this process
  // count on.
  PriceFormatter::configure();

  // At most three decimals, with trailing zeros dropped: 1.2346 rounds to "1.235", 2.0004 rounds
  // to 2.000 and shows as "2". A tiny negative that rounds to zero loses its sign.
  const std::vector<std::pair<double, std::string>> quantities{
      {3, "3"}, {2.5, "2.5"}, {0.125, "0.125"}, {1.2346, "1.235"}, {2.0004, "2"}, {-0.5, "-0.5"}, {7.50, "7.5"}, {-0.0001, "0"}};
  for (const auto& [value, text] : quantities) EXPECT_EQ(qtyText(value), text) << value;

  // A comma is accepted only where it groups thousands, so "1,250.5" reads as 1250.5, while "1,5"
  // is refused and not taken for 15 or 1.5. Blanks around the number are ignored, and a number
  // ending in its decimal point is refused.
  const std::vector<std::pair<std::string, std::optional<double>>> typed{
      {" 1,000 ", 1000.0}, {"1,250.5", 1250.5}, {"12", 12.0}, {"-4.5", -4.5}, {"1,5", std::nullopt}, {"1,23,456", std::nullopt},
      {"abc", std::nullopt}, {"", std::nullopt}, {",", std::nullopt}, {"5.", std::nullopt}};
  for (const auto& [text, value] : typed) EXPECT_EQ(parseNumber(text), value) << "'" << text << "'";

  // "3.0" is refused although its value is whole: the text must have no decimals at all. A
  // negative number does read here, so a field that cannot be negative has to refuse it itself, as
  // `projectDefectsError` does.
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> days{
      {" 365 ", 365}, {"-3", -3}, {"90.5", std::nullopt}, {"3.0", std::nullopt}, {"", std::nullopt}, {"12d", std::nullopt}};
  for (const auto& [text, value] : days) EXPECT_EQ(parseWholeNumber(text), value) << "'" << text << "'";
}

TEST(SiteTexts, StripFillAndStatusColours) {
  const ui::Color own = ui::Color::rgb(0x123456);
  const ui::Color red = ui::Color::rgb(0xEF4444);
  // The width is held between 0 and 1, but the colour looks at the value before that. So 1.2 fills
  // the strip and turns it red, exactly 1 fills it in its own colour, and -0.3 draws nothing.
  const std::vector<std::tuple<double, double, ui::Color>> strips{{1.2, 1, red}, {1, 1, own}, {0.5, 0.5, own}, {-0.3, 0, own}};
  for (const auto& [value, fraction, colour] : strips) {
    const ProgressStrip strip{.value = value, .color = own, .height = 6};
    EXPECT_EQ(strip.fillFraction(), fraction) << value;
    EXPECT_EQ(strip.fillColor(), colour) << value;
  }
  EXPECT_EQ(projectStatusColor("tender"), ui::Color::rgb(0x3B82F6));
  EXPECT_EQ(projectStatusColor("active"), ui::Color::rgb(0x2564EB));
  EXPECT_EQ(projectStatusColor("on_hold"), ui::Color::rgb(0xF59E0B));
  EXPECT_EQ(projectStatusColor("completed"), ui::Color::rgb(0x10B981));
  EXPECT_EQ(projectStatusColor("closed"), ui::Color::rgb(0x64748B));
  // A status the app does not know gets the same colour as a closed project.
  EXPECT_EQ(projectStatusColor("archived"), ui::Color::rgb(0x64748B));
  EXPECT_EQ(siteProjectRoute(12), "/verticals/construction/projects/12");
  EXPECT_EQ(siteCertificateRoute(3), "/verticals/construction/certificates/3");
  EXPECT_EQ(siteWageSheetRoute(4), "/verticals/construction/wage-sheets/4");
}

TEST(SiteProjectCard, DateLineByStatusAndNow) {
  // Nine in the morning of 10 March, local time. The hour matters for the case due that same day,
  // which must already count as late.
  const Timestamp now = localMidnight(2026y / March / 10) + hours(9);
  // A null date stands for a field the server sends as null; an empty `line` means the card shows
  // no date line.
  struct Case {
    const char* status;
    const char* due;
    const char* completed;
    std::optional<ProjectDueLine> line;
  };
  // Active and held projects can be late; tenders and closed ones keep the neutral "Due" however
  // old the date. A completed project shows its completion date, but with no due date it has no
  // line at all, even though the completion date is known.
  const std::vector<Case> cases{
      {"active", "2026-03-05", nullptr, ProjectDueLine{.text = "Was due 5 Mar 2026", .late = true}},
      {"active", "2026-03-10", nullptr, ProjectDueLine{.text = "Was due 10 Mar 2026", .late = true}},  // late from the due day on
      {"active", "2026-03-11", nullptr, ProjectDueLine{.text = "Due 11 Mar 2026"}},
      {"on_hold", "2026-01-02", nullptr, ProjectDueLine{.text = "Was due 2 Jan 2026", .late = true}},
      {"tender", "2026-03-05", nullptr, ProjectDueLine{.text = "Due 5 Mar 2026"}},
      {"closed", "2026-03-05", nullptr, ProjectDueLine{.text = "Due 5 Mar 2026"}},
      {"completed", "2026-03-05", "2026-03-09", ProjectDueLine{.text = "Completed 9 Mar 2026"}},
      {"completed", nullptr, "2026-03-09", std::nullopt},
  };
  for (const Case& c : cases) {
    // Both branches are wrapped in `json`, since a conditional needs one common type for a text
    // and a null.
    json row{{"id", 1}, {"status", c.status}, {"due_date", c.due ? json(c.due) : json(nullptr)},
             {"completed_on", c.completed ? json(c.completed) : json(nullptr)}};
    // The time is passed in and not read from the clock, so the cases hold on whatever day the
    // test runs.
    EXPECT_EQ(projectDueLine(Project::fromJson(row), now), c.line) << row.dump();
  }
}

TEST(SiteDashboardRules, AttentionItemsInOrder) {
  // The first text expected below is built with the same formatter, so only its settings need to
  // be fixed here.
  PriceFormatter::configure();
  const ContractorOverview quiet = ContractorOverview::fromJson(json{
      {"overdue", 0}, {"projects", json::array({{{"name", "Exact"}, {"progress_percent", 40}, {"cost_percent", 50}, {"time", {{"days_left", 0}}}},
                                                  {{"name", "No cost"}, {"progress_percent", 0}}})}});
  EXPECT_TRUE(siteAttentionItems(quiet).empty()) << "cost exactly 10 points ahead, no days left and no cost add nothing";

  // Clinic's cost is 50.5 against progress of 40, which is 10.5 points ahead and just over the
  // limit of 10. School has no `time`, so it adds a cost line and no lateness.
  const ContractorOverview busy = ContractorOverview::fromJson(json{
      {"overdue", 1500},
      {"pending_variations", 1},
      {"draft_wage_sheets", 3},
      {"projects", json::array({{{"name", "Clinic"}, {"progress_percent", 40}, {"cost_percent", 50.5}, {"time", {{"days_left", -3}}}},
                                {{"name", "School"}, {"progress_percent", 10}, {"cost_percent", 80}}})}});
  std::vector<std::string> texts;
  for (const SiteAttentionItem& item : siteAttentionItems(busy)) texts.push_back(item.text);
  // The order is part of what is checked: money overdue, variations, wage sheets, then the
  // projects as the server lists them, with a project's lateness before its cost.
  EXPECT_EQ(texts, (std::vector<std::string>{PriceFormatter::format(1500) + " overdue from clients", "1 variation awaiting approval",
                                             "3 wage sheets not paid yet", "Clinic is 3 days past completion",
                                             "Clinic: 50.5% of the budget spent for 40% of the work",
                                             "School: 80% of the budget spent for 10% of the work"}));
  // Covers the other singular and plural of each text. The missing overdue amount and project list
  // must read as nothing to report.
  const ContractorOverview plural = ContractorOverview::fromJson(json{{"pending_variations", 2}, {"draft_wage_sheets", 1}});
  texts.clear();
  for (const SiteAttentionItem& item : siteAttentionItems(plural)) texts.push_back(item.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"2 variations awaiting approval", "1 wage sheet not paid yet"}));
}

TEST(SiteProjectForm, FieldsToBody) {
  // Names and longer texts have blanks around them to show the trimming. The retention limit of
  // "1,000" is above 100 and still reaches the body as "1000.00": the range is checked by
  // `projectTermError`, not by the function that builds the body.
  ProjectFormFields fields{.name = "  Clinic ", .client = " Ana ", .phone = "0999", .site = "Chileka", .manager = "Joe",
                           .description = " Scope ", .websiteSummary = " Forty beds ", .retention = "5", .retentionLimit = "1,000",
                           .vat = "16.5", .defects = " 365 ", .onWebsite = false, .customerId = 12,
                           .start = 2026y / April / 1, .due = std::nullopt};
  // Compared as JSON values, so the order of the fields does not matter. The due date that was not
  // chosen is sent as null, which is different from being left out.
  EXPECT_EQ(projectFormBody(fields), json::parse(R"({"name":"Clinic","customer_id":12,"client_name":"Ana","client_phone":"0999",
      "site_location":"Chileka","show_on_website":false,"website_summary":"Forty beds","site_manager":"Joe","description":"Scope",
      "start_date":"2026-04-01","due_date":null,"retention_percent":"5.00","retention_limit_percent":"1000.00","vat_percent":"16.50",
      "defects_period_days":365})"));

  // Terms that do not read are left out: a comma that is no thousands separator, letters, a part day, blanks.
  fields = {.name = "Clinic", .retention = "1,5", .retentionLimit = "abc", .vat = " ", .defects = "90.5", .customerId = std::nullopt};
  const json body = projectFormBody(fields);
  // These keys must be absent altogether. A null or a zero in their place would be a value the
  // user never typed.
  for (const char* key : {"retention_percent", "retention_limit_percent", "vat_percent", "defects_period_days"}) {
    EXPECT_FALSE(body.contains(key)) << key;
  }
  // Unlike the terms, the customer is always stated: null says that no customer is linked.
  EXPECT_TRUE(body.at("customer_id").is_null());

  // The limits 0 and 100 are themselves allowed. A blank passes because the term is then simply
  // not sent.
  for (const auto& [text, refused] : std::vector<std::pair<std::string, bool>>{
           {"0", false}, {"100", false}, {"100.01", true}, {"-1", true}, {"abc", true}, {"", false}, {" ", false}}) {
    EXPECT_EQ(projectTermError(text).has_value(), refused) << text;
  }
}

TEST(SiteContractDefaults, FieldsToBody) {
  // The order is retention, retention limit, VAT, defects period, payment terms, prefix. Blanks
  // are filled in here: "0.00" for the retention, 180 and 30 for the days. The project form leaves
  // blank terms out instead. The prefix is trimmed and put in capitals, so "  job " gives "JOB".
  ContractDefaultsForm form = contractDefaultsForm({"", "10", "16.5", "", "", "  job "});
  EXPECT_TRUE(form.valid());
  EXPECT_EQ(form.body, json::parse(R"({"retention_percent":"0.00","retention_limit_percent":"10.00","vat_percent":"16.50",
      "defects_period_days":180,"payment_terms_days":30,"project_prefix":"JOB"})"));
  EXPECT_EQ(contractDefaultsForm({"5", "5", "0", "365", "14", ""}).body.at("project_prefix"), "PRJ");

  // Five wrong fields at once, to show that each keeps its own message and that the first does not
  // hide the rest.
  form = contractDefaultsForm({"1,5", "abc", "101", "90.5", "x", "PRJ"});
  EXPECT_FALSE(form.valid());
  // One entry per field in the order of the input; an empty text means the field is accepted, as
  // the prefix is.
  EXPECT_EQ(form.errors, (std::array<std::string, kDefaultsFieldCount>{"Enter a number", "Enter a number", "Between 0 and 100",
                                                                        "Enter whole days", "Enter whole days", ""}));
}

// The defects period and the payment terms are whole days typed under the business's separators: a grouped
// thousand reads and is sent as a plain integer; a fraction or letters are refused and send nothing.
TEST(SiteTypedDays, WholeDaysReadUnderTheBusinessSeparators) {
  using namespace typed_amounts;
  // Runs each typed text under each set of separators, since the same text can be a grouped
  // thousand in one and a fraction in another.
  for (const Convention convention : kConventions) {
    const ScopedConvention scoped(convention);
    for (const Case& c : wholeCases()) {
      // The number the text stands for under these separators, or nothing where it must be
      // refused. Both forms are held to this one answer.
      const std::optional<double> days = c.under(convention);
      const std::string where = c.text + " under " + nameOf(convention);
      EXPECT_EQ(projectDefectsError(c.text).has_value(), !days) << where;
      const json body = projectFormBody({.name = "Clinic", .defects = c.text});
      // Stops here on a mismatch, because `at` in the next step throws when the key is missing.
      ASSERT_EQ(body.contains("defects_period_days"), days.has_value()) << where;
      if (days) {
        EXPECT_EQ(body.at("defects_period_days"), json(static_cast<std::int64_t>(*days))) << where;
      }

      // The same text goes into both day fields. The other fields are blank, which is accepted, so
      // whether the form is valid depends on the days alone.
      const ContractDefaultsForm form = contractDefaultsForm({"", "", "", c.text, c.text, ""});
      ASSERT_EQ(form.valid(), days.has_value()) << where;
      if (days) {
        EXPECT_EQ(form.body.at("defects_period_days"), json(static_cast<std::int64_t>(*days))) << where;
        EXPECT_EQ(form.body.at("payment_terms_days"), json(static_cast<std::int64_t>(*days))) << where;
      } else {
        EXPECT_EQ(form.errors[kDefaultsDefects], "Enter whole days") << where;
        EXPECT_EQ(form.errors[kDefaultsPaymentTerms], "Enter whole days") << where;
      }
    }
  }
  // Reads as a whole number but is refused, because a period cannot be negative.
  EXPECT_EQ(projectDefectsError("-3"), "Enter whole days");
  EXPECT_FALSE(projectDefectsError(" "));
}

// ---- on screen ----

json projectJson(int id, const std::string& status, json extra = json::object()) {
  // A project as the server lists it, with no budget, no dates and no margin, so a test adds only
  // what it is about.
  json project{{"id", id},
               {"number", "PRJ-" + std::to_string(id)},
               {"name", "Project " + std::to_string(id)},
               {"status", status},
               {"client_name", "Ana"},
               {"site_location", ""},
               {"summary", {{"contract_sum", 2500000}, {"progress_percent", 40}, {"budget_total", 0}, {"cost_to_date", 0}}}};
  // `update` replaces a top-level field as a whole and does not merge into it. A test that gives
  // its own `summary` must therefore repeat each figure it still needs from the default one.
  project.update(extra);
  return project;
}

// Opens the project form on a project the test gives, as the project page does.
struct EditHostProps {
  json project;
};
// Stands in for the project page, so that the form can be opened for an existing project without
// loading that page and its reads.
class SiteEditHost final : public ui::ConsumerStatefulViewOf<EditHostProps> {
 public:
  ui::Node build(ui::BuildContext&) override {
    return ui::Button{.key = "edit-open", .label = "Edit", .onPressed = [this] {
                        // The project is read from JSON the way a server answer is, so the form
                        // starts from the same values it would have in the app.
                        ui::spawnFor(*this, openProjectForm(*this, container(), Project::fromJson(props().project)), "editing");
                      }};
  }
};

// Draws the real pages against one scripted server. Tests choose the answers through the members,
// can hold the settings read or save back with the two flags, and afterwards look at what the
// server was sent. Handlers run on server threads, which is why `mutex` covers the shared state.
class ConstructionScreensTest : public LoopbackScreenTest {
 protected:
  ConstructionScreensTest() : LoopbackScreenTest({}) {
    PriceFormatter::configure();
    // One function answers all three methods, and the order of its branches matters: the settings
    // come before the general PATCH branch, and the particular paths before the catch-all for the
    // base path.
    const auto reply = [this](const httplib::Request& req, httplib::Response& res) {
      if (req.path.rfind("/api/tenant-config/business-modules/", 0) == 0) return answer(res, 200, json::array());
      const std::string base = "/api/verticals/construction";
      if (req.path == base + "/settings/" && req.method == "GET") {
        std::unique_lock lock(mutex);
        // Waiting gives up the mutex, so other requests are still answered and the test can open
        // the gate. The condition is checked first, so an open gate causes no delay, and after ten
        // seconds the answer goes out regardless and the server thread is not stuck for good.
        gate.wait_for(lock, seconds(10), [this] { return settingsOpen; });
        return answer(res, 200, settings);
      }
      if (req.path == base + "/settings/" && req.method == "PATCH") {
        std::unique_lock lock(mutex);
        // Noted before the wait, so a held save already counts in `sent()`. Parsing without
        // exceptions turns an unreadable body into a discarded value and does not throw in the
        // server thread.
        writes.push_back({"PATCH", req.path, json::parse(req.body, nullptr, false), ""});
        gate.wait_for(lock, seconds(10), [this] { return saveOpen; });
        return answer(res, 200, settings);
      }
      // Taken only after the settings branches, which lock the same mutex for themselves. Moving
      // this line up would make one thread lock it twice, which a plain mutex does not allow.
      std::lock_guard lock(mutex);
      if (req.path == base + "/projects/" && req.method == "GET") {
        const std::string status = req.get_param_value("status");
        statusQueries.push_back(status);
        // A status without an entry answers an empty list; `contains` keeps the lookup from adding
        // one.
        return answer(res, 200, {{"results", projectsByStatus.contains(status) ? projectsByStatus[status] : json::array()}});
      }
      if (req.path == base + "/projects/" && req.method == "POST") {
        writes.push_back({"POST", req.path, json::parse(req.body, nullptr, false), req.get_header_value("X-Idempotency-Key")});
        // The number differs from the helper's "PRJ-77", so the message shown after creating
        // proves it uses the number the server gave.
        return answer(res, 201, projectJson(77, "tender", {{"number", "PRJ-0077"}}));
      }
      // The settings were dealt with above, so in these tests this is the project being edited;
      // the answer is project 5 whatever the path says.
      if (req.method == "PATCH") {
        writes.push_back({"PATCH", req.path, json::parse(req.body, nullptr, false), ""});
        return answer(res, 200, projectJson(5, "active"));
      }
      if (req.path == base + "/overview/") return answer(res, 200, overview);
      // Other reads under the base path get an empty list, so a page can finish loading without
      // the test describing each answer.
      if (req.path.rfind(base, 0) == 0) return answer(res, 200, json::array());
      return answer(res, 404, {{"detail", "Not found."}});
    };
    server.get(".*", reply);
    server.post(".*", reply);
    server.patch(".*", reply);
  }
  // Both gates are opened before the screen is ended, so that no handler is left waiting out its
  // ten seconds on members about to be destroyed.
  ~ConstructionScreensTest() override {
    open([this] { settingsOpen = saveOpen = true; });
    endScreen();
  }

  // Changes the flags under the mutex the handlers wait with. Without the lock a handler could
  // check the flag, miss the change and the signal, and then sleep until its time runs out.
  void open(const std::function<void()>& change) {
    {
      std::lock_guard lock(mutex);
      change();
    }
    // Called once the lock is released, so a woken handler can take it straight away. A settings
    // read and a save may both be waiting, hence all are woken.
    gate.notify_all();
  }

  // Starts the router at `location` with the real construction pages, and plain texts in place of
  // the pages they lead to. Finding such a text proves where a tap went. `editing` is used by the
  // "/edit" route alone.
  void show(const std::string& location, json editing = nullptr) {
    // Makes a route builder for one tab. The number is captured by value because the builder is
    // used after this function has returned.
    auto tab = [](int number) {
      return [number](const router::RouteState&) -> ui::Node { return ui::view<ConstructionScreen>(ConstructionScreenProps{.tab = number}); };
    };
    startRouter({Route{.path = "/verticals/construction/dashboard", .builder = tab(0)},
                 Route{.path = "/verticals/construction/projects", .builder = tab(1)},
                 Route{.path = "/verticals/construction/other", .builder = tab(5)},
                 Route{.path = "/verticals/construction/certificates", .builder = [](const router::RouteState&) -> ui::Node {
                         return ui::Text{.text = "billing page"};
                       }},
                 Route{.path = "/verticals/construction/projects/:id", .builder = [](const router::RouteState& s) -> ui::Node {
                         return ui::Text{.text = "project page " + s.pathParameters.at("id")};
                       }},
                 Route{.path = "/edit", .builder = [editing](const router::RouteState&) -> ui::Node {
                         return ui::view<SiteEditHost>(EditHostProps{.project = editing});
                       }}},
                location);
  }

  // One write as it reached the server. `key` is filled in for a created project only and is left
  // empty for the PATCH requests.
  struct Write {
    std::string method, path;
    json body;
    std::string key;
  };
  // Returns a copy made under the lock, so a test can look through it while the server goes on
  // adding.
  std::vector<Write> sent() {
    std::lock_guard lock(mutex);
    return writes;
  }
  // The form's buttons are at the end of its scrolling content.
  void pressSave() {
    tester.scroll(find::key("project-form"), {0, 2000});
    tester.tap(find::key("project-save"));
  }
  std::string textOf(const std::string& key) { return tester.one(find::key(key)).node().as<ui::Text>().text; }
  // The key is on the whole field, so the editable part is looked up inside it; its content is
  // what the user would see typed.
  std::string fieldText(const std::string& key) { return tester.one(find::type<ui::EditableText>().inside(find::key(key))).textContent(); }

  std::mutex mutex;
  std::condition_variable gate;
  // Open unless a test closes it, so tests that are not about waiting are answered at once.
  bool settingsOpen = true;
  bool saveOpen = true;
  // Answered to both the read and the save, which means a save does not change what a later read
  // returns.
  json settings = {{"retention_percent", "5.00"}, {"retention_limit_percent", "5.00"}, {"vat_percent", "16.50"},
                   {"defects_period_days", 365}, {"payment_terms_days", 30}, {"project_prefix", "PRJ"}};
  // Lists by the value of the `status` query; the entry for an empty text would answer a request
  // without one.
  std::map<std::string, json> projectsByStatus;
  // Set by a test before `show`, ahead of the page asking for it.
  json overview = json::object();
  std::vector<std::string> statusQueries;
  std::vector<Write> writes;
};

TEST_F(ConstructionScreensTest, ProjectsShowByStatusWithTheirFiguresAndLateness) {
  // Ten days before the real clock, which the page reads for itself. The exact date changes from
  // day to day, so the checks below look only at how the line begins.
  const std::string past = formatIsoDate(localDateOf(wallClockNow() - hours(24 * 10)));
  // Costs of 1200 against a budget of 1000 give a strip value of 1.2, above 1 and therefore red.
  // The first two figures repeat the helper's, since this replaces its whole summary.
  const json overBudget{{"contract_sum", 2500000}, {"progress_percent", 40}, {"forecast_margin_percent", -3.5}, {"budget_total", 1000},
                        {"cost_to_date", 1200}};
  // Both projects have the same past date and differ in status, so lateness on one card and not on
  // the other comes from the status.
  projectsByStatus["open"] = json::array({projectJson(1, "active", {{"due_date", past}, {"summary", overBudget}}),
                                          projectJson(2, "tender", {{"due_date", past}, {"site_location", "Chileka"}})});
  show("/verticals/construction/projects");
  ASSERT_TRUE(waitFor(find::key("project-card-1"))) << shownTexts();
  EXPECT_EQ(statusQueries.front(), "open");
  EXPECT_EQ(textOf("project-line-2"), "PRJ-2 · Ana · Chileka");
  EXPECT_EQ(textOf("project-contract-1"), PriceFormatter::formatCompact(2500000));
  EXPECT_EQ(textOf("project-certified-1"), "40%");
  EXPECT_EQ(textOf("project-margin-1"), "-3.5%");
  EXPECT_EQ(tester.one(find::key("project-margin-1")).node().as<ui::Text>().style.color, ui::Color::rgb(0xEF4444));
  // Project 2 has no forecast margin, which must show as unknown and not as 0%.
  EXPECT_EQ(textOf("project-margin-2"), "-");
  EXPECT_EQ(tester.one(find::key("project-budget-1")).node().as<ProgressStrip>().fillColor(), ui::Color::rgb(0xEF4444)) << "over budget";
  EXPECT_EQ(textOf("project-budget-2-caption"), "No budget set");
  EXPECT_EQ(textOf("project-due-1").substr(0, 8), "Was due ");
  EXPECT_EQ(tester.one(find::key("project-due-1")).node().as<ui::Text>().style.color, ui::Color::rgb(0xEF4444));
  EXPECT_EQ(textOf("project-due-2").substr(0, 4), "Due ") << "a tender is never late";
  // Equal tops mean the cards lie side by side.
  EXPECT_EQ(tester.rectOf(find::key("project-card-1")).top(), tester.rectOf(find::key("project-card-2")).top()) << "two columns on a desktop";

  // No list is set for "closed", so the server answers an empty one.
  tester.tap(find::key("projects-filter-closed"));
  ASSERT_TRUE(waitFor(find::text("Nothing here"))) << shownTexts();
  EXPECT_EQ(statusQueries.back(), "closed");
  // The button for a first project is not offered on this filter, since an empty closed list does
  // not mean there are no projects.
  EXPECT_FALSE(tester.exists(find::key("projects-empty-new")));
  tester.tap(find::key("projects-filter-open"));
  ASSERT_TRUE(waitFor(find::key("project-card-1")));
  tester.tap(find::key("project-card-1"));
  EXPECT_TRUE(waitFor(find::text("project page 1")));
}

TEST_F(ConstructionScreensTest, ANewProjectKeepsTermsTypedBeforeTheDefaultsAndOpensItsPage) {
  // Held back before the page is shown, so the form is sure to open without the defaults.
  open([this] { settingsOpen = false; });
  show("/verticals/construction/projects");
  ASSERT_TRUE(waitFor(find::text("No projects yet"))) << shownTexts();
  tester.tap(find::key("projects-new"));
  ASSERT_TRUE(waitFor(find::key("project-name"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("It starts as a tender: price the bill of quantities, then move it on site.")));
  // Typed while the defaults are still on their way; they may fill only fields the user has not
  // touched.
  tester.enterText(find::key("project-retention"), "7");
  open([this] { settingsOpen = true; });
  // The VAT field was left alone, so its value is the sign that the defaults have arrived.
  // Checking the retention sooner would prove nothing.
  ASSERT_TRUE(pumpUntil([&] { return fieldText("project-vat") == "16.5"; })) << shownTexts();
  EXPECT_EQ(fieldText("project-retention"), "7") << "typed before the defaults came";
  // The server's "5.00" appears in its short form for editing.
  EXPECT_EQ(fieldText("project-retention-limit"), "5");
  EXPECT_EQ(fieldText("project-defects"), "365");

  pressSave();
  ASSERT_TRUE(waitFor(find::text("Give the project a name."))) << shownTexts();
  // The missing name is caught in the form, before a request is made.
  EXPECT_TRUE(sent().empty());
  // Out of range, and this time the button itself is disabled. A missing name leaves it enabled
  // and is reported on pressing.
  tester.enterText(find::key("project-vat"), "120");
  ASSERT_TRUE(waitFor(find::text("Between 0 and 100")));
  EXPECT_FALSE(tester.one(find::key("project-save")).node().as<ui::Button>().enabled);
  tester.enterText(find::key("project-vat"), "16.5");
  tester.enterText(find::key("project-name"), " Clinic ");
  pressSave();
  ASSERT_TRUE(waitFor(find::text("project page 77"))) << shownTexts();
  EXPECT_TRUE(waitFor(find::text("PRJ-0077 created")));
  // The press without a name sent nothing, so the create is the only write.
  ASSERT_EQ(sent().size(), 1u);
  const Write create = sent()[0];
  EXPECT_EQ(create.method, "POST");
  // The key is made by the app and differs from run to run, so it is only checked to be there.
  EXPECT_FALSE(create.key.empty());
  // The typed 7 goes out as "7.00" beside the defaults for the other terms. Texts left blank are
  // sent as empty texts, while the customer and the dates that were not chosen are null.
  EXPECT_EQ(create.body, json::parse(R"({"name":"Clinic","customer_id":null,"client_name":"","client_phone":"","site_location":"",
      "show_on_website":false,"website_summary":"","site_manager":"","description":"","start_date":null,"due_date":null,
      "retention_percent":"7.00","retention_limit_percent":"5.00","vat_percent":"16.50","defects_period_days":365})"));
}

TEST_F(ConstructionScreensTest, EditingUnlinksAClientTypedOverAndSaysSaved) {
  // Starts with customer 31 linked, so that the null checked at the end is a change made by the
  // form.
  show("/edit", projectJson(5, "active", {{"customer_id", 31}, {"retention_percent", "7.50"}, {"defects_period_days", 90},
                                          {"show_on_website", true}}));
  ASSERT_TRUE(waitFor(find::key("edit-open")));
  tester.tap(find::key("edit-open"));
  ASSERT_TRUE(waitFor(find::text("Edit PRJ-5"))) << shownTexts();
  EXPECT_EQ(fieldText("project-retention"), "7.5");
  EXPECT_TRUE(tester.exists(find::text("Linked to the customer")));
  EXPECT_TRUE(tester.exists(find::key("project-photo")));
  // Typing another name must drop the link, or the project would go on belonging to customer 31
  // under someone else's name.
  tester.enterText(find::key("project-client"), "Someone else");
  ASSERT_TRUE(waitFor(find::text("Link a customer to see what they owe on their account")));
  pressSave();
  ASSERT_TRUE(waitFor(find::text("Saved"))) << shownTexts();
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].method, "PATCH");
  EXPECT_EQ(sent()[0].path, "/api/verticals/construction/projects/5/");
  // `at` throws if the field is missing, so this checks that the null is really sent. Leaving the
  // field out would not tell the server to unlink.
  EXPECT_TRUE(sent()[0].body.at("customer_id").is_null());
  EXPECT_EQ(sent()[0].body.at("client_name"), "Someone else");
  // The form closes and the opening page is back, unlike creating, which moves on to the new
  // project.
  EXPECT_FALSE(tester.exists(find::key("project-form")));
  EXPECT_TRUE(tester.exists(find::key("edit-open"))) << "an edit stays where it was";
}

TEST_F(ConstructionScreensTest, DashboardShowsFiguresAttentionAndLiveProjects) {
  // Chosen so that each line can be told apart: nothing is overdue, the project has 12 days left
  // and so is not late, and its cost of 120 against progress of 40 gives the one attention line.
  overview = {{"active", 3}, {"tenders", 2}, {"contract_value", 4500000}, {"receivable", 800000}, {"overdue", 0}, {"retention_held", 120000},
              {"monthly", json::array({{{"month", "2026-05-01"}, {"certified", 1000}, {"costs", 400}},
                                       {{"month", "2026-06-01"}, {"certified", 500}, {"costs", 700}}})},
              {"projects", json::array({{{"id", 9}, {"number", "PRJ-9"}, {"name", "Clinic"}, {"status", "on_hold"}, {"status_display", "On hold"},
                                         {"client_name", "Ana"}, {"contract_sum", 900000}, {"progress_percent", 40}, {"cost_percent", 120},
                                         {"forecast_margin_percent", -2.5}, {"time", {{"elapsed_percent", 50}, {"days_left", 12}}}}})}};
  show("/verticals/construction/other");
  ASSERT_TRUE(waitFor(find::key("site-on-site"))) << shownTexts() << " (tab 5 is the dashboard)";
  EXPECT_TRUE(tester.exists(find::text("2 out to tender")));
  EXPECT_TRUE(tester.exists(find::text("Nothing overdue")));
  // Sums over the months listed: 1000 + 500 certified and 400 + 700 spent.
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::formatCompact(1500) + " certified · " + PriceFormatter::formatCompact(1100) + " spent")));
  EXPECT_TRUE(tester.exists(find::text("Clinic: 120% of the budget spent for 40% of the work")));
  // The status is shown in the server's wording, "On hold", and not as the code "on_hold".
  EXPECT_EQ(textOf("site-live-line-9"), "PRJ-9 · Ana · On hold");
  EXPECT_EQ(textOf("site-live-margin-9"), "-2.5% margin");
  EXPECT_EQ(textOf("site-live-time-9-label"), "Time 50%");
  // A cost of 120% is a strip value above 1, hence red.
  EXPECT_EQ(tester.one(find::key("site-live-budget-9")).node().as<ProgressStrip>().fillColor(), ui::Color::rgb(0xEF4444));
  tester.tap(find::key("site-live-9"));
  EXPECT_TRUE(waitFor(find::text("project page 9")));
}

TEST_F(ConstructionScreensTest, ContractDefaultsRefuseWhatDoesNotReadAndSaveOnce) {
  overview = {{"projects", json::array()}};
  show("/verticals/construction/dashboard");
  ASSERT_TRUE(waitFor(find::text("No projects on site."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Nothing waiting.")));
  tester.tap(find::key("site-contract-defaults"));
  // The field is looked for first, because reading its text requires it to exist; its value then
  // shows that the settings have been read.
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("defaults-vat")) && fieldText("defaults-vat") == "16.5"; })) << shownTexts();
  EXPECT_EQ(fieldText("defaults-defects"), "365");
  tester.enterText(find::key("defaults-retention"), "1,5");
  ASSERT_TRUE(waitFor(find::text("Enter a number")));
  EXPECT_FALSE(tester.one(find::key("defaults-save")).node().as<ui::Button>().enabled);
  // Clearing the field removes the error, since a blank retention is accepted and sent as "0.00".
  tester.enterText(find::key("defaults-retention"), "");
  tester.enterText(find::key("defaults-prefix"), " job ");
  // Holds the answer back so that the form stays in its saving state long enough for a second
  // press.
  open([this] { saveOpen = false; });
  tester.tap(find::key("defaults-save"));
  // Shows that the first press has taken effect. Pressing again before this would not test the
  // saving state.
  ASSERT_TRUE(waitFor(find::text("Saving...")));
  tester.tap(find::key("defaults-save"));
  open([this] { saveOpen = true; });
  ASSERT_TRUE(waitFor(find::text("Contract defaults saved"))) << shownTexts();
  ASSERT_EQ(sent().size(), 1u) << "a second press while saving sends nothing";
  EXPECT_EQ(sent()[0].path, "/api/verticals/construction/settings/");
  // The cleared retention, the untouched defaults and the prefix typed as " job " all arrive in
  // one body, in the same form `contractDefaultsForm` gives above.
  EXPECT_EQ(sent()[0].body, json::parse(R"({"retention_percent":"0.00","retention_limit_percent":"5.00","vat_percent":"16.50",
      "defects_period_days":365,"payment_terms_days":30,"project_prefix":"JOB"})"));
}

}  // namespace
