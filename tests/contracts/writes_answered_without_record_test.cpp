// Writes the server answers with a success but without their record (a 204, an empty 200, a text) across the
// areas: a change on a record answered with no body reads it again and returns what the server holds, never a
// record of defaults; a text, or a create that has no id to read it back by, fails as a write that may have been
// recorded (its page keeps its key and reads its list again) rather than as refused; so does a write answered
// with markup, a list or a body that is no JSON, and other content waits until the records were read again.

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "contracts/contract_fixture.hpp"
#include "core/utils/write_key.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/repositories/auth_repository.hpp"
#include "data/repositories/crm_segmentation_repository.hpp"
#include "data/repositories/customer_repository.hpp"
#include "data/repositories/documents_repository.hpp"
#include "data/repositories/modules/assets_repository.hpp"
#include "data/repositories/modules/expenses_repository.hpp"
#include "data/repositories/modules/accounting_repository.hpp"
#include "data/repositories/modules/construction_repository.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "data/repositories/modules/manufacturing_repository.hpp"
#include "data/repositories/modules/online_store_repository.hpp"
#include "data/repositories/modules/payroll_repository.hpp"
#include "data/repositories/modules/restaurant_repository.hpp"
#include "data/repositories/modules/restaurant_service_repository.hpp"
#include "data/repositories/modules/rfq_repository.hpp"
#include "data/repositories/modules/self_service_repository.hpp"
#include "data/repositories/modules/staff_repository.hpp"
#include "data/repositories/mra_stock_repository.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/repositories/rbac_repository.hpp"
#include "data/repositories/shop_setup_repository.hpp"
#include "data/repositories/tenant_repository.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/answered_without_record.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/storage_service.hpp"
#include "screens/shared/keyed_create.hpp"

namespace {

using json = nlohmann::json;
using Text = async::Task<std::string>;

// One fixed day for each date a call needs, so a request never depends on the clock. Where a call
// takes a range or several dates, the same day fills them, as in the leave request, whose start
// and end are both 15 March 2027.
Date march15() { return Date{std::chrono::year(2027), std::chrono::month(3), std::chrono::day(15)}; }

// Holds the repositories that several tests share. The case lambdas reach them through the
// captured `this`, and googletest builds a new fixture object for each test, so no repository
// object carries over from one test to the next. A repository needed by just one or two tests is a
// local of those tests instead.
class WritesWithoutRecordTest : public contract::ContractTest {
 protected:
  HospitalityRepository hotel;
  RestaurantServiceRepository service;
  RestaurantRepository floor;
  AccountingRepository books;
  PayrollRepository payroll;
  StaffRepository staff;
  ConstructionRepository sites;
  ManufacturingRepository factory;
  DocumentsRepository documents;
  POSSessionRepository till;
  ProductRepository catalogue;
  ShopSetupRepository setup;
  MraStockRepository fiscalStock;
  TenantRepository tenancy;
  RbacRepository access;

  // Creates `asset` under `keys` while the server answers 503, and settles it naming `readBack`: its outcome
  // is unknown. The key it went under.
  std::string createWhoseOutcomeIsUnknown(AssetsRepository& assets, WriteKey& keys, const json& asset, std::string_view readBack = {}) {
    // A create that gets no key comes out as an empty string here, so the expectation below
    // reports it instead of an empty optional being read.
    const std::string key = keyedCreate(keys, asset).key.value_or("");
    EXPECT_FALSE(key.empty());
    answer("POST", "/api/assets/assets/", 503, {{"detail", "Busy"}});
    // Stays null if the create succeeds. It is kept outside the try block because the key is
    // settled after the handler has ended, and an exception_ptr keeps the exception alive until
    // then.
    std::exception_ptr failure;
    try {
      loop.await(assets.createAsset(asset, key));
    } catch (...) {
      failure = std::current_exception();
    }
    // Settling needs the failure itself, since that is what separates an unknown outcome from a
    // refusal. An empty `readBack` names no list in particular; the last two tests on other
    // content use one form each.
    settleCreate(keys, failure, readBack);
    // Confirms the starting point both callers build on. It has to be an EXPECT: the ASSERT macros
    // return without a value, which a function returning a string cannot do.
    EXPECT_TRUE(keys.outcomeUnknown());
    return key;
  }
};

// A check that is already billed, for the room charge rows. Those lambdas build a new one on each
// call, so running a row twice never reuses a check that an earlier payment was given.
ServiceCheck billedCheck() { return ServiceCheck::fromJson({{"id", 77}, {"status", "billed"}}); }

// Covers changes on a record whose id or path is known, which is what makes a read back possible.
// The expected text is taken from the record the call returns, and in many rows it is a value the
// write never sent, so it can have come from nowhere but the read.
TEST_F(WritesWithoutRecordTest, AChangeAnsweredWithoutItsRecordReadsItAgain) {
  // A row gives its name, the method and path of the write, the path read afterwards, the body of
  // that read, the call, and the text expected from its result. The project status row adds the
  // message it expects, since that area words the failure in its own way.
  expectReadAgain({
      {"stay change", "PATCH", "/api/verticals/hospitality/stays/4/", "/api/verticals/hospitality/stays/4/",
       {{"id", 4}, {"number", "S-4"}},
       [this]() -> Text {
         // The body is a named local of the coroutine, so it lives in the coroutine's frame until
         // the awaited call has finished. The other rows build their arguments the same way.
         json changes{{"notes", "late"}};
         // The change sends only notes, while the number S-4 stands only in the body of the read.
         // A result built from the request or from defaults could not show it.
         co_return (co_await hotel.change(4, std::move(changes), "k")).number;
       },
       "S-4"},
      {"check-in", "POST", "/api/verticals/hospitality/stays/4/check-in/", "/api/verticals/hospitality/stays/4/",
       {{"id", 4}, {"number", "S-4"}, {"status", "checked_in"}},
       [this]() -> Text {
         // The write goes to the check-in action, but the record is read from the stay itself, one
         // path segment shorter. The status checked_in comes from that read.
         co_return (co_await hotel.checkIn(4, false, "passport", "P1", 7, "101", "k")).status;
       },
       "checked_in"},
      {"hotel settings", "PATCH", "/api/verticals/hospitality/settings/", "/api/verticals/hospitality/settings/",
       {{"room_tax_label", "Levy"}},
       [this]() -> Text {
         // Settings have no id: the same path takes the PATCH and gives the GET, so the method
         // alone tells the two answers apart.
         json changes{{"room_tax_label", "Levy"}};
         co_return (co_await hotel.saveSettings(std::move(changes))).roomTaxLabel;
       },
       "Levy"},
      {"event change", "PATCH", "/api/verticals/hospitality/events/4/", "/api/verticals/hospitality/events/4/",
       {{"id", 4}, {"title", "Wedding"}},
       [this]() -> Text {
         json changes{{"title", "Wedding"}};
         co_return (co_await hotel.updateEvent(4, std::move(changes), "k")).title;
       },
       "Wedding"},
      {"room status", "POST", "/api/verticals/hospitality/rooms/4/status/", "/api/verticals/hospitality/rooms/",
       json::array({{{"id", 3}, {"number", "100"}}, {{"id", 4}, {"number", "101"}, {"status", "dirty"}}}),
       [this]() -> Text {
         // The room is read from the list of rooms, where room 3 comes first, so taking the first
         // row would give 100. The list still says dirty for room 4 while the call asked for
         // clean: the expected "101 clean" takes the number from the list and the status from the
         // request.
         const RoomInfo room = co_await hotel.setRoomStatus(4, "clean", std::nullopt);
         co_return room.number + " " + room.status;
       },
       "101 clean"},
      {"check fired", "POST", "/api/verticals/restaurant/checks/4/fire/", "/api/verticals/restaurant/checks/4/",
       {{"id", 4}, {"number", "C-4"}}, [this]() -> Text { co_return (co_await service.fire(4, 2)).number; }, "C-4"},
      {"check details", "PATCH", "/api/verticals/restaurant/checks/4/details/", "/api/verticals/restaurant/checks/4/",
       {{"id", 4}, {"number", "C-4"}},
       [this]() -> Text {
         // The guests are sent and the number is expected, so C-4 has to come from the check that
         // was read again.
         json changes{{"guests", 3}};
         co_return (co_await service.updateDetails(4, std::move(changes))).number;
       },
       "C-4"},
      {"restaurant settings", "PATCH", "/api/verticals/restaurant/settings/", "/api/verticals/restaurant/settings/",
       {{"service_charge_label", "Tip"}},
       [this]() -> Text {
         json changes{{"service_charge_label", "Tip"}};
         co_return (co_await service.saveSettings(std::move(changes))).serviceChargeLabel;
       },
       "Tip"},
      {"table", "PATCH", "/api/verticals/restaurant/tables/4/", "/api/verticals/restaurant/tables/",
       json::array({{{"id", 3}, {"name", "Bar"}}, {{"id", 4}, {"name", "Patio"}}}),
       [this]() -> Text {
         // The write goes to one table, but the read goes to the list of tables. Bar with id 3
         // stands before Patio with id 4, so the row must be picked by id and not by position.
         RestaurantRepository::TableFields fields{.name = "Patio", .number = "4"};
         co_return (co_await floor.updateTable(4, std::move(fields))).name;
       },
       "Patio"},
      {"account", "PATCH", "/api/accounting/accounts/4/", "/api/accounting/accounts/",
       json::array({{{"id", 4}, {"name", "Cash"}}}),
       [this]() -> Text { co_return (co_await books.setAccountActive(4, false, "k")).name; }, "Cash"},
      {"journal entry posted", "POST", "/api/accounting/journal-entries/4/post/", "/api/accounting/journal-entries/",
       {{"results", json::array({{{"id", 4}, {"memo", "Rent"}}})}},
       [this]() -> Text { co_return (co_await books.journalAction(4, "post", "k")).memo; }, "Rent"},
      {"budget approved", "POST", "/api/accounting/budget-plans/4/approve/", "/api/accounting/budget-plans/4/",
       {{"id", 4}, {"name", "2027"}, {"start_date", "2027-01-01"}, {"end_date", "2027-12-31"}, {"status", "approved"}},
       [this]() -> Text { co_return (co_await books.budgetPlanStep(4, "approve", "", "k")).status; }, "approved"},
      {"pay run", "PATCH", "/api/staff/pay-runs/4/", "/api/staff/pay-runs/4/", {{"id", 4}, {"name", "March"}},
       [this]() -> Text { co_return (co_await payroll.updatePayRun(4, "March", std::nullopt)).name; }, "March"},
      {"leave policy", "PATCH", "/api/staff/leave-policies/4/", "/api/staff/leave-policies/",
       json::array({{{"id", 4}, {"leave_type_display", "Annual"}}}),
       [this]() -> Text { co_return (co_await payroll.updateLeavePolicy(4, true, 21)).label; }, "Annual"},
      {"advance approved", "POST", "/api/staff/salary-advances/4/approve/", "/api/staff/salary-advances/",
       json::array({{{"id", 4}, {"staff_name", "Ann Banda"}}}),
       [this]() -> Text { co_return (co_await payroll.approveAdvance(4)).staffName; }, "Ann Banda"},
      {"project status", "POST", "/api/verticals/construction/projects/4/status/", "/api/verticals/construction/projects/4/",
       {{"id", 4}, {"name", "Bridge"}},
       [this]() -> Text { co_return (co_await sites.setStatus(4, "active")).name; }, "Bridge",
       "The server did not send back the saved record. Refresh to see whether it was saved."},
      {"work order cancelled", "POST", "/api/production/work-orders/4/cancel/", "/api/production/work-orders/4/",
       {{"id", 4}, {"number", "WO-4"}}, [this]() -> Text { co_return (co_await factory.cancel(4)).number; }, "WO-4"},
      {"template saved", "PUT", "/api/tenant-config/document-templates/invoice/", "/api/tenant-config/document-templates/",
       json::array({{{"doc_type", "receipt"}, {"label", "Receipt"}}, {{"doc_type", "invoice"}, {"label", "Invoice"}}}),
       [this]() -> Text {
         // A template is found by its doc_type, not by a numeric id. The receipt stands first in
         // the list, so the label Invoice shows that the row was matched by the type that was
         // saved; the request itself carries no label.
         json settings{{"accent", "#000000"}};
         co_return (co_await documents.saveTemplate("invoice", std::move(settings), "k")).label;
       },
       "Invoice"},
      {"library file edited", "PATCH", "/api/tenant-config/document-library/4/", "/api/tenant-config/document-library/",
       json::array({{{"id", 4}, {"title", "Lease"}}}),
       [this]() -> Text {
         // Again a write to one record that is read back from its list, here matched by id 4.
         json changes{{"title", "Lease"}};
         co_return (co_await documents.updateDocument(4, std::move(changes))).title;
       },
       "Lease"},
      {"session closed", "POST", "/api/pos-sessions/sessions/4/close/", "/api/pos-sessions/sessions/4/",
       {{"id", 4}, {"status", "closing"}},
       [this]() -> Text { co_return (co_await till.closeSession("", 4, 120.5, "k")).status; }, "closing"},
      {"pack sizes saved", "PUT", "/api/products/4/pack-sizes/", "/api/products/4/", {{"id", 4}, {"name", "Rice"}},
       [this]() -> Text {
         // An empty list of packs is a valid save too. The name Rice is not part of the request,
         // so it shows that the product was read again from its own path, without the pack-sizes
         // segment.
         std::vector<ProductPackSize> packs;
         co_return (co_await catalogue.savePackSizes(4, std::move(packs), "k")).name;
       },
       "Rice"},
      {"stock unit changed", "POST", "/api/products/4/change-stock-unit/", "/api/products/4/", {{"id", 4}, {"name", "Rice"}},
       [this]() -> Text { co_return (co_await catalogue.changeStockUnit(4, 2, 10, std::nullopt)).name; }, "Rice"},
      {"set-up guide put away", "POST", "/api/tenant-config/retail-setup/", "/api/tenant-config/retail-setup/",
       {{"done", 3}, {"dismissed", true}},
       [this]() -> Text {
         // The call names nothing but the action, so both the count 3 and the dismissed flag must
         // come from the read. Joining them in one text checks the two fields at once: "3 put
         // away".
         const ShopSetupProgress progress = co_await setup.act("dismiss");
         co_return std::to_string(progress.done) + (progress.dismissed ? " put away" : "");
       },
       "3 put away"},
      {"stock report sent again", "POST", "/api/warehouse/mra-eis/stock/reports/4/retry/",
       "/api/warehouse/mra-eis/stock/reports/",
       {{"results", json::array({{{"id", 3}, {"status", "failed"}}, {{"id", 4}, {"status", "sent"}}})}},
       [this]() -> Text { co_return (co_await fiscalStock.retry(4)).status; }, "sent"},
      {"variant change", "PATCH", "/api/products/variants/4/", "/api/products/variants/",
       json::array({{{"id", 3}, {"product", 5}, {"name", "Small"}}, {{"id", 4}, {"product", 5}, {"name", "Large"}}}),
       [this]() -> Text {
         // Both variants in the list belong to product 5, so the product does not decide which one
         // is returned. Only id 4 leads to Large; the first row would give Small.
         json changes{{"product", 5}, {"name", "Large"}};
         co_return (co_await catalogue.updateVariant(4, std::move(changes))).name;
       },
       "Large"},
      {"module switched on", "POST", "/api/tenant-config/business-modules/pos/enable/", "/api/tenant-config/business-modules/",
       json::array({{{"key", "bar"}, {"name", "Bar"}}, {{"key", "pos"}, {"name", "Point of sale"}, {"is_enabled", true}}}),
       [this]() -> Text {
         // Modules are matched by their key. The list starts with bar, so "Point of sale on"
         // requires that the pos row was found and that its is_enabled was read as true.
         const BusinessModule module = co_await tenancy.setBusinessModuleEnabled("pos", true);
         co_return module.name + (module.isEnabled ? " on" : " off");
       },
       "Point of sale on"},
      {"access group change", "PATCH", "/api/rbac/groups/4/", "/api/rbac/groups/",
       json::array({{{"id", 3}, {"name", "Cashiers"}}, {{"id", 4}, {"name", "Managers"}, {"permission_ids", {7}}}}),
       [this]() -> Text {
         std::string name = "Managers";
         std::vector<std::int64_t> permissions{7};
         // The list read back holds group 3 before group 4. The expected "Managers 1" checks the
         // name and that the one permission id, 7, was read with it.
         const RbacGroup group = co_await access.updateGroup(4, std::move(name), std::string(), std::move(permissions));
         co_return group.name + " " + std::to_string(group.permissionIds.size());
       },
       "Managers 1"},
      {"user access change", "PATCH", "/api/rbac/user-permissions/4/", "/api/rbac/user-permissions/4/",
       {{"is_staff", true}, {"groups", json::array({{{"id", 2}}})}},
       [this]() -> Text {
         // The permission ids are left unset while the groups are given, so this update speaks of
         // the staff flag and the groups alone.
         UserAccessUpdate update{.isStaff = true, .groupIds = {2}, .permissionIds = std::nullopt};
         const RbacUserAccess saved = co_await access.updateUserAccess(4, std::move(update));
         // The read gives the groups as objects with an id, and the result holds them as ids. One
         // object with id 2 becomes a list of one, hence "staff in 1".
         co_return std::string(saved.isStaff ? "staff" : "not staff") + " in " + std::to_string(saved.groupIds.size());
       },
       "staff in 1"},
  });
}

// A create answered without its record: the server took it, but there is no id to read it back by. It fails
// as a write that may have been recorded, so its page keeps the key (the same content again is a retry) and
// reads its list again, instead of telling the user it failed.
// A settings write answered 200 with words or an empty object holds none of the settings written: they are
// read again and shown as the server holds them, never as a record of defaults over the form.
TEST_F(WritesWithoutRecordTest, SettingsAnsweredWithoutThemAreReadAgain) {
  // One settings write. The path serves the write and the read alike, `read` is what the server
  // holds, and `call` saves and then joins two of the returned settings into a text.
  struct Case {
    const char* name;
    std::string path;
    json read;
    std::function<Text()> call;
    // In the hotel, restaurant and costing rows this joins a setting that was written with one
    // found only in the read, such as "Levy 14:00", where the check-in time was never sent.
    // Echoing the request would therefore not pass.
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"hotel settings", "/api/verticals/hospitality/settings/", {{"room_tax_label", "Levy"}, {"check_in_time", "14:00"}},
       [this]() -> Text {
         json changes{{"room_tax_label", "Levy"}};
         const PropertySettings settings = co_await hotel.saveSettings(std::move(changes));
         co_return settings.roomTaxLabel + " " + settings.checkInTime;
       },
       "Levy 14:00"},
      {"restaurant settings", "/api/verticals/restaurant/settings/", {{"service_charge_label", "Tip"}, {"service_charge_percent", "10.00"}},
       [this]() -> Text {
         json changes{{"service_charge_label", "Tip"}};
         const ServiceSettings settings = co_await service.saveSettings(std::move(changes));
         // The percentage arrives as the text "10.00" and is held as a number. The cast to int
         // drops the decimals, so it prints as 10.
         co_return settings.serviceChargeLabel + " " + std::to_string(int(settings.serviceChargePercent));
       },
       "Tip 10"},
      {"costing settings", "/api/production/manufacturing/settings/", {{"lot_prefix", "BATCH"}, {"default_labour_rate", "1500.00"}},
       [this]() -> Text {
         json changes{{"lot_prefix", "BATCH"}};
         const FactorySettings settings = co_await factory.saveSettings(std::move(changes));
         // Here too the rate arrives as text: "1500.00" is cut to 1500 before it is printed.
         co_return settings.lotPrefix + " " + std::to_string(int(settings.defaultLabourRate));
       },
       "BATCH 1500"},
      {"payroll rules", "/api/staff/payroll-settings/", {{"payslip_footer", "Paid by Acme"}, {"working_days_per_month", 24}},
       [this]() -> Text {
         // Payroll rules are saved as a whole object and not as a set of changes, so the request
         // holds the same two values as the read. What this row guards against is a result filled
         // from the words or the empty object of the answer.
         PayrollSettings rules = PayrollSettings::fromJson({{"payslip_footer", "Paid by Acme"}, {"working_days_per_month", 24}});
         const PayrollSettings settings = co_await payroll.saveSettings(std::move(rules));
         co_return settings.payslipFooter + " " + std::to_string(settings.workingDaysPerMonth);
       },
       "Paid by Acme 24"},
  };
  for (const Case& c : cases) {
    // Two shapes of an answer that is an object but holds no setting: one with words for the user
    // and one with nothing in it. Both are valid JSON, so being an object cannot be enough to
    // count as the settings.
    for (const json& answered : {json{{"detail", "Saved."}}, json::object()}) {
      SCOPED_TRACE(std::string(c.name) + " " + answered.dump());
      // Payroll rules go out as a PUT and the other three as a PATCH. The path decides it here
      // because a case has no field for its method.
      answer(c.path == "/api/staff/payroll-settings/" ? "PUT" : "PATCH", c.path, 200, answered);
      // Set on the same path as the write but under GET, so the read gets the full settings while
      // the write still gets the body without them.
      answer("GET", c.path, 200, c.read);
      std::string shown;
      try {
        shown = loop.await(c.call());
      } catch (const std::exception& error) {
        ADD_FAILURE() << "failed: " << error.what();
        // Leaves this pass after a failure, so an empty `shown` does not report the same problem
        // twice and the remaining cases still run.
        continue;
      }
      EXPECT_EQ(shown, c.shown);
    }
  }
}

// Covers creates, where the id that a read back would need is exactly what the answer lacks. Each
// create is answered with a 204, with a 201 without a body and with a text, and must fail with an
// unknown outcome and a message that sends the user to the list.
TEST_F(WritesWithoutRecordTest, ACreateAnsweredWithoutItsRecordMayHaveBeenRecorded) {
  struct Case {
    const char* name;
    std::string path;
    std::function<async::Task<void>()> call;
    // The message expected unless a row gives its own. The project row does, because that area
    // asks the user to refresh instead.
    std::string said = "It may have been recorded - check the list before trying again";
  };
  const std::vector<Case> cases = {
      {"booking", "/api/verticals/hospitality/stays/",
       [this]() -> async::Task<void> {
         json booking{{"guest_name", "Ann"}};
         co_await hotel.book(std::move(booking), "k");
       }},
      {"event", "/api/verticals/hospitality/events/",
       [this]() -> async::Task<void> {
         json event{{"title", "Wedding"}};
         co_await hotel.createEvent(std::move(event), "k");
       }},
      {"night audit", "/api/verticals/hospitality/night-audits/run/",
       [this]() -> async::Task<void> { co_await hotel.runNightAudit(march15(), "k"); }},
      {"table", "/api/verticals/restaurant/tables/",
       [this]() -> async::Task<void> {
         // This create, like the check split, the product copy, the session, the room charge, the
         // access group and the statement import, is called without a key of the test's own. The
         // outcome must be unknown with or without one.
         RestaurantRepository::TableFields fields{.name = "Patio", .number = "4"};
         co_await floor.createTable(std::move(fields));
       }},
      {"check split", "/api/verticals/restaurant/checks/4/split/",
       [this]() -> async::Task<void> {
         std::vector<std::int64_t> lines{11};
         std::vector<int> seats;
         co_await service.split(4, std::move(lines), std::move(seats));
       }},
      {"account", "/api/accounting/accounts/",
       [this]() -> async::Task<void> {
         json account{{"code", "1000"}, {"name", "Cash"}};
         co_await books.createAccount(std::move(account), "k");
       }},
      {"budget plan", "/api/accounting/budget-plans/",
       [this]() -> async::Task<void> {
         // One timestamp serves as start and end of the plan. `value()` throws if the text does
         // not parse, which would then show up as a failure of the wrong kind.
         const Timestamp start = parseIsoTimestamp("2027-01-01T00:00:00").value();
         co_await books.createBudgetPlan("2027", start, start, "warn", "blank", std::nullopt, 0, "k");
       }},
      {"pay run", "/api/staff/pay-runs/",
       [this]() -> async::Task<void> {
         co_await payroll.createPayRun("monthly", "March", march15(), march15(), march15(), std::nullopt, "k");
       }},
      {"pay component", "/api/staff/pay-components/",
       [this]() -> async::Task<void> {
         // With no id given, the component goes by POST to the collection path, which makes this
         // save a create. Given an id, there would be a record to read back.
         json component{{"name", "Housing"}};
         co_await payroll.saveComponent(std::move(component), std::nullopt, "k");
       }},
      {"project", "/api/verticals/construction/projects/",
       [this]() -> async::Task<void> {
         // Here the missing id comes first in the call; as with the pay component, it makes the
         // save a POST to the collection.
         json project{{"name", "Bridge"}};
         co_await sites.saveProject(std::nullopt, std::move(project), "k");
       },
       "The server did not send back the saved record. Refresh to see whether it was saved."},
      {"work order", "/api/production/work-orders/",
       [this]() -> async::Task<void> { co_await factory.createWorkOrder(2, 10, std::nullopt, "normal", "", "k"); }},
      {"bill of quantities", "/api/verticals/construction/projects/4/boq/",
       [this]() -> async::Task<void> {
         // Unlike the other saves for a known project, this one writes a set of lines whose answer
         // must hold them. The project id 4 is known, yet the outcome still counts as unknown when
         // the items are not in the answer.
         json items = json::array({{{"section", "Walls"}, {"description", "Blockwork"}, {"quantity", "12"}, {"rate", "40"}}});
         co_await sites.saveBoq(4, std::move(items), "k");
       }},
      {"library file", "/api/tenant-config/document-library/",
       [this]() -> async::Task<void> {
         // A few bytes and a file name are enough for the upload, because the case is about the
         // answer and not about the content of the file.
         DocumentsRepository::Upload upload{.bytes = "%PDF-1.4", .fileName = "lease.pdf"};
         co_await documents.uploadDocument(std::move(upload), "k");
       }},
      {"variant", "/api/products/variants/",
       [this]() -> async::Task<void> {
         json variant{{"product", 4}, {"name", "Large"}};
         co_await catalogue.createVariant(std::move(variant), "k");
       }},
      {"product copy", "/api/products/4/duplicate/",
       [this]() -> async::Task<void> { co_await catalogue.duplicateProduct(4); }},
      {"session opened", "/api/pos-sessions/sessions/open/",
       [this]() -> async::Task<void> { co_await till.openSession(3, 50, "", 7); }},
      {"room charge order", "/api/orders/orders/",
       [this]() -> async::Task<void> {
         // Paying a check by room charge sends a POST to the orders path, so the answer has to
         // name the order made. Here 13 is charged to stay 2 for a check that is already billed.
         RestaurantServiceRepository::Payment room{.method = "room_charge", .amount = 13, .roomStayId = 2};
         co_await service.pay(billedCheck(), std::move(room));
       }},
      {"access group", "/api/rbac/groups/",
       [this]() -> async::Task<void> {
         std::string name = "Managers";
         std::vector<std::int64_t> permissions{7};
         co_await access.createGroup(std::move(name), std::string(), std::move(permissions));
       }},
      {"statement import", "/api/accounting/bank-statement-lines/import/",
       [this]() -> async::Task<void> { co_await books.importBankStatement(4, "date,amount\n", "may.csv"); }},
  };
  // Runs a case and hands back what it threw, or a null pointer if it succeeded, so the loop can
  // judge the kind of failure and not just its text.
  const auto failureFrom = [this](const Case& c) {
    try {
      loop.await(c.call());
    } catch (...) {
      return std::current_exception();
    }
    // Written out as an exception_ptr because a lambda without a stated return type needs the same
    // type from each of its returns.
    return std::exception_ptr();
  };
  // Set once before the loop because it belongs to register 3 of the session row and not to the
  // POST path of any case, so the answers set inside the loop never replace it.
  answer("GET", "/api/pos-sessions/registers/3/current_session/", 200, json::object());  // no session open
  for (const auto& c : cases) {
    // A 204 cannot carry a body and a 201 normally does. Checking both keeps the outcome tied to
    // the missing record and not to one status code.
    for (const int status : {204, 201}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(status));
      answer("POST", c.path, status, nullptr);
      const std::exception_ptr failure = failureFrom(c);
      EXPECT_TRUE(failure) << "a create without its record is no record";
      // Unknown is the outcome that lets a page keep its key. If this came out as refused, a
      // second press could go out under a new key and make a second record.
      EXPECT_EQ(writeOutcomeOf(failure), WriteOutcome::unknown);
      // Each `call()` builds a new task, so this sends the create a second time. The first run
      // gives the kind of failure, this one the words the user reads.
      EXPECT_EQ(failureOf(c.call()), c.said);
    }
    // A success whose body is no record (a text) says no more than an empty one: the server took it.
    SCOPED_TRACE(std::string(c.name) + " text");
    // The text is set with a 201 only, after the loop over the statuses, as a 204 has no body to
    // hold it.
    answer("POST", c.path, 201, "Created");
    EXPECT_EQ(writeOutcomeOf(failureFrom(c)), WriteOutcome::unknown);
    EXPECT_EQ(failureOf(c.call()), c.said);
  }
}

// A create answered with an object that carries no id ({"detail": "Created."}) holds no record either: it is no
// record 0 (a category chosen as 0, a receipt sent to expense 0) but a create that may have been recorded.
TEST_F(WritesWithoutRecordTest, ACreateAnsweredWithAnObjectWithoutItsIdMayHaveBeenRecorded) {
  // These four are locals, so the lambdas below capture by reference. They are declared before
  // `cases` and so outlive the functions that refer to them.
  AssetsRepository assets;
  RfqRepository rfq;
  ExpensesRepository expenses;
  WarehouseRepository stock;
  // There is no message field here, because the loop expects the same text of every row.
  struct Case {
    const char* name;
    std::string path;
    std::function<async::Task<void>()> call;
  };
  const std::vector<Case> cases = {
      {"expense", "/api/expenses/expenses/",
       [&]() -> async::Task<void> {
         json expense{{"amount", "12.00"}};
         co_await expenses.createExpense(std::move(expense), "k");
       }},
      {"claim", "/api/expenses/claims/",
       [&]() -> async::Task<void> {
         json claim{{"title", "Taxi"}, {"amount", "4500.5"}};
         co_await expenses.createClaim(std::move(claim), "k");
       }},
      {"expense category", "/api/expenses/categories/",
       [&]() -> async::Task<void> {
         json category{{"name", "Courier"}};
         co_await expenses.createCategory(std::move(category), "k");
       }},
      {"asset", "/api/assets/assets/",
       [&]() -> async::Task<void> {
         json asset{{"name", "Van"}};
         co_await assets.createAsset(std::move(asset), "k");
       }},
      {"asset category", "/api/assets/categories/",
       [&]() -> async::Task<void> {
         json category{{"name", "Vehicles"}};
         co_await assets.createCategory(std::move(category), "k");
       }},
      {"account", "/api/accounting/accounts/",
       [&]() -> async::Task<void> {
         // The same create as in the test before, now answered with an object. Several areas
         // appear in both tests because an empty answer and an object without an id reach the
         // check for the record in different forms.
         json account{{"code", "1000"}, {"name", "Cash"}};
         co_await books.createAccount(std::move(account), "k");
       }},
      {"journal entry", "/api/accounting/journal-entries/",
       [&]() -> async::Task<void> {
         json entry{{"description", "Opening"}};
         co_await books.createJournalEntry(std::move(entry), "k");
       }},
      {"period", "/api/accounting/periods/",
       [&]() -> async::Task<void> {
         json period{{"name", "March"}};
         co_await books.createPeriod(std::move(period), "k");
       }},
      {"bank account", "/api/accounting/bank-accounts/",
       [&]() -> async::Task<void> {
         json account{{"name", "Main"}};
         co_await books.createBankAccount(std::move(account), "k");
       }},
      {"department", "/api/staff/departments/",
       [&]() -> async::Task<void> {
         json department{{"name", "Kitchen"}};
         co_await staff.createDepartment(std::move(department), "k");
       }},
      {"position", "/api/staff/positions/",
       [&]() -> async::Task<void> {
         json position{{"name", "Cook"}};
         co_await staff.createPosition(std::move(position), "k");
       }},
      {"leave request", "/api/staff/leave-requests/",
       [&]() -> async::Task<void> { co_await staff.createLeaveRequest(4, "annual", march15(), march15(), 1, "Rest", "k"); }},
      {"clock-in", "/api/staff/attendance/clock_in/",
       [&]() -> async::Task<void> { co_await staff.clockIn("Morning", 4, "k"); }},
      {"shift", "/api/staff/scheduled-shifts/",
       [&]() -> async::Task<void> { co_await staff.createShift(4, march15(), "08:00", "16:00", std::nullopt, "", "k"); }},
      {"wage entry", "/api/staff/wage-entries/",
       [&]() -> async::Task<void> {
         // The wage entry is passed as a typed input and not as JSON; just the staff member, the
         // day and the amount are given.
         WageEntryInput entry{.staffId = 4, .workDate = march15(), .amount = 50};
         co_await staff.createWageEntry(std::move(entry), "k");
       }},
      {"variant", "/api/products/variants/",
       [&]() -> async::Task<void> {
         json variant{{"product", 4}, {"name", "Large"}};
         co_await catalogue.createVariant(std::move(variant), "k");
       }},
      {"stock take", "/api/warehouse/stock-takes/",
       [&]() -> async::Task<void> {
         json take{{"warehouse_id", 3}, {"take_type", "full"}};
         co_await stock.createStockTake(std::move(take), "k");
       }},
      {"warehouse", "/api/warehouse/warehouses/",
       [&]() -> async::Task<void> {
         json warehouse{{"name", "Lakeside"}};
         co_await stock.createWarehouse(std::move(warehouse), "k");
       }},
      {"stock location", "/api/warehouse/locations/",
       [&]() -> async::Task<void> {
         json location{{"warehouse", 1}, {"name", "Cold room"}};
         co_await stock.createStockLocation(std::move(location), "k");
       }},
      {"adjustment reason", "/api/warehouse/adjustment-reasons/",
       [&]() -> async::Task<void> {
         json reason{{"name", "Damaged"}, {"code", "DMG"}, {"direction", "decrease"}};
         co_await stock.createAdjustmentReason(std::move(reason), "k");
       }},
      {"session opened", "/api/pos-sessions/sessions/open/",
       [&]() -> async::Task<void> { co_await till.openSession(3, 50, "", 7); }},
      {"currency", "/api/tenant-config/currencies/",
       [&]() -> async::Task<void> {
         // Sent with a key of the caller's here. A later test sends the same currency without one,
         // where the key is that of the shared decision.
         json currency{{"iso_code", "MWK"}, {"name", "Kwacha"}};
         co_await tenancy.createCurrency(std::move(currency), "k");
       }},
      {"tax rate", "/api/tenant-config/tax-rates/",
       [&]() -> async::Task<void> {
         json rate{{"name", "VAT"}, {"rate", "16.5"}};
         co_await tenancy.createTaxRate(std::move(rate), "k");
       }},
      {"branch", "/api/tenant-config/stores/",
       [&]() -> async::Task<void> {
         json store{{"name", "Lakeside"}};
         co_await tenancy.createStore(std::move(store), "k");
       }},
      {"integration", "/api/tenant-config/integrations/",
       [&]() -> async::Task<void> {
         json integration{{"provider", "sms"}};
         co_await tenancy.createIntegration(std::move(integration), "k");
       }},
      {"payment method", "/api/tenant-config/payment-methods/",
       [&]() -> async::Task<void> {
         json method{{"name", "Mobile money"}};
         co_await tenancy.createPaymentMethod(std::move(method), "k");
       }},
      {"supplier quotation recorded", "/api/purchases/quotations/",
       [&]() -> async::Task<void> {
         // The buyer's side names the supplier the quotation came from. The supplier's own create,
         // in the next row, goes to a path for the signed-in supplier and sends the rfq alone.
         json quotation{{"rfq", 4}, {"supplier_id", 2}};
         co_await rfq.recordQuotation(std::move(quotation), "k");
       }},
      {"quotation sent by the supplier", "/api/purchases/suppliers/me/quotations/",
       [&]() -> async::Task<void> {
         json quotation{{"rfq", 4}};
         co_await rfq.submitMyQuotation(std::move(quotation), "k");
       }},
      {"access group", "/api/rbac/groups/",
       [&]() -> async::Task<void> {
         std::string name = "Managers";
         std::vector<std::int64_t> permissions{7};
         co_await access.createGroup(std::move(name), std::string(), std::move(permissions));
       }},
  };
  answer("GET", "/api/pos-sessions/registers/3/current_session/", 200, json::object());  // no session open
  for (const auto& c : cases) {
    // The second body looks like a record, since it has a name, but its id is 0. An id of 0 must
    // count as no id: otherwise a page could go on to use record 0 as the one just made.
    for (const json& body : {json{{"detail", "Created."}}, json{{"id", 0}, {"name", "Courier"}}}) {
      SCOPED_TRACE(std::string(c.name) + " " + body.dump());
      answer("POST", c.path, 201, body);
      std::exception_ptr failure;
      try {
        loop.await(c.call());
      } catch (...) {
        failure = std::current_exception();
      }
      // A null pointer here means the create returned something as the saved record, which is what
      // must not happen for either body.
      EXPECT_TRUE(failure) << "an answer without the id opened as a record";
      EXPECT_EQ(writeOutcomeOf(failure), WriteOutcome::unknown);
      // Runs the create once more, with the same answer still set, to check the words as well as
      // the outcome.
      EXPECT_EQ(failureOf(c.call()), "It may have been recorded - check the list before trying again");
    }
  }
}

// An answer that is an object but holds no order id, no counts or no list of the records written says no more
// than an empty one: the room charge is no order 0, the statement no "0 added" and the bill no bill of none.
TEST_F(WritesWithoutRecordTest, AnAnswerWithoutTheOrderIdOrTheCountsMayHaveBeenRecorded) {
  // The body is part of the row, unlike in the test before, because what counts as the result
  // differs by write: an order id for the room charge, counts for the statement and the items for
  // the bill of quantities.
  const struct {
    const char* name;
    const char* path;
    json body;
    std::function<async::Task<void>()> call;
  } cases[] = {
      {"room charge without an id", "/api/orders/orders/", {{"status", "created"}},
       [this]() -> async::Task<void> {
         RestaurantServiceRepository::Payment room{.method = "room_charge", .amount = 13, .roomStayId = 2};
         co_await service.pay(billedCheck(), std::move(room));
       }},
      {"room charge of order 0", "/api/orders/orders/", {{"id", 0}},
       [this]() -> async::Task<void> {
         // The same payment as in the row above, answered with an id that is present but 0. The
         // two rows keep a missing id and a zero id from being treated differently.
         RestaurantServiceRepository::Payment room{.method = "room_charge", .amount = 13, .roomStayId = 2};
         co_await service.pay(billedCheck(), std::move(room));
       }},
      {"statement without counts", "/api/accounting/bank-statement-lines/import/", {{"detail", "Accepted"}},
       [this]() -> async::Task<void> { co_await books.importBankStatement(4, "date,amount\n", "may.csv"); }},
      {"statement whose count is no number", "/api/accounting/bank-statement-lines/import/", {{"imported", "soon"}},
       [this]() -> async::Task<void> { co_await books.importBankStatement(4, "date,amount\n", "may.csv"); }},
      {"bill of quantities without its items", "/api/verticals/construction/projects/4/boq/", {{"detail", "Saved"}},
       [this]() -> async::Task<void> {
         // The answer to this save is an object with words only. Without a list of items it cannot
         // be told apart from a bill that has none, so it must not be read as an empty bill.
         json items = json::array({{{"section", "Walls"}, {"description", "Blockwork"}}});
         co_await sites.saveBoq(4, std::move(items), "k");
       }},
  };
  for (const auto& c : cases) {
    answer("POST", c.path, 201, c.body);
    std::exception_ptr failure;
    try {
      loop.await(c.call());
    } catch (...) {
      failure = std::current_exception();
    }
    // An ASSERT, because the checks below describe a failure that has to exist. It ends the whole
    // test and not just this row, so the rows after it are not run.
    ASSERT_TRUE(failure) << c.name;
    EXPECT_EQ(writeOutcomeOf(failure), WriteOutcome::unknown) << c.name;
    // Words the failure already caught, so unlike the tests that use `failureOf` here, each write
    // of this loop is sent once.
    EXPECT_EQ(failureText(failure, FailedWork::write), "It may have been recorded - check the list before trying again") << c.name;
  }
  // Counts of 0 the server sends are a fact; one count is enough.
  answer("POST", "/api/accounting/bank-statement-lines/import/", 202, {{"imported", 0}, {"duplicates", 3}});
  // With imported at 0 and duplicates at 3, this is a valid result: the file was taken and held
  // nothing new. A check that asked for a count above zero, or for more than these counts, would
  // turn it into a failure.
  EXPECT_EQ(loop.await(books.importBankStatement(4, "date,amount\n", "may.csv")).duplicates, 3);
  // A count written as text is still a count, read as the number it holds.
  answer("POST", "/api/accounting/bank-statement-lines/import/", 202, {{"imported", "3"}});
  EXPECT_EQ(loop.await(books.importBankStatement(4, "date,amount\n", "may.csv")).imported, 3);
  answer("POST", "/api/customers/customers/bulk_import/", 200, {{"created", 0}, {"updated", 2}});
  CustomerRepository customers;
  // `value` falls back to 0 when the field is missing, so the 2 shows that the server's own counts
  // came through. That created is 0 must not make the import a failure.
  EXPECT_EQ(loop.await(customers.bulkImportCustomers(std::vector<json>{json{{"first_name", "Ann"}}}, "k")).value("updated", 0), 2);
  answer("POST", "/api/products/bulk_import/", 200, {{"created", 0}, {"skipped", 1}});
  // The same rule for products: nothing created and one row skipped is still an answer with its
  // counts.
  EXPECT_EQ(loop.await(catalogue.bulkImportProducts(json::array({{{"name", "Tea"}}}), std::nullopt)).value("skipped", 0), 1);
}

// A write sent under the shared key of its decision (no key of the caller's) answered with a success that
// holds no result: the decision keeps its key, so the same write pressed again is a retry of the first that
// the server answers once, never a second group, import, unit change, stage move or course fired.
TEST_F(WritesWithoutRecordTest, ADecisionAnsweredWithoutItsResultGoesAgainUnderItsKey) {
  CrmSegmentationRepository crm;
  OnlineStoreRepository shop;
  // A row holds the answers that lack the result and one that has it, so the same call can be seen
  // to fail first and then succeed.
  const struct {
    const char* name;
    const char* path;
    // What lacks a result depends on the write. For the stock unit an object can fall short too:
    // {"product": "Tea"} has the right field, but it holds a text where the full answer holds the
    // product as an object.
    std::vector<json> without;
    json with;
    std::function<async::Task<void>()> call;
  } cases[] = {
      {"segment saved as a group", "/api/customers/customer-segments/9/save-as-group/", {{{"detail", "Saved"}}, json::array()},
       {{"id", 3}, {"name", "Regulars"}, {"member_count", 12}},
       [&]() -> async::Task<void> { co_await crm.saveSegmentAsGroup(9, "Regulars"); }},
      {"product import", "/api/products/bulk_import/", {{{"detail", "Accepted"}}, json::array()}, {{"created", 1}, {"updated", 0}},
       [&]() -> async::Task<void> {
         // One product row is enough. It is built anew from the same text on each call, so both
         // presses carry equal content, which is what makes the second one a retry.
         json rows = json::parse(R"([{"name": "Tea"}])");
         co_await catalogue.bulkImportProducts(std::move(rows), std::nullopt);
       }},
      {"stock unit changed", "/api/products/4/change-stock-unit/", {json::array(), {{"product", "Tea"}}},
       {{"product", {{"id", 4}, {"name", "Tea"}}}},
       [&]() -> async::Task<void> { co_await catalogue.changeStockUnit(4, 2, 12, std::nullopt); }},
      {"online order moved on", "/api/orders/online-orders/12/stage/", {json::array()}, {{"id", 12}, {"stage", "done"}},
       [&]() -> async::Task<void> { co_await shop.setStage(12, "done"); }},
      {"course fired", "/api/verticals/restaurant/checks/4/fire/", {json::array(), json("Fired")}, {{"id", 4}, {"number", "C-4"}},
       [&]() -> async::Task<void> { co_await service.fire(4, 2); }},
      {"work order stage started", "/api/production/work-orders/7/stages/3/start/", {json::array()},
       {{"id", 7}, {"status", "in_progress"}}, [&]() -> async::Task<void> { co_await factory.stage(7, 3, false); }},
  };
  for (const auto& c : cases) {
    // Each answer without a result is followed by a good one for the same call, so a pass always
    // ends with the write completed.
    for (const json& without : c.without) {
      SCOPED_TRACE(std::string(c.name) + " answered " + without.dump());
      answer("POST", c.path, 201, without);
      std::exception_ptr failure;
      try {
        loop.await(c.call());
      } catch (...) {
        failure = std::current_exception();
      }
      EXPECT_TRUE(failure) << "an answer without its result was taken as the result";
      // The wording is checked only if there is a failure, so a missing one is reported once and
      // the pass goes on to compare the keys.
      if (failure) {
        EXPECT_EQ(failureText(failure, FailedWork::write), "It may have been recorded - check the list before trying again");
      }
      // Replaces the answer on the same path, so the second press gets a full result for the same
      // content.
      answer("POST", c.path, 201, c.with);
      // `failureOf` gives this text when the call succeeds. The retry has to go through, as the
      // key comparison below is about a write that was pressed again and answered.
      EXPECT_EQ(failureOf(c.call()), "(no failure)");
      const auto sent = server.requestsTo(c.path);
      // Guards the index below: the size is unsigned, so with a single request `size() - 2` would
      // wrap round to a huge number.
      ASSERT_GE(sent.size(), 2u);
      // Needed beside the comparison that follows, because two requests that both lack the header
      // would otherwise compare as equal.
      EXPECT_FALSE(sent.back().header("X-Idempotency-Key").empty());
      // Compares the last two requests only. Those of earlier passes on the same path stay in the
      // list and have no part in this.
      EXPECT_EQ(sent.back().header("X-Idempotency-Key"), sent[sent.size() - 2].header("X-Idempotency-Key"))
          << "pressed again, the same write went under a new key";
    }
  }
}

// A write answered with a success whose body is no record at all (a page of markup, a list, a body that says
// it is JSON and is none) tells nothing of what the server did: whatever the area, it may have been recorded,
// so the page says so and its key stays with the content it was taken for (changed content waits for a read
// back, the same content goes again under it) instead of being treated as never sent.
TEST_F(WritesWithoutRecordTest, AWriteAnsweredWithSomethingThatIsNoRecordMayHaveBeenRecorded) {
  // Locals for the areas the fixture does not hold. The lambdas capture them by reference, next to
  // the fixture's own repositories.
  AssetsRepository assets;
  ExpensesRepository expenses;
  CrmSegmentationRepository crm;
  OnlineStoreRepository shop;
  SelfServiceRepository me;
  struct Case {
    const char* name;
    std::string path;
    std::function<async::Task<void>()> call;
    // POST unless a row says otherwise. The online shop settings are the one PATCH, and the method
    // is used both to set the answer and to check what was sent.
    std::string method = "POST";
    // True for the price list prices alone. The loop then leaves out the body that cannot be
    // parsed and still tries the markup and the list.
    bool decodedOnly = false;  // its send words a failure of the request itself in its own way
  };
  const std::vector<Case> cases = {
      {"asset", "/api/assets/assets/",
       [&]() -> async::Task<void> {
         json asset{{"name", "Van"}};
         co_await assets.createAsset(std::move(asset), "k");
       }},
      {"expense", "/api/expenses/expenses/",
       [&]() -> async::Task<void> {
         json expense{{"amount", "12.00"}};
         co_await expenses.createExpense(std::move(expense), "k");
       }},
      {"department", "/api/staff/departments/",
       [&]() -> async::Task<void> {
         json department{{"name", "Kitchen"}};
         co_await staff.createDepartment(std::move(department), "k");
       }},
      {"customer group", "/api/customers/customer-groups/",
       [&]() -> async::Task<void> {
         json group{{"name", "Regulars"}};
         co_await crm.saveGroup(std::move(group), std::nullopt, "k");
       }},
      {"price list prices", "/api/products/price-lists/4/bulk-update-items/",
       [&]() -> async::Task<void> {
         json changes = json::array({{{"product", 5}, {"price", "9.50"}}});
         co_await catalogue.bulkUpdatePriceListItems(4, std::move(changes), "k");
       },
       "POST", true},
      {"account", "/api/accounting/accounts/",
       [&]() -> async::Task<void> {
         json account{{"code", "1000"}, {"name", "Cash"}};
         co_await books.createAccount(std::move(account), "k");
       }},
      {"booking", "/api/verticals/hospitality/stays/",
       [&]() -> async::Task<void> {
         json booking{{"guest_name", "Ann"}};
         co_await hotel.book(std::move(booking), "k");
       }},
      {"online shop settings", "/api/tenant-config/online-store/",
       [&]() -> async::Task<void> {
         json settings{{"is_enabled", true}};
         co_await shop.saveSettings(std::move(settings), "k");
       },
       "PATCH"},
      {"leave request", "/api/staff/me/leave/",
       [&]() -> async::Task<void> { co_await me.requestLeave("annual", march15(), march15(), "Rest", "k"); }},
      {"pay-run submit", "/api/staff/pay-runs/7/submit/", [&]() -> async::Task<void> { co_await payroll.submit(7); }},
      {"pay-run payment", "/api/staff/pay-runs/7/mark_paid/",
       [&]() -> async::Task<void> { co_await payroll.markPaid(7, "", march15(), "cash", "", "k"); }},
      {"payslip email", "/api/staff/payroll/30/email/", [&]() -> async::Task<void> { co_await payroll.emailPayslip(30); }},
      {"product import", "/api/products/bulk_import/",
       [&]() -> async::Task<void> {
         json rows = json::array({{{"name", "Tea"}}});
         co_await catalogue.bulkImportProducts(std::move(rows), std::nullopt);
       }},
  };
  // An answer that is no record, as a function of method and path, so that the same body can be
  // set for any of the cases.
  struct Body {
    const char* name;
    std::function<void(const std::string& method, const std::string& path)> answerWith;
  };
  // The three differ in where they fall short: the markup does not claim to be JSON, the list is
  // valid JSON of the wrong shape, and the last claims to be JSON but cannot be parsed.
  const std::vector<Body> bodies = {
      {"a page of markup",
       [&](const std::string& method, const std::string& path) { answerBytes(method, path, "<html>", "text/html"); }},
      {"a list", [&](const std::string& method, const std::string& path) { answer(method, path, 200, json::array()); }},
      {"a body that is no JSON",
       [&](const std::string& method, const std::string& path) {
         answerBytes(method, path, "not json", "application/json");
       }},
  };
  for (const auto& c : cases) {
    for (const auto& body : bodies) {
      // `name` is a pointer to characters, so it is compared with a std::string; comparing two
      // pointers would compare addresses and not the words.
      if (c.decodedOnly && body.name == std::string("a body that is no JSON")) continue;
      SCOPED_TRACE(std::string(c.name) + ", answered with " + body.name);
      body.answerWith(c.method, c.path);
      // Plays the part of a page's key and is separate from the "k" the calls send. It links the
      // two halves of the rule: the failure a repository really throws, and what a key does once
      // it is settled with that outcome.
      WriteKey key{"area"};
      // The key has to be taken before the call, as a page would do it, so that there is an open
      // attempt to settle afterwards.
      const std::string first = key.attempt({{"typed", "first"}}).key;
      std::exception_ptr failure;
      try {
        loop.await(c.call());
      } catch (...) {
        failure = std::current_exception();
      }
      if (!failure) {
        ADD_FAILURE() << "an answer that is no record was taken as the saved record";
        continue;  // and the next cases still run
      }
      EXPECT_EQ(failureText(failure, FailedWork::write), "It may have been recorded - check the list before trying again");
      // The outcome is worked out from the exception that was caught and not written in by hand.
      // If a repository threw a failure that counts as refused, the two expectations below would
      // show it.
      key.settle(writeOutcomeOf(failure));
      // Asks for a key for other content. After an unknown outcome the answer must be to read back
      // first, since the first write may already be on the server.
      EXPECT_TRUE(key.attempt({{"typed", "changed"}}).readBackFirst) << "changed content went out as if nothing was sent";
      // The first content gets its first key again, even after the attempt with changed content in
      // between. That attempt must not have displaced what the key was taken for.
      EXPECT_EQ(key.attempt({{"typed", "first"}}).key, first);
      const auto sent = server.requestsTo(c.path);
      // Ends the test if no request was made, because `back()` on an empty list is undefined. It
      // also rules out that the failure arose before anything was sent.
      ASSERT_FALSE(sent.empty()) << "nothing was sent";
      EXPECT_EQ(sent.back().method, c.method);
    }
  }
}

// After a create whose outcome is unknown, other content waits until the page's records were read again: a
// reload that fails (a 503) keeps it held however often it is pressed, while the same content still goes
// under the first key; once a reload comes back, the user has seen what the server holds and the other
// content goes under a key of its own.
TEST_F(WritesWithoutRecordTest, OtherContentWaitsUntilTheRecordsWereReadAgain) {
  // The van is the content whose outcome is unknown, and the truck is the other content that has
  // to wait for it.
  AssetsRepository assets;
  const json van{{"name", "Van"}};
  const json truck{{"name", "Truck"}};
  WriteKey keys{"asset"};
  // No list is named to read back, unlike in the next test.
  const std::string first = createWhoseOutcomeIsUnknown(assets, keys, van);

  answer("GET", "/api/assets/assets/", 503, {{"detail", "Busy"}});
  // Makes sure the reload really failed. If the 503 were passed over, the presses below would no
  // longer show that a failed reload keeps the hold.
  EXPECT_NE(failureOf(assets.getAssets("all")), "(no failure)");
  // Pressed three times because a held press must not change the state: if one used up the hold,
  // the second or third would be given a key.
  for (int press = 1; press <= 3; ++press) {
    EXPECT_FALSE(keyedCreate(keys, truck).key) << "press " << press << " of other content went out before a read back";
  }
  // The hold applies to changed content only. The van still gets its first key after three presses
  // of the truck, so a retry stays possible while the server is busy.
  EXPECT_EQ(keyedCreate(keys, van).key, first);

  answer("GET", "/api/assets/assets/", 200, json::array({{{"id", 3}, {"name", "Van"}}}));
  EXPECT_EQ(failureOf(assets.getAssets("all")), "(no failure)");
  const KeyedCreate changed = keyedCreate(keys, truck);
  // An ASSERT, since the optional key is read in the next line.
  ASSERT_TRUE(changed.key) << "the records were read again, yet other content is still held";
  // The truck is a create of its own. Under the van's key the server could take it for a repeat of
  // the van.
  EXPECT_NE(*changed.key, first);
}

// A page that names the list it reads again waits for that list: a read of anything else answered meanwhile (a
// badge, a picker) does not let other content go, while the list read again with its paging query does.
TEST_F(WritesWithoutRecordTest, OtherContentWaitsForTheListThePageReadsAgain) {
  AssetsRepository assets;
  const json van{{"name", "Van"}};
  const json truck{{"name", "Truck"}};
  WriteKey keys{"asset"};
  // Names the path of the assets list, so the key waits for a read of this path and not for just
  // any read.
  const std::string first = createWhoseOutcomeIsUnknown(assets, keys, van, "/api/assets/assets/");

  // Checked before any read, so the hold is known to be in place and the check after the unrelated
  // read means something.
  EXPECT_FALSE(keyedCreate(keys, truck).key) << "other content went out before a read back";
  answer("GET", "/api/notifications/unread-count/", 200, {{"count", 2}});
  // The unrelated read goes through the shared ApiService and must succeed. Had it failed, the
  // hold that follows would prove nothing about reads of other paths.
  EXPECT_EQ(loop.await(ApiService::instance().get("/api/notifications/unread-count/")).status, 200);
  EXPECT_FALSE(keyedCreate(keys, truck).key) << "a read of another list let other content go";
  // The unrelated read leaves the first content alone as well: it still goes under the key it had.
  EXPECT_EQ(keyedCreate(keys, van).key, first);

  answer("GET", "/api/assets/assets/", 200, json::array({{{"id", 3}, {"name", "Van"}}}));
  // Reads the list through the repository, as a page would, so the path is matched in the form in
  // which the repository really asks for it.
  EXPECT_EQ(failureOf(assets.getAssets("all")), "(no failure)");
  const KeyedCreate changed = keyedCreate(keys, truck);
  ASSERT_TRUE(changed.key) << "the list was read again, yet other content is still held";
  // Once released, the truck needs a new key; the first one stays tied to the van.
  EXPECT_NE(*changed.key, first);
}


// A create sent without a key of its caller's goes under the key of its decision: answered with a success
// without the record it made, it may have been recorded and keeps that key, so the press again is the same
// create and the server makes one record (a currency; a group saved from a segment, never one of no name).
TEST_F(WritesWithoutRecordTest, ADecisionsCreateAnsweredWithoutItsRecordGoesAgainUnderItsKey) {
  CrmSegmentationRepository crm;
  // A create with the full record the server gives when pressed again. `shown` is the one field of
  // that record the call is expected to return.
  struct Case {
    const char* name;
    std::string path;
    json record;
    std::function<Text()> call;  // the create, and what it gives back of the record
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"currency", "/api/tenant-config/currencies/", {{"id", 3}, {"iso_code", "MWK"}, {"name", "Kwacha"}},
       [&]() -> Text {
         // The content is the same on each call, and no key is passed as the second argument, so
         // the key must come from the shared decision for this content.
         json currency{{"iso_code", "MWK"}, {"name", "Kwacha"}};
         co_return (co_await tenancy.createCurrency(std::move(currency))).isoCode;
       },
       "MWK"},
      {"segment saved as a group", "/api/customers/customer-segments/4/save-as-group/",
       {{"id", 9}, {"name", "Regulars"}, {"member_count", 12}},
       [&]() -> Text { co_return (co_await crm.saveSegmentAsGroup(4, "Regulars")).value("name", std::string()); }, "Regulars"},
  };
  for (const auto& c : cases) {
    for (const json& body : {json{{"detail", "Created."}}, json::object()}) {
      SCOPED_TRACE(std::string(c.name) + " " + body.dump());
      // Drops the decisions left by the pass before, so that each body starts with a create that
      // has no earlier attempt and a key kept from another pass cannot make the comparison
      // succeed.
      SharedDecision::reset();
      // Requests to a path add up over the passes: a row's first pass starts at 0 and its second
      // at 2. Counting from here picks out the two requests of this pass.
      const std::size_t before = server.requestsTo(c.path).size();
      answer("POST", c.path, 201, body);
      // Sends the first of the two requests. The next call sends the second, with equal content
      // and a full answer.
      EXPECT_EQ(failureOf(c.call()), "It may have been recorded - check the list before trying again");
      answer("POST", c.path, 201, c.record);
      EXPECT_EQ(loop.await(c.call()), c.shown);
      const auto sent = server.requestsTo(c.path);
      // Exactly two more requests, one for each press. This also makes the two indexes below
      // valid, and a write repeated without being pressed would show up here.
      ASSERT_EQ(sent.size(), before + 2);
      // Two empty headers would also be equal, so the key has to be shown to exist before the two
      // are compared.
      EXPECT_FALSE(sent[before].header("X-Idempotency-Key").empty());
      EXPECT_EQ(sent[before + 1].header("X-Idempotency-Key"), sent[before].header("X-Idempotency-Key"))
          << "the press again after an answer without the record went under another key";
    }
  }
}

// A change answered 200 with words or an empty object holds nothing of the record: the record is read again,
// and what the device stores and the page shows is the record as the server holds it, never one without a name.
TEST_F(WritesWithoutRecordTest, AChangeAnsweredWithWordsStoresTheRecordReadAgain) {
  WarehouseRepository stock;
  // A reference to the stock area of the one local database, so the rows read here are those the
  // repository stored and not a copy made for the test.
  LocalStock& local = LocalDbService::instance().area<LocalStock>();
  // A change with two ways of looking at its effect: `call` gives the name from the returned
  // record, and `stored` gives the name from what the device holds afterwards. A record could be
  // right in one and wrong in the other.
  struct Case {
    const char* name;
    std::string method;
    std::string path;
    // Kept apart from `path` because the two can differ: switching a business off is a POST to its
    // deactivate action, while the record is read from the business itself.
    std::string readPath;
    json read;
    std::function<Text()> call;                        // the change, and the name it gives back
    std::function<async::Task<std::string>()> stored = {};  // the name the device holds after it (none: it keeps none)
    std::string field = "name";                        // the record's field that names it
  };
  // Gives an empty text for a row that is no object, such as the null JSON used when the device
  // has no such row. Calling `value` on null JSON would throw and hide which name was wrong.
  auto text = [](const json& row, const char* field) { return row.is_object() ? row.value(field, std::string()) : std::string(); };
  const std::vector<Case> cases = {
      {"warehouse", "PATCH", "/api/warehouse/warehouses/2/", "/api/warehouse/warehouses/2/",
       {{"id", 2}, {"name", "Depot"}, {"code", "W2"}, {"is_active", true}, {"is_default", false}},
       [&]() -> Text {
         json changes{{"name", "Depot"}};
         co_return (co_await stock.updateWarehouse(2, std::move(changes), "k")).name;
       },
       [&]() -> async::Task<std::string> { co_return text((co_await local.getWarehouseModel(2)).value_or(json()), "name"); }},
      {"stock location", "PATCH", "/api/warehouse/locations/5/", "/api/warehouse/locations/5/",
       {{"id", 5}, {"warehouse", 1}, {"code", "A1"}, {"name", "Cold room"}, {"is_active", true}},
       [&]() -> Text {
         json changes{{"name", "Cold room"}};
         // This update returns the row as JSON and not as a typed record, so its name goes through
         // the helper; the same holds for the adjustment reason.
         co_return text(co_await stock.updateStockLocation(5, std::move(changes), "k"), "name");
       },
       [&]() -> async::Task<std::string> {
         // Locations are read by warehouse, so the list of warehouse 1 is searched for id 5. That
         // only works if the stored row kept the warehouse from the record read again, which the
         // change itself never sent.
         for (const json& row : co_await local.getStockLocationMaps(1)) {
           if (row.value("id", std::int64_t{0}) == 5) co_return text(row, "name");
         }
         // Tells a row that is missing from a row stored without a name, which would give an empty
         // text.
         co_return "(none)";
       }},
      {"adjustment reason", "PATCH", "/api/warehouse/adjustment-reasons/4/", "/api/warehouse/adjustment-reasons/4/",
       {{"id", 4}, {"code", "DMG"}, {"name", "Damaged"}, {"direction", "decrease"}, {"is_active", true}},
       [&]() -> Text {
         json changes{{"name", "Damaged"}, {"code", "DMG"}, {"direction", "decrease"}};
         co_return text(co_await stock.updateAdjustmentReason(4, std::move(changes)), "name");
       },
       [&]() -> async::Task<std::string> { co_return text((co_await local.getAdjustmentReasonById(4)).value_or(json()), "name"); }},
      {"profile", "PATCH", "/api/auth/profile/", "/api/auth/profile/",
       {{"id", 5}, {"email", "ann@example.com"}, {"name", "Ann Banda"}, {"first_name", "Ann"}},
       [&]() -> Text {
         AuthRepository auth;
         json fields{{"first_name", "Ann"}};
         co_return (co_await auth.updateProfile(std::move(fields), std::nullopt, "k")).email;
       },
       []() -> async::Task<std::string> { co_return (co_await StorageService::getUser()).value_or(json()).value("email", std::string()); },
       "email"},
      {"business switched off", "POST", "/api/tenants/7/deactivate/", "/api/tenants/7/",
       {{"id", 7}, {"name", "Lakeside Lodge"}, {"schema_name", "lakeside"}, {"is_active", false}},
       [&]() -> Text { co_return (co_await tenancy.deactivateTenant("7")).name; }},
  };
  for (const auto& c : cases) {
    for (const json& body : {json{{"detail", "Saved."}}, json::object()}) {
      SCOPED_TRACE(std::string(c.name) + " " + body.dump());
      // Each row makes the same change twice, and two of them pass no key. Clearing the shared
      // decisions makes the second pass a new change and not a retry of the first.
      SharedDecision::reset();
      answer(c.method, c.path, 200, body);
      // Set for both passes, as the read must give the same full record whichever of the two
      // bodies the change was answered with.
      answer("GET", c.readPath, 200, c.read);
      std::string shown;
      try {
        shown = loop.await(c.call());
      } catch (const std::exception& error) {
        ADD_FAILURE() << "failed: " << error.what();
        // Skips the comparisons of this pass, including the look at the device, since neither says
        // anything once the change itself has failed.
        continue;
      }
      // The expected text is taken from the body of the read, by the row's own field: "Depot" for
      // the warehouse, the email for the profile. A record made from the answer's words would have
      // no such value.
      EXPECT_EQ(shown, c.read.value(c.field, std::string())) << "the answer's words were taken for the record";
      // The business row sets no function here, and calling an empty std::function throws.
      if (c.stored) {
        // Runs after the change has been awaited, so it sees what the device was left with. A
        // stored row without a name would come out as an empty text and fail here, even when the
        // returned record is right.
        EXPECT_EQ(loop.await(c.stored()), c.read.value(c.field, std::string())) << "the device holds another record";
      }
    }
  }
}

}  // namespace
