#pragma once
// What a supplier answered to an order that was sent: a confirmation (with an optional promised delivery
// day and notes) or a rejection (with a reason). Each dialog only gathers the input and runs the caller's
// operation; it stays open while that runs and shows its failure inside, so the user can try again. A
// tap outside closes neither.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/purchases/purchase_order.hpp"
#include "ui/controls.hpp"
#include "ui/view.hpp"

// The day as "yyyy-MM-dd" (none: no day), the trimmed notes (none when blank). Fails when not recorded.
using ConfirmPurchaseOrder = std::function<async::Task<void>(std::optional<std::string> deliveryDate, std::optional<std::string> notes)>;
// The trimmed reason.
using RejectPurchaseOrder = std::function<async::Task<void>(std::string reason)>;

// The answers of one dialog under the key `answers` holds (made for the dialog): a press of the same answer
// again is a retry under its key, a corrected one after a refusal takes a new key, and another answer after
// an unknown outcome is not sent. After an unknown outcome `readBack` (when given) reads the order again from
// the server while the dialog says that it may have been recorded; the caller reloads the order once the
// dialog closes.
ConfirmPurchaseOrder keyedConfirmation(
    std::shared_ptr<WriteKey> answers, std::int64_t orderId,
    std::function<async::Task<void>(std::optional<std::string> deliveryDate, std::optional<std::string> notes, std::string key)> send,
    std::function<async::Task<void>()> readBack = {});
RejectPurchaseOrder keyedRejection(std::shared_ptr<WriteKey> answers, std::int64_t orderId,
                                   std::function<async::Task<void>(std::string reason, std::string key)> send,
                                   std::function<async::Task<void>()> readBack = {});

// After an answer whose outcome was not known, the order as the server now holds it settles the answer's
// key: still waiting for the supplier's answer (ordered), the answer was not recorded, so another answer
// (or the same one changed) may go under a new key; answered, it was recorded.
void settleAnswerFrom(WriteKey& answers, const PurchaseOrder& order);

// Who answers in the dialog: the business's staff record what the supplier told them; a supplier in its
// portal gives its own answer, in words addressed to it.
enum class OrderAnswerBy { staff, supplier };

// True after the operation succeeded, false on "Cancel", none when closed otherwise.
async::Task<std::optional<bool>> showConfirmPurchaseOrderDialog(ui::BuildContext& context, ConfirmPurchaseOrder confirm,
                                                                OrderAnswerBy by = OrderAnswerBy::staff);
async::Task<std::optional<bool>> showRejectPurchaseOrderDialog(ui::BuildContext& context, RejectPurchaseOrder reject);

// What both dialogs share: the running flag, the failure shown at the top, and the run of the caller's
// operation that closes the dialog with true on success and otherwise keeps it open with the failure.
template <typename P>
class PurchaseAnswerDialogView : public ui::StatefulViewOf<P> {
 protected:
  async::Task<void> runOperation(std::function<async::Task<void>()> operation);

  bool submitting_ = false;
  std::optional<std::string> error_;
};

struct ConfirmPurchaseOrderDialog {
  ConfirmPurchaseOrder confirm = {};
  std::string message = {};
  std::string notesHint = {};
};

class ConfirmPurchaseOrderDialogView final : public PurchaseAnswerDialogView<ConfirmPurchaseOrderDialog> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  async::Task<void> pickDate();
  async::Task<void> submit();

 private:
  ui::TextController notes_;
  std::optional<Date> deliveryDate_;
};

struct RejectPurchaseOrderDialog {
  RejectPurchaseOrder reject = {};
};

class RejectPurchaseOrderDialogView final : public PurchaseAnswerDialogView<RejectPurchaseOrderDialog> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  async::Task<void> submit();

 private:
  ui::TextController reason_;
  bool showErrors_ = false;
};
