// The staff list and attendance state against the loopback server: pages of 20 until a short page, a
// superseded search's answer dropped, filters sent and cleared, a failure kept beside the rows and cleared
// by the next load, a delete, a clock-in that reloads page 1, and a business switch that starts afresh.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "contracts/contract_fixture.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/staff_provider.hpp"

namespace {

using json = nlohmann::json;
using contract::Answer;
using namespace std::chrono_literals;

// Members 1..`total` named "Member <id>", served 20 a page.
std::optional<Answer> staffPage(const httplib::Request& request, int total) {
  // `nullopt` leaves the request to the answers set with `answer`, so a test can script the list
  // and still answer a DELETE on a member's own path. The comparison is with the whole path for
  // that reason.
  if (request.path != "/api/staff/staff/") return std::nullopt;
  // The request must carry a page: `std::stoi` throws on the empty text that a missing parameter
  // gives.
  const int page = std::stoi(request.get_param_value("page"));
  json rows = json::array();
  // With 45 members page 3 runs from 41 to min(45, 60), which is five rows. A page past the end
  // gives an empty list.
  for (int id = (page - 1) * 20 + 1; id <= std::min(total, page * 20); ++id) {
    rows.push_back({{"id", id}, {"full_name", "Member " + std::to_string(id)}});
  }
  return Answer{200, {{"count", total}, {"results", rows}}};
}

// State is read and changed through one container per test. `list()` and `notifier()` ask it anew
// on each call, so they also follow the provider after a business switch has started it afresh.
class StaffStateTest : public contract::ContractTest {
 protected:
  const StaffState& list() { return container.read(staffProvider); }
  StaffNotifier& notifier() { return container.read(staffProvider.notifier()); }
  // The first read is what creates the list's state and starts its load, so it comes before the
  // wait. The loop then runs until that load has ended, with rows or with an error.
  void settle() {
    list();
    loop.runUntil([&] { return !list().isLoading; });
  }
  std::vector<std::int64_t> ids() {
    std::vector<std::int64_t> listed;
    for (const auto& row : list().staff) listed.push_back(row.id);
    return listed;
  }
  std::vector<testsupport::RecordedRequest> staffRequests() { return server.requestsTo("/api/staff/staff/"); }

  state::Container container;
};

TEST_F(StaffStateTest, FortyFiveMembersPageAsTwentyTwentyAndFive) {
  script([](const httplib::Request& request) { return staffPage(request, 45); });
  settle();
  EXPECT_EQ(ids().size(), 20u);
  EXPECT_TRUE(list().hasMore);
  // `currentPage` is the page to ask for next, not the one last shown: it is 2 after the first
  // load and 4 after the third.
  EXPECT_EQ(list().currentPage, 2);
  loop.await(notifier().loadStaff());
  EXPECT_EQ(ids().size(), 40u);
  loop.await(notifier().loadStaff());
  EXPECT_EQ(ids().size(), 45u);
  EXPECT_EQ(ids().back(), 45);
  EXPECT_FALSE(list().hasMore);
  EXPECT_EQ(list().currentPage, 4);
  // The third page had 5 rows out of 20, so `hasMore` is false and this call must return without a
  // request; the count of three below proves it.
  loop.await(notifier().loadStaff());
  const auto sent = staffRequests();
  ASSERT_EQ(sent.size(), 3u);  // nothing more is asked after the short page
  EXPECT_EQ(sent[2].param("page"), "3");
  EXPECT_EQ(sent[2].param("page_size"), "20");

  loop.await(notifier().refresh());  // a refresh starts at page 1 again
  EXPECT_EQ(ids().size(), 20u);
  EXPECT_TRUE(list().hasMore);
}

TEST_F(StaffStateTest, ASupersededSearchIsDropped) {
  // Holds back the answer to "an" until the test lets it go, so that it arrives after the answer
  // to "bo".
  std::atomic<bool> release{false};
  script([&release](const httplib::Request& request) -> std::optional<Answer> {
    if (request.path != "/api/staff/staff/") return std::nullopt;
    const std::string search = request.has_param("search") ? request.get_param_value("search") : "";
    if (search == "an") {
      // Waits at most 500 times 10 ms, about five seconds, so a test that fails before the release
      // does not leave the handler waiting for good.
      for (int i = 0; i < 500 && !release; ++i) std::this_thread::sleep_for(10ms);
      return Answer{200, json::array({{{"id", 1}, {"full_name", "Ann"}}, {{"id", 2}, {"full_name", "Anton"}}})};
    }
    if (search == "bo") return Answer{200, json::array({{{"id", 3}, {"full_name", "Bo"}}})};
    return Answer{200, json::array()};
  });
  settle();
  auto first = notifier().search("an");
  // The second request is the search for "an", after the opening load. Without this wait "bo"
  // might be sent first and nothing would be superseded.
  loop.runUntil([&] { return server.requestsTo("/api/staff/staff/").size() == 2; });
  loop.await(notifier().search("bo"));
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{3}));
  release = true;
  // Awaiting the first search makes sure its late answer has been handled; checking sooner would
  // pass without testing anything.
  loop.await(first);
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{3}));
  EXPECT_EQ(list().searchQuery, "bo");
  EXPECT_FALSE(list().isLoading);
}

TEST_F(StaffStateTest, FiltersGoOnTheQueryAndClearTogether) {
  answer("GET", "/api/staff/staff/", 200, json::array());
  settle();
  // Sorted by name, so the comparison does not depend on the order in which the parameters are
  // written. Listing the whole query also shows a parameter that should have been left out.
  auto lastQuery = [this] {
    const auto sent = staffRequests();
    std::vector<std::string> query;
    for (const auto& [name, value] : sent.back().params) query.push_back(name + "=" + value);
    std::sort(query.begin(), query.end());
    return query;
  };
  // An empty search text counts as no search: the parameter is absent, not sent empty.
  loop.await(notifier().search(""));
  EXPECT_EQ(lastQuery(), (std::vector<std::string>{"page=1", "page_size=20"}));
  loop.await(notifier().search("ann"));
  loop.await(notifier().filterStatus(std::string("on_leave")));
  loop.await(notifier().filterEmploymentType(std::string("casual")));
  loop.await(notifier().filterDepartment(4));
  EXPECT_EQ(lastQuery(), (std::vector<std::string>{"department=4", "employment_type=casual", "page=1", "page_size=20",
                                                   "search=ann", "status=on_leave"}));
  // `nullopt` takes off the status alone; the department, the employment type and the search stay
  // in the query.
  loop.await(notifier().filterStatus(std::nullopt));
  EXPECT_EQ(lastQuery(), (std::vector<std::string>{"department=4", "employment_type=casual", "page=1", "page_size=20",
                                                   "search=ann"}));
  loop.await(notifier().clearFilters());
  EXPECT_EQ(lastQuery(), (std::vector<std::string>{"page=1", "page_size=20"}));
  // Compares the whole state, so a filter, row or error left behind would show. An empty answer is
  // a short page, which ends the paging, yet the next page still moves on to 2.
  EXPECT_EQ(list(), (StaffState{.currentPage = 2, .hasMore = false}));
}

TEST_F(StaffStateTest, AFailureKeepsTheRowsAndTheNextLoadClearsIt) {
  script([](const httplib::Request& request) { return staffPage(request, 30); });
  settle();
  answer("GET", "/api/staff/staff/", 500, {{"detail", "The directory is being rebuilt."}});
  // The script is asked before the fixed answers, so it has to be removed for the 500 to be given.
  // Setting a script again further down puts the pages back in front.
  script(nullptr);
  loop.await(notifier().loadStaff());
  EXPECT_EQ(list().error, "The directory is being rebuilt.");
  EXPECT_EQ(ids().size(), 20u);
  // The page does not move on a failure, so the next load asks for page 2 again. That yields
  // members 21 to 30 and a total of 30, with nothing skipped or repeated.
  EXPECT_EQ(list().currentPage, 2);
  script([](const httplib::Request& request) { return staffPage(request, 30); });
  loop.await(notifier().loadStaff());
  EXPECT_FALSE(list().error);
  EXPECT_EQ(ids().size(), 30u);
}

TEST_F(StaffStateTest, DeleteRemovesOnlyThatRowAndKeepsPaging) {
  script([](const httplib::Request& request) { return staffPage(request, 45); });
  settle();
  answer("DELETE", "/api/staff/staff/7/", 204, nullptr);
  EXPECT_TRUE(loop.await(notifier().deleteStaff(7)));
  const auto kept = ids();
  // Twenty rows less the one removed: the gap is not filled from the server, and the paging
  // position checked below stays as it was.
  EXPECT_EQ(kept.size(), 19u);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), 7), 0);
  EXPECT_EQ(list().currentPage, 2);
  EXPECT_TRUE(list().hasMore);
  EXPECT_FALSE(list().isLoading);

  answer("DELETE", "/api/staff/staff/8/", 409, {{"detail", "Member has open payslips."}});
  // A refusal is reported as false, not thrown, and row 8 stays in the list.
  EXPECT_FALSE(loop.await(notifier().deleteStaff(8)));
  EXPECT_EQ(list().error, "Member has open payslips.");
  EXPECT_EQ(ids().size(), 19u);
  // A load that ends before the page reads the refusal clears `error`; the removal's own failure stays.
  loop.await(notifier().refresh());
  EXPECT_EQ(list().error, std::nullopt);
  // The result of a write is kept apart from the list's `error`, which any load resets. The page
  // can therefore still say why a removal was refused.
  EXPECT_EQ(notifier().lastWrite().error(), "Member has open payslips.");
  // A 409 is a definite refusal, so the outcome is that nothing was recorded, as opposed to an
  // answer that was lost.
  EXPECT_EQ(notifier().lastWrite().outcome(), WriteOutcome::notRecorded);
  answer("DELETE", "/api/staff/staff/9/", 204, nullptr);
  EXPECT_TRUE(loop.await(notifier().deleteStaff(9)));
  EXPECT_EQ(notifier().lastWrite().error(), std::nullopt);
  // The successful removal has replaced the earlier refusal, so there is no error left and the
  // caller's own wording is returned.
  EXPECT_EQ(notifier().lastWrite().errorOr("Could not remove staff member"), "Could not remove staff member");
}

TEST_F(StaffStateTest, ABusinessSwitchStartsAFreshList) {
  script([](const httplib::Request& request) { return staffPage(request, 45); });
  settle();
  loop.await(notifier().search("member"));
  // Adds a second page, so 40 rows, a search and page 3 are in force before the switch. Each of
  // them would be noticed if it carried over.
  loop.await(notifier().loadStaff());
  EXPECT_EQ(list().searchQuery, "member");
  // A changed epoch is the signal of a business switch; the list's state is built anew from it,
  // which the next read in `settle` sets going.
  container.read(tenantEpochProvider.notifier()).update([](std::int64_t epoch) { return epoch + 1; });
  settle();
  EXPECT_FALSE(list().searchQuery);
  EXPECT_EQ(ids().size(), 20u);
  EXPECT_EQ(list().currentPage, 2);
  EXPECT_FALSE(staffRequests().back().param("search"));
  EXPECT_EQ(staffRequests().back().param("page"), "1");
}

TEST(StaffStateCopy, ErrorDoesNotCarryOverAndFiltersCanBeCleared) {
  const StaffState failed{.error = std::string("Failed"), .searchQuery = std::string("ann"), .departmentId = 3};
  // The copy names only the page. The search and the department carry over, while the error is
  // dropped because it was not given again.
  const StaffState copy = failed.copyWith({.currentPage = 4});
  EXPECT_FALSE(copy.error);
  EXPECT_EQ(copy.searchQuery, "ann");
  EXPECT_EQ(copy.departmentId, 3);
  EXPECT_EQ(copy.currentPage, 4);
  // The empty optional is passed explicitly to tell "clear this filter" from "leave it as it is",
  // which is what omitting the member means.
  const StaffState cleared = failed.copyWith({.searchQuery = std::optional<std::string>{}});
  EXPECT_FALSE(cleared.searchQuery);
  EXPECT_EQ(cleared.departmentId, 3);

  const AttendanceState loading{.isLoading = true, .error = std::string("x"), .currentPage = 3};
  const AttendanceState next = loading.copyWith({.hasMore = false});
  // The loading flag behaves like the error: unless a copy sets it, it falls back to false, so
  // code that is still loading has to pass it again.
  EXPECT_FALSE(next.isLoading);
  EXPECT_FALSE(next.error);
  EXPECT_EQ(next.currentPage, 3);
}

class AttendanceStateTest : public contract::ContractTest {
 protected:
  const AttendanceState& attendance() { return container.read(attendanceProvider); }
  AttendanceNotifier& notifier() { return container.read(attendanceProvider.notifier()); }

  state::Container container;
};

TEST_F(AttendanceStateTest, ClockingInAndOutReloadsPageOne) {
  // The number of open records the list reports. It is atomic because the handler reads it on a
  // server thread.
  std::atomic<int> open{0};
  script([&open](const httplib::Request& request) -> std::optional<Answer> {
    if (request.path != "/api/staff/attendance/") return std::nullopt;
    json rows = json::array();
    for (int i = 0; i < open; ++i) rows.push_back({{"id", 30 + i}, {"status", "clocked_in"}});
    return Answer{200, {{"results", rows}}};
  });
  attendance();
  loop.runUntil([&] { return !attendance().isLoading; });
  EXPECT_TRUE(attendance().records.empty());
  // No rows at all is also a short page, so there is nothing more to ask for.
  EXPECT_FALSE(attendance().hasMore);

  answer("POST", "/api/staff/attendance/clock_in/", 201, {{"id", 30}, {"status", "clocked_in"}});
  // Raised before the clock-in, so a reload that follows it finds the new record.
  open = 1;
  auto loading = notifier().loadAttendance(true);  // a load under way: the clock-in still reloads page 1
  const auto opened = loop.await(notifier().clockIn("Early start", 12));
  loop.await(loading);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->id, 30);
  // One record, not two: the load already under way and the reload after the clock-in both return
  // it, and their rows must not be added together.
  EXPECT_EQ(attendance().records.size(), 1u);
  EXPECT_FALSE(attendance().isLoading);
  const auto body = json::parse(server.requestsTo("/api/staff/attendance/clock_in/").back().body);
  // The clock-in names its method as "pin" although the caller passes only a note and a member id.
  EXPECT_EQ(body, (json{{"staff_id", 12}, {"clock_in_method", "pin"}, {"notes", "Early start"}}));

  answer("POST", "/api/staff/attendance/clock_out/", 400, {{"detail", "Already clocked out."}});
  EXPECT_FALSE(loop.await(notifier().clockOut(30)));
  // A refused clock-out leaves its reason in the state and keeps the rows already shown.
  EXPECT_EQ(attendance().error, "Already clocked out.");
  EXPECT_EQ(attendance().records.size(), 1u);
  EXPECT_EQ(server.requestsTo("/api/staff/attendance/").back().param("page"), "1");
}

}  // namespace
