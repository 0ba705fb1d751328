// The idempotency keys of the writes of staff, payroll, workflows, the hotel, production, services, the
// farm's neighbours construction and the salon, the portals and the console, against the loopback server:
// a server that keeps one record per key (as the real one does) and a line that loses answers. For every
// write kind, the way its form holds its key (a `WriteKey` for a create, the shared key of a decision):
// - an answer lost, then the same content sent again: one record, both attempts under one key;
// - an answer lost, then the content edited: the form reads back first, nothing more is sent;
// - a refusal, then a corrected save: a new key, one record;
// - a decision whose answer was lost, pressed again: one decision.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "contracts/contract_fixture.hpp"
#include "core/utils/write_key.hpp"
#include "data/repositories/modules/construction_repository.hpp"
#include "data/repositories/modules/follow_ups_repository.hpp"
#include "data/repositories/modules/manufacturing_repository.hpp"
#include "data/repositories/modules/payroll_repository.hpp"
#include "data/repositories/modules/self_service_repository.hpp"
#include "data/repositories/modules/staff_repository.hpp"
#include "data/repositories/tenant_repository.hpp"
#include "data/repositories/workflow_repository.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/verticals/salon/salon_screen.hpp"
#include "support/losing_transport.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono;

class WriteKeysTest : public contract::ContractTest {
 protected:
  WriteKeysTest() {
    SharedDecision::reset();
    // One record per path and key, as the server keeps them; a refusal records nothing.
    script([this](const httplib::Request& request) -> std::optional<contract::Answer> {
      if (request.method == "GET") return std::nullopt;
      std::lock_guard lock(stateLock);
      if (refuseNext) {
        refuseNext = false;
        return contract::Answer{400, {{"detail", "Check the entries."}}};
      }
      auto& kept = records[request.path];
      const auto [record, added] = kept.try_emplace(request.get_header_value("X-Idempotency-Key"), 100 + static_cast<int>(kept.size()));
      return contract::Answer{201, {{"id", record->second}, {"status", "approved"}, {"success", true}}};
    });
  }

  // The records the server holds at `path`.
  std::size_t recordsAt(const std::string& path) {
    std::lock_guard lock(stateLock);
    return records[path].size();
  }
  // The key header of each write sent to `path`, in order.
  std::vector<std::string> keysSentTo(const std::string& path) const {
    std::vector<std::string> keys;
    for (const auto& request : server.requestsTo(path)) keys.push_back(request.header("X-Idempotency-Key"));
    return keys;
  }
  // One attempt: what became of it, as its form settles it.
  WriteOutcome attempt(const std::function<async::Task<void>()>& send) {
    try {
      loop.await(send());
    } catch (...) {
      return writeOutcomeOf(std::current_exception());
    }
    return WriteOutcome::recorded;
  }

  std::shared_ptr<testsupport::LosingTransport> transport = std::make_shared<testsupport::LosingTransport>();
  bool transportInUse = [this] {
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(server.url());
    return true;
  }();
  std::mutex stateLock;
  bool refuseNext = false;
  std::map<std::string, std::map<std::string, int>> records;  // path → key → record id

  StaffRepository staff;
  PayrollRepository payroll;
  SelfServiceRepository self;
  WorkflowRepository workflows;
  ManufacturingRepository factory;
  ConstructionRepository sites;
  FollowUpsRepository followUps;
};

// A create of one kind: its path and its send of the first or the edited content under a key.
struct CreateKind {
  const char* name;
  std::string path;
  std::function<async::Task<void>(std::string key, bool edited)> send;
  bool bodyCarriesKey = false;  // "client_key" in the body, equal to the header
};

// A decision of one kind: its path and its send (the repository takes the decision's key).
struct DecisionKind {
  const char* name;
  std::string path;
  std::function<async::Task<void>()> send;
};

std::vector<CreateKind> createKinds(StaffRepository& staff, PayrollRepository& payroll,
                                    SelfServiceRepository& self, WorkflowRepository& workflows, ManufacturingRepository& factory,
                                    ConstructionRepository& sites, FollowUpsRepository& followUps) {
  const Date day = Date(2027y / January / 11);
  return {
      {"leave request", "/api/staff/leave-requests/",
       [&staff, day](std::string key, bool edited) -> async::Task<void> {
         co_await staff.createLeaveRequest(4, "annual", day, day, 1, edited ? "Wedding" : "Family", std::move(key));
       }},
      {"pay run", "/api/staff/pay-runs/",
       [&payroll, day](std::string key, bool edited) -> async::Task<void> {
         co_await payroll.createPayRun("monthly", edited ? "January B" : "January", day, day, day, std::nullopt, std::move(key));
       }},
      {"salary advance", "/api/staff/salary-advances/",
       [&payroll, day](std::string key, bool edited) -> async::Task<void> {
         co_await payroll.createAdvance(4, "advance", edited ? 600 : 500, 1, "Rent", false, day, "cash", "", std::move(key));
       }},
      {"my leave", "/api/staff/me/leave/",
       [&self, day](std::string key, bool edited) -> async::Task<void> {
         co_await self.requestLeave("annual", day, day, edited ? "Exam" : "Rest", std::move(key));
       }},
      {"workflow comment", "/api/workflows/instances/w-1/comment/",
       [&workflows](std::string key, bool edited) -> async::Task<void> {
         co_await workflows.addComment("w-1", edited ? "Checked twice" : "Checked", false, std::move(key));
       }},
      {"work order", "/api/production/work-orders/",
       [&factory](std::string key, bool edited) -> async::Task<void> {
         co_await factory.createWorkOrder(7, edited ? 6 : 5, std::nullopt, "normal", "", std::move(key));
       }},
      {"time booked on a work order", "/api/production/work-orders/12/labour/",
       [&factory](std::string key, bool edited) -> async::Task<void> {
         co_await factory.logLabour(12, edited ? 2 : 9, std::nullopt, 4, std::nullopt, "Amos", std::move(key));
       }},
      {"work order finished", "/api/production/work-orders/12/finish/",
       [&factory](std::string key, bool edited) -> async::Task<void> {
         std::vector<std::pair<std::int64_t, double>> used{{31, edited ? 3.0 : 2.5}};
         co_await factory.finish(12, std::move(used), "", 10, 0, std::move(key));
       }},
      {"site cost", "/api/verticals/construction/projects/3/costs/",
       [&sites](std::string key, bool edited) -> async::Task<void> {
         json cost{{"description", "Sand"}, {"amount", edited ? "120.00" : "100.00"}};
         co_await sites.recordCost(3, std::move(cost), std::move(key));
       }},
      {"follow-up logged", "/api/tenants/follow-ups/log/",
       [&followUps](std::string key, bool edited) -> async::Task<void> {
         FollowUpContact contact{.tenant = 9, .channel = "call", .outcome = "reached", .contact = "0999",
                                 .notes = edited ? "Call back" : "Fine", .message = ""};
         co_await followUps.log(contact, std::move(key));
       }},
  };
}

TEST_F(WriteKeysTest, ACreateWhoseAnswerWasLostIsOneRecordHoweverItGoesOn) {
  for (const CreateKind& kind : createKinds(staff, payroll, self, workflows, factory, sites, followUps)) {
    SCOPED_TRACE(kind.name);
    auto send = [&kind](std::string key, bool edited) { return [&kind, key, edited] { return kind.send(key, edited); }; };
    {
      // Lost, then the same content again: the first attempt's key, one record.
      records.clear();
      WriteKey key{kind.name};
      const std::string first = key.attempt(json{{"edited", false}}).key;
      transport->losesNext = 1;
      EXPECT_EQ(attempt(send(first, false)), WriteOutcome::unknown);
      key.settle(WriteOutcome::unknown);
      const WriteKey::Attempt again = key.attempt(json{{"edited", false}});
      ASSERT_FALSE(again.readBackFirst);
      EXPECT_EQ(attempt(send(again.key, false)), WriteOutcome::recorded);
      EXPECT_EQ(keysSentTo(kind.path), (std::vector<std::string>{first, first}));
      EXPECT_EQ(recordsAt(kind.path), 1u);
      // Lost, then edited: nothing is sent before a read back.
      const std::size_t sent = server.requestsTo(kind.path).size();
      WriteKey edited{kind.name};
      transport->losesNext = 1;
      EXPECT_EQ(attempt(send(edited.attempt(json{{"edited", false}}).key, false)), WriteOutcome::unknown);
      edited.settle(WriteOutcome::unknown);
      EXPECT_TRUE(edited.attempt(json{{"edited", true}}).readBackFirst);
      EXPECT_EQ(server.requestsTo(kind.path).size(), sent + 1);
    }
    {
      // Refused, then corrected: a new key, and the corrected one is the only record.
      records.clear();
      WriteKey key{kind.name};
      const std::string first = key.attempt(json{{"edited", false}}).key;
      refuseNext = true;
      EXPECT_EQ(attempt(send(first, false)), WriteOutcome::notRecorded);
      key.settle(WriteOutcome::notRecorded);
      const std::string corrected = key.attempt(json{{"edited", true}}).key;
      EXPECT_NE(corrected, first);
      EXPECT_EQ(attempt(send(corrected, true)), WriteOutcome::recorded);
      EXPECT_EQ(recordsAt(kind.path), 1u);
    }
  }
}

TEST_F(WriteKeysTest, ADecisionPressedAgainAfterALostAnswerIsTakenOnce) {
  SalonRepository salon;
  TenantRepository platform;
  const std::vector<DecisionKind> kinds{
      {"pay run submitted", "/api/staff/pay-runs/8/submit/", [this]() -> async::Task<void> { co_await payroll.submit(8); }},
      {"pay run approved", "/api/staff/pay-runs/8/approve/", [this]() -> async::Task<void> { co_await payroll.approve(8); }},
      {"pay run marked paid", "/api/staff/pay-runs/8/mark_paid/",
       [this]() -> async::Task<void> { co_await payroll.markPaid(8, "", Date(2027y / January / 31), "bank", ""); }},
      {"advance approved", "/api/staff/salary-advances/5/approve/",
       [this]() -> async::Task<void> { co_await payroll.approveAdvance(5); }},
      {"leave approved", "/api/staff/leave-requests/6/approve/",
       [this]() -> async::Task<void> { co_await staff.approveLeaveRequest(6); }},
      {"wage entry submitted", "/api/staff/wage-entries/7/submit/",
       [this]() -> async::Task<void> { co_await staff.submitWageEntry(7); }},
      {"stage started", "/api/production/work-orders/12/stages/31/start/",
       [this]() -> async::Task<void> { co_await factory.stage(12, 31, false); }},
      {"stage done", "/api/production/work-orders/12/stages/31/done/",
       [this]() -> async::Task<void> { co_await factory.stage(12, 31, true); }},
      {"work order cancelled", "/api/production/work-orders/12/cancel/",
       [this]() -> async::Task<void> { co_await factory.cancel(12); }},
      {"variation approved", "/api/verticals/construction/variations/4/approve/",
       [this]() -> async::Task<void> { co_await sites.decideVariation(4, true); }},
      {"salon appointment advanced", "/api/verticals/salon/appointments/3/advance/",
       [&salon]() -> async::Task<void> { co_await salon.advanceAppointment(3); }},
      {"platform announcement", "/api/tenants/platform-announcements/",
       [&platform]() -> async::Task<void> { co_await platform.publishPlatformAnnouncement("Upkeep", "Sunday 02:00"); }},
  };
  for (const DecisionKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    transport->losesNext = 1;
    EXPECT_EQ(attempt(kind.send), WriteOutcome::unknown);
    EXPECT_EQ(attempt(kind.send), WriteOutcome::recorded);
    const std::vector<std::string> keys = keysSentTo(kind.path);
    EXPECT_EQ(keys.size(), 2u);
    if (keys.size() != 2) continue;
    EXPECT_FALSE(keys[0].empty());
    EXPECT_EQ(keys[1], keys[0]);
    EXPECT_EQ(recordsAt(kind.path), 1u);
    // Answered: the next press is a decision of its own.
    EXPECT_EQ(attempt(kind.send), WriteOutcome::recorded);
    EXPECT_NE(keysSentTo(kind.path).back(), keys[0]);
  }
}

}  // namespace
