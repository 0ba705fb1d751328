#pragma once
// What the discount rule list, the rule page, the loyalty tiers and the discounts dashboard decide from
// the server's rows, apart from drawing them: a rule's status badge and dates line, the list's search,
// the tiers' ranges, colours and the tier form's checks, and the dashboard's figures and tile layout.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "ui/theme.hpp"

// ---- discount rules ----

// The status tabs, in order, and the status each one asks for ("all" asks for none).
struct PromotionStatusTab {
  const char* label;
  const char* status;
  const char* icon;
};
const std::vector<PromotionStatusTab>& promotionStatusTabs();

// Ended: the rule's end date lies strictly before `now` (switched on or not; the start plays no part).
bool promotionIsExpired(const nlohmann::json& rule, Timestamp now);

enum class PromotionBadge { active, inactive, expired };
PromotionBadge promotionBadge(const nlohmann::json& rule, Timestamp now);
const char* promotionBadgeLabel(PromotionBadge badge);

// "May 1, 2024 - Jun 30, 2024"; " - No end date"-style halves for a missing date; none without either.
std::optional<std::string> promotionDatesLine(const nlohmann::json& rule);

// The rows whose name or code holds `search` (lower-cased, not trimmed) in any letter case; all for "".
std::vector<nlohmann::json> promotionsMatching(const std::vector<nlohmann::json>& rows, const std::string& search);

// The long date of a rule's page ("March 2, 2024"), "Not set" for none or an unreadable value.
std::string promotionLongDate(const nlohmann::json& value);

// ---- loyalty tiers ----

// Bronze, silver, gold and sky blue by position, over and over.
ui::Color loyaltyTierColour(std::size_t position);
// 1500000 → "1,500,000", with the business's grouping separator ("1.500.000" where decimals are written with a comma).
std::string withThousands(long long value);
// "0 pts - 1,000 pts" for a tier followed by one at 1,000 points; "5,000 pts+" for the last.
std::string loyaltyTierRange(const std::vector<nlohmann::json>& tiers, std::size_t position);
// The rows sorted by minimum points, lowest first.
std::vector<nlohmann::json> sortedLoyaltyTiers(std::vector<nlohmann::json> rows);

// The tier dialog's fields as typed.
struct LoyaltyTierInput {
  std::string name = {};
  std::string minimumPoints = {};
  std::string discountPercentage = {};
  std::string pointsMultiplier = "1";
  std::string minimumSpent = "0";
  bool freeShipping = false;
  bool isActive = true;
};
// The body with all seven keys, or the first check's message.
std::variant<nlohmann::json, std::string> loyaltyTierBody(const LoyaltyTierInput& input);
// The dialog's starting texts for a stored tier.
LoyaltyTierInput loyaltyTierInputOf(const nlohmann::json& tier);

// ---- the dashboard ----

// A number, or a text that parses whole as one (no separators removed); 0 otherwise.
double dashboardNumber(const nlohmann::json& value);
// The text form of a figure as sent, "0" when absent or null.
std::string dashboardCount(const nlohmann::json& stats, const char* key);
// Tiles per line for `width`: 4 from 1000, 2 from 560, else 1; and the width of one, 12 apart.
int dashboardTilesPerLine(double width);
double dashboardTileWidth(double width);
