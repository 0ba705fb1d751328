#pragma once
// One supplier bill at "/purchases/invoices/:id": its header with the amounts, its approval workflow, the
// Details tab (how it matches the goods received, its identity, dates, money and notes) and the Payments
// tab, and the action bar: dispute or reopen the bill, or pay it through the one-bill payment dialog. The
// actions show only to a user with the right to change bills or to record payments (the server still
// decides), and the bar is disabled while one of them runs. A payment keeps its key until it is recorded
// or refused, so one entered again after a lost answer is never recorded twice.

#include <cstdint>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/purchases/supplier_invoice.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "providers/modules/purchases_lists.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

struct SupplierInvoiceDetailProps {
  std::int64_t invoiceId = 0;
};

class SupplierInvoiceDetailScreen final : public ui::ConsumerStatefulViewOf<SupplierInvoiceDetailProps> {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  void refreshData();
  async::Task<void> updateStatus(std::string status);
  async::Task<void> recordPayment();
  // The payment of the dialog recorded under the page's key for it: none once recorded, else what the dialog
  // says.
  async::Task<std::optional<std::string>> sendPayment(nlohmann::json payment);

  int selectedTab() const { return selectedTab_; }
  bool acting() const { return acting_; }

 private:
  void goBack();
  ui::Node header(ui::BuildContext& context, const SupplierInvoice& bill);
  ui::Node detailsTab(ui::BuildContext& context, const SupplierInvoice& bill);
  ui::Node actionBar(ui::BuildContext& context, const SupplierInvoice& bill);

  int selectedTab_ = 0;
  bool acting_ = false;
  // The key of the dialog's payment, and what was due and paid when it was last sent (for a read back).
  WriteKey paymentKey_;
  double dueBefore_ = 0;
  double sentAmount_ = 0;
  // The keys of the invoice's status changes, one per target status.
  DecisionKeys decisions_ = PurchasesRepository::decisionKeys("supplier_invoice");
};

// The one-bill payment dialog's checks of an amount typed against the bill's amount due: none when it
// passes, else the message ("Please enter a valid amount", "Amount cannot exceed " + the maximum).
std::optional<std::string> billPaymentAmountProblem(const std::string& typed, double maximum);

// The sentence of a payment that failed: the failure text of the write itself (the payments holder's
// `lastWriteError`, which a list load ending meanwhile leaves alone), else "Failed to record payment".
std::string paymentFailureMessage(const std::optional<std::string>& writeError);

// "Payment recorded successfully", or for a payment kept on the device until it is sent, that it is kept
// there (`savedOrKeptText`).
std::string paymentRecordedMessage(const PurchasePayment& payment);
// Whether `payment` waits on the device to be sent.
bool paymentWaitsOnDevice(const PurchasePayment& payment);
