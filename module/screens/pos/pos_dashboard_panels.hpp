#pragma once
// The panels of the point-of-sale dashboard and the pieces they are made of: the panel frame and title
// row, the inline notice, small pills and label-over-value facts, the dashboard palette, and the panels of
// the session's orders, the payment mix, the seven-day sales chart, pending work, registers, stock alerts
// and top products. The panels read no providers: the dashboard hands each its data and its actions.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "core/widgets/tones.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/pos/order.hpp"
#include "providers/pos_dashboard_provider.hpp"
#include "providers/registers_provider.hpp"
#include "state/async_value.hpp"
#include "ui/ui.hpp"

// The dashboard's colours: the deeper shades of the shared accents, and four of its own.
namespace dashboard_palette {
inline constexpr ui::Color blue = tones::kDeepBlue;
inline constexpr ui::Color green = tones::kDeepGreen;
inline constexpr ui::Color amber = tones::kDeepAmber;
inline constexpr ui::Color red = tones::kDeepRed;
inline constexpr ui::Color slate = tones::kSlate;
inline constexpr ui::Color teal = ui::Color::rgb(0x0D9488);
inline constexpr ui::Color violet = ui::Color::rgb(0x7C3AED);
inline constexpr ui::Color pink = ui::Color::rgb(0xDB2777);
inline constexpr ui::Color sky = ui::Color::rgb(0x0284C7);
}  // namespace dashboard_palette

// "Just now", "5m ago", "2h 5m ago" or "3d ago": how long before `now` the time `then` was.
std::string dashboardTimeAgo(Timestamp then, Timestamp now);
// Whether an order counts: not cancelled and not refunded.
bool isLiveDashboardOrder(const Order& order);

// The frame of a panel: a full-width surface box with a border and corners of 8.
struct DashboardPanel {
  ui::Key key = {};
  ui::Node child = {};
  ui::EdgeInsets padding = ui::EdgeInsets::all(16);
  ui::Node build(ui::BuildContext& context) const;
};

struct DashboardPanelHeader {
  std::string icon = {};
  std::string title = {};
  std::string actionLabel = {};
  std::function<void()> onAction = {};  // the action shows only with both a label and this
  ui::Node build(ui::BuildContext& context) const;
};

struct DashboardInlineNotice {
  std::string icon = {};
  ui::Color color = {};
  std::string message = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct DashboardPill {
  std::string label = {};
  ui::Color color = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct DashboardMiniFact {
  std::string label = {};
  std::string value = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The thin progress bar of a panel that loads.
ui::Node dashboardProgressBar();

// The dashboard's muted and strong text tones.
ui::Color dashboardMuted(ui::BuildContext& context);

struct PaymentRowSpec {
  std::string label;
  double amount = 0;
  ui::Color color = {};
  std::string icon;
};
// The rows of the payment mix: one per method total (colours cycling), else the four fixed buckets.
std::vector<PaymentRowSpec> paymentMixRows(const DashboardStats& stats);

// One bar of the seven-day chart.
struct SalesTrendEntry {
  std::string label;
  double revenue = 0;
};
// The last seven "weekly_revenue" entries of the sales figures, else one "Today" entry of `todaySales`.
std::vector<SalesTrendEntry> salesTrendEntries(const nlohmann::json* salesStats, double todaySales);
// The share of the height a bar takes: revenue / maximum within 0.05..1 (0.05 when the maximum is 0).
double salesTrendBarFraction(double revenue, double maximum);

struct PendingItem {
  std::string label;
  std::int64_t count = 0;
  std::string icon;
  ui::Color color = {};
  std::string route;
};
std::vector<PendingItem> pendingWorkItems(const DashboardStats& stats);

// The panels. `go` replaces the location, `open` pushes on top.
ui::Node sessionOrdersPanel(const state::AsyncValue<std::vector<Order>>& orders, std::function<void()> onViewAll,
                            std::function<void(std::int64_t)> onOpenOrder);
ui::Node paymentMixPanel(const DashboardStats& stats);
ui::Node salesTrendPanel(const nlohmann::json* salesStats, double todaySales);
ui::Node pendingWorkPanel(const DashboardStats& stats, std::function<void(const std::string&)> go);
ui::Node registerPanel(const RegistersState& registers, std::function<void()> onManage);
ui::Node lowStockPanel(const state::AsyncValue<std::vector<Product>>& products, std::function<void()> onViewAll,
                       std::function<void(std::int64_t)> onOpenProduct);
ui::Node topProductsPanel(const state::AsyncValue<nlohmann::json>& salesStats, const nlohmann::json* loaded,
                          std::function<void()> onSales);
