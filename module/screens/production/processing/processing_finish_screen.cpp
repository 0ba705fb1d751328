/*
 * Finishes a processing run: shows what went in, takes what came out and the waste, and sends both
 * to the server. Starting the page attaches lines_, the shared line editor and product store, and
 * then _init loads the products and makes one line for each planned output. The editors change
 * outputs_ and lines_ through setState, and each rebuild works out the result and the first
 * problem anew. Saving checks the same rules again, builds the body and sends it under a key kept
 * for retries. Work that waits tests whether the page is still alive before it touches the page's
 * members.
 */
#include "screens/production/processing/processing_finish_screen.hpp"

#include <set>
#include <utility>

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/active_warehouses_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/modules/processing_providers.hpp"
#include "providers/product_providers.hpp"
#include "screens/shared/stock_figures_refresh.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/pickers.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

using namespace ui;

namespace {

// Gives nothing both for a line without a product and for a product without an id, so callers can
// treat the two alike as "not filled in".
std::optional<std::int64_t> finishLineProduct(const ProcessingLine& line) {
  if (!line.product || !line.product->id) return std::nullopt;
  return *line.product->id;
}

}  // namespace

// ---- rules ----

std::optional<std::string> processingFinishProblem(const ProcessingRun& run, const ProcessingLineList& outputs,
                                                   const ProcessingLineList& waste) {
  // The rules run in a fixed order and the first one broken gives the message. First, nothing that
  // went in may come out: with product 4 among the inputs, an output line with product 4 is
  // refused even while its amount is empty.
  std::set<std::int64_t> inputs;
  for (const auto& line : run.inputs) inputs.insert(line.product);
  for (const auto& line : outputs) {
    const auto id = finishLineProduct(*line);
    if (id && inputs.count(*id)) return line->product->name + " went in - what comes out must be a different product.";
  }
  // Inserting an id that is already in the set reports false, which marks the second line of the
  // same product. Lines without a product are passed over, so two blank lines do not count as
  // duplicates.
  std::set<std::int64_t> seen;
  for (const auto& line : outputs) {
    const auto id = finishLineProduct(*line);
    if (id && !seen.insert(*id).second) return "Each product can come out only once.";
  }
  // An amount counts only on a line that also has a product, and only above zero.
  const auto typed = [](const ProcessingLineList& list) {
    for (const auto& line : list) {
      if (finishLineProduct(*line) && processingTypedNumber(line->amount.text()) > 0) return true;
    }
    return false;
  };
  // Waste alone is enough: a run from which nothing usable came out can still be finished.
  if (!typed(outputs) && !typed(waste)) return "Enter how much came out.";
  return std::nullopt;
}

nlohmann::ordered_json processingFinishBody(const ProcessingRun& run, const ProcessingLines& lines,
                                            const ProcessingLineList& outputs, std::int64_t outputWarehouseId) {
  // Lines without a product or without an amount above zero are left out, not refused. With one
  // line of 5, one of 0 and one blank, a single entry is sent.
  nlohmann::ordered_json made = nlohmann::ordered_json::array();
  for (const auto& line : outputs) {
    if (!finishLineProduct(*line) || processingTypedNumber(line->amount.text()) <= 0) continue;
    made.push_back(lines.linePayload(*line).toJson());
  }
  nlohmann::ordered_json waste = nlohmann::ordered_json::array();
  for (const auto& entry : lines.wastePayload()) waste.push_back(entry.toJson());
  nlohmann::ordered_json body;
  body["outputs"] = std::move(made);
  body["waste"] = std::move(waste);
  body["extra_cost"] = processingTypedNumber(lines.processingCosts.text());
  body["extra_cost_note"] = trimText(lines.extraCostNote.text());
  body["cost_split"] = lines.costSplit;
  // Sent only when it differs from the run's own warehouse: for a run set to warehouse 3, choosing
  // 5 adds the field and keeping 3 leaves it out.
  if (outputWarehouseId != run.outputWarehouse) body["output_warehouse_id"] = outputWarehouseId;
  return body;
}

// ---- the page ----

void ProcessingFinishScreen::initState() {
  // Must come before _init starts, which loads the stock of this warehouse.
  outputId_ = props().run.outputWarehouse;
  // lines_ reaches the page only through these callbacks, so it has to be attached before _init
  // makes its first load. The lifetime goes with them so that its own waiting work can notice that
  // the page has closed.
  lines_.attach({.update = [this](const std::function<void()>& change) { setState(change); },
                 .context = [this]() -> BuildContext& { return context(); },
                 .alive = lifetime(),
                 .repository = [this] { return read(productRepositoryProvider); },
                 .products = [this]() -> ProductsNotifier& { return read(productsProvider.notifier()); }});
  spawnFor(*this, _init(), "the finish page's products");
}

// Runs once at the start and again from "Try again", so it first puts back the loading state and
// the run's cost split.
async::Task<void> ProcessingFinishScreen::_init() {
  const auto alive = lifetime();
  // A copy, since it is used again after the waits, when the props may have been replaced.
  const ProcessingRun run = props().run;
  setState([&] {
    loading_ = true;
    loadError_.reset();
    lines_.costSplit = run.costSplit;
  });
  // The error is kept rather than handled in the catch, so that the alive test below comes before
  // any change to the page.
  std::exception_ptr failure;
  try {
    co_await lines_.loadAllProducts();
    // lines_ belongs to the page, so the second load must not begin once the page has gone.
    if (!alive) co_return;
    co_await lines_.loadWarehouse(outputId_);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure) {
    // Without the products no line can be filled: the page says so and offers to read them again.
    setState([&] {
      loading_ = false;
      loadError_ = failureText(failure);
    });
    co_return;
  }
  // The lines are made only now because the product lookup needs both loads to be done. Old lines
  // are cleared first, so nothing is doubled.
  setState([&] {
    outputs_.clear();
    for (const auto& output : run.outputs) {
      auto line = std::make_unique<ProcessingLine>(output.kind, lines_.productById(output.product, outputId_), output.unit);
      if (!output.expectedDisplay.empty()) line->hint = "Expected about " + output.expectedDisplay;
      outputs_.push_back(std::move(line));
    }
    // A run without planned outputs still gets one line to fill in.
    if (outputs_.empty()) outputs_.push_back(std::make_unique<ProcessingLine>("main"));
    loading_ = false;
  });
}

// Joins the run's inputs with the loaded products for the result section. An input whose product
// is not found, or which has no quantity, is left out of the records.
std::vector<ProcessingInputRecord> ProcessingFinishScreen::inputRecords() const {
  std::vector<ProcessingInputRecord> records;
  for (const auto& input : props().run.inputs) {
    const std::optional<Product> product = lines_.productById(input.product);
    if (!product || !input.quantity) continue;
    records.push_back({.product = *product, .amount = *input.quantity, .unitCost = input.unitCost});
  }
  return records;
}

// The warehouse changes only after its stock is loaded, so the old choice stays in force during
// the wait, and also if the load throws.
async::Task<void> ProcessingFinishScreen::chooseWarehouse(std::int64_t warehouseId) {
  const auto alive = lifetime();
  co_await lines_.loadWarehouse(warehouseId);
  if (!alive) co_return;
  setState([&] {
    outputId_ = warehouseId;
    for (auto& line : outputs_) {
      // Each chosen product is looked up again for the new warehouse, while the line's amount is
      // kept. Lines without a product stay as they are.
      if (const auto id = finishLineProduct(*line)) line->product = lines_.productById(id, outputId_);
    }
  });
}

// Creates a product and puts it on the line that asked for it. That line may be removed during the
// wait, so the pointer must not be followed before it is found again.
async::Task<void> ProcessingFinishScreen::createOutput(ProcessingLine* line) {
  const auto alive = lifetime();
  const std::vector<ProcessingInputRecord> inputs = inputRecords();
  // The new product is offered the unit of the first input, if that has one.
  std::optional<std::int64_t> unitId;
  if (!inputs.empty() && inputs.front().product.unit) unitId = inputs.front().product.unit->id;
  const std::optional<Product> made = co_await lines_.createProduct(outputId_, unitId);
  if (!alive || !made) co_return;
  setState([&] {
    lines_.allProducts.push_back(*made);
    // Only addresses are compared here. If the line has gone none matches, and the product is
    // still added to the list of products.
    for (auto& held : outputs_) {
      if (held.get() == line) line->product = made;
    }
  });
}

// Sends the finish once the rules hold. The page stays open after a failure with everything typed
// still in place, and closes through onClose after a success.
async::Task<void> ProcessingFinishScreen::_save() {
  // A second press while the first is on its way does nothing.
  if (saving_) co_return;
  const ProcessingRun run = props().run;
  if (const auto problem = processingFinishProblem(run, outputs_, lines_.wasteLines)) {
    AppSnackBar::showError(context(), *problem);
    co_return;
  }
  // Taken before the wait, like the repository and the container below, because the page may be
  // closed when the answer comes.
  const auto alive = lifetime();
  const auto onClose = props().onClose;
  setState([&] { saving_ = true; });
  // Built before the wait from what the page holds now, so later typing cannot alter the request.
  nlohmann::json body(processingFinishBody(run, lines_, outputs_, outputId_));
  // One finish per page: a press after a failure or a lost answer is a retry of the same finish.
  const std::string key = key_.attempt(nlohmann::json(run.id)).key;
  auto repository = read(warehouseRepositoryProvider);
  state::Container& providers = container();
  std::exception_ptr failure;
  try {
    co_await repository->finishProcessingRun(run.id, std::move(body), key);
  } catch (...) {
    failure = std::current_exception();
  }
  // Finished, or perhaps: the stock shows what the server holds, also when the page has gone.
  if (!failure || failureLeavesPageStale(failure)) stockWriteDone(providers, StockMovedIn::server);
  // From here on the page's own members are used; the refresh of the stock figures above does
  // without them.
  if (!alive) co_return;
  const WriteOutcome outcome = failure ? writeOutcomeOf(failure) : WriteOutcome::recorded;
  // Tells the key how the attempt ended, before saving_ is cleared and another press can ask for a
  // key.
  key_.settle(outcome);
  setState([&] { saving_ = false; });
  if (failure) {
    // The page stays for a press again under the same key; the runs behind it show what the server holds.
    if (failureLeavesPageStale(failure)) invalidate(processingRunsProvider);
    AppSnackBar::showError(context(), writeFailureText(failure));
    co_return;
  }
  AppSnackBar::showSuccess(context(), "Finished. Stock is updated.");
  // Comes last, as the owner may take the page away in answer to true.
  if (onClose) onClose(true);
}

// Builds the warehouse choice and one editor for each output line, followed by the buttons that
// add more.
Node ProcessingFinishScreen::outputsSection() {
  const ProcessingRun& run = props().run;
  std::vector<std::int64_t> inputIds;
  for (const auto& input : run.inputs) inputIds.push_back(input.product);
  // Null until the warehouses have been read; the field then has no options, and the watch redraws
  // the section when they arrive.
  const auto* active = watch(activeWarehousesProvider).valueOrNull();
  const std::vector<WarehouseListItem> warehouses = active ? *active : std::vector<WarehouseListItem>{};
  Nodes children{SearchableDropdownField{
      .key = "finish-warehouse",
      .options = ProcessingLines::warehouseOptions(warehouses),
      .value = outputId_ ? std::optional<std::string>(std::to_string(outputId_)) : std::nullopt,
      .onChanged = [this](const std::optional<std::string>& value) {
        if (const auto id = processingIdOf(value)) spawnFor(*this, chooseWarehouse(*id), "the finish page's warehouse");
      },
      .labelText = "Put into",
      .searchHintText = "Search warehouses"}};
  // The last remaining line cannot be removed, which keeps at least one in the form.
  const bool removable = outputs_.size() >= 2;
  for (std::size_t index = 0; index < outputs_.size(); ++index) {
    // The callbacks below hold this pointer. It stays valid when lines are added, because the
    // vector moves the owning pointers and not the lines, and it ends when the line is removed.
    ProcessingLine* line = outputs_[index].get();
    // The line shows its own hint ("Expected about …"); the field's helper adds the stock already here.
    std::string helperText;
    // With 12 kg of the chosen product already here, the helper reads "adds to 12 kg here"; with
    // none in stock it stays empty.
    if (const auto id = finishLineProduct(*line)) {
      const double stock = lines_.stockIn(outputId_, *id);
      if (stock > 0) helperText = "adds to " + lines_.describe(*line->product, stock) + " here";
    }
    // Choosing another product drops the chosen unit, which was picked for the product before it.
    auto onProduct = [this, line](std::optional<std::int64_t> id) {
      setState([&] {
        line->product = lines_.productById(id, outputId_);
        line->unitId.reset();
      });
    };
    // Stays an empty function when the line may not be removed.
    std::function<void()> onRemove;
    if (removable) {
      onRemove = [this, line] {
        setState([&] {
          // Found by address and not by index: after the first of three lines goes, the others
          // have moved up by one.
          std::erase_if(outputs_, [line](const std::unique_ptr<ProcessingLine>& held) { return held.get() == line; });
        });
      };
    }
    // Leaves out the inputs, so the first rule of processingFinishProblem is hard to break by
    // choosing. The line's own product is passed as one to keep in the list.
    auto options = [this, inputIds, line] {
      return lines_.productOptions(outputId_, {.exclude = inputIds, .keep = finishLineProduct(*line)});
    };
    ProcessingLines::LineEditorOptions editor{
        .key = "finish-output-" + std::to_string(index),
        .helper = helperText,
        .onCreate = [this, line] { spawnFor(*this, createOutput(line), "a product made by a run"); },
        .showKind = true};
    children.push_back(lines_.lineEditor(*line, onProduct, onRemove, options, "How much came out", std::move(editor)));
  }
  children.push_back(ProcessingLines::outputActions(
      [this] { setState([&] { outputs_.push_back(std::make_unique<ProcessingLine>("main")); }); }));
  return lines_.section("What came out", "Added to the stock in this warehouse", std::move(children));
}

// Shows one of three bodies under the title bar: loading, the error with a retry, or the form.
Node ProcessingFinishScreen::build(BuildContext& context) {
  const ProcessingRun& run = props().run;
  const auto* units = watch(unitsProvider).valueOrNull();
  // Refreshed on every build, before the line editors are made from lines_ further down.
  lines_.units = units ? *units : std::vector<UnitOfMeasurement>{};
  // Copied into the back button's callback, which closes with false: nothing was saved.
  const auto onClose = props().onClose;
  Nodes page{AppBar{.title = "Finish " + run.title(),
                    .leading = IconButton{.key = "finish-back", .icon = "arrow_back",
                                          .onPressed = [onClose] { if (onClose) onClose(false); }, .tooltip = "Back"}}};
  if (loading_) {
    page.push_back(Expanded{.child = Center{.key = "finish-loading", .child = CircularProgress{}}});
  } else if (loadError_) {
    page.push_back(Expanded{.child = Center{
                                .key = "finish-error",
                                .child = Box{.padding = EdgeInsets::all(24), .maxWidth = 480,
                                             .child = Column{.gap = 12, .mainAxisSize = MainAxisSize::min,
                                                             .children = {Text{.text = *loadError_, .align = TextAlign::center},
                                                                          Button{.key = "finish-retry", .label = "Try again", .icon = "refresh",
                                                                                 .variant = ButtonVariant::outlined,
                                                                                 .onPressed = [this] { spawnFor(*this, _init(), "the finish page's products"); }}}}}}});
  } else {
    const std::string day = run.startedAt ? formatDayMonthYear(localDateOf(*run.startedAt)) : std::string();
    Nodes went;
    for (const auto& input : run.inputs) {
      went.push_back(Text{.text = input.display + " " + input.productName + " · " + PriceFormatter::format(input.cost), .style = {.weight = 700}});
    }
    // The result is worked out from the current lines on each build, so it follows the typing.
    const std::vector<ProcessingInputRecord> inputs = inputRecords();
    Nodes sections{lines_.section("What went in", "Taken from " + run.sourceWarehouseName + " on " + day, std::move(went)),
                   outputsSection(),
                   lines_.section("The result", "Check before you save", lines_.outcome(inputs, outputs_))};
    page.push_back(Expanded{.child = Scroll{.key = "finish-form", .padding = EdgeInsets::all(16),
                                            .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                            .mainAxisSize = MainAxisSize::min, .children = std::move(sections)}}});
    // Exists only beside the form, so saving cannot be started before the products are loaded. The
    // problem shown comes from the same check that _save makes.
    page.push_back(ProcessingBottomBar{.key = "finish",
                                       .problem = processingFinishProblem(run, outputs_, lines_.wasteLines),
                                       .busy = saving_,
                                       .label = "Finish batch",
                                       .onPressed = [this] { spawnFor(*this, _save(), "finishing a processing run"); }});
  }
  return Box{.key = "processing-finish", .color = context.theme().colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(page)}};
}
