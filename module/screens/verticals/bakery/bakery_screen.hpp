#pragma once
// The bakery's workplace: its recipes (read only) and its production batches, which are started,
// completed with what was produced, or cancelled from a long press on the batch. One action at a time
// per batch: the batch's entries are disabled while its action runs.

#include <cstdint>
#include <exception>
#include <set>
#include <string>
#include <string_view>

#include "async/task.hpp"
#include "data/models/bakery/bakery_records.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

// The entries the actions sheet offers for a status, in order ("Close" always last).
struct BakerySheetEntries {
  bool start = false;
  bool complete = false;
  bool cancel = false;
};
BakerySheetEntries bakerySheetEntries(std::string_view status);
// "IN PROGRESS" for "in_progress".
std::string bakeryStatusBadge(std::string_view status);
// The produced quantity typed in the completion dialog: a number of 0 or more, else none.
std::optional<double> bakeryProducedQuantity(std::string_view text);

struct BakeryScreenProps {
  bool operator==(const BakeryScreenProps&) const = default;
};

class BakeryScreen final : public ui::ConsumerStatefulViewOf<BakeryScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // Runs one action of a batch unless one of that batch runs already.
  async::Task<void> runAction(bakery::ProductionBatch batch, std::string action, double quantity = 0);
  bool busy(std::int64_t batchId) const { return busy_.contains(batchId); }

 private:
  async::Task<void> showActions(bakery::ProductionBatch batch);
  async::Task<void> showCompleteDialog(bakery::ProductionBatch batch);
  struct Attempt {
    bool ran = false;  // false: an action of the batch ran already
    std::exception_ptr failure = {};
  };
  // Runs the action and reads the batches again after it, or after an answer that was lost.
  async::Task<Attempt> attempt(std::int64_t batchId, std::string action, double quantity);
  int tab_ = 0;
  std::set<std::int64_t> busy_;
};
