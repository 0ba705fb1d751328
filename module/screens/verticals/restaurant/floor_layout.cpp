/*
 * Assigns grid cells to the dining tables of one room and sorts tables into named areas.
 * `FloorGrid` records the taken cells during one layout, while `RoomLayout` holds the result in
 * placing order. Both layout functions first settle the tables that have a claim to a cell and
 * then fill gaps with the rest, since a table placed too early could take a cell another one is
 * entitled to. `placeInRoom` builds on `layoutRoom` to learn where the other tables stand, and
 * `roomSize` measures a finished layout.
 */
#include "screens/verticals/restaurant/floor_layout.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/utils/text.hpp"

namespace {

// The cells taken in the room being laid out.
class FloorGrid {
 public:
  // Looks only at taken cells, not at the room's bounds; the column limit is applied by
  // `firstFree`.
  bool free(FloorCell cell, int width) const {
    for (int k = 0; k < width; ++k) {
      if (taken_.contains(FloorCell{cell.col + k, cell.row})) return false;
    }
    return true;
  }
  void take(FloorCell cell, int width) {
    for (int k = 0; k < width; ++k) taken_.insert(FloorCell{cell.col + k, cell.row});
  }
  // Rows have no end, so a slot is always found.
  FloorCell firstFree(int width, int limit) const {
    for (std::int64_t row = 0;; ++row) {
      // The last start column leaves space for the whole table: with limit 4 and width 2 it is 2.
      // The limit must be at least the width, or this loop never runs and the search over the rows
      // never ends.
      for (std::int64_t col = 0; col <= limit - width; ++col) {
        if (free(FloorCell{col, row}, width)) return FloorCell{col, row};
      }
    }
  }

 private:
  std::unordered_set<FloorCell> taken_;
};

FloorCell placeFirstFree(FloorGrid& grid, int width, int columns) {
  // Widens a one-column room to 2 for a wide table, which is what lets the search end.
  const FloorCell cell = grid.firstFree(width, std::max(columns, width));
  grid.take(cell, width);
  return cell;
}

}  // namespace

std::string FloorCell::toString() const { return "(" + std::to_string(col) + ", " + std::to_string(row) + ")"; }

void RoomLayout::put(std::int64_t tableId, FloorCell cell) {
  // `index_` holds positions in `entries_`. Entries are never removed or reordered, so those
  // positions stay valid.
  if (const auto found = index_.find(tableId); found != index_.end()) {
    entries_[found->second].second = cell;
    return;
  }
  index_.emplace(tableId, entries_.size());
  entries_.emplace_back(tableId, cell);
}

const FloorCell* RoomLayout::find(std::int64_t tableId) const {
  const auto found = index_.find(tableId);
  // The pointer leads into the entries' vector, so a later `put` of a new table may invalidate it.
  return found == index_.end() ? nullptr : &entries_[found->second].second;
}

int floorTableWidth(const DiningTable& table) { return table.capacity > 6 ? 2 : 1; }

int floorColumns(int columns) { return std::clamp(columns, 1, kFloorMostColumns); }

std::string areaOf(const DiningTable& table) {
  std::string area = trimText(table.section);
  return area.empty() ? std::string(kMainFloor) : area;
}

bool inArea(const DiningTable& table, const std::string& area) { return equalsIgnoringCase(areaOf(table), area); }

std::vector<std::string> orderedAreas(const std::vector<std::string>& diningAreas, const std::vector<DiningTable>& tables) {
  std::vector<std::string> areas;
  std::unordered_set<std::string> seen;
  auto add = [&](std::string name) {
    // Compared in lower case but stored as first met: a configured "Patio" and a table's "patio"
    // give one area, "Patio".
    if (seen.insert(lowerText(name)).second) areas.push_back(std::move(name));
  };
  for (const std::string& name : diningAreas) {
    std::string trimmed = trimText(name);
    if (!trimmed.empty()) add(std::move(trimmed));
  }
  for (const DiningTable& table : tables) add(areaOf(table));
  return areas;
}

RoomLayout layoutRoom(const std::vector<DiningTable>& tables, int columns) {
  columns = floorColumns(columns);
  FloorGrid grid;
  RoomLayout layout;
  std::vector<const DiningTable*> toPlace;
  // Stored positions are settled for the whole list before any other table is placed. A table
  // missing either its column or its row counts as having no position.
  for (const DiningTable& table : tables) {
    if (!table.layoutCol || !table.layoutRow) {
      toPlace.push_back(&table);
      continue;
    }
    // Stored positions are kept even beyond the column count: the room grows instead.
    const FloorCell stored{*table.layoutCol, *table.layoutRow};
    const int width = floorTableWidth(table);
    // A wide table at (2, 0) also holds (3, 0), so a later table stored at (3, 0) joins those
    // still to be placed.
    if (!grid.free(stored, width)) {
      toPlace.push_back(&table);
      continue;
    }
    grid.take(stored, width);
    layout.put(table.id, stored);
  }
  for (const DiningTable* table : toPlace) layout.put(table->id, placeFirstFree(grid, floorTableWidth(*table), columns));
  return layout;
}

RoomLayout placeInRoom(const std::vector<DiningTable>& tables, const DiningTable& moved, std::optional<FloorCell> target, int columns) {
  columns = floorColumns(columns);
  std::vector<DiningTable> others;
  for (const DiningTable& table : tables) {
    if (table.id != moved.id) others.push_back(table);
  }
  // Laid out without the moved table, so its old cells count as free and may be filled by a table
  // that has no stored position.
  const RoomLayout standing = layoutRoom(others, columns);
  FloorGrid grid;
  RoomLayout result;
  const int width = floorTableWidth(moved);
  // The target is taken while the grid is still empty, so the moved table wins it from whoever
  // stands there. A wide table dropped on column 11 is put on column 10, so that its second cell
  // is still in the grid.
  if (target) {
    // The bound is the whole 12-column grid, not the room's columns.
    const FloorCell cell{std::clamp<std::int64_t>(target->col, 0, kFloorMostColumns - width), std::max<std::int64_t>(target->row, 0)};
    grid.take(cell, width);
    result.put(moved.id, cell);
  }
  std::vector<const DiningTable*> displaced;
  for (const DiningTable& table : others) {
    const FloorCell* at = standing.find(table.id);
    const int tableWidth = floorTableWidth(table);
    // With A on (0, 0) and B moved there from (1, 0), A fails this test and, in a room of at least
    // two columns, goes to (1, 0), the first free slot.
    if (at && grid.free(*at, tableWidth)) {
      grid.take(*at, tableWidth);
      result.put(table.id, *at);
    } else {
      displaced.push_back(&table);
    }
  }
  // Has to follow the loop: the first free slot is known only once the others have taken their
  // cells.
  if (!target) result.put(moved.id, placeFirstFree(grid, width, columns));
  for (const DiningTable* table : displaced) result.put(table->id, placeFirstFree(grid, floorTableWidth(*table), columns));
  return result;
}

std::pair<std::int64_t, std::int64_t> roomSize(const std::vector<DiningTable>& tables, const RoomLayout& layout, int columns) {
  std::int64_t width = columns;
  std::int64_t height = 1;
  for (const DiningTable& table : tables) {
    const FloorCell* at = layout.find(table.id);
    if (!at) continue;
    // A wide table at column 5 reaches 7 columns, so a room of 6 grows by one.
    width = std::max(width, at->col + floorTableWidth(table));
    height = std::max(height, at->row + 1);
  }
  return {width, height};
}
