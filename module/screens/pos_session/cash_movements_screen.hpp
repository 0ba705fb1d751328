#pragma once
// The drawer cash log at "/pos/session/cash-movements": the cashier records cash put into or taken out
// of the drawer during the open session and sees the session's entries with their approval state and
// approved totals; a manager browses the entries of every register and session page by page.

#include <cstdint>
#include <optional>
#include <string>

#include "async/coordination.hpp"
#include "async/stream.hpp"
#include "async/task.hpp"
#include "data/models/pos_session/cash_movement.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"

class CashMovementsScreen final : public ui::ConsumerStatefulView {
 public:
  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  // An error's text as the user sees it: without a leading "Exception:" or "Error:", and a fixed
  // sentence for an empty or unknown error.
  static std::string _friendlyError(const std::string& text);
  // The status line of a row.
  static std::string statusLine(const CashMovement& movement);

  async::Task<void> _showAddMovement(std::string kind);

 private:
  std::optional<std::int64_t> currentSessionId();
  void loadCurrent(bool silent);
  void reloadHistoryPage();
  ui::Node movementRow(ui::BuildContext& context, const CashMovement& movement, bool allSessions);

  bool currentSessionOnly_ = false;
  int page_ = 1;
  std::optional<std::int64_t> loadedSessionId_;
  async::Subscription changes_;
  ServerReturnReload serverReturn_;
  async::Debouncer merge_{std::chrono::milliseconds(250)};
};
