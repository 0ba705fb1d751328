/*
 * Runs the sheet that finishes a production batch and shows the result of a finished one.
 * `openBatchCompletion` opens the modal; the view's `load` fills one row for each input of the
 * recipe, every build works the figures out again with `batchFigures`, and `finish` checks the
 * rows with `batchRefusal` before it writes them. Amounts stay the text that was typed, and
 * display, check and write all read it through `batchAmount`, so they agree on what it means. In
 * the view, each await is followed by a check that the view still lives before its state is
 * touched.
 */
#include "screens/verticals/restaurant/batch_completion.hpp"

#include <cmath>
#include <cstdio>
#include <memory>

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/write_outcome.hpp"
#include "data/services/failure_text.hpp"
#include "providers/modules/production_providers.hpp"
#include "screens/shared/product_option_picker.hpp"
#include "screens/verticals/restaurant/menu/menu_editors.hpp"
#include "screens/verticals/restaurant/menu/menu_rules.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"
#include "ui/snack_bar_messenger.hpp"

namespace {

using namespace ui;

// Half of the last decimal shown. Amounts are filled in rounded to three decimals, so one can
// exceed the stock by up to this much through rounding alone: with 0.6666 on hand, "0.667" is not
// short, while "0.668" is.
constexpr double kShortSlack = 0.0005;

struct BatchCompletionProps {
  Recipe recipe;
  ProductionBatch batch;
  SnackBarMessenger snacks;  // the window's, where the page that opened the sheet shows its messages
};

// The sheet goes from loading to editing and, on "Finish batch", to saving. A failed save returns
// it to editing with the typed texts kept; a successful one closes it.
class BatchCompletion final : public ConsumerStatefulViewOf<BatchCompletionProps> {
 public:
  Node build(BuildContext& context) override {
    // The load starts with the first build. The flag is set before anything else, since a second
    // run would add every row again and overwrite what was typed under "Made".
    if (!started_) {
      started_ = true;
      made_.setText(inTypedForm(batchQuantityText(props().batch.plannedQuantity)));
      spawnFor(*this, load(), "loading a batch's inputs");
    }
    if (loading_) return SizedBox{.height = 240, .child = Center{.child = CircularProgress{.key = "batch-loading"}}};
    const Recipe& recipe = props().recipe;
    const double planned = props().batch.plannedQuantity;
    // No figure is stored: each build derives them from the texts, so a change of text needs
    // nothing but a rebuild.
    const BatchFigures figures = batchFigures(rows_, made_.text(), planned);
    const Color grey = context.theme().isDark() ? Color::rgb(0x94A3B8) : tones::kSlate;
    Nodes content;
    if (error_) {
      content.push_back(Box{.key = "batch-error",
                            .padding = EdgeInsets::all(12),
                            .color = tones::kRed.withOpacity(0.08),
                            .radius = BorderRadius::all(12),
                            .child = Text{.text = *error_, .style = {.color = tones::kRed}}});
    }
    Nodes rowNodes;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      const BatchInputRow& row = rows_[i];
      // A recipe quantity of 0 marks a row that was added by hand, see `fromOption`.
      std::string facts = row.recipeQuantity > 0 ? "recipe " + batchQuantityText(row.recipeQuantity) + " " + row.unit : "not in the recipe";
      if (row.tracksStock) facts += " · " + batchQuantityText(row.onHand) + " in stock";
      // The product's id makes the row's keys, so a product may be listed only once;
      // `addSubstitute` refuses a second row for it.
      const std::string id = std::to_string(row.productId);
      // The field's callback captures the index, not a reference to the row: rows are only ever
      // appended, so an index keeps its meaning, while a reference would dangle once the vector
      // grows. While an amount cannot be read, its cost shows as that of 0.
      rowNodes.push_back(Row{
          .gap = 12,
          .children = {Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                                                .children = {Text{.text = row.name, .style = {.weight = 700}},
                                                             Text{.key = Key("batch-facts-" + id), .text = facts,
                                                                  .style = {.size = 12, .color = row.isShort() ? tones::kRed : grey}}}}},
                       SizedBox{.width = 120,
                                .child = TextField{.key = Key("batch-used-" + id), .controller = controllers_[i].get(), .label = "Used",
                                                   .suffix = Text{.text = row.unit},
                                                   .onChanged = [this, i](const std::string& text) {
                                                     setState([&] { rows_[i].used = text; });
                                                   }}},
                       SizedBox{.width = 96,
                                .child = Text{.key = Key("batch-cost-" + id), .text = PriceFormatter::format(row.usedValue() * row.unitCost),
                                              .style = {.weight = 700}, .align = TextAlign::end}}}});
    }
    content.push_back(TavrinSectionCard{.key = "batch-in",
                                        .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                        .children = std::move(rowNodes)},
                                        .title = "What went in",
                                        .subtitle = "The recipe for " + batchQuantityText(planned) + " " + recipe.yieldUnit +
                    " is filled in. Change any amount to what was really used.",
                                        .trailing = Button{.key = "batch-add", .label = "Something else", .icon = "add", .variant = ButtonVariant::text,
                           .onPressed = [this] { spawnFor(*this, addSubstitute(), "adding a substitute"); }},
                                        .look = CardLook::module});
    // With no yield to judge, the colour stays unset and the figure is drawn without one of its
    // own.
    std::optional<Color> yieldColor;
    switch (figures.tone) {
      case YieldTone::good: yieldColor = tones::kGreen; break;
      case YieldTone::fair: yieldColor = tones::kAmber; break;
      case YieldTone::poor: yieldColor = tones::kRed; break;
      case YieldTone::none: break;
    }
    char yieldText[32] = "-";
    if (figures.yield) std::snprintf(yieldText, sizeof yieldText, "%.0f%%", *figures.yield);
    // Typing in "Made" calls `setState` with nothing to change: the text already sits in `made_`,
    // and the rebuild reads it from there.
    Nodes out{Row{.gap = 16,
                  .crossAxisAlignment = CrossAxisAlignment::start,
                  .children = {SizedBox{.width = 160,
                                        .child = TextField{.key = "batch-made", .controller = &made_, .label = "Made",
                                                           .suffix = Text{.text = recipe.yieldUnit},
                                                           .onChanged = [this](const std::string&) { setState([] {}); }}},
                               BatchFigure{.valueKey = "batch-yield", .label = "Yield", .value = yieldText, .color = yieldColor},
                               BatchFigure{.valueKey = "batch-total", .label = "Batch cost", .value = PriceFormatter::format(figures.batchCost)},
                               BatchFigure{.valueKey = "batch-per-portion", .label = "Per portion",
                                           .value = figures.perPortion ? PriceFormatter::format(*figures.perPortion) : "-",
                                           .caption = figures.recipePerPortion ? "recipe " + PriceFormatter::format(*figures.recipePerPortion) : ""}}}};
    // Making nothing is an accepted outcome, not an error: `batchRefusal` lets a 0 through, the
    // yield is then 0% and the cost per portion stays "-".
    if (figures.made == 0) {
      out.push_back(Text{.key = "batch-waste", .text = "Nothing came out: the whole cost is written off as waste.",
                         .style = {.color = tones::kRed}});
    }
    out.push_back(TextField{.key = "batch-notes", .controller = &notes_, .label = "Notes (optional)",
                            .hint = "e.g. beef was bonier than usual", .multiline = true, .maxLines = 3});
    content.push_back(TavrinSectionCard{.key = "batch-out",
                                        .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                            .mainAxisSize = MainAxisSize::min, .children = std::move(out)},
                                        .title = "What came out", .look = CardLook::module});
    // While the save runs, both buttons are off, so the sheet is still there to show a failure and
    // the batch is not sent twice.
    content.push_back(Row{.gap = 8, .mainAxisAlignment = MainAxisAlignment::end,
                          .children = {Button{.key = "batch-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                              .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                                       Button{.key = "batch-finish", .label = saving_ ? "Saving..." : "Finish batch", .icon = "done_all",
                                              .onPressed = saving_ ? std::function<void()>{} : std::function<void()>([this] {
                                                spawnFor(*this, finish(), "finishing a batch");
                                              }),
                                              .enabled = !saving_}}});
    return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(content)};
  }

 private:
  // The one place where the two vectors grow, which keeps `controllers_[i]` the controller of
  // `rows_[i]`. Controllers are held by pointer because the fields keep their addresses, and those
  // must not move when the vector grows. Callers run this inside `setState`.
  void addRow(BatchInputRow row) {
    auto controller = std::make_unique<TextController>();
    // The text has to be copied before the row is moved from on the next line.
    controller->setText(row.used);
    rows_.push_back(std::move(row));
    controllers_.push_back(std::move(controller));
  }

  async::Task<void> load() {
    // Taken before the await: the sheet may be closed while the read runs, and then `this` must
    // not be touched any more.
    const auto alive = lifetime();
    auto repository = read(productionRepositoryProvider);
    std::vector<StandardInput> inputs;
    std::optional<std::string> failure;
    try {
      inputs = co_await repository->standardInputs(props().recipe.id, props().batch.plannedQuantity);
    } catch (const std::exception& error) {
      // The failure goes into a local first, since `error_` belongs to a view that may already be
      // gone.
      failure = failureText(error);
    }
    if (!alive) co_return;
    // Rows, error and the end of loading change in one step, so the spinner gives way directly to
    // the final content. After a failed read there are no inputs: the sheet opens with the message
    // and no rows, and rows can still be added by hand.
    setState([&] {
      for (const StandardInput& input : inputs) addRow(BatchInputRow::fromStandardInput(input));
      error_ = failure;
      loading_ = false;
    });
  }

  async::Task<void> addSubstitute() {
    const auto alive = lifetime();
    auto picked = co_await showProductOptionPicker(context(), ProductOptionPickerProps::batchInput());
    if (!alive || !picked) co_return;
    // The recipe's own product counts as listed too, so a batch cannot be entered as an input of
    // itself.
    bool listed = picked->id == props().recipe.product;
    // A second row for a product would also be lost on saving: `batchInputs` keeps one amount for
    // each product, and the later row would replace the earlier.
    for (const BatchInputRow& row : rows_) listed = listed || row.productId == picked->id;
    if (listed) {
      props().snacks.show(AppSnackBar::error(picked->name + " is already listed."));
      co_return;
    }
    setState([&] { addRow(BatchInputRow::fromOption(*picked)); });
  }

  async::Task<void> finish() {
    // A local of the coroutine, so the hold lasts across the await of the write, until whichever
    // `co_return` ends it.
    const ui::PopupHold heldOpen(context());
    // The button is turned off only by the next build; a second press that arrives before it ends
    // here.
    if (saving_) co_return;
    const auto alive = lifetime();
    // A copy, so that the lists refreshed and the unit named after the await are those of the
    // recipe that was sent.
    const Recipe recipe = props().recipe;
    // Checked before `saving_` is set, so a refusal leaves the sheet editable and nothing is sent.
    if (auto refusal = batchRefusal(rows_, made_.text(), recipe.yieldUnit)) {
      setState([&] { error_ = std::move(refusal); });
      co_return;
    }
    // `batchRefusal` has just established that this text reads as a number of at least 0, so there
    // is a value to take.
    const double made = *batchAmount(made_.text());
    setState([&] {
      saving_ = true;
      error_.reset();
    });
    auto repository = read(productionRepositoryProvider);
    std::optional<std::string> failure;
    bool stale = false;
    try {
      co_await repository->completeBatch(props().batch.id, batchInputs(rows_), trimText(notes_.text()), made);
    } catch (const std::exception& error) {
      // A lost answer may have finished the batch, and a conflict met a batch moved on meanwhile: the lists
      // behind are read again while the sheet keeps what was typed; pressed again, the same figures go
      // under the same key.
      failure = writeFailureText(error);
      // This must stay inside the handler: `std::current_exception()` is null once the handler is
      // left.
      stale = failureLeavesPageStale(std::current_exception());
    }
    if (!alive) co_return;
    // A plain refusal changed nothing, so the lists are left alone. They are read again after a
    // success, or after a failure that may have left them out of date.
    if (!failure || stale) {
      invalidate(recipeBatchesProvider(recipe.id));
      invalidate(recipesProvider);
      invalidate(menuRecipesProvider);
      invalidate(recipeDetailsProvider);
    }
    if (!failure) {
      // Shown through the window's messenger, because the sheet itself closes on the next line.
      // `saving_` stays true, so the buttons remain off while it goes.
      props().snacks.show(AppSnackBar::success(batchQuantityText(made) + " " + recipe.yieldUnit + " added to stock"));
      closePopup(context(), true);
      co_return;
    }
    setState([&] {
      saving_ = false;
      error_ = failure;
    });
  }

  bool started_ = false;
  bool loading_ = true;
  bool saving_ = false;
  // Holds one message at a time, from a failed load, a refusal or a failed save. It is cleared
  // when a save begins.
  std::optional<std::string> error_;
  std::vector<BatchInputRow> rows_;
  std::vector<std::unique_ptr<TextController>> controllers_;
  TextController made_;
  TextController notes_;
};

}  // namespace

// The quantity is kept twice: exact in `recipeQuantity` for the recipe's cost, and as editable
// text in `used`. A quantity of 0.33333 is filled in as 0.333, so the batch cost can differ
// slightly from the recipe's before anything is changed.
BatchInputRow BatchInputRow::fromStandardInput(const StandardInput& input) {
  return {.productId = input.product,
          .name = input.productName,
          .unit = input.unitLabel.empty() ? "units" : input.unitLabel,
          .recipeQuantity = input.quantity,
          .onHand = input.onHand,
          .unitCost = input.unitCost,
          .tracksStock = input.tracksStock,
          .used = inTypedForm(batchQuantityText(input.quantity))};
}

// Such a row adds nothing to the recipe's cost, and nothing to the batch's until an amount is
// typed.
BatchInputRow BatchInputRow::fromOption(const IngredientOption& option) {
  return {.productId = option.id,
          .name = option.name,
          .unit = option.unitLabel.empty() ? "units" : option.unitLabel,
          .recipeQuantity = 0,
          .onHand = option.onHand,
          .unitCost = option.cost,
          .tracksStock = option.tracksStock,
          .used = "0"};
}

// An empty or unreadable text counts as 0. Only the empty one gets as far as the write, since
// `batchRefusal` stops the other.
double BatchInputRow::usedValue() const { return batchAmount(used).value_or(0); }

// A product whose stock is not tracked is never short, whatever amount is typed.
bool BatchInputRow::isShort() const { return tracksStock && usedValue() > onHand + kShortSlack; }

// Shows at most three decimals without trailing zeros: 12 gives "12", and 2.5 goes from "2.500" to
// "2.5". Sheet, messages and results all format quantities here.
std::string batchQuantityText(double value) {
  // Whole numbers of up to 15 digits are printed exactly and fit the small buffer.
  if (value == std::floor(value) && std::abs(value) < 1e15) {
    char whole[32];
    std::snprintf(whole, sizeof whole, "%.0f", value);
    return whole;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  // The text always has a decimal point here, so cutting zeros cannot reach the whole part:
  // 1200.0001 goes from "1200.000" to "1200." and then, without the point, to "1200". A tiny
  // negative such as -0.0004 ends as "-0" and is shown as "0".
  std::string out = text;
  while (!out.empty() && out.back() == '0') out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
  return inTypedForm(out == "-0" ? "0" : out);
}

// None means the text reads as no number, which callers must keep apart from a typed 0.
std::optional<double> batchAmount(std::string_view text) { return readTypedNumber(trimText(std::string(text))); }

// The unrounded yield is compared, while the sheet shows it rounded: 97.6 appears as "98%" but is
// still `fair`. A yield above 100 is `good`.
YieldTone yieldTone(std::optional<double> yield) {
  if (!yield) return YieldTone::none;
  if (*yield >= 98) return YieldTone::good;
  if (*yield >= 90) return YieldTone::fair;
  return YieldTone::poor;
}

// Example: 10 planned, 8 made, one input at 500 a unit with 1.8 in the recipe and 2 used. The
// batch costs 1000 and the recipe 900, so a portion costs 125 against 90, and the yield of 80 is
// `poor`.
BatchFigures batchFigures(const std::vector<BatchInputRow>& rows, std::string_view madeText, double plannedQuantity) {
  BatchFigures figures;
  // For the figures, a text that cannot be read and a negative number both count as 0 made.
  // `batchRefusal` reads the text again and turns both away.
  const double made = batchAmount(madeText).value_or(-1);
  figures.made = made >= 0 ? made : 0;
  for (const BatchInputRow& row : rows) {
    figures.batchCost += row.usedValue() * row.unitCost;
    figures.recipeCost += row.recipeQuantity * row.unitCost;
  }
  // Without a divisor the figure stays unset and is shown as "-" or left out, never as an infinite
  // number.
  if (figures.made > 0) figures.perPortion = figures.batchCost / figures.made;
  if (plannedQuantity > 0) {
    figures.recipePerPortion = figures.recipeCost / plannedQuantity;
    figures.yield = 100 * figures.made / plannedQuantity;
  }
  figures.tone = yieldTone(figures.yield);
  return figures;
}

// Gives the first reason the batch cannot be sent, or none: first the amount made, then amounts
// that cannot be read, then short stock. The last two name all the rows concerned, as in "Beef,
// Onion", so they can be corrected in one go.
std::optional<std::string> batchRefusal(const std::vector<BatchInputRow>& rows, std::string_view madeText,
                                        const std::string& yieldUnit) {
  const auto made = batchAmount(madeText);
  if (!made || *made < 0) return "Enter how many " + yieldUnit + " came out (0 if it was lost).";
  std::string unreadable;
  std::string shortRows;
  for (const BatchInputRow& row : rows) {
    // A field left blank is no mistake; it is sent as 0.
    if (!trimText(row.used).empty() && !batchAmount(row.used)) unreadable += (unreadable.empty() ? "" : ", ") + row.name;
    if (row.isShort()) shortRows += (shortRows.empty() ? "" : ", ") + row.name;
  }
  if (!unreadable.empty()) return "Check the amount used of " + unreadable + ".";
  if (!shortRows.empty()) return "Not enough in stock: " + shortRows + ". Receive it first, or correct the amount.";
  return std::nullopt;
}

std::map<std::int64_t, double> batchInputs(const std::vector<BatchInputRow>& rows) {
  std::map<std::int64_t, double> inputs;
  // A row at 0 is sent with its 0, not dropped, so an input of the recipe that was not used is
  // reported as such.
  for (const BatchInputRow& row : rows) inputs[row.productId] = row.usedValue();
  return inputs;
}

async::Task<void> openBatchCompletion(BuildContext& context, Recipe recipe, ProductionBatch batch) {
  // Built before the recipe is moved into the props below, which leaves its name unspecified.
  const std::string title = "Finish " + recipe.name;
  Node content = view<BatchCompletion>(BatchCompletionProps{.recipe = std::move(recipe), .batch = std::move(batch),
                                                            .snacks = windowSnackBars(context)}, Key("batch-sheet"));
  // The sheet opens above the page: it reads the providers of the page that opened it.
  content = withOpenerProviders(context, std::move(content));
  // The task ends when the sheet closes, whether the batch was finished or not: the modal's result
  // is not passed on. `finish` itself refreshes the lists.
  co_await showModuleModal<bool>(context, title, "Record what really went in and how much came out.", "soup_kitchen", std::move(content),
                                     760.0);
}

ui::Node BatchFigure::build(BuildContext& context) const {
  const Color muted = context.theme().isDark() ? Color::rgb(0x94A3B8) : Color::rgb(0x64748B);
  Nodes lines{Text{.text = label, .style = {.size = 12, .color = muted}},
              Text{.key = valueKey, .text = value, .style = {.size = 16, .weight = 700, .color = color}}};
  if (!caption.empty()) lines.push_back(Text{.text = caption, .style = {.size = 12, .color = muted}});
  return Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min, .children = std::move(lines)};
}

// Everything shown comes from the report stored with the batch; only the colour is worked out
// here, by the same `yieldTone` as in the sheet. A batch without a report takes no room.
ui::Node BatchResult::build(BuildContext& context) const {
  if (!batch.report) return SizedBox{};
  const BatchReport& report = *batch.report;
  const Color muted = context.theme().isDark() ? Color::rgb(0x94A3B8) : Color::rgb(0x64748B);
  std::optional<Color> yieldColor;
  switch (yieldTone(report.yieldPercent)) {
    case YieldTone::good: yieldColor = tones::kGreen; break;
    case YieldTone::fair: yieldColor = tones::kAmber; break;
    case YieldTone::poor: yieldColor = tones::kRed; break;
    case YieldTone::none: break;
  }
  char yieldText[32] = "-";
  if (report.yieldPercent) std::snprintf(yieldText, sizeof yieldText, "%.0f%%", *report.yieldPercent);
  // The batch's id is part of every key below, so the results of several batches can stand on one
  // page.
  const std::string id = std::to_string(batch.id);
  Nodes lines{Wrap{.spacing = 18, .runSpacing = 8,
                   .children = {BatchFigure{.valueKey = Key("batch-result-made-" + id), .label = "Made",
                                            .value = batchQuantityText(report.made) + " of " + batchQuantityText(report.planned) + " " + unit},
                                BatchFigure{.valueKey = Key("batch-result-yield-" + id), .label = "Yield", .value = yieldText, .color = yieldColor},
                                BatchFigure{.valueKey = Key("batch-result-cost-" + id), .label = "Per portion", .value = PriceFormatter::format(report.unitCost),
                                            .caption = report.standardUnitCost ? "recipe " + PriceFormatter::format(*report.standardUnitCost) : ""}}}};
  // Only the inputs `notableBatchInputs` picks get a line. A variance above 0 is amber; 0 or less
  // stays in the muted grey.
  for (const BatchInput& input : notableBatchInputs(batch.inputs)) {
    lines.push_back(Text{.key = Key("batch-result-input-" + id + "-" + std::to_string(input.product)), .text = notableInputLine(input),
                         .style = {.size = 12, .color = input.variance > 0 ? tones::kAmber : muted}});
  }
  return Column{.key = key, .gap = 6, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                .children = std::move(lines)};
}
