#pragma once
// The restaurant's home: today's occupied tables, active kitchen tickets, bookings that need attention and
// sales (in total and by dine-in and takeaway), the next bookings, the sales of the last days and today's
// orders by hour, with shortcuts into the other sections.
//
//   ui::view<RestaurantDashboardScreen>(RestaurantDashboardScreenProps{})

#include "async/task.hpp"
#include "ui/consumer_view.hpp"

struct RestaurantDashboardScreenProps {
  bool operator==(const RestaurantDashboardScreenProps&) const = default;
};

class RestaurantDashboardScreen final : public ui::ConsumerStatefulViewOf<RestaurantDashboardScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
  // Reloads the dashboard, the tables, the kitchen orders and the bookings; waits for the dashboard.
  async::Task<void> refresh();
};
