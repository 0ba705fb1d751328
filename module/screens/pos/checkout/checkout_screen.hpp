#pragma once
// The full-page checkout of the till's cart at "/pos/checkout": the cart's lines and totals, the customer
// (picked from the customers held, or registered here), one payment method, the amount received, a
// reference and the order notes. Completing hands a `PaymentSelection` to the till's selling logic, so the
// sale goes through the same submission as the till's payment panel: an open session, the fiscal link's
// checks, the change only for cash, the order written under the cart's checkout key. On success the cart is
// empty and the page goes to the business's home; no receipt is printed here.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/customers/customer.hpp"
#include "data/models/pos_session/register.hpp"
#include "data/models/tenant/payment_method_config.hpp"
#include "screens/pos/terminal/payment_selection.hpp"
#include "screens/pos/terminal/terminal_screen.hpp"
#include "screens/pos/terminal/terminal_selling.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

namespace checkout_rules {

// The active methods by display order (stable); the built-in "Cash" method when none is left.
std::vector<PaymentMethodConfig> paymentMethods(const std::vector<PaymentMethodConfig>& configured);
// The chosen method when the list still holds a method of its key; else the first default, else the first.
const PaymentMethodConfig& currentMethod(const std::vector<PaymentMethodConfig>& methods,
                                         const std::optional<PaymentMethodConfig>& chosen);
// The customers whose lower-cased name or e-mail contains the lower-cased query, or whose phone contains
// the query as typed; all of them for an empty query. In their order.
std::vector<CustomerListItem> matchingCustomers(const std::vector<CustomerListItem>& customers, const std::string& query);
// "Complete Order" may be pressed: the amount typed covers the total, or the method takes no tender.
bool mayComplete(const PaymentMethodConfig& method, const std::string& amountText, double total);
// What the till's submission gets: the method, the amount typed (the total when it does not read) and the
// trimmed reference.
PaymentSelection selectionFor(const PaymentMethodConfig& method, const std::string& amountText, double total,
                              const std::string& reference);

}  // namespace checkout_rules

class CheckoutScreen final : public ui::ConsumerStatefulView {
 public:
  CheckoutScreen();
  ~CheckoutScreen() override;

  ui::Node build(ui::BuildContext& context) override;

  // The checks of the current method, then the sale through the till's submission.
  async::Task<void> _processOrder();
  bool processing() const { return processing_; }
  ui::TextController& amount() { return amount_; }
  ui::TextController& reference() { return reference_; }

 protected:
  void initState() override;
  void dispose() override;

 private:
  TerminalSellingHost sellingHost();
  // The register of the current session: the registers' list, else the device's copy.
  std::optional<Register> sessionRegister(std::int64_t registerId);
  void showSnack(const std::string& message, bool isError);
  void saleCompleted(const std::optional<std::string>& invoiceNote);
  void goBack();
  void pickCustomer(const CustomerListItem& customer);
  void removeCustomer();

  ui::Node emptyCart(ui::BuildContext& context);
  ui::Node orderSummary(ui::BuildContext& context, const CartState& cart, const CartSummary& summary);
  ui::Node customerSection(ui::BuildContext& context, const CartState& cart);
  ui::Node paymentPanel(ui::BuildContext& context, const std::vector<PaymentMethodConfig>& methods,
                        const PaymentMethodConfig& method, double total);

  ui::TextController amount_;
  ui::TextController reference_;
  ui::TextController notes_;
  int amountListener_ = 0;
  int referenceListener_ = 0;
  std::optional<PaymentMethodConfig> chosenMethod_;
  bool processing_ = false;
  bool searchOpen_ = false;
  std::optional<CustomerListItem> chosenCustomer_;
  std::vector<TerminalWarehouse> warehouses_;
  std::unique_ptr<TerminalSelling> selling_;
};
