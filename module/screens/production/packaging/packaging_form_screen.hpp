#pragma once
// The packaging form at "/warehouse/packaging/new": the bulk product and the warehouse it is taken from,
// the products made from it with how many and how much each contains, where they go, the waste, and a
// preview of the stock change. It saves only when nothing is wrong, through the repository (online, or
// recorded on the device when the server is out of reach), and closes with true after a save.
//
// One save keeps one client key over its attempts: pressing save again after a failure sends the same key
// while the request is the same, so a run the server took without answering is not made twice.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/warehouse/packaging_run.hpp"
#include "screens/production/packaging/packaging_form_model.hpp"
#include "ui/consumer_view.hpp"
#include "ui/pickers.hpp"

class PackagingFormScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  const PackagingFormModel& model() const { return form_; }

  std::optional<std::int64_t> _defaultWarehouseId() const;
  std::optional<std::int64_t> _packUnitId() const;

 private:
  void _setSourceWarehouse(std::optional<std::int64_t> id);
  void _setTargetWarehouse(std::optional<std::int64_t> id, bool keepLines = false);
  void _setBulk(std::optional<Product> product);
  void _prefillLines();
  async::Task<void> _newProduct(PackagingLineDraft* line);
  async::Task<void> _save();
  async::Task<void> loadSource(std::int64_t id);
  async::Task<void> loadTarget(std::int64_t id);

  ui::Node whatSection(ui::BuildContext& context);
  ui::Node madeSection(ui::BuildContext& context);
  ui::Node lineEditor(ui::BuildContext& context, PackagingLineDraft& line, std::size_t index);
  ui::Node checkSection(ui::BuildContext& context);
  ui::Node bottomBar(ui::BuildContext& context);
  std::vector<ui::DropdownOption> warehouseOptions() const;

  PackagingFormModel form_;
  // The run's key, tied to the request it was taken for: the body's client key, and the header's after it.
  WriteKey runKey_{[] { return newPackagingClientKey(); }};
};
