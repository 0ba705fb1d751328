/*
 * Turns the server's JSON rows into what the promotions screens show, and typed form texts back
 * into a JSON body. Nothing here draws or calls the server, and no function keeps state between
 * calls. Fields are fetched with jsonMember and read mostly through the discount* readers, so a
 * missing or oddly typed field ends in a default instead of an error. For tiers,
 * loyaltyTierInputOf fills the dialog, loyaltyTierBody checks it and builds the body, and
 * loyaltyTierRange expects a list that sortedLoyaltyTiers has put in order.
 */
#include "screens/promotions/discount_pages_rules.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "core/utils/json_member.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "data/services/local_time.hpp"
#include "screens/promotions/discounts_utils.hpp"

using json = nlohmann::json;

namespace {

// A typed whole number; none for a fraction or a text that does not read.
std::optional<long long> typedWhole(const std::string& text) {
  const auto value = readTypedNumber(text);
  // The 9e15 bound lies just under 2^53, up to which a double holds each whole number exactly, so
  // the cast loses no digit and cannot overflow. "2.5" differs from its truncation, 2, and is
  // refused.
  if (!value || *value != std::trunc(*value) || std::fabs(*value) >= 9e15) return std::nullopt;
  return static_cast<long long>(*value);
}

// "Whole" means the entire text must be consumed, not that the value is a whole number: with T =
// double, "12.5" gives 12.5, while "12px" stops at "p" and gives none.
template <typename T>
std::optional<T> parsedWhole(const std::string& text) {
  if (text.empty()) return std::nullopt;
  T value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  // from_chars also reads "inf" and "nan" for floating types, which have no place among the
  // figures.
  if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(value)) return std::nullopt;
  }
  return value;
}

}  // namespace

// ---- discount rules ----

const std::vector<PromotionStatusTab>& promotionStatusTabs() {
  // Built once on the first call, so the returned reference stays valid for the rest of the
  // program.
  static const std::vector<PromotionStatusTab> tabs{{"Active", "active", "check_circle"},
                                                    {"Upcoming", "upcoming", "schedule"},
                                                    {"Expired", "expired", "history"},
                                                    {"Inactive", "inactive", "pause_circle"},
                                                    {"All", "all", "list"}};
  return tabs;
}

bool promotionIsExpired(const json& rule, Timestamp now) {
  const auto end = discountDate(jsonMember(rule, "end_date"));
  return end && *end < now;
}

PromotionBadge promotionBadge(const json& rule, Timestamp now) {
  // The end date is tested before the switch, so a rule that has ended shows as expired even while
  // is_active is true. Without a readable end date the switch alone decides, and a missing switch
  // counts as off.
  if (promotionIsExpired(rule, now)) return PromotionBadge::expired;
  return discountBool(jsonMember(rule, "is_active")) ? PromotionBadge::active : PromotionBadge::inactive;
}

const char* promotionBadgeLabel(PromotionBadge badge) {
  switch (badge) {
    case PromotionBadge::active:
      return "Active";
    case PromotionBadge::inactive:
      return "Inactive";
    case PromotionBadge::expired:
      return "Expired";
  }
  // Reached for a value outside the enumerators, which a switch over an enum does not rule out.
  return "Inactive";
}

std::optional<std::string> promotionDatesLine(const json& rule) {
  const auto start = discountDate(jsonMember(rule, "start_date"));
  const auto end = discountDate(jsonMember(rule, "end_date"));
  if (!start && !end) return std::nullopt;
  return (start ? formatLocalMediumDate(*start) : std::string()) + " - " +
         (end ? formatLocalMediumDate(*end) : std::string("No end date"));
}

std::vector<json> promotionsMatching(const std::vector<json>& rows, const std::string& search) {
  if (search.empty()) return rows;
  const std::string needle = lowerText(search);
  std::vector<json> shown;
  for (const auto& row : rows) {
    const json& name = jsonMember(row, "name");
    const json& code = jsonMember(row, "code");
    // A missing name or code reads as "", which cannot contain the non-empty needle, so such a row
    // can still match through its other field.
    if (lowerText(discountText(name)).find(needle) != std::string::npos ||
        lowerText(discountText(code)).find(needle) != std::string::npos) {
      shown.push_back(row);
    }
  }
  return shown;
}

std::string promotionLongDate(const json& value) {
  static constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
  const auto instant = discountDate(value);
  if (!instant) return "Not set";
  // The instant is turned into a local calendar day first, so the date shown follows local time
  // rather than UTC.
  const Date day = localDateOf(*instant);
  // Months count from 1 and the table from 0: March is 3 and sits at index 2.
  return std::string(kMonths[static_cast<unsigned>(day.month()) - 1]) + " " +
         std::to_string(static_cast<unsigned>(day.day())) + ", " + std::to_string(static_cast<int>(day.year()));
}

// ---- loyalty tiers ----

ui::Color loyaltyTierColour(std::size_t position) {
  static constexpr ui::Color kColours[] = {ui::Color::rgb(0xCD7F32), ui::Color::rgb(0xC0C0C0), ui::Color::rgb(0xFFD700),
                                           ui::Color::rgb(0x00BFFF)};
  // The remainder keeps the index inside the four colours: position 5 gives 1, the second colour
  // again.
  return kColours[position % 4];
}

std::string withThousands(long long value) { return countNumber(static_cast<double>(value)); }

std::string loyaltyTierRange(const std::vector<json>& tiers, std::size_t position) {
  // at() throws for a position past the end, so callers must pass the index of an existing tier.
  std::string range = withThousands(discountInt(jsonMember(tiers.at(position), "minimum_points"))) + " pts";
  // The upper end is the next tier's own minimum, which makes sense only when the list is sorted
  // by minimum points.
  if (position + 1 < tiers.size()) {
    return range + " - " + withThousands(discountInt(jsonMember(tiers[position + 1], "minimum_points"))) + " pts";
  }
  return range + "+";
}

std::vector<json> sortedLoyaltyTiers(std::vector<json> rows) {
  // Stable, so tiers with equal minimums keep the order they came in. A missing or unreadable
  // minimum counts as 0 and sorts along with the real zeros.
  std::stable_sort(rows.begin(), rows.end(), [](const json& a, const json& b) {
    return discountInt(jsonMember(a, "minimum_points")) < discountInt(jsonMember(b, "minimum_points"));
  });
  return rows;
}

// Checks run in the order below and the first failure returns its message, so callers test which
// alternative the variant holds. The messages are wrapped in std::string because json can be built
// from a literal too, and a bare literal would not pick one alternative.
std::variant<json, std::string> loyaltyTierBody(const LoyaltyTierInput& input) {
  const std::string name = trimText(input.name);
  if (name.empty()) return std::string("Tier name is required.");
  const auto points = typedWhole(input.minimumPoints);
  if (!points || *points < 0) return std::string("Minimum points must be zero or greater.");
  const auto spent = readTypedNumber(input.minimumSpent);
  if (!spent || *spent < 0) return std::string("Minimum spend must be zero or greater.");
  const auto discount = readTypedNumber(input.discountPercentage);
  if (!discount || *discount < 0 || *discount > 100) return std::string("Discount must be between 0 and 100%.");
  const auto multiplier = readTypedNumber(input.pointsMultiplier);
  if (!multiplier || *multiplier <= 0) return std::string("Points multiplier must be greater than zero.");
  // The points go out as a JSON integer because typedWhole gave a long long; the other three
  // figures go out as doubles.
  return json{{"name", name},
              {"minimum_points", *points},
              {"minimum_spent", *spent},
              {"discount_percentage", *discount},
              {"points_multiplier", *multiplier},
              {"free_shipping", input.freeShipping},
              {"is_active", input.isActive}};
}

LoyaltyTierInput loyaltyTierInputOf(const json& tier) {
  LoyaltyTierInput input;
  const auto textOr = [&tier](const char* key, std::string fallback) {
    const json& value = jsonMember(tier, key);
    return value.is_null() ? fallback : discountText(value);
  };
  // A stored figure as the business types it ("2,5" where decimals are written with a comma).
  const auto numberOr = [&tier](const char* key, std::string fallback) {
    // inTypedForm turns the stored figure into the form readTypedNumber expects, so an untouched
    // field can be read again by loyaltyTierBody when the dialog is saved.
    const json& value = jsonMember(tier, key);
    return value.is_null() ? fallback : inTypedForm(discountText(value));
  };
  input.name = textOr("name", "");
  input.minimumPoints = numberOr("minimum_points", "");
  input.discountPercentage = numberOr("discount_percentage", "");
  input.pointsMultiplier = numberOr("points_multiplier", "1");
  input.minimumSpent = numberOr("minimum_spent", "0");
  input.freeShipping = discountBool(jsonMember(tier, "free_shipping"), false);
  // A tier without the flag opens as active, matching the default of a new LoyaltyTierInput.
  input.isActive = discountBool(jsonMember(tier, "is_active"), true);
  return input;
}

// ---- the dashboard ----

double dashboardNumber(const json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_null()) return 0;
  // A text is parsed as it stands: "1500.50" gives 1500.5. Other types are parsed from their JSON
  // text, so true becomes "true", does not read and gives 0.
  return parsedWhole<double>(value.is_string() ? value.get<std::string>() : value.dump()).value_or(0);
}

std::string dashboardCount(const json& stats, const char* key) {
  const json& value = jsonMember(stats, key);
  return value.is_null() ? std::string("0") : discountText(value);
}

int dashboardTilesPerLine(double width) {
  if (width >= 1000) return 4;
  if (width >= 560) return 2;
  return 1;
}

double dashboardTileWidth(double width) {
  const int perLine = dashboardTilesPerLine(width);
  // Gaps lie between tiles, one fewer than the tiles. At width 1000 there are 4 tiles and 3 gaps:
  // (1000 - 36) / 4 = 241. The 12 must equal the spacing of the Wrap that lays the tiles out, or
  // the last tile drops to the next line.
  return (width - 12.0 * (perLine - 1)) / perLine;
}
