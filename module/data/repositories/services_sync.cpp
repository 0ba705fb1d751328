// Business services in the sync service: every page of the services and of the service records of each
// download, the follow-ups of accepted service, service-record and billing writes, and the records of a
// discarded billing made billable again.

#include <set>

#include "core/utils/json.hpp"
#include "data/services/answer_records.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/services/local_business_services.hpp"
#include "data/services/sync_followups.hpp"
#include "data/services/sync_pull.hpp"
#include "data/services/sync_registry.hpp"

namespace {

using json = nlohmann::json;

async::Task<void> storeServices(std::function<bool()> isCurrent, std::vector<json> services) {
  auto store = [services = std::move(services)]() -> async::Task<void> {
    co_await LocalDbService::instance().area<LocalBusinessServices>().insertBusinessServiceModels(services);
  };
  co_await pull::writeBestEffort(std::move(isCurrent), store);
}

async::Task<void> storeServiceRecords(std::function<bool()> isCurrent, std::vector<json> records) {
  auto store = [records = std::move(records)]() -> async::Task<void> {
    co_await LocalDbService::instance().area<LocalBusinessServices>().insertServiceRecordModels(records);
  };
  co_await pull::writeBestEffort(std::move(isCurrent), store);
}

// The ids of a list's rows.
std::set<std::int64_t> idsOf(const std::vector<json>& rows) {
  std::set<std::int64_t> ids;
  for (const auto& row : rows) {
    if (const auto id = pull::readInteger(row.value("id", json()))) ids.insert(*id);
  }
  return ids;
}

async::Task<void> pullServices(PullPass pass) {
  if (!pass.allows(pull_gates::kServices)) co_return;
  LocalBusinessServices& local = LocalDbService::instance().area<LocalBusinessServices>();
  const std::uint64_t fetchedFrom = local.serviceWriteMark();
  auto list = co_await pull::fetchWholeList("/api/services/");
  auto rows = std::move(list.rows);
  if (rows.empty() || !pass.isCurrent()) co_return;
  co_await pull::putCacheEntry("services.bootstrap", json(rows));
  std::set<std::int64_t> listed = idsOf(rows);
  // Services edited on the device and not yet sent keep their local copy.
  auto kept = pull::withoutIds(std::move(rows), co_await pull::unsyncedIds(pull::UnsyncedTable::businessServices));
  if (!pass.isCurrent()) co_return;
  co_await storeServices(pass.isCurrent, std::move(kept));
  // Every page came: the services the server no longer lists leave the device.
  if (list.complete && pass.isCurrent()) co_await local.pruneServicesNotIn(std::move(listed), fetchedFrom);
}

async::Task<void> pullServiceRecords(PullPass pass) {
  if (!pass.allows(pull_gates::kServices)) co_return;
  LocalBusinessServices& local = LocalDbService::instance().area<LocalBusinessServices>();
  const std::uint64_t fetchedFrom = local.recordWriteMark();
  auto list = co_await pull::fetchWholeList("/api/service-records/");
  auto rows = std::move(list.rows);
  if (rows.empty() || !pass.isCurrent()) co_return;
  co_await pull::putCacheEntry("service_records.bootstrap", json(rows));
  std::set<std::int64_t> listed = idsOf(rows);
  auto kept = pull::withoutIds(std::move(rows), co_await pull::unsyncedIds(pull::UnsyncedTable::serviceRecords));
  if (!pass.isCurrent()) co_return;
  co_await storeServiceRecords(pass.isCurrent, std::move(kept));
  if (list.complete && pass.isCurrent()) co_await local.pruneServiceRecordsNotIn(std::move(listed), fetchedFrom);
}

std::optional<std::int64_t> serverIdOf(const json& body, const json& object) {
  if (auto id = replay::serverEntityId(body)) return id;
  return pull::readInteger(object.value("id", json()));
}

// The server's id of a record made on the device (queued under a temporary id), which the answer must name:
// a create answered with no record stays queued under its key. Other writes take the id the answer has.
std::optional<std::int64_t> createdIdOf(const AcceptedWrite& write, const json& body, const json& object) {
  std::optional<std::int64_t> serverId = serverIdOf(body, object);
  const auto temporary = replay::entityIdOf(write);
  if (!temporary || *temporary >= 0) return serverId;
  json named = object.is_object() ? object : json::object();
  if (serverId) named["id"] = *serverId;
  return requireAnsweredRecordId(named);
}

async::Task<void> businessServiceAccepted(AcceptedWrite write) {
  const json body = replay::answerBody(write);
  json service = pull::extractObject(body);
  const auto serverId = createdIdOf(write, body, service);
  const auto temporary = replay::entityIdOf(write);
  if (!replay::mayWrite(write)) co_return;
  std::optional<std::string> name;
  if (!service.empty() && serverId && *serverId >= 1) {
    service["id"] = *serverId;
    if (service.contains("name") && service["name"].is_string()) name = service["name"].get<std::string>();
    std::vector<json> services{service};
    co_await storeServices(write.isCurrent, std::move(services));
  }
  if (temporary && *temporary < 0 && serverId && *serverId > 0) {
    if (!replay::mayWrite(write)) co_return;
    co_await replay::rewriteTemporaryId(*temporary, *serverId);
    if (!replay::mayWrite(write)) co_return;
    co_await LocalDbService::instance().area<LocalBusinessServices>().replaceBusinessServiceIdInRecords(*serverId, name, *temporary);
    co_await LocalDbService::instance().area<LocalBusinessServices>().deleteBusinessServiceModel(*temporary);
  }
}

async::Task<void> serviceRecordAccepted(AcceptedWrite write) {
  const json body = replay::answerBody(write);
  const json record = pull::extractObject(body);
  const auto serverId = createdIdOf(write, body, record);
  if (!replay::mayWrite(write)) co_return;
  if (!record.empty()) {
    std::vector<json> records{record};
    co_await storeServiceRecords(write.isCurrent, std::move(records));
  }
  const auto temporary = replay::entityIdOf(write);
  if (temporary && *temporary < 0 && serverId && *serverId > 0 && *serverId != *temporary) {
    if (!replay::mayWrite(write)) co_return;
    co_await replay::rewriteTemporaryId(*temporary, *serverId);
    if (!replay::mayWrite(write)) co_return;
    co_await LocalDbService::instance().area<LocalBusinessServices>().deleteServiceRecordModel(*temporary);
  }
}

// The record ids a billing write names in its `service_record_ids`.
std::vector<std::int64_t> billedIdsOf(const json& data) {
  const json ids = data.is_object() ? data.value("service_record_ids", json()) : json();
  std::vector<std::int64_t> found;
  if (!ids.is_array()) return found;
  for (const auto& value : ids) {
    if (const auto id = pull::readInteger(value)) found.push_back(*id);
  }
  return found;
}

// The billed records of the answer; without them, the records the write listed are marked billed locally.
async::Task<void> serviceRecordBillingAccepted(AcceptedWrite write) {
  auto records = pull::extractRows(replay::answerBody(write));
  if (!replay::mayWrite(write)) co_return;
  if (!records.empty()) {
    co_await storeServiceRecords(write.isCurrent, std::move(records));
    co_return;
  }
  auto ids = billedIdsOf(write.data);
  if (ids.empty()) co_return;
  co_await LocalDbService::instance().area<LocalBusinessServices>().setServiceRecordsPaymentStatus(std::move(ids), "billed");
}

// A billing given up before the server took it: its records, held back as queued for billing, may be
// billed again.
async::Task<void> serviceRecordBillingDiscarded(DiscardedWrite write) {
  auto ids = billedIdsOf(write.data);
  if (ids.empty()) co_return;
  co_await LocalDbService::instance().area<LocalBusinessServices>().setServiceRecordsPaymentStatus(
      std::move(ids), "unbilled", std::string("billing_queued"));
}

// A failure of these unlabelled datasets ends the download ("Refresh: ...").
const PullDatasetRegistration kServicesDataset{
    {.label = "Refresh", .order = 80, .run = pullServices, .failureEndsPass = true}};
const PullDatasetRegistration kServiceRecordsDataset{
    {.label = "Refresh", .order = 81, .run = pullServiceRecords, .failureEndsPass = true}};
const ReplayHandlerRegistration kBusinessServiceReplay{"business_service", businessServiceAccepted};
const ReplayHandlerRegistration kServiceRecordReplay{"service_record", serviceRecordAccepted};
const ReplayHandlerRegistration kServiceRecordBillingReplay{"service_record_billing", serviceRecordBillingAccepted};
const DiscardHandlerRegistration kServiceRecordBillingDiscard{"service_record_billing", serviceRecordBillingDiscarded};

}  // namespace
