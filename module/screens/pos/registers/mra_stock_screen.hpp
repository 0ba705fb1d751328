#pragma once
// "MRA EIS stock" at "/warehouse/mra-eis-stock": the reports of stock events sent to the revenue
// authority (filtered by state, with a manual retry), and two tabs that set the authority's stock (the
// business's fiscal warehouse, and its raw materials) beside the business's own, pointing out amounts that
// differ and codes that match no product.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/fiscal/mra_stock.hpp"
#include "ui/consumer_view.hpp"

class MraStockScreen final : public ui::ConsumerStatefulView {
 public:
  // One stock tab's loaded lines and paging.
  struct StockTab {
    bool rawMaterials = false;
    std::vector<MraStockLine> lines = {};
    std::int64_t page = 0;
    std::int64_t total = 0;
    bool loading = false;
    bool more = true;
    std::optional<std::string> error = {};
    bool started = false;
  };

  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _retry(std::int64_t reportId);
  async::Task<void> _refresh();
  async::Task<void> _load(bool rawMaterials, bool reset);

  // "your business" when the current business has neither a business name nor a name.
  std::string _businessName();

 private:
  ui::Node reportsTab(ui::BuildContext& context);
  ui::Node reportCard(ui::BuildContext& context, const MraStockReport& report);
  ui::Node stockTab(ui::BuildContext& context, StockTab& tab);
  ui::Node lineTile(ui::BuildContext& context, const MraStockLine& line, const std::string& business);
  StockTab& tabOf(bool rawMaterials) { return rawMaterials ? raw_ : inventory_; }

  int tab_ = 0;
  std::string filter_;  // "" for all
  std::set<std::int64_t> retrying_ = {};
  StockTab inventory_{.rawMaterials = false};
  StockTab raw_{.rawMaterials = true};
};
