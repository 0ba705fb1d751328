#pragma once
// What every farm record screen shares below its descriptions: the query that keys a cached page or
// record, one page of a list, the business's farm settings, and the helpers that turn values as the server
// sent them into the texts that tables, cards and forms show.
//
// Farm records stay JSON objects from the server to the screen; nothing here owns one.
//
//   const AgriQuery query{"crop-cycles", {{"page", 1}, {"status", "active"}}};
//   query == AgriQuery{"crop-cycles", {{"page", "1"}, {"status", "active"}}};   // one cached page
//   agriQty("1,250.5") == "1,250.5";  agriDate("2026-03-05") == "5 Mar 2026";

#include <chrono>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/json.hpp"

// A fixed choice: the value sent to the server, the label shown, and an icon name for a choice chip.
struct AgriOption {
  std::string value;
  std::string label;
  std::string icon = {};
  bool operator==(const AgriOption&) const = default;
};

// The key of a cached page or record: a resource and its query parameters (an object). Two queries are
// one when their text forms are, so a page given as the number 1 and one given as the text "1" share a
// cached page.
struct AgriQuery {
  std::string resource;
  nlohmann::json params = nlohmann::json::object();

  // The resource, "?", and "name=value" of every parameter joined by "&", names in ascending order.
  std::string key() const;
  bool operator==(const AgriQuery& other) const { return key() == other.key(); }
};
std::size_t hashValue(const AgriQuery& query);

// One page of a list: its rows, and the number of matching records on the server plus the waiting new
// records merged in.
struct AgriPage {
  std::vector<nlohmann::json> rows;
  std::int64_t count = 0;

  // The server holds more matching records than the page carries (a picker cut at its page size).
  bool partial() const { return count > static_cast<std::int64_t>(rows.size()); }
  bool operator==(const AgriPage&) const = default;
};

// The business's farm settings; the empty ones stand in while the real ones load or after they failed.
struct AgriSettings {
  std::map<std::string, std::vector<AgriOption>> lists;
  std::map<std::string, bool> steps;
  std::map<std::string, std::int64_t> numbers;

  // "lists": each entry's objects as options ("value", "label" as texts; other elements skipped, a value
  // that is no list gives none); "steps": true only for the JSON true; "numbers": `agriNumber` cut towards
  // zero, 0 when it is no number. Throws `JsonReadError` when one of the three is present (not null) and is
  // no object.
  static AgriSettings fromJson(const nlohmann::json& json);

  // Only a stored false switches a step off.
  bool on(std::string_view step) const;
  std::vector<AgriOption> list(std::string_view key) const;
  std::int64_t number(std::string_view key) const;
  bool operator==(const AgriSettings&) const = default;
};

// ---- value helpers: one value as the server sent it; none of them fails ----

// The value as text with every "," removed, trimmed, read as a decimal number ("1,250.5" → 1250.5); none
// for anything else (a flag, an object, "abc", not-a-number).
std::optional<double> agriNumber(const nlohmann::json& value);
// "#,##0", or "#,##0.###" when the number has decimals; empty when it is no number.
std::string agriQty(const nlohmann::json& value);
// The amount in the business's currency (`PriceFormatter`); empty when it is no number.
std::string agriMoney(const nlohmann::json& value);
// A date or ISO 8601 time stamp as "d MMM yyyy" in local time; empty when it does not read.
std::string agriDate(const nlohmann::json& value);
// Today's local date, "yyyy-MM-dd".
std::string agriToday();
// The error's text without its first "Exception: ", trimmed.
std::string agriErrorText(std::string_view text);
// A failure in the house's words (`failureText`): the server's own for a refusal, the invalid-answer
// sentence for an answer that could not be read.
std::string agriErrorText(const std::exception_ptr& error);
// Every "_" a blank, trimmed, the first letter upper-cased ("in_storage" → "In storage").
std::string agriTitleCase(std::string_view text);
// The text form of a value as queries and matching compare it: a text as it is, a number or flag in its
// JSON form, empty for null, a list or object as JSON.
std::string agriText(const nlohmann::json& value);

// ---- waiting copies ----

// A waiting copy whose queued write the server refused: it stays until the user discards the write in
// the sync issues. Set by the offline document store (`OfflineDocs::kSyncFailedMark`).
bool agriSyncFailed(const nlohmann::json& row);
// What a row of a table says about its write: "Not synced" for a refused one, "Waiting to reach the
// server" while it waits, empty for the server's own rows.
std::string agriWaitingText(const nlohmann::json& row);
// The note of a picker cut at its page size: "Showing the first 1,000 of 1,234. Search to narrow the list."
// Empty when the page holds every record.
std::string agriPartialNote(const AgriPage& page);

// ---- periods ----

// The period of a farm analysis, in the order the chips show them.
enum class AgriRange { month, quarter, year, all };
const std::vector<AgriRange>& agriRanges();
// "30 days", "3 months", "This year", "All time".
std::string agriRangeLabel(AgriRange range);
// The query parameters of the period: {"days": 30}, {"days": 91}, {"period": "year"}, or none.
nlohmann::json agriRangeParams(AgriRange range);

// A period of local dates, both days included.
struct AgriDates {
  std::chrono::year_month_day start = {};
  std::chrono::year_month_day end = {};
  bool operator==(const AgriDates&) const = default;
};
