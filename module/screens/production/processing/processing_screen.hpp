#pragma once
// The business's processing runs at "/warehouse/processing": the runs still being processed first, then the
// others, each as a card of what went in, what came or is expected to come out, waste, balance and cost.
// Users who may adjust stock start new batches and finish or cancel the runs in progress. The saved
// processes and the finish page open in the list's place, which stays beneath them.
//
//   table.page(79, "/warehouse/processing", "warehouse-processing", screen<ProcessingScreen>(M::production));

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/warehouse/processing_run.hpp"
#include "ui/consumer_view.hpp"

// The texts of a run's card, top to bottom; empty texts are not shown.
struct ProcessingRunCardText {
  std::string title = {};
  std::string status = {};
  std::string facts = {};  // type, number, start date, source → output warehouse
  std::vector<std::string> inputs = {};
  std::string outCaption = {};  // "Out" for a completed run, else "Expected out"
  std::vector<std::string> outputs = {};  // "Nothing usable" for a completed run without outputs
  std::string waste = {};
  std::string balance = {};
  std::string cost = {};
  std::string notes = {};
  bool operator==(const ProcessingRunCardText&) const = default;
};
ProcessingRunCardText processingRunCardText(const ProcessingRun& run);
// One input or output line of a run: the amount (or "about " and the expected amount), the product, and
// " (by-product)"; for a completed run's line with a quantity, its unit cost.
std::string processingRunLineText(const ProcessingRun& run, const ProcessingRunLine& line);

class ProcessingScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  void reload();
  async::Task<void> newBatch();
  async::Task<void> cancelRun(ProcessingRun run);
  ui::Node runCard(ui::BuildContext& context, const ProcessingRun& run, bool mayAct);
  ui::Node list(ui::BuildContext& context, const std::vector<ProcessingRun>& runs, bool mayAct);
  ui::Node runsPage(ui::BuildContext& context, bool mayAct);

  // One cancel key per run, kept over the retries of that cancel.
  DecisionKeys cancelKeys_{[](const std::string& decision) { return newClientKey("processing-" + decision); }};
  // The runs whose cancel is under way: a second press on one of them is ignored.
  std::set<std::int64_t> cancelling_;
  bool savedProcessesOpen_ = false;
  // The run whose finish page is open.
  std::optional<ProcessingRun> finishing_;
};
