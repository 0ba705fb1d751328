/*
 * Turns the loosely typed JSON rows of the platform pages into numbers, dates, display text,
 * pagination figures and activity signals for businesses. Nothing is kept between calls, and
 * elapsed times are measured against the `now` that is passed in. The date helpers parse a value
 * into an optional instant first, so a missing date reaches the wording functions as an empty
 * optional. Usage signals build on that: users are matched to a business by id or schema name,
 * their last-seen instants are reduced to a latest one and two counts, and day thresholds then
 * pick label and colour.
 */
#include "screens/platform/platform_values.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <set>
#include <unordered_map>

#include <fmt/format.h>
#include <glib.h>

#include "core/utils/json_fields.hpp"
#include "core/utils/model_fields.hpp"
#include "core/utils/number_format.hpp"
#include "core/utils/text.hpp"
#include "data/models/tenant/tenant.hpp"

namespace {

using json = nlohmann::json;

// The reference outlives the temporary `JsonFields` made here, so it must refer to the row or
// other lasting storage, not to the reader itself.
const json& member(const json& row, const char* key) { return JsonFields(row).value(key); }

bool present(const json& row, const char* key) { return JsonFields(row).find(key) != nullptr; }

std::tm localParts(Timestamp instant) {
  // Flooring to whole seconds keeps an instant before 1970 in the second it belongs to: -0.5 s
  // becomes -1, not 0.
  const std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(instant));
  std::tm parts{};
  // `localtime_r` fills the caller's own buffer, unlike `localtime` with its shared one, and uses
  // the machine's time zone, so the shown day can differ from the UTC day.
  localtime_r(&seconds, &parts);
  return parts;
}

std::string dayMonthYear(const std::tm& parts) {
  return fmt::format("{:02} {} {}", parts.tm_mday, monthAbbreviation(parts.tm_mon), parts.tm_year + 1900);
}

// Whole days (truncated toward zero) from `from` to `now`.
long long wholeDays(Timestamp from, Timestamp now) {
  // 47 hours give 1. A `from` later than `now` gives zero or a negative count, which passes the
  // upper-bound tests in `usageSignal` as recent.
  return std::chrono::duration_cast<std::chrono::duration<long long, std::ratio<86400>>>(now - from).count();
}

std::optional<std::int64_t> membershipId(const json& membership) {
  // Presence decides: when "id" is there but yields no integer, "tenant_id" is not tried and the
  // membership has no id.
  const json& id = present(membership, "id") ? member(membership, "id") : member(membership, "tenant_id");
  return json_value::integer(id);
}

}  // namespace

const json& platformField(const json& row, const char* key) { return member(row, key); }

// The separator depends on the text built so far, not on the position: leading empty parts add
// nothing, while later ones still do. With ", " the parts "", "a", "", "b" give "a, , b".
std::string platformJoin(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

// A value without a number counts as 0, so `platformMoney` prints a zero amount rather than a gap.
double platformNum(const json& value) { return json_value::number(value).value_or(0.0); }

std::optional<std::int64_t> platformInt(const json& value) { return json_value::integer(value); }

std::string platformMoney(const json& value, std::string_view currency) {
  return fmt::format("{} {}", currency, formatGroupedNumber(platformNum(value), 2));
}

std::string platformRawText(const json& value) { return trimText(jsonDumpText(value)); }

// The text is trimmed before the test, so a value of blanks alone also gives the fallback.
std::string platformText(const json& value, std::string_view fallback) {
  std::string text = platformRawText(value);
  return text.empty() ? std::string(fallback) : text;
}

std::string platformCurrencyOf(const json& row) { return platformText(member(row, "currency"), "MWK"); }

// Booleans and numbers are answered directly, any non-zero number being true. Other values are
// compared as trimmed lower-case text, so " Yes " is true, while an unknown word such as "maybe"
// gives the fallback.
bool platformBool(const json& value, bool fallback) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  const std::string text = lowerText(trimText(jsonDumpText(value)));
  if (text == "true" || text == "1" || text == "yes") return true;
  if (text == "false" || text == "0" || text == "no") return false;
  return fallback;
}

// Splits at underscores, hyphens and whitespace, then joins the words with single spaces, raising
// only the first letter of each and leaving the rest as it came: "past_due--TODAY" becomes "Past
// Due TODAY".
std::string platformHumanize(std::string_view text) {
  std::string spaced(text);
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  std::replace(spaced.begin(), spaced.end(), '-', ' ');
  std::string out;
  std::size_t at = 0;
  while (at < spaced.size()) {
    const std::size_t start = spaced.find_first_not_of(" \t\r\n", at);
    if (start == std::string::npos) break;
    std::size_t end = spaced.find_first_of(" \t\r\n", start);
    if (end == std::string::npos) end = spaced.size();
    std::string word = spaced.substr(start, end - start);
    const std::string first = firstCharacters(word, 1);
    // The upper-case form can differ in byte length from the original, so the rest of the word is
    // cut by the size of `first`, not of `upper`. GLib allocates the result, hence the `g_free`
    // once it has been copied.
    gchar* upper = g_utf8_strup(first.c_str(), static_cast<gssize>(first.size()));
    if (!out.empty()) out += ' ';
    out += upper;
    out += word.substr(first.size());
    g_free(upper);
    at = end;
  }
  return out;
}

std::optional<Timestamp> platformDate(const json& value) {
  if (value.is_null()) return std::nullopt;
  return parseIsoTimestamp(jsonDumpText(value));
}

std::string platformDateText(std::optional<Timestamp> instant) {
  if (!instant) return "-";
  return dayMonthYear(localParts(*instant));
}

std::string platformDateText(const json& value) { return platformDateText(platformDate(value)); }

std::string platformDateTimeText(const json& value) {
  const auto instant = platformDate(value);
  if (!instant) return "-";
  const std::tm parts = localParts(*instant);
  return fmt::format("{}, {:02}:{:02}", dayMonthYear(parts), parts.tm_hour, parts.tm_min);
}

// Units are truncated and tested from smallest to largest. An instant in the future falls under
// the first test and reads "Just now". "Yesterday" means 24 to under 48 hours elapsed, not the
// previous calendar day. 95 days give 95 / 30 = "3 months ago", and 800 days give 800 / 365 = "2
// years ago".
std::string platformRelativeTime(std::optional<Timestamp> instant, Timestamp now) {
  if (!instant) return "No signal";
  const auto elapsed = now - *instant;
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(elapsed).count();
  if (minutes < 1) return "Just now";
  if (minutes < 60) return fmt::format("{} min ago", minutes);
  const auto hours = std::chrono::duration_cast<std::chrono::hours>(elapsed).count();
  if (hours < 24) return fmt::format("{} hours ago", hours);
  const long long days = wholeDays(*instant, now);
  if (days == 1) return "Yesterday";
  if (days < 30) return fmt::format("{} days ago", days);
  if (days > 364) return fmt::format("{} years ago", days / 365);
  return fmt::format("{} months ago", days / 30);
}

std::string platformRelativeTime(const json& value, Timestamp now) { return platformRelativeTime(platformDate(value), now); }

// Anything but an array gives an empty list, and elements that are not objects are dropped, so
// callers can read fields from each row. The rows are copies.
std::vector<json> platformMapList(const json& value) {
  std::vector<json> rows;
  if (!value.is_array()) return rows;
  for (const json& element : value) {
    if (element.is_object()) rows.push_back(element);
  }
  return rows;
}

// Adds a further batch while keeping the shown order. The first row with an id wins, so a repeated
// one neither replaces nor doubles it, even within `results`. Rows without an id cannot be
// compared and are always added.
std::vector<json> platformAppendRows(std::vector<json> shown, const json& results) {
  std::set<std::string> ids;
  const auto idOf = [](const json& row) -> std::optional<std::string> {
    const json& id = platformField(row, "id");
    if (id.is_null()) return std::nullopt;
    // Strings are taken raw because `dump` would put quotes around them; this way the id 7 and the
    // id "7" count as the same.
    return id.is_string() ? id.get<std::string>() : id.dump();
  };
  for (const json& row : shown) {
    if (auto id = idOf(row)) ids.insert(*id);
  }
  for (json& row : platformMapList(results)) {
    const auto id = idOf(row);
    if (id && !ids.insert(*id).second) continue;
    shown.push_back(std::move(row));
  }
  return shown;
}

// `page` counts from zero and is used as given, so the caller keeps it between 0 and `lastPage`.
// With total 53, size 25 and page 2, the last page is 52 / 25 = 2 and the range is "51-53 of 53"
// on "Page 3 of 3".
PlatformPagination platformPagination(int total, int page, int size) {
  PlatformPagination bar;
  // Guards the division below against a size of zero or less.
  const int step = size > 0 ? size : 1;
  // Subtracting one keeps an exact multiple from opening an empty page: 50 rows at 25 give 49 / 25
  // = 1, the second page.
  bar.lastPage = total > 0 ? (total - 1) / step : 0;
  const int first = total != 0 ? step * page + 1 : 0;
  const int last = std::min(step * (page + 1), total);
  bar.range = fmt::format("{}-{} of {}", first, last, total);
  bar.pageText = fmt::format("Page {} of {}", page + 1, bar.lastPage + 1);
  bar.canGoBack = page > 0;
  bar.canGoOn = page < bar.lastPage;
  bar.sizes = {10, 25, 50, 100};
  // An unusual size in use, such as 20, joins the choices so that the current size is among them;
  // the sort then puts it in place.
  if (size > 0 && std::find(bar.sizes.begin(), bar.sizes.end(), size) == bar.sizes.end()) bar.sizes.push_back(size);
  std::sort(bar.sizes.begin(), bar.sizes.end());
  return bar;
}

std::string platformStatusText(std::string_view status) {
  std::string text = lowerText(status);
  std::replace(text.begin(), text.end(), '_', ' ');
  return text.empty() ? std::string("-") : text;
}

ui::Color platformStatusColor(std::string_view shownText) {
  std::string text = lowerText(shownText);
  std::replace(text.begin(), text.end(), '_', ' ');
  // The first word found anywhere in the text wins, so order matters: "inactive" contains "active"
  // and must come before it, or it would turn green. "cancel" also catches "cancelled".
  static constexpr std::pair<std::string_view, ui::Color> rules[]{
      {"inactive", platform_colors::red},   {"failed", platform_colors::red},    {"suspended", platform_colors::red},
      {"cancel", platform_colors::red},     {"due", platform_colors::amber},     {"pending", platform_colors::amber},
      {"open", platform_colors::amber},     {"active", platform_colors::green},  {"paid", platform_colors::green},
      {"completed", platform_colors::green},
  };
  for (const auto& [word, color] : rules) {
    if (text.find(word) != std::string::npos) return color;
  }
  return platform_colors::blue;
}

std::string platformUserEmail(const json& user) { return jsonDumpText(member(user, "email")); }

std::string platformUserDisplay(const json& user) {
  std::string name;
  // The first field present settles the source. If its text is blank, the remaining name fields
  // are not tried and the e-mail is shown.
  if (present(user, "name")) {
    name = jsonDumpText(member(user, "name"));
  } else if (present(user, "display_name")) {
    name = jsonDumpText(member(user, "display_name"));
  } else {
    name = jsonDumpText(member(user, "first_name")) + " " + jsonDumpText(member(user, "last_name"));
  }
  // Also removes the stray blank left when only one of first and last name has text.
  name = trimText(name);
  return name.empty() ? platformUserEmail(user) : name;
}

std::vector<json> platformUserGroups(const json& user) { return platformMapList(member(user, "groups")); }

std::optional<Timestamp> platformUserLastLogin(const json& user) {
  const json* seen = JsonFields(user).findFirst({"last_login", "last_seen", "updated_at"});
  // Only the field that was found is parsed; if it holds no valid date the user has no signal, and
  // the later fields are not consulted.
  return seen ? platformDate(*seen) : std::nullopt;
}

bool platformUserBelongsToTenant(const json& user, const Tenant& tenant) {
  const std::string schema = lowerText(tenant.schemaName);
  for (const json& membership : platformMapList(member(user, "tenants"))) {
    // A membership without an id compares unequal to any tenant id, which leaves the schema name
    // to decide.
    if (membershipId(membership) == tenant.id) return true;
    const json& named = present(membership, "schema_name") ? member(membership, "schema_name") : member(membership, "tenant_schema");
    if (lowerText(trimText(jsonDumpText(named))) == schema) return true;
  }
  return false;
}

namespace {

// The signal of a business from the users already known to belong to it.
TenantUsageSignal usageSignal(const Tenant& tenant, const std::vector<const json*>& members, Timestamp now) {
  std::optional<Timestamp> latest;
  // The business's own activity only seeds the latest instant. The two counts come from users
  // alone, so a business can be active with 0 users counted.
  if (tenant.activity) latest = platformDate(member(*tenant.activity, "last_activity_at"));
  int within7 = 0;
  int within30 = 0;
  for (const json* user : members) {
    const auto seen = platformUserLastLogin(*user);
    if (!seen) continue;
    if (!latest || *seen > *latest) latest = seen;
    const long long days = wholeDays(*seen, now);
    // The limits are inclusive and count whole days, so 7 days and 20 hours still fall within 7. A
    // user within 7 days is counted in both figures.
    if (days <= 30) ++within30;
    if (days <= 7) ++within7;
  }
  TenantUsageSignal signal;
  signal.lastActivity = latest;
  signal.activeUsers7d = within7;
  signal.activeUsers30d = within30;
  if (!latest) {
    signal.label = "No activity signal";
    signal.detail = "No recent business or user activity was reported.";
    signal.color = platform_colors::slate;
    return signal;
  }
  const long long days = wholeDays(*latest, now);
  const std::string when = platformRelativeTime(latest, now);
  // Tested from most recent to oldest, each branch relying on the ones before it. A latest signal
  // 10 days old with 2 users inside 30 days gives "Quiet" and "10 days ago - 2 users active in
  // 30d".
  if (days <= 1) {
    signal.label = "Active today";
    signal.detail = fmt::format("{} - {} users active in 7d", when, within7);
    signal.color = platform_colors::green;
  } else if (days <= 7) {
    signal.label = "Active this week";
    signal.detail = fmt::format("{} - {} users active in 7d", when, within7);
    signal.color = platform_colors::blue;
  } else if (days <= 30) {
    signal.label = "Quiet";
    signal.detail = fmt::format("{} - {} users active in 30d", when, within30);
    signal.color = platform_colors::amber;
  } else {
    signal.label = "Dormant";
    signal.detail = when;
    signal.color = platform_colors::red;
  }
  return signal;
}

}  // namespace

TenantUsageSignal platformTenantUsageSignal(const Tenant& tenant, const std::vector<json>& users, Timestamp now) {
  std::vector<const json*> members;
  for (const json& user : users) {
    if (platformUserBelongsToTenant(user, tenant)) members.push_back(&user);
  }
  return usageSignal(tenant, members, now);
}

// Gives one signal per tenant, in the order of `tenants`. Indexing the users first avoids checking
// every user against every tenant. The keys must be built just as `platformUserBelongsToTenant`
// compares them, or the list and the single-tenant function would disagree.
std::vector<TenantUsageSignal> platformTenantUsageSignals(const std::vector<Tenant>& tenants, const std::vector<json>& users,
                                                          Timestamp now) {
  // Each user is filed once under the ids and the lower-case schema names of its memberships.
  std::unordered_map<std::int64_t, std::vector<std::size_t>> byId;
  std::unordered_map<std::string, std::vector<std::size_t>> bySchema;
  for (std::size_t i = 0; i < users.size(); ++i) {
    for (const json& membership : platformMapList(member(users[i], "tenants"))) {
      if (const auto id = membershipId(membership)) byId[*id].push_back(i);
      const json& named = present(membership, "schema_name") ? member(membership, "schema_name") : member(membership, "tenant_schema");
      bySchema[lowerText(trimText(jsonDumpText(named)))].push_back(i);
    }
  }
  std::vector<TenantUsageSignal> signals;
  signals.reserve(tenants.size());
  std::vector<std::size_t> found;
  std::vector<const json*> members;
  for (const Tenant& tenant : tenants) {
    // The buffer is reused, so without clearing it a tenant with no id match would inherit the
    // previous tenant's users.
    found.clear();
    if (const auto hit = byId.find(tenant.id); hit != byId.end()) found = hit->second;
    if (const auto hit = bySchema.find(lowerText(tenant.schemaName)); hit != bySchema.end()) {
      found.insert(found.end(), hit->second.begin(), hit->second.end());
    }
    // A user can be found by both id and schema name, or through repeated memberships, and would
    // be counted twice. `std::unique` drops only neighbouring duplicates, hence the sort: 4, 9, 4
    // becomes 4, 9.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    members.clear();
    // These pointers refer to the caller's `users`, which stays unchanged throughout the call.
    for (const std::size_t i : found) members.push_back(&users[i]);
    signals.push_back(usageSignal(tenant, members, now));
  }
  return signals;
}
