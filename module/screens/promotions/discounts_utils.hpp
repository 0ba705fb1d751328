#pragma once
// The readers and labels every promotions screen shares. Those screens keep the server's rows as JSON
// objects and read each field through these functions, so a number sent as text, a flag sent as 1 or
// "yes" and a date sent as text read alike, and an odd value never stops a screen from drawing.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "core/utils/text.hpp"
#include "data/services/failure_text.hpp"
#include "ui/element.hpp"
#include "ui/theme.hpp"

// A number, or a text holding one (thousands separators "," removed); `fallback` for anything else.
double discountNumber(const nlohmann::json& value, double fallback = 0);
// A whole number, truncated toward zero; 0 for anything unreadable (a non-finite number included).
long long discountInt(const nlohmann::json& value);
// A flag: booleans, numbers (0 is false) and the texts true/1/yes/y/active, false/0/no/n/inactive.
bool discountBool(const nlohmann::json& value, bool fallback = false);
// An ISO 8601 date or date-time; one without a zone is local time (a bare date is local midnight).
std::optional<Timestamp> discountDate(const nlohmann::json& value);
// The JSON objects of a list answer: the body itself, its "results", else its "data"; others dropped. An answer
// that holds no list there fails the read (`answerRows`), so that a page never shows it as none.
std::vector<nlohmann::json> discountRows(const nlohmann::json& value);
// "Coupon code", "Automatic discount", ...; another value with "_" as blanks; null gives "-".
std::string discountRuleTypeLabel(const nlohmann::json& value);
// What a rule gives: "10% off", "MK 1,500.00 off", "Buy X Get Y", "Free delivery", ...
std::string discountDisplayLabel(const nlohmann::json& rule);
// The text with every "_" as a blank ("free_shipping" → "free shipping").
std::string underscoresAsBlanks(std::string text);
// The failure's text without "Exception: ", never empty.
std::string backendErrorMessage(std::string_view text);
std::string backendErrorMessage(const std::exception& error);

// Awaits `read()`, a promotions page's read: none when it went through, else the page's failure text — the
// failure's message without "Exception: ", or `fallback` when it has none.
//
//   auto get = [&]() -> async::Task<void> { rows = co_await repository.readPromotions(search, status); };
//   const std::optional<std::string> failure = co_await discountReadFailure(get, "Failed to load discount rules");
template <typename Read>
async::Task<std::optional<std::string>> discountReadFailure(Read& read, const char* fallback) {
  std::optional<std::string> failure;
  try {
    co_await read();
  } catch (const std::exception& error) {
    failure = failureText(error);
    if (failure->empty()) failure = fallback;
  }
  co_return failure;
}

// The text form of a JSON value: a string as it is, null as "", anything else its JSON text (a double
// as the shortest text that reads back, 10.0 as "10.0").
std::string discountText(const nlohmann::json& value);

// What a promotions page shows when its load failed: a red error icon, the text centred and "Retry".
ui::Node discountLoadError(ui::BuildContext& context, const std::string& keyPrefix, const std::string& message,
                           std::function<void()> onRetry);

// A figure card of a row of figures: icon and value in the accent colour, the label small and grey,
// on a tinted box; each card takes an equal share of the row's width.
struct DiscountStatCard {
  ui::Key key = {};
  std::string label = {};
  std::string value = {};
  std::string icon = {};
  ui::Color accent = {};
  ui::Color background = {};
  ui::Color border = {};
  ui::Node build(ui::BuildContext& context) const;
};
