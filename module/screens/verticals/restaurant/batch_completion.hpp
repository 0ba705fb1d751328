#pragma once
// Finishing a production batch: what really went in (the recipe's standard inputs for the planned
// quantity, each amount changeable, other products added as substitutes) and how much came out, with the
// yield and the costs as they are typed; refused while nothing readable came out or stock would go short.
//
//   co_await openBatchCompletion(context(), recipe, batch);

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "data/models/production/production_records.hpp"
#include "ui/ui.hpp"

struct BatchInputRow {
  std::int64_t productId = 0;
  std::string name = {};
  std::string unit = "units";
  double recipeQuantity = 0;  // 0 for a substitute
  double onHand = 0;
  double unitCost = 0;
  bool tracksStock = true;
  std::string used = {};  // the typed amount

  static BatchInputRow fromStandardInput(const StandardInput& input);
  static BatchInputRow fromOption(const IngredientOption& option);
  // The typed amount; 0 when it does not read.
  double usedValue() const;
  // Tracked in stock and more used than on hand (beyond 0.0005).
  bool isShort() const;
};

// Whole numbers without decimals, others with three, trailing zeros removed: "2", "7.5", "0.125".
std::string batchQuantityText(double value);
// A typed amount under the business's separators; none when blank or unreadable ("1,5" where "," groups).
std::optional<double> batchAmount(std::string_view text);

enum class YieldTone { none, good, fair, poor };
struct BatchFigures {
  double made = 0;  // the made value, 0 when below 0
  double batchCost = 0;
  double recipeCost = 0;
  std::optional<double> perPortion;
  std::optional<double> recipePerPortion;
  std::optional<double> yield;  // percent
  YieldTone tone = YieldTone::none;
};
BatchFigures batchFigures(const std::vector<BatchInputRow>& rows, std::string_view madeText, double plannedQuantity);
// At least 98 good, at least 90 fair, else poor; none without a yield.
YieldTone yieldTone(std::optional<double> yield);

// The message that keeps a batch from finishing, or none.
std::optional<std::string> batchRefusal(const std::vector<BatchInputRow>& rows, std::string_view madeText,
                                        const std::string& yieldUnit);
// Product id → amount used, every row included.
std::map<std::int64_t, double> batchInputs(const std::vector<BatchInputRow>& rows);

// One labelled figure: the label small and muted, the value bold (in `color` when given), an optional caption.
struct BatchFigure {
  ui::Key key = {};
  ui::Key valueKey = {};  // of the value's text
  std::string label = {};
  std::string value = {};
  std::string caption = {};
  std::optional<ui::Color> color = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The summary of a completed batch: made against planned, yield, cost per portion, and the inputs that
// departed most from the recipe. Nothing without a report.
struct BatchResult {
  ui::Key key = {};
  ProductionBatch batch = {};
  std::string unit = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The sheet, as a restaurant modal titled "Finish " and the recipe's name; done once the batch is finished
// or the sheet is cancelled.
async::Task<void> openBatchCompletion(ui::BuildContext& context, Recipe recipe, ProductionBatch batch);
