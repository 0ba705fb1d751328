#pragma once
// The business's saved processes, opened from the processing runs: each with its type, what goes in and
// comes out, and how many batches were started from it; "Start" opens the processing form filled from it,
// and a process no longer used is removed after a question. The page checks no right of its own.
//
//   ui::view<SavedProcessesScreen>(SavedProcessesProps{.onClose = [this](bool started) { ... }})

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/warehouse/processing_run.hpp"
#include "ui/consumer_view.hpp"

// The words of process lines: "2.5 kg Mango, 1,200 g Peel (by-product)".
std::string savedProcessLinesText(const std::vector<SavedProcessLine>& lines);
// The subtitle lines of a process: its type, "In: …", "Out: …" and, when batches were started from it,
// "1 batch" or "3 batches".
std::vector<std::string> savedProcessSubtitle(const SavedProcess& process);

// Opens the processing form filled from `process`; completes with the form's result (true once it
// started or saved a batch).
async::Task<bool> startFromSavedProcess(ui::BuildContext& context, SavedProcess process);

struct SavedProcessesProps {
  // Leaves the page; true when a batch was started from it.
  std::function<void(bool started)> onClose = {};
};

class SavedProcessesScreen final : public ui::ConsumerStatefulViewOf<SavedProcessesProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> start(SavedProcess process);
  async::Task<void> remove(SavedProcess process);
  ui::Node processCard(ui::BuildContext& context, const SavedProcess& process);

  // The processes whose removal is under way: a second press is ignored.
  std::set<std::int64_t> removing_;
};
