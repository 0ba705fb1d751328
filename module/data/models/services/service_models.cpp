// The services module's records read from the server's JSON and the stored copies of it, and written back
// as request bodies and as the local store's copy.
#include "data/models/services/service_models.hpp"

#include <algorithm>
#include <initializer_list>
#include <tuple>

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "data/models/json_field_table.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

// One shared null that lives as long as the program, so the readers below can return a reference
// even when nothing was found.
const json& nullValue() {
  static const json kNull;
  return kNull;
}

// The first of the values that is not null (a missing key reads as null), else null.
const json& firstPresent(std::initializer_list<const json*> values) {
  // The result is a reference into the record, not a copy, so it must be used while the record is
  // alive. A nullptr and a JSON null are both passed over.
  for (const json* value : values) {
    if (value != nullptr && !value->is_null()) return *value;
  }
  return nullValue();
}

// Takes the address of what jsonMember returns, so it depends on that being a reference that
// outlives the call and not a temporary.
const json* at(const json& object, const char* key) { return &jsonMember(object, key); }

// Trims the text and gives the fallback for null and for blank text: "  " with the fallback
// "General" reads "General". A value without a scalar form is kept as its JSON text.
std::string serviceText(const json& value, std::string_view fallback = {}) {
  if (value.is_null()) return std::string(fallback);
  const auto scalar = json_value::text(value);
  std::string text = trimText(scalar ? *scalar : value.dump());
  return text.empty() ? std::string(fallback) : text;
}

// Accepts booleans, numbers (non-zero is true) and a few words in any letter case. Anything else
// gives the fallback, so an "is_active" of "maybe" stays true where the fallback is true.
bool serviceFlag(const json& value, bool fallback = false) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) {
    // The view points into a temporary string, which lasts until the end of this statement; word
    // holds its own characters by then.
    const std::string word = lowerText(trimView(value.get<std::string>()));
    if (word == "true" || word == "1" || word == "yes" || word == "y") return true;
    if (word == "false" || word == "0" || word == "no" || word == "n") return false;
  }
  return fallback;
}

// Booleans are turned away first, so that true cannot end up as the id or count 1.
std::optional<std::int64_t> serviceIntOrNull(const json& value) {
  if (value.is_boolean()) return std::nullopt;
  return json_value::integer(value);
}

std::int64_t serviceInt(const json& value) { return serviceIntOrNull(value).value_or(0); }

// Reads numbers and numeric texts; booleans, lists, objects and unreadable texts give the
// fallback.
double serviceReal(const json& value, double fallback = 0) {
  if (value.is_boolean()) return fallback;
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return fallback;
  std::string text = value.get<std::string>();
  // Commas count as grouping marks and are dropped before parsing: "1,250.50" becomes "1250.50"
  // and reads 1250.5. A comma is not taken as a decimal point.
  text.erase(std::remove(text.begin(), text.end(), ','), text.end());
  return json_value::number(json(trimText(text))).value_or(fallback);
}

// Gives an empty object in place of anything else, so a caller can look up a key in the result
// without testing its type; the key then reads as null.
const json& serviceMap(const json& value) {
  static const json kEmpty = json::object();
  return value.is_object() ? value : kEmpty;
}

// Copies the object rows and skips other entries; a value that is not a list gives no rows.
std::vector<json> serviceMapList(const json& value) {
  std::vector<json> rows;
  if (!value.is_array()) return rows;
  for (const auto& element : value) {
    if (element.is_object()) rows.push_back(element);
  }
  return rows;
}

std::optional<Timestamp> serviceTime(const json& value) { return json_value::timestamp(value); }

// ---- where a member's value stands: the first of its places that holds one ----

// The entry's own key.
struct Here {};
// A tag whose type selects the placeOf overload that uses the field's own key.
constexpr Here here{};

// A key of an object the record holds (`objectOf(record)`).
template <typename ObjectOf>
struct Within {
  // Held as a callable because the tables are built once, before any record exists; the object is
  // looked up anew for each record read.
  ObjectOf objectOf;
  const char* key;
};
template <typename ObjectOf>
constexpr Within<ObjectOf> within(ObjectOf objectOf, const char* key) {
  return {objectOf, key};
}

// The object under `key`; an empty one when it holds none.
constexpr auto objectIn(const char* key) {
  // The return type is spelled out because a deduced one would copy the object, and the pointer
  // that placeOf takes to its member would then dangle.
  return [key](const json& record) -> const json& { return serviceMap(jsonMember(record, key)); };
}

// The type of a place picks the overload: the tag uses the field's own key, a text names another
// key, Within looks inside a nested object, and a function finds the value itself. Only the first
// uses the key argument.
const json* placeOf(const json& record, const char* key, Here) { return at(record, key); }
const json* placeOf(const json& record, const char*, const char* other) { return at(record, other); }
template <typename ObjectOf>
const json* placeOf(const json& record, const char*, const Within<ObjectOf>& place) {
  return at(place.objectOf(record), place.key);
}
// A place that a function of the record finds, or not (nullptr).
const json* placeOf(const json& record, const char*, const json* (*place)(const json&)) { return place(record); }

// A reader: `convert` of the first of the places that holds a value (null when none does).
template <typename Convert, typename... Places>
constexpr auto firstOf(Convert convert, Places... places) {
  // The places are looked up in the order written and the conversion runs once, on the winner.
  // With "price": "abc" and "base_price": 5 the price reads 0, since "abc" is present and ends the
  // search. Places are taken by value, so a function such as categoryNumber arrives as a pointer
  // and matches the last placeOf.
  return [convert, places...](const json& record, const char* key) {
    return convert(firstPresent({placeOf(record, key, places)...}));
  };
}

// A lambda and not the function itself, because calling through a function pointer would lose the
// default fallback argument.
const auto kText = [](const json& value) { return serviceText(value); };
constexpr auto textOr(const char* fallback) {
  return [fallback](const json& value) { return serviceText(value, fallback); };
}
const auto kReal = [](const json& value) { return serviceReal(value); };
// The fallback serves missing and unreadable values, not zero: with realOr(1) a missing quantity
// reads 1, but a quantity of 0 stays 0.
constexpr auto realOr(double fallback) {
  return [fallback](const json& value) { return serviceReal(value, fallback); };
}
constexpr auto flagOr(bool fallback) {
  return [fallback](const json& value) { return serviceFlag(value, fallback); };
}

// A service's category and tax rate, each as the first of the objects that may hold it.
const json& categoryObject(const json& j) {
  // The first value that is not null is chosen before its type is checked. A text or number there
  // therefore gives an empty object, even when a later key holds a real one.
  return serviceMap(firstPresent(
      {at(j, "category_details"), at(j, "service_category_details"), at(j, "category_obj"), at(j, "category")}));
}
const json& taxObject(const json& j) {
  return serviceMap(firstPresent({at(j, "tax_configuration"), at(j, "tax_configuration_details"),
                                  at(j, "tax_rate_details"), at(j, "tax_rate_obj")}));
}
// A plain "category" that is a number (an id) or a text (a name).
const json* categoryNumber(const json& j) {
  // Returning nullptr for other types lets firstPresent move on. Together with categoryText this
  // keeps ids and names apart: "category": 7 alone gives the id 7 and the name "General", while
  // "category": "Hair" gives that name and no id.
  const json& plain = jsonMember(j, "category");
  return plain.is_number() ? &plain : nullptr;
}
const json* categoryText(const json& j) {
  const json& plain = jsonMember(j, "category");
  return plain.is_string() ? &plain : nullptr;
}

// The field lists are expanded here, after the readers they name, such as firstOf and kText. The
// same lists declare the struct members, so a new field is read once it is added there; writing it
// also needs a line in the payload or stored table below.
const auto kBusinessServiceFields = std::tuple{TAVRIN_BUSINESS_SERVICE_FIELDS(TAVRIN_RECORD_FIELD, BusinessService)};
const auto kServiceCategoryFields = std::tuple{TAVRIN_SERVICE_CATEGORY_FIELDS(TAVRIN_RECORD_FIELD, ServiceCategory)};
const auto kServiceRecordFields = std::tuple{TAVRIN_SERVICE_RECORD_FIELDS(TAVRIN_RECORD_FIELD, ServiceRecord)};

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

// Only the value is lowered, so the words passed in must be lower case already. The value is not
// trimmed here; fromJson has done that for the status fields.
bool isOneOf(const std::string& value, std::initializer_list<const char*> words) {
  const std::string lowered = lowerText(value);
  return std::any_of(words.begin(), words.end(), [&](const char* word) { return lowered == word; });
}

}  // namespace

BusinessService BusinessService::fromJson(const json& j) {
  BusinessService s = readFields<BusinessService>(j, kBusinessServiceFields);
  const json& taxCategory = jsonMember(j, "tax_category");
  // Runs after readFields because it borrows the finished taxRateCode: a code of "A" and no
  // tax_category give "A". A tax_category that is present but blank stays empty.
  s.taxCategory = taxCategory.is_null() ? s.taxRateCode : serviceText(taxCategory);
  return s;
}

// The category id goes out under two keys, and so does the tax configuration id; a change to
// either field must keep both in step.
ordered BusinessService::toPayload() const { return writeFields(*this, kBusinessServicePayload); }

ordered BusinessService::toJson() const {
  ordered out;
  out["id"] = id;
  // The id is put in first and the body follows, since ordered_json keeps insertion order. The
  // second table adds what the body leaves out, such as the time stamps, and income_account_name
  // even when it is empty.
  writeFieldsInto(out, *this, kBusinessServicePayload);
  // The keys below that the body already holds keep their place there.
  writeFieldsInto(out, *this, kBusinessServiceStored);
  return out;
}

ServiceCategory ServiceCategory::fromJson(const json& j) {
  return readFields<ServiceCategory>(j, kServiceCategoryFields);
}

ordered ServiceCategory::toPayload() const { return writeFields(*this, kServiceCategoryPayload); }

// The service count and the time stamps go into this copy but not into the request body, so a save
// does not send them back.
ordered ServiceCategory::toJson() const {
  ordered out;
  out["id"] = id;
  writeFieldsInto(out, *this, kServiceCategoryPayload);
  // The keys below that the body already holds keep their place there.
  writeFieldsInto(out, *this, kServiceCategoryStored);
  return out;
}

ServiceRecord ServiceRecord::fromJson(const json& j) {
  ServiceRecord r = readFields<ServiceRecord>(j, kServiceRecordFields);
  // Computed last because the fallback needs the four fields already read: quantity 2, unit price
  // 50, discount 10 and tax 16 give 2 × 50 - 10 + 16 = 106. An unreadable total_amount also takes
  // this sum, while a total of 0 is kept.
  r.totalAmount =
      serviceReal(jsonMember(j, "total_amount"), r.quantity * r.unitPrice - r.discountAmount + r.taxAmount);
  return r;
}

// Service, customer and staff ids are each written under two keys. Totals go out as the record
// holds them; nothing is recomputed from quantity and price here.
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
  // A scheduled time is enough whatever the status, so a completed record that still has one
  // counts as both scheduled and completed.
  return scheduledAt.has_value() || isOneOf(status, {"scheduled", "booked", "pending"});
}

bool ServiceRecord::isBilled() const {
  // A link outweighs the status: a record with an order id is billed even while its payment status
  // says "unbilled".
  return invoiceId.has_value() || orderId.has_value() ||
         isOneOf(paymentStatus, {"billing_queued", "billed", "invoiced", "paid"});
}

// The dashboard's unbilled figures use this same test, so a change here moves them as well.
bool ServiceRecord::canBill() const { return isBillable && !isBilled() && isCompleted(); }

namespace {

// The summary's readers work on a value alone; orKey in the field list supplies the alternative
// keys, nested where there are more than two.
const auto serviceCount = onValue(&serviceInt);
const auto serviceAmount = onValue([](const json& value) { return serviceReal(value); });
// The objects of a list, each by `Record::fromJson`.
template <typename Record>
const auto serviceRecords = onValue([](const json& value) {
  // A value that is not a list gives an empty vector, and rows that are not objects are dropped
  // before Record::fromJson sees them.
  std::vector<Record> records;
  for (const auto& row : serviceMapList(value)) records.push_back(Record::fromJson(row));
  return records;
});

const auto kDashboardFields =
    std::tuple{TAVRIN_SERVICES_DASHBOARD_SUMMARY_FIELDS(TAVRIN_RECORD_FIELD, ServicesDashboardSummary)};

}  // namespace

ServicesDashboardSummary ServicesDashboardSummary::fromJson(const json& j) {
  // Takes the figures as the server gives them; a missing one stays at its default and is not
  // worked out from the lists.
  return readFields<ServicesDashboardSummary>(j, kDashboardFields);
}

ServicesDashboardSummary ServicesDashboardSummary::fromLists(const std::vector<ServiceRecord>& records,
                                                             const std::vector<BusinessService>& services,
                                                             Timestamp now) {
  using namespace std::chrono;
  // Days and months are those of the device's calendar, whatever zone a time stamp was written in.
  const Date today = localDateOf(now);
  // Starting from day 1 keeps the month step below valid for every month, as the first exists in
  // each; December 1 plus one month is January 1 of the next year.
  const auto firstOfMonth = today.year() / today.month() / day{1};
  const Timestamp monthStart = localMidnight(firstOfMonth);
  const Timestamp monthEnd = localMidnight(Date{sys_days{firstOfMonth + months{1}}});
  // A missing time is not today, so callers can pass optional times unchecked.
  const auto sameDay = [&](const std::optional<Timestamp>& time) { return time && localDateOf(*time) == today; };

  ServicesDashboardSummary d;
  for (const auto& service : services) {
    d.activeServices += service.isActive ? 1 : 0;
    d.billableServices += service.isBillable ? 1 : 0;
  }
  for (const auto& record : records) {
    // One test joined by "or", so a record created, scheduled and completed today counts once.
    if (sameDay(record.createdAt) || sameDay(record.scheduledAt) || sameDay(record.completedAt)) ++d.recordsToday;
    // Needs a scheduled time that falls today; a status of "scheduled" without a time does not
    // count.
    if (record.isScheduled() && sameDay(record.scheduledAt)) ++d.scheduledToday;
    // Covers the whole list given, not just today or this month.
    if (record.canBill()) {
      ++d.unbilledRecords;
      d.unbilledTotal += record.totalAmount;
    }
    // Only completed work earns revenue, so other records stop here after the counts above.
    if (!record.isCompleted()) continue;
    // Either time falling today is enough, and the amount is added once. Whether the record has
    // been billed plays no part in revenue.
    if (sameDay(record.completedAt) || sameDay(record.createdAt)) d.revenueToday += record.totalAmount;
    // The month figure goes by a single time: the completion, or the creation when no completion
    // was stored.
    const auto done = record.completedAt ? record.completedAt : record.createdAt;
    // The start is included and the end is not, so work finished exactly at midnight on the first
    // belongs to the new month alone.
    if (done && *done >= monthStart && *done < monthEnd) d.revenueThisMonth += record.totalAmount;
  }
  // Takes the first five in the order given, without ranking them by use; std::min keeps the end
  // iterator inside a shorter list.
  d.topServices.assign(services.begin(), services.begin() + std::min<std::size_t>(services.size(), 5));
  // The first eight are the latest only if the caller passes the records newest first; nothing is
  // sorted here.
  d.recentRecords.assign(records.begin(), records.begin() + std::min<std::size_t>(records.size(), 8));
  return d;
}
