#pragma once
// The sales hub at "/sales/dashboard": a period bar (nine chips, the last a custom range) above the
// period's headline figures with their change, the revenue or orders trend, what needs attention, the top
// products, the payment mix, the top customers and quick links. The screen keeps the period; the
// dashboard reports a new one through its callback and watches the range provider's member of the query.

#include <functional>
#include <optional>

#include "providers/modules/sales_provider.hpp"
#include "screens/orders/sales_dashboard_data.hpp"
#include "ui/consumer_view.hpp"

struct SalesDashboardProps {
  SalesDashboardQuery query;
  std::function<void(SalesDashboardQuery)> onQueryChanged = {};
};

class SalesDashboard final : public ui::ConsumerStatefulViewOf<SalesDashboardProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  void _pickCustom();
  void _reload();

 private:
  ui::Node periodBar(ui::BuildContext& context, const _DashboardData* shown);
};

// The trend of the period's revenue or, switched, its orders; the mode outlives reloads of the data.
struct _TrendCard {
  _DashboardData data;
};
class _TrendCardState final : public ui::StatefulViewOf<_TrendCard> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  bool showOrders_ = false;
  std::optional<int> tapped_;
};

class SalesScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  void _loadData();
  const SalesDashboardQuery& query() const { return query_; }

 private:
  SalesDashboardQuery query_{.period = "today"};
};
