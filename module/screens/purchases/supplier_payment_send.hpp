// What the record-payment page and the bill's own payment dialog share: the date picker, and one write path
// for the payment: it goes under its page's write key; a payment changed after an unknown outcome waits until
// the amount due read back says whether the earlier one was recorded, and the key is settled by what came of it.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/purchases/supplier_invoice.hpp"
#include "data/services/write_outcome.hpp"
#include "ui/ui.hpp"

class PurchasePaymentsNotifier;
class SupplierBillsRepository;

// What a page's payment write keeps between its attempts: the key, and the amount due before the last
// payment sent and that payment's amount, which a read back compares with the amount due then.
struct SupplierPaymentWrite {
  WriteKey& key;
  double& dueBefore;
  double& sentAmount;
};

// One payment to send: `dueNow` is what is due as the page shows it when the payment goes; `readBack`
// says what came of the last payment sent (it reads `dueBefore` and `sentAmount` when called, before it
// waits): asked before a changed payment goes, and after a payment whose outcome is unknown.
struct SupplierPaymentSend {
  async::LifetimeToken alive;
  SupplierPaymentWrite write;
  std::shared_ptr<PurchasePaymentsNotifier> payments;
  std::function<async::Task<WriteOutcome>()> readBack;
  std::function<double()> dueNow;
  double amount = 0;
};

// What came of it, with the text the page's snack bar shows.
struct SupplierPaymentResult {
  enum class Kind {
    made,             // the payment was recorded (`payment` is none when it was found on the bill read again)
    earlierRecorded,  // the earlier payment was found on the server; this one did not go
    earlierUnknown,   // what came of the earlier payment is still unknown; this one did not go
    failed,           // the server refused it or its outcome is unknown (the key stays for a retry then)
    gone,             // the page ended while it waited
  };
  Kind kind = Kind::gone;
  std::optional<PurchasePayment> payment = std::nullopt;
  std::string message = {};
  bool kept = false;  // the payment waits on the device to be sent (`message` says so)
  std::exception_ptr failure = nullptr;  // what the payment failed with (`failed`)

  // Whether the page behind reads the bill again: the payment may have been recorded, or was refused as the
  // bill moved on meanwhile.
  bool leavesPageStale() const { return kind == Kind::failed && failureLeavesPageStale(failure); }
};

async::Task<SupplierPaymentResult> sendSupplierPayment(SupplierPaymentSend send, nlohmann::json body);

// The read back of a payment against bill `billId`: its amount due now against `dueBefore`; a failed read
// leaves the outcome unknown.
async::Task<WriteOutcome> billPaymentReadBack(std::shared_ptr<SupplierBillsRepository> bills, std::int64_t billId,
                                              double dueBefore, double amount);

// The day of a payment, picked from 1 January 2020 to today, starting at the day of `current`.
async::Task<std::optional<Date>> pickPaymentDay(ui::BuildContext& context, Timestamp current);
