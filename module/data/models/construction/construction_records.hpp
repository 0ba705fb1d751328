#pragma once
// The records of the construction area below /api/verticals/construction/: projects with their money summary,
// the contractor's dashboard overview and contract defaults, and a project's site and billing records (bill
// items, variations, costs, budget lines, materials on site, wage sheets with their lines, payment
// certificates with their measured lines and payments). The server owns every figure in them.
//
// Every reader is tolerant; each field takes a fixed fallback:
//  - text: missing or null is the empty text, any other value its text form (12 gives "12"), never trimmed;
//  - text or none: missing or null is none, any other value its text form;
//  - number: a JSON number, else its text form parsed as a decimal number; 0 when that fails (the text
//    "1,234.50" is 0: the server writes plain numbers);
//  - optional number: missing or null is none, anything else read as a number (letters give 0, not none);
//  - integer: a JSON integer, else its text form when that is an optionally signed whole number; none
//    otherwise (3.0 and "3.0" give none), and the field's own default then;
//  - date: the text form read as an ISO 8601 date or time stamp, keeping the calendar date; a time stamp with
//    "Z" or an offset gives its date in UTC; none when empty or unreadable;
//  - flag: true only for the JSON literal true.
// Only two things fail a read (`JsonReadError`): a list key holding anything but a list or null, and a
// "photo" that is neither text nor null. Elements of object lists that are not objects are skipped.
//
//   const Project project = Project::fromJson(answer);
//   if (project.isLate()) ...

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

// One cost category of a project's budget against its actual costs.
#define TAVRIN_CATEGORY_LINE_FIELDS(F, R) \
  F(R, std::string, category, {}, "category", siteText) /* the category key, such as "materials" */ \
  F(R, std::string, label, {}, "label", siteText) \
  F(R, double, budget, 0, "budget", site_read::number) \
  F(R, double, actual, 0, "actual", site_read::number) \
  F(R, double, variance, 0, "variance", site_read::number)
struct CategoryLine {
  TAVRIN_CATEGORY_LINE_FIELDS(TAVRIN_RECORD_MEMBER, CategoryLine)

  static CategoryLine fromJson(const nlohmann::json& json);
  bool operator==(const CategoryLine&) const = default;
};

// One section of a project's bill of quantities.
#define TAVRIN_SECTION_LINE_FIELDS(F, R) \
  F(R, std::string, section, {}, "section", siteText) \
  F(R, double, budget, 0, "budget", site_read::number) \
  F(R, double, actual, 0, "actual", site_read::number) \
  F(R, double, value, 0, "value", site_read::number) \
  F(R, double, certified, 0, "certified", site_read::number)
struct SectionLine {
  TAVRIN_SECTION_LINE_FIELDS(TAVRIN_RECORD_MEMBER, SectionLine)

  static SectionLine fromJson(const nlohmann::json& json);
  bool operator==(const SectionLine&) const = default;
};

// The money and progress summary of one project; the empty summary is all zero with no lines.
#define TAVRIN_PROJECT_SUMMARY_FIELDS(F, R) \
  F(R, double, originalSum, 0, "original_sum", site_read::number) \
  F(R, double, variationsApproved, 0, "variations_approved", site_read::number) \
  F(R, double, variationsPending, 0, "variations_pending", site_read::number) \
  F(R, double, contractSum, 0, "contract_sum", site_read::number) \
  F(R, double, certifiedToDate, 0, "certified_to_date", site_read::number) \
  F(R, double, progressPercent, 0, "progress_percent", site_read::number) \
  F(R, double, billed, 0, "billed", site_read::number) \
  F(R, double, paid, 0, "paid", site_read::number) \
  F(R, double, outstanding, 0, "outstanding", site_read::number) \
  F(R, double, retentionHeld, 0, "retention_held", site_read::number) \
  F(R, double, retentionReleased, 0, "retention_released", site_read::number) \
  F(R, std::optional<Date>, retentionReleaseDue, std::nullopt, "retention_release_due", site_read::day) \
  F(R, double, budgetTotal, 0, "budget_total", site_read::number) \
  F(R, double, costToDate, 0, "cost_to_date", site_read::number) \
  F(R, std::optional<double>, costPercent, std::nullopt, "cost_percent", siteOptNumber) \
  F(R, double, profitToDate, 0, "profit_to_date", site_read::number) \
  F(R, double, forecastCost, 0, "forecast_cost", site_read::number) \
  F(R, double, forecastProfit, 0, "forecast_profit", site_read::number) \
  F(R, std::optional<double>, forecastMarginPercent, std::nullopt, "forecast_margin_percent", siteOptNumber) \
  F(R, std::vector<CategoryLine>, categories, {}, "categories", site_read::records<CategoryLine>) \
  F(R, std::vector<SectionLine>, sections, {}, "sections", site_read::records<SectionLine>) \
  F(R, std::optional<double>, elapsedPercent, std::nullopt, "elapsed_percent", site_read::inTime(siteOptNumber)) /* from the nested "time" */ \
  F(R, std::optional<std::int64_t>, daysLeft, std::nullopt, "days_left", site_read::inTime(site_read::optInteger)) /* from the nested "time"; negative once overdue */ \
  F(R, bool, hasDraftCertificate, false, "has_draft_certificate", siteFlag)
struct ProjectSummary {
  TAVRIN_PROJECT_SUMMARY_FIELDS(TAVRIN_RECORD_MEMBER, ProjectSummary)

  static ProjectSummary fromJson(const nlohmann::json& json);
  bool operator==(const ProjectSummary&) const = default;
};

// One construction project: a job for a client.
#define TAVRIN_PROJECT_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", site_read::integer()) \
  F(R, std::string, number, {}, "number", siteText) \
  F(R, std::string, name, {}, "name", siteText) \
  F(R, std::string, status, {}, "status", siteText) /* "tender", "active", "on_hold", "completed" or "closed" */ \
  F(R, std::optional<std::int64_t>, customerId, std::nullopt, "customer_id", site_read::optInteger) \
  F(R, std::string, clientName, {}, "client_name", siteText) \
  F(R, std::string, clientPhone, {}, "client_phone", siteText) \
  F(R, std::string, siteLocation, {}, "site_location", siteText) \
  F(R, bool, showOnWebsite, false, "show_on_website", siteFlag) \
  F(R, std::string, websiteSummary, {}, "website_summary", siteText) \
  F(R, std::optional<std::string>, photo, std::nullopt, "photo", field_read::strictOptText) \
  F(R, std::string, description, {}, "description", siteText) \
  F(R, std::string, siteManager, {}, "site_manager", siteText) \
  F(R, std::optional<Date>, startDate, std::nullopt, "start_date", site_read::day) \
  F(R, std::optional<Date>, dueDate, std::nullopt, "due_date", site_read::day) \
  F(R, std::optional<Date>, completedOn, std::nullopt, "completed_on", site_read::day) \
  F(R, double, retentionPercent, 0, "retention_percent", site_read::number) \
  F(R, double, retentionLimitPercent, 0, "retention_limit_percent", site_read::number) \
  F(R, double, vatPercent, 0, "vat_percent", site_read::number) \
  F(R, std::int64_t, defectsPeriodDays, 180, "defects_period_days", site_read::integer(180)) \
  F(R, ProjectSummary, summary, {}, "summary", summaryOf)
struct Project {
  TAVRIN_PROJECT_FIELDS(TAVRIN_RECORD_MEMBER, Project)

  static Project fromJson(const nlohmann::json& json);

  // "Tender", "On site", "On hold", "Practically complete", "Closed"; any other status as it is.
  std::string statusLabel() const;
  bool isClosed() const { return status == "closed"; }
  bool isOnSite() const { return status == "active" || status == "on_hold" || status == "completed"; }
  // Due, not completed, neither closed nor at tender, and the local midnight starting the due day has
  // passed (late from the first moment of the due day).
  bool isLate() const;
  // The same at `now`.
  bool isLateAt(Timestamp now) const;
  bool operator==(const Project&) const = default;
};

// One month of the dashboard's chart.
#define TAVRIN_CONTRACTOR_MONTH_FIELDS(F, R) \
  F(R, double, certified, 0, "certified", site_read::number) \
  F(R, double, costs, 0, "costs", site_read::number) \
  F(R, Date, month, {}, "month", siteDayOrToday) /* today when the server sends none */
struct ContractorMonth {
  TAVRIN_CONTRACTOR_MONTH_FIELDS(TAVRIN_RECORD_MEMBER, ContractorMonth)

  bool operator==(const ContractorMonth&) const = default;
};

// One live project row of the dashboard.
#define TAVRIN_OVERVIEW_PROJECT_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", site_read::integer()) \
  F(R, std::string, number, {}, "number", siteText) \
  F(R, std::string, name, {}, "name", siteText) \
  F(R, std::string, status, {}, "status", siteText) \
  F(R, std::string, statusDisplay, {}, "status_display", siteText) \
  F(R, std::string, clientName, {}, "client_name", siteText) \
  F(R, double, contractSum, 0, "contract_sum", site_read::number) \
  F(R, double, progressPercent, 0, "progress_percent", site_read::number) \
  F(R, std::optional<double>, costPercent, std::nullopt, "cost_percent", siteOptNumber) \
  F(R, std::optional<double>, forecastMarginPercent, std::nullopt, "forecast_margin_percent", siteOptNumber) \
  F(R, std::optional<double>, elapsedPercent, std::nullopt, "elapsed_percent", site_read::inTime(siteOptNumber)) /* from the nested "time" */ \
  F(R, std::optional<std::int64_t>, daysLeft, std::nullopt, "days_left", site_read::inTime(site_read::optInteger)) /* from the nested "time" */
struct OverviewProject {
  TAVRIN_OVERVIEW_PROJECT_FIELDS(TAVRIN_RECORD_MEMBER, OverviewProject)

  static OverviewProject fromJson(const nlohmann::json& json);
  bool operator==(const OverviewProject&) const = default;
};

// The data of the construction dashboard.
#define TAVRIN_CONTRACTOR_OVERVIEW_FIELDS(F, R) \
  F(R, std::int64_t, active, 0, "active", site_read::integer()) \
  F(R, std::int64_t, tenders, 0, "tenders", site_read::integer()) \
  F(R, double, contractValue, 0, "contract_value", site_read::number) \
  F(R, double, receivable, 0, "receivable", site_read::number) \
  F(R, double, overdue, 0, "overdue", site_read::number) \
  F(R, double, retentionHeld, 0, "retention_held", site_read::number) \
  F(R, std::vector<ContractorMonth>, monthly, {}, "monthly", site_read::recordsOf<ContractorMonth>(kContractorMonthFields)) \
  F(R, std::vector<OverviewProject>, projects, {}, "projects", site_read::records<OverviewProject>) \
  F(R, std::int64_t, pendingVariations, 0, "pending_variations", site_read::integer()) \
  F(R, std::int64_t, draftWageSheets, 0, "draft_wage_sheets", site_read::integer())
struct ContractorOverview {
  TAVRIN_CONTRACTOR_OVERVIEW_FIELDS(TAVRIN_RECORD_MEMBER, ContractorOverview)

  static ContractorOverview fromJson(const nlohmann::json& json);
  bool operator==(const ContractorOverview&) const = default;
};

// The business's contract defaults, which new projects start from.
#define TAVRIN_CONTRACTOR_SETTINGS_FIELDS(F, R) \
  F(R, double, retentionPercent, 0, "retention_percent", site_read::number) \
  F(R, double, retentionLimitPercent, 0, "retention_limit_percent", site_read::number) \
  F(R, double, vatPercent, 0, "vat_percent", site_read::number) \
  F(R, std::int64_t, defectsPeriodDays, 180, "defects_period_days", site_read::integer(180)) \
  F(R, std::int64_t, paymentTermsDays, 30, "payment_terms_days", site_read::integer(30)) \
  F(R, std::string, projectPrefix, "PRJ", "project_prefix", site_read::textOr("PRJ")) /* an empty prefix reads "PRJ"; blanks stay */
struct ContractorSettings {
  TAVRIN_CONTRACTOR_SETTINGS_FIELDS(TAVRIN_RECORD_MEMBER, ContractorSettings)

  static ContractorSettings fromJson(const nlohmann::json& json);
  bool operator==(const ContractorSettings&) const = default;
};

// One priced item of a bill of quantities (also made by the variation form, with id 0).
#define TAVRIN_BOQ_ITEM_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", site_read::integer()) \
  F(R, std::optional<std::int64_t>, variation, std::nullopt, "variation", site_read::optInteger) /* the variation that added it */ \
  F(R, std::string, section, {}, "section", siteText) \
  F(R, std::string, code, {}, "code", siteText) \
  F(R, std::string, description, {}, "description", siteText) \
  F(R, std::string, unit, {}, "unit", siteText) \
  F(R, double, quantity, 0, "quantity", site_read::number) \
  F(R, double, rate, 0, "rate", site_read::number) \
  F(R, double, amount, 0, "amount", site_read::number)
struct BoqItem {
  TAVRIN_BOQ_ITEM_FIELDS(TAVRIN_RECORD_MEMBER, BoqItem)

  static BoqItem fromJson(const nlohmann::json& json);
  bool operator==(const BoqItem&) const = default;
};

// A change to the contract asked for by the client.
#define TAVRIN_VARIATION_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", site_read::integer()) \
  F(R, std::string, number, {}, "number", siteText) \
  F(R, std::string, title, {}, "title", siteText) \
  F(R, std::string, reason, {}, "reason", siteText) \
  F(R, std::string, status, {}, "status", siteText) /* "pending", "rejected", or the server's approval status */ \
  F(R, std::string, statusDisplay, {}, "status_display", siteText) \
  F(R, std::string, instructedBy, {}, "instructed_by", siteText) \
  F(R, std::optional<Date>, decidedOn, std::nullopt, "decided_on", site_read::day) \
  F(R, double, amount, 0, "amount", site_read::number) \
  F(R, std::vector<BoqItem>, items, {}, "items", site_read::records<BoqItem>)
struct Variation {
  TAVRIN_VARIATION_FIELDS(TAVRIN_RECORD_MEMBER, Variation)

  static Variation fromJson(const nlohmann::json& json);
  bool operator==(const Variation&) const = default;
};

// One cost booked to a project.
#define TAVRIN_PROJECT_COST_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", site_read::integer()) \
  F(R, std::string, category, {}, "category", siteText) \
  F(R, std::string, source, {}, "source", siteText) /* "paid", "on_account", "own_plant", … */ \
  F(R, std::string, sourceDisplay, {}, "source_display", siteText) \
  F(R, std::string, section, {}, "section", siteText) \
  F(R, std::optional<Date>, costDate, std::nullopt, "cost_date", site_read::day) \
  F(R, std::string, description, {}, "description", siteText) \
  F(R, std::optional<std::string>, supplierName, std::nullopt, "supplier_name", siteOptText) \
  F(R, std::optional<std::string>, assetName, std::nullopt, "asset_name", siteOptText) \
  F(R, double, quantity, 0, "quantity", site_read::number) \
  F(R, std::string, unit, {}, "unit", siteText) \
  F(R, double, rate, 0, "rate", site_read::number) \
  F(R, double, amount, 0, "amount", site_read::number)
struct ProjectCost {
  TAVRIN_PROJECT_COST_FIELDS(TAVRIN_RECORD_MEMBER, ProjectCost)

  static ProjectCost fromJson(const nlohmann::json& json);
  bool operator==(const ProjectCost&) const = default;
};

// One budget line of a project.
#define TAVRIN_BUDGET_ENTRY_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", site_read::integer()) \
  F(R, std::string, category, {}, "category", siteText) \
  F(R, std::string, section, {}, "section", siteText) \
  F(R, std::string, description, {}, "description", siteText) \
  F(R, double, amount, 0, "amount", site_read::number)
struct BudgetEntry {
  TAVRIN_BUDGET_ENTRY_FIELDS(TAVRIN_RECORD_MEMBER, BudgetEntry)

  static BudgetEntry fromJson(const nlohmann::json& json);
  bool operator==(const BudgetEntry&) const = default;
};

// The quantity of one product on a project's site.
#define TAVRIN_SITE_MATERIAL_FIELDS(F, R) \
  F(R, std::int64_t, product, 0, "product", site_read::integer()) \
  F(R, std::string, productName, {}, "product_name", siteText) \
  F(R, std::string, unit, {}, "unit", siteText) \
  F(R, double, quantity, 0, "quantity", site_read::number) \
  F(R, double, cost, 0, "cost", site_read::number)
struct SiteMaterial {
  TAVRIN_SITE_MATERIAL_FIELDS(TAVRIN_RECORD_MEMBER, SiteMaterial)

  static SiteMaterial fromJson(const nlohmann::json& json);
  bool operator==(const SiteMaterial&) const = default;
};

// One worker's line on a wage sheet (also made by the wage sheet editor, with amount 0).
#define TAVRIN_WAGE_LINE_FIELDS(F, R) \
  F(R, std::string, workerName, {}, "worker_name", siteText) \
  F(R, std::string, phone, {}, "phone", siteText) \
  F(R, std::string, trade, {}, "trade", siteText) \
  F(R, double, days, 0, "days", site_read::number) \
  F(R, double, dayRate, 0, "day_rate", site_read::number) \
  F(R, double, extra, 0, "extra", site_read::number) \
  F(R, double, amount, 0, "amount", site_read::number)
struct WageLine {
  TAVRIN_WAGE_LINE_FIELDS(TAVRIN_RECORD_MEMBER, WageLine)

  static WageLine fromJson(const nlohmann::json& json);
  // worker_name, phone, trade as they are; days as the shortest decimal text with a decimal point ("5.0");
  // day_rate and extra with two decimals ("3500.00"). The amount is the server's to work out.
  nlohmann::ordered_json toJson() const;
  bool operator==(const WageLine&) const = default;
};

// One pay sheet of a project's casual crew for a period.
#define TAVRIN_WAGE_SHEET_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", site_read::integer()) \
  F(R, std::int64_t, project, 0, "project", site_read::integer()) \
  F(R, std::string, number, {}, "number", siteText) \
  F(R, Date, periodStart, {}, "period_start", siteDayOrToday) /* today when the server sends none */ \
  F(R, Date, periodEnd, {}, "period_end", siteDayOrToday) /* today when the server sends none */ \
  F(R, std::string, section, {}, "section", siteText) \
  F(R, std::string, status, {}, "status", siteText) \
  F(R, std::optional<Date>, paidOn, std::nullopt, "paid_on", site_read::day) \
  F(R, double, total, 0, "total", site_read::number) \
  F(R, std::int64_t, workers, 0, "workers", site_read::integer()) \
  F(R, std::vector<WageLine>, lines, {}, "lines", site_read::records<WageLine>)
struct WageSheet {
  TAVRIN_WAGE_SHEET_FIELDS(TAVRIN_RECORD_MEMBER, WageSheet)

  static WageSheet fromJson(const nlohmann::json& json);
  bool isPaid() const { return status == "paid"; }
  bool operator==(const WageSheet&) const = default;
};

// One bill item as measured on a certificate.
#define TAVRIN_MEASURED_LINE_FIELDS(F, R) \
  F(R, std::int64_t, item, 0, "item", site_read::integer()) /* the bill item id */ \
  F(R, std::string, section, {}, "section", siteText) \
  F(R, std::string, code, {}, "code", siteText) \
  F(R, std::string, description, {}, "description", siteText) \
  F(R, std::optional<std::string>, variation, std::nullopt, "variation", siteOptText) \
  F(R, std::string, unit, {}, "unit", siteText) \
  F(R, double, quantity, 0, "quantity", site_read::number) \
  F(R, double, rate, 0, "rate", site_read::number) \
  F(R, double, amount, 0, "amount", site_read::number) \
  F(R, double, quantityToDate, 0, "quantity_to_date", site_read::number) \
  F(R, double, previousQuantity, 0, "previous_quantity", site_read::number) \
  F(R, double, thisValue, 0, "this_value", site_read::number)
struct MeasuredLine {
  TAVRIN_MEASURED_LINE_FIELDS(TAVRIN_RECORD_MEMBER, MeasuredLine)

  static MeasuredLine fromJson(const nlohmann::json& json);
  bool operator==(const MeasuredLine&) const = default;
};

// One payment received against a certificate.
#define TAVRIN_CERTIFICATE_PAYMENT_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", site_read::integer()) \
  F(R, double, amount, 0, "amount", site_read::number) \
  F(R, std::optional<Date>, paidOn, std::nullopt, "paid_on", site_read::day) \
  F(R, std::string, paymentMethod, {}, "payment_method", siteText) /* the method's code */ \
  F(R, std::string, reference, {}, "reference", siteText)
struct CertificatePayment {
  TAVRIN_CERTIFICATE_PAYMENT_FIELDS(TAVRIN_RECORD_MEMBER, CertificatePayment)

  static CertificatePayment fromJson(const nlohmann::json& json);
  bool operator==(const CertificatePayment&) const = default;
};

// One payment certificate of a project: an interim certificate valued by measurement, or a retention release.
#define TAVRIN_CERTIFICATE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", site_read::integer()) \
  F(R, std::int64_t, project, 0, "project", site_read::integer()) \
  F(R, std::string, projectNumber, {}, "project_number", siteText) \
  F(R, std::string, projectName, {}, "project_name", siteText) \
  F(R, std::string, clientName, {}, "client_name", siteText) \
  F(R, std::int64_t, number, 0, "number", site_read::integer()) \
  F(R, std::string, kind, {}, "kind", siteText) /* "interim" or "retention" */ \
  F(R, std::string, status, {}, "status", siteText) /* "draft", "certified" or "cancelled" */ \
  F(R, std::optional<Date>, periodEnd, std::nullopt, "period_end", site_read::day) \
  F(R, double, grossToDate, 0, "gross_to_date", site_read::number) \
  F(R, double, previousGross, 0, "previous_gross", site_read::number) \
  F(R, double, gross, 0, "gross", site_read::number) \
  F(R, double, retention, 0, "retention", site_read::number) \
  F(R, double, retentionPercent, 0, "retention_percent", site_read::number) \
  F(R, double, vat, 0, "vat", site_read::number) \
  F(R, double, vatPercent, 0, "vat_percent", site_read::number) \
  F(R, double, amountDue, 0, "amount_due", site_read::number) \
  F(R, double, amountPaid, 0, "amount_paid", site_read::number) \
  F(R, double, balance, 0, "balance", site_read::number) \
  F(R, bool, isOverdue, false, "is_overdue", siteFlag) \
  F(R, std::optional<Date>, certifiedOn, std::nullopt, "certified_on", site_read::day) \
  F(R, std::optional<Date>, dueOn, std::nullopt, "due_on", site_read::day) \
  F(R, std::string, certifiedBy, {}, "certified_by", siteText) \
  F(R, std::vector<CertificatePayment>, payments, {}, "payments", site_read::records<CertificatePayment>) \
  F(R, std::vector<MeasuredLine>, lines, {}, "lines", site_read::records<MeasuredLine>)
struct Certificate {
  TAVRIN_CERTIFICATE_FIELDS(TAVRIN_RECORD_MEMBER, Certificate)

  static Certificate fromJson(const nlohmann::json& json);
  bool isDraft() const { return status == "draft"; }
  bool isCertified() const { return status == "certified"; }
  // Certified with a balance of at most 0.005.
  bool isPaid() const { return isCertified() && balance <= 0.005; }
  bool isRelease() const { return kind == "retention"; }
  // "Retention release 2" or "Certificate 3".
  std::string title() const;
  bool operator==(const Certificate&) const = default;
};
