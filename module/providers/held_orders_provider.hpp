#pragma once
// The held carts the till, the held-orders screen, the close guard and the dashboard share:
// `HeldOrdersState` held by `HeldOrdersNotifier` (`heldOrdersProvider`, replaced on every business
// switch and sign-out, loading nothing when made). Every failure is stored as `error`; none throws.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/pos_session/held_order.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "providers/auth_provider.hpp"
#include "providers/last_write.hpp"
#include "providers/registers_provider.hpp"
#include "providers/safe_state_notifier.hpp"
#include "state/provider.hpp"

struct HeldOrdersState {
  std::vector<HeldOrder> heldOrders;
  bool isLoading = false;
  std::optional<std::string> error;

  struct Change {
    std::optional<std::vector<HeldOrder>> heldOrders = std::nullopt;
    std::optional<bool> isLoading = std::nullopt;
    std::optional<std::string> error = std::nullopt;
    bool clearError = false;
  };
  HeldOrdersState copyWith(Change change) const;
  bool operator==(const HeldOrdersState&) const = default;
};

class HeldOrdersNotifier : public SafeStateNotifier<HeldOrdersState> {
 public:
  explicit HeldOrdersNotifier(std::shared_ptr<POSSessionRepository> repository)
      : SafeStateNotifier(HeldOrdersState{}), repository_(std::move(repository)) {}

  // The held carts of one session, or of every session; the last load to finish wins.
  async::Task<void> loadHeldOrders(std::optional<std::int64_t> sessionId);
  async::Task<void> loadAllHeldOrders() { return loadHeldOrders(std::nullopt); }
  // Parks a cart under the hold's key: the same cart held again after an answer that never came goes
  // under the first attempt's key, so the server keeps one held order; another cart waits until the list,
  // read again, has been looked at.
  async::Task<std::optional<HeldOrder>> createHeldOrder(nlohmann::json cartData, std::string label,
                                                        std::int64_t sessionId, double cartTotal);
  async::Task<std::optional<HeldOrder>> resumeHeldOrder(std::int64_t heldOrderId);
  async::Task<void> abandonHeldOrder(std::int64_t heldOrderId);
  // The last hold's, resume's or abandon's failure, which the list's loads leave alone.
  const LastWrite& lastWrite() const { return lastWrite_; }

 private:
  void change(HeldOrdersState::Change change) { setState(state().copyWith(std::move(change))); }
  void dropHeldOrder(std::int64_t heldOrderId);

  std::shared_ptr<POSSessionRepository> repository_;
  LastWrite lastWrite_;
  // "held_order_" and the clock in microseconds (the form a hold queued offline is kept under too), one
  // higher than the last where the clock has not moved on.
  static std::string nextHoldKey();
  WriteKey holdKey_{&HeldOrdersNotifier::nextHoldKey};
};

inline const state::StateNotifierProvider heldOrdersProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      return std::make_shared<HeldOrdersNotifier>(ref.read(posSessionRepositoryProvider));
    },
    {.name = "heldOrders"}};
