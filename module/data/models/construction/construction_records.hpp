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

// One cost category of a project's budget against its actual costs.
struct CategoryLine {
  std::string category = {};  // the category key, such as "materials"
  std::string label = {};
  double budget = 0;
  double actual = 0;
  double variance = 0;

  static CategoryLine fromJson(const nlohmann::json& json);
  bool operator==(const CategoryLine&) const = default;
};

// One section of a project's bill of quantities.
struct SectionLine {
  std::string section = {};
  double budget = 0;
  double actual = 0;
  double value = 0;
  double certified = 0;

  static SectionLine fromJson(const nlohmann::json& json);
  bool operator==(const SectionLine&) const = default;
};

// The money and progress summary of one project; the empty summary is all zero with no lines.
struct ProjectSummary {
  double originalSum = 0;
  double variationsApproved = 0;
  double variationsPending = 0;
  double contractSum = 0;
  double certifiedToDate = 0;
  double progressPercent = 0;
  double billed = 0;
  double paid = 0;
  double outstanding = 0;
  double retentionHeld = 0;
  double retentionReleased = 0;
  std::optional<Date> retentionReleaseDue = std::nullopt;
  double budgetTotal = 0;
  double costToDate = 0;
  std::optional<double> costPercent = std::nullopt;
  double profitToDate = 0;
  double forecastCost = 0;
  double forecastProfit = 0;
  std::optional<double> forecastMarginPercent = std::nullopt;
  std::vector<CategoryLine> categories = {};
  std::vector<SectionLine> sections = {};
  std::optional<double> elapsedPercent = std::nullopt;  // from the nested "time"
  std::optional<std::int64_t> daysLeft = std::nullopt;  // from the nested "time"; negative once overdue
  bool hasDraftCertificate = false;

  static ProjectSummary fromJson(const nlohmann::json& json);
  bool operator==(const ProjectSummary&) const = default;
};

// One construction project: a job for a client.
struct Project {
  std::int64_t id = 0;
  std::string number = {};
  std::string name = {};
  std::string status = {};  // "tender", "active", "on_hold", "completed" or "closed"
  std::optional<std::int64_t> customerId = std::nullopt;
  std::string clientName = {};
  std::string clientPhone = {};
  std::string siteLocation = {};
  bool showOnWebsite = false;
  std::string websiteSummary = {};
  std::optional<std::string> photo = std::nullopt;
  std::string description = {};
  std::string siteManager = {};
  std::optional<Date> startDate = std::nullopt;
  std::optional<Date> dueDate = std::nullopt;
  std::optional<Date> completedOn = std::nullopt;
  double retentionPercent = 0;
  double retentionLimitPercent = 0;
  double vatPercent = 0;
  std::int64_t defectsPeriodDays = 180;
  ProjectSummary summary = {};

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
struct ContractorMonth {
  double certified = 0;
  double costs = 0;
  Date month = {};  // today when the server sends none

  bool operator==(const ContractorMonth&) const = default;
};

// One live project row of the dashboard.
struct OverviewProject {
  std::int64_t id = 0;
  std::string number = {};
  std::string name = {};
  std::string status = {};
  std::string statusDisplay = {};
  std::string clientName = {};
  double contractSum = 0;
  double progressPercent = 0;
  std::optional<double> costPercent = std::nullopt;
  std::optional<double> forecastMarginPercent = std::nullopt;
  std::optional<double> elapsedPercent = std::nullopt;  // from the nested "time"
  std::optional<std::int64_t> daysLeft = std::nullopt;  // from the nested "time"

  static OverviewProject fromJson(const nlohmann::json& json);
  bool operator==(const OverviewProject&) const = default;
};

// The data of the construction dashboard.
struct ContractorOverview {
  std::int64_t active = 0;
  std::int64_t tenders = 0;
  double contractValue = 0;
  double receivable = 0;
  double overdue = 0;
  double retentionHeld = 0;
  std::vector<ContractorMonth> monthly = {};
  std::vector<OverviewProject> projects = {};
  std::int64_t pendingVariations = 0;
  std::int64_t draftWageSheets = 0;

  static ContractorOverview fromJson(const nlohmann::json& json);
  bool operator==(const ContractorOverview&) const = default;
};

// The business's contract defaults, which new projects start from.
struct ContractorSettings {
  double retentionPercent = 0;
  double retentionLimitPercent = 0;
  double vatPercent = 0;
  std::int64_t defectsPeriodDays = 180;
  std::int64_t paymentTermsDays = 30;
  std::string projectPrefix = "PRJ";  // an empty prefix reads "PRJ"; blanks stay

  static ContractorSettings fromJson(const nlohmann::json& json);
  bool operator==(const ContractorSettings&) const = default;
};

// One priced item of a bill of quantities (also made by the variation form, with id 0).
struct BoqItem {
  std::int64_t id = 0;
  std::optional<std::int64_t> variation = std::nullopt;  // the variation that added it
  std::string section = {};
  std::string code = {};
  std::string description = {};
  std::string unit = {};
  double quantity = 0;
  double rate = 0;
  double amount = 0;

  static BoqItem fromJson(const nlohmann::json& json);
  bool operator==(const BoqItem&) const = default;
};

// A change to the contract asked for by the client.
struct Variation {
  std::int64_t id = 0;
  std::string number = {};
  std::string title = {};
  std::string reason = {};
  std::string status = {};  // "pending", "rejected", or the server's approval status
  std::string statusDisplay = {};
  std::string instructedBy = {};
  std::optional<Date> decidedOn = std::nullopt;
  double amount = 0;
  std::vector<BoqItem> items = {};

  static Variation fromJson(const nlohmann::json& json);
  bool operator==(const Variation&) const = default;
};

// One cost booked to a project.
struct ProjectCost {
  std::int64_t id = 0;
  std::string category = {};
  std::string source = {};  // "paid", "on_account", "own_plant", …
  std::string sourceDisplay = {};
  std::string section = {};
  std::optional<Date> costDate = std::nullopt;
  std::string description = {};
  std::optional<std::string> supplierName = std::nullopt;
  std::optional<std::string> assetName = std::nullopt;
  double quantity = 0;
  std::string unit = {};
  double rate = 0;
  double amount = 0;

  static ProjectCost fromJson(const nlohmann::json& json);
  bool operator==(const ProjectCost&) const = default;
};

// One budget line of a project.
struct BudgetEntry {
  std::int64_t id = 0;
  std::string category = {};
  std::string section = {};
  std::string description = {};
  double amount = 0;

  static BudgetEntry fromJson(const nlohmann::json& json);
  bool operator==(const BudgetEntry&) const = default;
};

// The quantity of one product on a project's site.
struct SiteMaterial {
  std::int64_t product = 0;
  std::string productName = {};
  std::string unit = {};
  double quantity = 0;
  double cost = 0;

  static SiteMaterial fromJson(const nlohmann::json& json);
  bool operator==(const SiteMaterial&) const = default;
};

// One worker's line on a wage sheet (also made by the wage sheet editor, with amount 0).
struct WageLine {
  std::string workerName = {};
  std::string phone = {};
  std::string trade = {};
  double days = 0;
  double dayRate = 0;
  double extra = 0;
  double amount = 0;

  static WageLine fromJson(const nlohmann::json& json);
  // worker_name, phone, trade as they are; days as the shortest decimal text with a decimal point ("5.0");
  // day_rate and extra with two decimals ("3500.00"). The amount is the server's to work out.
  nlohmann::ordered_json toJson() const;
  bool operator==(const WageLine&) const = default;
};

// One pay sheet of a project's casual crew for a period.
struct WageSheet {
  std::int64_t id = 0;
  std::int64_t project = 0;
  std::string number = {};
  Date periodStart = {};  // today when the server sends none
  Date periodEnd = {};    // today when the server sends none
  std::string section = {};
  std::string status = {};
  std::optional<Date> paidOn = std::nullopt;
  double total = 0;
  std::int64_t workers = 0;
  std::vector<WageLine> lines = {};

  static WageSheet fromJson(const nlohmann::json& json);
  bool isPaid() const { return status == "paid"; }
  bool operator==(const WageSheet&) const = default;
};

// One bill item as measured on a certificate.
struct MeasuredLine {
  std::int64_t item = 0;  // the bill item id
  std::string section = {};
  std::string code = {};
  std::string description = {};
  std::optional<std::string> variation = std::nullopt;
  std::string unit = {};
  double quantity = 0;
  double rate = 0;
  double amount = 0;
  double quantityToDate = 0;
  double previousQuantity = 0;
  double thisValue = 0;

  static MeasuredLine fromJson(const nlohmann::json& json);
  bool operator==(const MeasuredLine&) const = default;
};

// One payment received against a certificate.
struct CertificatePayment {
  std::int64_t id = 0;
  double amount = 0;
  std::optional<Date> paidOn = std::nullopt;
  std::string paymentMethod = {};  // the method's code
  std::string reference = {};

  static CertificatePayment fromJson(const nlohmann::json& json);
  bool operator==(const CertificatePayment&) const = default;
};

// One payment certificate of a project: an interim certificate valued by measurement, or a retention release.
struct Certificate {
  std::int64_t id = 0;
  std::int64_t project = 0;
  std::string projectNumber = {};
  std::string projectName = {};
  std::string clientName = {};
  std::int64_t number = 0;
  std::string kind = {};    // "interim" or "retention"
  std::string status = {};  // "draft", "certified" or "cancelled"
  std::optional<Date> periodEnd = std::nullopt;
  double grossToDate = 0;
  double previousGross = 0;
  double gross = 0;
  double retention = 0;
  double retentionPercent = 0;
  double vat = 0;
  double vatPercent = 0;
  double amountDue = 0;
  double amountPaid = 0;
  double balance = 0;
  bool isOverdue = false;
  std::optional<Date> certifiedOn = std::nullopt;
  std::optional<Date> dueOn = std::nullopt;
  std::string certifiedBy = {};
  std::vector<CertificatePayment> payments = {};
  std::vector<MeasuredLine> lines = {};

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
