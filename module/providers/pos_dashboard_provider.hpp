#pragma once
// The point-of-sale dashboard's data: the day's figures from the server (`posDashboardProvider`, released
// when no screen shows it, empty without the dashboard right), and the statistics the dashboard shows
// (`DashboardStats`), merged from the server's three summaries, the current session, the registers and
// two local counts, with the tolerant readers of the server's loosely typed answers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/pos_session/pos_session.hpp"
#include "data/models/pos_session/register.hpp"
#include "state/provider.hpp"

extern const state::FutureProvider<nlohmann::json> posDashboardProvider;

namespace pos_dashboard {

using json = nlohmann::json;

// A map unchanged; anything else an empty map.
json _asMap(const json& value);
// The maps among a list's elements; anything else an empty list.
std::vector<json> _asList(const json& value);
// 0 for none; a whole number itself; another number truncated; a text parsed as a whole number, else 0.
std::int64_t _asInt(const json& value);
// 0 for none; a number's value; a text parsed as a real number, else 0.
double _asDouble(const json& value);
// The first value of `keys` above zero (texts parsed), else 0.
double _firstPositiveDouble(const json& map, std::initializer_list<const char*> keys);

// What one payment entry took: its sale amount, else what was tendered less the change when that is
// above zero, else what was tendered.
double paymentEntryAmount(const json& entry);

struct MethodTotal {
  std::string label;
  std::string paymentType;
  double amount = 0;
  bool operator==(const MethodTotal&) const = default;
};

struct PaymentTotals {
  double cash = 0;
  double card = 0;
  double mobile = 0;
  double other = 0;
};

// Takings per method label (case-insensitively merged), largest first; entries of no amount left out.
std::vector<MethodTotal> _methodTotals(const std::vector<json>& entries);
// Takings in four buckets by the method's text ("cash", "card", "mobile"/"money", else other).
PaymentTotals _dashboardPaymentTotals(const std::vector<json>& entries);

}  // namespace pos_dashboard

struct DashboardStats {
  double todaySales = 0;
  std::int64_t todayOrders = 0;
  std::int64_t activeSessions = 0;
  std::int64_t openRegisters = 0;
  std::int64_t lowStockCount = 0;
  double cashSales = 0;
  double cardSales = 0;
  double mobileSales = 0;
  double otherSales = 0;
  std::vector<pos_dashboard::MethodTotal> methodTotals;
  std::int64_t pendingClosingSessions = 0;
  std::int64_t pendingApprovals = 0;
  std::int64_t heldOrdersCount = 0;
  std::string topCashierName = "-";
  double topCashierSales = 0;

  // The four buckets together without method totals, else the method totals together.
  double paymentTotal() const;

  // A missing map reads as empty.
  static DashboardStats from(const std::optional<POSSession>& session, const nlohmann::json* dailyStats,
                             std::int64_t heldOrders, std::int64_t lowStock, const nlohmann::json* dashboard,
                             const std::vector<Register>& registers, const nlohmann::json* salesStats);
};

// The register the dashboard shows: the selected one when it is free, else the first free one, else the
// first; none for an empty list. Free: not marked open and no current session.
std::optional<Register> _bestDashboardRegister(const std::vector<Register>& registers,
                                               const std::optional<Register>& selected);
std::optional<Register> _findRegisterById(const std::vector<Register>& registers, std::optional<std::int64_t> id);
