/*
 * Keeps the payment types and providers as constexpr tables, with separate key lists that sort
 * providers into groups, and answers lookups over them by linear search. The spans handed out
 * point into these static arrays, so they stay valid for the whole run, while labels and dropdown
 * options are returned as owned strings. A provider choice is turned into a method type and a
 * reference label by combining the label lookup with the group tests.
 */
#include "screens/settings/payment_method_tables.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/utils/text.hpp"

namespace {

constexpr std::array<PaymentChoice, 10> kPaymentTypes{{
    {"cash", "Cash"},
    {"card", "Card"},
    {"mobile_money", "Mobile Money"},
    {"bank_transfer", "Bank Transfer"},
    {"cheque", "Cheque"},
    {"online", "Online Payment"},
    {"credit", "Store Credit / Account"},
    {"voucher", "Voucher"},
    {"crypto", "Cryptocurrency"},
    {"other", "Other"},
}};

// Order matters here beyond display: `onlineGatewayProviders` cuts entries 1 to 8 out by position,
// so an entry inserted before "paypal" shifts that slice unless its numbers change too.
constexpr std::array<PaymentChoice, 19> kPaymentProviders{{
    {"", "Manual / None"},
    {"dpo", "DPO Pay"},
    {"pesapal", "Pesapal"},
    {"cellulant_tingg", "Cellulant Tingg"},
    {"yo_payments", "Yo! Payments"},
    {"flutterwave", "Flutterwave"},
    {"paystack", "Paystack"},
    {"stripe", "Stripe"},
    {"paypal", "PayPal"},
    {"airtel_money", "Airtel Money"},
    {"tnm_mpamba", "TNM Mpamba"},
    {"visa", "Visa"},
    {"mastercard", "Mastercard"},
    {"amex", "American Express"},
    {"mpesa", "M-Pesa"},
    {"national_bank", "National Bank"},
    {"standard_bank", "Standard Bank"},
    {"fdh_bank", "FDH Bank"},
    {"nbs_bank", "NBS Bank"},
}};

constexpr std::string_view kMobileMoneyProviders[] = {"airtel_money", "platform_airtel", "tnm_mpamba", "mpesa", "yo_payments"};
constexpr std::string_view kBankProviders[] = {"national_bank", "standard_bank", "fdh_bank", "nbs_bank"};
constexpr std::string_view kCardProviders[] = {"visa", "mastercard", "amex"};
// Not the same set as the slice from `onlineGatewayProviders`: "yo_payments" lies inside the slice
// but is grouped as mobile money, so choosing it sets the type "mobile_money", not "online".
constexpr std::string_view kOnlineGateways[] = {"dpo", "pesapal", "cellulant_tingg", "flutterwave", "paystack", "stripe", "paypal"};
constexpr std::string_view kOnlineCapable[] = {"stripe", "platform_airtel"};

template <std::size_t N>
bool inGroup(const std::string_view (&group)[N], std::string_view key) {
  // Exact comparison, letter case included. The empty key is in none of the groups, so it answers
  // false to each group test.
  return std::find(std::begin(group), std::end(group), key) != std::end(group);
}

// The result points into the table passed in, so it must not outlive that table's storage; null
// means no entry has this value.
const PaymentChoice* findChoice(std::span<const PaymentChoice> table, std::string_view value) {
  const auto found = std::find_if(table.begin(), table.end(), [&](const PaymentChoice& c) { return c.value == value; });
  return found == table.end() ? nullptr : &*found;
}

}  // namespace

std::span<const PaymentChoice> paymentTypes() { return kPaymentTypes; }
std::span<const PaymentChoice> paymentProviders() { return kPaymentProviders; }
// dpo … paypal stand together in the provider table, right after the empty key.
std::span<const PaymentChoice> onlineGatewayProviders() { return std::span<const PaymentChoice>(kPaymentProviders).subspan(1, 8); }

bool isMobileMoneyProvider(std::string_view key) { return inGroup(kMobileMoneyProviders, key); }
bool isBankProvider(std::string_view key) { return inGroup(kBankProviders, key); }
bool isCardProvider(std::string_view key) { return inGroup(kCardProviders, key); }
bool isOnlineGatewayProvider(std::string_view key) { return inGroup(kOnlineGateways, key); }
bool canTakeOnlinePayments(std::string_view key) { return inGroup(kOnlineCapable, key); }

// The empty key is itself a table entry, so it gives "Manual / None" rather than an empty label.
std::string _paymentProviderLabel(std::string_view key) {
  const PaymentChoice* found = findChoice(kPaymentProviders, key);
  return std::string(found ? found->label : key);
}

std::optional<std::string> paymentTypeTableLabel(std::string_view type) {
  const PaymentChoice* found = findChoice(kPaymentTypes, type);
  if (!found) return std::nullopt;
  return std::string(found->label);
}

std::string _paymentTypeLabel(std::string_view type) {
  // Underscores are replaced before trimming, so those at the ends vanish too: "_gift_card_"
  // becomes "Gift card", and "__" leaves nothing and takes the fallback.
  std::string text = trimText(replaceAll(std::string(type), "_", " "));
  if (text.empty()) return "Payment method";
  // `std::toupper` is undefined for negative values other than EOF, which a plain `char` above 127
  // can be, hence the cast to unsigned char.
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

std::vector<ui::DropdownOption> _providerDropdownItems(std::span<const PaymentChoice> table, std::string_view current) {
  std::vector<ui::DropdownOption> items;
  for (const PaymentChoice& choice : table) items.push_back({.value = std::string(choice.value), .label = std::string(choice.label)});
  // Keeps a saved key selectable when the chooser offers a narrower table. With the gateway slice
  // and current "visa", the option "Visa" is added, its label still coming from the full provider
  // table.
  if (!current.empty() && !findChoice(table, current)) {
    items.push_back({.value = std::string(current), .label = _paymentProviderLabel(current)});
  }
  return items;
}

std::vector<ui::DropdownOption> paymentTypeDropdownItems() {
  std::vector<ui::DropdownOption> items;
  for (const PaymentChoice& choice : kPaymentTypes) items.push_back({.value = std::string(choice.value), .label = std::string(choice.label)});
  return items;
}

// With no provider the current type stays and the label is plain "Reference". A key outside the
// groups also keeps the current type, but its label still leads: "mpesa" over "cash" gives
// "mobile_money" and "M-Pesa Reference".
_PaymentProviderDefaults _defaultsForPaymentProvider(std::string_view provider, std::string_view currentType) {
  if (provider.empty()) return {.methodType = std::string(currentType), .referenceLabel = "Reference"};
  const std::string label = _paymentProviderLabel(provider);
  // Stripe is in the gateway group as well, so this early return changes just the wording of the
  // label, to "Stripe Transaction".
  if (provider == "stripe") return {.methodType = "online", .referenceLabel = label + " Transaction"};
  std::string type(currentType);
  if (isMobileMoneyProvider(provider)) {
    type = "mobile_money";
  } else if (isBankProvider(provider)) {
    type = "bank_transfer";
  } else if (isCardProvider(provider)) {
    type = "card";
  } else if (isOnlineGatewayProvider(provider)) {
    type = "online";
  }
  return {.methodType = std::move(type), .referenceLabel = label + " Reference"};
}
