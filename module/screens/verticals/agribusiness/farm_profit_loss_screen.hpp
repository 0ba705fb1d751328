#pragma once
// The profit and loss of one farm, or of every farm side by side, over a chosen period. The server works
// out every figure; the page picks the period, lays the answer out and, for one farm, records an expense
// tagged with it.
//
//   openFarmProfitLoss(*this, 12, "North farm");                       // one farm, as a page on top
//   view<FarmProfitLossScreen>(FarmProfitLossScreenProps{})             // every farm

#include <cstdint>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/agribusiness/agri_records.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

struct FarmProfitLossScreenProps {
  // None: every farm.
  std::optional<std::int64_t> farm = std::nullopt;
  std::string farmName = {};
};

class FarmProfitLossScreen final : public ui::ConsumerStatefulViewOf<FarmProfitLossScreenProps> {
 public:
  // The period of a preset ("month", "year", "last_year"; anything else: all dates) on `today`.
  static std::optional<AgriDates> _preset(const std::string& key, std::chrono::year_month_day today);
  // "All dates", or "5 Mar 2026 - 16 Dec 2026".
  static std::string _rangeLabel(const std::optional<AgriDates>& range);
  // An amount, grouping commas allowed; none when it holds no number (shown as "-").
  static std::optional<double> _num(const nlohmann::json& value);
  static std::string _money(const nlohmann::json& value);
  // A quantity with two decimals when it has a fraction, none when whole.
  static std::string _quantity(const nlohmann::json& value);

  const std::optional<AgriDates>& range() const { return range_; }
  // The period of the preset from today, then a new load.
  void _applyPreset(const std::string& key);
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;

 private:
  async::Task<void> _reload();
  async::Task<void> _pickRange();
  async::Task<void> _recordExpense();
  ui::Node _report(ui::BuildContext& context);

  std::optional<AgriDates> range_;
  int generation_ = 0;
  bool loading_ = true;
  std::optional<nlohmann::json> answer_;
  std::string failure_;
};

// Opens the farm's profit and loss as a page over the current one.
async::Task<void> openFarmProfitLoss(ui::StatefulView& opener, std::int64_t farm, std::string farmName);
