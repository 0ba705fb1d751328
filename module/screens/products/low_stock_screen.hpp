#pragma once
// "Low Stock Alerts" at "/products/low-stock": the warehouse stock lines at or below their low-stock level
// from the low-stock report (`lowStockReportProvider`), one card per line, most urgent first, with counts,
// a search and a filter, and links to the product, its form and its stock adjustment.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "async/task.hpp"
#include "screens/products/low_stock_rules.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

class LowStockScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  LowStockFilter filter() const { return filter_; }
  const std::string& searchText() const { return searchText_; }
  async::Task<void> _refresh();
  void _clearFilters();
  void _goBack();

 private:
  ui::Node _buildAppBar(ui::BuildContext& context);
  ui::Node _buildBody(ui::BuildContext& context, const std::vector<nlohmann::json>& rows);
  ui::Node _buildErrorWidget(ui::BuildContext& context, const std::string& error);
  ui::Node card(ui::BuildContext& context, const LowStockEntry& entry, bool mayEdit, bool mayAdjust);
  void open(const std::string& location);

  LowStockFilter filter_ = LowStockFilter::all;
  std::string searchText_;
  ui::TextController search_;
};
