#pragma once
// The strip across the top of the till while a session is open: the store badge, the register, how long
// the session has run, who sells and the session number on the left; the till's top buttons (table for
// restaurants, hold, orders, scan, devices, close) on the right. What it shows, and whether the buttons
// carry labels, follows the width it gets and the text scale, so the strip never wraps. Only the elapsed
// time pill keeps state: its clock, which redraws the pill alone once a second.

#include <functional>
#include <optional>
#include <string>

#include "async/loop.hpp"
#include "core/utils/date_time.hpp"
#include "ui/controls.hpp"
#include "ui/view.hpp"

// What a bar of a given width shows.
struct SessionBarLayout {
  bool roomy = false;
  bool registerName = false;
  bool elapsed = false;
  bool cashier = false;
  bool sessionNumber = false;
  bool iconOnly = true;
  bool operator==(const SessionBarLayout&) const = default;
};

namespace session_bar {

// The width budget of the bar's row: `width` inside the margins, the display's text scale (kept within 1
// to 3), the compact flag and whether the table button is there.
SessionBarLayout layoutFor(double width, double textScale, bool compact, bool hasTable);
// A session number longer than 16 characters shows its last 10.
std::string shownSessionNumber(const std::string& number);
// "1h 05m" from an hour on, else "07m 42s"; minutes and seconds taken modulo 60, never negative.
std::string elapsedLabel(std::chrono::seconds elapsed);

}  // namespace session_bar

struct PosSessionBar {
  ui::Key key = {};
  Timestamp openedAt = {};
  std::string cashier = "Cashier";
  std::string registerName = "Register";
  std::string sessionNumber = {};
  bool isDark = false;
  bool compact = false;
  std::function<void()> onHold = {};
  std::function<void()> onDashboard = {};
  std::function<void()> onOrders = {};
  std::function<void()> onScan = {};
  std::function<void()> onClose = {};
  std::function<void()> onDevices = {};
  // Restaurants only: "Table", or "T" and the table number.
  std::optional<std::string> tableLabel = {};
  std::function<void()> onTable = {};

  ui::Node build(ui::BuildContext& context) const;
};

struct SessionElapsedPillProps {
  Timestamp openedAt = {};
  bool isDark = false;
};

class SessionElapsedPill final : public ui::StatefulViewOf<SessionElapsedPillProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  std::chrono::seconds duration() const { return _duration; }

 protected:
  void initState() override;
  void didUpdateProps(const SessionElapsedPillProps& old) override;
  void dispose() override;

 private:
  void measure();
  std::chrono::seconds _duration{0};
  async::ScopedTimer _timer;
};
