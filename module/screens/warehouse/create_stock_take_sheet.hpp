#pragma once
// The sheet in which a new stock take is set up: the warehouse, the kind of count (full, partial with its
// scope, cycle with its plan and optional scope) and notes. "Start Stock Take" creates the take on the
// server and starts it; the started take becomes the current one and the sheet closes with true, so the
// page under it opens the take for counting. A take that was created but failed to start is kept: a
// second press starts that take again instead of creating another.

#include <cstdint>
#include <optional>
#include <memory>
#include <string>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/write_key.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

// What the sheet's choices send; `nextCycleDate` is a local day.
struct StockTakeDraft {
  std::optional<std::int64_t> warehouseId = std::nullopt;
  std::string takeType = "full";
  std::optional<std::int64_t> categoryId = std::nullopt;
  std::optional<std::int64_t> locationId = std::nullopt;
  std::string cycleFrequency = "weekly";
  std::string cyclePriority = "a_items";
  Date nextCycleDate = {};
  std::string notes = {};
};

// The first rule the draft breaks, as its message.
std::optional<std::string> stockTakeValidationMessage(const StockTakeDraft& draft);
// The creation body.
nlohmann::json stockTakeCreationBody(const StockTakeDraft& draft);

// Creates the take under `key` (unless `createdId` already holds one made by an earlier press) and starts
// it; the started take, or what the server answered without an id. A take created here keeps its id in
// `createdId` even when its start fails, so the next call only starts it.
async::Task<nlohmann::json> createAndStartStockTake(std::shared_ptr<WarehouseRepository> repository, nlohmann::json body,
                                                    std::shared_ptr<std::optional<std::int64_t>> createdId, std::string key);

// The location's label ("A1 - Front shelf (Shelf)"), subtitle (path, barcode, capacity) and warehouse.
std::string stockTakeLocationLabel(const nlohmann::json& location);
std::optional<std::string> stockTakeLocationSubtitle(const nlohmann::json& location);
std::optional<std::int64_t> stockTakeLocationWarehouseId(const nlohmann::json& location);

class CreateStockTakeSheet final : public ui::ConsumerStatefulView {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  const StockTakeDraft& draft() const { return draft_; }
  async::Task<void> _createStockTake();
  void _setTakeType(std::string type);

 private:
  ui::Node scopeControls(ui::BuildContext& context, bool partial);
  ui::Node cyclePlanControls(ui::BuildContext& context);
  async::Task<void> pickNextCycleDate();

  StockTakeDraft draft_;
  ui::TextController notes_;
  bool submitting_ = false;
  // A take created by this sheet whose start failed: the next press starts it again.
  std::shared_ptr<std::optional<std::int64_t>> createdId_ = std::make_shared<std::optional<std::int64_t>>();
  // The key of the take's create, tied to the body it was taken for.
  WriteKey createKey_{"stock-take"};
};

// Opens the sheet over the page of `context`; true when a take was created, started and made current.
async::Task<bool> showCreateStockTakeSheet(ui::BuildContext& context);
