#pragma once
// The forms the sales operations desk opens: the review of a quotation requested online, the product offer
// page, the four deposit dialogs (receive, refund, cancel, pay an unpaid invoice), the exchange dialogs
// (create, draft or completed at once, and complete) and the lost-sale dialog. Each saves through the desk's
// `_runSave`. This file plugs them into the desk (`SalesOperationsForms`) when the program loads;
// `installSalesOperationForms` plugs them in again (tests reset the desk's forms).
//
// The figures of the exchange form are computed by `exchangeFigures`, and the amounts it sends are
// bounded by the sold line and the refund due (`exchangeRules`).

#include <optional>
#include <string>

#include "core/utils/json.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/pos/order.hpp"

void installSalesOperationForms();

namespace sales_forms {

struct ExchangeInput {
  std::optional<OrderItem> line = std::nullopt;
  std::string quantityReturned = "1";
  std::string returnUnitValue = {};
  std::optional<Product> replacement = std::nullopt;
  std::string replacementQuantity = "1";
  bool completeNow = true;
  std::string balanceCollected = "0";
  std::string refundAmount = "0";
};

struct ExchangeFigures {
  double returnUnitValue = 0, returnedValue = 0, replacementValue = 0, balanceDue = 0, refundDue = 0;
  bool showsBalance = false, showsRefund = false;  // the amount fields on screen
};

ExchangeFigures exchangeFigures(const ExchangeInput& input);

// The field errors of the exchange form, each none when the field passes.
struct ExchangeErrors {
  std::optional<std::string> quantityReturned = {}, returnUnitValue = {}, replacementQuantity = {}, balanceCollected = {},
                             refundAmount = {};
  bool any() const { return quantityReturned || returnUnitValue || replacementQuantity || balanceCollected || refundAmount; }
};
ExchangeErrors exchangeRules(const ExchangeInput& input);

// The body of a new exchange for the chosen sale: the returned item, the replacement when chosen, and
// while it completes at once the two amounts (0 for a field not on screen).
nlohmann::json exchangeBody(std::int64_t saleId, const std::string& reason, const ExchangeInput& input, bool returnToStock);


}  // namespace sales_forms
