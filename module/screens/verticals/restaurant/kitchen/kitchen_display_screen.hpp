#pragma once
// The ticket display the kitchen (or, in bar mode, the bar) keeps open: the open tickets as cards, oldest
// first, by station and by queue, each with its dishes, its age and how much of it is done. Cooks start a
// ticket, tick dishes off, mark it all ready and then picked up; in kitchen mode they also set a
// preparation time with a note for the front. The tickets reload every 10 seconds; between reloads a
// 1-second clock repaints only the ages and the preparation timers (and a card whose colour its age
// changes). In kitchen mode a new ticket at the station shown plays the kitchen alert once.
//
//   ui::view<KitchenDisplayScreen>(KitchenDisplayScreenProps{.isBar = false})

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/loop.hpp"
#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "screens/verticals/restaurant/shared/restaurant_alerts.hpp"
#include "state/container.hpp"
#include "ui/consumer_view.hpp"

// The display's clock: the time the tickets last arrived, and the listeners the 1-second tick repaints.
class KitchenClock {
 public:
  using Listener = std::function<void()>;
  int add(Listener listener);
  void remove(int id);
  // Calls every listener once.
  void tick();
  void setArrival(Timestamp at) { arrival_ = at; }
  // Whole seconds from the last arrival to now.
  std::int64_t sinceArrival() const;

 private:
  Timestamp arrival_ = {};
  int next_ = 0;
  std::map<int, Listener> listeners_;
};

// What the preparation time dialog answers: the reminder switch, the minutes (none to clear) and the note.
struct KitchenPrepAnswer {
  bool autoAlert = false;
  std::optional<int> minutes = std::nullopt;
  std::string note = {};
};

struct KitchenDisplayScreenProps {
  bool isBar = false;
};

class KitchenDisplayScreen final : public ui::ConsumerStatefulViewOf<KitchenDisplayScreenProps> {
 public:
  static constexpr auto kReloadEvery = std::chrono::seconds(10);
  static constexpr auto kClockEvery = std::chrono::seconds(1);

  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  // Runs one ticket's action unless one of that ticket runs already; reloads the tickets after it.
  async::Task<void> _act(std::int64_t ticketId, std::function<async::Task<void>()> action);
  // `_act` for a dialog that stays open until the action went through: none once done, else the failure for the
  // dialog to say (empty while another action of the ticket runs).
  async::Task<std::optional<std::string>> _actInDialog(std::int64_t ticketId, std::function<async::Task<void>()> action);
  // Reloads the tickets unless a refresh runs.
  async::Task<void> _refresh();
  // Opens the preparation time dialog of a ticket, which sets the time chosen while it stays open.
  async::Task<void> _adjustPrep(nlohmann::json ticket);

  const std::string& queue() const { return queue_; }
  const std::set<std::int64_t>& busyTickets() const { return busy_; }

 private:
  bool isBar() const { return props().isBar; }
  // The alert's key for what is shown now; none without a business (or in bar mode).
  std::optional<std::string> currentAlertKey();
  void heard(const std::vector<nlohmann::json>& tickets);
  ui::Node stationChips(ui::BuildContext& context);
  ui::Node queueChips(const std::vector<nlohmann::json>& tickets);
  ui::Node ticketGrid(ui::BuildContext& context, const std::vector<nlohmann::json>& tickets);

  async::ScopedTimer reload_;
  async::ScopedTimer clockTimer_;
  std::shared_ptr<KitchenClock> clock_ = std::make_shared<KitchenClock>();
  RestaurantAlertBatch alerts_;
  std::set<std::int64_t> busy_;
  bool refreshing_ = false;
  std::string queue_ = "all";
  state::ProviderSubscription ticketsHeard_;
  // The business and station of the list last loaded, and the station last drawn with.
  std::optional<std::string> loadedKey_;
  std::optional<std::int64_t> drawnStation_;
};
