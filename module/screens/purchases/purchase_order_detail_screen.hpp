#pragma once
// One purchase order at "/purchases/orders/:id": its approval workflow, the life-cycle actions its status
// offers (only to a user who may change orders; approval needs the server), and the Details, Receipts and
// Invoices tabs; the app bar opens the order's PDF and the editor, and refreshes. A second press on an
// action while it runs does nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "ui/consumer_view.hpp"

struct PurchaseOrderDetailProps {
  std::int64_t orderId = 0;
};

class PurchaseOrderDetailScreen final : public ui::ConsumerStatefulViewOf<PurchaseOrderDetailProps> {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  void refreshData();
  // "submit", "approve", "send", "confirm", "reject" or "receive".
  async::Task<void> runAction(std::string action);
  int selectedTab() const { return selectedTab_; }
  bool acting() const { return acting_; }

 private:
  async::Task<void> notifierAction(std::string action);
  async::Task<void> confirmOrder();
  async::Task<void> rejectOrder();
  // A decision on the order through its dialog, made with the order's answer key: one that went through, or
  // whose outcome is not known, reads the order again and reloads the page; `done` is said after it went through.
  using DecisionDialog = std::function<async::Task<std::optional<bool>>(std::shared_ptr<WriteKey> answers)>;
  async::Task<void> decide(DecisionDialog dialog, std::string done);
  // The server's copy of the order read into the device's before the page reloads.
  // Reads the order again from the server; false when it could not be read (the page shows the device's copy).
  async::Task<bool> settleOrder();
  void goBack();
  ui::Node actionBar(ui::BuildContext& context, const std::vector<std::string>& actions);

  int selectedTab_ = 0;
  bool acting_ = false;
  // The key of the order's answer (confirmed or rejected), kept by the page across its dialogs: the same
  // answer given again after a lost one goes under its key, another waits until the reloaded order shows it.
  std::shared_ptr<WriteKey> answers_ = std::make_shared<WriteKey>();
  // The keys of the order's state actions (submit, approve, send): pressed again after a lost answer, one
  // goes under the key of its first press.
  DecisionKeys decisions_ = PurchasesRepository::decisionKeys("purchase_order");
};
