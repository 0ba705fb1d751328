#pragma once
// One work order at "/verticals/manufacturing/work-orders/:id": what is made and when it is due, its stages
// (started and done strictly in order), the time booked on it, the materials its bill asks for or, once
// finished, what it made and cost; and what can be done to an open order — step its next stage, book and
// remove time, cancel it (after a confirmation) and finish it once the stages are done. The actions need the
// "change_productionbatch" right; without it the order is only shown. A second press of an action that is
// still running sends nothing. Every action that succeeds reloads the factory data and the order.
//
//   ui::view<WorkOrderScreen>(WorkOrderScreenProps{.id = 12})

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/production/manufacturing_records.hpp"
#include "ui/consumer_view.hpp"

// The next stage's button: the stage's index and whether it reads "Done" (the stage runs) or "Start". None
// for a closed order or when every stage is done.
struct StageStep {
  std::size_t index = 0;
  bool done = false;
  bool operator==(const StageStep&) const = default;
};
std::optional<StageStep> nextStageStep(const WorkOrder& order);
// The stage the labour dialog starts on: the first that runs, else the first not done, else none.
std::optional<std::int64_t> defaultLabourStage(const WorkOrder& order);
// "standard 1.5 h · 2.5 h booked · done 5 Mar 14:30", each piece only when it applies.
std::string stageDetailLine(const WorkStage& stage);
// "5 Mar · Mixing · 2.5 h at MK 12.50".
std::string labourEntryLine(const LabourEntry& entry);
// The lines under "Result" for inputs used further from the bill of materials than 0.0005.
struct VarianceLine {
  std::string text;
  bool over = false;  // more used than the bill foresees
  bool operator==(const VarianceLine&) const = default;
};
std::vector<VarianceLine> varianceLines(const WorkOrder& order);

// What the "Book time" dialog answers: the staff member or a typed name, the hours, the rate (none when the
// field was left empty: the worker's usual rate) and the stage (none: the order as a whole).
struct LabourBooking {
  std::optional<std::int64_t> staff = {};
  std::string name = {};
  double hours = 0;
  std::optional<double> rate = {};
  std::optional<std::int64_t> stage = {};
  bool operator==(const LabourBooking&) const = default;
};

// One material line of the finish form.
struct FinishInputRow {
  std::int64_t product = 0;
  std::string name = {};
  std::string unit = {};
  double standard = 0;  // 0 for a material added by hand
  double unitCost = 0;
  double onHand = 0;
  bool tracksStock = true;
  std::string used = {};  // the typed amount
};
// The finish form's first problem, or none: good or rejected units that do not read (none) or are negative,
// a used amount that does not read, then stocked materials used beyond what is on hand (by more than 0.0005).
std::optional<std::string> finishProblem(std::optional<double> good, std::optional<double> rejected,
                                         const std::vector<FinishInputRow>& rows);
struct FinishCosts {
  double materials = 0;
  double labour = 0;
  double overhead = 0;
  std::optional<double> eachGoodUnit = {};  // none without good units
};
FinishCosts finishCosts(const WorkOrder& order, const std::vector<FinishInputRow>& rows, double good,
                        const std::optional<FactorySettings>& settings);

struct WorkOrderScreenProps {
  std::int64_t id = 0;
  bool operator==(const WorkOrderScreenProps&) const = default;
};

class WorkOrderScreen final : public ui::ConsumerStatefulViewOf<WorkOrderScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  // Runs one action unless the same one still runs; on success reloads and shows `done` when given.
  async::Task<void> _do(std::string action, std::function<async::Task<WorkOrder>()> run, std::string done = {});
  async::Task<void> _labour(WorkOrder order);
  async::Task<void> _cancel(WorkOrder order);
  async::Task<void> _finish(WorkOrder order);
  std::set<std::string> running_;
};
