#pragma once
// The goods the business wrote off or lost, whatever produced the loss, read from the server a page at a
// time and filtered by source and by a range of days. Nothing is kept on the device: without the server
// the page shows its failure and a retry. Each record is a line that opens to its details.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/utils/json.hpp"
#include "ui/consumer_view.hpp"
#include "ui/pickers.hpp"

struct WasteSource {
  std::string value;  // empty: every source
  std::string label;
};

// The sources of the drop-down in order; "agribusiness" only when the active modules hold it.
std::vector<WasteSource> wasteSources(const std::optional<std::set<std::string>>& activeModules);
// The label of a record's source; empty for a source not known here.
std::string wasteSourceLabel(const std::string& source);
// "1,234.568": grouped, at most three decimals.
std::string formatWasteQuantity(double quantity);
// The line under a record's title: reason, quantity with unit, cost, the empty or unreadable left out.
std::string wasteRecordSummary(const nlohmann::json& record);
// The lines shown when a record is opened, in order, the empty ones left out.
std::vector<std::string> wasteRecordDetails(const nlohmann::json& record);

class WasteRecordsScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  int page() const { return _page; }
  const std::string& source() const { return _source; }

 private:
  void _refresh(int page = 1);
  async::Task<void> _fetch(int page, std::uint64_t request);
  async::Task<void> _pickDates();
  void _clearFilters();
  ui::Node _results(ui::BuildContext& context);

  std::string _source;
  std::optional<ui::DateRange> _dateRange;
  int _page = 1;
  // The newest request: its number, and its answer or failure once it ended.
  std::uint64_t _request = 0;
  bool _loading = false;
  std::optional<nlohmann::json> _answer;
  std::optional<std::string> _failure;
  std::optional<std::string> _business;
};
