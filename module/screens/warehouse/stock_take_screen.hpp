#pragma once
// The stock takes of the business at "/warehouse/stock-takes": the list page by page with its filter bar,
// the banner of the take being counted, and the door to the rest: a tap opens a take for counting, its
// report or its details by its status; "New stock take" and the floating button open the creation sheet;
// a card's menu deletes a take. The page owns barcode entry: while it exists a scan finds its line among
// the current take's lines, also while the counting sheet is open over it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "async/stream.hpp"
#include "async/loop.hpp"
#include "core/utils/json.hpp"
#include "core/widgets/list_end.hpp"
#include "providers/stock_takes_provider.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/scroll.hpp"

// The line a scanned code names: the first whose SKU equals the code or whose name contains it (letter
// case aside), else the first whose SKU contains it.
std::shared_ptr<StockTakeCountItem> stockTakeLineForCode(const StockTakeLines& lines, const std::string& code);
// A card's date, "5/3/2026", and the details sheet's, "5/3/2026 14:07", both as written in the time stamp.
std::string stockTakeCardDate(const nlohmann::json& value);
std::string stockTakeDetailsDate(const nlohmann::json& value);
// "Draft", "In Progress", ... ; an unknown status as it is.
std::string stockTakeStatusLabel(const std::string& status);
// "/warehouse/stock-takes/" and the take's id.
std::string stockTakeReportRoute(std::int64_t id);

class StockTakeScreen final : public ui::ConsumerStatefulView {
 public:
  static constexpr auto kScanNotice = std::chrono::seconds(2);

  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  void _viewStockTakeDetails(const nlohmann::json& take);
  void _openStockTakeForCounting(const nlohmann::json& take);
  void _onBarcodeScanned(const std::string& code);
  const std::optional<std::string>& scanNotice() const { return scanNotice_; }

 private:
  void showActiveSheet();
  void createNewStockTake();
  async::Task<void> createAndOpen();
  async::Task<void> deleteStockTake(nlohmann::json take);
  void showBarcodeFlash(std::string text);
  void onScroll();
  void goTo(const std::string& location);
  ui::Node listArea(ui::BuildContext& context, const StockTakesState& state, bool dark, bool mayDelete);

  ui::ScrollController scroll_;
  NextPageOnScroll nextPage_{scroll_, [this] { onScroll(); }};
  async::Subscription scans_;
  state::ProviderSubscription epoch_;
  std::optional<std::string> scanNotice_;
  async::ScopedTimer noticeTimer_;
};

class StockTakeFilterBar final : public ui::ConsumerStatefulView {
 public:
  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

 private:
  void apply(StockTakeFilters filters);
  void onSearch(const std::string& text);
  async::Task<void> pickPeriod();

  ui::TextController search_;
  async::ScopedTimer searchDelay_;
};
