/*
 * Interprets payment-method codes for display and for the rules at the till. Codes first pass
 * through normalize, and the result is looked up in a fixed table of labels and icons or compared
 * with known codes, so spelling variants behave alike. Split payments are rebuilt from stored JSON
 * by handing out the order total among the entries in turn.
 */
#include "data/models/tenant/payment_method_utils.hpp"

#include <array>
#include <cctype>
#include <cmath>
#include <utility>

#include "core/utils/business_locale.hpp"
#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"

namespace {

struct MethodRow {
  std::string_view code;
  std::string_view label;
  std::string_view icon;
};

constexpr std::string_view kGenericIcon = "payment";

// Codes must be stored in the form normalize produces, lower case with underscores, because
// findMethod compares them exactly. The array size has to grow with each added row.
constexpr std::array<MethodRow, 15> kMethods{{
    {"cash", "Cash", "payments"},
    {"card", "Card", "credit_card"},
    {"credit_card", "Card", "credit_card"},
    {"external_card", "Card", "credit_card"},
    {"mobile_money", "Mobile Money", "phone_android"},
    {"manual_mobile_money", "Mobile Money", "phone_android"},
    {"bank_transfer", "Bank Transfer", "account_balance"},
    {"cheque", "Cheque", "receipt_long"},
    {"check", "Check", "receipt_long"},
    {"credit", "Customer Credit", "person_pin"},
    {"store_credit", "Customer Credit", "person_pin"},
    {"voucher", "Voucher", "confirmation_number"},
    {"online", "Online Payment", "language"},
    {"crypto", "Cryptocurrency", "currency_bitcoin"},
    {"other", "Other Payment", kGenericIcon},
}};

// Expects a normalized code; the returned pointer refers to the static table and stays valid, and
// an unknown code gives null.
const MethodRow* findMethod(std::string_view normalized) {
  for (const auto& row : kMethods)
    if (row.code == normalized) return &row;
  return nullptr;
}

// Builds a readable label for a code the table lacks: "gift_card" is cut at index 4 into "gift"
// and "card" and becomes "Gift Card". Empty pieces from doubled underscores are skipped, so no
// double spaces appear.
std::string titleCase(std::string_view code) {
  std::string result;
  std::size_t start = 0;
  while (start <= code.size()) {
    // Capping the position at the size turns "not found" into the end of the text, so the next
    // start is size + 1 and the loop ends.
    const std::size_t end = std::min(code.find('_', start), code.size());
    std::string piece(code.substr(start, end - start));
    if (!piece.empty()) {
      // The cast matters because toupper is undefined for negative char values, which bytes
      // outside ASCII may have.
      piece[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(piece[0])));
      if (!result.empty()) result += ' ';
      result += piece;
    }
    start = end + 1;
  }
  return result;
}

}  // namespace

namespace PaymentMethodUtils {

std::string normalize(std::optional<std::string_view> code) {
  std::string value = lowerText(trimView(code.value_or("")));
  // A missing code thus counts as cash in every function that normalizes, isCash included.
  if (value.empty()) return "cash";
  for (char& c : value)
    if (c == '-' || c == ' ') c = '_';
  return value;
}

std::string label(std::optional<std::string_view> code, std::optional<std::string_view> fallback) {
  const std::string normalized = normalize(code);
  // Tested before the table so that both spellings show the locale's word instead of a fixed
  // label.
  if (normalized == "cheque" || normalized == "check") return BusinessLocale::chequeWord();
  if (const MethodRow* row = findMethod(normalized)) return std::string(row->label);
  // Reached only for codes outside the table, so a known code ignores the fallback.
  if (fallback && !trimView(*fallback).empty()) return trimText(*fallback);
  return titleCase(normalized);
}

std::string display(std::optional<std::string_view> name, std::optional<std::string_view> code) {
  if (name && !trimView(*name).empty()) return trimText(*name);
  return label(code);
}

std::string configLabel(const PaymentMethodConfig& method) {
  if (!trimView(method.name).empty()) return trimText(method.name);
  return label(method.methodType, method.methodTypeDisplay ? std::optional<std::string_view>(*method.methodTypeDisplay)
                                                           : std::nullopt);
}

bool isCash(std::optional<std::string_view> code) { return normalize(code) == "cash"; }

bool isCredit(std::optional<std::string_view> code) {
  const std::string normalized = normalize(code);
  return normalized == "credit" || normalized == "store_credit";
}

bool requiresTenderEntry(const PaymentMethodConfig& method) { return !isCredit(method.methodType); }

bool isManualMobileMoney(const PaymentMethodConfig& method) { return normalize(method.methodType) == "mobile_money"; }

std::string icon(std::optional<std::string_view> code, std::optional<std::string_view> provider) {
  // The provider is tested before the method code and overrides its icon.
  if (provider && normalize(provider) == "flutterwave") return "public";
  if (const MethodRow* row = findMethod(normalize(code))) return std::string(row->icon);
  return std::string(kGenericIcon);
}

// Entries are served in stored order. With a total of 100, entries of 60 and 70 give tenders of 60
// and 40, and a single entry of 30 gives 30 plus 70 not recorded. A total of zero or less gives no
// tenders, and a value that is not a list puts a positive total into the remainder alone.
std::vector<Tender> splitTenders(const nlohmann::json& splits, double total) {
  std::vector<Tender> tenders;
  double remaining = total;
  if (splits.is_array()) {
    for (const auto& element : splits) {
      if (!element.is_object()) continue;
      const JsonFields fields(element);
      const auto methodText = json_value::text(fields.value("payment_method"));
      const std::string method = methodText ? lowerText(trimView(*methodText)) : std::string();
      const auto amount = json_value::number(fields.value("amount"));
      // The amount test is written as a negated comparison, and once nothing remains all later
      // entries are dropped.
      if (method.empty() || method == "split" || !amount || !std::isfinite(*amount) || !(*amount > 0) ||
          !(remaining > 0))
        continue;
      const double taken = std::min(*amount, remaining);
      const auto nameText = json_value::text(fields.value("method_name"));
      std::string name = nameText ? trimText(*nameText) : std::string();
      if (name.empty()) name = label(method);
      tenders.push_back({taken, method, std::move(name)});
      remaining -= taken;
    }
  }
  // The tolerance hides floating-point residue: 0.8 less 0.7 less 0.1 leaves about 1e-16, which
  // must not show up as a tender.
  if (remaining > 0.000001) tenders.push_back({remaining, "", "Not recorded"});
  return tenders;
}

}  // namespace PaymentMethodUtils

// Returns copies in the order given; isCredit normalizes the code, so "Store Credit" is excluded
// as well.
std::vector<PaymentMethodConfig> splitPaymentMethods(const std::vector<PaymentMethodConfig>& methods) {
  std::vector<PaymentMethodConfig> offered;
  for (const auto& method : methods)
    if (method.id && method.isActive && method.useAtTill && !PaymentMethodUtils::isCredit(method.methodType))
      offered.push_back(method);
  return offered;
}
