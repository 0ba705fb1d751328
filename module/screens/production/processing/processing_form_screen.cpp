/*
 * Lets the user describe a processing batch in four steps and sends it to the server as one start,
 * or as a start that is already finished. Edits to the form go through _update, which applies the
 * change and then rescales the outputs of an applied saved process within the same rebuild. build
 * draws the steps from the source, output, input and output line state, and asks _problem on each
 * pass what still stops the batch. _save asks _problem again, turns the form into a
 * ProcessingStart and sends it under a key that survives a lost answer. Every coroutine checks
 * lifetime() after an await before it touches the form.
 */
#include "screens/production/processing/processing_form_screen.hpp"

#include <algorithm>
#include <any>
#include <cmath>
#include <set>
#include <utility>

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/active_warehouses_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/modules/processing_providers.hpp"
#include "providers/product_providers.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/stock_figures_refresh.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"

namespace {

// The registration hands the screen registry a factory for this page. The savedProcess argument is
// optional: without it the props stay empty and the form opens blank.
const ScreenRegistration<ProcessingFormScreen> kProcessingFormScreen{
    ScreenModule::production, [](const ScreenRequest& request) {
      ProcessingFormProps props;
      if (const SavedProcess* process = request.get<SavedProcess>("savedProcess")) props.savedProcess = *process;
      return ui::view<ProcessingFormScreen>(std::move(props));
    }};

// One row pairs a process type key with the icon name drawn on its chip.
struct TypeIcon {
  std::string_view key;
  std::string_view icon;
};
constexpr TypeIcon kTypeIcons[] = {
    {"drying", "wb_sunny"},     {"milling", "grain"},       {"sorting", "filter_list"},
    {"cutting", "content_cut"}, {"cleaning", "water_drop"}, {"roasting", "local_fire_department"},
    {"cooking", "soup_kitchen"}, {"blending", "blender"},   {"fermenting", "science"},
    {"pressing", "compress"},   {"other", "autorenew"},
};

// The dropdowns work with text values, so an id is written as decimal text: 42 becomes "42", and
// no id stays no value. processingIdOf reads the choice back in _warehousePicker.
std::optional<std::string> idValue(std::optional<std::int64_t> id) {
  return id ? std::optional<std::string>(std::to_string(*id)) : std::nullopt;
}

// Compares addresses and never dereferences line, so it may be asked about a line that has already
// been destroyed. Callbacks and coroutines that hold a raw line pointer rely on this.
bool listHolds(const ProcessingLineList& list, const ProcessingLine* line) {
  return std::any_of(list.begin(), list.end(), [line](const auto& each) { return each.get() == line; });
}

// The list owns its lines, so erasing one destroys it and any raw pointer to it dangles from then
// on.
void removeLine(ProcessingLineList& list, const ProcessingLine* line) {
  std::erase_if(list, [line](const auto& each) { return each.get() == line; });
}

// Gives nothing both for a line without a product and for a product that has no id.
std::optional<std::int64_t> productIdOf(const ProcessingLine& line) {
  return line.product ? line.product->id : std::nullopt;
}

std::string errorText(std::exception_ptr failure) { return failureText(failure); }

}  // namespace

// An unknown key gets the same icon as "other", so a type without a row in the table still draws a
// chip.
std::string_view processTypeIcon(std::string_view key) {
  for (const auto& type : kTypeIcons) {
    if (type.key == key) return type.icon;
  }
  return "autorenew";
}

// ---- state ----

void ProcessingFormScreen::initState() {
  // lines_ holds the parts shared by inputs, outputs and waste. Its changes come back through
  // _update, so an amount typed in a line editor also rescales the outputs.
  lines_.attach({.update = [this](const std::function<void()>& change) { _update(change); },
                 .context = [this]() -> ui::BuildContext& { return context(); },
                 .alive = lifetime(),
                 .repository = [this] { return read(productRepositoryProvider); },
                 .products = [this]() -> ProductsNotifier& { return read(productsProvider.notifier()); }});
  // Both lists start with one empty line, so each step has a row to fill in. _apply restores the
  // same state when a saved process has no lines on one side.
  inputs_.push_back(std::make_unique<ProcessingLine>());
  outputs_.push_back(std::make_unique<ProcessingLine>());
  const auto alive = lifetime();
  // The load is posted to the loop, so it begins after initState has returned. The view may be
  // gone by the time the post runs, hence the check inside it.
  async::Loop::current().post([alive, this] {
    if (alive) ui::spawnFor(*this, _init(), "processing form opening");
  });
}

// Runs the change first and the scaling second, in one setState, so a rebuild does not show a new
// input amount beside old output amounts. _scaleOutputs writes the fields directly and must not
// call _update, which would recurse.
void ProcessingFormScreen::_update(const std::function<void()>& change) {
  setState([&] {
    change();
    _scaleOutputs();
  });
}

// Loads the products, then applies the saved process the page was opened with, if there is one. A
// failure of either becomes loadFailure_, which build shows in place of the form with a button
// that runs this again.
async::Task<void> ProcessingFormScreen::_init() {
  const auto alive = lifetime();
  std::optional<std::string> failure;
  try {
    co_await lines_.loadAllProducts();
    if (alive && props().savedProcess) co_await _apply(*props().savedProcess);
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  if (!alive) co_return;
  _update([&] {
    loading_ = false;
    loadFailure_ = failure;
  });
}

// Reads both warehouses before changing anything, then replaces the form's contents in one
// _update. If a read throws, the form is still as it was. The process is taken by value because
// the coroutine goes on using it after its awaits.
async::Task<void> ProcessingFormScreen::_apply(SavedProcess process) {
  const auto alive = lifetime();
  // Already read warehouses are not read again; a failed read is thrown to the caller.
  if (process.sourceWarehouse) co_await lines_.loadWarehouse(*process.sourceWarehouse);
  if (!alive) co_return;
  if (process.outputWarehouse) co_await lines_.loadWarehouse(*process.outputWarehouse);
  if (!alive) co_return;
  _update([&] {
    name_.setText(process.name);
    processType_ = std::string(knownProcessType(process.processType));
    lines_.costSplit = process.costSplit;
    // Both warehouses are set before the lines are built, because the calls to lineOf below look
    // products up in source_ and output_.
    source_ = process.sourceWarehouse;
    output_ = process.outputWarehouse;
    inputs_.clear();
    outputs_.clear();
    // Builds a form line from a saved one: the product as it stands in the given warehouse, the
    // saved unit, and the saved quantity as text in the amount field. Inputs are given the kind
    // "main", outputs keep their saved kind.
    const auto lineOf = [&](const SavedProcessLine& saved, std::optional<std::int64_t> warehouse, std::string kind) {
      auto line = std::make_unique<ProcessingLine>(
          std::move(kind), lines_.productById(saved.product ? std::optional<std::int64_t>(saved.product) : std::nullopt, warehouse),
          saved.unit);
      line->amount.setText(processingQuantityEntryText(saved.quantity));
      return line;
    };
    for (const auto& saved : process.inputs()) inputs_.push_back(lineOf(saved, source_, "main"));
    for (const auto& saved : process.outputs()) outputs_.push_back(lineOf(saved, output_, saved.kind));
    if (inputs_.empty()) inputs_.push_back(std::make_unique<ProcessingLine>());
    if (outputs_.empty()) outputs_.push_back(std::make_unique<ProcessingLine>());
    // Moved last, since the loops above still read process. When _update scales right after this,
    // applied_ is already the new process.
    applied_ = std::move(process);
  });
}

// Reports a failed read in a snack bar and then returns normally, so a caller that awaits it
// carries on after a failure too.
async::Task<void> ProcessingFormScreen::_loadWarehouse(std::int64_t warehouseId) {
  const auto alive = lifetime();
  std::optional<std::string> failure;
  try {
    co_await lines_.loadWarehouse(warehouseId);
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  if (alive && failure) AppSnackBar::showError(context(), *failure);
}

// An input's product carries the stock and cost price shown for its warehouse, so a new source
// clears the chosen products. The lines stay, with their amounts and units.
void ProcessingFormScreen::_setSource(std::optional<std::int64_t> warehouseId) {
  _update([&] {
    source_ = warehouseId;
    for (auto& line : inputs_) line->product.reset();
  });
  if (warehouseId) ui::spawnFor(*this, _loadWarehouse(*warehouseId), "processing source stock");
}

// Unlike the source, a new output warehouse keeps the chosen products and looks them up again
// there, so that the stock shown under each line belongs to the new warehouse.
async::Task<void> ProcessingFormScreen::_setOutput(std::optional<std::int64_t> warehouseId) {
  _update([&] { output_ = warehouseId; });
  if (!warehouseId) co_return;
  const auto alive = lifetime();
  co_await _loadWarehouse(*warehouseId);
  // The user may pick another warehouse during the read. If 3 was chosen and then 5, the answer
  // for 3 finds output_ at 5 and stops, leaving the lines to the call made for 5.
  if (!alive || output_ != warehouseId) co_return;
  _update([&] {
    for (auto& line : outputs_) {
      if (line->product) line->product = lines_.productById(line->product->id, warehouseId);
    }
  });
}

// Scales the outputs of the applied process by how much of its first input is used now. If the
// process takes 10 and gives 2 in the same units, typing 25 makes the ratio 2.5 and the output 5.
// It does nothing unless the first input line still holds the process's first input product; other
// inputs do not affect the ratio.
void ProcessingFormScreen::_scaleOutputs() {
  if (!applied_ || inputs_.empty() || !inputs_.front()->product) return;
  const std::vector<SavedProcessLine> processInputs = applied_->inputs();
  if (processInputs.empty()) return;
  const Product& firstProduct = *inputs_.front()->product;
  if (firstProduct.id != processInputs.front().product) return;
  // Both sides of the ratio are brought to the product's stock unit, so the input may be typed in
  // another unit than the one saved. With a factor of 50, a saved quantity of 2 gives a base of
  // 100.
  const double base = processInputs.front().quantity * lines_.factorOf(firstProduct, processInputs.front().unit);
  // A base of 0 would make the division below meaningless, so the amounts are then left as they
  // are.
  if (base <= 0) return;
  const double ratio = lines_.stockQty(*inputs_.front()) / base;
  const std::vector<SavedProcessLine> processOutputs = applied_->outputs();
  for (auto& line : outputs_) {
    // A line marked as edited keeps its own amount, and a product that the process does not list
    // as an output has nothing to scale from.
    if (!line->product || line->edited) continue;
    const auto saved = std::find_if(processOutputs.begin(), processOutputs.end(),
                                    [&](const SavedProcessLine& each) { return each.product == line->product->id; });
    if (saved == processOutputs.end()) continue;
    // Goes from the saved unit to the stock unit and on to the unit chosen on the line. A saved 2
    // with factor 10, shown in a unit with factor 1 at ratio 1.5, gives 2 * 10 / 1 * 1.5 = 30.
    const double amount = saved->quantity * lines_.factorOf(*line->product, saved->unit) /
                          lines_.factorOf(*line->product, line->unitId) * ratio;
    // With no input amount the ratio is 0 and the field is emptied instead of showing a zero.
    const std::string text = amount > 0 ? processingQuantityEntryText(amount) : std::string();
    if (line->amount.text() != text) line->amount.setText(text);
  }
}

// Returns the first thing that stops the batch, in the order of the steps on the page, or nothing
// when it can be sent. build shows it in the bottom bar and _save refuses on it, so both follow
// the same rules.
std::optional<std::string> ProcessingFormScreen::_problem() const {
  if (!source_) return "Choose where it is taken from.";
  if (std::none_of(inputs_.begin(), inputs_.end(), [](const auto& line) { return line->product.has_value(); })) {
    return "Add what goes in.";
  }
  std::set<std::int64_t> inputIds;
  bool repeatedInput = false;
  for (const auto& line : inputs_) {
    if (!line->product) continue;
    const Product& product = *line->product;
    // An input needs an amount above 0 even while the batch is still processing, because starting
    // takes it out of stock. Output amounts may stay open until the batch is done.
    if (processingTypedNumber(line->amount.text()) <= 0) return "Enter how much " + product.name + " goes in.";
    const double stock = product.id ? lines_.stockIn(*source_, *product.id) : 0;
    // The small allowance absorbs rounding in doubles: 3 * 0.1 comes out as 0.30000000000000004
    // and must still pass against a stock of 0.3.
    if (lines_.stockQty(*line) > stock + 0.000000001) {
      return "Only " + lines_.describe(product, stock) + " of " + product.name + " is there.";
    }
    // Only noted here and reported after the loop, so a missing amount or short stock on any line
    // is named first. The stock check looks at one line at a time: two lines of 6 would each pass
    // against a stock of 10, and the repeat is what refuses them.
    if (product.id && !inputIds.insert(*product.id).second) repeatedInput = true;
  }
  if (repeatedInput) return "Each product can go in only once.";
  if (!output_) return "Choose where it goes.";
  if (std::none_of(outputs_.begin(), outputs_.end(), [](const auto& line) { return line->product.has_value(); })) {
    return "Add what comes out.";
  }
  // Runs after the input loop has filled inputIds. The output options leave out input products,
  // but an input chosen later can still match an output already on the form.
  for (const auto& line : outputs_) {
    if (line->product && line->product->id && inputIds.contains(*line->product->id)) {
      return line->product->name + " goes in - what comes out must be a different product.";
    }
  }
  std::set<std::int64_t> outputIds;
  for (const auto& line : outputs_) {
    if (line->product && line->product->id && !outputIds.insert(*line->product->id).second) {
      return "Each product can come out only once.";
    }
  }
  // While the batch is still processing the output amounts are expectations and may be blank. A
  // finished one needs at least one output above 0.
  if (done_ && std::none_of(outputs_.begin(), outputs_.end(), [](const auto& line) {
        return line->product && processingTypedNumber(line->amount.text()) > 0;
      })) {
    return "Enter how much came out.";
  }
  // A text that is no number is never sent as 0.
  for (const ProcessingLineList* list : {&outputs_, &lines_.wasteLines}) {
    // The waste fields are part of the finished state only, so leftover text in them does not
    // block a batch that is still processing.
    if (list == &lines_.wasteLines && !done_) break;
    for (const auto& line : *list) {
      if (line->product && !processingAmountReads(line->amount.text())) {
        return "Enter the amount of " + line->product->name + " as a number.";
      }
    }
  }
  if (done_ && !processingAmountReads(lines_.processingCosts.text())) return "Enter the processing costs as a number.";
  // The name is required only when this start would also create a saved process. With an applied
  // process there is nothing to create, whatever the checkbox was set to before.
  if (!applied_ && saveAsProcess_ && trimText(name_.text()).empty()) {
    return "Name the process to save it, or untick \"Save as a process\".";
  }
  return std::nullopt;
}

// Collects the form into what is sent and leaves out lines without a product. It checks nothing
// itself: _save calls it after _problem has found both warehouses chosen, so the zeros below do
// not stand in for a missing one there.
ProcessingStart ProcessingFormScreen::_start() const {
  ProcessingStart start;
  if (applied_) start.processId = applied_->id;
  start.name = trimText(name_.text());
  start.processType = processType_;
  start.costSplit = lines_.costSplit;
  start.sourceWarehouseId = source_.value_or(0);
  start.outputWarehouseId = output_.value_or(0);
  for (const auto& line : inputs_) {
    if (line->product) start.inputs.push_back(lines_.linePayload(*line));
  }
  for (const auto& line : outputs_) {
    if (line->product) start.outputs.push_back(lines_.linePayload(*line));
  }
  start.saveAsProcess = applied_ ? false : saveAsProcess_;
  start.notes = trimText(notes_.text());
  // Waste and extra costs go along only with a finished batch. Values typed under Done and then
  // hidden by switching back to Still processing are not sent.
  if (done_) {
    start.finish = true;
    start.waste = lines_.wastePayload();
    start.extraCost = processingTypedNumber(lines_.processingCosts.text());
    start.extraCostNote = trimText(lines_.extraCostNote.text());
  }
  return start;
}

async::Task<void> ProcessingFormScreen::_save() {
  // A second press while the first is under way is not a second start.
  if (saving_) co_return;
  // Checked again at the press, so nothing is sent on the strength of an earlier build.
  if (const auto problem = _problem()) {
    AppSnackBar::showError(context(), *problem);
    co_return;
  }
  const auto alive = lifetime();
  // The request and the done state are fixed before the await, so the key, the body sent and the
  // message shown afterwards all speak of the same batch.
  const ProcessingStart start = _start();
  const bool finished = done_;
  // The same run saved again goes under the first press's key, so a start whose answer was lost is answered
  // again instead of starting a second run. A run changed after a lost answer is not sent: the list of runs
  // shows whether the first one was made, and the next save is a run of its own.
  state::Container& providers = container();
  const KeyedCreate create = keyedCreate(startKey_, nlohmann::json(start.toJson("")));
  // Without a key nothing is sent. The runs are marked for a fresh read so that the user can look
  // there for the earlier start.
  if (!create.key) {
    invalidate(processingRunsProvider);
    AppSnackBar::showError(context(), kCreateMayHaveBeenRecorded);
    co_return;
  }
  setState([&] { saving_ = true; });
  auto repository = read(warehouseRepositoryProvider);
  std::optional<ProcessingRun> run;
  std::exception_ptr failure;
  try {
    run = co_await repository->startProcessingRun(start, *create.key);
  } catch (...) {
    // The exception is kept rather than handled here, because the code below needs it for the
    // outcome, the refreshes, the key and the message.
    failure = std::current_exception();
  }
  // A run that may have been made shows in the runs and in the stock, also when the form has gone.
  const WriteOutcome outcome = failure ? writeOutcomeOf(failure) : WriteOutcome::recorded;
  // Goes through the container fetched before the await, not through the view, so these refreshes
  // also work when the page has been closed in the meantime.
  if (failureLeavesPageStale(failure)) providers.invalidate(processingRunsProvider);
  if (run || failureLeavesPageStale(failure)) stockWriteDone(providers, StockMovedIn::server);
  // From here on the form's own state is used, so a closed page ends here, after the shared data
  // has been refreshed.
  if (!alive) co_return;
  settleCreate(startKey_, failure, WarehouseRepository::kProcessingRunsPath);
  if (run) {
    // The start may have stored a new saved process, so that list is read again too.
    invalidate(savedProcessesProvider);
    AppSnackBar::showSuccess(context(), finished ? "Saved. Stock is updated." : "Started. Finish it when it is done.");
    setState([&] { saving_ = false; });
    // The page closes with true as its result, for a started batch as well as a finished one.
    closePageOr(context(), "/warehouse/processing", std::any(true));
    co_return;
  }
  AppSnackBar::showError(context(), writeFailureText(outcome, errorText(failure)));
  // After a failure the page stays open with everything typed, and the button works again.
  setState([&] { saving_ = false; });
}

// Applies a process picked in the dropdown. There is no page-wide error state for this case: a
// failed read shows a snack bar and the form keeps what it had.
async::Task<void> ProcessingFormScreen::_applyPicked(SavedProcess process) {
  const auto alive = lifetime();
  std::optional<std::string> failure;
  try {
    co_await _apply(std::move(process));
  } catch (...) {
    failure = errorText(std::current_exception());
  }
  if (alive && failure) AppSnackBar::showError(context(), *failure);
}

async::Task<void> ProcessingFormScreen::_createOutput(ProcessingLine* line) {
  const auto alive = lifetime();
  // Made in the unit of the first input's product.
  std::optional<std::int64_t> unitId;
  // The first input may have no product, or a product without a unit. The new product is then
  // created with no unit suggested.
  if (!inputs_.empty() && inputs_.front()->product && inputs_.front()->product->unit) unitId = inputs_.front()->product->unit->id;
  std::optional<Product> created = co_await lines_.createProduct(output_, unitId);
  if (!alive || !created) co_return;
  _update([&] {
    // The new product joins the list of all products even if its line was removed meanwhile, so
    // another line can still choose it. The line itself is touched only while outputs_ still holds
    // it.
    lines_.allProducts.push_back(*created);
    if (listHolds(outputs_, line)) line->product = *created;
  });
}

// Pairs each input's amount in stock units with its cost price, for the outcome part of the last
// step.
std::vector<ProcessingInputRecord> ProcessingFormScreen::_inputRecords() const {
  std::vector<ProcessingInputRecord> records;
  for (const auto& line : inputs_) {
    if (line->product) records.push_back({*line->product, lines_.stockQty(*line), line->product->costPrice});
  }
  return records;
}

// ---- the page ----

namespace {

ui::Node chooseWarehouseFirst(ui::BuildContext& context) {
  return ui::Text{.text = "Choose the warehouse first.", .style = {.color = context.theme().colors.onSurfaceVariant}};
}

}  // namespace

// Watches the active warehouses, so the field is rebuilt when they arrive. Until then it shows an
// empty list of options.
ui::Node ProcessingFormScreen::_warehousePicker(std::string key, std::string label, std::string helper,
                                                std::optional<std::int64_t> value,
                                                std::function<void(std::optional<std::int64_t>)> onChosen) {
  const auto& warehouses = watch(activeWarehousesProvider);
  const auto* listed = warehouses.valueOrNull();
  return ui::SearchableDropdownField{
      .key = std::move(key),
      .options = ProcessingLines::warehouseOptions(listed ? *listed : std::vector<WarehouseListItem>{}),
      .value = idValue(value),
      .onChanged = [onChosen](const std::optional<std::string>& chosen) { onChosen(processingIdOf(chosen)); },
      .labelText = std::move(label),
      .helperText = std::move(helper),
      .searchHintText = "Search warehouses"};
}

// The callbacks keep references to the list and the warehouse, so callers must pass members that
// live as long as the view, such as inputs_ and source_, and not local copies.
ProcessingFormScreen::LineActions ProcessingFormScreen::_lineActions(ProcessingLineList& list, ProcessingLine* line,
                                                                     const std::optional<std::int64_t>& warehouse) {
  LineActions actions;
  // A choice that arrives after its line was removed changes nothing; the warehouse is the one chosen then.
  actions.onProduct = [this, &list, &warehouse, line](std::optional<std::int64_t> id) {
    if (!listHolds(list, line)) return;
    _update([&] {
      line->product = lines_.productById(id, warehouse);
      // The unit belonged to the previous product, so it is dropped along with it.
      line->unitId.reset();
    });
  };
  // The last line gets no remove action, which keeps at least one row in each list. A second press
  // on a removed line matches no pointer and removes nothing.
  if (list.size() >= 2) actions.onRemove = [this, &list, line] { _update([&] { removeLine(list, line); }); };
  return actions;
}

ui::Node ProcessingFormScreen::_processStep(ui::BuildContext& context) {
  using namespace ui;
  Nodes children;
  const auto& saved = watch(savedProcessesProvider);
  const std::vector<SavedProcess>* processes = saved.valueOrNull();
  // The picker is left out when the page was opened with a saved process, when the list has not
  // loaded and when it is empty.
  if (!props().savedProcess && processes && !processes->empty()) {
    std::vector<DropdownOption> options{{.value = std::nullopt, .label = "A new way"}};
    for (const auto& process : *processes) {
      options.push_back({.value = std::to_string(process.id), .label = process.name,
                         .subtitle = std::string(processTypeLabel(process.processType))});
    }
    children.push_back(SearchableDropdownField{
        .key = "processing-saved-process",
        .options = std::move(options),
        .value = applied_ ? std::optional<std::string>(std::to_string(applied_->id)) : std::nullopt,
        .onChanged =
            [this, current = *processes](const std::optional<std::string>& value) {
              const auto id = processingIdOf(value);
              if (id) {
                for (const auto& process : current) {
                  if (process.id == *id) {
                    // applied_ changes only once the warehouses have been read, so until then the
                    // dropdown still shows the earlier choice.
                    ui::spawnFor(*this, _applyPicked(process), "applying a saved process");
                    return;
                  }
                }
              }
              // Reached for "A new way" or an id that is not in the list. The lines and amounts
              // stay as they are; they just stop following the first input.
              _update([&] { applied_.reset(); });
            },
        .labelText = "Start from a saved process (optional)",
        .searchHintText = "Search processes"});
  }
  Nodes chips;
  for (const auto& type : kProcessTypes) {
    const std::string key(type.key);
    chips.push_back(Chip{.key = "processing-type-" + key, .label = std::string(type.label),
                         .icon = std::string(processTypeIcon(type.key)), .selected = processType_ == key,
                         .onPressed = [this, key] { _update([&] { processType_ = key; }); }});
  }
  children.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)});
  // The empty _update in onChanged only forces a rebuild: the text is already in the controller,
  // but _problem depends on it and the bottom bar has to follow.
  children.push_back(TextField{.key = "processing-name", .controller = &name_, .label = "Name",
                               .hint = "e.g. Mango drying, Maize milling",
                               .helper = applied_ ? "From the saved process " + applied_->name : std::string(),
                               .onChanged = [this](const std::string&) { _update([] {}); }});
  (void)context;
  return lines_.section("1. Process", "What you are doing to the products", std::move(children));
}

ui::Node ProcessingFormScreen::_inputStep(ui::BuildContext& context) {
  using namespace ui;
  Nodes children{_warehousePicker("processing-source", "Take from", "", source_,
                                  [this](std::optional<std::int64_t> id) { _setSource(id); })};
  if (!source_) {
    children.push_back(chooseWarehouseFirst(context));
    return lines_.section("2. What goes in", "Taken out of this warehouse", std::move(children));
  }
  for (std::size_t i = 0; i < inputs_.size(); ++i) {
    ProcessingLine* line = inputs_[i].get();
    // The options are handed over as a function, so they are worked out from the stock and source
    // at the moment they are asked for.
    const auto options = [this] { return lines_.productOptions(source_, {.onlyInStock = true}); };
    auto [onProduct, onRemove] = _lineActions(inputs_, line, source_);
    std::string helper;
    if (line->product) {
      helper = lines_.describe(*line->product, line->product->stockQuantity) + " here at " +
               PriceFormatter::format(line->product->costPrice) + " per " + lines_.ownUnitLabel(*line->product);
    }
    children.push_back(lines_.lineEditor(*line, onProduct, onRemove, options, "How much",
                                         {.key = "processing-input-" + std::to_string(i), .helper = helper}));
  }
  children.push_back(Align{.alignment = alignment::centerLeft,
                           .child = Button{.key = "processing-add-input", .label = "Add another input", .icon = "add",
                                           .variant = ButtonVariant::text,
                                           .onPressed = [this] { _update([&] { inputs_.push_back(std::make_unique<ProcessingLine>()); }); }}});
  return lines_.section("2. What goes in", "Taken out of this warehouse", std::move(children));
}

ui::Node ProcessingFormScreen::_outputStep(ui::BuildContext& context) {
  using namespace ui;
  const std::string title = "3. What comes out";
  const std::string subtitle = "Added to the stock in this warehouse - to a product already there, or a new one";
  Nodes children{_warehousePicker("processing-output", "Put into", "Can be the same warehouse", output_,
                                  [this](std::optional<std::int64_t> id) { ui::spawnFor(*this, _setOutput(id), "processing output stock"); })};
  if (!output_) {
    children.push_back(chooseWarehouseFirst(context));
    return lines_.section(title, subtitle, std::move(children));
  }
  // What goes in cannot come out, so the input products are left out of each output's options.
  // keep holds on to the line's own product, so a choice that has since become an input stays
  // visible while _problem names the conflict.
  std::vector<std::int64_t> inputIds;
  for (const auto& line : inputs_) {
    if (const auto id = productIdOf(*line)) inputIds.push_back(*id);
  }
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    ProcessingLine* line = outputs_[i].get();
    const auto options = [this, inputIds, keep = productIdOf(*line)] {
      return lines_.productOptions(output_, {.exclude = inputIds, .keep = keep});
    };
    auto [onProduct, onRemove] = _lineActions(outputs_, line, output_);
    std::string helper;
    if (line->product && line->product->stockQuantity > 0) {
      helper = "Adds to " + lines_.describe(*line->product, line->product->stockQuantity) + " already here";
    }
    std::function<void()> onCreate;
    // Creating a product is offered only on a line that has none, so a new product does not
    // replace a choice already made.
    if (!line->product) {
      onCreate = [this, line] { ui::spawnFor(*this, _createOutput(line), "creating a product"); };
    }
    children.push_back(lines_.lineEditor(*line, onProduct, onRemove, options, done_ ? "How much came out" : "Expected",
                                         {.key = "processing-output-" + std::to_string(i), .helper = helper,
                                          .onCreate = onCreate, .showKind = true}));
  }
  children.push_back(ProcessingLines::outputActions([this] { _update([&] { outputs_.push_back(std::make_unique<ProcessingLine>()); }); }));
  return lines_.section(title, subtitle, std::move(children));
}

ui::Node ProcessingFormScreen::_doneStep(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  Segment still{.value = "still", .label = "Still processing"};
  Segment finished{.value = "done", .label = "Done"};
  Nodes children{Align{.alignment = alignment::centerLeft,
                       .child = SegmentedButtons{.key = "processing-done", .segments = {still, finished},
                                                 .selected = done_ ? "done" : "still",
                                                 .onChanged = [this](const std::string& value) { _update([&] { done_ = value == "done"; }); }}}};
  if (done_) {
    for (auto& node : lines_.outcome(_inputRecords(), outputs_)) children.push_back(std::move(node));
  }
  children.push_back(TextField{.key = "processing-notes", .controller = &notes_, .label = "Notes (optional)"});
  // A batch that follows a saved process does not offer to save itself as another one; _start
  // sends false for it as well.
  if (!applied_) {
    children.push_back(Column{
        .gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
        .children = {Checkbox{.key = "processing-save-as-process", .value = saveAsProcess_,
                              .onChanged = [this](bool on) { _update([&] { saveAsProcess_ = on; }); },
                              .label = "Save as a process"},
                     Text{.text = "Start the same way next time, scaled to the amount.",
                          .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}});
  }
  return lines_.section("4. Is it done?", "Drying or fermenting can take days: start now, finish when it is done.",
                        std::move(children));
}

ui::Node ProcessingFormScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  const auto& units = watch(unitsProvider);
  // Copied into lines_ before any step is built, because the line editors and unit labels read it.
  // While the units are loading the list is empty.
  lines_.units = units.valueOrNull() ? *units.valueOrNull() : std::vector<UnitOfMeasurement>{};
  // The press asks for the context anew through this, since the parameter belongs to the build
  // call that made the button. It is disabled during a save.
  const auto back = IconButton{.key = "processing-form-back", .icon = "arrow_back",
                               .onPressed = [this] { closePage(this->context()); }, .enabled = !saving_, .tooltip = "Back"};
  if (loading_ || loadFailure_) {
    Node body;
    if (loading_) {
      body = Center{.child = CircularProgress{}};
    } else {
      body = Center{.child = Column{
                        .gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                        .children = {Text{.key = "processing-form-error", .text = *loadFailure_, .align = TextAlign::center},
                                     Button{.key = "processing-form-retry", .label = "Try again", .icon = "refresh",
                                            .onPressed = [this] {
                                              // The failure is cleared and the spinner set before
                                              // the load is started again, so the old message does
                                              // not stay up during the retry.
                                              _update([&] {
                                                loading_ = true;
                                                loadFailure_.reset();
                                              });
                                              ui::spawnFor(*this, _init(), "processing form opening");
                                            }}}}};
    }
    return Box{.color = theme.colors.background,
               .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                               .children = {AppBar{.title = "New batch", .leading = back}, Expanded{.child = std::move(body)}}}};
  }
  Node form = Scroll{.padding = EdgeInsets::all(16),
                     .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                     .children = {_processStep(context), _inputStep(context), _outputStep(context), _doneStep(context)}}};
  // The form is held while a save is under way, so the fields keep matching the request that was
  // sent.
  return heldWhileSaving(saving_, Box{.color = theme.colors.background,
                                      .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                      .children = {AppBar{.title = applied_ ? applied_->name : std::string("New batch"), .leading = back},
                                                                   Expanded{.child = std::move(form)},
                                                                   ProcessingBottomBar{.problem = _problem(), .busy = saving_,
                                                                                       .label = done_ ? "Save" : "Start batch",
                                                                                       .onPressed = [this] { ui::spawnFor(*this, _save(), "processing start"); }}}}});
}
