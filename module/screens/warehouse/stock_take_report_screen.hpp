#pragma once
// The report of one finished stock take at "/warehouse/stock-takes/<id>": what the count found against
// what the system expected, line by line and in total, as the server computed it. The lines are narrowed
// by kind, category and search and sorted on the device; a line opens a dialog for a note on why it
// differs; a take completed without adjusting can adjust stock from here; the report is saved as PDF or
// workbook, or printed. The variance screen at "/warehouse/stock-takes/variances" looks across the takes
// of a period.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "state/container.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

// The answer's `pending`, an empty map when it has none.
nlohmann::json reportPending(const nlohmann::json& answer);

// The lines that pass the kind filter ("all", "differences", "moved", or a kind), the category (none: any)
// and every word of the search, sorted by "quantity" (biggest difference first) or "name"; any other sort
// keeps the answer's order.
std::vector<nlohmann::json> filterReportLines(const std::vector<nlohmann::json>& lines, const std::optional<std::string>& category,
                                              const std::string& kind, const std::string& search, const std::string& sort);

// Makes every stock view that may show the counted warehouse's stock load again; returns at once. With
// `adjusted`, the warehouse's stock lines are read again from the server first, so the device shows the
// stock the count set.
void refreshStockAfterCount(state::Container& container, const nlohmann::json& warehouse, bool adjusted = false);

struct StockTakeReportProps {
  std::int64_t stockTakeId = 0;
};

class StockTakeReportScreen final : public ui::ConsumerStatefulViewOf<StockTakeReportProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // The view settings, kept through every reload.
  std::string kindFilter = "differences";
  std::string searchText;
  std::optional<std::string> category;
  std::string sortKey = "value";

 private:
  ui::Node body(ui::BuildContext& context, const nlohmann::json& answer);
  async::Task<void> openLine(nlohmann::json line);
  async::Task<void> adjust(nlohmann::json answer);
  async::Task<void> exportReport(nlohmann::json answer, std::string choice);
  async::Task<void> chooseExport(nlohmann::json answer);

  ui::TextController search_;
  bool exporting_ = false;
  bool adjusting_ = false;
};

class StockVarianceScreen final : public ui::ConsumerStatefulView {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

  // "30", "90", "year", "all" or "custom".
  std::string period = "90";
  std::optional<std::pair<Timestamp, Timestamp>> customRange;
  std::optional<std::int64_t> warehouseId;

  std::optional<Timestamp> start() const;
  std::optional<Timestamp> end() const;
  std::string periodLabel() const;

 private:
  async::Task<void> pick();
  async::Task<void> exportPdf(nlohmann::json answer);

  ui::TextController search_;
  std::string productSearch_;
  std::optional<std::string> productFilter_;
};
