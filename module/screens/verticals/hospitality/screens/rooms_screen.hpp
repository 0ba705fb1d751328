#pragma once
// Housekeeping at "/verticals/hospitality/rooms": every room as a tile with its status and who is in it or
// arrives next, chips by status and occupancy (counted over all rooms), a search, and a sheet per room to set
// its status (also offline), change the room or open the occupant's stay.

#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "async/task.hpp"
#include "data/models/hospitality/hospitality.hpp"
#include "screens/verticals/hospitality/hospitality_shared.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

// The columns of the tile grid for the list's width: less both side margins, 210 a column, 2 to 8.
int roomsGridColumns(double width, double sideMargin);

// The filter: none (every room), "occupied", or a room status.
bool roomPassesFilter(const RoomInfo& room, const std::optional<std::string>& filter);

// The third line of a room's tile, as of `today`.
enum class RoomTileTone { outOfOrder, leaving, staying, free, arriving };
struct RoomTileLine {
  std::string text = {};
  RoomTileTone tone = RoomTileTone::free;
  bool operator==(const RoomTileLine&) const = default;
};
RoomTileLine roomTileLine(const RoomInfo& room, Date today);

class RoomsScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // The status change once chosen (and, for "out_of_order", its problem given): the write, its success
  // snack bar and, when it answered, the hotel's lists reloaded. A failure is shown in a snack bar, or given
  // back `inDialog` for the dialog that sent it to say.
  static async::Task<DeskSent<RoomInfo>> _changeStatus(DeskPage page, RoomInfo room, std::string status,
                                                       std::optional<std::string> notes, bool inDialog);

 private:
  ui::Node body(ui::BuildContext& context, bool mayEdit);
  void refresh();
  void addRoom();
  void setStatus(const RoomInfo& room, bool mayEdit);

  std::optional<std::string> filter_;
  bool changing_ = false;  // a status change runs: taps on tiles wait for it
};

// One room of the grid.
struct RoomTile {
  ui::Key key = {};
  RoomInfo room = {};
  std::function<void()> onTap = {};
  ui::Node build(ui::BuildContext& context) const;
};
