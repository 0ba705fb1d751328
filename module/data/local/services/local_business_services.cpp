// The business's services and the records of services performed, in the local database: every column of a
// row written from the JSON form, the form kept whole beside them, and the lists the services area reads.
#include "data/local/services/local_business_services.hpp"

#include <algorithm>
#include <chrono>

#include "async/worker.hpp"
#include "core/utils/text.hpp"
#include "data/database/daos/services_dao.hpp"
#include "data/local/local_rows.hpp"
#include "data/models/json_field_table.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/sync_pull.hpp"

namespace {

using json = nlohmann::json;

// The first key that holds a value.
const json& either(const json& object, const char* first, const char* second) {
  // A first member that is null gives way to the second: {"service_id": null, "service": 7} yields
  // 7. The result is a reference, so the object passed in has to outlive its use.
  const json& value = jsonMember(object, first);
  return value.is_null() ? jsonMember(object, second) : value;
}

// Only a null gives the fallback. An empty text is a value and is not replaced, so a status of ""
// does not turn into "scheduled".
std::string textOr(const json& object, const char* key, std::string_view fallback) {
  const json& value = jsonMember(object, key);
  return value.is_null() ? std::string(fallback) : LocalDbService::toText(value);
}

// The fallback also stands in for a value that does not convert to a number. A converted 0 is
// kept: a quantity of 0 stays 0, while a quantity without a value becomes 1.
double numberOr(const json& object, const char* key, double fallback) {
  return LocalDbService::toNullableDouble(jsonMember(object, key)).value_or(fallback);
}

bool flag(const json& object, const char* key, bool fallback) { return LocalDbService::toBool(jsonMember(object, key), fallback); }

// A value that does not read as a time leaves the column empty instead of failing the write. Its
// text is still in the stored JSON copy, which `timeField` turns to when the column is empty.
std::optional<sql::DateTime> storedTime(const json& value) {
  if (auto instant = LocalDbService::toNullableDateTime(value)) return sql::DateTime(instant->time_since_epoch());
  return std::nullopt;
}

// A row written as unsynced carries no sync time; a synced one gets the moment its companion is
// built, not a time sent by the server.
std::optional<sql::DateTime> syncedAt(bool synced) {
  if (!synced) return std::nullopt;
  return sql::DateTime(wallClockNow().time_since_epoch());
}

// A time of a read form: the column's as local ISO 8601 text, else the stored copy's text, else none.
json timeField(const std::optional<sql::DateTime>& column, const json& stored, const char* key) {
  // The column wins because it holds the parsed instant, shown here in local time. The text of the
  // stored copy is not reformatted to match, so it can differ in form from a column's.
  if (column) return formatLocalDateTime(std::chrono::time_point_cast<std::chrono::microseconds>(*column));
  const json& value = jsonMember(stored, key);
  return value.is_null() ? json(nullptr) : json(LocalDbService::textForm(value));
}

// A stored row's id, noted before it is written.
void noteStored(ServerRowWrites& writes, const json& row) {
  // The type is checked first because `value` throws on JSON that is not an object. An id that
  // does not convert is simply not noted. The noted ids are what the two prune methods draw on
  // through `keptBy`.
  if (!row.is_object()) return;
  if (const auto id = LocalDbService::toInt(row.value("id", json()))) writes.note(*id);
}

}  // namespace

// Spreads the form over the columns and keeps it whole in `dataJson`, from which
// `businessServiceFromRow` rebuilds it. Flags without a value mean billable and active, but not
// tax exempt, with no appointment and no staff required. An id or duration that does not convert
// becomes 0.
BusinessServicesTableCompanion LocalBusinessServices::businessServiceToCompanion(const json& service,
                                                                          std::optional<std::string> syncQueueId, bool synced) {
  // The category may come as a name or as a reference, and only text is accepted. {"category": 4,
  // "category_name": "Repairs"} stores "Repairs"; {"category": 4} alone stores "General", as a
  // number is no name to show.
  const json& category = jsonMember(service, "category_name").is_string() ? jsonMember(service, "category_name") : jsonMember(service, "category");
  return BusinessServicesTableCompanion{
      .id = toInt(jsonMember(service, "id")).value_or(0),
      .name = toText(jsonMember(service, "name")),
      .code = toText(jsonMember(service, "code")),
      .category = category.is_string() ? category.get<std::string>() : std::string("General"),
      .description = toText(jsonMember(service, "description")),
      .price = toDouble(jsonMember(service, "price")),
      .cost = toDouble(jsonMember(service, "cost")),
      .taxRate = toDouble(jsonMember(service, "tax_rate")),
      .durationMinutes = toInt(jsonMember(service, "duration_minutes")).value_or(0),
      .isBillable = flag(service, "is_billable", true),
      .isActive = flag(service, "is_active", true),
      .isTaxExempt = flag(service, "is_tax_exempt", false),
      .requiresAppointment = flag(service, "requires_appointment", false),
      .requiresStaff = flag(service, "requires_staff", false),
      .sourceModule = textOr(service, "source_module", "services"),
      .synced = synced,
      .syncQueueId = std::move(syncQueueId),
      .dataJson = service.dump(),
      .createdAt = storedTime(jsonMember(service, "created_at")),
      .updatedAt = storedTime(jsonMember(service, "updated_at")),
      .lastSyncedAt = syncedAt(synced),
  };
}

// The five references are accepted under two names, the one ending in _id first: {"customer_id":
// null, "customer": 12} stores customer 12. A record without further details is stored as
// "scheduled", "unbilled", billable and with a quantity of 1.
ServiceRecordsTableCompanion LocalBusinessServices::serviceRecordToCompanion(const json& record,
                                                                      std::optional<std::string> syncQueueId, bool synced) {
  return ServiceRecordsTableCompanion{
      .id = toInt(jsonMember(record, "id")).value_or(0),
      .serviceId = toInt(either(record, "service_id", "service")),
      .serviceName = toText(jsonMember(record, "service_name")),
      .customerId = toInt(either(record, "customer_id", "customer")),
      .customerName = toText(jsonMember(record, "customer_name")),
      .staffId = toInt(either(record, "staff_id", "staff")),
      .staffName = toText(jsonMember(record, "staff_name")),
      .orderId = toInt(either(record, "order_id", "order")),
      .orderNumber = toText(jsonMember(record, "order_number")),
      .invoiceId = toInt(either(record, "invoice_id", "invoice")),
      .invoiceNumber = toText(jsonMember(record, "invoice_number")),
      .status = textOr(record, "status", "scheduled"),
      .paymentStatus = textOr(record, "payment_status", "unbilled"),
      .sourceModule = textOr(record, "source_module", "services"),
      .sourceReference = toText(jsonMember(record, "source_reference")),
      .quantity = numberOr(record, "quantity", 1.0),
      .unitPrice = toDouble(jsonMember(record, "unit_price")),
      .discountAmount = toDouble(jsonMember(record, "discount_amount")),
      .taxAmount = toDouble(jsonMember(record, "tax_amount")),
      .totalAmount = toDouble(jsonMember(record, "total_amount")),
      .isBillable = flag(record, "is_billable", true),
      .scheduledAt = storedTime(jsonMember(record, "scheduled_at")),
      .startedAt = storedTime(jsonMember(record, "started_at")),
      .completedAt = storedTime(jsonMember(record, "completed_at")),
      .notes = toText(jsonMember(record, "notes")),
      .synced = synced,
      .syncQueueId = std::move(syncQueueId),
      .dataJson = record.dump(),
      .createdAt = storedTime(jsonMember(record, "created_at")),
      .updatedAt = storedTime(jsonMember(record, "updated_at")),
      .lastSyncedAt = syncedAt(synced),
  };
}

// The columns written over a row's stored form, in their order; a column always wins over the same key.
const auto kServiceColumns = std::tuple{
    writtenField("id", &BusinessServicesTableData::id),
    writtenField("name", &BusinessServicesTableData::name),
    writtenField("code", &BusinessServicesTableData::code),
    writtenField("category", &BusinessServicesTableData::category),
    writtenField("category_name", &BusinessServicesTableData::category),
    writtenField("description", &BusinessServicesTableData::description),
    writtenField("price", &BusinessServicesTableData::price),
    writtenField("cost", &BusinessServicesTableData::cost),
    writtenField("tax_rate", &BusinessServicesTableData::taxRate),
    writtenField("duration_minutes", &BusinessServicesTableData::durationMinutes),
    writtenField("is_billable", &BusinessServicesTableData::isBillable),
    writtenField("is_active", &BusinessServicesTableData::isActive),
    writtenField("is_tax_exempt", &BusinessServicesTableData::isTaxExempt),
    writtenField("requires_appointment", &BusinessServicesTableData::requiresAppointment),
    writtenField("requires_staff", &BusinessServicesTableData::requiresStaff),
    writtenField("source_module", &BusinessServicesTableData::sourceModule),
};
// The service, customer and staff ids are written under both of their names, so that a reader of
// either sees the column. Order and invoice ids are written under the _id name only; an "order" or
// "invoice" member of the stored form stays as it came. The times are left out because they need
// the fallback of `timeField`.
const auto kServiceRecordColumns = std::tuple{
    writtenField("id", &ServiceRecordsTableData::id),
    writtenField("service", &ServiceRecordsTableData::serviceId),
    writtenField("service_id", &ServiceRecordsTableData::serviceId),
    writtenField("service_name", &ServiceRecordsTableData::serviceName),
    writtenField("customer", &ServiceRecordsTableData::customerId),
    writtenField("customer_id", &ServiceRecordsTableData::customerId),
    writtenField("customer_name", &ServiceRecordsTableData::customerName),
    writtenField("staff", &ServiceRecordsTableData::staffId),
    writtenField("staff_id", &ServiceRecordsTableData::staffId),
    writtenField("staff_name", &ServiceRecordsTableData::staffName),
    writtenField("order_id", &ServiceRecordsTableData::orderId),
    writtenField("order_number", &ServiceRecordsTableData::orderNumber),
    writtenField("invoice_id", &ServiceRecordsTableData::invoiceId),
    writtenField("invoice_number", &ServiceRecordsTableData::invoiceNumber),
    writtenField("status", &ServiceRecordsTableData::status),
    writtenField("payment_status", &ServiceRecordsTableData::paymentStatus),
    writtenField("source_module", &ServiceRecordsTableData::sourceModule),
    writtenField("source_reference", &ServiceRecordsTableData::sourceReference),
    writtenField("quantity", &ServiceRecordsTableData::quantity),
    writtenField("unit_price", &ServiceRecordsTableData::unitPrice),
    writtenField("discount_amount", &ServiceRecordsTableData::discountAmount),
    writtenField("tax_amount", &ServiceRecordsTableData::taxAmount),
    writtenField("total_amount", &ServiceRecordsTableData::totalAmount),
    writtenField("is_billable", &ServiceRecordsTableData::isBillable),
    writtenField("notes", &ServiceRecordsTableData::notes),
};

// Begins with the stored form so that members without a column survive the round trip, then writes
// the columns over it. A column changed on its own therefore shows in the result even though
// `dataJson` still holds the old value.
json LocalBusinessServices::businessServiceFromRow(const BusinessServicesTableData& row) {
  const json stored = safeJsonMap(row.dataJson);
  json service = stored;
  writeFieldsInto(service, row, kServiceColumns);
  service["created_at"] = timeField(row.createdAt, stored, "created_at");
  service["updated_at"] = timeField(row.updatedAt, stored, "updated_at");
  return service;
}

// Works as `businessServiceFromRow` does: stored form first, columns over it, times last. It uses
// no member of the object, which lets the dashboard call it on another thread.
json LocalBusinessServices::serviceRecordFromRow(const ServiceRecordsTableData& row) {
  const json stored = safeJsonMap(row.dataJson);
  json record = stored;
  writeFieldsInto(record, row, kServiceRecordColumns);
  // Each pair ties a JSON key to the column that holds its time. A new time column needs a pair
  // here as well as its line in `serviceRecordToCompanion`, or a read would show only the stored
  // copy's text.
  for (const auto& [key, column] : {std::pair{"scheduled_at", &ServiceRecordsTableData::scheduledAt},
                                    std::pair{"started_at", &ServiceRecordsTableData::startedAt},
                                    std::pair{"completed_at", &ServiceRecordsTableData::completedAt},
                                    std::pair{"created_at", &ServiceRecordsTableData::createdAt},
                                    std::pair{"updated_at", &ServiceRecordsTableData::updatedAt}}) {
    // The key is set even when neither the column nor the stored copy has a time; it then reads as
    // an explicit null.
    record[key] = timeField(row.*column, stored, key);
  }
  return record;
}

// Stores services as the server's own: marked synced and with no sync-queue id. An empty list
// writes nothing.
async::Task<void> LocalBusinessServices::insertBusinessServiceModels(std::vector<json> services) {
  const std::shared_ptr<AppDatabase> db = lease();
  if (services.empty()) co_return;
  std::vector<BusinessServicesTableCompanion> rows;
  for (const auto& service : services) {
    // The id is noted before the write is awaited, so a prune that works out its list in the
    // meantime can already take this row into account.
    noteStored(serviceWrites_, service);
    rows.push_back(businessServiceToCompanion(service, std::nullopt, true));
  }
  co_await db->servicesDao().call(&ServicesDao::upsertServices, std::move(rows));
}

// The counterpart of `insertBusinessServiceModels` for service records, with its ids noted in
// `recordWrites_`, the set that the records' prune consults.
async::Task<void> LocalBusinessServices::insertServiceRecordModels(std::vector<json> records) {
  const std::shared_ptr<AppDatabase> db = lease();
  if (records.empty()) co_return;
  std::vector<ServiceRecordsTableCompanion> rows;
  for (const auto& record : records) {
    noteStored(recordWrites_, record);
    rows.push_back(serviceRecordToCompanion(record, std::nullopt, true));
  }
  co_await db->servicesDao().call(&ServicesDao::upsertRecords, std::move(rows));
}

// Hands `pruneServerList` the ids to keep: those the server listed, combined by `keptBy` with the
// writes noted here, judged by `mark`. The mark is read against `serviceWrites_`, so it has to
// come from the services' notes and not from the records'.
async::Task<std::int64_t> LocalBusinessServices::pruneServicesNotIn(std::set<std::int64_t> listed, std::uint64_t mark) {
  // The condition on `synced` confines the prune to rows marked as synced. A service stored as
  // unsynced is missing from the server's list for a good reason and must not be taken for a
  // deleted one.
  ServerList list{.table = "business_services", .listed = serviceWrites_.keptBy(std::move(listed), mark),
                  .within = "synced = 1", .path = "/api/services/"};
  co_return co_await pruneServerList(lease(), std::move(list));
}

// Same scheme as for the services, but measured against `recordWrites_`; a mark taken for services
// has no meaning here.
async::Task<std::int64_t> LocalBusinessServices::pruneServiceRecordsNotIn(std::set<std::int64_t> listed, std::uint64_t mark) {
  ServerList list{.table = "service_records", .listed = recordWrites_.keptBy(std::move(listed), mark),
                  .within = "synced = 1", .path = "/api/service-records/"};
  co_return co_await pruneServerList(lease(), std::move(list));
}

// Unlike the bulk insert, this leaves the sync state to the caller: a change made on the device
// passes its queue id and `synced` false. The id is noted first, ahead of the awaited write.
async::Task<void> LocalBusinessServices::upsertBusinessServiceModel(json service, std::optional<std::string> syncQueueId, bool synced) {
  noteStored(serviceWrites_, service);
  const std::shared_ptr<AppDatabase> db = lease();
  co_await db->servicesDao().call(&ServicesDao::upsertService, businessServiceToCompanion(service, std::move(syncQueueId), synced));
}

async::Task<void> LocalBusinessServices::upsertServiceRecordModel(json record, std::optional<std::string> syncQueueId, bool synced) {
  noteStored(recordWrites_, record);
  const std::shared_ptr<AppDatabase> db = lease();
  co_await db->servicesDao().call(&ServicesDao::upsertRecord, serviceRecordToCompanion(record, std::move(syncQueueId), synced));
}

// Goes through the ids one at a time, each with its own read and its own write, so records already
// changed stay changed if a later one fails. Ids without a stored record are skipped.
async::Task<void> LocalBusinessServices::setServiceRecordsPaymentStatus(std::vector<std::int64_t> ids, std::string status,
                                                                       std::optional<std::string> onlyFrom) {
  // Taken once, so that all records changed by one call carry the same update time.
  const std::string now = formatLocalDateTime(wallClockNow());
  // Only "billed" is stored as synced. With any other status the record counts as a local change,
  // which also puts it outside the rows `pruneServiceRecordsNotIn` looks at.
  const bool synced = status == "billed";
  for (const std::int64_t id : ids) {
    const auto stored = co_await getServiceRecordModel(id);
    if (!stored) continue;
    const ServiceRecord record = ServiceRecord::fromJson(*stored);
    // Guards against overwriting a status that has moved on: with `onlyFrom` "unbilled", a record
    // that now reads "paid" is left untouched, its update time included.
    if (onlyFrom && record.paymentStatus != *onlyFrom) continue;
    json changed = pull::plainJson(record.toJson());
    changed["payment_status"] = status;
    changed["updated_at"] = now;
    // The changed form passes through the model once more, so that what is stored is the model's
    // own reading of the new status and time, not the raw values set above.
    json readBack = pull::plainJson(ServiceRecord::fromJson(changed).toJson());
    co_await upsertServiceRecordModel(std::move(readBack), std::nullopt, synced);
  }
}

async::Task<std::optional<json>> LocalBusinessServices::getBusinessServiceModel(std::int64_t id) {
  const std::shared_ptr<AppDatabase> db = lease();
  const auto row = co_await db->servicesDao().call(&ServicesDao::getServiceById, id);
  if (!row) co_return std::nullopt;
  co_return businessServiceFromRow(*row);
}

async::Task<std::optional<json>> LocalBusinessServices::getServiceRecordModel(std::int64_t id) {
  const std::shared_ptr<AppDatabase> db = lease();
  const auto row = co_await db->servicesDao().call(&ServicesDao::getRecordById, id);
  if (!row) co_return std::nullopt;
  co_return serviceRecordFromRow(*row);
}

async::Task<void> LocalBusinessServices::deleteBusinessServiceModel(std::int64_t id) {
  const std::shared_ptr<AppDatabase> db = lease();
  co_await db->servicesDao().call(&ServicesDao::deleteService, id);
}

async::Task<void> LocalBusinessServices::deleteServiceRecordModel(std::int64_t id) {
  const std::shared_ptr<AppDatabase> db = lease();
  co_await db->servicesDao().call(&ServicesDao::deleteRecord, id);
}

// The filter and the paging are applied by the DAO; the rows are only decoded here, in the order
// they come.
async::Task<std::vector<json>> LocalBusinessServices::getBusinessServiceModels(std::optional<bool> isActive, std::optional<int> page,
                                                                        std::optional<int> pageSize) {
  const std::shared_ptr<AppDatabase> db = lease();
  std::vector<json> services;
  for (const auto& row : co_await db->servicesDao().call(&ServicesDao::getServicePage, isActive, page, pageSize)) {
    services.push_back(businessServiceFromRow(row));
  }
  co_return services;
}

async::Task<std::vector<json>> LocalBusinessServices::getServiceRecordModels(std::optional<std::string> status,
                                                                      std::optional<std::string> search, std::optional<int> page,
                                                                      std::optional<int> pageSize, bool plannedOnly) {
  const std::shared_ptr<AppDatabase> db = lease();
  // A missing filter and an empty one end up the same, as empty text. The status is trimmed and
  // lower-cased, so " Scheduled " asks for "scheduled"; the search text is only trimmed and keeps
  // its letter case.
  ServicesDao::RecordFilter filter{.status = status ? lowerText(trimView(*status)) : std::string(),
                                   .search = search ? trimText(*search) : std::string(),
                                   .planned = plannedOnly};
  std::vector<json> records;
  for (const auto& row : co_await db->servicesDao().call(&ServicesDao::getRecordPage, std::move(filter), page, pageSize)) {
    records.push_back(serviceRecordFromRow(row));
  }
  co_return records;
}

// Works in two stages: the raw rows are read in one database job, then decoded and summed up on a
// separate worker, so that neither the database nor the calling thread is held up by the JSON
// work.
async::Task<ServicesDashboardSummary> LocalBusinessServices::getDashboardSummary(Timestamp now) {
  const std::shared_ptr<AppDatabase> db = lease();
  struct StoredLists {
    std::vector<ServiceRecordsTableData> records;
    std::vector<BusinessServicesTableData> services;
  };
  // Both lists are read in the same job on one connection, unfiltered and unpaged, because the
  // figures need the complete lists.
  auto read = [](sql::Connection& c) {
    return StoredLists{ServicesDao::getRecordPage(c, {}, std::nullopt, std::nullopt),
                       ServicesDao::getServicePage(c, std::nullopt, std::nullopt, std::nullopt)};
  };
  // Shared ownership lets the job below hold the rows without copying them when the lambda itself
  // is copied.
  auto lists = std::make_shared<StoredLists>(co_await db->run(read));
  // Created on the first call and reused by later ones, so opening the dashboard again does not
  // start another worker.
  static const auto worker = std::make_shared<async::Worker>("services dashboard");
  // This copy lives in the coroutine's frame and keeps the worker alive until the awaited job is
  // done, even if the static one is released at exit.
  const std::shared_ptr<async::Worker> keep = worker;
  // Captures the rows and the time but not the object, so the job does not depend on this instance
  // while it runs.
  auto compute = [lists, now] {
    std::vector<ServiceRecord> records;
    records.reserve(lists->records.size());
    // Decoded by the same functions as the lists, so the figures rest on the same values that the
    // list reads show.
    for (const auto& row : lists->records) records.push_back(ServiceRecord::fromJson(serviceRecordFromRow(row)));
    std::vector<BusinessService> services;
    services.reserve(lists->services.size());
    for (const auto& row : lists->services) services.push_back(BusinessService::fromJson(businessServiceFromRow(row)));
    return ServicesDashboardSummary::fromLists(records, services, now);
  };
  co_return co_await keep->run(compute);
}

// Points the records of a service made on the device at the id the server gave it: with
// `temporaryId` -5 and `serverId` 42, records of service -5 become records of service 42. Records
// of other services are not touched.
async::Task<void> LocalBusinessServices::replaceBusinessServiceIdInRecords(std::int64_t serverId, std::optional<std::string> serviceName,
                                                                    std::int64_t temporaryId) {
  const std::shared_ptr<AppDatabase> db = lease();
  // A missing or blank name leaves the name each record already has.
  const bool named = serviceName && !trimView(*serviceName).empty();
  for (const auto& listed : co_await getServiceRecordModels()) {
    // `toInt` gives an optional, and an empty one never equals an id, so records without a service
    // are passed over.
    if (toInt(jsonMember(listed, "service_id")) != temporaryId) continue;
    const std::int64_t id = listed["id"].get<std::int64_t>();
    // The record is read again and written in one step, so that a change made since the list was read stays.
    auto repoint = [&](sql::Connection& c) {
      const auto row = ServicesDao::getRecordById(c, id);
      // The listing may be out of date by now: the record can have been deleted or moved to
      // another service since. Either way it is left alone.
      if (!row || row->serviceId != temporaryId) return;
      json record = serviceRecordFromRow(*row);
      // Both names are set so the stored form does not keep the temporary id under one of them;
      // `serviceRecordToCompanion` fills the column from "service_id" first.
      record["service"] = record["service_id"] = serverId;
      if (named) record["service_name"] = *serviceName;
      record["updated_at"] = formatLocalDateTime(wallClockNow());
      // Written as unsynced and without a queue id, whatever the record's state was before.
      ServicesDao::upsertRecord(c, serviceRecordToCompanion(record, std::nullopt, false));
    };
    // The job refers to locals of this coroutine by reference; awaiting it here, inside the loop,
    // keeps them alive until it has finished.
    co_await db->run(repoint);
  }
}
