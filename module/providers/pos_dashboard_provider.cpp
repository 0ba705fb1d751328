/*
 * Turns loosely typed server answers into the dashboard's figures. `DashboardStats::from` drives
 * the work: where a figure has several sources it takes the first that holds it, then sends the
 * payment entries through `_methodTotals` for the rows per method and `_dashboardPaymentTotals`
 * for the four buckets. Both value an entry with `paymentEntryAmount`, so rows and buckets built
 * from the same list agree on amounts. The readers above them turn null or unparsable values into
 * zero or an empty container, which lets the merging code run without type checks of its own. The
 * register helpers at the end are separate and work on the list they are given.
 */
#include "providers/pos_dashboard_provider.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/models/tenant/payment_method_utils.hpp"
#include "providers/auth_provider.hpp"
#include "providers/current_session_provider.hpp"
#include "providers/refresh_on_changes.hpp"
#include "providers/registers_provider.hpp"

const state::FutureProvider<nlohmann::json> posDashboardProvider{
    [](state::Ref ref) -> async::Task<nlohmann::json> {
      // Answering before the other watches and the read means that no request is sent without the
      // right; the watch on the right itself builds the provider again when it changes.
      if (!ref.watch(canViewPosDashboardProvider)) co_return nlohmann::json::object();
      ref.watch(tenantEpochProvider);
      refreshOnChanges(ref, "pos_session order payment cash_movement");
      auto repository = ref.read(posSessionRepositoryProvider);
      co_return co_await repository->getPosDashboard();
    },
    {.name = "posDashboard", .autoDispose = true}};

namespace pos_dashboard {

namespace {

// The value's text: a string as it is, anything else as JSON.
std::string textOf(const json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// The first present (not null) value of `keys`, else null.
const json& firstPresent(const json& map, std::initializer_list<const char*> keys) {
  // Static because a reference is returned. A found value is a reference into `map`, so the caller
  // must keep that map alive while using it.
  static const json none;
  if (!map.is_object()) return none;
  for (const char* key : keys) {
    const auto found = map.find(key);
    if (found != map.end() && !found->is_null()) return *found;
  }
  return none;
}

// Tells a raw code such as "mobile_money" from a label written for people such as "Cash", whose
// capital fails the test. Digits, spaces and hyphens fail it too, and an empty text passes.
bool codeLike(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

}  // namespace

json _asMap(const json& value) { return value.is_object() ? value : json::object(); }

std::vector<json> _asList(const json& value) {
  std::vector<json> maps;
  if (!value.is_array()) return maps;
  for (const json& element : value) {
    if (element.is_object()) maps.push_back(element);
  }
  return maps;
}

std::int64_t _asInt(const json& value) {
  if (value.is_null()) return 0;
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    return std::isfinite(number) ? static_cast<std::int64_t>(std::trunc(number)) : 0;
  }
  const std::string text = trimText(textOf(value));
  std::int64_t parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // The whole text must be consumed: "12" gives 12, while "12.5", "12 pcs" and a number beyond 64
  // bits give 0. A JSON number 12.5 took the branch above and gives 12.
  return error == std::errc() && end == text.data() + text.size() && !text.empty() ? parsed : 0;
}

double _asDouble(const json& value) {
  if (value.is_null()) return 0;
  if (value.is_number()) return value.get<double>();
  return json_value::number(json(textOf(value))).value_or(0);
}

double _firstPositiveDouble(const json& map, std::initializer_list<const char*> keys) {
  if (!map.is_object()) return 0;
  for (const char* key : keys) {
    const auto found = map.find(key);
    if (found == map.end()) continue;
    const double value = _asDouble(*found);
    // A zero or negative value does not end the search, so {"a": 0, "b": "5"} read with the keys
    // a, b gives 5. The order of the keys is their priority.
    if (value > 0) return value;
  }
  return 0;
}

// A tendered 100 with 15 change counts as 85, and a sale amount of 85 gives the same without
// looking at the change. When the change equals or exceeds the tendered sum, the subtraction is
// dropped and the tendered sum stands.
double paymentEntryAmount(const json& entry) {
  const double sale = _firstPositiveDouble(
      entry, {"sales_amount", "sale_amount", "order_total", "orders_total", "net_amount", "amount_due", "total_due"});
  if (sale > 0) return sale;
  const double tendered =
      _firstPositiveDouble(entry, {"total_amount", "paid_amount", "amount_tendered", "tendered_amount", "amount"});
  const double change = _firstPositiveDouble(entry, {"change_amount", "total_change", "change_given"});
  return tendered - change > 0 ? tendered - change : tendered;
}

std::vector<MethodTotal> _methodTotals(const std::vector<json>& entries) {
  std::vector<MethodTotal> totals;
  // Lower-cased label to position in `totals`. The positions hold only while rows are appended, so
  // the sort has to wait until the loop is done.
  std::map<std::string, std::size_t> index;
  for (const json& entry : entries) {
    const json& labelValue = firstPresent(entry, {"payment_method_label", "payment_method", "method"});
    std::string label = labelValue.is_null() ? std::string() : trimText(textOf(labelValue));
    const json& typeValue = firstPresent(entry, {"payment_type"});
    // Taken before the next line may replace the label with a display text, so that an entry
    // without a type keeps its raw method code as one.
    const std::string type = typeValue.is_null() ? label : trimText(textOf(typeValue));
    if (label.empty() || codeLike(label)) label = PaymentMethodUtils::label(label);
    const double amount = paymentEntryAmount(entry);
    if (!(amount > 0)) continue;
    const auto [found, added] = index.try_emplace(lowerText(label), totals.size());
    if (added) {
      totals.push_back({.label = label, .paymentType = type, .amount = amount});
    } else {
      MethodTotal& total = totals[found->second];
      // The latest entry's spelling and type replace the earlier ones while the amounts add up:
      // "Card" with 30 followed by "CARD" with 20 leaves one row "CARD" with 50.
      total = {.label = label, .paymentType = type, .amount = total.amount + amount};
    }
  }
  // Stable, so methods with equal takings stay in the order they first appeared.
  std::stable_sort(totals.begin(), totals.end(),
                   [](const MethodTotal& a, const MethodTotal& b) { return a.amount > b.amount; });
  return totals;
}

PaymentTotals _dashboardPaymentTotals(const std::vector<json>& entries) {
  PaymentTotals totals;
  for (const json& entry : entries) {
    const json& method = firstPresent(entry, {"payment_method", "method", "type"});
    const std::string text = method.is_null() ? std::string() : lowerText(textOf(method));
    const double amount = paymentEntryAmount(entry);
    // The first match wins, so a text holding both "cash" and "card" counts as cash. An entry
    // without a method has an empty text and falls through to other.
    if (text.find("cash") != std::string::npos) {
      totals.cash += amount;
    } else if (text.find("card") != std::string::npos) {
      totals.card += amount;
    } else if (text.find("mobile") != std::string::npos || text.find("money") != std::string::npos) {
      totals.mobile += amount;
    } else {
      totals.other += amount;
    }
  }
  return totals;
}

}  // namespace pos_dashboard

double DashboardStats::paymentTotal() const {
  // Rows and buckets describe the same takings, so only one of the two is summed; adding both
  // would count the money twice.
  if (methodTotals.empty()) return cashSales + cardSales + mobileSales + otherSales;
  double total = 0;
  for (const auto& method : methodTotals) total += method.amount;
  return total;
}

DashboardStats DashboardStats::from(const std::optional<POSSession>& session, const nlohmann::json* dailyStats,
                                    std::int64_t heldOrders, std::int64_t lowStock, const nlohmann::json* dashboardMap,
                                    const std::vector<Register>& registers, const nlohmann::json* salesStats) {
  using namespace pos_dashboard;
  // Declared ahead of the three references below, which may be bound to it until the method
  // returns.
  const json empty = json::object();
  const json& dashboard = dashboardMap && dashboardMap->is_object() ? *dashboardMap : empty;
  const json& daily = dailyStats && dailyStats->is_object() ? *dailyStats : empty;
  const json& sales = salesStats && salesStats->is_object() ? *salesStats : empty;
  const auto present = [](const json& map, const char* key) -> const json* {
    const auto found = map.find(key);
    return found == map.end() || found->is_null() ? nullptr : &*found;
  };
  // Only a missing or null value passes the turn to the next source. A zero counts as an answer:
  // `today_sales` of 0 in the dashboard wins over a `today_revenue` of 500.
  const auto firstOf = [&](std::initializer_list<std::pair<const json*, const char*>> sources) -> json {
    for (const auto& [map, key] : sources) {
      if (const json* value = present(*map, key)) return *value;
    }
    return nullptr;
  };

  DashboardStats stats;
  const json cashier = _asMap(dashboard.value("top_cashier", json()));
  // Without a name the member keeps its default "-".
  if (const json* name = present(cashier, "name")) stats.topCashierName = textOf(*name);
  stats.topCashierSales = _asDouble(cashier.value("sales", json()));

  stats.todaySales = _asDouble(firstOf({{&dashboard, "today_sales"}, {&sales, "today_revenue"}, {&daily, "total_sales"}}));
  stats.todayOrders = _asInt(firstOf({{&dashboard, "today_orders"}, {&sales, "today_orders"}, {&daily, "order_count"}}));

  // Here the sales summary ranks ahead of the dashboard, the reverse of the two figures above.
  const std::vector<json> breakdown =
      _asList(firstOf({{&sales, "payment_methods_breakdown"}, {&dashboard, "payment_methods_breakdown"}}));
  PaymentTotals buckets = _dashboardPaymentTotals(breakdown);
  stats.methodTotals = _methodTotals(breakdown.empty() ? _asList(dashboard.value("payment_methods_today", json()))
                                                       : breakdown);
  // Without a breakdown the buckets come from ready-made sums, which may exceed the day's sales.
  // They are then shrunk in proportion: cash 60 and card 60 against sales of 100 are scaled by
  // 100/120 to 50 each. Sums below the sales are left alone, and so are all sums when the sales
  // are zero.
  if (breakdown.empty()) {
    buckets = {.cash = _asDouble(dashboard.value("cash_sales_today", json())),
               .card = _asDouble(dashboard.value("card_sales_today", json())),
               .mobile = _asDouble(dashboard.value("mobile_sales_today", json())),
               .other = _asDouble(dashboard.value("other_sales_today", json()))};
    const double sum = buckets.cash + buckets.card + buckets.mobile + buckets.other;
    if (stats.todaySales > 0 && sum > stats.todaySales) {
      const double scale = stats.todaySales / sum;
      buckets = {buckets.cash * scale, buckets.card * scale, buckets.mobile * scale, buckets.other * scale};
    }
  }
  // Sales that no bucket explains go to other: sales of 100 with cash 60 and card 30 leave 10. The
  // floor of zero covers buckets that together exceed the sales.
  if (!(buckets.other > 0)) {
    buckets.other = std::max(0.0, stats.todaySales - (buckets.cash + buckets.card + buckets.mobile + buckets.other));
  }
  stats.cashSales = buckets.cash;
  stats.cardSales = buckets.card;
  stats.mobileSales = buckets.mobile;
  stats.otherSales = buckets.other;

  const auto looksOpen = std::count_if(registers.begin(), registers.end(), &CurrentSessionNotifier::_registerLooksOpen);
  stats.openRegisters = looksOpen;
  // The current session counts only when no register looks open, so one drawer is not counted
  // twice. The server's own counts, applied next, replace these local ones even when they are
  // zero.
  stats.activeSessions = looksOpen > 0 ? looksOpen : (session && session->status == "open" ? 1 : 0);
  if (const json* value = present(dashboard, "active_sessions")) stats.activeSessions = _asInt(*value);
  if (const json* value = present(dashboard, "open_registers")) stats.openRegisters = _asInt(*value);

  stats.pendingClosingSessions = _asInt(dashboard.value("pending_closing_sessions", json()));
  stats.pendingApprovals = _asInt(dashboard.value("pending_approvals", json()));
  const json* held = present(dashboard, "held_orders_count");
  // The server's count, a zero included, goes before the caller's; the low stock count has no such
  // rival and is the caller's as it stands.
  stats.heldOrdersCount = held ? _asInt(*held) : heldOrders;
  stats.lowStockCount = lowStock;
  return stats;
}

std::optional<Register> _findRegisterById(const std::vector<Register>& registers, std::optional<std::int64_t> id) {
  // Two empty optionals compare equal, so without this check a missing id would match a register
  // that has no id.
  if (!id) return std::nullopt;
  for (const Register& value : registers) {
    if (value.id == id) return value;
  }
  return std::nullopt;
}

std::optional<Register> _bestDashboardRegister(const std::vector<Register>& registers,
                                               const std::optional<Register>& selected) {
  if (registers.empty()) return std::nullopt;
  // A register whose open flag is unset counts as not open.
  const auto isFree = [](const Register& value) { return !value.isOpen.value_or(false) && !value.currentSessionId; };
  if (selected && selected->id) {
    for (const Register& value : registers) {
      // Both the test and the result use the list's entry and not `selected`, whose copy may be
      // older than the list.
      if (value.id == selected->id && isFree(value)) return value;
    }
  }
  for (const Register& value : registers) {
    if (isFree(value)) return value;
  }
  return registers.front();
}
