#pragma once
// The carts parked with the till's hold action at "/pos/session/held-orders": the held carts of the
// cashier's current session ("This till") or of every session ("All sessions", with "?scope=all"). A cart
// is resumed into the till's cart (after asking when the till's cart is not empty) or abandoned.

#include <cstdint>
#include <string>

#include "async/stream.hpp"
#include "async/task.hpp"
#include "data/models/pos_session/held_order.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"

struct HeldOrdersScreenProps {
  bool allSessions = false;
};

class HeldOrdersScreen final : public ui::ConsumerStatefulViewOf<HeldOrdersScreenProps> {
 public:
  enum class Scope { thisTill, allSessions };

  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  Scope scope() const { return scope_; }
  async::Task<void> _load();
  void _setScope(Scope scope);
  async::Task<void> _resumeOrder(HeldOrder order);
  async::Task<void> _abandonOrder(std::int64_t id);
  static std::string _formatDuration(std::int64_t minutes);

 private:
  ui::Node row(ui::BuildContext& context, const HeldOrder& order, std::size_t position);

  Scope scope_ = Scope::thisTill;
  ServerReturnReload serverReturn_;
  bool resuming_ = false;
};
