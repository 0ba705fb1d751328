#pragma once
// "Record Payment" at "/purchases/payments/create": one payment to a supplier, against a bill (invoice
// mode; "invoice_id" preselects one of the payable bills) or against a goods receipt that has no bill
// (receipt mode, "receipt_id", with the amount due from the server's balance of the receipt). The method's
// own inputs follow the chosen method, cash may come from a till drawer's purchase advance. The screen
// holds one key for its payment over every press and retry of the same payment until it is recorded or
// refused, so a lost answer never records it twice. A payment changed after an attempt whose outcome is
// unknown is sent only once the amount due read back from the server shows that the first was not
// recorded; a disputed bill is never paid.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/purchases/supplier_invoice.hpp"
#include "screens/shared/purchase_advance_picker.hpp"
#include "ui/consumer_view.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

struct SupplierPaymentProps {
  std::optional<std::int64_t> invoiceId = std::nullopt;
  std::optional<std::int64_t> receiptId = std::nullopt;
};

// The bills a payment may be made against: amount due above 0.005 and not disputed, in their order.
std::vector<SupplierInvoice> payableBills(const std::vector<SupplierInvoice>& bills);

// The request of a payment: the method's own reference fields filled only for that method (the others go
// empty), the drawer cash only with "cash".
struct PaymentRequestInput {
  std::optional<std::int64_t> invoiceId = std::nullopt;
  std::optional<std::int64_t> receiptId = std::nullopt;
  double amount = 0;
  Date paymentDate{};
  std::string method = "cash";
  std::optional<std::int64_t> purchaseAdvanceId = std::nullopt;
  std::string referenceNumber = {};
  std::string bankAccount = {};
  std::string transactionId = {};
  std::string notes = {};
};
nlohmann::json paymentRequest(const PaymentRequestInput& input);

// What the amount due read back says of a payment of `amount` whose outcome was unknown, from the amount
// due before it (`dueBefore`) and now: unchanged, it was not recorded; lower by the amount, it was;
// anything else (another payment came between) leaves it unknown.
WriteOutcome paymentReadBack(double dueBefore, double dueNow, double amount);
// The messages after such a read back.
std::string earlierPaymentRecordedMessage(double amount);
std::string earlierPaymentUnknownMessage(double amount);

class RecordPaymentScreen final : public ui::ConsumerStatefulViewOf<SupplierPaymentProps> {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> loadInitialData();
  // The bill `id` as the server holds it; its amount due fills the amount unless `keepAmount`.
  async::Task<void> loadInvoice(std::int64_t id, bool keepAmount = false);
  // The receipt's balance as the server holds it; it fills the amount unless `keepAmount`.
  async::Task<void> loadReceiptBalance(bool keepAmount = false);
  async::Task<void> updateInvoice(std::optional<std::int64_t> id);
  async::Task<void> save();
  void setMethod(std::string method);
  void setPaymentDate(Date date);

  bool receiptMode() const { return props().receiptId.has_value(); }
  bool loading() const { return loading_; }
  bool saving() const { return saving_; }
  double amount() const { return amount_; }
  const std::optional<SupplierInvoice>& selected() const { return selected_; }
  const std::vector<SupplierInvoice>& payable() const { return payable_; }

 private:
  void goBack();
  ui::Node invoiceSection(ui::BuildContext& context);
  ui::Node paymentSection(ui::BuildContext& context);
  ui::Node notesSection(ui::BuildContext& context);
  ui::Node bottomBar(ui::BuildContext& context);
  async::Task<void> chooseDrawerCash();
  async::Task<void> pickDate();
  void showAmount(double amount);
  // What is due on the receipt or bill as the page shows it.
  double shownDue() const;
  // Reads the amount due back after an attempt whose outcome was unknown.
  async::Task<WriteOutcome> readBackPayment();

  bool loading_ = false;
  bool saving_ = false;
  std::optional<nlohmann::json> receiptBalance_;
  std::optional<std::string> receiptError_;
  std::optional<std::int64_t> invoiceId_;
  std::optional<SupplierInvoice> selected_;
  Timestamp paymentDate_{};
  std::string method_ = "cash";
  std::optional<PurchaseAdvanceOption> drawerCash_;
  double amount_ = 0;
  std::vector<SupplierInvoice> payable_;
  ui::FormController form_;
  ui::TextController amountField_;
  ui::TextController reference_;
  ui::TextController bankAccount_;
  ui::TextController transactionId_;
  ui::TextController notes_;
  ui::TextController dateText_;
  std::string amountError_;
  WriteKey key_;
  // The amount due when the last attempt was sent, and its amount: what a read back compares with.
  double dueBefore_ = 0;
  double sentAmount_ = 0;
};
