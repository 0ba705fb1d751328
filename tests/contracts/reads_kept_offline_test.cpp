// Reads of several areas whose readers refuse an answer: read once with a good answer, then answered 200 with
// what the reader refuses (the read fails), then with the server lost: the good answer read first is what the
// device shows, not the refused one.

#include <functional>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/modules/accounting_repository.hpp"
#include "data/repositories/modules/assets_repository.hpp"
#include "data/repositories/modules/expenses_repository.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "data/repositories/modules/merchant_payments_repository.hpp"
#include "data/repositories/modules/payroll_repository.hpp"
#include "data/repositories/modules/self_service_repository.hpp"
#include "data/repositories/modules/staff_repository.hpp"
#include "data/services/api_read_cache.hpp"

namespace {

using json = nlohmann::json;

// Checks that a saved copy of a read survives a later bad answer and is shown when the server
// cannot be reached. The first two tests fill tables of cases and pass them to one shared routine,
// which takes each path through a good answer, a refused one and an offline read. The third test
// runs its own loop, where the failure is a gateway status on a device still counted online. Reads
// are reduced to a short text, so results of different types are compared in the same way. The
// read cache and the connectivity state are shared between cases, so their order and the waits for
// saving matter.
class ReadsKeptOfflineTest : public contract::ContractTest {
 protected:
  struct Case {
    const char* what;
    // The path must be the one that read requests, because the answers are set by path while read
    // goes through a repository that builds its own.
    std::string path;
    // What the page shows of the answer.
    std::function<async::Task<std::string>()> read;
    // Must give a non-empty text through read, and one that differs from what the refused answer
    // could show, or the offline comparison would prove little.
    json good;
    // Sent with status 200, so only its shape can make the reader turn it down, such as an object
    // where a list is expected.
    json refused;
    // The reader's answer to the refused one when it shows none rather than failing; empty: it fails.
    std::string refusedShows = {};
  };

  // Runs three reads of the same path for each case and compares the first with the last. The
  // expected text is never written in the table: whatever the good answer showed is what the
  // offline read must show. For the pay runs that is "1 rows" from the good list, a throw on
  // {"count": 1}, then "1 rows" again.
  void expectGoodCopyKept(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // The case before ended with the device marked offline, so without this the good answer
      // might not be fetched at all.
      connectivity().markReachable();
      answer("GET", c.path, 200, c.good);
      const std::string first = loop.await(c.read());
      // An empty text would equal the untouched offline string below, and a failed offline read
      // could then pass the comparison.
      EXPECT_FALSE(first.empty());
      // Saving may finish after the read has returned. Waiting here makes sure the good copy is
      // stored before the refused answer arrives.
      loop.await(ApiReadCache::instance().whenSaved());

      answer("GET", c.path, 200, c.refused);
      // An empty refusedShows means that the read must throw. The farms case sets "0 rows"
      // instead, since that reader returns an empty list and does not fail.
      if (c.refusedShows.empty()) {
        EXPECT_THROW(loop.await(c.read()), std::exception);
      } else {
        EXPECT_EQ(loop.await(c.read()), c.refusedShows);
      }
      // Waits again so that a refused answer wrongly saved would already be in place, and would
      // show up in the offline read instead of slipping past it.
      loop.await(ApiReadCache::instance().whenSaved());

      // The server lost: the device knows itself offline.
      answer("GET", c.path, 503, {{"detail", "Service unavailable."}});
      // Comes after the refused read, which has to happen online to reach the server's 200 answer.
      connectivity().markOffline();
      // Declared outside the macro because the assignment happens inside EXPECT_NO_THROW; if the
      // read throws, it stays empty and the comparison below fails too.
      std::string offline;
      EXPECT_NO_THROW(offline = loop.await(c.read())) << "the copy served offline is the refused answer";
      EXPECT_EQ(offline, first);
      // The matching text alone does not tell where it came from; servedAt being set marks the
      // read as served from a saved copy.
      EXPECT_TRUE(ApiReadCache::instance().servedAt());
    }
  }

  // The case lambdas reach these through the captured this, so they must live as long as the
  // fixture. Each test gets a fixture of its own, and with it new repositories.
  ExpensesRepository expenses;
  StaffRepository staff;
  SelfServiceRepository me;
  PayrollRepository payroll;
  MerchantPaymentsRepository payments;
  AccountingRepository accounting;
  AssetsRepository assets;
  HospitalityRepository hotel;
};

TEST_F(ReadsKeptOfflineTest, AListItsReaderRefusesLeavesTheGoodListForOffline) {
  // Generic because the readers return lists of different row types; only the size is used. One
  // row gives "1 rows", which stays distinct from the "0 rows" of a list refused without an error.
  const auto count = [](const auto& rows) { return std::to_string(rows.size()) + " rows"; };
  const json rows = json::array({{{"id", 4}, {"name", "North field"}}});
  std::vector<Case> cases{
      {"standard expense categories", "/api/expenses/categories/standard/",
       [&]() -> async::Task<std::string> { co_return count(co_await expenses.getStandardCategories()); }, rows,
       {{"detail", "Rebuilding."}}},
      {"past expense imports", "/api/expenses/expenses/import-batches/",
       [&]() -> async::Task<std::string> { co_return count(co_await expenses.expenseImportBatches()); },
       {{"results", json::array({{{"batch", "B-1"}, {"expenses", 3}}})}}, {{"results", nullptr}}},
      {"pending staff invitations", "/api/staff/staff/invitations/",
       [&]() -> async::Task<std::string> { co_return count(co_await staff.getStaffInvitations()); },
       json::array({{{"id", 3}, {"email", "ann@example.com"}}}), {{"count", 1}}},
      {"pay runs", "/api/staff/pay-runs/",
       [&]() -> async::Task<std::string> { co_return count((co_await payroll.getPayRuns()).runs); },
       {{"results", json::array({{{"id", 1}, {"status", "draft"}}})}}, {{"count", 1}}},
      {"leave balances", "/api/staff/leave-balances/",
       [&]() -> async::Task<std::string> { co_return count(co_await payroll.getLeaveBalances()); },
       {{"staff", json::array({{{"staff", 1}, {"name", "Ann Banda"}}})}}, {{"detail", "Busy."}}},
      {"own advances and loans", "/api/staff/me/money/",
       [&]() -> async::Task<std::string> { co_return count((co_await me.money()).items); },
       {{"items", json::array({{{"id", 8}, {"kind", "advance"}, {"amount", "100.00"}}})}}, {{"limits", json::object()}}},
      {"the business's payouts", "/api/payments/platform-airtel/payouts/",
       [&]() -> async::Task<std::string> { co_return count(co_await payments.payouts()); },
       {{"results", json::array({{{"id", 1}, {"amount", "50.00"}}})}}, {{"results", nullptr}}},
      {"the business's collections", "/api/payments/platform-airtel/collections/",
       [&]() -> async::Task<std::string> { co_return count(co_await payments.collections()); },
       {{"results", json::array({{{"id", 2}, {"amount", "20.00"}}})}}, {{"detail", "Busy."}}},
      // The farm of an expense is optional: a list it refuses offers no farms, and the farms read before
      // are offered offline.
      {"the farms an expense may name", "/api/verticals/agribusiness/farms/",
       [&]() -> async::Task<std::string> { co_return count(co_await expenses.getFarms()); }, rows, {{"detail", "x"}},
       "0 rows"},
  };
  expectGoodCopyKept(cases);
}

TEST_F(ReadsKeptOfflineTest, ARecordItsReaderRefusesLeavesTheGoodRecordForOffline) {
  // A one-row array stands where a record is expected. It serves as the refused answer for every
  // case below but the expenses dashboard, which gets an empty array instead.
  const json aList = json::array({{{"id", 1}}});
  std::vector<Case> cases{
      {"an expense", "/api/expenses/expenses/40/",
       [&]() -> async::Task<std::string> { co_return (co_await expenses.getExpense(40)).expenseNumber; },
       {{"id", 40}, {"expense_number", "EXP-40"}}, aList},
      {"the expenses dashboard", "/api/expenses/expenses/dashboard/",
       [&]() -> async::Task<std::string> { co_return std::to_string((co_await expenses.getDashboard()).monthCount); },
       {{"month_count", 6}}, json::array()},
      {"a staff member", "/api/staff/staff/7/",
       [&]() -> async::Task<std::string> { co_return std::to_string((co_await staff.getStaffProfile(7)).id); },
       {{"id", 7}}, aList},
      {"the staff dashboard", "/api/staff/staff/dashboard/",
       [&]() -> async::Task<std::string> { co_return std::to_string((co_await staff.getDashboard()).totalActiveStaff); },
       {{"total_active_staff", 5}}, aList},
      {"the employee's own summary", "/api/staff/me/",
       [&]() -> async::Task<std::string> { co_return (co_await me.summary()).name; },
       {{"employee_id", "E-7"}, {"name", "Ann Banda"}}, aList},
      {"the payroll settings", "/api/staff/payroll-settings/",
       [&]() -> async::Task<std::string> { co_return (co_await payroll.getSettings()).payeEnabled ? "PAYE" : "no PAYE"; },
       {{"paye_enabled", true}}, aList},
      {"the HR overview", "/api/staff/hr-overview/",
       [&]() -> async::Task<std::string> { co_return std::to_string((co_await payroll.getOverview()).activeStaff); },
       {{"headcount", {{"active", 5}}}}, aList},
      {"the trial balance", "/api/accounting/reports/trial-balance/",
       [&]() -> async::Task<std::string> { co_return std::to_string((co_await accounting.getTrialBalanceSummary()).totalDebit); },
       {{"total_debit", "120.50"}, {"total_credit", "120.50"}}, aList},
      {"a bank statement line", "/api/accounting/bank-statement-lines/9/",
       [&]() -> async::Task<std::string> { co_return (co_await accounting.getStatementLine(9)).description; },
       {{"id", 9}, {"description", "Deposit"}, {"transaction_date", "2026-03-01"}}, aList},
      {"the asset summary", "/api/assets/assets/summary/",
       [&]() -> async::Task<std::string> { co_return std::to_string((co_await assets.getSummary()).totalAssets); },
       {{"total_assets", 3}}, aList},
      {"the hotel's settings", "/api/verticals/hospitality/settings/",
       [&]() -> async::Task<std::string> { co_return (co_await hotel.settings()).checkInTime; },
       {{"check_in_time", "14:00"}, {"check_out_time", "10:00"}}, aList},
  };
  expectGoodCopyKept(cases);
}

// A gateway's 502 to 504 while the device still counts itself online is the server out of reach, as every
// other read takes it: the employee's own pages and the payroll pages show the copy read before, not the
// gateway's "Service unavailable." as the server's refusal.
TEST_F(ReadsKeptOfflineTest, AGatewaysAnswerServesTheCopyReadBefore) {
  // Has no refused answer of its own, unlike Case, because the same gateway body is used for each
  // path and only the status changes.
  struct Gateway {
    const char* what;
    std::string path;
    std::function<async::Task<std::string>()> read;
    json good;
  };
  const std::vector<Gateway> cases{
      {"the employee's own summary", "/api/staff/me/",
       [&]() -> async::Task<std::string> { co_return (co_await me.summary()).name; }, {{"employee_id", "E-7"}, {"name", "Ann Banda"}}},
      {"the employee's own leave", "/api/staff/me/leave/",
       [&]() -> async::Task<std::string> { co_return std::to_string((co_await me.leave()).size()) + " requests"; },
       json::array({{{"id", 3}, {"leave_type", "annual"}, {"status", "pending"}}})},
      {"the payroll settings", "/api/staff/payroll-settings/",
       [&]() -> async::Task<std::string> { co_return (co_await payroll.getSettings()).payeEnabled ? "PAYE" : "no PAYE"; },
       {{"paye_enabled", true}}},
  };
  // Three statuses over three reads make nine rounds, and each round saves its good copy afresh
  // before the gateway answers.
  for (int status : {502, 503, 504}) {
    for (const Gateway& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " answered " + std::to_string(status));
      // Puts the device back online for each round, whatever the gateway answer of the round
      // before did to its state.
      connectivity().markReachable();
      answer("GET", c.path, 200, c.good);
      const std::string first = loop.await(c.read());
      // The copy must be stored before the path starts to fail, or the next read could find
      // nothing to fall back on.
      loop.await(ApiReadCache::instance().whenSaved());
      // The device is not marked offline here, so the read has to turn to the saved copy on the
      // strength of the status alone.
      answer("GET", c.path, status, {{"detail", "Service unavailable."}});
      std::string shown;
      EXPECT_NO_THROW(shown = loop.await(c.read())) << "the gateway's answer was said as the server's refusal";
      EXPECT_EQ(shown, first);
      EXPECT_TRUE(ApiReadCache::instance().servedAt()) << "the copy was not said to be a saved one";
    }
  }
}

}  // namespace
