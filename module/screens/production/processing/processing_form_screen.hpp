#pragma once
// The page on which a processing run is recorded in four steps: the process (optionally from a saved
// one), what goes in from one warehouse, what comes out into a warehouse, and whether it is done now (then
// with waste, extra cost and the outcome) or still processing. Opened at "/warehouse/processing/new",
// with a saved process to start from when the opener passes one. After a run was sent it closes with true.
//
// The start is sent under one key for the form, kept over every retry until the server took it, so a
// second press after a time-out never starts a second run.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/warehouse/processing_run.hpp"
#include "screens/production/processing/processing_lines.hpp"
#include "ui/consumer_view.hpp"

struct ProcessingFormProps {
  std::optional<SavedProcess> savedProcess = {};
  bool operator==(const ProcessingFormProps&) const = default;
};

// The icon of a process type; that of "other" for a key outside the table.
std::string_view processTypeIcon(std::string_view key);

class ProcessingFormScreen final : public ui::ConsumerStatefulViewOf<ProcessingFormProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // The first problem that stops sending, as its message; none: the run may be sent.
  std::optional<std::string> _problem() const;
  // The start as it would be sent now.
  ProcessingStart _start() const;
  async::Task<void> _save();
  async::Task<void> _apply(SavedProcess process);
  void _setSource(std::optional<std::int64_t> warehouseId);
  async::Task<void> _setOutput(std::optional<std::int64_t> warehouseId);
  // Rewrites the amounts of the outputs not typed by hand to the first input's amount, as the applied
  // saved process has them.
  void _scaleOutputs();
  // The one state update of the page: the change, then the outputs scaled, then a redraw.
  void _update(const std::function<void()>& change);

  ProcessingLines& lines() { return lines_; }
  ProcessingLineList& inputs() { return inputs_; }
  ProcessingLineList& outputs() { return outputs_; }
  const std::optional<SavedProcess>& appliedProcess() const { return applied_; }
  bool loading() const { return loading_; }
  bool saving() const { return saving_; }

 protected:
  void initState() override;

 private:
  async::Task<void> _init();
  async::Task<void> _loadWarehouse(std::int64_t warehouseId);
  // A saved process chosen in the picker; a failed read is shown.
  async::Task<void> _applyPicked(SavedProcess process);
  async::Task<void> _createOutput(ProcessingLine* line);
  ui::Node _warehousePicker(std::string key, std::string label, std::string helper, std::optional<std::int64_t> value,
                            std::function<void(std::optional<std::int64_t>)> onChosen);
  ui::Node _processStep(ui::BuildContext& context);
  ui::Node _inputStep(ui::BuildContext& context);
  ui::Node _outputStep(ui::BuildContext& context);
  ui::Node _doneStep(ui::BuildContext& context);
  std::vector<ProcessingInputRecord> _inputRecords() const;
  // Choosing the product of a line of `list` from `warehouse`, and removing it while the list has two.
  struct LineActions {
    std::function<void(std::optional<std::int64_t>)> onProduct;
    std::function<void()> onRemove;
  };
  LineActions _lineActions(ProcessingLineList& list, ProcessingLine* line, const std::optional<std::int64_t>& warehouse);

  ProcessingLines lines_;
  std::optional<SavedProcess> applied_;
  ui::TextController name_;
  std::string processType_ = "drying";
  std::optional<std::int64_t> source_;
  std::optional<std::int64_t> output_;
  ProcessingLineList inputs_;
  ProcessingLineList outputs_;
  bool done_ = false;
  bool saveAsProcess_ = true;
  ui::TextController notes_;
  bool saving_ = false;
  bool loading_ = true;
  std::optional<std::string> loadFailure_;
  WriteKey startKey_{"processing-run"};
};
