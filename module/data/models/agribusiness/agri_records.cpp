/*
 * Turns loosely typed JSON values of farm records into the texts, numbers, settings and cache keys
 * that screens work with. Most helpers pass through agriText, which flattens a value to text: the
 * query key joins such texts, and agriNumber parses them for the quantity, money and settings
 * readers. A value that cannot be read becomes an empty text, none or 0, while a settings part of
 * the wrong type throws. The functions share no changing state.
 */
#include "data/models/agribusiness/agri_records.hpp"

#include <charconv>
#include <cmath>
#include <functional>

#include "core/utils/date_time.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/number_format.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;

// The object under `key`: none when it is missing or null; anything else but an object fails the read.
const json* agriSettingsPart(const json& settings, const char* key) {
  const json* part = JsonFields(settings).find(key);
  if (!part) return nullptr;
  if (!part->is_object()) throw JsonReadError(std::string("The farm settings' \"") + key + "\" is not an object");
  return part;
}

}  // namespace

std::string agriText(const json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  // Strings were returned untouched above, so blanks inside them survive. The JSON dump is left
  // for values that have no plain text form, such as lists and objects.
  if (auto text = json_value::text(value)) return *text;
  return value.dump();
}

std::string AgriQuery::key() const {
  std::string text = resource + "?";
  // Parameters that are no object add nothing, so null and an empty object give the same key.
  if (!params.is_object()) return text;
  // nlohmann's objects keep their keys sorted, so the names come in ascending order.
  bool first = true;
  // For "crop-cycles" with status "active" and page 1 the result is
  // "crop-cycles?page=1&status=active".
  for (const auto& [name, value] : params.items()) {
    if (!first) text += '&';
    first = false;
    text += name;
    text += '=';
    text += agriText(value);
  }
  return text;
}

// Hashes the same text that operator== compares, so equal queries hash alike. A change to one must
// be made to the other.
std::size_t hashValue(const AgriQuery& query) { return std::hash<std::string>{}(query.key()); }

AgriSettings AgriSettings::fromJson(const json& value) {
  AgriSettings settings;
  if (const json* lists = agriSettingsPart(value, "lists")) {
    for (const auto& [key, entries] : lists->items()) {
      // Creates the entry before the type check, so a key whose value is no list is still stored,
      // with no options.
      auto& options = settings.lists[key];
      if (!entries.is_array()) continue;
      for (const auto& entry : entries) {
        if (!entry.is_object()) continue;
        const JsonFields fields(entry);
        options.push_back({.value = agriText(fields.value("value")), .label = agriText(fields.value("label"))});
      }
    }
  }
  if (const json* steps = agriSettingsPart(value, "steps")) {
    // The type test comes first because get<bool> throws on other types. The number 1 or the text
    // "true" is therefore stored as false.
    for (const auto& [key, flag] : steps->items()) settings.steps[key] = flag.is_boolean() && flag.get<bool>();
  }
  if (const json* numbers = agriSettingsPart(value, "numbers")) {
    for (const auto& [key, number] : numbers->items()) {
      const auto read = agriNumber(number);
      // "12.9" is stored as 12, "-2.7" as -2 and "abc" as 0.
      settings.numbers[key] = read ? static_cast<std::int64_t>(std::trunc(*read)) : 0;
    }
  }
  return settings;
}

bool AgriSettings::on(std::string_view step) const {
  const auto found = steps.find(std::string(step));
  // A step that is not stored counts as on, so default settings leave the steps enabled.
  return found == steps.end() || found->second;
}

std::vector<AgriOption> AgriSettings::list(std::string_view key) const {
  const auto found = lists.find(std::string(key));
  return found == lists.end() ? std::vector<AgriOption>{} : found->second;
}

std::int64_t AgriSettings::number(std::string_view key) const {
  const auto found = numbers.find(std::string(key));
  return found == numbers.end() ? 0 : found->second;
}

std::optional<double> agriNumber(const json& value) {
  std::string text = replaceAll(agriText(value), ",", "");
  // The view points into text, which must stay alive and unchanged until parsing ends.
  std::string_view digits = trimView(text);
  // std::from_chars does not accept a leading plus sign.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  double number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Parsing must use up the whole text: "12 kg" stops after 12 and gives none. std::from_chars
  // also accepts "inf" and "nan", which the finite test turns away.
  if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(number)) return std::nullopt;
  return number;
}

std::string agriQty(const json& value) {
  const auto number = agriNumber(value);
  // Tests whether a number is present, not its value, so 0 is formatted and not left blank.
  return number ? formatShownNumber(*number, 3) : std::string();
}

std::string agriMoney(const json& value) {
  const auto number = agriNumber(value);
  return number ? PriceFormatter::format(*number) : std::string();
}

std::string agriDate(const json& value) {
  const auto instant = parseIsoTimestamp(agriText(value));
  return instant ? formatDayMonthYear(localDateOf(*instant)) : std::string();
}

std::string agriToday() { return formatIsoDate(localDateOf(wallClockNow())); }

std::string agriErrorText(std::string_view text) { return trimText(withoutExceptionPrefix(std::string(text))); }

std::string agriErrorText(const std::exception_ptr& error) {
  if (!error) return {};
  // The house's words for a failure: the server's own for a refusal, the invalid-answer sentence for an
  // answer that could not be read, never a reader's note about the answer's shape.
  return failureText(error);
}

std::string agriTitleCase(std::string_view text) {
  std::string words = trimText(replaceAll(std::string(text), "_", " "));
  // The explicit a to z range does not depend on the locale and leaves the first byte of a
  // multi-byte UTF-8 letter alone.
  if (!words.empty() && words.front() >= 'a' && words.front() <= 'z') words.front() = static_cast<char>(words.front() - 'a' + 'A');
  return words;
}

bool agriSyncFailed(const json& row) { return JsonFields(row).flag("_sync_failed", false, FlagRule::booleanOnly()); }

std::string agriWaitingText(const json& row) {
  // Tested before the pending mark, so a row that carries both reads "Not synced".
  if (agriSyncFailed(row)) return "Not synced";
  if (JsonFields(row).flag("_pending", false, FlagRule::booleanOnly())) return "Waiting to reach the server";
  return {};
}

std::string agriPartialNote(const AgriPage& page) {
  if (!page.partial()) return {};
  return "Showing the first " + countNumber(static_cast<double>(page.rows.size())) + " of " +
         countNumber(static_cast<double>(page.count)) + ". Search to narrow the list.";
}

const std::vector<AgriRange>& agriRanges() {
  static const std::vector<AgriRange> ranges{AgriRange::month, AgriRange::quarter, AgriRange::year, AgriRange::all};
  return ranges;
}

std::string agriRangeLabel(AgriRange range) {
  switch (range) {
    case AgriRange::month: return "30 days";
    case AgriRange::quarter: return "3 months";
    case AgriRange::year: return "This year";
    // Leaves the switch for the shared return below, which also serves a value outside the
    // enumeration.
    case AgriRange::all: break;
  }
  return "All time";
}

json agriRangeParams(AgriRange range) {
  switch (range) {
    case AgriRange::month: return {{"days", 30}};
    case AgriRange::quarter: return {{"days", 91}};
    case AgriRange::year: return {{"period", "year"}};
    case AgriRange::all: break;
  }
  return json::object();
}
