#pragma once
// Tolerant readers and formatters for the console's loosely typed server rows (maps and lists of maps),
// the console's status colours, its in-memory paging and the usage signal of a business. Pure functions
// of their arguments; the ones that read the clock take `now` (the current time by default).
//
//   platformMoney(row["amount"], platformCurrencyOf(row))   // "MWK 1,234.5"
//   platformRelativeTime(row["last_login"])                  // "3 hours ago", "No signal"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/json.hpp"

#include "core/utils/date_time.hpp"
#include "core/widgets/tones.hpp"
#include "ui/geometry.hpp"

struct Tenant;

// The colours that carry meaning on the console: failure, waiting, success, information, no data.
namespace platform_colors {
inline constexpr ui::Color red = tones::kRed;
inline constexpr ui::Color amber = tones::kAmber;
inline constexpr ui::Color green = tones::kGreen;
inline constexpr ui::Color blue = tones::kPrimaryBlue;
inline constexpr ui::Color slate = tones::kSlate;
}  // namespace platform_colors

// ---- numbers, money, texts, flags ----

// A number unchanged; any other value's text, blanks around it ignored, read as an integer or a decimal
// number; what does not read ("1,000" included) gives 0.
double platformNum(const nlohmann::json& value);
// An integer unchanged, another number truncated toward zero, a text read as an integer; else none.
std::optional<std::int64_t> platformInt(const nlohmann::json& value);
// The currency, a blank and the amount as "#,##0.##" ("MWK 1,234.5"; "MWK -5" for a negative amount).
std::string platformMoney(const nlohmann::json& value, std::string_view currency = "MWK");
// The value's text without blanks at either end; "" for a missing value.
std::string platformRawText(const nlohmann::json& value);
// The raw text, or `fallback` when that is empty.
std::string platformText(const nlohmann::json& value, std::string_view fallback = "-");
// The row's "currency", "MWK" when it names none.
std::string platformCurrencyOf(const nlohmann::json& row);
// A flag unchanged; a number true unless 0; the texts true/1/yes and false/0/no (any case); else
// `fallback`.
bool platformBool(const nlohmann::json& value, bool fallback = false);
// "_" and "-" as blanks, words of the trimmed text with their first character in upper case, joined with
// single blanks: "at_risk" → "At Risk".
std::string platformHumanize(std::string_view text);

// The row's value under `key`; a missing value (or a row that is no object) gives null.
const nlohmann::json& platformField(const nlohmann::json& row, const char* key);
// The texts joined with `separator` between them (no separator before the first text that is not empty).
std::string platformJoin(const std::vector<std::string>& parts, std::string_view separator);

// ---- dates ----

std::optional<Timestamp> platformDate(const nlohmann::json& value);
// "dd MMM yyyy" in local time; "-" for none.
std::string platformDateText(const nlohmann::json& value);
std::string platformDateText(std::optional<Timestamp> instant);
// "dd MMM yyyy, HH:mm" in local time; "-" for none.
std::string platformDateTimeText(const nlohmann::json& value);
// "Just now", "12 min ago", "5 hours ago", "Yesterday", "9 days ago", "3 months ago", "2 years ago" (no
// singular forms); "No signal" for a value that is no date.
std::string platformRelativeTime(const nlohmann::json& value, Timestamp now = currentTimestamp());
std::string platformRelativeTime(std::optional<Timestamp> instant, Timestamp now = currentTimestamp());

// ---- lists and pages ----

// The elements of a list that are objects, in order; anything else gives none.
std::vector<nlohmann::json> platformMapList(const nlohmann::json& value);

// `shown` followed by the object items of `results` whose "id" is neither shown nor met before in the
// same answer (an id of 7 and of "7" are the same; rows without an id are all kept): a further page of a
// feed joined to the rows already shown.
std::vector<nlohmann::json> platformAppendRows(std::vector<nlohmann::json> shown, const nlohmann::json& results);

// The rows of page `page` (from 0, clamped to the pages there are) of `size` rows (at least 1).
template <typename T>
std::vector<T> platformPagedRows(const std::vector<T>& rows, int page, int size) {
  if (rows.empty()) return {};
  if (size < 1) size = 1;
  const int count = static_cast<int>(rows.size());
  const int last = (count - 1) / size;
  const int shown = page < 0 ? 0 : (page > last ? last : page);
  const int from = shown * size;
  const int to = from + size < count ? from + size : count;
  return std::vector<T>(rows.begin() + from, rows.begin() + to);
}

// What the pagination bar shows for `total` rows on page `page` (from 0) of `size`.
struct PlatformPagination {
  int lastPage = 0;
  std::string range;     // "21-23 of 23"
  std::string pageText;  // "Page 3 of 3"
  bool canGoBack = false;
  bool canGoOn = false;
  std::vector<int> sizes;  // 10, 25, 50, 100 and the current size, ascending
};
PlatformPagination platformPagination(int total, int page, int size);

// The colour of a status text (lower case, "_" as blanks): red, amber, green or blue by its words.
ui::Color platformStatusColor(std::string_view shownText);
// A status chip's text: lower case, "_" as blanks, "-" when empty.
std::string platformStatusText(std::string_view status);

// ---- platform users ----

std::string platformUserEmail(const nlohmann::json& user);
// "name", else "display_name", else first and last name; the e-mail when that is blank.
std::string platformUserDisplay(const nlohmann::json& user);
std::vector<nlohmann::json> platformUserGroups(const nlohmann::json& user);
// The first present of "last_login", "last_seen" and "updated_at", read as a date.
std::optional<Timestamp> platformUserLastLogin(const nlohmann::json& user);
// Whether a membership in "tenants" names the business by id or by schema name.
bool platformUserBelongsToTenant(const nlohmann::json& user, const Tenant& tenant);

// ---- usage signal ----

struct TenantUsageSignal {
  std::string label;
  std::string detail;
  std::optional<Timestamp> lastActivity;
  int activeUsers7d = 0;
  int activeUsers30d = 0;
  ui::Color color;
};
TenantUsageSignal platformTenantUsageSignal(const Tenant& tenant, const std::vector<nlohmann::json>& users,
                                            Timestamp now = currentTimestamp());
// The signal of each business, in order, with the users filed by business once for the whole list.
std::vector<TenantUsageSignal> platformTenantUsageSignals(const std::vector<Tenant>& tenants,
                                                          const std::vector<nlohmann::json>& users,
                                                          Timestamp now = currentTimestamp());
