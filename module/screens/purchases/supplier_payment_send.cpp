#include "screens/purchases/supplier_payment_send.hpp"

#include <exception>
#include <utility>

#include "async/log.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/purchases/supplier_bill.hpp"
#include "data/repositories/modules/supplier_bills_repository.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/purchases_lists.hpp"
#include "screens/purchases/record_payment_screen.hpp"
#include "screens/purchases/supplier_invoice_detail_screen.hpp"
#include "screens/shared/local_today.hpp"
#include "ui/pickers.hpp"

async::Task<SupplierPaymentResult> sendSupplierPayment(SupplierPaymentSend send, nlohmann::json body) {
  using Kind = SupplierPaymentResult::Kind;
  const async::LifetimeToken alive = send.alive;
  // The same payment sent again after a lost answer: what was due before it is what was due before its first
  // attempt, not what a read since shows (which may already hold it).
  bool retryOfUnknown = send.write.key.outcomeUnknown();
  WriteKey::Attempt attempt = send.write.key.attempt(body);
  if (attempt.readBackFirst) {
    // The earlier payment may be on the server: what is due there says whether it is, before this one goes.
    const double earlier = send.write.sentAmount;
    const WriteOutcome seen = co_await send.readBack();
    if (!alive.alive()) co_return SupplierPaymentResult{};
    if (seen == WriteOutcome::recorded) {
      send.write.key.settle(WriteOutcome::recorded);
      co_return SupplierPaymentResult{.kind = Kind::earlierRecorded, .message = earlierPaymentRecordedMessage(earlier)};
    }
    if (seen == WriteOutcome::unknown) {
      co_return SupplierPaymentResult{.kind = Kind::earlierUnknown, .message = earlierPaymentUnknownMessage(earlier)};
    }
    send.write.key.settle(WriteOutcome::notRecorded);
    attempt = send.write.key.attempt(body);
    retryOfUnknown = false;
  }
  if (!retryOfUnknown) {
    send.write.dueBefore = send.dueNow();
    send.write.sentAmount = send.amount;
  }
  const std::shared_ptr<PurchasePaymentsNotifier> payments = send.payments;
  const std::optional<std::int64_t> billId = supplier_bill::wholeNumber(body.value("invoice_id", nlohmann::json()));
  std::optional<PurchasePayment> made = co_await payments->createPayment(std::move(body), attempt.key);
  if (!alive.alive()) co_return SupplierPaymentResult{};
  if (!made) {
    // A refusal recorded nothing: the payment entered next is a new one. Otherwise the key stays with this
    // payment, so one the server took before its answer was lost is not taken again.
    // One that may have been recorded says so, whatever the server's words.
    const WriteOutcome outcome = payments->lastWriteOutcome();
    send.write.key.settle(outcome);
    if (outcome == WriteOutcome::unknown) {
      // It may have gone through: what is due on the bill read again says whether it did, before the page
      // offers the same payment again.
      const WriteOutcome seen = co_await send.readBack();
      if (!alive.alive()) co_return SupplierPaymentResult{};
      if (seen == WriteOutcome::recorded) {
        send.write.key.settle(WriteOutcome::recorded);
        co_return SupplierPaymentResult{.kind = Kind::made, .message = "Payment recorded successfully"};
      }
    }
    SupplierPaymentResult failed{.kind = Kind::failed,
                                 .message = writeFailureText(outcome, paymentFailureMessage(payments->lastWriteError())),
                                 .failure = payments->lastWriteFailure()};
    if (failed.leavesPageStale() && billId) {
      // The device's copy of the bill is read again from the server, so that a page reading it shows what is
      // due there now rather than what it held before.
      try {
        co_await payments->repository()->refreshSupplierInvoice(*billId);
      } catch (const std::exception& error) {
        async::logDebug("The bill could not be read again after a failed payment: {}", error.what());
      }
      if (!alive.alive()) co_return SupplierPaymentResult{};
    }
    co_return failed;
  }
  send.write.key.settle(WriteOutcome::recorded);
  std::string message = paymentRecordedMessage(*made);
  const bool kept = paymentWaitsOnDevice(*made);
  co_return SupplierPaymentResult{.kind = Kind::made, .payment = std::move(made), .message = std::move(message), .kept = kept};
}

async::Task<WriteOutcome> billPaymentReadBack(std::shared_ptr<SupplierBillsRepository> bills, std::int64_t billId,
                                              double dueBefore, double amount) {
  try {
    const SupplierInvoice bill = co_await bills->getInvoice(billId);
    co_return paymentReadBack(dueBefore, bill.amountDue, amount);
  } catch (const std::exception&) {
    co_return WriteOutcome::unknown;
  }
}

async::Task<std::optional<Date>> pickPaymentDay(ui::BuildContext& context, Timestamp current) {
  ui::DatePickerOptions options{.initial = localDateOf(current),
                                .first = Date{std::chrono::year{2020}, std::chrono::January, std::chrono::day{1}},
                                .last = localToday()};
  const std::optional<Date> picked = co_await ui::showDatePicker(context, options);
  co_return picked;
}
