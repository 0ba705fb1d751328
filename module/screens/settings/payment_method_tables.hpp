#pragma once
// The fixed tables of the business's payment methods, kept in one place for every chooser that offers
// them (the payment methods tab, a method's page, the payment gateway dialog): the payment types, the
// payment providers with their groups, the labels, and what choosing a provider sets on a method.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/pickers.hpp"

struct PaymentChoice {
  std::string_view value;
  std::string_view label;
};

// Payment types in their order: "cash" … "other".
std::span<const PaymentChoice> paymentTypes();
// Payment providers in their order; the first, with the empty key, is no provider ("Manual / None").
std::span<const PaymentChoice> paymentProviders();
// The online gateways of the provider table (dpo to paypal), as the payment gateway dialog offers them.
std::span<const PaymentChoice> onlineGatewayProviders();

// Provider groups. A method with a mobile-money provider must have the type "mobile_money" (the group
// holds "platform_airtel", the platform's own collection, which the provider table does not list).
bool isMobileMoneyProvider(std::string_view key);
bool isBankProvider(std::string_view key);
bool isCardProvider(std::string_view key);
bool isOnlineGatewayProvider(std::string_view key);
// The providers whose methods can take payments online: "stripe" and "platform_airtel".
bool canTakeOnlinePayments(std::string_view key);

// The provider's label from the table; a key not in it is its own label.
std::string _paymentProviderLabel(std::string_view key);
// The type's label from the table, none for a type not in it.
std::optional<std::string> paymentTypeTableLabel(std::string_view type);
// The fallback label of a type: underscores as spaces, trimmed, first character in upper case
// ("bank_transfer" gives "Bank transfer"); "Payment method" when nothing is left.
std::string _paymentTypeLabel(std::string_view type);

// The choices of a provider chooser: the table's entries, and the current key at the end (labelled by
// `_paymentProviderLabel`) when it is not empty and not in the table. The empty key's value is "".
std::vector<ui::DropdownOption> _providerDropdownItems(std::span<const PaymentChoice> table, std::string_view current);
// The choices of a type chooser over the type table.
std::vector<ui::DropdownOption> paymentTypeDropdownItems();

// What choosing a provider sets on a method.
struct _PaymentProviderDefaults {
  std::string methodType;
  bool requiresReference = false;  // always off
  std::string referenceLabel;
  bool operator==(const _PaymentProviderDefaults&) const = default;
};
_PaymentProviderDefaults _defaultsForPaymentProvider(std::string_view provider, std::string_view currentType);
