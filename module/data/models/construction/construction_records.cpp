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

std::optional<std::string> siteOptText(const json& object, std::string_view key) {
  const json& value = jsonMember(object, key);
  if (value.is_null()) return std::nullopt;
  return siteTextForm(value);
}

std::string siteText(const json& object, std::string_view key) { return siteOptText(object, key).value_or(""); }

double siteNumber(const json& value) {
  if (value.is_null()) return 0;
  if (value.is_number()) return value.get<double>();
  if (auto number = json_value::number(json(siteTextForm(value)))) return *number;
  // The one unreadable text that still is a number: a balance the server could not work out.
  return trimView(siteTextForm(value)) == "NaN" ? std::numeric_limits<double>::quiet_NaN() : 0;
}

double siteNumber(const json& object, std::string_view key) { return siteNumber(jsonMember(object, key)); }

std::optional<double> siteOptNumber(const json& object, std::string_view key) {
  const json& value = jsonMember(object, key);
  if (value.is_null()) return std::nullopt;
  return siteNumber(value);
}

std::optional<std::int64_t> siteOptInteger(const json& value) {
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

bool siteFlag(const json& object, std::string_view key) {
  return json_value::isTrue(jsonMember(object, key), FlagRule::booleanOnly());
}

// Whether the time stamp's text names its zone ("Z", "+02:00", "-0530") after the date.
bool siteNamesZone(std::string_view text) {
  text = trimView(text);
  if (text.size() <= 10) return false;
  return text.substr(10).find_first_of("Zz+-") != std::string_view::npos;
}

std::optional<Date> siteDay(const json& value) {
  if (value.is_null()) return std::nullopt;
  const std::string text = siteTextForm(value);
  if (trimView(text).empty()) return std::nullopt;
  if (siteNamesZone(text)) {
    const auto instant = parseIsoTimestamp(text);
    if (!instant) return std::nullopt;
    return Date(std::chrono::floor<std::chrono::days>(*instant));
  }
  // A bare date, or a local time stamp: its date as written.
  if (!parseIsoTimestamp(text)) return std::nullopt;
  return parseIsoDate(text);
}

std::optional<Date> siteDay(const json& object, std::string_view key) { return siteDay(jsonMember(object, key)); }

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
  records.reserve(value.size());
  for (const auto& element : value) {
    if (element.is_object()) records.push_back(read(element));
  }
  return records;
}

// The nested object "time"; anything else counts as empty.
const json& siteTime(const json& object) {
  static const json empty = json::object();
  const json& time = jsonMember(object, "time");
  return time.is_object() ? time : empty;
}

// The construction readers as field-table readers (see data/models/json_field_table.hpp).
namespace site_read {

const auto number = [](const json& object, const char* key) { return siteNumber(object, key); };
const auto optInteger = [](const json& object, const char* key) { return siteOptInteger(object, key); };
constexpr auto integer(std::int64_t fallback = 0) {
  return [fallback](const json& object, const char* key) { return siteInteger(object, key, fallback); };
}
const auto day = [](const json& object, const char* key) { return siteDay(object, key); };
// The text, or `fallback` when it is empty.
constexpr auto textOr(const char* fallback) {
  return [fallback](const json& object, const char* key) {
    std::string text = siteText(object, key);
    return text.empty() ? std::string(fallback) : text;
  };
}
// The key of the nested object "time".
template <typename Read>
constexpr auto inTime(Read read) {
  return [read](const json& object, const char* key) { return read(siteTime(object), key); };
}
// The objects of a list key, each by `Record::fromJson`.
template <typename Record>
const auto records = [](const json& object, const char* key) { return siteList(object, key, Record::fromJson); };
// The same, each by the record's field table.
template <typename Record, typename Table>
constexpr auto recordsOf(const Table& table) {
  return [&table](const json& object, const char* key) {
    return siteList(object, key, [&](const json& entry) { return readFields<Record>(entry, table); });
  };
}

}  // namespace site_read

// The project's summary; anything but an object reads as an empty one.
const auto summaryOf =
    onValue([](const json& value) { return value.is_object() ? ProjectSummary::fromJson(value) : ProjectSummary{}; });

const auto kContractorMonthFields = std::tuple{
    jsonField("certified", &ContractorMonth::certified, site_read::number),
    jsonField("costs", &ContractorMonth::costs, site_read::number),
    jsonField("month", &ContractorMonth::month, siteDayOrToday),
};

}  // namespace

namespace {

const auto kCategoryLineFields = std::tuple{
    jsonField("category", &CategoryLine::category, siteText),
    jsonField("label", &CategoryLine::label, siteText),
    jsonField("budget", &CategoryLine::budget, site_read::number),
    jsonField("actual", &CategoryLine::actual, site_read::number),
    jsonField("variance", &CategoryLine::variance, site_read::number),
};

}  // namespace

CategoryLine CategoryLine::fromJson(const json& json) { return readFields<CategoryLine>(json, kCategoryLineFields); }

namespace {

const auto kSectionLineFields = std::tuple{
    jsonField("section", &SectionLine::section, siteText),
    jsonField("budget", &SectionLine::budget, site_read::number),
    jsonField("actual", &SectionLine::actual, site_read::number),
    jsonField("value", &SectionLine::value, site_read::number),
    jsonField("certified", &SectionLine::certified, site_read::number),
};

}  // namespace

SectionLine SectionLine::fromJson(const json& json) { return readFields<SectionLine>(json, kSectionLineFields); }

namespace {

const auto kProjectSummaryFields = std::tuple{
    jsonField("original_sum", &ProjectSummary::originalSum, site_read::number),
    jsonField("variations_approved", &ProjectSummary::variationsApproved, site_read::number),
    jsonField("variations_pending", &ProjectSummary::variationsPending, site_read::number),
    jsonField("contract_sum", &ProjectSummary::contractSum, site_read::number),
    jsonField("certified_to_date", &ProjectSummary::certifiedToDate, site_read::number),
    jsonField("progress_percent", &ProjectSummary::progressPercent, site_read::number),
    jsonField("billed", &ProjectSummary::billed, site_read::number),
    jsonField("paid", &ProjectSummary::paid, site_read::number),
    jsonField("outstanding", &ProjectSummary::outstanding, site_read::number),
    jsonField("retention_held", &ProjectSummary::retentionHeld, site_read::number),
    jsonField("retention_released", &ProjectSummary::retentionReleased, site_read::number),
    jsonField("retention_release_due", &ProjectSummary::retentionReleaseDue, site_read::day),
    jsonField("budget_total", &ProjectSummary::budgetTotal, site_read::number),
    jsonField("cost_to_date", &ProjectSummary::costToDate, site_read::number),
    jsonField("cost_percent", &ProjectSummary::costPercent, siteOptNumber),
    jsonField("profit_to_date", &ProjectSummary::profitToDate, site_read::number),
    jsonField("forecast_cost", &ProjectSummary::forecastCost, site_read::number),
    jsonField("forecast_profit", &ProjectSummary::forecastProfit, site_read::number),
    jsonField("forecast_margin_percent", &ProjectSummary::forecastMarginPercent, siteOptNumber),
    jsonField("categories", &ProjectSummary::categories, site_read::records<CategoryLine>),
    jsonField("sections", &ProjectSummary::sections, site_read::records<SectionLine>),
    jsonField("elapsed_percent", &ProjectSummary::elapsedPercent, site_read::inTime(siteOptNumber)),
    jsonField("days_left", &ProjectSummary::daysLeft, site_read::inTime(site_read::optInteger)),
    jsonField("has_draft_certificate", &ProjectSummary::hasDraftCertificate, siteFlag),
};

}  // namespace

ProjectSummary ProjectSummary::fromJson(const json& json) {
  return readFields<ProjectSummary>(json, kProjectSummaryFields);
}

namespace {

const auto kProjectFields = std::tuple{
    jsonField("id", &Project::id, site_read::integer()),
    jsonField("number", &Project::number, siteText),
    jsonField("name", &Project::name, siteText),
    jsonField("status", &Project::status, siteText),
    jsonField("customer_id", &Project::customerId, site_read::optInteger),
    jsonField("client_name", &Project::clientName, siteText),
    jsonField("client_phone", &Project::clientPhone, siteText),
    jsonField("site_location", &Project::siteLocation, siteText),
    jsonField("show_on_website", &Project::showOnWebsite, siteFlag),
    jsonField("website_summary", &Project::websiteSummary, siteText),
    jsonField("photo", &Project::photo, field_read::strictOptText),
    jsonField("description", &Project::description, siteText),
    jsonField("site_manager", &Project::siteManager, siteText),
    jsonField("start_date", &Project::startDate, site_read::day),
    jsonField("due_date", &Project::dueDate, site_read::day),
    jsonField("completed_on", &Project::completedOn, site_read::day),
    jsonField("retention_percent", &Project::retentionPercent, site_read::number),
    jsonField("retention_limit_percent", &Project::retentionLimitPercent, site_read::number),
    jsonField("vat_percent", &Project::vatPercent, site_read::number),
    jsonField("defects_period_days", &Project::defectsPeriodDays, site_read::integer(180)),
    jsonField("summary", &Project::summary, summaryOf),
};

}  // namespace

Project Project::fromJson(const json& json) { return readFields<Project>(json, kProjectFields); }

std::string Project::statusLabel() const {
  if (status == "tender") return "Tender";
  if (status == "active") return "On site";
  if (status == "on_hold") return "On hold";
  if (status == "completed") return "Practically complete";
  if (status == "closed") return "Closed";
  return status;
}

bool Project::isLate() const { return isLateAt(wallClockNow()); }

bool Project::isLateAt(Timestamp now) const {
  if (!dueDate || completedOn || status == "closed" || status == "tender") return false;
  return localMidnight(*dueDate) < now;
}

namespace {

const auto kOverviewProjectFields = std::tuple{
    jsonField("id", &OverviewProject::id, site_read::integer()),
    jsonField("number", &OverviewProject::number, siteText),
    jsonField("name", &OverviewProject::name, siteText),
    jsonField("status", &OverviewProject::status, siteText),
    jsonField("status_display", &OverviewProject::statusDisplay, siteText),
    jsonField("client_name", &OverviewProject::clientName, siteText),
    jsonField("contract_sum", &OverviewProject::contractSum, site_read::number),
    jsonField("progress_percent", &OverviewProject::progressPercent, site_read::number),
    jsonField("cost_percent", &OverviewProject::costPercent, siteOptNumber),
    jsonField("forecast_margin_percent", &OverviewProject::forecastMarginPercent, siteOptNumber),
    jsonField("elapsed_percent", &OverviewProject::elapsedPercent, site_read::inTime(siteOptNumber)),
    jsonField("days_left", &OverviewProject::daysLeft, site_read::inTime(site_read::optInteger)),
};

}  // namespace

OverviewProject OverviewProject::fromJson(const json& json) {
  return readFields<OverviewProject>(json, kOverviewProjectFields);
}

namespace {

const auto kContractorOverviewFields = std::tuple{
    jsonField("active", &ContractorOverview::active, site_read::integer()),
    jsonField("tenders", &ContractorOverview::tenders, site_read::integer()),
    jsonField("contract_value", &ContractorOverview::contractValue, site_read::number),
    jsonField("receivable", &ContractorOverview::receivable, site_read::number),
    jsonField("overdue", &ContractorOverview::overdue, site_read::number),
    jsonField("retention_held", &ContractorOverview::retentionHeld, site_read::number),
    jsonField("monthly", &ContractorOverview::monthly, site_read::recordsOf<ContractorMonth>(kContractorMonthFields)),
    jsonField("projects", &ContractorOverview::projects, site_read::records<OverviewProject>),
    jsonField("pending_variations", &ContractorOverview::pendingVariations, site_read::integer()),
    jsonField("draft_wage_sheets", &ContractorOverview::draftWageSheets, site_read::integer()),
};

}  // namespace

ContractorOverview ContractorOverview::fromJson(const json& json) {
  return readFields<ContractorOverview>(json, kContractorOverviewFields);
}

namespace {

const auto kContractorSettingsFields = std::tuple{
    jsonField("retention_percent", &ContractorSettings::retentionPercent, site_read::number),
    jsonField("retention_limit_percent", &ContractorSettings::retentionLimitPercent, site_read::number),
    jsonField("vat_percent", &ContractorSettings::vatPercent, site_read::number),
    jsonField("defects_period_days", &ContractorSettings::defectsPeriodDays, site_read::integer(180)),
    jsonField("payment_terms_days", &ContractorSettings::paymentTermsDays, site_read::integer(30)),
    jsonField("project_prefix", &ContractorSettings::projectPrefix, site_read::textOr("PRJ")),
};

}  // namespace

ContractorSettings ContractorSettings::fromJson(const json& json) {
  return readFields<ContractorSettings>(json, kContractorSettingsFields);
}

namespace {

const auto kBoqItemFields = std::tuple{
    jsonField("id", &BoqItem::id, site_read::integer()),
    jsonField("variation", &BoqItem::variation, site_read::optInteger),
    jsonField("section", &BoqItem::section, siteText),
    jsonField("code", &BoqItem::code, siteText),
    jsonField("description", &BoqItem::description, siteText),
    jsonField("unit", &BoqItem::unit, siteText),
    jsonField("quantity", &BoqItem::quantity, site_read::number),
    jsonField("rate", &BoqItem::rate, site_read::number),
    jsonField("amount", &BoqItem::amount, site_read::number),
};

}  // namespace

BoqItem BoqItem::fromJson(const json& json) { return readFields<BoqItem>(json, kBoqItemFields); }

namespace {

const auto kVariationFields = std::tuple{
    jsonField("id", &Variation::id, site_read::integer()),
    jsonField("number", &Variation::number, siteText),
    jsonField("title", &Variation::title, siteText),
    jsonField("reason", &Variation::reason, siteText),
    jsonField("status", &Variation::status, siteText),
    jsonField("status_display", &Variation::statusDisplay, siteText),
    jsonField("instructed_by", &Variation::instructedBy, siteText),
    jsonField("decided_on", &Variation::decidedOn, site_read::day),
    jsonField("amount", &Variation::amount, site_read::number),
    jsonField("items", &Variation::items, site_read::records<BoqItem>),
};

}  // namespace

Variation Variation::fromJson(const json& json) { return readFields<Variation>(json, kVariationFields); }

namespace {

const auto kProjectCostFields = std::tuple{
    jsonField("id", &ProjectCost::id, site_read::integer()),
    jsonField("category", &ProjectCost::category, siteText),
    jsonField("source", &ProjectCost::source, siteText),
    jsonField("source_display", &ProjectCost::sourceDisplay, siteText),
    jsonField("section", &ProjectCost::section, siteText),
    jsonField("cost_date", &ProjectCost::costDate, site_read::day),
    jsonField("description", &ProjectCost::description, siteText),
    jsonField("supplier_name", &ProjectCost::supplierName, siteOptText),
    jsonField("asset_name", &ProjectCost::assetName, siteOptText),
    jsonField("quantity", &ProjectCost::quantity, site_read::number),
    jsonField("unit", &ProjectCost::unit, siteText),
    jsonField("rate", &ProjectCost::rate, site_read::number),
    jsonField("amount", &ProjectCost::amount, site_read::number),
};

}  // namespace

ProjectCost ProjectCost::fromJson(const json& json) { return readFields<ProjectCost>(json, kProjectCostFields); }

namespace {

const auto kBudgetEntryFields = std::tuple{
    jsonField("id", &BudgetEntry::id, site_read::integer()),
    jsonField("category", &BudgetEntry::category, siteText),
    jsonField("section", &BudgetEntry::section, siteText),
    jsonField("description", &BudgetEntry::description, siteText),
    jsonField("amount", &BudgetEntry::amount, site_read::number),
};

}  // namespace

BudgetEntry BudgetEntry::fromJson(const json& json) { return readFields<BudgetEntry>(json, kBudgetEntryFields); }

namespace {

const auto kSiteMaterialFields = std::tuple{
    jsonField("product", &SiteMaterial::product, site_read::integer()),
    jsonField("product_name", &SiteMaterial::productName, siteText),
    jsonField("unit", &SiteMaterial::unit, siteText),
    jsonField("quantity", &SiteMaterial::quantity, site_read::number),
    jsonField("cost", &SiteMaterial::cost, site_read::number),
};

}  // namespace

SiteMaterial SiteMaterial::fromJson(const json& json) { return readFields<SiteMaterial>(json, kSiteMaterialFields); }

namespace {

const auto kWageLineFields = std::tuple{
    jsonField("worker_name", &WageLine::workerName, siteText),
    jsonField("phone", &WageLine::phone, siteText),
    jsonField("trade", &WageLine::trade, siteText),
    jsonField("days", &WageLine::days, site_read::number),
    jsonField("day_rate", &WageLine::dayRate, site_read::number),
    jsonField("extra", &WageLine::extra, site_read::number),
    jsonField("amount", &WageLine::amount, site_read::number),
};

}  // namespace

WageLine WageLine::fromJson(const json& json) { return readFields<WageLine>(json, kWageLineFields); }

namespace {

const auto kWageLineBody = std::tuple{
    writtenField("worker_name", &WageLine::workerName),
    writtenField("phone", &WageLine::phone),
    writtenField("trade", &WageLine::trade),
    writtenField("days", &WageLine::days, Put::always, numberText),
    writtenField("day_rate", &WageLine::dayRate, Put::always, twoDecimalText),
    writtenField("extra", &WageLine::extra, Put::always, twoDecimalText),
};

}  // namespace

ordered_json WageLine::toJson() const { return writeFields(*this, kWageLineBody); }

namespace {

const auto kWageSheetFields = std::tuple{
    jsonField("id", &WageSheet::id, site_read::integer()),
    jsonField("project", &WageSheet::project, site_read::integer()),
    jsonField("number", &WageSheet::number, siteText),
    jsonField("period_start", &WageSheet::periodStart, siteDayOrToday),
    jsonField("period_end", &WageSheet::periodEnd, siteDayOrToday),
    jsonField("section", &WageSheet::section, siteText),
    jsonField("status", &WageSheet::status, siteText),
    jsonField("paid_on", &WageSheet::paidOn, site_read::day),
    jsonField("total", &WageSheet::total, site_read::number),
    jsonField("workers", &WageSheet::workers, site_read::integer()),
    jsonField("lines", &WageSheet::lines, site_read::records<WageLine>),
};

}  // namespace

WageSheet WageSheet::fromJson(const json& json) { return readFields<WageSheet>(json, kWageSheetFields); }

namespace {

const auto kMeasuredLineFields = std::tuple{
    jsonField("item", &MeasuredLine::item, site_read::integer()),
    jsonField("section", &MeasuredLine::section, siteText),
    jsonField("code", &MeasuredLine::code, siteText),
    jsonField("description", &MeasuredLine::description, siteText),
    jsonField("variation", &MeasuredLine::variation, siteOptText),
    jsonField("unit", &MeasuredLine::unit, siteText),
    jsonField("quantity", &MeasuredLine::quantity, site_read::number),
    jsonField("rate", &MeasuredLine::rate, site_read::number),
    jsonField("amount", &MeasuredLine::amount, site_read::number),
    jsonField("quantity_to_date", &MeasuredLine::quantityToDate, site_read::number),
    jsonField("previous_quantity", &MeasuredLine::previousQuantity, site_read::number),
    jsonField("this_value", &MeasuredLine::thisValue, site_read::number),
};

}  // namespace

MeasuredLine MeasuredLine::fromJson(const json& json) { return readFields<MeasuredLine>(json, kMeasuredLineFields); }

namespace {

const auto kCertificatePaymentFields = std::tuple{
    jsonField("id", &CertificatePayment::id, site_read::integer()),
    jsonField("amount", &CertificatePayment::amount, site_read::number),
    jsonField("paid_on", &CertificatePayment::paidOn, site_read::day),
    jsonField("payment_method", &CertificatePayment::paymentMethod, siteText),
    jsonField("reference", &CertificatePayment::reference, siteText),
};

}  // namespace

CertificatePayment CertificatePayment::fromJson(const json& json) {
  return readFields<CertificatePayment>(json, kCertificatePaymentFields);
}

namespace {

const auto kCertificateFields = std::tuple{
    jsonField("id", &Certificate::id, site_read::integer()),
    jsonField("project", &Certificate::project, site_read::integer()),
    jsonField("project_number", &Certificate::projectNumber, siteText),
    jsonField("project_name", &Certificate::projectName, siteText),
    jsonField("client_name", &Certificate::clientName, siteText),
    jsonField("number", &Certificate::number, site_read::integer()),
    jsonField("kind", &Certificate::kind, siteText),
    jsonField("status", &Certificate::status, siteText),
    jsonField("period_end", &Certificate::periodEnd, site_read::day),
    jsonField("gross_to_date", &Certificate::grossToDate, site_read::number),
    jsonField("previous_gross", &Certificate::previousGross, site_read::number),
    jsonField("gross", &Certificate::gross, site_read::number),
    jsonField("retention", &Certificate::retention, site_read::number),
    jsonField("retention_percent", &Certificate::retentionPercent, site_read::number),
    jsonField("vat", &Certificate::vat, site_read::number),
    jsonField("vat_percent", &Certificate::vatPercent, site_read::number),
    jsonField("amount_due", &Certificate::amountDue, site_read::number),
    jsonField("amount_paid", &Certificate::amountPaid, site_read::number),
    jsonField("balance", &Certificate::balance, site_read::number),
    jsonField("is_overdue", &Certificate::isOverdue, siteFlag),
    jsonField("certified_on", &Certificate::certifiedOn, site_read::day),
    jsonField("due_on", &Certificate::dueOn, site_read::day),
    jsonField("certified_by", &Certificate::certifiedBy, siteText),
    jsonField("payments", &Certificate::payments, site_read::records<CertificatePayment>),
    jsonField("lines", &Certificate::lines, site_read::records<MeasuredLine>),
};

}  // namespace

Certificate Certificate::fromJson(const json& json) { return readFields<Certificate>(json, kCertificateFields); }

std::string Certificate::title() const {
  return (isRelease() ? "Retention release " : "Certificate ") + std::to_string(number);
}
