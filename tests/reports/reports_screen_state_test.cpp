// The report library's state: the route's category and period, the presets and "Today" across midnight and
// a change of summer time, the category and report in force, the filters each report is run with, the
// export labels; and a screen built on the state on the headless tester over the real services, with a
// scripted server (the run of "/reports/purchases" on 10 June, a cashier filter reaching only the reports
// that take it, the attribution bar, the supplier picker, an empty export); then the library screen itself on
// the same services: the desktop navigator with its search and categories, the narrow arrangement with its
// resizable picker sheet, a catalogue that fails and one without reports.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "providers/auth_provider.hpp"
#include "screens/reports/reports_screen.hpp"
#include "screens/reports/reports_screen_state.hpp"
#include "services/screen_services_test.hpp"
#include "support/session_fixtures.hpp"
#include "ui/overlay.hpp"

namespace ui {
// Lives in the namespace of DateRange because GoogleTest finds it by the argument's type; a failed
// comparison then prints two dates instead of raw bytes.
void PrintTo(const DateRange& range, std::ostream* out) { *out << formatIsoDate(range.start) << " - " << formatIsoDate(range.end); }
}  // namespace ui

namespace {

using namespace reports;
using namespace std::chrono;
using json = nlohmann::json;
using net::Method;
namespace find = ui::testing::find;

// Inside the body the type has to be written std::chrono::day, since this function hides the plain
// name.
Date day(int y, unsigned m, unsigned d) { return Date{year{y}, month{m}, std::chrono::day{d}}; }

// The defaults keep the cases below short: a report without filters, in the sales category, titled
// "T".
ReportDefinition reportOf(std::string id, std::vector<std::string> filters = {}, std::string category = "sales",
                          std::string title = "T") {
  ReportDefinition report;
  report.id = std::move(id);
  report.title = std::move(title);
  report.category = std::move(category);
  report.filters = std::move(filters);
  return report;
}

SupplierListItem supplier(std::int64_t id, std::string name) {
  SupplierListItem item;
  item.id = id;
  item.name = std::move(name);
  return item;
}

// A local time zone with summer time (last Sunday of March to last Sunday of October), in POSIX form.
class SummerTimeZone {
 public:
  // The old value is copied before setenv replaces it. An empty optional records that the variable
  // was not set, which differs from being set to an empty string.
  SummerTimeZone() {
    if (const char* zone = std::getenv("TZ")) saved_ = zone;
    // Summer time starts at 02:00, the default when no hour is given, and ends at 03:00. In 2024
    // this makes 31 March 23 hours long and 27 October 25 hours.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  ~SummerTimeZone() {
    // Puts back the exact former situation, unsetting the variable if it had none, so later tests
    // run in the machine's own zone.
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// The state with a build that shows the period and the run of the report in force.
class StateProbe : public _ReportsScreenState {
 public:
  // Draws only what the tests look for: the period, the id of the report in force, the title of
  // its document and the filter bars. It goes through the same helpers of the state as a full
  // screen would, so the choice of report and the contents of the run are the state's own.
  ui::Node build(ui::BuildContext&) override {
    ui::Nodes children{ui::Text{.text = _periodLabel()}};
    const auto& catalog = watch(reportCatalogProvider);
    if (const ReportCatalog* known = catalog.valueOrNull()) {
      // The report in force, not necessarily one the user chose: without a choice, or when the
      // chosen one is not among those shown, it is the first. There is none when the list is
      // empty, and then only the period is drawn.
      const std::optional<ReportDefinition> report = _selectedReport(_shownReports(*known));
      if (report) {
        children.push_back(ui::Text{.key = "shown-report", .text = report->id});
        // The provider is keyed by the run request, so another report, period or filter gives
        // another key and with it another run.
        const auto& document = watch(reportDocumentProvider(*_runRequest(report)));
        if (const ReportDocument* loaded = document.valueOrNull()) {
          children.push_back(ui::Text{.text = "Document " + loaded->title});
          // Stored in the same build that draws the "Document" text, so a test that has waited for
          // that text can use it.
          shown = std::make_shared<const ReportDocument>(*loaded);
        }
        if (_takesSupplier(&*report)) children.push_back(_supplierFilterBar());
        // Called for every report, while the supplier bar is guarded here: the attribution bar
        // itself draws nothing for a report that takes none of its filters.
        children.push_back(_orderAttributionFilterBar(*report));
      }
    }
    return ui::Column{.children = std::move(children)};
  }
  // The document loaded last, handed to the export test. It is null until a first one has arrived
  // and is not cleared when the report changes.
  std::shared_ptr<const ReportDocument> shown;
};

// Purchases open on thirty days counting today, so on 10 June the start is 29 days earlier, 12
// May, and from 1 March 2024 it is 1 February. The other categories start on the first of the
// month, which on the first itself is a period of one day.
TEST(ReportsStateRulesTest, RouteAndTodayGiveTheCategoryAndPeriod) {
  struct Case {
    const char* route;  // the argument the route opens the screen with
    Date today;
    const char* key;
    Date start;
  } cases[] = {
      {"purchases", day(2024, 6, 10), "purchases", day(2024, 5, 12)},
      {"finance", day(2024, 6, 10), "finance", day(2024, 6, 1)},
      {"sales", day(2024, 6, 10), "sales", day(2024, 6, 1)},
      {"verticals", day(2024, 6, 10), "industry", day(2024, 6, 1)},
      {"unknown", day(2024, 6, 10), "sales", day(2024, 6, 1)},
      {"purchases", day(2024, 3, 1), "purchases", day(2024, 2, 1)},  // across a leap day
      {"inventory", day(2024, 6, 1), "inventory", day(2024, 6, 1)},
  };
  for (const Case& c : cases) {
    // Goes the route's way, from name to category to key: "verticals" comes out as "industry", and
    // a name nobody knows as "sales".
    const std::string_view key = reportCategoryKey(reportCategoryNamed(c.route));
    EXPECT_EQ(key, c.key) << c.route;
    EXPECT_EQ(_defaultRange(key, c.today), (ui::DateRange{c.start, c.today})) << c.route;
  }
  EXPECT_EQ(_periodLabel({day(2024, 5, 1), day(2024, 5, 31)}), "1 May 2024 - 31 May 2024");
  // A period of one day is written as a single date.
  EXPECT_EQ(_periodLabel({day(2024, 5, 1), day(2024, 5, 1)}), "1 May 2024");
}

TEST(ReportsStateRulesTest, CategoryInForceAndTheChosenReport) {
  ReportCatalog catalog;
  // One general category and one that belongs to a line of business; the verticalKey is what marks
  // the second.
  catalog.categories.resize(2);
  catalog.categories[0].key = "sales";
  catalog.categories[1].key = "restaurant";
  catalog.categories[1].verticalKey = "restaurant";
  catalog.reports = {reportOf("sales.daily", {}, "sales", "Daily sales"), reportOf("sales.by_cashier", {}, "sales", "Sales by cashier"),
                     reportOf("restaurant.tables", {}, "restaurant", "Tables")};
  catalog.reports[1].description = "Per till user";
  catalog.reports[2].verticalKey = "restaurant";
  // No category is called "industry" in the catalogue, so the key is resolved to the category that
  // has a verticalKey.
  EXPECT_EQ(_effectiveCategoryKey("industry", catalog), "restaurant");
  EXPECT_EQ(_effectiveCategoryKey("finance", catalog), "sales");  // no reports: the first category
  EXPECT_EQ(_effectiveCategoryKey("restaurant", catalog), "restaurant");
  // Without any category there is no first one to take, and "sales" is the last resort.
  EXPECT_EQ(_effectiveCategoryKey("finance", ReportCatalog{}), "sales");

  const auto sales = catalog.reportsForCategoryKey("sales");
  const std::optional<std::string> chosen = "sales.by_cashier";
  EXPECT_EQ(_selectedReport(_filteredReports(sales, ""), chosen)->id, "sales.by_cashier");
  // A search that hides the chosen report shows the first match; the description counts, case ignored.
  EXPECT_EQ(_selectedReport(_filteredReports(sales, " DAILY "), chosen)->id, "sales.daily");
  // "till user" occurs in the description alone, not in a title or an id.
  EXPECT_EQ(_filteredReports(sales, "till user").size(), 1u);
  // A search without matches gives no report at all, not the chosen one that it has hidden.
  EXPECT_FALSE(_selectedReport(_filteredReports(sales, "nothing"), chosen));
  EXPECT_EQ(_selectedReport(sales, std::nullopt)->id, "sales.daily");
}

TEST(ReportsStateRulesTest, FiltersReachOnlyTheReportsThatTakeThem) {
  // The blanks around the cashier must not reach the server, and the empty register counts as not
  // set. The supplier is a number, unlike the other three.
  const _AppliedReportFilters applied{.cashier = " 7 ", .session = "42", .register_ = "", .supplierId = 12};
  // Every report is run with the same applied filters, and the query lists what may be sent.
  // Reports under "purchases." get the supplier without declaring it, while a stock report gets it
  // only if its filters name it. A register report sends nothing here, as the applied register is
  // empty.
  struct Case {
    ReportDefinition report;
    json query;  // beyond the period
  } cases[] = {
      {reportOf("sales.by_register", {"register"}), json::object()},
      {reportOf("sales.orders_detail", {"cashier", "session", "register"}), {{"cashier", "7"}, {"session", "42"}}},
      {reportOf("purchases.by_supplier"), {{"supplier", "12"}}},
      {reportOf("purchases.goods_receipts", {"cashier"}), {{"supplier", "12"}, {"cashier", "7"}}},
      {reportOf("stock.moves", {"supplier"}), {{"supplier", "12"}}},
      {reportOf("stock.levels"), json::object()},
  };
  for (const Case& c : cases) {
    const ReportRunRequest run{.reportId = c.report.id, .period = {.start = day(2024, 6, 1), .end = day(2024, 6, 10)},
                               .filters = _filtersFor(&c.report, applied)};
    // The period and the limit belong to every run. The case's own filters are merged in and the
    // whole objects are compared, so a filter that slips through fails as surely as one that is
    // missing.
    json expected{{"start_date", "2024-06-01"}, {"end_date", "2024-06-10"}, {"limit", 5000}};
    expected.update(c.query);
    // Writing the query out and reading it back compares it by content, whatever the order of its
    // keys.
    EXPECT_EQ(json::parse(run.query().dump()), expected) << c.report.id;
  }
  EXPECT_TRUE(_filtersFor(nullptr, applied).empty());
  EXPECT_TRUE(_takesSupplier(&cases[2].report));
  EXPECT_FALSE(_takesOrderAttributionFilters(&cases[2].report));
  // One of the three attribution filters is enough for the bar: this report takes only the
  // register.
  EXPECT_TRUE(_takesOrderAttributionFilters(&cases[0].report));

  // Export labels: the option's label, else the applied value; the supplier is not labelled.
  const std::vector<ReportFilterOption> cashiers{{"7", "Ann · ann@shop.mw"}};
  const ReportDefinition orders = reportOf("sales.orders_detail", {"cashier", "session", "supplier"});
  // The cashier has a known option and gets its label. The session has no list, so its value 42 is
  // shown. The register is applied but not taken by this report, and is left out.
  EXPECT_EQ(_exportFilterLabels(&orders, {.cashier = "7", .session = "42", .register_ = "3", .supplierId = 12}, &cashiers,
                                nullptr, nullptr),
            (ReportFilterLabels{{"Cashier", "Ann · ann@shop.mw"}, {"POS session", "42"}}));
  EXPECT_TRUE(_exportFilterLabels(nullptr, {.cashier = "7"}, &cashiers, nullptr, nullptr).empty());

  // The leading "Exception:" or "Error:" is cut off and the rest trimmed; when nothing remains,
  // "Unavailable" is shown. Text without such a prefix passes unchanged.
  const std::pair<const char*, const char*> failures[] = {
      {"Exception:   Failed to load users ", "Failed to load users"}, {"Error: down", "down"}, {"Exception:", "Unavailable"},
      {"plain", "plain"}};
  for (const auto& [message, text] : failures) EXPECT_EQ(_filterFailureText(message), text) << message;
}

class ReportsStateTest : public ScreenServicesTest {
 protected:
  // Registers the answers that every test needs. A test may register the same path again to
  // replace one, and the catalogue is left out because some tests want it to fail or be empty.
  ReportsStateTest() {
    PriceFormatter::configure();
    // The live event stream answers, so the device stays online.
    http->on(Method::get, "/api/realtime/events/").reply(404, {{"detail", "Not found."}});
    // The filter choices answer, so their fields show drop-downs.
    http->on(Method::get, "/api/auth/users/")
        .reply(200, json::array({{{"id", 4}, {"email", "ann@shop.mw"}, {"name", "Ann"}}}));
    // Registers and sessions are answered with empty lists: their fields load well and merely
    // offer no entries.
    http->on(Method::get, "/api/pos-sessions/registers/").reply(200, {{"results", json::array()}});
    http->on(Method::get, "/api/pos-sessions/sessions/").reply(200, {{"results", json::array()}});
  }

  // Sets the clock the screen reads. Noon keeps a test clear of midnight. The second argument is
  // time elapsed since local midnight, so on a day when the clocks change it can differ by an hour
  // from the time on the wall.
  void setToday(Date date, minutes at = hours(12)) { tester.loop().setWallTime(localMidnight(date) + at); }
  ui::Node tree(ReportCategory category) {
    // The supplier loader is copied into the properties here, so a test has to assign it before it
    // shows the screen.
    ReportsScreenProps props{.category = category, .loadSuppliers = suppliers};
    return ui::providerScope(ui::SnackBarHost{
        .child = ui::Box{.key = "host", .child = realScreen ? ui::view<ReportsScreen>(std::move(props), "probe")
                                                            : ui::view<StateProbe>(std::move(props), "probe")}});
  }
  // Shows the state for the route's category, signed in with the report right.
  void show(ReportCategory category, const ui::testing::Finder& shown = find::key("shown-report")) {
    // The session goes into the key store first, then the tree is mounted, because the provider
    // container is found through a mounted node. Only then can the stored session be restored and
    // the wait for the screen's content begin. The restore makes progress only while frames are
    // pumped, hence the loop.
    for (const auto& [key, value] : testsupport::storedBusinessSession({"view_reports"})) keyring.entries[key] = value;
    tester.pumpView(tree(category));
    auto& container = ui::containerOf(tester.one(find::key("host")));
    auto restore = container.read(authProvider.notifier()).loadStoredAuth();
    for (int i = 0; i < 400 && !restore.ready(); ++i) pumpAwhile(1);
    std::move(restore).take();
    EXPECT_TRUE(waitFor(shown));
    pumpAwhile(20);
  }
  // The screen rebuilt by a route of another category.
  void reroute(ReportCategory category) {
    // The tree has the same keys and types as before, so the state object is kept and merely
    // receives the new category. That is what lets the tests check which choices survive a change
    // of route.
    tester.pumpView(tree(category));
    pumpAwhile(20);
  }
  // Each step lets the loop work for up to 5 ms, the condition being one that never holds, and
  // then draws a frame. Answers and tasks are thus followed by the rebuild they cause.
  void pumpAwhile(int frames) {
    for (int i = 0; i < frames; ++i) {
      tester.loop().runUntil([] { return false; }, milliseconds(5));
      tester.pump(milliseconds(16));
    }
  }
  // Looked up anew on each call. It fits only the probe tree; with realScreen set the view has
  // another type.
  StateProbe& state() { return tester.view<StateProbe>(find::key("probe")); }

  void answerCatalog() {
    // The id doubles as title, so the probe shows "Document" followed by the id, and a search for
    // part of an id finds the report.
    auto report = [](const char* id, const char* category, json filters) {
      return json{{"id", id}, {"title", id}, {"category", category}, {"filters", filters}};
    };
    // Three sales reports, the first taking only the register, and one purchase report that
    // declares no filter. Their order matters: the first one of a category is in force until
    // another is chosen.
    http->on(Method::get, "/api/reports/definitions/")
        .reply(200, {{"categories", {{{"key", "sales"}, {"label", "Sales"}}, {{"key", "purchases"}, {"label", "Purchases"}}}},
                     {"reports", {report("sales.by_register", "sales", {"register"}),
                                  report("sales.by_cashier", "sales", {"cashier", "session", "register"}),
                                  report("sales.orders_detail", "sales", {"cashier", "session", "register"}),
                                  report("purchases.purchase_orders", "purchases", json::array())}}});
    // The answer is the same whatever the query; what was asked for is checked afterwards on the
    // recorded requests.
    for (const char* id : {"sales.by_register", "sales.by_cashier", "sales.orders_detail", "purchases.purchase_orders"}) {
      http->on(Method::get, std::string("/api/reports/run/") + id + "/")
          .reply(200, {{"id", id}, {"title", id}, {"category", "sales"},
                       {"columns", {{{"key", "n"}, {"label", "N"}}}}, {"rows", {{{"n", 1}}}}});
    }
  }
  using Query = std::map<std::string, std::string>;
  // Whether the last run of report `id` asks for `expected` (waiting a while for it).
  ::testing::AssertionResult ranWith(const std::string& id, const Query& expected) {
    // Looks at the latest run alone, so earlier runs with other filters do no harm. If nothing was
    // sent the result is empty and cannot equal an expected query.
    const auto read = [&] {
      const auto sent = http->requestsTo("/api/reports/run/" + id + "/");
      Query query;
      if (sent.empty()) return query;
      for (const auto& [key, value] : sent.back().query) query[key] = value.value_or("");
      return query;
    };
    // Stops as soon as the query matches, or gives up after 200 steps. The comparison covers the
    // whole query: an extra parameter is a failure too.
    for (int i = 0; i < 200 && read() != expected; ++i) pumpAwhile(1);
    if (read() == expected) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << id << " ran with";
    for (const auto& [key, value] : read()) failure << " " << key << "=" << value;
    return failure;
  }
  // Whether `path` was asked exactly `expected` times (waiting a while for it, and a little longer).
  ::testing::AssertionResult sentTimes(const std::string& path, std::size_t expected) {
    for (int i = 0; i < 200 && http->requestsTo(path).size() != expected; ++i) pumpAwhile(1);
    // A few more steps after the number is reached, so that one request too many is still caught;
    // the count is then taken afresh.
    pumpAwhile(5);
    const std::size_t sent = http->requestsTo(path).size();
    if (sent == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " asked " << sent << " times";
  }
  static Query june(Query filters = {}) {
    // insert does not overwrite, so a value the caller has already given for one of these keys is
    // kept.
    filters.insert({{"start_date", "2024-06-01"}, {"end_date", "2024-06-10"}, {"limit", "5000"}});
    return filters;
  }

  // Empty unless a test sets it, in which case it stands in for loading the suppliers from the
  // server.
  std::function<async::Task<std::vector<SupplierListItem>>()> suppliers;
  // Read when the tree is built, so it has to be set before show().
  bool realScreen = false;  // the library screen itself instead of the probe
};

TEST_F(ReportsStateTest, PurchasesOpenedOnTenJuneRunsTheLastThirtyDays) {
  setToday(day(2024, 6, 10));
  answerCatalog();
  show(ReportCategory::purchases);
  // Thirty days with both ends counted: 29 days back from 10 June is 12 May.
  EXPECT_TRUE(tester.exists(find::text("12 May 2024 - 10 Jun 2024")));
  EXPECT_TRUE(waitFor(find::text("Document purchases.purchase_orders")));
  EXPECT_TRUE(ranWith("purchases.purchase_orders", {{"start_date", "2024-05-12"}, {"end_date", "2024-06-10"}, {"limit", "5000"}}));
  EXPECT_TRUE(tester.exists(find::text("Supplier: all suppliers")));
  EXPECT_FALSE(tester.exists(find::key("report-attribution-filters")));

  // Another route without a chosen period takes its own category's period and forgets the report.
  state()._selectReport("purchases.purchase_orders");
  reroute(ReportCategory::finance);
  // The state keeps the key of the route although the catalogue lacks it; the fallback is worked
  // out when the report is looked up and is not written back.
  EXPECT_EQ(state().selectedCategoryKey(), "finance");
  EXPECT_FALSE(state().selectedReportId());
  EXPECT_TRUE(tester.exists(find::text("1 Jun 2024 - 10 Jun 2024")));
  // "finance" has no reports here: the first category's first report is shown.
  EXPECT_TRUE(ranWith("sales.by_register", june()));
}

TEST_F(ReportsStateTest, AChosenPeriodSurvivesACategoryChangeAndTodayEndsAtMidnight) {
  // One minute before midnight, so that a short step of the clock further down changes the date.
  setToday(day(2024, 6, 10), hours(23) + minutes(59));
  answerCatalog();
  show(ReportCategory::sales);
  state()._setPreset(7);
  pumpAwhile(2);
  EXPECT_TRUE(state()._isActivePreset(7));
  EXPECT_FALSE(state()._isActivePreset(30));
  reroute(ReportCategory::purchases);
  // Today less six days. The thirty days of the purchases category do not replace a period the
  // user has chosen.
  EXPECT_EQ(state().range(), (ui::DateRange{day(2024, 6, 4), day(2024, 6, 10)}));

  // A preset of one day is today alone, so the period starts and ends on 10 June.
  state()._setPreset(1);
  EXPECT_TRUE(state()._isActivePreset(1));
  tester.loop().advance(minutes(2));  // past midnight
  EXPECT_FALSE(state()._isActivePreset(1));
  // The period has not moved with the clock: it is still 10 June, which by now is yesterday.
  EXPECT_TRUE(state()._isYesterdayActive());
  EXPECT_TRUE(state().rangeTouched());
}

TEST_F(ReportsStateTest, PresetsCountCalendarDaysAcrossSummerTime) {
  // Has to exist before any date is turned into a local time, and restores the zone when the test
  // ends.
  const SummerTimeZone zone;
  struct Case {
    Date today;
    minutes at;
    int days;  // 0: yesterday
    Date start;
  } cases[] = {
      {day(2024, 4, 1), minutes(30), 0, day(2024, 3, 31)},  // after the 23-hour day
      {day(2024, 4, 1), minutes(30), 2, day(2024, 3, 31)},
      {day(2024, 4, 2), hours(8), 7, day(2024, 3, 27)},
      {day(2024, 10, 27), hours(23) + minutes(30), 0, day(2024, 10, 26)},  // the 25-hour day
      {day(2024, 10, 28), minutes(10), 30, day(2024, 9, 29)},
  };
  answerCatalog();
  show(ReportCategory::sales);
  for (const Case& c : cases) {
    // The screen is shown once and only its clock changes from case to case, so each preset has to
    // read the date at the moment it is set.
    setToday(c.today, c.at);
    if (c.days == 0) {
      state()._setYesterday();
      EXPECT_TRUE(state()._isYesterdayActive());
      // Yesterday is a period of one day: both ends are the same date and today is not in it.
      EXPECT_EQ(state().range(), (ui::DateRange{c.start, c.start})) << formatIsoDate(c.today);
    } else {
      state()._setPreset(c.days);
      EXPECT_TRUE(state()._isActivePreset(c.days));
      EXPECT_EQ(state().range(), (ui::DateRange{c.start, c.today})) << formatIsoDate(c.today) << " " << c.days;
      // The period passed on to a run must name the same calendar day as the range, with no shift
      // from converting it through a time.
      EXPECT_EQ(state()._period().startKey(), formatIsoDate(c.start));
    }
  }
}

TEST_F(ReportsStateTest, ACashierFilterReachesOnlyTheReportsThatTakeIt) {
  setToday(day(2024, 6, 10));
  answerCatalog();
  show(ReportCategory::sales);
  EXPECT_EQ(tester.one(find::key("shown-report")).describe().find("sales.by_register") != std::string::npos, true);
  // Applied while a report that does not take the cashier is in force: the state keeps the value,
  // and the run leaves it out.
  state()._applyOrderAttributionFilters({{"cashier", "7"}});
  pumpAwhile(20);
  EXPECT_TRUE(ranWith("sales.by_register", june()));  // takes only "register"
  state()._selectReport("sales.orders_detail");
  pumpAwhile(20);
  // The same applied filter is now sent, without being entered again, as this report declares the
  // cashier.
  EXPECT_TRUE(ranWith("sales.orders_detail", june({{"cashier", "7"}})));
  // The bar shows the applied cashier, whose user is no longer listed, as a value of its own.
  EXPECT_TRUE(tester.exists(find::text("Selected value (7)")));
  EXPECT_FALSE(tester.exists(find::key("report-view-user-orders")));  // only for orders by cashier

  // "Clear" empties the bar's choices and the applied filters.
  tester.tap(find::text("Clear"));
  pumpAwhile(20);
  // Checks the state and then the request, since a filter could be gone from one and linger in the
  // other.
  EXPECT_EQ(state().appliedFilters().cashier, "");
  EXPECT_TRUE(ranWith("sales.orders_detail", june()));
}

TEST_F(ReportsStateTest, AFilterListThatFailsLeavesTheOtherFieldsAndItsAppliedValue) {
  setToday(day(2024, 6, 10));
  answerCatalog();
  // Replaces the fixture's answer before the screen is shown, so the first load of the cashier
  // choices already fails.
  http->on(Method::get, "/api/auth/users/").reply(500, {{"detail", "Users are down"}});
  show(ReportCategory::sales);
  // Both values are applied before the report that takes them is chosen, so the bar starts out
  // with them.
  state()._applyOrderAttributionFilters({{"cashier", "7"}, {"register", "3"}});
  state()._selectReport("sales.orders_detail");
  pumpAwhile(20);
  EXPECT_TRUE(tester.exists(find::text("Load failed")));
  EXPECT_TRUE(tester.exists(find::text("Users are down")));
  EXPECT_TRUE(tester.exists(find::tooltip("Retry loading Cashier choices")));
  EXPECT_TRUE(tester.exists(find::type<ui::SearchableDropdownField>()));  // the session and register fields
  // Applying still sends the bar's choices of all three fields.
  tester.tap(find::text("Apply filters"));
  pumpAwhile(20);
  // The cashier is sent although its list never loaded: a failed list must not wipe the value in
  // force.
  EXPECT_TRUE(ranWith("sales.orders_detail", june({{"cashier", "7"}, {"register", "3"}})));

  // The number so far, to be compared after the retry; how often the list was asked for before
  // that does not matter.
  const std::size_t asked = http->requestsTo("/api/auth/users/").size();
  http->on(Method::get, "/api/auth/users/").reply(200, json::array({{{"id", 7}, {"email", "bo@shop.mw"}, {"name", "Bo"}}}));
  tester.tap(find::key("report-filter-retry-Cashier"));
  pumpAwhile(20);
  EXPECT_GT(http->requestsTo("/api/auth/users/").size(), asked);
  // User 7 is in the list now, so the value that was already applied gets its proper label.
  EXPECT_TRUE(tester.exists(find::text("Bo · bo@shop.mw")));
}

TEST_F(ReportsStateTest, ViewUserOrdersOpensTheOrderDetailsOfTheChosenCashier) {
  setToday(day(2024, 6, 10));
  answerCatalog();
  show(ReportCategory::sales);
  // A chosen period of seven days, set so the jump to the order details can be seen to carry it
  // along.
  state()._setPreset(7);
  state()._selectReport("sales.by_cashier");
  pumpAwhile(20);
  // Disabled until a cashier is chosen in the bar.
  tester.tap(find::key("report-view-user-orders"));
  pumpAwhile(5);
  // The tap has had no effect: the same report is still chosen.
  EXPECT_EQ(state().selectedReportId(), "sales.by_cashier");

  tester.tap(find::key("report-filter-Cashier").first());
  pumpAwhile(10);
  // The last match is taken, the entry in the opened list, as the same label may stand elsewhere
  // on the screen.
  tester.tap(find::text("Ann · ann@shop.mw").last());
  pumpAwhile(10);
  EXPECT_EQ(state().appliedFilters().cashier, "");  // a choice alone changes nothing outside the bar
  tester.tap(find::key("report-view-user-orders"));
  pumpAwhile(20);
  EXPECT_EQ(state().selectedCategoryKey(), "sales");
  EXPECT_EQ(state().selectedReportId(), "sales.orders_detail");
  // The choice that was only in the bar is applied by the jump itself, in the same step that
  // changes the report.
  EXPECT_EQ(state().appliedFilters().cashier, "4");
  EXPECT_TRUE(ranWith("sales.orders_detail",
                      {{"start_date", "2024-06-04"}, {"end_date", "2024-06-10"}, {"limit", "5000"}, {"cashier", "4"}}));
}

TEST_F(ReportsStateTest, TheSupplierPickerChoosesTheSupplierOfPurchaseReports) {
  setToday(day(2024, 6, 10));
  answerCatalog();
  // The loader answers from memory as a coroutine. It captures nothing, so it does not depend on
  // the test's variables once it is running.
  suppliers = []() -> async::Task<std::vector<SupplierListItem>> {
    co_return std::vector<SupplierListItem>{supplier(12, "Acme Supplies"), supplier(13, "Blantyre Farms")};
  };
  show(ReportCategory::purchases);
  tester.tap(find::text("Supplier: all suppliers"));
  pumpAwhile(10);
  EXPECT_TRUE(tester.exists(find::text("Choose a supplier")));
  tester.enterText(find::hint("Search suppliers"), "zzz");
  pumpAwhile(3);
  EXPECT_TRUE(tester.exists(find::text("No supplier matches.")));
  // Capitals match the mixed-case name, so the search ignores case, and the other supplier
  // disappears from the list.
  tester.enterText(find::hint("Search suppliers"), "BLAN");
  pumpAwhile(3);
  EXPECT_FALSE(tester.exists(find::text("Acme Supplies")));
  tester.tap(find::text("Blantyre Farms"));
  pumpAwhile(20);
  EXPECT_TRUE(tester.exists(find::text("Supplier: Blantyre Farms")));
  // The bar shows the supplier's name, but the request carries the id.
  EXPECT_TRUE(ranWith("purchases.purchase_orders",
                      {{"start_date", "2024-05-12"}, {"end_date", "2024-06-10"}, {"limit", "5000"}, {"supplier", "13"}}));
  // The supplier stays for the sales reports, which do not take it.
  state()._selectCategory("sales");
  pumpAwhile(20);
  EXPECT_TRUE(ranWith("sales.by_register", june()));
  state()._selectCategory("purchases");
  pumpAwhile(20);
  // Coming back to purchases still offers "All suppliers", since the choice had been kept; tapping
  // it drops the filter.
  tester.tap(find::text("All suppliers"));
  pumpAwhile(20);
  EXPECT_TRUE(tester.exists(find::text("Supplier: all suppliers")));
  EXPECT_FALSE(state().appliedFilters().supplierId);
}

TEST_F(ReportsStateTest, APickerWhoseListFailsSaysSo) {
  answerCatalog();
  suppliers = []() -> async::Task<std::vector<SupplierListItem>> {
    throw std::runtime_error("Exception: Suppliers are not available offline");
    // Never reached, but it makes the lambda a coroutine: the exception is then kept in the task
    // and comes out where the result is awaited. As a plain function the lambda would throw from
    // the call itself.
    co_return std::vector<SupplierListItem>{};
  };
  show(ReportCategory::purchases);
  tester.tap(find::text("Supplier: all suppliers"));
  pumpAwhile(10);
  // The message is shown without its "Exception:" prefix, by the same rule as a filter list that
  // fails.
  EXPECT_TRUE(tester.exists(find::text("Could not load suppliers: Suppliers are not available offline")));
}

TEST_F(ReportsStateTest, ExportMessages) {
  answerCatalog();
  show(ReportCategory::sales);
  // A default document has no rows, so the export has to stop with a message before it makes a
  // file.
  auto empty = std::make_shared<const ReportDocument>();
  ui::spawnFor(state(), state()._export(empty, ReportExportFormat::pdf));
  EXPECT_TRUE(waitFor(find::text("There is no report data to export yet.")));
  // The flag has to fall on this early exit as well, or the state would go on reporting an export
  // under way.
  EXPECT_FALSE(state().exporting());

  // No save dialog in the tests: the save fails, and says so.
  ASSERT_TRUE(waitFor(find::text("Document sales.by_register")));
  ui::spawnFor(state(), state()._export(state().shown, ReportExportFormat::excel));
  // Only the opening of the message is compared, because the reason after it depends on the
  // platform.
  EXPECT_TRUE(waitFor(find::textContaining("Could not export report: ")));
  EXPECT_FALSE(state().exporting());
}

TEST_F(ReportsStateTest, RefreshReloadsTheCatalogueAndTheShownDocument) {
  setToday(day(2024, 6, 10));
  answerCatalog();
  show(ReportCategory::sales);
  ASSERT_TRUE(waitFor(find::text("Document sales.by_register")));
  pumpAwhile(10);
  // Counts are taken relative to this point, so the number of requests made by opening the screen
  // does not matter.
  const std::size_t catalogues = http->requestsTo("/api/reports/definitions/").size();
  const std::size_t runs = http->requestsTo("/api/reports/run/sales.by_register/").size();
  // Without a report id only the catalogue is read again; with one, as further down, its document
  // is run again too.
  state()._refresh(std::nullopt);
  pumpAwhile(20);
  EXPECT_TRUE(sentTimes("/api/reports/definitions/", catalogues + 1));
  EXPECT_TRUE(sentTimes("/api/reports/run/sales.by_register/", runs));
  state()._refresh(std::string("sales.by_register"));
  pumpAwhile(20);
  EXPECT_TRUE(sentTimes("/api/reports/definitions/", catalogues + 2));
  EXPECT_TRUE(sentTimes("/api/reports/run/sales.by_register/", runs + 1));

  // Coming back online reloads the catalogue, and the document only of a report chosen by the user.
  const auto reconnect = [&] {
    // The offline state is pumped before the return, so the screen sees two separate changes and
    // not one that cancels itself out.
    ConnectivityService::instance().markOffline();
    pumpAwhile(5);
    ConnectivityService::instance().markReachable();
    pumpAwhile(20);
  };
  reconnect();
  EXPECT_TRUE(sentTimes("/api/reports/definitions/", catalogues + 3));
  EXPECT_TRUE(sentTimes("/api/reports/run/sales.by_register/", runs + 1));
  // Chooses the report that was in force all along. The run request stays the same, so this alone
  // sends nothing; the one further run comes from reconnecting.
  state()._selectReport("sales.by_register");
  reconnect();
  EXPECT_TRUE(sentTimes("/api/reports/definitions/", catalogues + 4));
  EXPECT_TRUE(sentTimes("/api/reports/run/sales.by_register/", runs + 2));
}

// ---- The library screen itself

class ReportsScreenTest : public ReportsStateTest {
 protected:
  // Set in the constructor, before a test can build the tree; use screen() here, as the tree holds
  // no probe.
  ReportsScreenTest() { realScreen = true; }
  ReportsScreen& screen() { return tester.view<ReportsScreen>(find::key("probe")); }
};

TEST_F(ReportsScreenTest, PurchasesOnTheDesktopNavigatorSearchAndCategories) {
  setToday(day(2024, 6, 10));
  answerCatalog();
  // The real screen has no "shown-report" node, so these tests wait for the title of the report.
  show(ReportCategory::purchases, find::key("report-title"));
  EXPECT_TRUE(tester.exists(find::key("reports-navigator")));
  EXPECT_FALSE(tester.exists(find::key("current-report")));
  EXPECT_TRUE(tester.exists(find::text("12 May 2024 - 10 Jun 2024").inside(find::key("reports-period"))));
  EXPECT_TRUE(tester.exists(find::text("1 report").inside(find::key("reports-available"))));
  EXPECT_TRUE(ranWith("purchases.purchase_orders", {{"start_date", "2024-05-12"}, {"end_date", "2024-06-10"}, {"limit", "5000"}}));
  EXPECT_TRUE(tester.exists(find::text("Supplier: all suppliers")));
  // The tile is marked although nobody has tapped it: the mark follows the report in force, not
  // the user's choice.
  EXPECT_TRUE(tester.exists(find::key("report-tile-selected").inside(find::key("report-tile-purchases.purchase_orders"))));

  // Another category: its reports, the first one marked and run.
  tester.tap(find::key("report-category-sales").first());
  pumpAwhile(20);
  EXPECT_EQ(tester.one(find::key("reports-count")).textContent(), "3 reports");
  EXPECT_TRUE(tester.exists(find::key("report-tile-selected").inside(find::key("report-tile-sales.by_register"))));
  // Beside the navigator the grid fills the pane.
  EXPECT_NEAR(tester.rectOf(find::key("report-grid-heading")).width, tester.rectOf(find::key("report-grid")).width, 1);
  EXPECT_TRUE(tester.exists(find::key("report-attribution-filters")));
  EXPECT_FALSE(tester.exists(find::key("report-view-user-orders")));
  tester.tap(find::key("report-tile-sales.by_cashier").first());
  pumpAwhile(20);
  EXPECT_TRUE(tester.exists(find::key("report-view-user-orders")));

  // A search that matches nothing: the notice, the prompt, and no run asked for.
  const std::size_t runs = http->requestsTo("/api/reports/run/sales.by_cashier/").size();
  tester.enterText(find::key("report-search"), "  NOTHING ");
  pumpAwhile(20);
  EXPECT_TRUE(tester.exists(find::text("No matching reports")));
  EXPECT_TRUE(tester.exists(find::key("report-choose")));
  // This figure counts the whole category and stays at 3, while "reports-count" in the navigator
  // follows the search.
  EXPECT_TRUE(tester.exists(find::text("3 reports").inside(find::key("reports-available"))));
  tester.enterText(find::key("report-search"), " CASHIER");
  pumpAwhile(20);
  EXPECT_EQ(tester.one(find::key("reports-count")).textContent(), "1 report");
  // The chosen report returns with the same period and filters, so its document is shown again
  // without another run.
  EXPECT_TRUE(sentTimes("/api/reports/run/sales.by_cashier/", runs));
}

TEST_F(ReportsScreenTest, TheNarrowArrangementPicksReportsInTheSheet) {
  // The width has to be set before the first build, so that the screen opens in the narrow
  // arrangement.
  tester.setWindowSize({1000, 800});
  setToday(day(2024, 6, 10));
  answerCatalog();
  show(ReportCategory::sales, find::key("report-title"));
  EXPECT_FALSE(tester.exists(find::key("reports-navigator")));
  EXPECT_FALSE(tester.exists(find::key("reports-period")));  // the compact banner has no figures
  EXPECT_TRUE(tester.exists(find::text("sales.by_register").inside(find::key("current-report"))));

  tester.tap(find::key("current-report").first());
  pumpAwhile(20);
  ASSERT_TRUE(tester.exists(find::key("report-picker")));
  // The sheet opens at 86 % of the window: 688 of 800.
  EXPECT_NEAR(tester.rectOf(find::key("resizable-sheet")).height, 800 * 0.86, 1);
  // A drag on the list grows the sheet up to 95 % first.
  const ui::Rect list = tester.rectOf(find::key("report-picker-list"));
  // A point a little inside the corner of the list, so the drag begins on the list's content and
  // not on the edge of the sheet.
  const ui::Offset from{list.x + 40, list.y + 20};
  tester.engine().dispatchPointer({.kind = ui::PointerKind::down, .position = from, .button = 1});
  // Five moves of 40 make 200 in all, far more than the 72 between 688 and 760, so the sheet must
  // stop at its limit. A frame is drawn after each move, which lets it grow step by step.
  for (int i = 1; i <= 5; ++i) {
    tester.engine().dispatchPointer({.kind = ui::PointerKind::move, .position = {from.x, from.y - 40.0 * i}, .button = 1});
    tester.pump();
  }
  tester.engine().dispatchPointer({.kind = ui::PointerKind::up, .position = {from.x, from.y - 200}, .button = 1});
  pumpAwhile(5);
  EXPECT_NEAR(tester.rectOf(find::key("resizable-sheet")).height, 800 * 0.95, 1);
  // The sheet's search and category reach the screen at once.
  tester.enterText(find::key("report-search").inside(find::key("report-picker")), "orders");
  pumpAwhile(10);
  EXPECT_EQ(screen().search(), "orders");
  tester.tap(find::key("report-category-purchases").inside(find::key("report-picker")).first());
  pumpAwhile(10);
  EXPECT_EQ(screen().selectedCategoryKey(), "purchases");
  EXPECT_TRUE(tester.exists(find::key("report-tile-selected").inside(find::key("report-tile-purchases.purchase_orders"))));
  // The close button keeps those changes and chooses nothing.
  tester.tap(find::key("report-picker-close"));
  pumpAwhile(20);
  EXPECT_FALSE(tester.exists(find::key("report-picker")));
  // The purchase report is marked as the first of its category, but without a tap on a tile
  // nothing counts as chosen.
  EXPECT_FALSE(screen().selectedReportId());

  tester.tap(find::key("current-report").first());
  pumpAwhile(20);
  // The search was kept when the sheet closed. Left at "orders", it would hide the
  // "sales.by_cashier" tile that is tapped next.
  tester.enterText(find::key("report-search").inside(find::key("report-picker")), "");
  tester.tap(find::key("report-category-sales").inside(find::key("report-picker")).first());
  pumpAwhile(10);
  tester.tap(find::key("report-tile-sales.by_cashier").first());
  pumpAwhile(20);
  // Unlike a search or a category, a tap on a tile closes the sheet and makes the report the
  // chosen one.
  EXPECT_FALSE(tester.exists(find::key("report-picker")));
  EXPECT_EQ(screen().selectedReportId(), "sales.by_cashier");
  EXPECT_TRUE(ranWith("sales.by_cashier", june()));
}

TEST_F(ReportsScreenTest, CatalogueFailureAndAnEmptyCatalogue) {
  http->on(Method::get, "/api/reports/definitions/").reply(500, {{"detail", "Reports are down"}});
  // The wait is for the error text, since no report can appear while the catalogue fails.
  show(ReportCategory::sales, find::text("Could not load reports"));
  EXPECT_TRUE(tester.exists(find::key("reports-retry")));
  // The retry now succeeds with an empty catalogue, which must give a notice of its own and
  // neither the error view nor a blank page.
  http->on(Method::get, "/api/reports/definitions/").reply(200, {{"categories", json::array()}, {"reports", json::array()}});
  tester.tap(find::key("reports-retry"));
  EXPECT_TRUE(waitFor(find::text("No reports available")));
  EXPECT_TRUE(tester.exists(find::textContaining("Reports are unavailable for ")));
}

}  // namespace
