// The request-for-quotation list: filtering, sorting and paging of the loaded requests, the status
// colours and labels, and the screen on the headless tester (table and cards by width, the status filter
// with its empty view, pages of 15, sort headers, reloading once per return online).
#include <gtest/gtest.h>

#include "data/services/connectivity_service.hpp"
#include "providers/rfq_providers.hpp"
#include "screens/purchases/request_for_quotation_screen.hpp"
#include "services/screen_services_test.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;

// Builds the record through fromJson, so the tests work on parsed requests. update() overwrites
// the defaults key by key: a status of "closed" in extra replaces "draft", while a due_date that
// extra leaves out stays absent.
RequestForQuotation rfq(std::int64_t id, std::string number, json extra = json::object()) {
  json value{{"id", id}, {"rfq_number", number}, {"title", "Title " + number}, {"status", "draft"}};
  value.update(extra);
  return RequestForQuotation::fromJson(value);
}

// Reduces a result to its numbers, so one comparison checks both which requests were kept and
// their order.
std::vector<std::string> numbers(const std::vector<RequestForQuotation>& list) {
  std::vector<std::string> out;
  for (const auto& r : list) out.push_back(r.rfqNumber);
  return out;
}

TEST(RfqListRules, FilterAndSortCases) {
  // The lower-case "paper" and "rfq-1" tell character-code order from an order that ignores case:
  // 'P' (80) comes before 'p' (112), so "Pens" precedes "paper". By the same rule "RFQ-10"
  // precedes "RFQ-9", since '1' is less than '9' and the digits are not read as a number.
  const std::vector<RequestForQuotation> all{
      rfq(1, "RFQ-9", {{"title", "paper"}, {"due_date", "2026-03-01"}, {"supplier_count", 3}, {"status", "closed"}}),
      rfq(2, "RFQ-10", {{"title", "Pens"}, {"supplier_count", 1}}),
      rfq(3, "rfq-1", {{"title", "Gloves"}, {"due_date", "2026-01-01"}, {"supplier_count", 2}})};
  struct Case {
    const char* what;
    std::string status;
    std::string search;
    RfqSortState sort;
    std::vector<std::string> expected;
  };
  // An empty sort state means due date ascending. RFQ-10 has no due date and counts as the
  // earliest, so it leads ascending and trails descending. " PEN" is trimmed and matched without
  // case, which finds "Pens" but not "paper".
  for (const auto& c : std::vector<Case>{
           {"no due date first ascending", "all", "", {}, {"RFQ-10", "rfq-1", "RFQ-9"}},
           {"and last descending", "all", "", {RfqSortColumn::dueDate, false}, {"RFQ-9", "rfq-1", "RFQ-10"}},
           {"numbers by character code", "all", "", {RfqSortColumn::number, true}, {"RFQ-10", "RFQ-9", "rfq-1"}},
           {"titles by character code", "all", "", {RfqSortColumn::title, true}, {"rfq-1", "RFQ-10", "RFQ-9"}},
           {"counts", "all", "", {RfqSortColumn::suppliers, false}, {"RFQ-9", "rfq-1", "RFQ-10"}},
           {"status", "closed", "", {}, {"RFQ-9"}},
           {"search in number or title, any case", "all", " PEN", {}, {"RFQ-10"}},
           {"search of blanks keeps all", "all", "   ", {RfqSortColumn::number, true}, {"RFQ-10", "RFQ-9", "rfq-1"}},
           {"no match", "cancelled", "", {}, {}}}) {
    EXPECT_EQ(numbers(filterAndSortRfqs(all, c.status, c.search, c.sort)), c.expected) << c.what;
  }
}

TEST(RfqListRules, SortTapsPagesAndColours) {
  // Tapping the active column flips its direction; tapping another column starts it ascending,
  // even when the last one was descending.
  RfqSortState sort;
  EXPECT_EQ(sort, (RfqSortState{RfqSortColumn::dueDate, true}));
  sort = sort.tapped(RfqSortColumn::dueDate);
  EXPECT_FALSE(sort.ascending);
  sort = sort.tapped(RfqSortColumn::quotes);
  EXPECT_EQ(sort, (RfqSortState{RfqSortColumn::quotes, true}));
  EXPECT_EQ(sort.copyWith(false).column, RfqSortColumn::quotes);
  EXPECT_EQ(toString(RfqSortColumn::dueDate), "_RfqSortColumn.dueDate");

  // 31 requests at 15 a page make pages of 15, 15 and 1.
  std::vector<RequestForQuotation> kept;
  for (int i = 0; i < 31; ++i) kept.push_back(rfq(i + 1, "R" + std::to_string(i)));
  // A stored page outside the range is pulled to the nearest real one: 9 becomes 3, which holds
  // one request, and 0 becomes 1.
  for (const auto& [stored, current, size] : std::vector<std::tuple<int, int, std::size_t>>{{1, 1, 15}, {3, 3, 1}, {9, 3, 1}, {0, 1, 15}}) {
    const RfqPageCut cut = cutRfqPage(kept, stored, 15);
    EXPECT_EQ(cut.pageCount, 3);
    EXPECT_EQ(cut.currentPage, current);
    EXPECT_EQ(cut.shown.size(), size);
  }
  // An empty list still has one page, so the current page has a valid number with nothing loaded.
  EXPECT_EQ(cutRfqPage({}, 4, 15).pageCount, 1);

  EXPECT_EQ(rfqStatusColor("quotes_received"), ui::Color::rgb(0x10B981));
  EXPECT_EQ(rfqStatusColor("cancelled"), ui::Color::rgb(0xEF4444));
  EXPECT_EQ(rfqStatusColor("on_hold"), ui::Color::rgb(0x9E9E9E));
  // A blank status_display falls back on the raw status, so the label is not empty.
  EXPECT_EQ(rfqStatusLabel(rfq(1, "R", {{"status", "awaiting_quotes"}, {"status_display", ""}})), "awaiting_quotes");
  EXPECT_EQ(rfqStatusLabel(rfq(1, "R", {{"status", "sent"}, {"status_display", "Sent"}})), "Sent");
}

class RfqListScreenTest : public ScreenServicesTest {
 protected:
  // The empty box takes the former screen out first, so a second show() in one test starts with
  // fresh state. The window size is set before the new screen is pumped, so its first layout
  // already has the asked width.
  void show(double width) {
    tester.pumpView(ui::Box{});
    tester.setWindowSize({width, 900});
    // The override holds its own shares of the list and the counter. The list is read when the
    // provider builds, so requests must be filled before show().
    auto list = requests;
    auto counter = builds;
    std::vector<state::Override> overrides{requestForQuotationsProvider.overrideWith([list, counter](state::Ref) -> async::Task<RfqRequestList> {
      ++*counter;
      co_return *list;
    })};
    tester.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::view<RequestForQuotationScreen>()}, std::move(overrides)));
    settle();
  }
  // Looks the screen up at each call, because show() replaces it.
  RequestForQuotationScreen& screen() { return tester.view<RequestForQuotationScreen>(); }

  std::shared_ptr<RfqRequestList> requests = std::make_shared<RfqRequestList>();
  std::shared_ptr<int> builds = std::make_shared<int>(0);
};

TEST_F(RfqListScreenTest, WidthsFiltersAndPages) {
  for (int i = 0; i < 31; ++i) {
    // Only the first request is "sent" and none is "closed", which the filter step below relies
    // on. The supplier count of 1 gives the singular "1 supplier" on the cards.
    requests->requests.push_back(rfq(i + 1, "RFQ-" + std::to_string(100 + i), {{"status", i == 0 ? "sent" : "draft"}, {"supplier_count", 1}}));
  }
  show(1280);
  EXPECT_TRUE(tester.exists(find::text("Page 1 of 3")));
  EXPECT_TRUE(tester.exists(find::key("sort-Due Date")));
  EXPECT_TRUE(tester.exists(find::key("rfq-new")));
  EXPECT_FALSE(tester.exists(find::key("rfq-new-fab")));
  tester.tap(find::text("3").last());
  settle();
  EXPECT_EQ(screen().page(), 3);
  // Sorting keeps the page; a header clicked twice flips.
  tester.tap(find::key("sort-RFQ #"));
  // The list starts sorted by due date, so the first tap picks the number column ascending and
  // this second one turns it descending.
  tester.tap(find::key("sort-RFQ #"));
  settle();
  EXPECT_EQ(screen().sortState(), (RfqSortState{RfqSortColumn::number, false}));
  EXPECT_EQ(screen().page(), 3);

  // The status "Closed" with none closed: the filtered empty view; clearing shows page 1 again.
  tester.tap(find::key("rfq-status-filter").first());
  settle();
  tester.tap(find::text("Closed").last());
  settle();
  EXPECT_EQ(screen().statusFilter(), "closed");
  // Changing the filter goes back to page 1; the list was on page 3.
  EXPECT_EQ(screen().page(), 1);
  EXPECT_TRUE(tester.exists(find::text("No RFQs match your filters")));
  EXPECT_TRUE(tester.exists(find::text("Status: CLOSED")));
  tester.tap(find::key("rfq-clear-filters"));
  settle();
  EXPECT_EQ(screen().statusFilter(), "all");
  EXPECT_TRUE(tester.exists(find::text("1-15 of 31")));

  // The two layout changes come at different widths: at 700 the table has given way to cards but
  // the button keeps its place, and at 600 the floating button takes over.
  show(700);
  EXPECT_TRUE(tester.exists(find::key("rfq-card-1")));
  EXPECT_TRUE(tester.exists(find::text("1 supplier · 0 quotes")));
  EXPECT_TRUE(tester.exists(find::key("rfq-new")));
  show(600);
  EXPECT_TRUE(tester.exists(find::key("rfq-new-fab")));
  EXPECT_FALSE(tester.exists(find::key("rfq-new")));
}

TEST_F(RfqListScreenTest, EmptyViewsAndReloadsWhenBackOnline) {
  show(1280);
  EXPECT_TRUE(tester.exists(find::text("No requests for quotation yet")));
  EXPECT_FALSE(tester.exists(find::key("rfq-clear-filters")));
  // For the screen, typed blanks count as an active search: the chip and the filtered empty view
  // appear, although filterAndSortRfqs keeps every request for such a text.
  tester.enterText(find::key("rfq-search"), "   ");
  settle();
  EXPECT_TRUE(tester.exists(find::text("No RFQs match your filters")));
  EXPECT_TRUE(tester.exists(find::key("rfq-search-chip")));

  // Taken after the first load, so only reloads are counted from here.
  const int before = *builds;
  ConnectivityService::instance().markOffline();
  settle();
  // The change from offline to reachable reloads once; the second markReachable() finds the
  // service already online and adds nothing. The service is a single shared instance, so the test
  // also leaves it online for those after it.
  ConnectivityService::instance().markReachable();
  settle();
  ConnectivityService::instance().markReachable();
  settle();
  EXPECT_EQ(*builds, before + 1);
}

}  // namespace
