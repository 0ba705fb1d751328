// The idempotency keys of the writes of staff, payroll, workflows, access control, the business's settings,
// the restaurant, the hotel and its events, production and processing, construction, the salon, purchasing's
// quotes and messages, the customer's and the supplier's portals and the console, against the loopback server:
// a server that keeps one record per key (as the real one does) and a line that loses answers. For every
// write kind, the way its form holds its key (a `WriteKey` for a create, the shared key of a decision):
// - an answer lost, then the same content sent again: one record, both attempts under one key;
// - an answer lost, then the content edited: the form reads back first, nothing more is sent;
// - a refusal, then a corrected save: a new key, one record;
// - a decision whose answer was lost, pressed again: one decision (the repository's shared key of it, or the
//   key its screen holds for it);
// - a delete whose answer was lost, pressed again: under the first press's key, answered as the first was
//   rather than "not found".

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "contracts/contract_fixture.hpp"
#include "core/utils/write_key.hpp"
#include "data/repositories/auth_repository.hpp"
#include "data/repositories/crm_segmentation_repository.hpp"
#include "data/repositories/customer_repository.hpp"
#include "data/repositories/documents_repository.hpp"
#include "data/repositories/modules/accounting_repository.hpp"
#include "data/repositories/modules/agri_repository.hpp"
#include "data/repositories/modules/assets_repository.hpp"
#include "data/repositories/modules/bakery_repository.hpp"
#include "data/repositories/modules/construction_repository.hpp"
#include "data/repositories/modules/follow_ups_repository.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "data/repositories/modules/manufacturing_repository.hpp"
#include "data/repositories/modules/online_store_repository.hpp"
#include "data/repositories/modules/payroll_repository.hpp"
#include "data/repositories/modules/production_repository.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/repositories/modules/restaurant_repository.hpp"
#include "data/repositories/modules/restaurant_service_repository.hpp"
#include "data/repositories/modules/rfq_repository.hpp"
#include "data/repositories/modules/self_service_repository.hpp"
#include "data/repositories/modules/staff_repository.hpp"
#include "data/repositories/modules/supplier_bills_repository.hpp"
#include "data/repositories/mra_stock_repository.hpp"
#include "data/repositories/modules/website_requests_repository.hpp"
#include "data/repositories/notification_repository.hpp"
#include "data/repositories/order_repository.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/repositories/rbac_repository.hpp"
#include "data/repositories/sales_operations_repository.hpp"
#include "data/repositories/shop_setup_repository.hpp"
#include "data/repositories/tenant_repository.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/repositories/workflow_repository.hpp"
#include "data/services/image_upload_service.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/write_outcome.hpp"
#include "net/multipart.hpp"
#include "screens/verticals/salon/salon_screen.hpp"
#include "support/losing_transport.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono;

// The fixture plays a server that files each write under its path and idempotency key, and puts a
// transport in front of it that can drop an answer after the server has done its work. Tests
// describe writes as `CreateKind` or `DecisionKind` entries, send them through `attempt`, and then
// compare two views: `keysSentTo` for what went out and `recordsAt` for what was kept. One record
// with two equal keys means a retry was recognised; two records mean two separate writes. The
// switches below (`refuseNext`, `answerStatus`, `answerAlso`, `answersWithoutRecord`) decide how
// the next writes are answered.
class WriteKeysTest : public contract::ContractTest {
 protected:
  // The body runs after all members are initialised, so the script it installs can use the lock,
  // the switches and the record map from its first request on. The script captures `this` and
  // works on the fixture's own state, which lets a test change the server's behaviour between two
  // attempts.
  WriteKeysTest() {
    // Shared decisions are kept outside the fixture. A key left by an earlier test for the same
    // decision would be taken for that of a pending retry, so each test starts with none.
    SharedDecision::reset();
    // One record per path and key, as the server keeps them; a refusal records nothing.
    script([this](const httplib::Request& request) -> std::optional<contract::Answer> {
      // Reads are left to the replies set with `answer`. Returning before anything else also keeps
      // a read that a repository makes around its write from using up `refuseNext` or
      // `answersWithoutRecord`, or from being filed as a record.
      if (request.method == "GET") return std::nullopt;
      // Requests are handled by the server while the test's own thread looks at the records, so
      // both sides take this lock around the map.
      std::lock_guard lock(stateLock);
      // The refusal comes before the record map is touched, and it clears itself. The refused
      // write therefore leaves no record, and the next write, on whatever path, is handled
      // normally.
      if (refuseNext) {
        refuseNext = false;
        return contract::Answer{400, {{"detail", "Check the entries."}}};
      }
      // Deletes need their own branch because a record can go once only, whereas the other methods
      // below accept a new key on the same path as a new record.
      if (request.method == "DELETE") {
        // A record is deleted once: a delete sent again under its key is answered as the first was, any
        // other finds nothing.
        auto& deleted = records[request.path];
        const std::string key = request.get_header_value("X-Idempotency-Key");
        // Traced with two keys: the first delete, under K, finds the map empty and is answered
        // with success; K again is found in the map and gets the same success; a delete under L
        // finds the map filled but not with L and falls through to the 404. A second delete
        // without a key gets the 404 too, since an empty key is never matched.
        if (deleted.empty() || (!key.empty() && deleted.count(key))) {
          // A delete without a key is filed under a stand-by name so that the map is no longer
          // empty afterwards, and later deletes see that the record has gone. For a repeated key
          // `try_emplace` changes nothing.
          deleted.try_emplace(key.empty() ? "unkeyed" : key, 1);
          json body{{"id", 1}};
          // The extra fields of the kind under test are merged in last, so they win over the plain
          // body where a name occurs in both.
          body.update(answerAlso);
          return contract::Answer{answerStatus, std::move(body)};
        }
        return contract::Answer{404, {{"detail", "Not found."}}};
      }
      // Records are filed by path and not by method, so a POST and a PATCH to one path would share
      // a map. `operator[]` creates the map on the first write to a path.
      auto& kept = records[request.path];
      // The id is worked out from the size before the insertion: the first key on a path gets 100,
      // the second 101. A key already present keeps its entry, and `record` then points at the old
      // id, which is how a retry gets the first answer back. Writes without the header share the
      // empty key and would look like one retried write, which is why the tests also check that
      // keys are not empty.
      const auto [record, added] = kept.try_emplace(request.get_header_value("X-Idempotency-Key"), 100 + static_cast<int>(kept.size()));
      // The write has been recorded by now, and that order matters: the test of answers without a
      // record needs a server that took the write but says nothing useful about it. The reply is a
      // 200 with an empty list, and the counter drops by one for each write answered so.
      if (answersWithoutRecord > 0) {
        --answersWithoutRecord;
        return contract::Answer{200, json::array()};
      }
      // One body serves many repositories: an id, a status and a success flag. A kind whose
      // repository looks for something more supplies it through `answerAlso`.
      json body{{"id", record->second}, {"status", "approved"}, {"success", true}};
      body.update(answerAlso);
      return contract::Answer{answerStatus, std::move(body)};
    });
  }

  // The records the server holds at `path`.
  std::size_t recordsAt(const std::string& path) {
    // The count is the number of different keys under which writes were taken, not the number of
    // requests. Looking up a path that had no write creates an empty entry and gives 0, which is
    // why this method is not const.
    std::lock_guard lock(stateLock);
    return records[path].size();
  }
  // The key header of each write sent to `path`, in order (a read back of the same path is no write).
  std::vector<std::string> keysSentTo(const std::string& path) const {
    // The list comes from the server's log of requests, so it includes attempts that were refused
    // and attempts whose answer was lost. A write without the header adds an empty string instead
    // of being left out, so the count of keys equals the count of writes sent.
    std::vector<std::string> keys;
    for (const auto& request : server.requestsTo(path)) {
      if (request.method != "GET") keys.push_back(request.header("X-Idempotency-Key"));
    }
    return keys;
  }
  // One attempt: what became of it, as its form settles it.
  WriteOutcome attempt(const std::function<async::Task<void>()>& send) {
    // Both the call that creates the task and the wait for it are inside the `try`, so a failure
    // thrown at either point is classified. The outcome is then the one a form would act on:
    // `unknown` keeps its key, `notRecorded` means the server refused. Returning normally counts
    // as recorded.
    try {
      loop.await(send());
    } catch (...) {
      // The exception is passed on as a pointer, so its type is kept for `writeOutcomeOf` to look
      // at.
      return writeOutcomeOf(std::current_exception());
    }
    return WriteOutcome::recorded;
  }

  // Shared between the fixture and `ApiService`: a test sets `losesNext` on this object and the
  // service's next request is affected by it.
  std::shared_ptr<testsupport::LosingTransport> transport = std::make_shared<testsupport::LosingTransport>();
  // An initialiser used for its effect; the value itself carries nothing. Members are initialised
  // in the order they are declared, so this runs after `transport` exists and before the
  // repositories below are built, and they start with the test's transport and the loopback
  // address in place. Moving it below them, or above `transport`, would break that order.
  bool transportInUse = [this] {
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(server.url());
    return true;
  }();
  std::mutex stateLock;
  // Used up by the next write on any path, so a test sets it directly before the attempt it wants
  // refused.
  bool refuseNext = false;
  int answerStatus = 201;                    // what a write is answered with
  json answerAlso = json::object();          // and what its answer holds besides the record's id
  int answersWithoutRecord = 0;              // the next writes recorded and answered 200 with a list
  std::map<std::string, std::map<std::string, int>> records;  // path → key → record id

  // These repositories are members and not locals because the send functions from `createKinds`
  // and `uploadKinds` capture `this` and are called after those methods have returned.
  StaffRepository staff;
  PayrollRepository payroll;
  SelfServiceRepository self;
  WorkflowRepository workflows;
  ManufacturingRepository factory;
  ConstructionRepository sites;
  FollowUpsRepository followUps;
  HospitalityRepository hotel;
  WarehouseRepository warehouse;
  PurchasesRepository purchases;
  RfqRepository quotes;
  CustomerRepository customers;
  SupplierBillsRepository bills;
  POSSessionRepository tills;
  OrderRepository sales;
  TenantRepository settings;

  // The elaborated names `struct CreateKind` and `struct DecisionKind` declare both types in the
  // enclosing namespace, where they are defined after the class. That is enough for a declaration;
  // the method bodies follow once the types are complete.
  std::vector<struct CreateKind> createKinds();
  std::vector<struct DecisionKind> uploadKinds(const std::string& bytes);
  // Sends `kind` with its answer lost, then again: the second is answered, both went under one key. The keys
  // sent.
  std::vector<std::string> pressedAgainAfterALostAnswer(const struct DecisionKind& kind);

  // A file on disk (the product image is sent from there), removed with the test.
  std::filesystem::path imageFile(const std::string& name, const std::string& bytes) {
    // Creating a folder that already exists is no error, so several files can be made in one test.
    // Calling this again with the same name replaces the file's contents, which the uploads rely
    // on: each press writes the file afresh.
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / name;
    // Binary mode keeps the zero byte and the line ends of the sample data as they are. The stream
    // is a temporary, so the file is flushed and closed at the end of this statement, before the
    // path is handed to a repository that reads it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The name joins the run's random seed and this object's address, so that fixtures alive at the
  // same time do not write into one folder. The folder itself is made by `imageFile` when a test
  // first needs a file.
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("write-keys-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                  "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  ~WriteKeysTest() override {
    // The overload with an error code reports instead of throwing, since an exception leaving a
    // destructor would end the whole run. For the tests that wrote no file there is nothing to
    // remove, and that is no error either.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

// A create of one kind: its path and its send of the first or the edited content under a key.
struct CreateKind {
  // Used twice: as the trace that tells which kind failed inside the loop, and as the name its
  // `WriteKey` is created with.
  const char* name;
  std::string path;
  // The key is passed in because a create's key belongs to the form. The flag chooses between two
  // contents for the same path, so one function can play the first save, its retry and the
  // corrected save.
  std::function<async::Task<void>(std::string key, bool edited)> send;
  bool bodyCarriesKey = false;  // "client_key" in the body, equal to the header
  // Set to what the repository takes for success at this path. With another status the second
  // attempt could fail for a reason that has nothing to do with keys.
  int status = 201;             // the status the server answers it with
  nlohmann::json answer = nlohmann::json::object();  // what the answer holds besides the record's id
};

// A decision of one kind: its path and its send (the repository takes the decision's key).
struct DecisionKind {
  const char* name;
  std::string path;
  // Unlike a create, the function takes no key and no content flag. Calling it twice is the same
  // button pressed twice, and any link between the two requests has to come from what the function
  // calls.
  std::function<async::Task<void>()> send;
  int status = 201;                        // the status the server answers it with
  nlohmann::json answer = nlohmann::json::object();  // what the answer holds besides the record's id
};

// Line 41 of check 7 split off to seat 1, answered with the new check.
DecisionKind checkSplit(RestaurantServiceRepository& service) {
  // Two tests use this kind. The service is captured by reference, so the caller's repository must
  // outlive the returned entry; in both tests it is a local declared before the list.
  return {"check split", "/api/verticals/restaurant/checks/7/split/",
          [&service]() -> async::Task<void> {
            // The lists are built inside the coroutine because they are moved into the call. Built
            // outside, they would be empty on the second press, and that press would then differ
            // from the first in content.
            std::vector<std::int64_t> lines{41};
            std::vector<int> seats{1};
            co_await service.split(7, std::move(lines), std::move(seats));
          },
          201, {{"new_check", {{"id", 12}}}}};
}

// The path must not have had another write in the same test: the check is for exactly two keys
// over the whole log, and a list with one path entered twice would find three or four. This is the
// step shared by the decisions, the deposit moves and the deletes.
std::vector<std::string> WriteKeysTest::pressedAgainAfterALostAnswer(const DecisionKind& kind) {
  answerStatus = kind.status;
  answerAlso = kind.answer;
  // Armed for one request, so the first press reaches the server and loses its answer while the
  // second gets through. The first is then expected to be `unknown`, neither a success nor a
  // refusal.
  transport->losesNext = 1;
  EXPECT_EQ(attempt(kind.send), WriteOutcome::unknown);
  EXPECT_EQ(attempt(kind.send), WriteOutcome::recorded);
  const std::vector<std::string> keys = keysSentTo(kind.path);
  // The checks here do not stop the method, because the stopping kind of assertion needs a
  // function that returns nothing. The size is therefore tested again before the keys are indexed.
  EXPECT_EQ(keys.size(), 2u);
  if (keys.size() == 2) {
    // Two empty keys would be equal as well, so equality alone would accept a repository that
    // sends no key at all.
    EXPECT_FALSE(keys[0].empty());
    EXPECT_EQ(keys[1], keys[0]);
  }
  return keys;
}

// Each entry gives a name, a path, a send and, where the defaults do not fit, three more values:
// whether the body carries the key, the success status and extra answer fields. In a send,
// `edited` changes the content, as a user would who goes back to the form. Paths must differ
// between entries, because the test compares the full list of keys sent to a path.
std::vector<CreateKind> WriteKeysTest::createKinds() {
  // Captured by copy in the sends that need it, as this local is gone by the time they run.
  const Date day = Date(2027y / January / 11);
  return {
      {"leave request", "/api/staff/leave-requests/",
       [this, day](std::string key, bool edited) -> async::Task<void> {
         // One date serves as first and last day, for a request of 1 day. Only the reason differs
         // between the two versions, so even a change of wording counts as edited content.
         co_await staff.createLeaveRequest(4, "annual", day, day, 1, edited ? "Wedding" : "Family", std::move(key));
       }},
      {"pay run", "/api/staff/pay-runs/",
       [this, day](std::string key, bool edited) -> async::Task<void> {
         co_await payroll.createPayRun("monthly", edited ? "January B" : "January", day, day, day, std::nullopt, std::move(key));
       }},
      {"salary advance", "/api/staff/salary-advances/",
       [this, day](std::string key, bool edited) -> async::Task<void> {
         co_await payroll.createAdvance(4, "advance", edited ? 600 : 500, 1, "Rent", false, day, "cash", "", std::move(key));
       }},
      {"my leave", "/api/staff/me/leave/",
       [this, day](std::string key, bool edited) -> async::Task<void> {
         co_await self.requestLeave("annual", day, day, edited ? "Exam" : "Rest", std::move(key));
       }},
      {"my advance asked for", "/api/staff/me/money/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await self.requestMoney("advance", 1, "Rent", edited ? 600 : 500, std::move(key));
       }},
      {"my clock", "/api/staff/me/clock/",
       [this](std::string key, bool edited) -> async::Task<void> { co_await self.clock(edited ? "break_start" : "in", std::move(key)); },
       false, 200},
      {"workflow definition", "/api/workflows/definitions/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json payload{{"name", edited ? "Two approvals" : "One approval"}, {"workflow_type", "expense"}};
         co_await workflows.createDefinition(std::move(payload), std::move(key));
       }},
      {"workflow comment", "/api/workflows/instances/w-1/comment/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await workflows.addComment("w-1", edited ? "Checked twice" : "Checked", false, std::move(key));
       }},
      {"work order", "/api/production/work-orders/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await factory.createWorkOrder(7, edited ? 6 : 5, std::nullopt, "normal", "", std::move(key));
       }},
      {"time booked on a work order", "/api/production/work-orders/12/labour/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await factory.logLabour(12, edited ? 2 : 9, std::nullopt, 4, std::nullopt, "Amos", std::move(key));
       }},
      {"work order finished", "/api/production/work-orders/12/finish/",
       [this](std::string key, bool edited) -> async::Task<void> {
         // Material 31 is passed with its quantity, 2.5 at first and 3.0 when edited. The list is
         // built here and moved, so each attempt sends a full one.
         std::vector<std::pair<std::int64_t, double>> used{{31, edited ? 3.0 : 2.5}};
         co_await factory.finish(12, std::move(used), "", 10, 0, std::move(key));
       }},
      {"site cost", "/api/verticals/construction/projects/3/costs/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json cost{{"description", "Sand"}, {"amount", edited ? "120.00" : "100.00"}};
         co_await sites.recordCost(3, std::move(cost), std::move(key));
       }},
      {"follow-up logged", "/api/tenants/follow-ups/log/",
       [this](std::string key, bool edited) -> async::Task<void> {
         FollowUpContact contact{.tenant = 9, .channel = "call", .outcome = "reached", .contact = "0999",
                                 .notes = edited ? "Call back" : "Fine", .message = ""};
         co_await followUps.log(contact, std::move(key));
       }},
      {"department", "/api/staff/departments/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json body{{"name", edited ? "Kitchen" : "Bar"}};
         co_await staff.createDepartment(std::move(body), std::move(key));
       }},
      {"position", "/api/staff/positions/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json body{{"title", edited ? "Chef" : "Cook"}};
         co_await staff.createPosition(std::move(body), std::move(key));
       }},
      {"clock-in", "/api/staff/attendance/clock_in/",
       [this](std::string key, bool edited) -> async::Task<void> { co_await staff.clockIn(edited ? "Late bus" : "", 4, std::move(key)); }},
      {"clock-out", "/api/staff/attendance/clock_out/",
       [this](std::string key, bool edited) -> async::Task<void> { co_await staff.clockOut(edited ? 12 : 11, std::move(key)); },
       false, 200},
      {"shift", "/api/staff/scheduled-shifts/",
       [this, day](std::string key, bool edited) -> async::Task<void> {
         co_await staff.createShift(4, day, "08:00", edited ? "17:00" : "16:00", std::nullopt, "", std::move(key));
       }},
      {"wage entry", "/api/staff/wage-entries/",
       [this, day](std::string key, bool edited) -> async::Task<void> {
         // The edit raises the quantity from 10 to 12 at a rate of 2, an amount that would be paid
         // twice if the retry were filed as a second entry.
         WageEntryInput entry{.staffId = 4, .workDate = day, .wageType = "piece", .quantity = edited ? 12.0 : 10.0, .rate = 2};
         co_await staff.createWageEntry(std::move(entry), std::move(key));
       }},
      {"commissions paid", "/api/staff/commissions/mark_paid/",
       [this](std::string key, bool edited) -> async::Task<void> {
         std::vector<std::int64_t> ids{1};
         co_await staff.markCommissionsPaid(std::move(ids), edited ? "bank" : "cash", "", "", std::move(key));
       }},
      {"wage entries paid", "/api/staff/wage-entries/mark_paid/",
       [this](std::string key, bool edited) -> async::Task<void> {
         std::vector<std::int64_t> ids{1};
         co_await staff.markWageEntriesPaid(std::move(ids), edited ? "bank" : "cash", "", "", std::move(key));
       }},
      {"workflow transition", "/api/workflows/instances/w-1/transition/",
       [this](std::string key, bool edited) -> async::Task<void> {
         // The edit turns an approval into a rejection on the same path. Here a key that was kept
         // for the changed content would have the server answer the rejection with the result of
         // the approval.
         co_await workflows.transition("w-1", edited ? "reject" : "approve", "Checked", std::move(key));
       },
       false, 200},
      {"workflow escalated", "/api/workflows/instances/w-1/escalate/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await workflows.escalate("w-1", edited ? "Overdue" : "Stuck", std::nullopt, std::move(key));
       },
       false, 200},
      {"workflow delegated", "/api/workflows/instances/w-1/delegate/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await workflows.delegate("w-1", edited ? 5 : 4, "On leave", std::move(key));
       },
       false, 200},
      {"budget line", "/api/verticals/construction/projects/3/budget/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json body{{"category", "materials"}, {"amount", edited ? "900.00" : "800.00"}};
         co_await sites.addBudget(3, std::move(body), std::move(key));
       }},
      {"project", "/api/verticals/construction/projects/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json project{{"name", edited ? "Clinic wing" : "Clinic"}};
         // No id is given, so the project is created at the collection's path; the same method
         // saves an existing project when it has one.
         co_await sites.saveProject(std::nullopt, std::move(project), std::move(key));
       }},
      {"materials to site", "/api/verticals/construction/projects/3/materials/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await sites.moveMaterials(3, false, 21, edited ? 12 : 10, "Foundations", std::move(key));
       }},
      {"wage sheet", "/api/verticals/construction/projects/3/wage-sheets/",
       [this, day](std::string key, bool edited) -> async::Task<void> {
         // The sheet starts on 11 January and ends on the 16th, or on the 17th when edited: six
         // days against seven, counting both ends.
         const Date lastDay = edited ? Date(2027y / January / 17) : Date(2027y / January / 16);
         co_await sites.createWageSheet(3, day, lastDay, std::move(key));
       }},
      {"certificate drafted", "/api/verticals/construction/projects/3/certificates/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await sites.draftCertificate(3, edited ? "retention" : "interim", std::nullopt, std::move(key));
       }},
      {"certificate payment", "/api/verticals/construction/certificates/2/payments/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await sites.recordPayment(2, edited ? 1200 : 1000, "bank", "TT-1", std::move(key));
       }},
      {"variation", "/api/verticals/construction/projects/3/variations/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json body{{"description", edited ? "Extra wall" : "Wall"}};
         co_await sites.createVariation(3, std::move(body), std::move(key));
       }},
      {"wage sheet paid", "/api/verticals/construction/wage-sheets/6/pay/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await sites.payWageSheet(6, edited ? "bank" : "cash", std::move(key));
       }},
      {"booking", "/api/verticals/hospitality/stays/",
       [this, day](std::string key, bool edited) -> async::Task<void> {
         // The dates go as text in the body, a stay of one night from 11 to 12 January 2027. The
         // edit touches the guest's name alone.
         json booking{{"guest_name", edited ? "Ann Banda" : "Ann"}, {"arrival", "2027-01-11"}, {"departure", "2027-01-12"}};
         co_await hotel.book(std::move(booking), std::move(key));
       }},
      {"stay changed", "/api/verticals/hospitality/stays/9/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json body{{"adults", edited ? 3 : 2}};
         co_await hotel.change(9, std::move(body), std::move(key));
       }},
      {"room charge", "/api/verticals/hospitality/stays/9/charge/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await hotel.addCharge(9, "Minibar", 1, edited ? 12 : 10, std::move(key));
       }},
      {"stay payment", "/api/verticals/hospitality/stays/9/payment/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await hotel.takePayment(9, edited ? 60 : 50, "cash", "Cash", "", std::move(key));
       }},
      {"stay refund", "/api/verticals/hospitality/stays/9/refund/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await hotel.refund(9, edited ? 20 : 15, "cash", "Cash", std::move(key));
       }},
      {"stay discount", "/api/verticals/hospitality/stays/9/discount/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await hotel.discount(9, edited ? 8 : 5, "Regular guest", std::move(key));
       }},
      {"stay moved", "/api/verticals/hospitality/stays/9/move/",
       [this](std::string key, bool edited) -> async::Task<void> { co_await hotel.move(9, edited ? 4 : 3, std::move(key)); }},
      {"stay cancelled", "/api/verticals/hospitality/stays/9/cancel/",
       [this](std::string key, bool edited) -> async::Task<void> {
         // The flag itself is the argument here, so the first version passes false and the edited
         // one true; the reason stays the same. The event's cancellation further down does
         // likewise.
         co_await hotel.cancel(9, edited, "Plans changed", std::move(key));
       }},
      {"folio line voided", "/api/verticals/hospitality/stays/9/lines/4/void/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await hotel.voidLine(9, 4, edited ? "Charged twice" : "Wrong room", std::move(key));
       }},
      {"night audit", "/api/verticals/hospitality/night-audits/run/",
       [this, day](std::string key, bool edited) -> async::Task<void> {
         // The edit moves the audited day from 11 to 12 January. The date is the whole content of
         // this write, so nothing else could tell the two apart.
         const Date audited = edited ? Date(2027y / January / 12) : day;
         co_await hotel.runNightAudit(audited, std::move(key));
       }},
      {"event", "/api/verticals/hospitality/events/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json body{{"title", edited ? "Wedding lunch" : "Wedding"}};
         co_await hotel.createEvent(std::move(body), std::move(key));
       }},
      {"event changed", "/api/verticals/hospitality/events/5/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json body{{"attendees", edited ? 90 : 80}};
         co_await hotel.updateEvent(5, std::move(body), std::move(key));
       }},
      {"event status", "/api/verticals/hospitality/events/5/status/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await hotel.setEventStatus(5, edited ? "confirmed" : "tentative", std::move(key));
       }},
      {"event item", "/api/verticals/hospitality/events/5/items/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json body{{"description", "Cake"}, {"quantity", edited ? 2 : 1}};
         co_await hotel.saveEventItem(5, std::move(body), std::nullopt, std::move(key));
       }},
      {"event payment", "/api/verticals/hospitality/events/5/payment/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await hotel.eventPayment(5, edited ? 300 : 250, "cash", "Cash", "", std::move(key));
       }},
      {"event refund", "/api/verticals/hospitality/events/5/refund/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await hotel.eventRefund(5, edited ? 40 : 30, "cash", std::move(key));
       }},
      {"event cancelled", "/api/verticals/hospitality/events/5/cancel/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await hotel.cancelEvent(5, edited, "Postponed", std::move(key));
       }},
      {"event completed", "/api/verticals/hospitality/events/5/complete/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await hotel.completeEvent(5, edited ? 75 : 70, std::move(key));
       }},
      // The till's forms: a register, and the count a session is closed with.
      {"register", "/api/pos-sessions/registers/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json body{{"name", edited ? "Till 2" : "Till 1"}};
         co_await tills.createRegister(std::move(body), std::move(key));
       }},
      {"register changed", "/api/pos-sessions/registers/3/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json body{{"name", edited ? "Front till" : "Till 1"}};
         co_await tills.updateRegister(3, std::move(body), std::move(key));
       }, false, 200},
      {"session closed with its count", "/api/pos-sessions/sessions/12/close/",
       [this](std::string key, bool edited) -> async::Task<void> {
         // The first count is 60 without a note; the edited one is 65 with a note. The argument
         // order is note, session, count, key, and the 12 is the session in the path.
         co_await tills.closeSession(edited ? "Recounted" : "", 12, edited ? 65 : 60, std::move(key));
       }, false, 200},
      {"warehouse", "/api/warehouse/warehouses/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json body{{"name", edited ? "Back store" : "Store"}, {"code", "ST"}};
         co_await warehouse.createWarehouse(std::move(body), std::move(key));
       }},
      {"warehouse changed", "/api/warehouse/warehouses/4/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json body{{"name", edited ? "Back store" : "Store"}};
         co_await warehouse.updateWarehouse(4, std::move(body), std::move(key));
       },
       false, 200},
      {"stock take", "/api/warehouse/stock-takes/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json body{{"warehouse_id", 3}, {"take_type", "full"}, {"notes", edited ? "Year end" : ""}};
         co_await warehouse.createStockTake(std::move(body), std::move(key));
       }},
      {"pack sizes", "/api/products/5/pack-sizes/",
       [](std::string key, bool edited) -> async::Task<void> {
         // The repository is made inside the send, so this function captures nothing. It works
         // because repositories reach the server through the shared `ApiService`, which the
         // fixture has already pointed at the loopback server.
         ProductRepository products;
         ProductPackSize pack;
         pack.unitId = 3;
         pack.quantity = edited ? 12.0 : 10.0;
         std::vector<ProductPackSize> packs{pack};
         co_await products.savePackSizes(5, std::move(packs), std::move(key));
       },
       false, 200},
      {"category", "/api/products/categories/",
       [](std::string key, bool edited) -> async::Task<void> {
         ProductRepository products;
         json body{{"name", edited ? "Cold drinks" : "Drinks"}};
         co_await products.createCategory(std::move(body), std::move(key));
       }},
      {"category changed", "/api/products/categories/9/",
       [](std::string key, bool edited) -> async::Task<void> {
         ProductRepository products;
         json body{{"name", edited ? "Cold drinks" : "Drinks"}};
         co_await products.updateCategory(9, std::move(body), std::move(key));
       },
       false, 200},
      {"referral", "/api/customers/customer-referrals/",
       [](std::string key, bool edited) -> async::Task<void> {
         CrmSegmentationRepository crm;
         json body{{"referrer", 4}, {"referred_email", edited ? "bo@example.com" : "ann@example.com"}};
         co_await crm.createReferral(std::move(body), std::move(key));
       }},
      {"customer segment", "/api/customers/customer-segments/",
       [](std::string key, bool edited) -> async::Task<void> {
         CrmSegmentationRepository crm;
         json body{{"name", "Big spenders"}, {"min_spent", edited ? "900" : "500"}};
         co_await crm.saveSegment(std::move(body), std::nullopt, std::move(key));
       }},
      {"customer group", "/api/customers/customer-groups/",
       [](std::string key, bool edited) -> async::Task<void> {
         CrmSegmentationRepository crm;
         json body{{"name", edited ? "VIP club" : "VIP"}, {"description", ""}};
         co_await crm.saveGroup(std::move(body), std::nullopt, std::move(key));
       }},
      {"customer group renamed", "/api/customers/customer-groups/3/",
       [](std::string key, bool edited) -> async::Task<void> {
         CrmSegmentationRepository crm;
         json body{{"name", edited ? "VIP club" : "VIP"}, {"description", ""}};
         // The id 3 sends this save to the group's own path, answered with 200, whereas the entry
         // above passes no id and creates a group. The content is identical in both, so the path
         // is what separates them.
         co_await crm.saveGroup(std::move(body), 3, std::move(key));
       },
       false, 200},
      {"business", "/api/auth/create-tenant/",
       [](std::string key, bool edited) -> async::Task<void> {
         AuthRepository auth;
         json fields{{"business_name", edited ? "Blue Lodge" : "Blue Inn"}, {"business_type", "hotel"}};
         co_await auth.createTenant(std::move(fields), std::move(key));
       },
       false, 201, {{"success", true}}},
      {"shop settings", "/api/tenant-config/online-store/",
       [](std::string key, bool edited) -> async::Task<void> {
         OnlineStoreRepository shop;
         json body{{"is_enabled", true}, {"delivery_fee", edited ? "1500.00" : "1250.50"}};
         co_await shop.saveSettings(std::move(body), std::move(key));
       },
       false, 200},
      {"document design", "/api/tenant-config/document-templates/invoice/",
       [](std::string key, bool edited) -> async::Task<void> {
         DocumentsRepository documents;
         json settings{{"accent", edited ? "#222" : "#111"}};
         co_await documents.saveTemplate("invoice", std::move(settings), std::move(key));
       },
       false, 200},
      {"quotation reviewed", "/api/orders/quotations/11/",
       [](std::string key, bool edited) -> async::Task<void> {
         SalesOperationsRepository sales;
         json body{{"notes", edited ? "Call first" : "Deliver"}, {"discount", 0}};
         co_await sales.updateQuotation(11, std::move(body), std::move(key));
       },
       false, 200},
      {"invoice draft edited", "/api/orders/invoices/5/edit-draft/",
       [](std::string key, bool edited) -> async::Task<void> {
         SalesOperationsRepository sales;
         // This send puts the key into the body itself. The body takes its copy of `key` here,
         // before the key is moved into the call on the next line; the other way round the field
         // would be filled from a moved-from string. The entry sets `bodyCarriesKey`, so the test
         // compares the field with the header.
         json body{{"notes", edited ? "Call first" : "Deliver"}, {"issue", false}, {"client_key", key}};
         co_await sales.updateDirectInvoiceDraft(5, std::move(body), std::move(key));
       },
       true, 200},
      {"profile", "/api/auth/profile/",
       [](std::string key, bool edited) -> async::Task<void> {
         AuthRepository auth;
         json fields{{"name", edited ? "Ann Banda" : "Ann"}};
         co_await auth.updateProfile(std::move(fields), std::nullopt, std::move(key));
       },
       false, 200, {{"email", "ann@example.com"}}},
      {"processing run", "/api/warehouse/processing-runs/",
       [this](std::string key, bool edited) -> async::Task<void> {
         // This entry is also marked as carrying its key in the body, yet nothing here writes one:
         // the repository adds "client_key" from the key it is given, and the two must agree.
         ProcessingStart start{.name = edited ? "Maize drying B" : "Maize drying", .sourceWarehouseId = 1, .outputWarehouseId = 2};
         co_await warehouse.startProcessingRun(start, std::move(key));
       },
       true},
      {"supplier's order confirmed", "/api/purchases/suppliers/me/purchase_orders/7/confirm/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await purchases.confirmMyPurchaseOrder(7, edited ? "2027-01-20" : "2027-01-18", std::nullopt, std::move(key));
       }},
      {"supplier's order rejected", "/api/purchases/suppliers/me/purchase_orders/7/reject/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await purchases.rejectMyPurchaseOrder(7, edited ? "Out of stock" : "Price changed", std::move(key));
       }},
      {"order confirmed for the supplier", "/api/purchases/purchase-orders/7/confirm/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await purchases.confirmPurchaseOrder(7, edited ? "2027-01-20" : "2027-01-18", std::nullopt, std::move(key));
       }},
      {"order rejected for the supplier", "/api/purchases/purchase-orders/7/reject/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await purchases.rejectPurchaseOrder(7, edited ? "Out of stock" : "Price changed", std::move(key));
       }},
      {"quote recorded for a supplier", "/api/purchases/quotations/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json body{{"rfq", 4}, {"supplier_id", 2}, {"notes", edited ? "Valid a month" : "Valid a week"}};
         co_await quotes.recordQuotation(std::move(body), std::move(key));
       }},
      {"supplier's quote sent", "/api/purchases/suppliers/me/quotations/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json body{{"rfq", 4}, {"notes", edited ? "Valid a month" : "Valid a week"}};
         co_await quotes.submitMyQuotation(std::move(body), std::move(key));
       }},
      {"order made from a quote", "/api/purchases/quotations/3/convert_to_po/",
       [this](std::string key, bool edited) -> async::Task<void> {
         const Date delivery = edited ? Date(2027y / January / 20) : Date(2027y / January / 18);
         // Both maps are empty, so the order is made from the quote with no line matched to a
         // product and no new product described. The delivery date is what the edit changes.
         std::map<std::int64_t, std::int64_t> lines;
         std::map<std::int64_t, RfqRepository::NewProduct> products;
         co_await quotes.convertToPurchaseOrder(3, delivery, std::move(lines), std::move(products), std::move(key));
       }},
      {"message to the request's suppliers", "/api/purchases/rfqs/4/messages/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await quotes.sendMessage(4, edited ? "Prices by Friday, please" : "Prices by Friday", true, std::nullopt, std::move(key));
       }},
      {"supplier's message on a request", "/api/purchases/suppliers/me/rfqs/4/messages/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await quotes.sendMyMessage(4, edited ? "Sent, with the freight" : "Sent", std::move(key));
       }},
      {"customer's return request", "/api/customers/customers/me/returns/",
       [this](std::string key, bool edited) -> async::Task<void> {
         // One returned line, item 31, with quantity 1 or 2. The outer braces make an array
         // holding one object.
         json items = json::array({{{"order_item_id", 31}, {"quantity", edited ? 2 : 1}}});
         co_await customers.submitCurrentCustomerReturnRequest(std::move(items), std::nullopt, 12, "Damaged", std::move(key));
       }},
      {"customer's quotation accepted", "/api/customers/customers/me/quotations/3/accept/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await customers.acceptCurrentCustomerQuotation(3, edited ? "PO-2" : "PO-1", std::move(key));
       },
       false, 200},
      {"customer's quotation rejected", "/api/customers/customers/me/quotations/3/reject/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await customers.rejectCurrentCustomerQuotation(3, edited ? "Too dear" : "Too late", std::nullopt, std::move(key));
       },
       false, 200},
      {"processing run finished", "/api/warehouse/processing-runs/5/finish/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json body{{"notes", edited ? "Wet" : "Dry"}};
         co_await warehouse.finishProcessingRun(5, std::move(body), std::move(key));
       }},
      {"processing run cancelled", "/api/warehouse/processing-runs/5/cancel/",
       [this](std::string key, bool edited) -> async::Task<void> {
         co_await warehouse.cancelProcessingRun(5, edited ? "Mould" : "Rain", std::move(key));
       }},
      // The business's settings: each dialog holds the key of its save.
      {"branch", "/api/tenant-config/stores/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json body{{"name", edited ? "North Gate" : "North"}, {"code", "NORTH"}};
         co_await settings.createStore(std::move(body), std::move(key));
       }},
      {"branch changed", "/api/tenant-config/stores/3/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json body{{"name", edited ? "North Gate" : "North"}};
         co_await settings.updateStore(3, std::move(body), std::move(key));
       },
       false, 200},
      {"tax profile", "/api/tenant-config/tax-rates/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json body{{"name", "VAT"}, {"rate", edited ? 16.5 : 16}};
         co_await settings.createTaxRate(std::move(body), std::move(key));
       }},
      {"payment method", "/api/tenant-config/payment-methods/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json body{{"name", edited ? "Card" : "Cash"}, {"method_type", "cash"}};
         co_await settings.createPaymentMethod(std::move(body), std::move(key));
       }},
      {"integration", "/api/tenant-config/integrations/",
       [this](std::string key, bool edited) -> async::Task<void> {
         // The edit switches the integration off: `!edited` is true the first time and false
         // afterwards.
         json body{{"provider_key", "mra_eis"}, {"is_enabled", !edited}};
         co_await settings.createIntegration(std::move(body), std::move(key));
       }},
      {"integration changed", "/api/tenant-config/integrations/3/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json body{{"is_enabled", !edited}};
         co_await settings.updateIntegration(3, std::move(body), std::move(key));
       },
       false, 200},
      {"currency", "/api/tenant-config/currencies/",
       [this](std::string key, bool edited) -> async::Task<void> {
         json body{{"currency_code", edited ? "ZMW" : "ZAR"}};
         co_await settings.createCurrency(std::move(body), std::move(key));
       }},
      // Forms that send a file: the key the form holds goes on the multipart upload.
      {"expense claim with its receipt", "/api/staff/me/claims/",
       [this, day](std::string key, bool edited) -> async::Task<void> {
         // The description, amount and date are the same in both versions and the receipt's bytes
         // differ, so the edit is in the file alone.
         ClaimReceipt receipt{.bytes = edited ? "slip two" : "slip one", .fileName = "slip.png"};
         co_await self.submitClaim("Taxi", 12, day, "Airport", std::move(receipt), std::move(key));
       }},
      {"supplier bill with its scan", "/api/purchases/invoices/",
       [this](std::string key, bool edited) -> async::Task<void> {
         // `ordered_json` keeps the fields in the order they are written here, where plain `json`
         // would sort them by name. The scan and its file name travel beside the fields, not in
         // them.
         nlohmann::ordered_json fields{{"supplier", 3}, {"invoice_number", edited ? "INV-8" : "INV-7"}};
         co_await bills.createInvoice(std::move(fields), std::string("%PDF scan"), std::string("bill.pdf"), std::move(key));
       }},
  };
}

// For each kind the form's part is played by a `WriteKey`: `attempt` gives the key for some
// content, `settle` tells it how the attempt ended. Three stories are run one after the other, a
// retry, an edit after a lost answer and a correction after a refusal. The content given to
// `WriteKey` is a small object with the flag, since all it needs is something that is equal or
// different.
TEST_F(WriteKeysTest, ACreateWhoseAnswerWasLostIsOneRecordHoweverItGoesOn) {
  for (const CreateKind& kind : createKinds()) {
    SCOPED_TRACE(kind.name);
    // Both are set again for each kind, so that neither the status nor the extra fields of the
    // kind before remain.
    answerStatus = kind.status;
    answerAlso = kind.answer;
    // Wraps a send into the function without arguments that `attempt` takes. The key is captured
    // by copy because it is handed on by value; the kind is captured by reference, which holds as
    // long as the loop is at this entry.
    auto send = [&kind](std::string key, bool edited) { return [&kind, key, edited] { return kind.send(key, edited); }; };
    {
      // Lost, then the same content again: the first attempt's key, one record.
      records.clear();
      // A new `WriteKey` for each story, as a form newly opened would have. Reusing the one from
      // the story before would carry its state into this one.
      WriteKey key{kind.name};
      const std::string first = key.attempt(json{{"edited", false}}).key;
      transport->losesNext = 1;
      EXPECT_EQ(attempt(send(first, false)), WriteOutcome::unknown);
      // Settling as `unknown` is what makes the object keep its key. The attempt after it is then
      // judged by its content: equal content gets the same key, different content is told to read
      // back.
      key.settle(WriteOutcome::unknown);
      const WriteKey::Attempt again = key.attempt(json{{"edited", false}});
      // Stops the test here if it fails: sending again would be pointless for content that the
      // form was told to look up first.
      ASSERT_FALSE(again.readBackFirst);
      EXPECT_EQ(attempt(send(again.key, false)), WriteOutcome::recorded);
      // Comparing the whole list checks three things at once: that both attempts reached the
      // server, that they had one key and that nothing else was written to this path.
      EXPECT_EQ(keysSentTo(kind.path), (std::vector<std::string>{first, first}));
      EXPECT_EQ(recordsAt(kind.path), 1u);
      if (kind.bodyCarriesKey) {
        // Goes through both attempts, the one with the lost answer included. `value` gives an
        // empty text when the field is missing, so a body without it fails against a header that
        // is filled.
        for (const auto& request : server.requestsTo(kind.path)) {
          EXPECT_EQ(json::parse(request.body).value("client_key", ""), request.header("X-Idempotency-Key"));
        }
      }
      // Lost, then edited: nothing is sent before a read back.
      const std::size_t sent = server.requestsTo(kind.path).size();
      WriteKey edited{kind.name};
      transport->losesNext = 1;
      // A fresh form gets a key of its own, so the server files this as another record. That does
      // not matter here, as this story counts requests and the records are cleared before the next
      // one.
      EXPECT_EQ(attempt(send(edited.attempt(json{{"edited", false}}).key, false)), WriteOutcome::unknown);
      edited.settle(WriteOutcome::unknown);
      // Asking for an attempt with edited content sends nothing by itself; it returns the advice
      // to read back. A form that ignored it could record both the original and the edited
      // version.
      EXPECT_TRUE(edited.attempt(json{{"edited", true}}).readBackFirst);
      // With two requests in the log before, exactly three are expected now: the lost one was
      // added and the edit added none.
      EXPECT_EQ(server.requestsTo(kind.path).size(), sent + 1);
    }
    {
      // Refused, then corrected: a new key, and the corrected one is the only record.
      records.clear();
      WriteKey key{kind.name};
      const std::string first = key.attempt(json{{"edited", false}}).key;
      // Set after the key is made and directly before the attempt. The server answers 400 and
      // files nothing, so the form knows that the write did not happen and the key may be given
      // up.
      refuseNext = true;
      EXPECT_EQ(attempt(send(first, false)), WriteOutcome::notRecorded);
      key.settle(WriteOutcome::notRecorded);
      const std::string corrected = key.attempt(json{{"edited", true}}).key;
      // A new key is needed because the corrected content is another write. Some servers keep the
      // answer to a key, a refusal included, and the old key could bring the old refusal back.
      EXPECT_NE(corrected, first);
      EXPECT_EQ(attempt(send(corrected, true)), WriteOutcome::recorded);
      // The refused attempt left nothing and the map was cleared at the start of this story, so
      // the single record is the corrected one.
      EXPECT_EQ(recordsAt(kind.path), 1u);
    }
  }
}

// The uploads (photos, the logo, a library file) and the push device's registration: decisions named by
// their content, each sending `bytes` as its file.
std::vector<DecisionKind> WriteKeysTest::uploadKinds(const std::string& bytes) {
  // The bytes are a parameter so that a test can build the same list twice with different files
  // and compare the entries pair by pair. The sends capture the bytes by copy, since the caller
  // may pass a temporary. File names and ids are fixed, which leaves the contents as the one thing
  // that differs between two such lists.
  return {
      {"room photo", "/api/verticals/hospitality/room-types/3/",
       [this, bytes]() -> async::Task<void> { co_await hotel.uploadRoomPhoto(3, bytes, "room.png"); }, 200},
      {"room gallery", "/api/verticals/hospitality/room-types/3/gallery/",
       [this, bytes]() -> async::Task<void> {
         std::vector<HotelPhotoFile> files{HotelPhotoFile{.bytes = bytes, .fileName = "a.png"}};
         co_await hotel.addRoomPhotos(3, std::move(files));
       }},
      {"venue photo", "/api/verticals/hospitality/venues/3/",
       [this, bytes]() -> async::Task<void> { co_await hotel.uploadVenuePhoto(3, bytes, "hall.png"); }, 200},
      {"project photo", "/api/verticals/construction/projects/3/",
       [this, bytes]() -> async::Task<void> { co_await sites.uploadProjectPhoto(3, bytes, "site.jpg"); }, 200},
      {"business logo", "/api/tenant-config/branding/1/",
       [bytes]() -> async::Task<void> {
         TenantRepository platform;
         // The form is moved into the call, so it is built anew for each press. Two presses
         // therefore send two separately built forms with equal contents, and the repository must
         // still find one key for them.
         net::Multipart form;
         form.field("business_name", "Acme");
         form.fileBytes("logo", "logo.png", bytes, "image/png");
         co_await platform.updateTenantBranding(std::move(form));
       }, 200},
      // Sent from a file on disk, named by the time of the press.
      {"product image", "/api/products/image-upload/product/7/",
       [this, bytes]() -> async::Task<void> {
         ImageUploadService images(ApiService::instance());
         // The file is written again at the same path on each press. The path is thus equal for
         // two different pictures, and a key based on it would take the second picture for a retry
         // of the first.
         std::string file = imageFile("shelf.png", bytes).string();
         co_await images.uploadProductImage(7, std::move(file));
       }, 201, {{"url", "/media/products/shelf.png"}}},
      {"library file", "/api/tenant-config/document-library/",
       [bytes]() -> async::Task<void> {
         DocumentsRepository documents;
         DocumentsRepository::Upload upload{.bytes = bytes, .category = "contract", .fileName = "lease.pdf", .title = "Lease"};
         co_await documents.uploadDocument(std::move(upload));
       }},
      {"library file's new version", "/api/tenant-config/document-library/11/replace/",
       [bytes]() -> async::Task<void> {
         DocumentsRepository documents;
         co_await documents.replaceDocument(11, bytes, "lease.pdf");
       }},
      {"bank statement", "/api/accounting/bank-statement-lines/import/",
       [bytes]() -> async::Task<void> {
         AccountingRepository accounting;
         // The bytes need not be a statement: the scripted server answers by path and key and does
         // not read the file. The answer has "imported", which the repository's result is read
         // from.
         co_await accounting.importBankStatement(4, bytes, "may.csv");
       },
       201, {{"imported", 1}}},
      // Sent from a file on disk.
      {"profile picture", "/api/auth/profile/",
       [this, bytes]() -> async::Task<void> {
         AuthRepository auth;
         json fields{{"name", "Ann Banda"}};
         // The picture is given as a path on disk. In `createKinds` the same profile save passes
         // no picture and has its key from the form; here no key is passed and the press must be
         // recognised by the repository.
         std::optional<std::string> picture = imageFile("me.jpg", bytes).string();
         co_await auth.updateProfile(std::move(fields), std::move(picture));
       }, 200, {{"email", "ann@example.com"}}},
  };
}

TEST_F(WriteKeysTest, ADecisionPressedAgainAfterALostAnswerIsTakenOnce) {
  // These repositories are locals captured by reference in the sends, so they are declared ahead
  // of the lists and live until the test ends. Together with the fixture's members they cover the
  // modules whose decisions are pressed below.
  SalonRepository salon;
  TenantRepository platform;
  RestaurantRepository floor;
  RestaurantServiceRepository service;
  RbacRepository access;
  NotificationRepository notices;
  ShopSetupRepository setup;
  ProductionRepository kitchen;
  BakeryRepository bakery;
  AgriRepository farm;
  TableReservation reservation{.table = 2, .guestName = "Ann", .partySize = 2};
  const RestaurantRepository::TableFields table{.capacity = 4, .name = "Window", .number = "1", .section = "Main"};
  // In this list no send is given a key, so two presses share one only if the repository holds it.
  // Each entry is pressed three times in the loop further down: lost, answered, and once more as a
  // new decision. A path may appear once across this list, the till's list and the uploads.
  const std::vector<DecisionKind> decisions{
      {"pay run submitted", "/api/staff/pay-runs/8/submit/", [this]() -> async::Task<void> { co_await payroll.submit(8); }},
      {"pay run approved", "/api/staff/pay-runs/8/approve/", [this]() -> async::Task<void> { co_await payroll.approve(8); }},
      {"pay run marked paid", "/api/staff/pay-runs/8/mark_paid/",
       [this]() -> async::Task<void> { co_await payroll.markPaid(8, "", Date(2027y / January / 31), "bank", ""); }},
      {"advance approved", "/api/staff/salary-advances/5/approve/",
       [this]() -> async::Task<void> { co_await payroll.approveAdvance(5); }},
      {"leave approved", "/api/staff/leave-requests/6/approve/",
       [this]() -> async::Task<void> { co_await staff.approveLeaveRequest(6); }},
      {"leave rejected", "/api/staff/leave-requests/6/reject/",
       [this]() -> async::Task<void> { co_await staff.rejectLeaveRequest(6, "Busy week"); }},
      {"leave cancelled", "/api/staff/leave-requests/6/cancel/",
       [this]() -> async::Task<void> { co_await staff.cancelLeaveRequest(6, "Plans changed"); }},
      {"attendance approved", "/api/staff/attendance/approve/",
       [this]() -> async::Task<void> {
         // Built on each press because the call takes the list over. The repeated press has equal
         // ids but a different vector, so the decision must be recognised by its contents.
         std::vector<std::int64_t> ids{1, 2};
         co_await staff.approveAttendance(std::move(ids));
       }},
      {"commissions approved", "/api/staff/commissions/approve/",
       [this]() -> async::Task<void> {
         std::vector<std::int64_t> ids{1};
         co_await staff.approveCommissions(std::move(ids));
       }},
      {"wage entries approved", "/api/staff/wage-entries/approve/",
       [this]() -> async::Task<void> {
         std::vector<std::int64_t> ids{1};
         co_await staff.approveWageEntries(std::move(ids));
       }},
      {"staff status", "/api/staff/staff/4/update_status/",
       [this]() -> async::Task<void> { co_await staff.updateStaffStatus(4, "suspended", ""); }},
      {"staff record", "/api/staff/staff/4/",
       [this]() -> async::Task<void> {
         // A record changed in place is answered with 200, hence the status at the end of this
         // entry; the steps above that leave it out are answered with the default 201.
         json changes{{"phone", "0999"}};
         co_await staff.updateStaff(4, std::move(changes));
       }, 200},
      {"invitation sent again", "/api/staff/staff/invitations/3/resend/",
       [this]() -> async::Task<void> { co_await staff.resendStaffInvitation(3); }, 200},
      {"pay run back to draft", "/api/staff/pay-runs/8/return_to_draft/",
       [this]() -> async::Task<void> { co_await payroll.returnToDraft(8); }},
      {"pay run cancelled", "/api/staff/pay-runs/8/cancel/", [this]() -> async::Task<void> { co_await payroll.cancel(8); }},
      {"pay run computed again", "/api/staff/pay-runs/8/recompute/",
       [this]() -> async::Task<void> { co_await payroll.recompute(8); }},
      {"staff added to a pay run", "/api/staff/pay-runs/8/add_staff/",
       [this]() -> async::Task<void> {
         std::vector<std::int64_t> ids{4};
         co_await payroll.addStaff(8, std::move(ids));
       }},
      {"advance rejected", "/api/staff/salary-advances/5/reject/",
       [this]() -> async::Task<void> { co_await payroll.rejectAdvance(5, "Too soon"); }},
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
       [&salon]() -> async::Task<void> { co_await salon.advanceAppointment(3, "scheduled"); }},
      // The employee's own requests and the workflows' definitions.
      {"my leave cancelled", "/api/staff/me/leave/6/cancel/", [this]() -> async::Task<void> { co_await self.cancelLeave(6); }, 200},
      {"my claim cancelled", "/api/staff/me/claims/6/cancel/", [this]() -> async::Task<void> { co_await self.cancelClaim(6); }, 200},
      {"my request withdrawn", "/api/staff/me/money/5/withdraw/",
       [this]() -> async::Task<void> { co_await self.withdrawMoney(5); }, 200},
      {"my emergency contact", "/api/staff/me/",
       [this]() -> async::Task<void> { co_await self.updateEmergencyContact("Ben Banda", "0999"); }, 200},
      {"workflow definition changed", "/api/workflows/definitions/3/",
       [this]() -> async::Task<void> {
         json payload{{"name", "Two approvals"}};
         co_await workflows.updateDefinition(3, std::move(payload));
       }, 200},
      {"workflow definitions set up", "/api/workflows/definitions/initialize/",
       [this]() -> async::Task<void> { co_await workflows.initializeDefinitions(false, std::string("expense")); }, 200},
      {"platform announcement", "/api/tenants/platform-announcements/",
       [&platform]() -> async::Task<void> { co_await platform.publishPlatformAnnouncement("Upkeep", "Sunday 02:00"); }},
      // The restaurant's floor, checks, kitchen and set-up.
      {"reservation", "/api/verticals/restaurant/reservations/",
       [&]() -> async::Task<void> { co_await floor.createReservation(reservation); }},
      {"reservation confirmed", "/api/verticals/restaurant/reservations/4/confirm/",
       [&]() -> async::Task<void> { co_await floor.confirmReservation(4); }},
      {"reservation seated", "/api/verticals/restaurant/reservations/4/seat/",
       [&]() -> async::Task<void> { co_await floor.seatReservation(4); }},
      {"reservation cancelled", "/api/verticals/restaurant/reservations/4/cancel/",
       [&]() -> async::Task<void> { co_await floor.cancelReservation(4); }},
      {"table", "/api/verticals/restaurant/tables/", [&]() -> async::Task<void> { co_await floor.createTable(table); }},
      {"table changed", "/api/verticals/restaurant/tables/2/",
       [&]() -> async::Task<void> { co_await floor.updateTable(2, table); }, 200},
      {"table being cleaned", "/api/verticals/restaurant/tables/2/mark_cleaning/",
       [&]() -> async::Task<void> { co_await floor.markTableCleaning(2); }},
      {"table free", "/api/verticals/restaurant/tables/2/mark_available/",
       [&]() -> async::Task<void> { co_await floor.markTableAvailable(2); }},
      {"tables arranged", "/api/verticals/restaurant/tables/arrange/",
       [&]() -> async::Task<void> {
         // One table with its section, column and row. As with the other list arguments, the press
         // again brings an equal list in a new object.
         std::vector<RestaurantRepository::TablePlace> places{{.id = 2, .section = "Main", .col = 1, .row = 0}};
         co_await floor.arrangeTables(std::move(places));
       }},
      {"check details", "/api/verticals/restaurant/checks/7/details/",
       [&]() -> async::Task<void> {
         json body{{"guest_count", 3}};
         co_await service.updateDetails(7, std::move(body));
       }, 200},
      {"course fired", "/api/verticals/restaurant/checks/7/fire/",
       [&]() -> async::Task<void> { co_await service.fire(7, 2); }},
      {"check moved to a table", "/api/verticals/restaurant/checks/7/transfer/",
       [&]() -> async::Task<void> { co_await service.transfer(7, 3); }},
      {"checks merged", "/api/verticals/restaurant/checks/7/merge/",
       [&]() -> async::Task<void> { co_await service.merge(7, 8); }},
      checkSplit(service),
      {"check voided", "/api/verticals/restaurant/checks/7/void/",
       [&]() -> async::Task<void> { co_await service.voidCheck(7, "Walked out"); }},
      {"check reopened", "/api/verticals/restaurant/checks/7/reopen/",
       [&]() -> async::Task<void> { co_await service.reopen(7); }},
      {"guest left", "/api/verticals/restaurant/checks/7/guest-left/",
       [&]() -> async::Task<void> { co_await service.guestLeft(7); }},
      {"ticket prep time", "/api/verticals/restaurant/kitchen-orders/5/prep-time/",
       [&]() -> async::Task<void> { co_await service.setTicketPrepTime(5, true, 12, "Busy grill"); }},
      {"restaurant settings", "/api/verticals/restaurant/settings/",
       [&]() -> async::Task<void> {
         json body{{"service_charge_percent", 10}};
         co_await service.saveSettings(std::move(body));
       }, 200},
      {"dining area", "/api/verticals/restaurant/dining-areas/",
       [&]() -> async::Task<void> { co_await service.saveDiningArea(std::nullopt, "Terrace"); }},
      {"kitchen station", "/api/verticals/restaurant/stations/",
       [&]() -> async::Task<void> {
         // The record has no id, so it is created at the collection's path. The modifier group,
         // the room and the rate plan in this list are saved in the same way.
         KitchenStationInfo record{.name = "Grill"};
         co_await service.saveStation(std::move(record));
       }},
      {"modifier group", "/api/verticals/restaurant/modifier-groups/",
       [&]() -> async::Task<void> {
         ModifierGroupInfo record{.name = "Sauces"};
         co_await service.saveModifierGroup(std::move(record));
       }},
      // The hotel's set-up.
      {"floor", "/api/verticals/hospitality/floors/",
       [this]() -> async::Task<void> { co_await hotel.saveFloor(std::nullopt, "First"); }},
      {"room", "/api/verticals/hospitality/rooms/",
       [this]() -> async::Task<void> {
         RoomInfo record{.number = "101", .roomType = 1};
         co_await hotel.saveRoom(std::move(record));
       }},
      {"rate plan", "/api/verticals/hospitality/rate-plans/",
       [this]() -> async::Task<void> {
         RatePlanInfo record{.name = "Bed and breakfast"};
         co_await hotel.saveRatePlan(std::move(record));
       }},
      {"hotel settings", "/api/verticals/hospitality/settings/",
       [this]() -> async::Task<void> {
         json body{{"check_in_time", "14:00"}};
         co_await hotel.saveSettings(std::move(body));
       }, 200},
      // Access control and notifications.
      {"user access", "/api/rbac/user-permissions/4/",
       [&]() -> async::Task<void> {
         // Groups are set and permissions left as `nullopt`, which is not the same as an empty
         // list: one says nothing about permissions, the other names none.
         UserAccessUpdate record{.groupIds = {2}, .permissionIds = std::nullopt};
         co_await access.updateUserAccess(4, std::move(record));
       }, 200},
      {"user invited", "/api/rbac/users/invite/", [&]() -> async::Task<void> { co_await access.inviteUser("ann@example.com"); }},
      {"user created", "/api/rbac/users/create/",
       [&]() -> async::Task<void> { co_await access.createUser("ann@example.com", "Ann", "s3cret-Pass", ""); }},
      {"access defaults", "/api/rbac/initialize/", [&]() -> async::Task<void> { co_await access.initializeDefaults(); }},
      {"access group", "/api/rbac/groups/",
       [&]() -> async::Task<void> {
         std::vector<std::int64_t> permissions{3};
         co_await access.createGroup("Cashiers", "Till", std::move(permissions));
       }},
      {"access group changed", "/api/rbac/groups/2/",
       [&]() -> async::Task<void> {
         std::vector<std::int64_t> permissions{3, 4};
         co_await access.updateGroup(2, "Cashiers", "Till and refunds", std::move(permissions));
       }, 200},
      {"notification read", "/api/notifications/notifications/9/mark_read/",
       [&]() -> async::Task<void> { co_await notices.markRead(9); }},
      {"all notifications read", "/api/notifications/notifications/mark_all_read/",
       [&]() -> async::Task<void> { co_await notices.markAllRead(); }},
      {"stock alerts acknowledged", "/api/notifications/low-stock-alerts/acknowledge/",
       [&]() -> async::Task<void> {
         std::vector<std::int64_t> alerts{1, 2};
         co_await notices.acknowledgeAlerts(std::move(alerts));
       }},
      {"notification preferences", "/api/notifications/preferences/update/",
       [&]() -> async::Task<void> {
         json body{{"sms_enabled", true}};
         co_await notices.updatePreferences(std::move(body));
       }, 200},
      // The business's settings.
      {"business settings", "/api/tenant-config/config/1/",
       [&]() -> async::Task<void> {
         json body{{"business_name", "Acme"}};
         // The call is given no id, and the request is still expected at the path ending in 1.
         co_await platform.updateTenantConfig(std::move(body));
       }, 200},
      {"e-mail sender", "/api/tenant-config/notifications/",
       [&]() -> async::Task<void> {
         json body{{"smtp_host", "mail.example.com"}};
         co_await platform.updateNotificationConfig(std::move(body));
       }, 200},
      {"currency", "/api/tenant-config/currencies/",
       [&]() -> async::Task<void> {
         // The same creates appear in `createKinds` with a key from their dialog. Here the
         // currency, tax rate, branch and payment method are created without one, and the two
         // presses must still agree on a key.
         json body{{"currency_code", "ZAR"}};
         co_await platform.createCurrency(std::move(body));
       }, 200},
      {"default currency", "/api/tenant-config/currencies/ZAR/set_default/",
       [&]() -> async::Task<void> { co_await platform.setDefaultCurrency("ZAR"); }, 200},
      {"tax rate", "/api/tenant-config/tax-rates/",
       [&]() -> async::Task<void> {
         json body{{"name", "VAT"}};
         co_await platform.createTaxRate(std::move(body));
       }, 200},
      {"branch", "/api/tenant-config/stores/",
       [&]() -> async::Task<void> {
         json body{{"name", "North"}};
         co_await platform.createStore(std::move(body));
       }},
      {"payment method", "/api/tenant-config/payment-methods/",
       [&]() -> async::Task<void> {
         json body{{"name", "Card"}};
         co_await platform.createPaymentMethod(std::move(body));
       }},
      {"business module", "/api/tenant-config/business-modules/pos/enable/",
       [&]() -> async::Task<void> { co_await platform.setBusinessModuleEnabled("pos", true); }, 200},
      {"set-up step", "/api/tenant-config/retail-setup/",
       [&]() -> async::Task<void> { co_await setup.act("complete_step", "products"); }, 200},
      // Construction, manufacturing, the kitchen's and the bakery's batches, the farm.
      {"project status", "/api/verticals/construction/projects/3/status/",
       [this]() -> async::Task<void> { co_await sites.setStatus(3, "active"); }},
      {"contractor settings", "/api/verticals/construction/settings/",
       [this]() -> async::Task<void> {
         json body{{"retention_percent", "5"}};
         co_await sites.saveSettings(std::move(body));
       }, 200},
      {"bill item changed", "/api/verticals/construction/boq-items/8/",
       [this]() -> async::Task<void> {
         json body{{"quantity", "12"}};
         co_await sites.updateItem(8, std::move(body));
       }, 200},
      {"wage sheet saved", "/api/verticals/construction/wage-sheets/6/",
       [this]() -> async::Task<void> {
         json body{{"lines", json::array()}};
         co_await sites.saveWageSheet(6, std::move(body));
       }, 200},
      {"certificate certified", "/api/verticals/construction/certificates/2/certify/",
       [this]() -> async::Task<void> { co_await sites.certify(2, "Site engineer"); }},
      {"certificate cancelled", "/api/verticals/construction/certificates/2/cancel/",
       [this]() -> async::Task<void> { co_await sites.cancelCertificate(2); }},
      {"factory settings", "/api/production/manufacturing/settings/",
       [this]() -> async::Task<void> {
         json body{{"auto_reserve", true}};
         co_await factory.saveSettings(std::move(body));
       }, 200},
      {"batch started", "/api/production/batches/4/start/", [&]() -> async::Task<void> { co_await kitchen.startBatch(4); }},
      {"batch cancelled", "/api/production/batches/4/cancel/", [&]() -> async::Task<void> { co_await kitchen.cancelBatch(4); }},
      {"bakery batch started", "/api/verticals/bakery/batches/4/start/",
       [&]() -> async::Task<void> { co_await bakery.startBatch(4); }},
      {"bakery batch completed", "/api/verticals/bakery/batches/4/complete/",
       [&]() -> async::Task<void> { co_await bakery.completeBatch(4, 20); }},
      {"farm settings", "/api/verticals/agribusiness/settings/",
       [&]() -> async::Task<void> {
         json body{{"currency", "MWK"}};
         co_await farm.saveSettings(std::move(body));
       }, 200},
      {"push device for the business", "/api/notifications/preferences/device-token/",
       [&]() -> async::Task<void> { co_await notices.registerPushDevice(false, "tok"); }},
      {"push device for the platform", "/api/tenants/platform-push-device/",
       [&]() -> async::Task<void> { co_await notices.registerPushDevice(true, "tok"); }},
      // The stock take's steps, the unit stock is counted in, and past sales.
      {"stock take started", "/api/warehouse/stock-takes/55/start/",
       [this]() -> async::Task<void> { co_await warehouse.startStockTake(55); }, 200},
      {"stock take completed", "/api/warehouse/stock-takes/55/complete/",
       [this]() -> async::Task<void> {
         json body{{"create_adjustments", true}};
         co_await warehouse.completeStockTake(std::move(body), 55);
       }, 200},
      {"stock take's uncounted set to 0", "/api/warehouse/stock-takes/55/zero_uncounted/",
       [this]() -> async::Task<void> { co_await warehouse.zeroUncountedStockTakeItems(55); }, 200},
      {"stock take's adjustments applied", "/api/warehouse/stock-takes/55/apply-adjustments/",
       [this]() -> async::Task<void> { co_await warehouse.applyStockTakeAdjustments(55); }, 200},
      {"stock unit changed", "/api/products/5/change-stock-unit/",
       []() -> async::Task<void> {
         // The answer for this kind includes the product, because the repository returns the
         // changed product and needs one in the reply.
         ProductRepository products;
         co_await products.changeStockUnit(5, 2, 12);
       }, 200, {{"product", {{"id", 5}, {"name", "Rice"}}}}},
      // The catalogue's one-press writes, and the product import (the same rows again are a retry).
      {"product duplicated", "/api/products/5/duplicate/",
       []() -> async::Task<void> {
         ProductRepository products;
         co_await products.duplicateProduct(5);
       }},
      {"category switched off", "/api/products/categories/9/",
       []() -> async::Task<void> {
         ProductRepository products;
         json body{{"is_active", false}};
         // No key is passed: this is the switch in the list, pressed once, and not the category's
         // form, which saves to the same path with its own key.
         co_await products.updateCategory(9, std::move(body), std::nullopt);
       }, 200},
      {"products imported", "/api/products/bulk_import/",
       []() -> async::Task<void> {
         ProductRepository products;
         // One row is enough, and the answer's counts agree with it: 1 processed, 1 created. Rows
         // equal to these, sent again, must count as the same import.
         json rows = json::array({{{"name", "Rice"}, {"selling_price", "12.50"}}});
         co_await products.bulkImportProducts(std::move(rows));
       }, 200, {{"total_processed", 1}, {"created", 1}}},
      {"referral reward claimed", "/api/customers/customer-referrals/4/claim-reward/",
       []() -> async::Task<void> {
         CrmSegmentationRepository crm;
         co_await crm.claimReferralReward(4);
       }, 200},
      {"segment template added", "/api/customers/customer-segments/",
       []() -> async::Task<void> {
         CrmSegmentationRepository crm;
         json body{{"name", "Lapsed"}, {"days_since_last_order", 90}};
         // Adding a template passes neither id nor key, unlike the segment's form in
         // `createKinds`. A double press here would otherwise give the business two equal
         // segments.
         co_await crm.saveSegment(std::move(body));
       }},
      {"segment saved as a group", "/api/customers/customer-segments/9/save-as-group/",
       []() -> async::Task<void> {
         CrmSegmentationRepository crm;
         co_await crm.saveSegmentAsGroup(9, "Campaign");
       }},
      {"customers added to a group", "/api/customers/customer-groups/3/add-members/",
       []() -> async::Task<void> {
         CrmSegmentationRepository crm;
         std::vector<std::int64_t> customers{7, 8};
         co_await crm.addGroupMembers(3, std::move(customers));
       }, 200},
      {"customer taken out of a group", "/api/customers/customer-groups/3/remove-members/",
       []() -> async::Task<void> {
         CrmSegmentationRepository crm;
         std::vector<std::int64_t> customers{7};
         co_await crm.removeGroupMembers(3, std::move(customers));
       }, 200},
      {"online order moved on", "/api/orders/online-orders/12/stage/",
       []() -> async::Task<void> {
         OnlineStoreRepository shop;
         co_await shop.setStage(12, "done", "card");
       }, 200},
      {"website request marked", "/api/tenant-config/website-enquiries/4/",
       []() -> async::Task<void> {
         WebsiteRequestsRepository requests;
         json body{{"status", "contacted"}, {"staff_notes", "Called"}};
         co_await requests.update(4, std::move(body));
       }, 200},
      {"library file's details", "/api/tenant-config/document-library/4/",
       []() -> async::Task<void> {
         DocumentsRepository documents;
         json changes{{"is_archived", true}};
         co_await documents.updateDocument(4, std::move(changes));
       }, 200},
      {"password changed", "/api/auth/change-password/",
       []() -> async::Task<void> {
         AuthRepository auth;
         co_await auth.changePassword("old secret", "new secret");
       }, 200},
      {"account deleted", "/api/auth/delete-account/",
       []() -> async::Task<void> {
         AuthRepository auth;
         co_await auth.deleteAccount("secret");
       }, 200},
      {"past sales imported", "/api/orders/invoices/import-historical/",
       []() -> async::Task<void> {
         SalesOperationsRepository sales;
         // The row number is part of the row's data. The batch name and the file name are passed
         // beside the rows and are the same on both presses.
         json rows = json::array({{{"row_number", 2}, {"product_name", "Rice"}, {"quantity", 1}}});
         co_await sales.importHistoricalSales(std::move(rows), false, false, std::string("batch-1"), std::string("march.csv"));
       }, 200},
  };
  // The till's and the sales' one-press writes.
  answer("GET", "/api/pos-sessions/registers/3/current_session/", 404, {{"detail", "Not found."}});
  answer("GET", "/api/orders/orders/5/", 200, {{"id", 5}, {"order_number", "S-5"}, {"status", "completed"}});
  // A register's link actions are answered with the register they changed.
  const json kRegisterThree{{"register", {{"id", 3}, {"name", "Front"}}}};
  // Kept apart from the first list because its entries use the register reply defined just above.
  // The entries have the same form and go through the same loop.
  const std::vector<DecisionKind> tillDecisions{
      {"session opened", "/api/pos-sessions/sessions/open/",
       [this]() -> async::Task<void> { co_await tills.openSession(3, 50, "", std::nullopt); }},
      {"session force-closed", "/api/pos-sessions/sessions/12/force-close/",
       [this]() -> async::Task<void> { co_await tills.forceCloseSession(60, "Left open", 12); }, 200},
      {"session close approved", "/api/pos-sessions/sessions/12/approve_close/",
       [this]() -> async::Task<void> { co_await tills.approveClose(12, "Counted twice", 58, 60); }, 200},
      {"session voided", "/api/pos-sessions/sessions/12/void/", [this]() -> async::Task<void> { co_await tills.voidSession(12); }, 200},
      {"fiscal terminal activated", "/api/pos-sessions/registers/3/activate-mra-eis-terminal/",
       [this]() -> async::Task<void> { co_await tills.activateRegisterMraEisTerminal(3, "CODE-1", json::object(), "Front"); }, 200, kRegisterThree},
      {"fiscal terminal disconnected", "/api/pos-sessions/registers/3/disconnect-mra-eis-terminal/",
       [this]() -> async::Task<void> { co_await tills.disconnectRegisterMraEisTerminal(3, true); }, 200, kRegisterThree},
      {"fiscal token refreshed", "/api/pos-sessions/registers/3/refresh-mra-eis-token/",
       [this]() -> async::Task<void> { co_await tills.refreshRegisterMraEisToken(3); }, 200, kRegisterThree},
      {"fiscal configuration synced", "/api/pos-sessions/registers/3/sync-mra-eis-config/",
       [this]() -> async::Task<void> { co_await tills.syncRegisterMraEisConfig(3); }, 200, kRegisterThree},
      {"fiscal receipt cancelled", "/api/pos-sessions/registers/3/mra-eis-cancel-receipt/",
       [this]() -> async::Task<void> { co_await tills.cancelRegisterMraEisReceipt(3, "R-1", "Wrong price", ""); }, 200},
      {"invoice of a sale", "/api/orders/invoices/create_from_order/",
       [this]() -> async::Task<void> { co_await sales.generateInvoice(5); }},
      {"sale completed", "/api/orders/orders/5/update_status/",
       [this]() -> async::Task<void> { co_await sales.updateOrderStatus(5, "completed"); }, 200},
      {"fiscal stock report retried", "/api/warehouse/mra-eis/stock/reports/3/retry/",
       []() -> async::Task<void> {
         MraStockRepository reports;
         co_await reports.retry(3);
       }, 200},
      {"opening stock sent to the fiscal authority", "/api/products/mra-eis-upload-initial-inventory/",
       []() -> async::Task<void> {
         ProductRepository products;
         co_await products.uploadMraEisInitialInventory(3);
       }, 200},
  };
  // A copy, as the first list is const and the till's decisions and the uploads are added to it.
  std::vector<DecisionKind> kinds = decisions;
  kinds.insert(kinds.end(), tillDecisions.begin(), tillDecisions.end());
  // The length is given because the text has a zero byte in it. Built from the pointer alone, the
  // string would end after the first four characters and lose the "one" that tells this file from
  // the other sample. All 8 bytes are the leading byte, P, N, G, the zero and the three letters.
  for (DecisionKind& upload : uploadKinds(std::string("\x89PNG\0one", 8))) kinds.push_back(std::move(upload));
  for (const DecisionKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::vector<std::string> keys = pressedAgainAfterALostAnswer(kind);
    // The helper has already reported the wrong count; going on would index keys that may not
    // exist. The loop carries on with the next kind, so one failure does not hide the rest.
    if (keys.size() != 2) continue;
    // Checked before the third press, which is a new decision and adds a record of its own.
    EXPECT_EQ(recordsAt(kind.path), 1u);
    // Answered: the next press is a decision of its own.
    EXPECT_EQ(attempt(kind.send), WriteOutcome::recorded);
    // The last key in the log is the third press's. A key kept after a success would make the
    // server answer a later, intended press with the old result and do nothing.
    EXPECT_NE(keysSentTo(kind.path).back(), keys[0]);
  }
  // The deposit's money moves need the server and go under their dialog's key: a lost answer leaves the device
  // online, so the press again goes out under that key and is taken once.
  const std::vector<DecisionKind> dialogKeyed{
      {"deposit refunded", "/api/orders/customer-deposits/3/refund/",
       []() -> async::Task<void> {
         SalesOperationsRepository sales;
         co_await sales.refundDeposit(3, "cash", "R1", 15, "refund-1");
       }, 200},
      {"invoice paid from a deposit", "/api/orders/invoices/8/pay-from-deposit/",
       []() -> async::Task<void> {
         SalesOperationsRepository sales;
         co_await sales.payInvoiceFromDeposit(8, 40, "pay-1");
       }, 200},
      {"deposit cancelled", "/api/orders/customer-deposits/3/cancel/",
       []() -> async::Task<void> {
         SalesOperationsRepository sales;
         co_await sales.cancelDeposit(3, "cancel-1");
       }, 200},
  };
  for (const DecisionKind& kind : dialogKeyed) {
    SCOPED_TRACE(kind.name);
    // The helper's keys are used for their count alone here. The record count is then 1 when the
    // server took both presses as one move of money.
    if (pressedAgainAfterALostAnswer(kind).size() == 2) {
      EXPECT_EQ(recordsAt(kind.path), 1u);
    }
  }
}

// A batch's step answered with a success that holds no batch tells nothing of what the server did: it may
// have been taken, and the press again goes under the first press's key, so the server takes it once.
// A step, or a create sent under its decision's key, answered with a success that holds no record: pressed
// again it goes under the same key, and the server holds one.
TEST_F(WriteKeysTest, AWriteAnsweredWithoutItsRecordGoesAgainUnderItsKey) {
  // The first press is not lost on the line in this test. It is answered with a 200 whose body is
  // an empty list, and the repository has to see that this does not prove the write. Treating it
  // as a success would show the user a record that was not returned; treating it as a refusal
  // would give up the key and allow a second record.
  ProductionRepository kitchen;
  BakeryRepository bakery;
  RbacRepository access;
  ProductRepository catalogue;
  RestaurantRepository floor;
  RestaurantServiceRepository service;
  // The list mixes steps on an existing record with creates that are sent without a form's key.
  // Some paths also occur in the test above, which does not disturb the counts, because a new
  // fixture starts with empty records.
  const std::vector<DecisionKind> steps{
      {"invoice of a sale", "/api/orders/invoices/create_from_order/",
       [&]() -> async::Task<void> { co_await sales.generateInvoice(610); }},
      {"access group", "/api/rbac/groups/",
       [&]() -> async::Task<void> {
         std::vector<std::int64_t> rights{3, 4};
         co_await access.createGroup("Tellers", "Till staff", std::move(rights));
       }},
      {"product copy", "/api/products/7/duplicate/",
       [&]() -> async::Task<void> { co_await catalogue.duplicateProduct(7); }},
      {"bank statement", "/api/accounting/bank-statement-lines/import/",
       [&]() -> async::Task<void> {
         AccountingRepository accounting;
         // The file has a heading and one line, in step with the answer's "imported" of 1. The 200
         // with an empty list has no such count, so the first press cannot be read as an import.
         co_await accounting.importBankStatement(4, "date,amount\n2027-01-04,120\n", "may.csv");
       },
       201, {{"imported", 1}}},
      {"reservation", "/api/verticals/restaurant/reservations/",
       [&]() -> async::Task<void> {
         // Made inside the send and moved, so that each press hands over a complete booking. Both
         // presses describe the same guest, table and party.
         TableReservation booking{.table = 2, .guestName = "Ann", .partySize = 2};
         co_await floor.createReservation(std::move(booking));
       }},
      checkSplit(service),
      {"staff department", "/api/staff/departments/",
       [&]() -> async::Task<void> {
         // The form's key is left out here, while `createKinds` passes one for the same create.
         // Without it the repository's own key for the decision has to cover the retry.
         json department{{"name", "Kitchen"}};
         co_await staff.createDepartment(std::move(department));
       }},
      {"asset category", "/api/assets/categories/",
       [&]() -> async::Task<void> {
         AssetsRepository assets;
         json category{{"name", "Vehicles"}};
         co_await assets.createCategory(std::move(category));
       }},
      {"dining table", "/api/verticals/restaurant/tables/",
       [&]() -> async::Task<void> {
         // The name and the section are left at their defaults; the number and the capacity are
         // what this table is given.
         RestaurantRepository::TableFields table{.capacity = 4, .number = "T9"};
         co_await floor.createTable(std::move(table));
       }},
      {"bakery batch started", "/api/verticals/bakery/batches/4/start/", [&]() -> async::Task<void> { co_await bakery.startBatch(4); }},
      {"bakery batch completed", "/api/verticals/bakery/batches/4/complete/",
       [&]() -> async::Task<void> { co_await bakery.completeBatch(4, 22.5); }},
      {"bakery batch cancelled", "/api/verticals/bakery/batches/4/cancel/", [&]() -> async::Task<void> { co_await bakery.cancelBatch(4); }},
      {"kitchen batch started", "/api/production/batches/4/start/", [&]() -> async::Task<void> { co_await kitchen.startBatch(4); }},
      {"kitchen batch cancelled", "/api/production/batches/4/cancel/", [&]() -> async::Task<void> { co_await kitchen.cancelBatch(4); }},
  };
  for (const DecisionKind& step : steps) {
    SCOPED_TRACE(step.name);
    {
      // The switches are set under the lock that the script takes, in a block of their own so that
      // it is free again before the press. Holding it during the attempt would block the server's
      // answer for good.
      std::lock_guard lock(stateLock);
      // Counts for one write, so the first press gets the empty list and the second a full answer
      // with the status and fields set here.
      answersWithoutRecord = 1;
      answerStatus = step.status;
      answerAlso = step.answer;
    }
    // The HTTP status was a success, and the outcome is still `unknown`: what counts is whether
    // the answer holds the record. The next line is the same send, now answered in full.
    EXPECT_EQ(attempt(step.send), WriteOutcome::unknown);
    EXPECT_EQ(attempt(step.send), WriteOutcome::recorded);
    const std::vector<std::string> keys = keysSentTo(step.path);
    // Stops the test if the count is wrong, because the following checks index both keys.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_FALSE(keys[0].empty());
    EXPECT_EQ(keys[0], keys[1]);
    // The server filed the write at the first press, before it gave the empty answer. One record
    // after two presses shows that the second was matched to it.
    EXPECT_EQ(recordsAt(step.path), 1u);
  }
}

// Every step of a salon appointment goes to one path with one body. The confirmation whose answer was lost
// and the client's arrival after it (the list read again shows her confirmed) are two steps under two keys,
// both taken; the confirmation pressed again (the list not read again) is its retry under its first key.
TEST_F(WriteKeysTest, ASalonAppointmentsNextStepIsNoRetryOfTheStepWhoseAnswerWasLost) {
  // The second argument of `advanceAppointment` is the status the screen showed when the button
  // was pressed. It is what separates two steps that are otherwise equal on the wire.
  SalonRepository salon;
  const std::string path = "/api/verticals/salon/appointments/3/advance/";
  auto confirm = [&salon]() -> async::Task<void> { co_await salon.advanceAppointment(3, "scheduled"); };
  auto arrive = [&salon]() -> async::Task<void> { co_await salon.advanceAppointment(3, "confirmed"); };
  answerStatus = 200;
  // Only the first confirmation loses its answer. The arrival goes out while that confirmation is
  // still open, so the repository has to hold two decisions for one appointment at the same time.
  transport->losesNext = 1;
  EXPECT_EQ(attempt(confirm), WriteOutcome::unknown);
  EXPECT_EQ(attempt(arrive), WriteOutcome::recorded);
  // The screen still shows "scheduled" for this press, so it repeats the first step. The arrival
  // in between must not have cleared or replaced the key kept for it.
  EXPECT_EQ(attempt(confirm), WriteOutcome::recorded);
  const std::vector<std::string> keys = keysSentTo(path);
  // The expected order of keys is A, B, A: the confirmation, the arrival and the confirmation
  // again. Two different keys on the path make the two records checked at the end.
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_NE(keys[1], keys[0]) << "the arrival went under the lost confirmation's key";
  EXPECT_EQ(keys[2], keys[0]);
  EXPECT_EQ(recordsAt(path), 2u);
}

// A console decision refused and pressed again is a retry of that decision (its key, one record once the
// server takes it); one answered with a success other than the one it expects fails with its own text, and
// the next press is a decision of its own.
TEST_F(WriteKeysTest, AConsoleDecisionKeepsItsKeyAfterARefusalOnlyUntilItIsAnswered) {
  TenantRepository platform;
  const std::string path = "/api/tenants/7/remove_domain/";
  // The tenant and the domain are both arguments, and the tenant is in the path. The second half
  // of the test uses another tenant with the same domain name, to show that the two removals do
  // not share a key.
  auto removeDomain = [&platform]() -> async::Task<void> { co_await platform.removeDomainFromTenant("7", "shop.example"); };
  // The first press is refused with a 400, so nothing is filed. A create's form would take a new
  // key after this; the decision keeps the one it has.
  refuseNext = true;
  EXPECT_EQ(attempt(removeDomain), WriteOutcome::notRecorded);
  // This removal expects a 200, and the fixture's default is 201, so the status has to be set
  // before the press that should succeed.
  answerStatus = 200;
  EXPECT_EQ(attempt(removeDomain), WriteOutcome::recorded);
  std::vector<std::string> keys = keysSentTo(path);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_FALSE(keys[0].empty());
  EXPECT_EQ(keys[1], keys[0]);
  // The refusal left no record, so the one that is there came from the second press.
  EXPECT_EQ(recordsAt(path), 1u);

  // Another business's removal answered with a success other than the one expected: it fails with its
  // own text, and the next press is a decision of its own (this server answers a second removal of one
  // record, under another key, with a 404).
  const std::string other = "/api/tenants/8/remove_domain/";
  auto removeOther = [&platform]() -> async::Task<void> { co_await platform.removeDomainFromTenant("8", "shop.example"); };
  // Set to a success that this call does not accept. The server files the removal, but the
  // repository reports a failure.
  answerStatus = 201;
  // Awaited directly and not through `attempt`, because the test needs the text of the exception
  // and `attempt` gives back an outcome alone.
  try {
    loop.await(removeOther());
    // Reached when no exception was thrown; without it the test would pass if the repository took
    // the 201.
    ADD_FAILURE() << "an answer of 201 where 200 is expected was taken";
  } catch (const ApiException& failure) {
    EXPECT_STREQ(failure.what(), "Failed to remove domain");
  }
  answerStatus = 200;
  // The outcome is left unchecked, since the server answers this press with its "not found". What
  // matters is the key the press was sent under, read from the log below.
  attempt(removeOther);
  const std::vector<std::string> otherKeys = keysSentTo(other);
  ASSERT_EQ(otherKeys.size(), 2u);
  EXPECT_NE(otherKeys[0], keys[0]);
  // An answer, even one reported as a failure, ended the first decision, so the press after it has
  // a new key. Compare the refusal above, after which the key was kept.
  EXPECT_NE(otherKeys[1], otherKeys[0]);
}

// Decisions whose screen holds the key (a check-out, a no-show, an event moved to the guest's account): the
// repository sends the key it is given, and the screen's `DecisionKeys` keeps it for every press.
TEST_F(WriteKeysTest, ADecisionWhoseScreenHoldsItsKeyIsTakenOnce) {
  // Unlike `DecisionKind`, the send here takes a key, so the test has to play the screen that
  // holds it.
  struct KeyedDecision {
    const char* name;
    std::string path;
    std::function<async::Task<void>(std::string key)> send;
  };
  const std::vector<KeyedDecision> kinds{
      {"check-out", "/api/verticals/hospitality/stays/9/check-out/",
       [this](std::string key) -> async::Task<void> { co_await hotel.checkOut(9, std::move(key)); }},
      {"no-show", "/api/verticals/hospitality/stays/9/no-show/",
       [this](std::string key) -> async::Task<void> { co_await hotel.noShow(9, std::move(key)); }},
      {"event to the guest's account", "/api/verticals/hospitality/events/5/to-account/",
       [this](std::string key) -> async::Task<void> { co_await hotel.eventToAccount(5, std::move(key)); }},
      {"quote accepted", "/api/purchases/quotations/3/select/",
       [this](std::string key) -> async::Task<void> { co_await quotes.selectQuotation(3, std::move(key)); }},
  };
  // The counter goes into the text of each key made, so two made keys cannot be equal. If two
  // presses show the same key, it was kept and not made again.
  int made = 0;
  DecisionKeys keys{[&made](const std::string& decision) { return decision + "-" + std::to_string(++made); }};
  for (const auto& [name, path, send] : kinds) {
    SCOPED_TRACE(name);
    // The name of the kind serves as the name of the decision, so one `DecisionKeys` holds the
    // keys of all four without mixing them.
    const std::string first = keys.attempt(name);
    transport->losesNext = 1;
    EXPECT_EQ(attempt([&] { return send(first); }), WriteOutcome::unknown);
    // The screen reports how the press ended. After `unknown` the key stays, and asking again for
    // the same decision gives it back, as the next lines check before anything is sent.
    keys.settle(name, WriteOutcome::unknown);
    const std::string again = keys.attempt(name);
    EXPECT_EQ(again, first);
    EXPECT_EQ(attempt([&] { return send(again); }), WriteOutcome::recorded);
    keys.settle(name, WriteOutcome::recorded);
    EXPECT_EQ(keysSentTo(path), (std::vector<std::string>{first, first}));
    EXPECT_EQ(recordsAt(path), 1u);
    // Once settled as recorded, the decision is over. Asking for its key again makes a new one, so
    // a later press would be taken as a decision in its own right.
    EXPECT_NE(keys.attempt(name), first);
  }
}

// The purchasing state actions take the key their page's decisions hold: one that failed on the server's
// side after it was recorded (a gateway's 5xx) and is pressed again goes under the first press's key, and the
// server keeps one record of it; once answered, the next press is a decision of its own.
TEST_F(WriteKeysTest, APurchasingStateActionPressedAgainIsTakenOnce) {
  // `type` is the kind of purchasing record, which chooses the family of keys, and `name` is the
  // label in a failure's trace. Orders, suppliers and supplier bills are covered.
  struct StateAction {
    const char* name;
    const char* type;
    std::string path;
    std::function<async::Task<void>(std::string key)> send;
  };
  const std::vector<StateAction> actions{
      {"order submitted", "purchase_order", "/api/purchases/purchase-orders/7/submit/",
       [this](std::string key) -> async::Task<void> { co_await purchases.submitPurchaseOrder(7, std::move(key)); }},
      {"order approved", "purchase_order", "/api/purchases/purchase-orders/7/approve/",
       [this](std::string key) -> async::Task<void> { co_await purchases.approvePurchaseOrder(7, std::move(key)); }},
      {"order sent", "purchase_order", "/api/purchases/purchase-orders/7/send_order/",
       [this](std::string key) -> async::Task<void> { co_await purchases.sendPurchaseOrder(7, std::move(key)); }},
      {"order cancelled", "purchase_order", "/api/purchases/purchase-orders/7/update_status/",
       [this](std::string key) -> async::Task<void> { co_await purchases.updatePurchaseOrderStatus(7, "cancelled", std::move(key)); }},
      {"supplier activated", "supplier", "/api/purchases/suppliers/7/activate/",
       [this](std::string key) -> async::Task<void> { co_await purchases.activateSupplier(7, std::move(key)); }},
      {"supplier deactivated", "supplier", "/api/purchases/suppliers/7/deactivate/",
       [this](std::string key) -> async::Task<void> { co_await purchases.deactivateSupplier(7, std::move(key)); }},
      {"bill disputed", "supplier_invoice", "/api/purchases/invoices/7/update_status/",
       [this](std::string key) -> async::Task<void> { co_await purchases.updateSupplierInvoiceStatus(7, "disputed", std::move(key)); }},
  };
  for (const auto& [name, type, path, send] : actions) {
    SCOPED_TRACE(name);
    // Taken from the repository, so the test uses the same way of making keys as the pages. It is
    // new for each action, which matters because all of them ask for the decision "7".
    DecisionKeys keys = PurchasesRepository::decisionKeys(type);
    const std::string first = keys.attempt("7");
    // `rfind` with position 0 looks for the text at the start alone, so a result of 0 means
    // "begins with". For a supplier the key has to begin with "purchase_supplier_". The key is
    // printed when it does not.
    EXPECT_EQ(first.rfind(std::string("purchase_") + type + "_", 0), 0u) << first;
    // The script files the write before it answers, so a 502 here stands for a write that was made
    // although its answer says it failed. No answer is lost on the line in this test.
    answerStatus = 502;
    // Kept in a variable because the same outcome is checked and then given to `settle`, as the
    // page would do. A 5xx has to come out as `unknown`; taken for a refusal, it would cost the
    // decision its key.
    const WriteOutcome failed = attempt([&] { return send(first); });
    EXPECT_EQ(failed, WriteOutcome::unknown);
    keys.settle("7", failed);
    const std::string again = keys.attempt("7");
    EXPECT_EQ(again, first);
    answerStatus = 200;
    EXPECT_EQ(attempt([&] { return send(again); }), WriteOutcome::recorded);
    keys.settle("7", WriteOutcome::recorded);
    EXPECT_EQ(keysSentTo(path), (std::vector<std::string>{first, first}));
    // Both presses had an answer from the server, the first a 502 and the second a 200, and they
    // share the record made by the first.
    EXPECT_EQ(recordsAt(path), 1u);
    EXPECT_NE(keys.attempt("7"), first);
  }
}

// An upload is named by its bytes: after a lost answer another photo goes under a key of its own (it is not
// answered with the first), and the first photo pressed again is a retry of it.
TEST_F(WriteKeysTest, AnUploadWhoseAnswerWasLostIsNamedByItsBytes) {
  // The lists differ in the last three bytes of the file, "one" and "two". The length of 8 is
  // needed here above all: cut off at the zero byte, both files would be the same four bytes and
  // the second list would be a repeat of the first.
  const std::vector<DecisionKind> first = uploadKinds(std::string("\x89PNG\0one", 8));
  const std::vector<DecisionKind> other = uploadKinds(std::string("\x89PNG\0two", 8));
  // The lists come from one function, so entry i is the same kind of upload in both. The status
  // and the extra fields are taken from the first list and hold for its partner as well.
  for (std::size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(first[i].name);
    answerStatus = first[i].status;
    answerAlso = first[i].answer;
    transport->losesNext = 1;
    EXPECT_EQ(attempt(first[i].send), WriteOutcome::unknown);
    // The other file goes out while the first upload is still unsettled. Its path, record id and
    // file name are the same, so only the contents can show that it is not a retry.
    EXPECT_EQ(attempt(other[i].send), WriteOutcome::recorded);
    EXPECT_EQ(attempt(first[i].send), WriteOutcome::recorded);
    const std::vector<std::string> keys = keysSentTo(first[i].path);
    // The pattern is A, B, A. A second key equal to the first would have the server answer the new
    // photo with the old one; a third key that differs would upload the first photo twice.
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_FALSE(keys[0].empty());
    EXPECT_NE(keys[1], keys[0]);
    EXPECT_EQ(keys[2], keys[0]);
    // Two files were sent to the path in three requests, and the repeated one added no record.
    EXPECT_EQ(recordsAt(first[i].path), 2u);
  }
}

// The deletes a user presses (remove a line, delete a record): pressed again after a lost answer, the delete
// goes under the first press's key and is answered as the first was, not "not found" over a delete the
// server made.
TEST_F(WriteKeysTest, ADeletePressedAgainAfterALostAnswerIsDoneOnce) {
  RestaurantRepository floor;
  RestaurantServiceRepository service;
  ProductionRepository kitchen;
  RbacRepository access;
  TenantRepository platform;
  DocumentsRepository documents;
  ProductRepository products;
  CrmSegmentationRepository crm;
  // The purchasing deletes go under the key their page holds for the decision, settled as the page settles it.
  DecisionKeys supplierPage = PurchasesRepository::decisionKeys("supplier");
  DecisionKeys quotationPage = PurchasesRepository::decisionKeys("supplier_quotation");
  // Builds a send that behaves like the page's button: take the key, send, settle, and let the
  // failure through. The page is captured by reference so that both presses share its keys; the
  // send is captured by copy, as the argument is a temporary.
  const auto pressedOnPage = [](DecisionKeys& page, std::function<async::Task<void>(std::string key)> send) {
    return [&page, send]() -> async::Task<void> {
      // The page of each type is used for a single delete in this test, so a fixed name for the
      // decision is enough. The second press finds the key that the first left unsettled.
      const std::string key = page.attempt("delete");
      // The failure is kept for after the `try`, so the page is settled in one place for both
      // outcomes.
      std::exception_ptr failure;
      try {
        co_await send(key);
      } catch (...) {
        failure = std::current_exception();
      }
      page.settle("delete", failure ? writeOutcomeOf(failure) : WriteOutcome::recorded);
      // Passed on so that `attempt` can classify it. If it were swallowed here, the press with the
      // lost answer would count as recorded and the test would fail at its first check.
      if (failure) std::rethrow_exception(failure);
    };
  };
  // The status of each entry is the one its delete is answered with, 204 for most and 200 for
  // some. Apart from the first two, the sends pass no key, and the repository has to hold it
  // between the presses.
  const std::vector<DecisionKind> deletes{
      {"supplier", "/api/purchases/suppliers/7/permanent-delete/",
       pressedOnPage(supplierPage, [this](std::string key) -> async::Task<void> { co_await purchases.permanentlyDeleteSupplier(7, std::move(key)); }),
       200},
      {"supplier's quote", "/api/purchases/quotations/3/",
       pressedOnPage(quotationPage, [this](std::string key) -> async::Task<void> { co_await quotes.deleteQuotation(3, std::move(key)); }), 204},
      {"staff member", "/api/staff/staff/4/", [this]() -> async::Task<void> { co_await staff.deleteStaff(4); }, 200},
      {"department", "/api/staff/departments/2/", [this]() -> async::Task<void> { co_await staff.deleteDepartment(2); }, 204},
      {"position", "/api/staff/positions/2/", [this]() -> async::Task<void> { co_await staff.deletePosition(2); }, 204},
      {"room", "/api/verticals/hospitality/rooms/5/", [this]() -> async::Task<void> { co_await hotel.deleteRoom(5); }, 204},
      {"floor", "/api/verticals/hospitality/floors/5/", [this]() -> async::Task<void> { co_await hotel.deleteFloor(5); }, 204},
      {"room type", "/api/verticals/hospitality/room-types/5/",
       [this]() -> async::Task<void> { co_await hotel.deleteRoomType(5); }, 204},
      {"room photo", "/api/verticals/hospitality/room-types/3/gallery/2/",
       [this]() -> async::Task<void> { co_await hotel.removeRoomPhoto(3, 2); }, 204},
      {"rate plan", "/api/verticals/hospitality/rate-plans/5/",
       [this]() -> async::Task<void> { co_await hotel.deleteRatePlan(5); }, 204},
      {"venue", "/api/verticals/hospitality/venues/5/", [this]() -> async::Task<void> { co_await hotel.deleteVenue(5); }, 204},
      {"event package", "/api/verticals/hospitality/event-packages/5/",
       [this]() -> async::Task<void> { co_await hotel.deleteEventPackage(5); }, 204},
      {"table", "/api/verticals/restaurant/tables/2/", [&]() -> async::Task<void> { co_await floor.deleteTable(2); }, 204},
      {"dining area", "/api/verticals/restaurant/dining-areas/2/",
       [&]() -> async::Task<void> { co_await service.deleteDiningArea(2); }, 204},
      {"kitchen station", "/api/verticals/restaurant/stations/2/",
       [&]() -> async::Task<void> { co_await service.deleteStation(2); }, 204},
      {"modifier group", "/api/verticals/restaurant/modifier-groups/2/",
       [&]() -> async::Task<void> { co_await service.deleteModifierGroup(2); }, 204},
      {"bill item", "/api/verticals/construction/boq-items/8/", [this]() -> async::Task<void> { co_await sites.deleteItem(8); }, 204},
      {"budget line", "/api/verticals/construction/budget-lines/8/",
       [this]() -> async::Task<void> { co_await sites.deleteBudget(8); }, 204},
      {"site cost", "/api/verticals/construction/costs/8/", [this]() -> async::Task<void> { co_await sites.removeCost(8); }, 204},
      {"recipe", "/api/production/recipes/3/", [&]() -> async::Task<void> { co_await kitchen.deleteRecipe(3); }, 204},
      {"time booked on a work order", "/api/production/work-orders/12/labour/6/",
       [this]() -> async::Task<void> { co_await factory.removeLabour(12, 6); }, 200},
      {"user removed from the business", "/api/rbac/users/4/remove-from-business/",
       [&]() -> async::Task<void> { co_await access.removeUserFromBusiness(4, false); }, 200},
      {"access group", "/api/rbac/groups/2/", [&]() -> async::Task<void> { co_await access.deleteGroup(2); }, 204},
      {"branch", "/api/tenant-config/stores/3/", [&]() -> async::Task<void> { co_await platform.deleteStore(3); }, 204},
      {"payment method", "/api/tenant-config/payment-methods/3/",
       [&]() -> async::Task<void> { co_await platform.deletePaymentMethod(3); }, 204},
      {"library file", "/api/tenant-config/document-library/4/",
       [&]() -> async::Task<void> { co_await documents.deleteDocument(4); }, 204},
      {"stock take", "/api/warehouse/stock-takes/55/", [this]() -> async::Task<void> { co_await warehouse.deleteStockTake(55); }, 204},
      {"register", "/api/pos-sessions/registers/3/", [this]() -> async::Task<void> { co_await tills.deleteRegister(3); }, 204},
      {"cancelled invoice", "/api/orders/invoices/3/", [this]() -> async::Task<void> { co_await sales.deleteCancelledInvoice(3); }, 204},
      {"product", "/api/products/5/", [&]() -> async::Task<void> { co_await products.deleteProduct(5); }, 204},
      {"product deleted for good", "/api/products/5/permanent-delete/",
       [&]() -> async::Task<void> { co_await products.permanentlyDeleteProduct(5); }, 200},
      {"category", "/api/products/categories/9/", [&]() -> async::Task<void> { co_await products.deleteCategory(9); }, 204},
      {"customer segment", "/api/customers/customer-segments/9/", [&]() -> async::Task<void> { co_await crm.deleteSegment(9); }, 204},
      {"customer group", "/api/customers/customer-groups/3/", [&]() -> async::Task<void> { co_await crm.deleteGroup(3); }, 204},
      {"document design reset", "/api/tenant-config/document-templates/invoice/",
       [&]() -> async::Task<void> { co_await documents.resetTemplate("invoice"); }, 200},
  };
  for (const DecisionKind& kind : deletes) {
    SCOPED_TRACE(kind.name);
    // The helper's checks suffice for a delete. If the second press had another key, the server
    // would answer 404, and the outcome would not be the `recorded` that the helper expects; the
    // keys themselves are compared as well.
    pressedAgainAfterALostAnswer(kind);
  }
}

}  // namespace
