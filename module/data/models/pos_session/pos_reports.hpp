#pragma once
// The point-of-sale report of a period of whole local days: the period with its presets and bounds, and
// the one computed record (`PosReportsBundle`) reduced from the period's cash sessions and the server's
// sales report. Nothing of it is stored.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/pos_session/pos_session.hpp"

// A period of whole local days; both days belong to it.
struct PosReportPeriod {
  Date start = {};
  Date end = {};
  bool operator==(const PosReportPeriod&) const = default;

  // `days` days ending on `today` (today alone for 1 or less).
  static PosReportPeriod lastDays(Date today, int days);
};

// The bounds of a picked period: 1 January 2020 to one year after `today`.
Date reportPeriodFirstDay();
Date reportPeriodLastDay(Date today);

// One line of the cashier or register ranking.
struct GroupReport {
  std::string name;
  std::int64_t sessionCount = 0;
  std::int64_t orderCount = 0;
  double sales = 0;
  double variance = 0;
  bool operator==(const GroupReport&) const = default;
};

// The running totals of one group while a bundle is built.
struct MutableGroup {
  GroupReport totals;  // the group key as its name, and zero in the four totals when new

  void add(const POSSession& session);
  GroupReport toReport() const;
};

struct PosReportsBundle {
  std::vector<POSSession> sessions;          // newest opened first
  std::vector<GroupReport> cashierGroups;    // highest sales first
  std::vector<GroupReport> registerGroups;   // highest sales first
  std::vector<POSSession> flaggedSessions;   // absolute variance of at least 0.01, in the order of `sessions`
  double totalSales = 0;
  double cashSales = 0;
  double cardSales = 0;
  double mobileMoneySales = 0;
  double otherSales = 0;
  double totalVariance = 0;
  double refundAmount = 0;
  double discountAmount = 0;
  std::int64_t orderCount = 0;
  std::int64_t refundCount = 0;
  std::int64_t voidCount = 0;
  std::int64_t openCount = 0;
  std::int64_t closedCount = 0;
  // The period held more sessions than were read: every figure covers only `sessions`.
  bool partial = false;

  // The caller's list is left as it is.
  static PosReportsBundle from(const std::vector<POSSession>& sessions, const nlohmann::json& report,
                               bool partial = false);
};

// A figure of the server's report: a number, or a text holding one (blanks around it allowed); none for
// anything else, a missing key included.
std::optional<double> numFromReport(const nlohmann::json& report, const char* key);
// The same under the report's "payment_breakdown" object; none when that is no object.
std::optional<double> paymentFromReport(const nlohmann::json& report, const char* key);
// Whether a session's drawer counts as unbalanced (an absent variance counts 0).
bool isFlaggedVariance(const std::optional<double>& variance);
