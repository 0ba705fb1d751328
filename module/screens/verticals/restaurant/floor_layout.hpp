#pragma once
// Where each dining table stands on the floor plan: the area it belongs to, the order of the areas, and
// its cell in the area's grid. A grid is counted from the top left and is at most 12 columns wide; a table
// takes one cell, or two side by side when it seats seven or more. A stored position is kept wherever it
// is still free; every other table goes to the first free slot, reading the grid row by row.
//
//   RoomLayout layout = layoutRoom(tablesOfArea, columns);
//   auto [cols, rows] = roomSize(tablesOfArea, layout, columns);

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/models/restaurant/restaurant_floor.hpp"

inline constexpr const char* kMainFloor = "Main floor";
inline constexpr int kFloorMostColumns = 12;

struct FloorCell {
  std::int64_t col = 0;
  std::int64_t row = 0;
  bool operator==(const FloorCell&) const = default;
  // "(3, 0)"
  std::string toString() const;
};

template <>
struct std::hash<FloorCell> {
  std::size_t operator()(const FloorCell& cell) const noexcept {
    return std::hash<std::int64_t>{}(cell.col) * 1000003u ^ std::hash<std::int64_t>{}(cell.row);
  }
};

// Table id → its leftmost cell, in the order the tables were placed.
class RoomLayout {
 public:
  // Sets the table's cell; a table already placed keeps its place in the order.
  void put(std::int64_t tableId, FloorCell cell);
  const FloorCell* find(std::int64_t tableId) const;
  const std::vector<std::pair<std::int64_t, FloorCell>>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<std::pair<std::int64_t, FloorCell>> entries_;
  std::unordered_map<std::int64_t, std::size_t> index_;
};

// 2 when the table seats more than 6, else 1.
int floorTableWidth(const DiningTable& table);
// The column count clamped to 1 … 12.
int floorColumns(int columns);

// The trimmed section, or "Main floor" when that is empty.
std::string areaOf(const DiningTable& table);
// Whether the table is drawn in `area`: its area and the name alike, ignoring letter case.
bool inArea(const DiningTable& table, const std::string& area);
// The configured areas first (trimmed, blanks left out), then the areas only tables name, in the order of
// the first table naming each; names differing only in letter case once, as first met.
std::vector<std::string> orderedAreas(const std::vector<std::string>& diningAreas, const std::vector<DiningTable>& tables);

// A cell for every table; when two claim the same cells, the earlier in the list keeps them.
RoomLayout layoutRoom(const std::vector<DiningTable>& tables, int columns);
// The room after `moved` (also the last of `tables`) is put on `target` (clamped to the 12-column grid,
// whoever stood there) or, without one, on the first slot the others leave free; tables it displaced go to
// the first free slots after it. The entries come in placing order.
RoomLayout placeInRoom(const std::vector<DiningTable>& tables, const DiningTable& moved, std::optional<FloorCell> target, int columns);
// (columns, rows) the laid-out tables reach, at least (columns, 1); tables without a cell are skipped.
std::pair<std::int64_t, std::int64_t> roomSize(const std::vector<DiningTable>& tables, const RoomLayout& layout, int columns);
