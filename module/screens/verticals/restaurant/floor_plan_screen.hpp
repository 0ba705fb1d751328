#pragma once
// The restaurant's floor: every dining table drawn on the grid of its area in the colour of its status,
// with its current order or next booking under it. Tapping a table opens its actions; users who may
// change tables can arrange them, dragging a table onto a cell or onto another area. A move shows at once
// and goes to the server in one arrange call; a refused call puts the tables back. The screen also adds
// tables and areas and prints the tables' ordering QR codes.
//
//   ui::view<FloorPlanScreen>(FloorPlanScreenProps{})

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "screens/verticals/restaurant/floor_panels.hpp"
#include "screens/verticals/restaurant/floor_rules.hpp"
#include "ui/consumer_view.hpp"

struct FloorPlanScreenProps {
  bool operator==(const FloorPlanScreenProps&) const = default;
};

class FloorPlanScreen final : public ui::ConsumerStatefulViewOf<FloorPlanScreenProps> {
 public:
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  std::vector<DiningTable> _withMoves(const std::vector<DiningTable>& tables) const { return withMoves(tables, pending_); }
  // Moves `table` to `area` (onto `target`, or wherever there is room) at once and sends the room.
  async::Task<void> _put(std::vector<DiningTable> tables, DiningTable table, std::string area, std::optional<FloorCell> target);
  async::Task<void> _newArea();
  async::Task<void> _refresh();

  const PendingMoves& pendingMoves() const { return pending_; }
  int columns() const { return columns_; }

 private:
  FloorHost host();
  ui::Node bar(const std::vector<DiningTable>& shown, const std::vector<std::string>& areas, const std::optional<std::string>& chosen,
               bool canEdit);
  ui::Node rooms(ui::BuildContext& context, const std::vector<DiningTable>& shown, const std::vector<DiningTable>& drawn,
                 const std::vector<std::string>& areas, const std::optional<std::string>& chosen);
  ui::Node room(const std::string& area, const std::vector<DiningTable>& shown, const std::vector<DiningTable>& drawn);
  ui::Node card(const DiningTable& table, double width, double height);
  void openForm();

  std::optional<std::string> chosen_;
  std::optional<std::string> chosenShown_;  // the chosen area while it is among the areas drawn
  bool arranging_ = false;
  PendingMoves pending_;
  int inFlight_ = 0;
  int columns_ = 6;
  std::optional<std::int64_t> dragging_;
  std::vector<DiningTable> tables_;  // the server's list as last built
  std::map<std::int64_t, TableReservation> bookings_;
  CheckOpener opener_{[this] { setState(); }};
  state::ProviderSubscription tablesHeard_;
  // The key of a new area, kept past its dialog: entered again after a lost answer it is one area.
  std::shared_ptr<WriteKey> areaKey_ = std::make_shared<WriteKey>("dining-area");
};
