// The services workspace's decisions: tab indexes and paths, the floating button, the catalogue's columns
// and search, what the records list shows, a card's meta line and the schedule's order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/services/local_time.hpp"
#include "providers/modules/services_providers.hpp"
#include "screens/services/services_workspace_rules.hpp"

namespace {

namespace rules = services_workspace;

TEST(ServicesWorkspaceRules, TabIndexIsClampedAndNamesItsPathAndButton) {
  struct Case {
    int index;
    const char* path;
    const char* fab;
  };
  // Indexes below 0 go to the first tab and those above 3 to the last. The catalogue is the one
  // tab whose button adds a service; the other three record one.
  const std::vector<Case> cases{{-1, "/services/dashboard", "Record service"}, {0, "/services/dashboard", "Record service"},
                                {1, "/services/catalog", "Add service"},      {2, "/services/records", "Record service"},
                                {3, "/services/schedule", "Record service"},  {7, "/services/schedule", "Record service"}};
  for (const Case& c : cases) {
    EXPECT_EQ(rules::tabPath(rules::clampTab(c.index)), c.path) << c.index;
    EXPECT_EQ(rules::fabFor(rules::clampTab(c.index)).label, c.fab) << c.index;
  }
  // Checked on the number itself as well, because the path alone would not show whether clampTab
  // or tabPath had caught an index out of range.
  EXPECT_EQ(rules::clampTab(7), 3);
  EXPECT_EQ(rules::clampTab(-1), 0);
  EXPECT_EQ(rules::fabFor(1).icon, "add_business");
}

TEST(ServicesWorkspaceRules, CatalogueColumnsByWidth) {
  // The widths stand on both sides of each border: 759 still gives one column and 760 gives two,
  // 1179 gives two and 1180 three. The border width belongs to the wider layout.
  const std::vector<std::pair<double, int>> cases{{320, 1}, {759, 1}, {760, 2}, {1179, 2}, {1180, 3}, {2000, 3}};
  for (const auto& [width, columns] : cases) EXPECT_EQ(rules::catalogueColumns(width), columns) << width;
}

TEST(ServicesWorkspaceRules, CatalogueSearchTrimsLowerCasesAndReadsFourFields) {
  // Sets the four fields the search reads and leaves the rest of the model at its defaults.
  auto service = [](std::string name, std::string code, std::string category, std::string description) {
    BusinessService s;
    s.name = std::move(name);
    s.code = std::move(code);
    s.category = std::move(category);
    s.description = std::move(description);
    return s;
  };
  // Each query below matches a single field of a single service, so a field dropped from the
  // search fails its own check: "hair" is in a name, "tissue" in a description, "workshop" in a
  // category and "rp-9" in a code.
  const std::vector<BusinessService> all{service("Haircut", "HC", "Salon", ""), service("Massage", "MS", "Wellness", "Deep tissue"),
                                         service("Repair", "RP-9", "Workshop", "")};
  auto names = [&](const char* query) {
    std::vector<std::string> out;
    for (const auto& s : rules::filterCatalogue(all, query)) out.push_back(s.name);
    return out;
  };
  EXPECT_EQ(names("  HAIR "), std::vector<std::string>{"Haircut"});
  EXPECT_EQ(names("tissue"), std::vector<std::string>{"Massage"});
  EXPECT_EQ(names("workshop"), std::vector<std::string>{"Repair"});
  EXPECT_EQ(names("rp-9"), std::vector<std::string>{"Repair"});
  // A query of blanks is trimmed to nothing and then filters nothing out; it does not search for
  // spaces.
  EXPECT_EQ(names("   ").size(), 3u);
  EXPECT_TRUE(names("nothing").empty());
}

TEST(ServicesWorkspaceRules, RecordsStateDecidesTheView) {
  // One state serves all the cases, so each round sets all four fields and nothing carries over
  // from the case before.
  ServiceRecordsState state;
  ServiceRecord record;
  struct Case {
    bool error, records, loading, more;
    rules::RecordsView view;
    rules::ListFooter footer;
  };
  // An error takes over the view only while there are no records; once some are loaded, the list
  // stays. The skeleton likewise needs loading with nothing to show yet. The footer is decided
  // apart from the view: progress while loading, else the button if there is more, else nothing,
  // so the first case has an error view with a loadMore footer.
  const std::vector<Case> cases{
      {true, false, false, true, rules::RecordsView::error, rules::ListFooter::loadMore},
      {true, true, false, false, rules::RecordsView::list, rules::ListFooter::none},
      {false, false, true, true, rules::RecordsView::skeleton, rules::ListFooter::progress},
      {false, true, true, true, rules::RecordsView::list, rules::ListFooter::progress},
      {false, true, false, true, rules::RecordsView::list, rules::ListFooter::loadMore},
      {false, false, false, false, rules::RecordsView::list, rules::ListFooter::none}};
  for (const Case& c : cases) {
    state.error = c.error ? std::optional<std::string>("down") : std::nullopt;
    state.records = c.records ? std::vector<ServiceRecord>{record} : std::vector<ServiceRecord>{};
    state.isLoading = c.loading;
    state.hasMore = c.more;
    EXPECT_EQ(rules::recordsView(state), c.view);
    EXPECT_EQ(rules::listFooter(state), c.footer);
  }
}

TEST(ServicesWorkspaceRules, MetaLineJoinsWhatIsPresent) {
  ServiceRecord record;
  record.customerName = "Ann";
  record.sourceModule = "car_wash";
  // Built from local midnight plus nine hours, so the line shows March 1 whatever time zone the
  // test runs in.
  record.createdAt = localMidnight(Date{std::chrono::year{2026}, std::chrono::March, std::chrono::day{1}}) + std::chrono::hours(9);
  EXPECT_EQ(rules::recordMetaLine(record), "Ann \u2022 Car Wash \u2022 Mar 1, 2026");
  // The scheduled date takes the place of the creation date, which is still set. The creation date
  // is the fallback for records without a schedule.
  record.scheduledAt = localMidnight(Date{std::chrono::year{2026}, std::chrono::April, std::chrono::day{2}});
  EXPECT_EQ(rules::recordMetaLine(record), "Ann \u2022 Car Wash \u2022 Apr 2, 2026");
  record.customerName.clear();
  record.sourceModule.clear();
  // Empty parts take their separators with them, so the line does not begin with a bullet.
  EXPECT_EQ(rules::recordMetaLine(record), "Apr 2, 2026");
  record.scheduledAt.reset();
  record.createdAt.reset();
  EXPECT_EQ(rules::recordMetaLine(record), "");
}

TEST(ServicesWorkspaceRules, ScheduleKeepsPlannedRecordsEarliestFirst) {
  // Ten in the morning, local time, on the given day of March.
  auto at = [](unsigned day) {
    return localMidnight(Date{std::chrono::year{2026}, std::chrono::March, std::chrono::day{day}}) + std::chrono::hours(10);
  };
  auto record = [](std::int64_t id, std::string status, std::optional<Timestamp> when) {
    ServiceRecord r;
    r.id = id;
    r.status = std::move(status);
    r.scheduledAt = when;
    return r;
  };
  // A record with a time is kept whatever its status, so the completed record 1 stays. Without a
  // time the status decides: "Booked", despite its capital, and "pending" are kept, while the
  // completed record 2 and the in_progress record 5 drop out.
  const std::vector<ServiceRecord> loaded{record(1, "completed", at(3)), record(2, "completed", std::nullopt),
                                          record(3, "scheduled", at(1)), record(4, "Booked", std::nullopt),
                                          record(5, "in_progress", std::nullopt), record(6, "pending", std::nullopt)};
  std::vector<std::int64_t> ids;
  for (const auto& r : rules::scheduledInOrder(loaded)) ids.push_back(r.id);
  // Records without a time come first, in the order they were loaded (4, 6). The dated ones follow
  // by time: record 3 on March 1, then record 1 on March 3.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{4, 6, 3, 1}));
}

}  // namespace
