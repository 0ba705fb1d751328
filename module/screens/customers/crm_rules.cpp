/*
 * Turns what the customer insights screens hold into display texts and JSON bodies, without
 * touching the network or the screen. A stored segment is read into SegmentFields as editable
 * text. The way back goes through segmentRules, which both the preview (after withoutEmpty) and
 * the save (through segmentBody) build on. Unreadable numbers become null or a default here rather
 * than an exception, so a caller that needs a real number has to ask first, as segmentSaveError
 * does for the purchase days.
 */
#include "screens/customers/crm_rules.hpp"

#include <charconv>
#include <chrono>
#include <cmath>

#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "data/repositories/crm_segmentation_repository.hpp"
#include "data/services/local_time.hpp"

namespace crm_rules {

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// A whole number of the trimmed text; none when empty or not one.
std::optional<std::int64_t> wholeOf(std::string_view text) {
  return readTypedWholeNumber(text);
}

// Null keeps the key in the rule set: "12" gives 12, while "" or "abc" gives null, which
// withoutEmpty can drop later.
ojson wholeOrNull(std::string_view text) {
  const auto value = wholeOf(text);
  return value ? ojson(*value) : ojson();
}

}  // namespace

// Both checks come before the lookup because operator[] on a const json must not be given a
// missing key.
std::string memberText(const json& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) return "";
  return crm::textOf(object[key]);
}

// The shortest fixed form of 10 is "10", so ".0" is appended, while 12.5 is left as "12.5". Values
// that are not finite, or whose digits overflow the buffer, come out as "0.0".
std::string shareText(double value) {
  if (!std::isfinite(value)) return "0.0";
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text = error == std::errc() ? std::string(buffer, end) : std::string("0");
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string groupedCount(std::int64_t count) { return countNumber(static_cast<double>(count)); }

// The leading :: is needed: an unqualified countText would find this function and call itself.
std::string countText(std::int64_t count, std::string_view word) { return ::countText(static_cast<double>(count), word); }

std::string shortDate(Timestamp at) { return formatLocalMediumDate(at); }

// Days are full 24-hour spans, not calendar dates: 23 hours gives 0 and "Bought today", 47 hours
// gives 1 and "Bought yesterday". From 60 days on, the date replaces the count.
std::string lastBought(std::optional<Timestamp> lastOrder, Timestamp now) {
  if (!lastOrder) return "Never bought";
  const auto days = std::chrono::duration_cast<std::chrono::days>(now - *lastOrder).count();
  if (days < 1) return "Bought today";
  if (days == 1) return "Bought yesterday";
  if (days < 60) return "Bought " + std::to_string(days) + " days ago";
  return "Last bought " + shortDate(*lastOrder);
}

// The number must use up the whole trimmed text, so "1,000" stops at the comma and is returned
// unchanged, as is "12.50". The 1e15 limit keeps the cast within std::int64_t and the digits
// exact.
std::string wholeMoney(std::string_view text) {
  const std::string trimmed = trimText(text);
  double value = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size() || !std::isfinite(value)) return std::string(text);
  if (value != std::trunc(value) || std::fabs(value) >= 1e15) return std::string(text);
  return std::to_string(static_cast<std::int64_t>(value));
}

std::string exportFileName(std::string_view name) {
  std::string file(name);
  for (char& c : file) {
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '-';
  }
  return file;
}

SegmentFields SegmentFields::of(const json& segment) {
  SegmentFields fields{.name = memberText(segment, "name"), .description = memberText(segment, "description"),
                       .minOrders = memberText(segment, "min_orders"), .maxOrders = memberText(segment, "max_orders"),
                       .minSpent = inTypedForm(wholeMoney(memberText(segment, "min_spent"))), .joined = memberText(segment, "joined_within_days")};
  const std::string within = memberText(segment, "max_days_since_last_purchase");
  const std::string notFor = memberText(segment, "min_days_since_last_purchase");
  // One days text serves both purchase rules. If a segment holds both, the "within" value wins,
  // and segmentRules then writes the other key as null.
  fields.days = within.empty() ? notFor : within;
  fields.recency = !within.empty() ? Recency::within : !notFor.empty() ? Recency::notFor : Recency::any;
  const std::string type = memberText(segment, "customer_type");
  if (!type.empty()) fields.customerType = type;
  return fields;
}

ojson segmentRules(const SegmentFields& f) {
  const std::string spent = trimText(f.minSpent);
  ojson rules = ojson::object();
  rules["min_orders"] = wholeOrNull(f.minOrders);
  rules["max_orders"] = wholeOrNull(f.maxOrders);
  // The amount as typed under the business's separators, sent with a "." point and no grouping.
  const std::optional<TypedNumber> typed = parseTypedNumber(spent, NumberConvention::current());
  // Blank gives null, and text that cannot be parsed goes out trimmed but otherwise as typed.
  rules["min_spent"] = spent.empty() ? ojson()
                       : typed       ? ojson(typedNumberText(typed->value, typed->decimals, NumberConvention::plain()))
                                     : ojson(spent);
  rules["max_days_since_last_purchase"] = f.recency == Recency::within ? wholeOrNull(f.days) : ojson();
  rules["min_days_since_last_purchase"] = f.recency == Recency::notFor ? wholeOrNull(f.days) : ojson();
  rules["joined_within_days"] = wholeOrNull(f.joined);
  rules["customer_type"] = f.customerType.value_or("");
  return rules;
}

ojson withoutEmpty(const ojson& rules) {
  ojson kept = ojson::object();
  for (const auto& [key, value] : rules.items()) {
    // Only null and "" are dropped; a zero is a real limit, so {"min_orders": 0, "max_orders":
    // null} becomes {"min_orders": 0}.
    if (value.is_null() || (value.is_string() && value.get<std::string>().empty())) continue;
    kept[key] = value;
  }
  return kept;
}

std::optional<std::string> segmentSaveError(const SegmentFields& f) {
  if (trimText(f.name).empty()) return "Give the segment a name.";
  if (f.recency != Recency::any && !wholeOf(f.days)) return "Enter the number of days for the purchase rule.";
  return std::nullopt;
}

ojson segmentBody(const SegmentFields& f) {
  ojson body{{"name", trimText(f.name)}, {"description", trimText(f.description)}};
  const ojson rules = segmentRules(f);
  // The rules lie flat beside the name, nulls included, so an emptied rule is sent as null instead
  // of being left out.
  for (const auto& [key, value] : rules.items()) body[key] = value;
  return body;
}

ojson templateBody(const json& t) {
  // The value passes through text because the two json types differ in how they store object keys;
  // a missing member becomes null.
  auto field = [&t](const char* key) { return t.is_object() && t.contains(key) ? ojson::parse(t[key].dump()) : ojson(); };
  ojson body{{"name", field("name")}, {"description", field("description")}, {"segment_type", field("segment_type")}};
  if (t.is_object() && t.contains("rules") && t["rules"].is_object()) {
    for (const auto& [key, value] : t["rules"].items()) body[key] = ojson::parse(value.dump());
  }
  return body;
}

std::optional<ojson> referralBody(std::string_view referrer, std::string_view email, std::string_view phone, std::string_view points) {
  const auto referrerId = wholeOf(referrer);
  if (!referrerId) return std::nullopt;
  ojson body{{"referrer", *referrerId}};
  if (const std::string e = trimText(email); !e.empty()) body["referred_email"] = e;
  if (const std::string p = trimText(phone); !p.empty()) body["referred_phone"] = p;
  // Points that do not read as a whole number count as 0, whereas an unreadable referrer stops the
  // referral above.
  body["reward_points"] = wholeOf(points).value_or(0);
  return body;
}

}  // namespace crm_rules
