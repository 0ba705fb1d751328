#pragma once
// The point-of-sale dashboard at "/pos/dashboard": today's figures in the cashier's own view or the
// business-wide one (the server's "sales_scope" answer decides, else the user's rights), the user's
// session and register with the next step (open a session, go to the till, close), the panels, and the
// operational refresh that loads the user's session, the registers and the held carts when the page is
// first shown, after a business switch and when the user asks.

#include <optional>
#include <string>

#include "async/task.hpp"
#include "data/models/pos_session/register.hpp"
#include "ui/consumer_view.hpp"

// "/pos/session/open", with "?registerId=" and the id for a register that has one.
std::string _sessionOpenRoute(const std::optional<Register>& value);
// Trimmed and lower-cased; none gives "".
std::string _sessionMatchToken(const std::optional<std::string>& text);
// Whether the register looks open and its current cashier names the user (by e-mail, else by name).
bool _registerLooksOpenForCurrentUser(const std::optional<Register>& value, const std::string& email,
                                      const std::string& name);
// "12:05 AM", "1:07 PM": the 12-hour clock text of an hour and minute.
std::string liveClockText(int hour, int minute);
// "Tue, Mar 5": the heading's date of a local date.
std::string dashboardDateText(Date date);

class PosDashboard final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // Loads the user's session, the registers and the held carts; with `refreshStats` also reloads every
  // figure of the page. One at a time: a refresh asked for while one runs is dropped.
  async::Task<void> _refreshOperationalData(bool refreshStats = false);
  bool refreshing() const { return _refreshing; }

 protected:
  void initState() override;

 private:
  void _scheduleOperationalRefresh(bool force = false);
  std::optional<std::string> _currentTenantKey();
  bool _canRefreshTenantData();
  void go(const std::string& path);
  void open(const std::string& path);

  bool _refreshing = false;
  bool _refreshScheduled = false;
  std::optional<std::string> _lastRefreshedTenantKey;
};
