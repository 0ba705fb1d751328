#pragma once
// The front of house's overview: every dining table as a tile with the open check seated at it, the open
// orders without a table (takeaways, and tabs while the bar module is off), seating a free table, opening
// a takeaway, and the way into any open check. It reloads every 20 seconds and plays the front alert when
// the kitchen reports food ready, or a preparation reminder, on an open check.
//
//   ui::view<ServiceScreen>(ServiceScreenProps{})

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "async/loop.hpp"
#include "async/task.hpp"
#include "screens/verticals/restaurant/restaurant_seating.hpp"
#include "screens/verticals/restaurant/shared/restaurant_alerts.hpp"
#include "state/container.hpp"
#include "ui/consumer_view.hpp"

struct ServiceScreenProps {
  bool operator==(const ServiceScreenProps&) const = default;
};

class ServiceScreen final : public ui::ConsumerStatefulViewOf<ServiceScreenProps> {
 public:
  static constexpr auto kReloadEvery = std::chrono::seconds(20);

  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  // Asks for the guest and opens a takeaway check for them.
  async::Task<void> _newTakeaway();
  // Reloads the open checks and the tables and waits for both; failures are the body's to show.
  async::Task<void> _refresh();

  bool busy() const { return opener_.opening(); }

 private:
  void heard(const std::vector<ServiceCheck>& checks);
  ui::Node content(ui::BuildContext& context, const std::vector<DiningTable>& tables, const std::vector<ServiceCheck>& checks);

  async::ScopedTimer reload_;
  RestaurantAlertBatch alerts_;
  CheckOpener opener_{[this] { setState(); }};
  state::ProviderSubscription checksHeard_;
  state::ProviderSubscription tablesHeard_;
  // The business each list last loaded for (0 without one): another business's lists are not shown.
  std::optional<std::int64_t> checksOf_;
  std::optional<std::int64_t> tablesOf_;
};
