#pragma once
// The texts and bodies of the customer insights screens, apart from how they are shown: shares and counts
// in words, when a member last bought, the segment editor's rule set and checks, the file name of an
// export, and the body of a new referral.
//
//   crm_rules::shareText(12.5)                      // "12.5"
//   crm_rules::countText(1, "customer")             // "1 customer"
//   json preview = crm_rules::withoutEmpty(crm_rules::segmentRules(fields));

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

namespace crm_rules {

// The number in its shortest exact decimal form with at least one decimal place: 10 → "10.0".
std::string shareText(double value);
// A count with thousands grouping: 1234 → "1,234".
std::string groupedCount(std::int64_t count);
// "1 customer", "0 customers", "1,234 customers".
std::string countText(std::int64_t count, std::string_view word);
// "Never bought", "Bought today", "Bought yesterday", "Bought 12 days ago", "Last bought 5 Mar 2026".
std::string lastBought(std::optional<Timestamp> lastOrder, Timestamp now);
// The local date as "5 Mar 2026".
std::string shortDate(Timestamp at);
// A text that reads as a real number without a fractional part, written without decimals ("500.00" →
// "500"); any other text unchanged.
std::string wholeMoney(std::string_view text);
// The name with \ / : * ? " < > | each replaced by "-".
std::string exportFileName(std::string_view name);

// The text of an object's member as the server's answers are read (`crm::textOf`); "" when it is missing.
std::string memberText(const nlohmann::json& object, const char* key);

// The last-purchase rule of a segment.
enum class Recency { any, within, notFor };

struct SegmentFields {
  std::string name = {}, description = {};
  std::string minOrders = {}, maxOrders = {}, minSpent = {}, days = {}, joined = {};
  Recency recency = Recency::any;
  std::optional<std::string> customerType = {};

  // The fields of a stored segment (none for a new one).
  static SegmentFields of(const nlohmann::json& segment);
};
// All seven rule keys in their order, empty entries as null ("customer_type" "" for any type).
nlohmann::ordered_json segmentRules(const SegmentFields& fields);
// The rule set without the keys whose value is null or "" (what a preview sends).
nlohmann::ordered_json withoutEmpty(const nlohmann::ordered_json& rules);
// The first message of a save; none when it may be sent.
std::optional<std::string> segmentSaveError(const SegmentFields& fields);
// "name", "description" (trimmed) and the seven rules.
nlohmann::ordered_json segmentBody(const SegmentFields& fields);
// A template's body: its name, description and segment type, then every entry of its rules.
nlohmann::ordered_json templateBody(const nlohmann::json& segmentTemplate);

// A new referral: none when the referrer is not a whole number.
std::optional<nlohmann::ordered_json> referralBody(std::string_view referrer, std::string_view email, std::string_view phone,
                                                   std::string_view points);

}  // namespace crm_rules
