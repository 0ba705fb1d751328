// The services module's records read from the server's JSON and the stored copies of it, and written back
// as request bodies and as the local store's copy.
#include "data/models/services/service_models.hpp"

#include <algorithm>
#include <initializer_list>

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "data/models/json_field_table.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

const json& nullValue() {
  static const json kNull;
  return kNull;
}

// The first of the values that is not null (a missing key reads as null), else null.
const json& firstPresent(std::initializer_list<const json*> values) {
  for (const json* value : values) {
    if (value != nullptr && !value->is_null()) return *value;
  }
  return nullValue();
}

const json* at(const json& object, const char* key) { return &jsonMember(object, key); }

std::string serviceText(const json& value, std::string_view fallback = {}) {
  if (value.is_null()) return std::string(fallback);
  const auto scalar = json_value::text(value);
  std::string text = trimText(scalar ? *scalar : value.dump());
  return text.empty() ? std::string(fallback) : text;
}

bool serviceFlag(const json& value, bool fallback = false) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) {
    const std::string word = lowerText(trimView(value.get<std::string>()));
    if (word == "true" || word == "1" || word == "yes" || word == "y") return true;
    if (word == "false" || word == "0" || word == "no" || word == "n") return false;
  }
  return fallback;
}

std::optional<std::int64_t> serviceIntOrNull(const json& value) {
  if (value.is_boolean()) return std::nullopt;
  return json_value::integer(value);
}

std::int64_t serviceInt(const json& value) { return serviceIntOrNull(value).value_or(0); }

double serviceReal(const json& value, double fallback = 0) {
  if (value.is_boolean()) return fallback;
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return fallback;
  std::string text = value.get<std::string>();
  text.erase(std::remove(text.begin(), text.end(), ','), text.end());
  return json_value::number(json(trimText(text))).value_or(fallback);
}

const json& serviceMap(const json& value) {
  static const json kEmpty = json::object();
  return value.is_object() ? value : kEmpty;
}

std::vector<json> serviceMapList(const json& value) {
  std::vector<json> rows;
  if (!value.is_array()) return rows;
  for (const auto& element : value) {
    if (element.is_object()) rows.push_back(element);
  }
  return rows;
}

std::optional<Timestamp> serviceTime(const json& value) { return json_value::timestamp(value); }

// The request body.
const auto kBusinessServicePayload = std::tuple{
    writtenField("name", &BusinessService::name),
    writtenField("code", &BusinessService::code, Put::ifNotEmpty),
    writtenField("category", &BusinessService::category),
    writtenField("category_id", &BusinessService::categoryId, Put::ifSet),
    writtenField("service_category_id", &BusinessService::categoryId, Put::ifSet),
    writtenField("description", &BusinessService::description, Put::ifNotEmpty),
    writtenField("price", &BusinessService::price),
    writtenField("cost", &BusinessService::cost),
    writtenField("tax_rate", &BusinessService::taxRate),
    writtenField("tax_configuration_id", &BusinessService::taxConfigurationId, Put::ifSet),
    writtenField("tax_rate_config_id", &BusinessService::taxConfigurationId, Put::ifSet),
    writtenField("tax_rate_name", &BusinessService::taxRateName, Put::ifNotEmpty),
    writtenField("tax_rate_code", &BusinessService::taxRateCode, Put::ifNotEmpty),
    writtenField("tax_is_inclusive", &BusinessService::taxIsInclusive),
    writtenField("duration_minutes", &BusinessService::durationMinutes),
    writtenField("is_billable", &BusinessService::isBillable),
    writtenField("is_active", &BusinessService::isActive),
    writtenField("is_tax_exempt", &BusinessService::isTaxExempt),
    writtenField("requires_appointment", &BusinessService::requiresAppointment),
    writtenField("requires_staff", &BusinessService::requiresStaff),
    writtenField("income_account_name", &BusinessService::incomeAccountName, Put::ifNotEmpty),
    writtenField("tax_category", &BusinessService::taxCategory, Put::ifNotEmpty),
    writtenField("source_module", &BusinessService::sourceModule),
};

// The stored copy adds these to its id and the body.
const auto kBusinessServiceStored = std::tuple{
    writtenField("category_name", &BusinessService::category),
    writtenField("category_id", &BusinessService::categoryId, Put::ifSet),
    writtenField("income_account_name", &BusinessService::incomeAccountName),
    writtenField("tax_configuration_id", &BusinessService::taxConfigurationId, Put::ifSet),
    writtenField("tax_rate_name", &BusinessService::taxRateName, Put::ifNotEmpty),
    writtenField("tax_rate_code", &BusinessService::taxRateCode, Put::ifNotEmpty),
    writtenField("created_at", &BusinessService::createdAt),
    writtenField("updated_at", &BusinessService::updatedAt),
};

// The request body.
const auto kServiceCategoryPayload = std::tuple{
    writtenField("name", &ServiceCategory::name),
    writtenField("code", &ServiceCategory::code, Put::ifNotEmpty),
    writtenField("description", &ServiceCategory::description, Put::ifNotEmpty),
    writtenField("is_active", &ServiceCategory::isActive),
};

// The stored copy adds these to its id and the body.
const auto kServiceCategoryStored = std::tuple{
    writtenField("service_count", &ServiceCategory::serviceCount),
    writtenField("created_at", &ServiceCategory::createdAt),
    writtenField("updated_at", &ServiceCategory::updatedAt),
};

// The request body.
const auto kServiceRecordPayload = std::tuple{
    writtenField("service", &ServiceRecord::serviceId, Put::ifSet),
    writtenField("service_id", &ServiceRecord::serviceId, Put::ifSet),
    writtenField("service_name", &ServiceRecord::serviceName, Put::ifNotEmpty),
    writtenField("customer", &ServiceRecord::customerId, Put::ifSet),
    writtenField("customer_id", &ServiceRecord::customerId, Put::ifSet),
    writtenField("customer_name", &ServiceRecord::customerName, Put::ifNotEmpty),
    writtenField("staff", &ServiceRecord::staffId, Put::ifSet),
    writtenField("staff_id", &ServiceRecord::staffId, Put::ifSet),
    writtenField("staff_name", &ServiceRecord::staffName, Put::ifNotEmpty),
    writtenField("order_id", &ServiceRecord::orderId, Put::ifSet),
    writtenField("order_number", &ServiceRecord::orderNumber, Put::ifNotEmpty),
    writtenField("invoice_id", &ServiceRecord::invoiceId, Put::ifSet),
    writtenField("invoice_number", &ServiceRecord::invoiceNumber, Put::ifNotEmpty),
    writtenField("status", &ServiceRecord::status),
    writtenField("payment_status", &ServiceRecord::paymentStatus),
    writtenField("source_module", &ServiceRecord::sourceModule),
    writtenField("source_reference", &ServiceRecord::sourceReference, Put::ifNotEmpty),
    writtenField("quantity", &ServiceRecord::quantity),
    writtenField("unit_price", &ServiceRecord::unitPrice),
    writtenField("discount_amount", &ServiceRecord::discountAmount),
    writtenField("tax_amount", &ServiceRecord::taxAmount),
    writtenField("total_amount", &ServiceRecord::totalAmount),
    writtenField("is_billable", &ServiceRecord::isBillable),
    writtenField("scheduled_at", &ServiceRecord::scheduledAt, Put::ifSet),
    writtenField("started_at", &ServiceRecord::startedAt, Put::ifSet),
    writtenField("completed_at", &ServiceRecord::completedAt, Put::ifSet),
    writtenField("notes", &ServiceRecord::notes, Put::ifNotEmpty),
};

// The stored copy adds these to its id and the body.
const auto kServiceRecordStored = std::tuple{
    writtenField("created_at", &ServiceRecord::createdAt),
    writtenField("updated_at", &ServiceRecord::updatedAt),
};

bool isOneOf(const std::string& value, std::initializer_list<const char*> words) {
  const std::string lowered = lowerText(value);
  return std::any_of(words.begin(), words.end(), [&](const char* word) { return lowered == word; });
}

}  // namespace

BusinessService BusinessService::fromJson(const json& j) {
  const json& category = serviceMap(firstPresent(
      {at(j, "category_details"), at(j, "service_category_details"), at(j, "category_obj"), at(j, "category")}));
  const json& tax = serviceMap(firstPresent({at(j, "tax_configuration"), at(j, "tax_configuration_details"),
                                             at(j, "tax_rate_details"), at(j, "tax_rate_obj")}));
  const json& plainCategory = jsonMember(j, "category");
  BusinessService s;
  s.id = serviceInt(jsonMember(j, "id"));
  s.name = serviceText(firstPresent({at(j, "name"), at(j, "service_name")}));
  s.code = serviceText(firstPresent({at(j, "code"), at(j, "sku")}));
  s.categoryId = serviceIntOrNull(firstPresent({at(j, "category_id"), at(j, "service_category_id"),
                                                at(j, "service_category"), at(category, "id"),
                                                plainCategory.is_number() ? &plainCategory : nullptr}));
  s.category = serviceText(firstPresent({at(category, "name"), at(category, "category_name"), at(j, "category_name"),
                                         plainCategory.is_string() ? &plainCategory : nullptr,
                                         at(j, "service_category_name"), at(j, "service_category")}),
                           "General");
  s.description = serviceText(jsonMember(j, "description"));
  s.price = serviceReal(firstPresent({at(j, "price"), at(j, "base_price"), at(j, "unit_price"), at(j, "selling_price")}));
  s.cost = serviceReal(firstPresent({at(j, "cost"), at(j, "standard_cost")}));
  s.taxConfigurationId = serviceIntOrNull(firstPresent(
      {at(j, "tax_configuration_id"), at(j, "tax_config_id"), at(j, "tax_rate_config_id"), at(tax, "id")}));
  s.taxRateName =
      serviceText(firstPresent({at(tax, "name"), at(tax, "display_name"), at(j, "tax_rate_name"), at(j, "tax_name")}));
  s.taxRateCode = serviceText(firstPresent({at(tax, "code"), at(tax, "external_rate_id"), at(j, "tax_rate_code"),
                                            at(j, "tax_code"), at(j, "tax_category")}));
  s.taxIsInclusive =
      serviceFlag(firstPresent({at(j, "tax_is_inclusive"), at(j, "is_tax_inclusive"), at(tax, "is_inclusive")}));
  s.taxRate = serviceReal(firstPresent({at(j, "tax_rate"), at(tax, "rate"), at(j, "vat_rate")}));
  s.durationMinutes = serviceInt(firstPresent({at(j, "duration_minutes"), at(j, "estimated_duration_minutes")}));
  s.isBillable = serviceFlag(jsonMember(j, "is_billable"), true);
  s.isActive = serviceFlag(jsonMember(j, "is_active"), true);
  s.isTaxExempt = serviceFlag(firstPresent({at(j, "is_tax_exempt"), at(j, "tax_exempt")}));
  s.requiresAppointment = serviceFlag(jsonMember(j, "requires_appointment"));
  s.requiresStaff = serviceFlag(jsonMember(j, "requires_staff"));
  s.incomeAccountName = serviceText(
      firstPresent({at(j, "income_account_name"), at(serviceMap(jsonMember(j, "income_account")), "name")}));
  const json& taxCategory = jsonMember(j, "tax_category");
  s.taxCategory = taxCategory.is_null() ? s.taxRateCode : serviceText(taxCategory);
  s.sourceModule = serviceText(jsonMember(j, "source_module"), "services");
  s.createdAt = serviceTime(jsonMember(j, "created_at"));
  s.updatedAt = serviceTime(jsonMember(j, "updated_at"));
  return s;
}

ordered BusinessService::toPayload() const { return writeFields(*this, kBusinessServicePayload); }

ordered BusinessService::toJson() const {
  ordered out;
  out["id"] = id;
  writeFieldsInto(out, *this, kBusinessServicePayload);
  // The keys below that the body already holds keep their place there.
  writeFieldsInto(out, *this, kBusinessServiceStored);
  return out;
}

ServiceCategory ServiceCategory::fromJson(const json& j) {
  ServiceCategory c;
  c.id = serviceInt(jsonMember(j, "id"));
  c.name = serviceText(
      firstPresent({at(j, "name"), at(j, "category_name"), at(j, "label"), at(j, "title"), at(j, "category")}), "General");
  c.code = serviceText(firstPresent({at(j, "code"), at(j, "slug")}));
  c.description = serviceText(jsonMember(j, "description"));
  c.isActive = serviceFlag(jsonMember(j, "is_active"), true);
  c.serviceCount = serviceInt(firstPresent({at(j, "service_count"), at(j, "services_count"), at(j, "count")}));
  c.createdAt = serviceTime(jsonMember(j, "created_at"));
  c.updatedAt = serviceTime(jsonMember(j, "updated_at"));
  return c;
}

ordered ServiceCategory::toPayload() const { return writeFields(*this, kServiceCategoryPayload); }

ordered ServiceCategory::toJson() const {
  ordered out;
  out["id"] = id;
  writeFieldsInto(out, *this, kServiceCategoryPayload);
  // The keys below that the body already holds keep their place there.
  writeFieldsInto(out, *this, kServiceCategoryStored);
  return out;
}

ServiceRecord ServiceRecord::fromJson(const json& j) {
  const json& service = serviceMap(jsonMember(j, "service"));
  const json& customer = serviceMap(jsonMember(j, "customer"));
  const json& staff = serviceMap(jsonMember(j, "staff"));
  const json& order = serviceMap(jsonMember(j, "order"));
  const json& invoice = serviceMap(jsonMember(j, "invoice"));
  ServiceRecord r;
  r.id = serviceInt(jsonMember(j, "id"));
  r.serviceId = serviceIntOrNull(firstPresent({at(j, "service_id"), at(service, "id"), at(j, "service")}));
  r.serviceName = serviceText(firstPresent({at(j, "service_name"), at(service, "name")}), "Service");
  r.customerId = serviceIntOrNull(firstPresent({at(j, "customer_id"), at(customer, "id"), at(j, "customer")}));
  r.customerName = serviceText(firstPresent(
      {at(j, "customer_name"), at(customer, "full_name"), at(customer, "name"), at(j, "walk_in_customer_name")}));
  r.staffId = serviceIntOrNull(firstPresent({at(j, "staff_id"), at(staff, "id"), at(j, "staff")}));
  r.staffName = serviceText(firstPresent({at(j, "staff_name"), at(staff, "full_name"), at(staff, "name")}));
  r.orderId = serviceIntOrNull(firstPresent({at(j, "order_id"), at(order, "id")}));
  r.orderNumber = serviceText(firstPresent({at(j, "order_number"), at(order, "order_number")}));
  r.invoiceId = serviceIntOrNull(firstPresent({at(j, "invoice_id"), at(invoice, "id")}));
  r.invoiceNumber = serviceText(firstPresent({at(j, "invoice_number"), at(invoice, "invoice_number")}));
  r.status = serviceText(jsonMember(j, "status"), "scheduled");
  r.paymentStatus = serviceText(firstPresent({at(j, "payment_status"), at(j, "billing_status")}), "unbilled");
  r.sourceModule = serviceText(jsonMember(j, "source_module"), "services");
  r.sourceReference = serviceText(jsonMember(j, "source_reference"));
  r.quantity = serviceReal(jsonMember(j, "quantity"), 1);
  r.unitPrice = serviceReal(firstPresent({at(j, "unit_price"), at(j, "price"), at(service, "price")}));
  r.discountAmount = serviceReal(firstPresent({at(j, "discount_amount"), at(j, "discount")}));
  r.taxAmount = serviceReal(firstPresent({at(j, "tax_amount"), at(j, "vat_amount")}));
  r.totalAmount =
      serviceReal(jsonMember(j, "total_amount"), r.quantity * r.unitPrice - r.discountAmount + r.taxAmount);
  r.isBillable = serviceFlag(jsonMember(j, "is_billable"), true);
  r.scheduledAt = serviceTime(jsonMember(j, "scheduled_at"));
  r.startedAt = serviceTime(jsonMember(j, "started_at"));
  r.completedAt = serviceTime(jsonMember(j, "completed_at"));
  r.notes = serviceText(jsonMember(j, "notes"));
  r.createdAt = serviceTime(jsonMember(j, "created_at"));
  r.updatedAt = serviceTime(jsonMember(j, "updated_at"));
  return r;
}

ordered ServiceRecord::toPayload() const { return writeFields(*this, kServiceRecordPayload); }

ordered ServiceRecord::toJson() const {
  ordered out;
  out["id"] = id;
  writeFieldsInto(out, *this, kServiceRecordPayload);
  // The keys below that the body already holds keep their place there.
  writeFieldsInto(out, *this, kServiceRecordStored);
  return out;
}

bool ServiceRecord::isCompleted() const { return isOneOf(status, {"completed", "done", "delivered"}); }

bool ServiceRecord::isScheduled() const {
  return scheduledAt.has_value() || isOneOf(status, {"scheduled", "booked", "pending"});
}

bool ServiceRecord::isBilled() const {
  return invoiceId.has_value() || orderId.has_value() ||
         isOneOf(paymentStatus, {"billing_queued", "billed", "invoiced", "paid"});
}

bool ServiceRecord::canBill() const { return isBillable && !isBilled() && isCompleted(); }

namespace {

const auto serviceCount = onValue(&serviceInt);
const auto serviceAmount = onValue([](const json& value) { return serviceReal(value); });
// The objects of a list, each by `Record::fromJson`.
template <typename Record>
const auto serviceRecords = onValue([](const json& value) {
  std::vector<Record> records;
  for (const auto& row : serviceMapList(value)) records.push_back(Record::fromJson(row));
  return records;
});

const auto kDashboardFields =
    std::tuple{TAVRIN_SERVICES_DASHBOARD_SUMMARY_FIELDS(TAVRIN_RECORD_FIELD, ServicesDashboardSummary)};

}  // namespace

ServicesDashboardSummary ServicesDashboardSummary::fromJson(const json& j) {
  return readFields<ServicesDashboardSummary>(j, kDashboardFields);
}

ServicesDashboardSummary ServicesDashboardSummary::fromLists(const std::vector<ServiceRecord>& records,
                                                             const std::vector<BusinessService>& services,
                                                             Timestamp now) {
  using namespace std::chrono;
  // Days and months are those of the device's calendar, whatever zone a time stamp was written in.
  const Date today = localDateOf(now);
  const auto firstOfMonth = today.year() / today.month() / day{1};
  const Timestamp monthStart = localMidnight(firstOfMonth);
  const Timestamp monthEnd = localMidnight(Date{sys_days{firstOfMonth + months{1}}});
  const auto sameDay = [&](const std::optional<Timestamp>& time) { return time && localDateOf(*time) == today; };

  ServicesDashboardSummary d;
  for (const auto& service : services) {
    d.activeServices += service.isActive ? 1 : 0;
    d.billableServices += service.isBillable ? 1 : 0;
  }
  for (const auto& record : records) {
    if (sameDay(record.createdAt) || sameDay(record.scheduledAt) || sameDay(record.completedAt)) ++d.recordsToday;
    if (record.isScheduled() && sameDay(record.scheduledAt)) ++d.scheduledToday;
    if (record.canBill()) {
      ++d.unbilledRecords;
      d.unbilledTotal += record.totalAmount;
    }
    if (!record.isCompleted()) continue;
    if (sameDay(record.completedAt) || sameDay(record.createdAt)) d.revenueToday += record.totalAmount;
    const auto done = record.completedAt ? record.completedAt : record.createdAt;
    if (done && *done >= monthStart && *done < monthEnd) d.revenueThisMonth += record.totalAmount;
  }
  d.topServices.assign(services.begin(), services.begin() + std::min<std::size_t>(services.size(), 5));
  d.recentRecords.assign(records.begin(), records.begin() + std::min<std::size_t>(records.size(), 8));
  return d;
}
