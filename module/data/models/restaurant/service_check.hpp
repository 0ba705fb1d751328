#pragma once
// The restaurant's service checks as the front of house reads them, and its service configuration: a check
// with its totals, counts, kitchen progress and lines; the modifier groups offered for dishes and drinks;
// the service settings; the bar dashboard's figures.
//
// Every record is read from a server answer below /api/verticals/restaurant/ or from a check document kept
// on the device while the check has writes waiting (the same shape). The readers never fail on a missing or
// mistyped scalar:
//  - text: absent or null is the empty text, any other scalar its text form;
//  - number: a JSON number, or a text parsed as a decimal number; 0 otherwise;
//  - integer: a JSON integer, a whole JSON real (2.0 reads 2), or a text holding a whole number; absent
//    otherwise (2.5 and "2.0" are absent);
//  - time: an ISO 8601 text; absent otherwise;
//  - lists of objects skip entries that are not objects; a missing nested object reads as an empty one.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

struct CheckModifier {
  std::string name = {};
  std::int64_t id = 0;

  static CheckModifier fromJson(const nlohmann::json& json);
  bool operator==(const CheckModifier&) const = default;
};

struct CheckItem {
  std::int64_t id = 0;  // negative for a line added offline and not yet synced
  std::optional<std::int64_t> product = std::nullopt;
  std::string name = {};
  double quantity = 1;
  double lineTotal = 0;  // quantity × unit price, modifiers included
  std::vector<CheckModifier> modifiers = {};
  std::string notes = {};  // empty for none
  int course = 1;
  std::optional<int> seat = std::nullopt;
  std::string status = {};  // "pending", "held", "sent", "ready", "served" or "voided"
  std::string statusDisplay = {};
  std::string voidReason = {};
  std::string station = {};  // the station the server sent the line to ("station_name"), empty before

  static CheckItem fromJson(const nlohmann::json& json);

  // Sent, ready or served.
  bool inKitchen() const;
  bool isVoided() const { return status == "voided"; }
  bool isPending() const { return status == "pending"; }
  // The modifier names in order, then the notes when there are any, joined with "; ".
  std::string details() const;

  bool operator==(const CheckItem&) const = default;
};

#define TAVRIN_CHECK_TOTALS_FIELDS(F, R) \
  F(R, double, subtotal, 0, "subtotal", field_read::number) \
  F(R, double, freeWith, 0, "free_with", field_read::number) /* lines given free with other dishes */ \
  F(R, double, serviceCharge, 0, "service_charge", field_read::number) \
  F(R, double, serviceChargePercent, 0, "service_charge_percent", field_read::number) \
  F(R, double, total, 0, "total", field_read::number)
struct CheckTotals {
  TAVRIN_CHECK_TOTALS_FIELDS(TAVRIN_RECORD_MEMBER, CheckTotals)
  bool operator==(const CheckTotals&) const = default;
};

// Each count absent or out of range reads 0.
#define TAVRIN_CHECK_COUNTS_FIELDS(F, R) \
  F(R, int, items, 0, "items", kCheckSmallCount) \
  F(R, int, pending, 0, "pending", kCheckSmallCount) \
  F(R, int, held, 0, "held", kCheckSmallCount) \
  F(R, int, inKitchen, 0, "in_kitchen", kCheckSmallCount) /* sent, ready or served */ \
  F(R, int, ready, 0, "ready", kCheckSmallCount)
struct CheckCounts {
  TAVRIN_CHECK_COUNTS_FIELDS(TAVRIN_RECORD_MEMBER, CheckCounts)
  bool operator==(const CheckCounts&) const = default;
};

struct KitchenProgress {
  std::optional<Timestamp> estimatedReadyAt = std::nullopt;
  std::string prepUpdate = {};
  std::vector<std::string> readyAlerts = {};    // keys of "food ready" events
  std::vector<std::string> prepReminders = {};  // keys of preparation-timer reminders
  bool operator==(const KitchenProgress&) const = default;
};

struct ServiceCheck {
  std::int64_t id = 0;  // negative for a check opened offline
  std::string number = {};
  std::string checkType = {};  // "table", "takeaway" or "tab"
  std::optional<std::int64_t> table = std::nullopt;
  std::optional<std::string> tableName = std::nullopt;
  std::string label = {};  // empty when none
  int guests = 1;
  std::string serverName = {};  // empty when none
  std::optional<std::int64_t> customerId = std::nullopt;
  std::optional<std::string> customerName = std::nullopt;
  std::string status = {};  // "open", "billed", "paid", or what the server shows through statusDisplay
  std::string statusDisplay = {};
  CheckTotals totals = {};
  CheckCounts counts = {};
  KitchenProgress kitchenProgress = {};
  std::optional<std::int64_t> orderId = std::nullopt;  // the sales order that settled the check
  std::optional<Timestamp> createdAt = std::nullopt;
  std::vector<CheckItem> items = {};  // voided lines included
  bool offline = false;               // totals recomputed on the device ("_offline": true)

  static ServiceCheck fromJson(const nlohmann::json& json);

  bool isTab() const { return checkType == "tab"; }
  bool isBilled() const { return status == "billed"; }
  // Open or billed: a billed check still takes changes and payment.
  bool isOpen() const { return status == "open" || status == "billed"; }
  // The table name when the check has one (even an empty one); else the number when the label is empty;
  // else the label, after "Tab: " on a tab.
  std::string title() const;
  // The lines that are not voided, in order.
  std::vector<CheckItem> liveItems() const;
  // The distinct courses of the held lines, ascending.
  std::vector<int> heldCourses() const;

  bool operator==(const ServiceCheck&) const = default;
};

struct ModifierOption {
  std::optional<std::int64_t> id = std::nullopt;
  std::string name = {};
  double price = 0;  // added to the line's unit price
  bool isDefault = false;
  bool isActive = true;

  static ModifierOption fromJson(const nlohmann::json& json);
  // "id" only when there is one, "name", "price" with exactly two decimals ("2.50"), "is_default",
  // "is_active".
  nlohmann::ordered_json toJson() const;
  bool operator==(const ModifierOption&) const = default;
};

struct ModifierGroupInfo {
  std::optional<std::int64_t> id = std::nullopt;  // none for a group not yet saved
  std::string name = {};
  int minSelect = 0;
  int maxSelect = 1;  // 0: no upper limit
  std::vector<std::int64_t> products = {};
  std::vector<std::int64_t> categories = {};
  std::map<std::int64_t, std::string> productNames = {};
  bool isActive = true;
  int displayOrder = 0;
  std::vector<ModifierOption> modifiers = {};

  static ModifierGroupInfo fromJson(const nlohmann::json& json);
  // The body a save sends: "name", "min_select", "max_select", "products", "categories", "is_active",
  // "display_order", "modifiers"; the id goes into the path, the product names stay out.
  nlohmann::ordered_json toJson() const;
  // The most options a guest may choose; none when there is no upper limit.
  std::optional<int> upperLimit() const;
  bool appliesTo(std::int64_t productId, std::optional<std::int64_t> categoryId) const;

  bool operator==(const ModifierGroupInfo&) const = default;
};

struct ServiceSettings {
  std::vector<std::string> courseNames = {"Starters", "Mains", "Desserts"};
  double serviceChargePercent = 0;
  std::string serviceChargeLabel = "Service charge";
  bool requireVoidReason = true;

  static ServiceSettings fromJson(const nlohmann::json& json);
  // The n-th configured course name for n from 1 to their number, else "Course " and n.
  std::string course(int n) const;
  // The same settings with the one course "Order" (tabs have no courses).
  ServiceSettings withoutCourses() const;

  bool operator==(const ServiceSettings&) const = default;
};

struct BarDailyRevenue {
  Timestamp date = {};
  double revenue = 0;
  bool operator==(const BarDailyRevenue&) const = default;
};

struct BarTopDrink {
  std::string name = {};
  double quantity = 0;
  bool operator==(const BarTopDrink&) const = default;
};

struct BarSummary {
  int openTabs = 0;
  double openTabsValue = 0;
  std::optional<Timestamp> oldestTabOpenedAt = std::nullopt;
  int tabsClosedToday = 0;
  double todayRevenue = 0;
  int drinksWaiting = 0;
  std::vector<BarDailyRevenue> daily = {};  // a day without a readable date is dated now
  std::vector<BarTopDrink> topDrinks = {};

  static BarSummary fromJson(const nlohmann::json& json);
  bool operator==(const BarSummary&) const = default;
};
