#pragma once
// One sales invoice at "/sales/invoices/:id": who owes what, its state and fiscal state, a banner when it
// was voided or corrects another, the figures, and the tabs of its lines, payments (with credit notes),
// details and history; with the actions its state and the user's rights allow: record a payment, pay from
// the customer's deposit, reverse a payment, send its link, open its PDF, submit it for e-invoicing, open
// the customer, edit a draft, correct, reverse or delete it.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/pos/invoice.hpp"
#include "data/models/pos/invoice_correction.hpp"
#include "screens/shared/save_sheet.hpp"
#include "state/provider.hpp"
#include "ui/consumer_view.hpp"
#include "ui/scrollbar.hpp"

// "/sales/invoices/" and the id.
std::string invoiceRoute(std::int64_t invoiceId);

// The invoice as `OrderRepository::getInvoiceDetail` reads it; released when no screen shows it.
extern const state::FutureProviderFamily<InvoiceDetail, std::int64_t> invoiceDetailProvider;

// What the invoice dialog opens on: nothing (a new invoice), a draft to edit, or a correction.
struct InvoiceDialogRequest {
  std::optional<std::int64_t> draftInvoiceId = {};
  std::optional<nlohmann::json> initialDraft = {};
  std::optional<InvoiceCorrection> correction = {};
  // Told of each save the dialog made or may have made (an unknown outcome), however it closes after.
  std::function<void()> wrote = {};
};

// The invoice dialog the invoice screens open over themselves for a new invoice, a draft and a
// correction; it answers with the saved invoice's id. The direct invoice dialog by default (tests put a
// stand-in); without one the screens do not offer those actions.
struct InvoiceDialogs {
  std::function<async::Task<std::optional<std::int64_t>>(ui::StatefulView&, InvoiceDialogRequest)> open = {};
};
extern const state::StateProvider<InvoiceDialogs> invoiceDialogsProvider;

namespace invoice_detail {

enum class Action {
  editInvoice,
  recordPayment,
  sendLink,
  viewPdf,
  submitFiscal,
  payFromDeposit,
  openCustomer,
  correctInvoice,
  reverseInvoice,
  deleteCancelled,
};

struct Rights {
  bool edit = false;
  bool payment = false;
  bool voiding = false;
};

struct Offer {
  Action action;
  std::string label;
  bool enabled = true;
  bool primary = false;
  bool destructive = false;
};

// The actions the invoice offers, in the bar's order, with their labels and whether each may be pressed.
// `dialogs` says whether the invoice dialog is at hand (editing and correcting need it).
std::vector<Offer> offersFor(const InvoiceDetail& detail, Rights rights, bool fiscalOn, double depositBalance, bool busy,
                             bool dialogs);
// Amount due above 0 and neither cancelled nor a credit note.
bool isPayable(const Invoice& invoice);
// The amount due, or 0 below 0.
double balanceDue(const Invoice& invoice);
// The banner's text, and whether it is the voided style; none when the invoice is neither voided nor
// correcting another.
std::optional<std::pair<std::string, bool>> bannerOf(const InvoiceDetail& detail);
// "d MMM yyyy" or "-"; "d MMM yyyy, HH:mm" in local time or "-".
std::string dayText(std::optional<Timestamp> at);
std::string whenText(std::optional<Timestamp> at);
// The deposit confirmation's text for paying `amount` of `balance` on `due`.
std::string depositConfirmation(double amount, double balance, double due);

}  // namespace invoice_detail

struct InvoiceDetailProps {
  std::int64_t invoiceId = 0;
};

class InvoiceDetailScreen final : public ui::ConsumerStatefulViewOf<InvoiceDetailProps> {
 public:
  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  bool busy() const { return busy_; }
  int tab() const { return _tabs ? _tabs->index() : 0; }

  void _reload();
  async::Task<void> _recordPayment(Invoice invoice, std::vector<InvoicePaymentRecord> listed);
  async::Task<void> _payFromDeposit(InvoiceDetail detail, double balance);
  async::Task<void> _reversePayment(InvoicePaymentRecord payment);
  // The draft and correction actions: they open the invoice dialog (`invoiceDialogsProvider`).
  async::Task<void> editDraft(InvoiceDetail detail);
  async::Task<void> correctIssued(InvoiceDetail detail);
  async::Task<void> _reverseInvoice(Invoice invoice);
  async::Task<void> _deleteCancelled(Invoice invoice);
  async::Task<void> _submitFiscal(Invoice invoice);

 private:
  ui::Node body(ui::BuildContext& context, const InvoiceDetail& detail);
  ui::Node header(ui::BuildContext& context, const InvoiceDetail& detail);
  ui::Node actionBar(ui::BuildContext& context, const InvoiceDetail& detail);
  ui::Node itemsTab(ui::BuildContext& context, const InvoiceDetail& detail);
  ui::Node paymentsTab(ui::BuildContext& context, const InvoiceDetail& detail);
  ui::Node detailsTab(ui::BuildContext& context, const InvoiceDetail& detail);
  ui::Node historyTab(ui::BuildContext& context, const InvoiceDetail& detail);
  void run(async::Task<void> task, const char* what);
  void press(const invoice_detail::Offer& offer, const InvoiceDetail& detail, double balance);
  void sendLink(const Invoice& invoice);
  void push(std::string location);
  void showTab(int index);
  // The end of a change: its failure, or the reload and `done`; the screen is no longer busy.
  void finishChange(std::exception_ptr failure, const char* done);
  // What a failed change says: none when it went through; after an unknown outcome the invoice is read again.
  std::optional<std::string> changeFailure(std::exception_ptr failure);
  // A decision on the invoice sent from the dialog that asked its reason, under the decision's one key, the
  // screen busy meanwhile: none once it went through, else what the dialog says (it keeps the reason).
  using Decision = std::function<async::Task<void>(std::string reason, std::string key)>;
  SaveOf<std::string> decideFromDialog(std::string write, Decision decision);
  async::Task<bool> confirm(std::string title, std::string message, std::string keep, std::string yes, bool destructive);

  std::unique_ptr<ui::TabController> _tabs;
  int tabListener_ = -1;
  bool busy_ = false;
};
