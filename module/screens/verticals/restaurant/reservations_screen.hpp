#pragma once
// The restaurant's table bookings by stage (upcoming, seated, done, all): each card confirms, seats (which
// opens a check and goes to it) or cancels its booking, and a form captures a new booking for a table and
// a time.
//
//   ui::view<ReservationsScreen>(ReservationsScreenProps{})

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "async/task.hpp"
#include "data/models/restaurant/table_reservation.hpp"
#include "state/container.hpp"
#include "ui/consumer_view.hpp"

struct ReservationsScreenProps {
  bool operator==(const ReservationsScreenProps&) const = default;
};

class ReservationsScreen final : public ui::ConsumerStatefulViewOf<ReservationsScreenProps> {
 public:
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  // "confirm", "seat" or "cancel" of one booking, unless an action of that booking runs already.
  async::Task<void> _act(TableReservation booking, std::string action);
  async::Task<void> _refresh();
  async::Task<void> _openCreateForm();

  const std::string& filterKey() const { return filter_; }

 private:
  ui::Node card(const TableReservation& booking, double width);

  std::string filter_ = "active";
  std::set<std::int64_t> busy_;
  state::ProviderSubscription bookingsHeard_;
  // The business the bookings last loaded for (0 without one): another business's bookings are not shown.
  std::optional<std::int64_t> bookingsOf_;
};
