/*
 * Turns the server's JSON about supplier bills into records, compares a bill's total with the
 * amount left to bill, and finds the message in a failure answer. Small value readers do the
 * conversion; field tables built from the header's macros tie them to keys, and each `fromJson`
 * hands its table to `readFields`. A draft reads its lines through `BilledLine::fromJson`.
 * Unreadable values become none, 0, empty text or the current time instead of an error.
 */
#include "data/models/purchases/supplier_bill.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "data/models/json_field_table.hpp"
#include "data/services/local_time.hpp"

using nlohmann::json;
using nlohmann::ordered_json;

namespace {


// A template because the records use `json` and failure answers `ordered_json`. A string comes
// back without its quotes; other values are dumped, so 7.0 gives "7.0".
template <typename Json>
std::string textForm(const Json& value) {
  if (value.is_null()) return "";
  if (value.is_string()) return value.template get<std::string>();
  return value.dump();
}

// The whole trimmed text must be a finite number: " 12.50 " gives 12.5, while "12abc", "nan" and
// "1e999" give none.
std::optional<double> parseReal(std::string_view text) {
  const std::string trimmed = trimText(std::string(text));
  if (trimmed.empty()) return std::nullopt;
  char* end = nullptr;
  const double parsed = std::strtod(trimmed.c_str(), &end);
  if (end != trimmed.c_str() + trimmed.size() || !std::isfinite(parsed)) return std::nullopt;
  return parsed;
}

Timestamp timeOrNow(const json& value) {
  if (value.is_null()) return currentTimestamp();
  return parseIsoTimestamp(textForm(value)).value_or(currentTimestamp());
}

// The message of one value: a list joined with single spaces, anything else as its text form.
std::string valueMessage(const ordered_json& value) {
  if (!value.is_array()) return textForm(value);
  std::string joined;
  for (const auto& item : value) joined += (joined.empty() ? "" : " ") + textForm(item);
  return joined;
}

// A key holding null is passed over like an absent one. Without a known key the values are joined
// without their names: {"total": ["Too big."], "date": ["Required."]} gives "Too big. Required."
std::optional<std::string> messageOfValue(const ordered_json& body, int depth) {
  if (body.is_object()) {
    for (const char* key : {"error", "detail", "non_field_errors"}) {
      const ordered_json& found = jsonMember(body, key);
      if (!found.is_null()) return valueMessage(found);
    }
    if (body.empty()) return std::nullopt;
    std::string joined;
    for (const auto& [key, value] : body.items()) joined += (joined.empty() ? "" : " ") + valueMessage(value);
    return joined;
  }
  // A text that is itself a JSON body; HTML and other text goes to the status sentence.
  if (body.is_string() && depth == 0) {
    const std::string raw = body.get<std::string>();
    if (trimText(raw).empty()) return std::nullopt;
    const ordered_json decoded = ordered_json::parse(raw, nullptr, false);
    if (decoded.is_discarded()) return std::nullopt;
    // The raised depth stops a second decoding: a text inside the decoded text yields none.
    return messageOfValue(decoded, depth + 1);
  }
  return std::nullopt;
}

}  // namespace

namespace supplier_bill {

// Nothing is trimmed, so " 7" is none, as are "7.0" and a text beyond the 64-bit range.
std::optional<std::int64_t> wholeNumber(const json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_number_integer()) return value.get<std::int64_t>();
  const std::string raw = textForm(value);
  std::int64_t parsed = 0;
  const auto [end, error] = std::from_chars(raw.data(), raw.data() + raw.size(), parsed);
  if (error != std::errc() || end != raw.data() + raw.size() || raw.empty()) return std::nullopt;
  return parsed;
}

std::string text(const json& value) { return textForm(value); }

double amount(const json& value) {
  if (value.is_null()) return 0;
  if (value.is_number()) return value.get<double>();
  return parseReal(textForm(value)).value_or(0);
}

const char* outcomeText(MatchOutcome outcome) {
  switch (outcome) {
    case MatchOutcome::over:
      return "over";
    case MatchOutcome::under:
      return "under";
    case MatchOutcome::matched:
      break;
  }
  return "matched";
}

MatchResult checkBill(double total, double remaining) {
  // One percent of 500 is 5; for 0.50 it would be 0.005, so the floor of 0.01 applies.
  const double tolerance = std::max(remaining * 0.01, 0.01);
  const double difference = total - remaining;
  // The amounts are typed with two decimals: a difference that is the tolerance but for the binary
  // representation (504.99 - 500 against 5) is the tolerance.
  if (std::abs(difference) - tolerance > 1e-9) {
    // The sign is kept: against 500, a total of 506 is over by 6 and 494 is under with -6, while
    // 504 falls through to the match.
    return {.difference = difference, .outcome = difference > 0 ? MatchOutcome::over : MatchOutcome::under};
  }
  return {};
}

std::string answerMessage(const ordered_json& body, int status) {
  if (auto found = messageOfValue(body, 0)) return *found;
  return "The server could not do that (error " + std::to_string(status) + ").";
}

}  // namespace supplier_bill

namespace sb = supplier_bill;

namespace {

// The header's macros name these readers, so they must be declared before the tables that expand
// them.
const auto kBillText = onValue(&sb::text);
const auto kWhole = onValue(&sb::wholeNumber);
const auto kAmount = onValue(&sb::amount);
// A flag that is set only by a JSON true.
const auto kTrue = onValue([](const json& value) { return value == json(true); });

const auto kDeliveryFields = std::tuple{TAVRIN_BILLABLE_DELIVERY_FIELDS(TAVRIN_RECORD_FIELD, BillableDelivery)};

const auto kLineFields = std::tuple{TAVRIN_BILLED_LINE_FIELDS(TAVRIN_RECORD_FIELD, BilledLine)};

// The lines that are objects.
std::vector<BilledLine> readBilledLines(const json& object, const char* key) {
  std::vector<BilledLine> lines;
  if (const json& list = jsonMember(object, key); list.is_array()) {
    for (const auto& line : list) {
      if (line.is_object()) lines.push_back(BilledLine::fromJson(line));
    }
  }
  return lines;
}

const auto kDraftFields = std::tuple{TAVRIN_INVOICE_DRAFT_FIELDS(TAVRIN_RECORD_FIELD, InvoiceDraft)};

}  // namespace

BillableDelivery BillableDelivery::fromJson(const json& object) {
  return readFields<BillableDelivery>(object, kDeliveryFields);
}

BilledLine BilledLine::fromJson(const json& object) { return readFields<BilledLine>(object, kLineFields); }

InvoiceDraft InvoiceDraft::fromJson(const json& object) { return readFields<InvoiceDraft>(object, kDraftFields); }

// Subtracting dates leaves out the time of day; a due date before the invoice date gives a
// negative count.
int InvoiceDraft::termDays() const {
  const auto days = std::chrono::sys_days(localDateOf(dueDate)) - std::chrono::sys_days(localDateOf(invoiceDate));
  return static_cast<int>(days.count());
}
