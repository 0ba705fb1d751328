#include "data/models/construction/construction_records.hpp"

#include <cmath>
#include <limits>

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/money.hpp"
#include "core/utils/text.hpp"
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

}  // namespace

CategoryLine CategoryLine::fromJson(const json& json) {
  return {.category = siteText(json, "category"),
          .label = siteText(json, "label"),
          .budget = siteNumber(json, "budget"),
          .actual = siteNumber(json, "actual"),
          .variance = siteNumber(json, "variance")};
}

SectionLine SectionLine::fromJson(const json& json) {
  return {.section = siteText(json, "section"),
          .budget = siteNumber(json, "budget"),
          .actual = siteNumber(json, "actual"),
          .value = siteNumber(json, "value"),
          .certified = siteNumber(json, "certified")};
}

ProjectSummary ProjectSummary::fromJson(const json& json) {
  const auto& time = siteTime(json);
  return {.originalSum = siteNumber(json, "original_sum"),
          .variationsApproved = siteNumber(json, "variations_approved"),
          .variationsPending = siteNumber(json, "variations_pending"),
          .contractSum = siteNumber(json, "contract_sum"),
          .certifiedToDate = siteNumber(json, "certified_to_date"),
          .progressPercent = siteNumber(json, "progress_percent"),
          .billed = siteNumber(json, "billed"),
          .paid = siteNumber(json, "paid"),
          .outstanding = siteNumber(json, "outstanding"),
          .retentionHeld = siteNumber(json, "retention_held"),
          .retentionReleased = siteNumber(json, "retention_released"),
          .retentionReleaseDue = siteDay(json, "retention_release_due"),
          .budgetTotal = siteNumber(json, "budget_total"),
          .costToDate = siteNumber(json, "cost_to_date"),
          .costPercent = siteOptNumber(json, "cost_percent"),
          .profitToDate = siteNumber(json, "profit_to_date"),
          .forecastCost = siteNumber(json, "forecast_cost"),
          .forecastProfit = siteNumber(json, "forecast_profit"),
          .forecastMarginPercent = siteOptNumber(json, "forecast_margin_percent"),
          .categories = siteList(json, "categories", CategoryLine::fromJson),
          .sections = siteList(json, "sections", SectionLine::fromJson),
          .elapsedPercent = siteOptNumber(time, "elapsed_percent"),
          .daysLeft = siteOptInteger(time, "days_left"),
          .hasDraftCertificate = siteFlag(json, "has_draft_certificate")};
}

Project Project::fromJson(const json& json) {
  const auto& summary = jsonMember(json, "summary");
  const JsonFields fields(json);
  return {.id = siteInteger(json, "id"),
          .number = siteText(json, "number"),
          .name = siteText(json, "name"),
          .status = siteText(json, "status"),
          .customerId = siteOptInteger(json, "customer_id"),
          .clientName = siteText(json, "client_name"),
          .clientPhone = siteText(json, "client_phone"),
          .siteLocation = siteText(json, "site_location"),
          .showOnWebsite = siteFlag(json, "show_on_website"),
          .websiteSummary = siteText(json, "website_summary"),
          .photo = fields.strictOptText("photo"),
          .description = siteText(json, "description"),
          .siteManager = siteText(json, "site_manager"),
          .startDate = siteDay(json, "start_date"),
          .dueDate = siteDay(json, "due_date"),
          .completedOn = siteDay(json, "completed_on"),
          .retentionPercent = siteNumber(json, "retention_percent"),
          .retentionLimitPercent = siteNumber(json, "retention_limit_percent"),
          .vatPercent = siteNumber(json, "vat_percent"),
          .defectsPeriodDays = siteInteger(json, "defects_period_days", 180),
          .summary = summary.is_object() ? ProjectSummary::fromJson(summary) : ProjectSummary{}};
}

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

OverviewProject OverviewProject::fromJson(const json& json) {
  const auto& time = siteTime(json);
  return {.id = siteInteger(json, "id"),
          .number = siteText(json, "number"),
          .name = siteText(json, "name"),
          .status = siteText(json, "status"),
          .statusDisplay = siteText(json, "status_display"),
          .clientName = siteText(json, "client_name"),
          .contractSum = siteNumber(json, "contract_sum"),
          .progressPercent = siteNumber(json, "progress_percent"),
          .costPercent = siteOptNumber(json, "cost_percent"),
          .forecastMarginPercent = siteOptNumber(json, "forecast_margin_percent"),
          .elapsedPercent = siteOptNumber(time, "elapsed_percent"),
          .daysLeft = siteOptInteger(time, "days_left")};
}

ContractorOverview ContractorOverview::fromJson(const json& json) {
  const auto month = [](const nlohmann::json& entry) {
    return ContractorMonth{.certified = siteNumber(entry, "certified"),
                           .costs = siteNumber(entry, "costs"),
                           .month = siteDayOrToday(entry, "month")};
  };
  return {.active = siteInteger(json, "active"),
          .tenders = siteInteger(json, "tenders"),
          .contractValue = siteNumber(json, "contract_value"),
          .receivable = siteNumber(json, "receivable"),
          .overdue = siteNumber(json, "overdue"),
          .retentionHeld = siteNumber(json, "retention_held"),
          .monthly = siteList(json, "monthly", month),
          .projects = siteList(json, "projects", OverviewProject::fromJson),
          .pendingVariations = siteInteger(json, "pending_variations"),
          .draftWageSheets = siteInteger(json, "draft_wage_sheets")};
}

ContractorSettings ContractorSettings::fromJson(const json& json) {
  std::string prefix = siteText(json, "project_prefix");
  return {.retentionPercent = siteNumber(json, "retention_percent"),
          .retentionLimitPercent = siteNumber(json, "retention_limit_percent"),
          .vatPercent = siteNumber(json, "vat_percent"),
          .defectsPeriodDays = siteInteger(json, "defects_period_days", 180),
          .paymentTermsDays = siteInteger(json, "payment_terms_days", 30),
          .projectPrefix = prefix.empty() ? "PRJ" : std::move(prefix)};
}

BoqItem BoqItem::fromJson(const json& json) {
  return {.id = siteInteger(json, "id"),
          .variation = siteOptInteger(json, "variation"),
          .section = siteText(json, "section"),
          .code = siteText(json, "code"),
          .description = siteText(json, "description"),
          .unit = siteText(json, "unit"),
          .quantity = siteNumber(json, "quantity"),
          .rate = siteNumber(json, "rate"),
          .amount = siteNumber(json, "amount")};
}

Variation Variation::fromJson(const json& json) {
  return {.id = siteInteger(json, "id"),
          .number = siteText(json, "number"),
          .title = siteText(json, "title"),
          .reason = siteText(json, "reason"),
          .status = siteText(json, "status"),
          .statusDisplay = siteText(json, "status_display"),
          .instructedBy = siteText(json, "instructed_by"),
          .decidedOn = siteDay(json, "decided_on"),
          .amount = siteNumber(json, "amount"),
          .items = siteList(json, "items", BoqItem::fromJson)};
}

ProjectCost ProjectCost::fromJson(const json& json) {
  return {.id = siteInteger(json, "id"),
          .category = siteText(json, "category"),
          .source = siteText(json, "source"),
          .sourceDisplay = siteText(json, "source_display"),
          .section = siteText(json, "section"),
          .costDate = siteDay(json, "cost_date"),
          .description = siteText(json, "description"),
          .supplierName = siteOptText(json, "supplier_name"),
          .assetName = siteOptText(json, "asset_name"),
          .quantity = siteNumber(json, "quantity"),
          .unit = siteText(json, "unit"),
          .rate = siteNumber(json, "rate"),
          .amount = siteNumber(json, "amount")};
}

BudgetEntry BudgetEntry::fromJson(const json& json) {
  return {.id = siteInteger(json, "id"),
          .category = siteText(json, "category"),
          .section = siteText(json, "section"),
          .description = siteText(json, "description"),
          .amount = siteNumber(json, "amount")};
}

SiteMaterial SiteMaterial::fromJson(const json& json) {
  return {.product = siteInteger(json, "product"),
          .productName = siteText(json, "product_name"),
          .unit = siteText(json, "unit"),
          .quantity = siteNumber(json, "quantity"),
          .cost = siteNumber(json, "cost")};
}

WageLine WageLine::fromJson(const json& json) {
  return {.workerName = siteText(json, "worker_name"),
          .phone = siteText(json, "phone"),
          .trade = siteText(json, "trade"),
          .days = siteNumber(json, "days"),
          .dayRate = siteNumber(json, "day_rate"),
          .extra = siteNumber(json, "extra"),
          .amount = siteNumber(json, "amount")};
}

ordered_json WageLine::toJson() const {
  ordered_json line = ordered_json::object();
  line["worker_name"] = workerName;
  line["phone"] = phone;
  line["trade"] = trade;
  line["days"] = numberText(days);
  line["day_rate"] = twoDecimalText(dayRate);
  line["extra"] = twoDecimalText(extra);
  return line;
}

WageSheet WageSheet::fromJson(const json& json) {
  return {.id = siteInteger(json, "id"),
          .project = siteInteger(json, "project"),
          .number = siteText(json, "number"),
          .periodStart = siteDayOrToday(json, "period_start"),
          .periodEnd = siteDayOrToday(json, "period_end"),
          .section = siteText(json, "section"),
          .status = siteText(json, "status"),
          .paidOn = siteDay(json, "paid_on"),
          .total = siteNumber(json, "total"),
          .workers = siteInteger(json, "workers"),
          .lines = siteList(json, "lines", WageLine::fromJson)};
}

MeasuredLine MeasuredLine::fromJson(const json& json) {
  return {.item = siteInteger(json, "item"),
          .section = siteText(json, "section"),
          .code = siteText(json, "code"),
          .description = siteText(json, "description"),
          .variation = siteOptText(json, "variation"),
          .unit = siteText(json, "unit"),
          .quantity = siteNumber(json, "quantity"),
          .rate = siteNumber(json, "rate"),
          .amount = siteNumber(json, "amount"),
          .quantityToDate = siteNumber(json, "quantity_to_date"),
          .previousQuantity = siteNumber(json, "previous_quantity"),
          .thisValue = siteNumber(json, "this_value")};
}

CertificatePayment CertificatePayment::fromJson(const json& json) {
  return {.id = siteInteger(json, "id"),
          .amount = siteNumber(json, "amount"),
          .paidOn = siteDay(json, "paid_on"),
          .paymentMethod = siteText(json, "payment_method"),
          .reference = siteText(json, "reference")};
}

Certificate Certificate::fromJson(const json& json) {
  return {.id = siteInteger(json, "id"),
          .project = siteInteger(json, "project"),
          .projectNumber = siteText(json, "project_number"),
          .projectName = siteText(json, "project_name"),
          .clientName = siteText(json, "client_name"),
          .number = siteInteger(json, "number"),
          .kind = siteText(json, "kind"),
          .status = siteText(json, "status"),
          .periodEnd = siteDay(json, "period_end"),
          .grossToDate = siteNumber(json, "gross_to_date"),
          .previousGross = siteNumber(json, "previous_gross"),
          .gross = siteNumber(json, "gross"),
          .retention = siteNumber(json, "retention"),
          .retentionPercent = siteNumber(json, "retention_percent"),
          .vat = siteNumber(json, "vat"),
          .vatPercent = siteNumber(json, "vat_percent"),
          .amountDue = siteNumber(json, "amount_due"),
          .amountPaid = siteNumber(json, "amount_paid"),
          .balance = siteNumber(json, "balance"),
          .isOverdue = siteFlag(json, "is_overdue"),
          .certifiedOn = siteDay(json, "certified_on"),
          .dueOn = siteDay(json, "due_on"),
          .certifiedBy = siteText(json, "certified_by"),
          .payments = siteList(json, "payments", CertificatePayment::fromJson),
          .lines = siteList(json, "lines", MeasuredLine::fromJson)};
}

std::string Certificate::title() const {
  return (isRelease() ? "Retention release " : "Certificate ") + std::to_string(number);
}
