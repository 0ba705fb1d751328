#pragma once
// Finishing a processing run that is in progress: what actually came out (products, amounts and units,
// main products or by-products), the warehouse it goes into, what was thrown away, the extra costs and how
// the cost is shared. The lines start from the run's expected outputs. It opens in the runs list's place
// and closes with true once the server has booked the outputs.
//
//   ui::view<ProcessingFinishScreen>(ProcessingFinishProps{.run = run, .onClose = [this](bool finished) {...}})

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/warehouse/processing_run.hpp"
#include "screens/production/processing/processing_lines.hpp"
#include "ui/consumer_view.hpp"

// The first problem that stops the finish, over the output lines that have a product: an input product
// coming out, one product on two lines, or nothing that came out or was thrown away (waste alone is
// enough).
std::optional<std::string> processingFinishProblem(const ProcessingRun& run, const ProcessingLineList& outputs,
                                                   const ProcessingLineList& waste);
// outputs (the lines with a product and an amount above 0), waste, extra_cost, extra_cost_note (trimmed),
// cost_split, and output_warehouse_id only when it is not the run's own.
nlohmann::ordered_json processingFinishBody(const ProcessingRun& run, const ProcessingLines& lines,
                                            const ProcessingLineList& outputs, std::int64_t outputWarehouseId);

struct ProcessingFinishProps {
  ProcessingRun run;
  // Leaves the page; true after a finish.
  std::function<void(bool finished)> onClose = {};
};

class ProcessingFinishScreen final : public ui::ConsumerStatefulViewOf<ProcessingFinishProps> {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> _init();
  async::Task<void> _save();
  async::Task<void> chooseWarehouse(std::int64_t warehouseId);
  async::Task<void> createOutput(ProcessingLine* line);
  std::vector<ProcessingInputRecord> inputRecords() const;
  ui::Node outputsSection();

  ProcessingLines lines_;
  ProcessingLineList outputs_;
  std::int64_t outputId_ = 0;
  bool loading_ = true;
  std::optional<std::string> loadError_;
  bool saving_ = false;
  // The page's one finish: every press goes under this key until the server has taken one.
  WriteKey key_{"processing-finish"};
};
