#pragma once
// Money recorded against sales invoices: one payment on one invoice (its dialog), several outstanding
// invoices settled in one payment (its dialog), and the client keys of those writes. A key is made before
// the first attempt of a payment and kept for that invoice (or that set of invoices) until the server gives
// a definite answer, across closing and reopening the dialog, so that a payment whose answer was lost is
// recognised by the server when it is sent again instead of being booked twice.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/pos/invoice.hpp"
#include "data/models/tenant/payment_method_config.hpp"
#include "data/repositories/order_repository.hpp"
#include "state/provider.hpp"
#include "ui/ui.hpp"

namespace invoice_payments {

// Client keys of the invoice writes still waiting for a definite answer, by the write they belong to
// ("payment:42", "deposit:42", "settle:3,5", "quotation-conversion:9"), each tied to its content: a payment
// takes the clock-and-number form ("1718000000000000-48213"), a conversion "sales_quotation_conversion_" and
// a random identifier, the others a random identifier. Beside them, the keys of the decisions on an invoice
// ("void:42", "reverse:42:7", "submit:42"); those on a quotation are `quotationDecisionKeysProvider`'s.
class PendingWriteKeys {
 public:
  // The attempt of `content` as `write`: the key kept for it, or `readBackFirst` while an earlier attempt
  // of other content may have been booked.
  WriteKey::Attempt attempt(const std::string& write, const nlohmann::json& content);
  // What became of the attempt: a definite answer (booked or refused) lets its key go, so the next attempt
  // is a new write; an unknown one keeps it for the same content.
  void settle(const std::string& write, WriteOutcome outcome);
  // The same, from the attempt's failure (none: booked).
  void settle(const std::string& write, const std::exception_ptr& failure);
  // The decisions on an invoice: pressed again, each is a retry of the first, under its key until the server
  // takes it.
  DecisionKeys& decisions() { return decisions_; }

 private:
  std::map<std::string, WriteKey> keys_;
  DecisionKeys decisions_ = OrderRepository::invoiceDecisionKeys();
};

// Sends `send(key)` for the decision on an invoice `decision` under the key `keys` hold for it, settles the
// key and rethrows the failure.
async::Task<void> decideUnderKey(std::shared_ptr<PendingWriteKeys> keys, std::string decision,
                                 std::function<async::Task<void>(std::string key)> send);
// The same for a decision whose answer the caller reads.
async::Task<nlohmann::json> answerOfDecision(std::shared_ptr<PendingWriteKeys> keys, std::string decision,
                                             std::function<async::Task<nlohmann::json>(std::string key)> send);

// Kept for the business: a switch of business or a sign-out starts afresh.
extern const state::Provider<std::shared_ptr<PendingWriteKeys>> pendingInvoiceWritesProvider;

// Whether a failed write had a definite answer: the server answered and refused it (a 4xx status). A lost
// answer, a broken connection or a server failure may have booked it, so its key is kept.
bool refusedByServer(std::exception_ptr failure);

// The key of a settlement of these invoices (their ids, sorted).
std::string settlementWrite(const std::vector<Invoice>& invoices);

// "More than is owed" when the amount exceeds what is due by more than 0.001, else "".
std::string amountError(double amount, double due);

// The fixed payment types offered when the business has no active method: (key, label).
const std::vector<std::pair<std::string, std::string>>& fixedMethodTypes();

// What a settlement asks before it is sent: why it cannot be made, or "" when it can. The currency is the
// first invoice's; a settlement pays one customer.
std::string settlementProblem(const std::vector<Invoice>& invoices);
// The same check on the customers the server names for each invoice (none: by its name).
std::string settlementCustomerProblem(const std::vector<InvoiceDetail>& details);

// The settlement dialog's line: customer " · " currency " " total.
std::string settlementLine(const std::vector<Invoice>& invoices, double total);

}  // namespace invoice_payments

// Shows the record-payment dialog for the invoice; the updated invoice, or none when closed without
// recording (or when the calling screen went away while the methods loaded). A failure is said inside the
// dialog; after one whose outcome is unknown, or a refusal because the invoice moved on elsewhere (a 409),
// `reread` runs, so the page behind shows what the server holds; after an unknown outcome, a payment like it
// listed on the invoice read again beyond `listed` (its payments when the dialog opened) was booked, and the
// dialog closes with that invoice.
async::Task<std::optional<InvoiceDetail>> showRecordInvoicePaymentDialog(ui::BuildContext& context, async::LifetimeToken alive,
                                                                         Invoice invoice, std::vector<InvoicePaymentRecord> listed,
                                                                         std::function<void()> reread);

// The settlement dialog over the re-read invoices; `send` books it (it throws the failure to show). True
// when it was recorded.
struct SettlementDialogRequest {
  std::vector<Invoice> invoices = {};
  std::vector<PaymentMethodConfig> methods = {};
  // Re-reads the invoices' amounts due just before sending.
  std::function<async::Task<std::vector<Invoice>>(std::vector<Invoice>)> reread = {};
  std::function<async::Task<void>(InvoiceSettlement)> send = {};
  std::string clientKey = {};
  // Runs after a send whose outcome is unknown (it may have been recorded): the list reads the server again.
  std::function<void()> mayHaveBeenRecorded = {};
};
async::Task<bool> showSettlementDialog(ui::BuildContext& context, SettlementDialogRequest request);
