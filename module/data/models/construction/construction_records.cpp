/*
 * Reads the construction records from JSON by a set of tolerant readers, which `site_read` wraps
 * into the form field tables take. Each `fromJson` then runs one table, built from a macro of
 * rows, over its object. Most odd values turn into a default or none, but a list key holding
 * something other than a list fails the read. Only the wage line is written back, from a table of
 * its own. The remaining methods derive a status label, lateness and a certificate title from
 * fields already read.
 */
#include "data/models/construction/construction_records.hpp"

#include <cmath>
#include <limits>

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/money.hpp"
#include "core/utils/text.hpp"
#include "data/models/json_field_table.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// The text form of a value that is not null: scalars as they read, lists and objects as JSON.
std::string siteTextForm(const json& value) {
  if (auto text = json_value::text(value)) return std::move(*text);
  return value.dump();
}

// Keeps absence apart from emptiness: a missing key or null gives none, while "" gives a set,
// empty text. `siteText` drops that difference.
std::optional<std::string> siteOptText(const json& object, std::string_view key) {
  const json& value = jsonMember(object, key);
  if (value.is_null()) return std::nullopt;
  return siteTextForm(value);
}

std::string siteText(const json& object, std::string_view key) { return siteOptText(object, key).value_or(""); }

double siteNumber(const json& value) {
  if (value.is_null()) return 0;
  if (value.is_number()) return value.get<double>();
  // The text is wrapped in a JSON value again so that the shared number reader can parse it;
  // "12.5" gives 12.5. What it cannot read falls to the line below and, unless it is "NaN",
  // becomes 0. Callers can thus receive a NaN, for which both `<` and `>` are false.
  if (auto number = json_value::number(json(siteTextForm(value)))) return *number;
  // The one unreadable text that still is a number: a balance the server could not work out.
  return trimView(siteTextForm(value)) == "NaN" ? std::numeric_limits<double>::quiet_NaN() : 0;
}

double siteNumber(const json& object, std::string_view key) { return siteNumber(jsonMember(object, key)); }

// None stands only for a missing key or null. An unreadable text such as "abc" gives a set 0,
// since it goes through `siteNumber`.
std::optional<double> siteOptNumber(const json& object, std::string_view key) {
  const json& value = jsonMember(object, key);
  if (value.is_null()) return std::nullopt;
  return siteNumber(value);
}

std::optional<std::int64_t> siteOptInteger(const json& value) {
  // A JSON 3.0 is refused like the text "3.0", so the same value gives none in either form.
  // Booleans are stopped here so that they never reach the text route.
  if (value.is_null() || value.is_number_float() || value.is_boolean()) return std::nullopt;
  if (value.is_number_integer()) return json_value::integer(value);
  const std::string text = siteTextForm(value);
  // A whole number only: "3.0" and "1e3" are not.
  if (text.find_first_of(".eE") != std::string::npos) return std::nullopt;
  return json_value::integer(json(text));
}

std::optional<std::int64_t> siteOptInteger(const json& object, std::string_view key) {
  return siteOptInteger(jsonMember(object, key));
}

std::int64_t siteInteger(const json& object, std::string_view key, std::int64_t fallback = 0) {
  return siteOptInteger(object, key).value_or(fallback);
}

// Only the boolean true counts; the text "true" and the number 1 read false.
bool siteFlag(const json& object, std::string_view key) {
  return json_value::isTrue(jsonMember(object, key), FlagRule::booleanOnly());
}

// Whether the time stamp's text names its zone ("Z", "+02:00", "-0530") after the date.
bool siteNamesZone(std::string_view text) {
  text = trimView(text);
  // The date in the form YYYY-MM-DD fills the first ten characters. They are skipped because the
  // date's own hyphens would otherwise pass for the sign of an offset.
  if (text.size() <= 10) return false;
  return text.substr(10).find_first_of("Zz+-") != std::string_view::npos;
}

// Gives the day of a date or time stamp, by two routes. With a zone, the text is an instant and
// its UTC day is taken; without one, the date stands as written and no conversion moves it. Null,
// blank and unreadable values give none.
std::optional<Date> siteDay(const json& value) {
  if (value.is_null()) return std::nullopt;
  const std::string text = siteTextForm(value);
  if (trimView(text).empty()) return std::nullopt;
  if (siteNamesZone(text)) {
    const auto instant = parseIsoTimestamp(text);
    if (!instant) return std::nullopt;
    // Midnight at +02:00 is 22:00 UTC on the day before, so that earlier day results. Flooring
    // rounds to the earlier day for instants before 1970 too, where a plain cast would round
    // towards zero.
    return Date(std::chrono::floor<std::chrono::days>(*instant));
  }
  // A bare date, or a local time stamp: its date as written.
  if (!parseIsoTimestamp(text)) return std::nullopt;
  return parseIsoDate(text);
}

std::optional<Date> siteDay(const json& object, std::string_view key) { return siteDay(jsonMember(object, key)); }

// An unreadable day is replaced as well as a missing one. The result then depends on the local
// date at the time of reading.
Date siteDayOrToday(const json& object, std::string_view key) {
  if (auto day = siteDay(object, key)) return *day;
  return localDateOf(wallClockNow());
}

// The objects of a list key: missing or null gives none; anything but a list fails the read.
template <typename Read>
auto siteList(const json& object, std::string_view key, Read read) {
  using Record = std::decay_t<std::invoke_result_t<Read&, const json&>>;
  std::vector<Record> records;
  const json& value = jsonMember(object, key);
  if (value.is_null()) return records;
  if (!value.is_array()) throw JsonReadError("\"" + std::string(key) + "\" must be a list, not " + value.type_name());
  // The size is an upper bound: elements that are not objects are skipped below, so the result can
  // be shorter than the list and positions may not match.
  records.reserve(value.size());
  for (const auto& element : value) {
    if (element.is_object()) records.push_back(read(element));
  }
  return records;
}

// The nested object "time"; anything else counts as empty.
const json& siteTime(const json& object) {
  // Static because a reference is returned; a local object would be gone by the time the caller
  // reads it. In the other case the reference points into `object` and lives no longer than that
  // does.
  static const json empty = json::object();
  const json& time = jsonMember(object, "time");
  return time.is_object() ? time : empty;
}

// The construction readers as field-table readers (see data/models/json_field_table.hpp).
namespace site_read {

const auto number = [](const json& object, const char* key) { return siteNumber(object, key); };
const auto optInteger = [](const json& object, const char* key) { return siteOptInteger(object, key); };
// The fallback is captured by value when the table row is built, so each row can carry its own.
constexpr auto integer(std::int64_t fallback = 0) {
  return [fallback](const json& object, const char* key) { return siteInteger(object, key, fallback); };
}
const auto day = [](const json& object, const char* key) { return siteDay(object, key); };
// The text, or `fallback` when it is empty.
constexpr auto textOr(const char* fallback) {
  // Only the pointer is captured, so `fallback` must outlive the table holding this reader, as a
  // string literal does. A text that is present but empty is replaced too, not just a missing one.
  return [fallback](const json& object, const char* key) {
    std::string text = siteText(object, key);
    return text.empty() ? std::string(fallback) : text;
  };
}
// The key of the nested object "time".
template <typename Read>
constexpr auto inTime(Read read) {
  // Wraps another reader and changes only the object it looks in. Without a "time" object the
  // inner reader sees an empty one and gives its own result for a missing key.
  return [read](const json& object, const char* key) { return read(siteTime(object), key); };
}
// The objects of a list key, each by `Record::fromJson`.
template <typename Record>
const auto records = [](const json& object, const char* key) { return siteList(object, key, Record::fromJson); };
// The same, each by the record's field table.
template <typename Record, typename Table>
constexpr auto recordsOf(const Table& table) {
  // The table is captured by reference, not copied: it must be defined above the row that names it
  // and live as long as the reader, which a table at namespace scope does.
  return [&table](const json& object, const char* key) {
    return siteList(object, key, [&](const json& entry) { return readFields<Record>(entry, table); });
  };
}

}  // namespace site_read

// The project's summary; anything but an object reads as an empty one.
const auto summaryOf =
    onValue([](const json& value) { return value.is_object() ? ProjectSummary::fromJson(value) : ProjectSummary{}; });

const auto kContractorMonthFields = std::tuple{TAVRIN_CONTRACTOR_MONTH_FIELDS(TAVRIN_RECORD_FIELD, ContractorMonth)};

}  // namespace

namespace {

// The reader of a field is chosen in its macro row, not here. The tables below follow the same
// pattern, each built once and shared by the reads of its record.
const auto kCategoryLineFields = std::tuple{TAVRIN_CATEGORY_LINE_FIELDS(TAVRIN_RECORD_FIELD, CategoryLine)};

}  // namespace

CategoryLine CategoryLine::fromJson(const json& json) { return readFields<CategoryLine>(json, kCategoryLineFields); }

namespace {

const auto kSectionLineFields = std::tuple{TAVRIN_SECTION_LINE_FIELDS(TAVRIN_RECORD_FIELD, SectionLine)};

}  // namespace

SectionLine SectionLine::fromJson(const json& json) { return readFields<SectionLine>(json, kSectionLineFields); }

namespace {

const auto kProjectSummaryFields = std::tuple{TAVRIN_PROJECT_SUMMARY_FIELDS(TAVRIN_RECORD_FIELD, ProjectSummary)};

}  // namespace

// When reached through `summaryOf`, the value is known to be an object; other values were already
// turned into an empty summary there.
ProjectSummary ProjectSummary::fromJson(const json& json) {
  return readFields<ProjectSummary>(json, kProjectSummaryFields);
}

namespace {

const auto kProjectFields = std::tuple{TAVRIN_PROJECT_FIELDS(TAVRIN_RECORD_FIELD, Project)};

}  // namespace

Project Project::fromJson(const json& json) { return readFields<Project>(json, kProjectFields); }

// Turns the status code into the words shown. A code not listed comes back unchanged, so an
// unfamiliar status still shows something, and an empty one stays empty.
std::string Project::statusLabel() const {
  if (status == "tender") return "Tender";
  if (status == "active") return "On site";
  if (status == "on_hold") return "On hold";
  if (status == "completed") return "Practically complete";
  if (status == "closed") return "Closed";
  return status;
}

// Only this form asks the clock; the test itself takes the time as an argument, so it can be run
// for a chosen moment.
bool Project::isLate() const { return isLateAt(wallClockNow()); }

bool Project::isLateAt(Timestamp now) const {
  // A missing due date, a completion date, or the status closed or tender rules lateness out. The
  // status "completed" alone does not: without `completedOn` such a project can still be late, as
  // can one on hold.
  if (!dueDate || completedOn || status == "closed" || status == "tender") return false;
  // The comparison is strict: at the local midnight of the due date itself the project is not yet
  // late.
  return localMidnight(*dueDate) < now;
}

namespace {

const auto kOverviewProjectFields = std::tuple{TAVRIN_OVERVIEW_PROJECT_FIELDS(TAVRIN_RECORD_FIELD, OverviewProject)};

}  // namespace

OverviewProject OverviewProject::fromJson(const json& json) {
  return readFields<OverviewProject>(json, kOverviewProjectFields);
}

namespace {

const auto kContractorOverviewFields = std::tuple{TAVRIN_CONTRACTOR_OVERVIEW_FIELDS(TAVRIN_RECORD_FIELD, ContractorOverview)};

}  // namespace

ContractorOverview ContractorOverview::fromJson(const json& json) {
  return readFields<ContractorOverview>(json, kContractorOverviewFields);
}

namespace {

const auto kContractorSettingsFields = std::tuple{TAVRIN_CONTRACTOR_SETTINGS_FIELDS(TAVRIN_RECORD_FIELD, ContractorSettings)};

}  // namespace

ContractorSettings ContractorSettings::fromJson(const json& json) {
  return readFields<ContractorSettings>(json, kContractorSettingsFields);
}

namespace {

const auto kBoqItemFields = std::tuple{TAVRIN_BOQ_ITEM_FIELDS(TAVRIN_RECORD_FIELD, BoqItem)};

}  // namespace

BoqItem BoqItem::fromJson(const json& json) { return readFields<BoqItem>(json, kBoqItemFields); }

namespace {

const auto kVariationFields = std::tuple{TAVRIN_VARIATION_FIELDS(TAVRIN_RECORD_FIELD, Variation)};

}  // namespace

Variation Variation::fromJson(const json& json) { return readFields<Variation>(json, kVariationFields); }

namespace {

const auto kProjectCostFields = std::tuple{TAVRIN_PROJECT_COST_FIELDS(TAVRIN_RECORD_FIELD, ProjectCost)};

}  // namespace

ProjectCost ProjectCost::fromJson(const json& json) { return readFields<ProjectCost>(json, kProjectCostFields); }

namespace {

const auto kBudgetEntryFields = std::tuple{TAVRIN_BUDGET_ENTRY_FIELDS(TAVRIN_RECORD_FIELD, BudgetEntry)};

}  // namespace

BudgetEntry BudgetEntry::fromJson(const json& json) { return readFields<BudgetEntry>(json, kBudgetEntryFields); }

namespace {

const auto kSiteMaterialFields = std::tuple{TAVRIN_SITE_MATERIAL_FIELDS(TAVRIN_RECORD_FIELD, SiteMaterial)};

}  // namespace

SiteMaterial SiteMaterial::fromJson(const json& json) { return readFields<SiteMaterial>(json, kSiteMaterialFields); }

namespace {

const auto kWageLineFields = std::tuple{TAVRIN_WAGE_LINE_FIELDS(TAVRIN_RECORD_FIELD, WageLine)};

}  // namespace

WageLine WageLine::fromJson(const json& json) { return readFields<WageLine>(json, kWageLineFields); }

namespace {

// Used for writing only and kept apart from `kWageLineFields`, so a new field that must be sent
// needs a row here too. The three figures go out as text through their formatters and are written
// even when 0; `siteNumber` accepts numbers in text form.
const auto kWageLineBody = std::tuple{
    writtenField("worker_name", &WageLine::workerName),
    writtenField("phone", &WageLine::phone),
    writtenField("trade", &WageLine::trade),
    writtenField("days", &WageLine::days, Put::always, numberText),
    writtenField("day_rate", &WageLine::dayRate, Put::always, twoDecimalText),
    writtenField("extra", &WageLine::extra, Put::always, twoDecimalText),
};

}  // namespace

// The result is an ordered object, so the keys keep the order of the table's rows, from
// `worker_name` to `extra`.
ordered_json WageLine::toJson() const { return writeFields(*this, kWageLineBody); }

namespace {

const auto kWageSheetFields = std::tuple{TAVRIN_WAGE_SHEET_FIELDS(TAVRIN_RECORD_FIELD, WageSheet)};

}  // namespace

WageSheet WageSheet::fromJson(const json& json) { return readFields<WageSheet>(json, kWageSheetFields); }

namespace {

const auto kMeasuredLineFields = std::tuple{TAVRIN_MEASURED_LINE_FIELDS(TAVRIN_RECORD_FIELD, MeasuredLine)};

}  // namespace

MeasuredLine MeasuredLine::fromJson(const json& json) { return readFields<MeasuredLine>(json, kMeasuredLineFields); }

namespace {

const auto kCertificatePaymentFields = std::tuple{TAVRIN_CERTIFICATE_PAYMENT_FIELDS(TAVRIN_RECORD_FIELD, CertificatePayment)};

}  // namespace

CertificatePayment CertificatePayment::fromJson(const json& json) {
  return readFields<CertificatePayment>(json, kCertificatePaymentFields);
}

namespace {

const auto kCertificateFields = std::tuple{TAVRIN_CERTIFICATE_FIELDS(TAVRIN_RECORD_FIELD, Certificate)};

}  // namespace

Certificate Certificate::fromJson(const json& json) { return readFields<Certificate>(json, kCertificateFields); }

std::string Certificate::title() const {
  // The parentheses are needed because + binds tighter than the conditional; without them the
  // number would be added to the second wording only. Number 3 gives "Retention release 3" or
  // "Certificate 3".
  return (isRelease() ? "Retention release " : "Certificate ") + std::to_string(number);
}
