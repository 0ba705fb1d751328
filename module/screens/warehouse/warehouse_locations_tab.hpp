#pragma once
// The storage locations of a warehouse (zones, aisles, shelves, bins, floor areas, each perhaps inside
// another) as cards, and for a user who may manage warehouses the form sheet that adds and edits them and
// the deletion with its question. Writes need the server; nothing is queued.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/warehouse/warehouse.hpp"
#include "state/async_value.hpp"
#include "ui/consumer_view.hpp"

// One location record as the tab reads it.
struct WarehouseLocation {
  std::int64_t id = 0;
  std::optional<std::int64_t> parentId = {};
  std::string name = {};
  std::string code = {};
  std::string barcode = {};
  std::string locationType = "bin";
  std::optional<double> maxCapacity = {};
  bool isActive = true;
  std::string notes = {};
  std::string path = {};

  static WarehouseLocation fromJson(const nlohmann::json& json);
  // Name, code, barcode, type and path (the name when there is none), lower-cased, joined by blanks.
  std::string searchText() const;
  // The path, or the name when the path is empty.
  const std::string& shownPath() const { return path.empty() ? name : path; }
};

// A flag that may come as a truth value, a number or a text ("true", "1", "yes" / "false", "0", "no",
// trimmed, any case); anything else, or none, gives `fallback`.
bool readLocationFlag(const nlohmann::json* value, bool fallback = true);

// The label of a location type; an unknown value is its own label.
std::string locationTypeLabel(const std::string& type);

// The locations a location may be placed under: all of them for a new one (`edited` none); for an edited
// one every location but itself and those below it, so that no location becomes its own ancestor.
std::vector<WarehouseLocation> parentChoices(const std::vector<WarehouseLocation>& locations,
                                             std::optional<std::int64_t> edited);

struct WarehouseLocationsTabProps {
  Warehouse warehouse;
  state::AsyncValue<std::vector<nlohmann::json>> locations;
  bool manage = false;
  std::function<void()> onRefresh = {};
};

class WarehouseLocationsTab final : public ui::ConsumerStatefulViewOf<WarehouseLocationsTabProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> _openLocationForm(std::vector<WarehouseLocation> locations, std::optional<WarehouseLocation> location);
  async::Task<void> _deleteLocation(WarehouseLocation location);
  void _reload();
  // After a write whose outcome is unknown: the server's locations into the device's copy, then shown.
  async::Task<void> _readBack();
};
