#pragma once
// The business's cash sessions page by page at "/pos/session/history": each session's times, register,
// orders and takings with its variance, the way to its orders and Z report, and for managers the
// approval of a close that waits ("closing", with the server's cash reconciliation) and the force close
// of a session left open or paused.

#include <chrono>
#include <optional>
#include <string>

#include "async/stream.hpp"
#include "async/task.hpp"
#include "data/models/pos_session/pos_session.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"

class SessionsNotifier;

class SessionsHistoryScreen final : public ui::ConsumerStatefulView {
 public:
  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  // "59m", "1h 1m", "2h 0m".
  static std::string _formatDuration(std::chrono::seconds duration);
  // Whether the absolute variance exceeds one cent.
  static bool varianceShown(const std::optional<double>& variance);

  async::Task<void> _forceCloseSession(POSSession session);
  async::Task<void> _approveClose(POSSession session);

 private:
  // After a manager's action whose outcome is unknown ("it may have been recorded") or that was refused as a
  // conflict (the session moved on meanwhile), the list is read again.
  void _reloadIfStale(SessionsNotifier& notifier);
  ui::Node sessionRow(ui::BuildContext& context, const POSSession& session, bool mayApprove, bool mayForceClose);

  ServerReturnReload serverReturn_;
};
