#pragma once
// Closing the signed-in cashier's current session at "/pos/session/close": the session's figures and the
// cash the drawer should hold, the counted cash (read with the business's separators) and its variance,
// the closing notes, and the close after the close guard: nothing of the session may wait in the offline
// queues, and carts still parked on it are confirmed first.

#include <cstdint>
#include <optional>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

class SessionCloseScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // The counted cash of the field, or none when it is not a valid amount.
  std::optional<double> _enteredCashCount() const;
  async::Task<void> _closeSession(std::int64_t sessionId, double countedCash);
  bool busy() const { return busy_; }

 private:
  ui::TextController counted_;
  ui::TextController notes_;
  WriteKey closeKey_{"session-close"};
  bool busy_ = false;
};
