#pragma once
// Changes one product's stock in one warehouse: add to it, remove from it or set it to a counted total,
// with a reason and an optional note, through the warehouse repository's one adjustment write (posted, or
// queued and applied on the device when the server is out of reach). A reason that needs approval opens
// the workflow the server started for it. Closes with true after a save, so that its opener reloads.

#include <cstdint>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/catalogue/product.hpp"
#include "screens/products/stock_adjustment_rules.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

struct StockAdjustmentProps {
  std::int64_t productId = 0;
};

class StockAdjustmentScreen final : public ui::ConsumerStatefulViewOf<StockAdjustmentProps> {
 public:
  StockAdjustmentScreen();
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node body(ui::BuildContext& context, const Product& product);
  ui::Node typeSelector();
  void selectDefaultsIfNeeded(const std::vector<AdjustmentWarehouseChoice>& warehouses,
                              const std::vector<nlohmann::json>& fitting);
  async::Task<void> loadWarehouseStock(Product product);
  async::Task<void> quickCreateReason();
  async::Task<void> save(Product product);
  void snack(const std::string& message, ui::Color colour);
  void leave(std::int64_t productId);

  ui::TextController quantity_;
  ui::TextController note_;
  AdjustmentType type_ = AdjustmentType::add;
  std::optional<std::int64_t> warehouseId_;
  std::optional<std::int64_t> reasonId_;
  bool saving_ = false;
  std::optional<std::string> error_;
  // One adjustment, one key: submitted again after an answer that never came, the same adjustment goes
  // under it.
  WriteKey createKey_;
  std::optional<double> warehouseStock_;
  std::optional<std::int64_t> stockWarehouse_;
  bool stockReadStarted_ = false;
  bool defaultsPosted_ = false;
};
