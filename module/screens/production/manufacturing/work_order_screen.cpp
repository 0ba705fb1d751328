/*
 * Draws one work order as a page of cards and sends the changes made to it: stage steps, booked
 * time, cancelling and finishing. The page watches the order's provider and builds its cards from
 * that value, so a write does not patch the order here; it asks for a refresh and the page is
 * drawn again from what is read. Stage steps, removals and cancelling go through one runner that
 * ignores a repeated press. Booking and finishing run in popups that hold their typed text, a busy
 * flag and a write key that outlives a single press, and they settle that key once the answer is
 * in.
 */
#include "screens/production/manufacturing/work_order_screen.hpp"

#include <cmath>
#include <cstdio>
#include <memory>

#include "core/utils/money.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_join.hpp"
#include "core/utils/text_values.hpp"
#include "core/utils/typed_number.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/manufacturing_providers.hpp"
#include "providers/modules/production_providers.hpp"
#include "screens/shared/product_option_picker.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/stock_figures_refresh.hpp"
#include "screens/production/manufacturing/manufacturing_shared.hpp"
#include "screens/verticals/restaurant/menu/menu_editors.hpp"
#include "ui/focus.hpp"
#include "ui/form_errors.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/snack_bar_messenger.hpp"

using namespace ui;

namespace {

// A request without a workOrderId opens the page with id 0 instead of failing here, so the outcome
// is decided by the load of order 0.
const ScreenRegistration<WorkOrderScreen> kWorkOrderScreen{
    ScreenModule::production, [](const ScreenRequest& request) {
      return view<WorkOrderScreen>(WorkOrderScreenProps{.id = request.id("workOrderId").value_or(0)});
    }};

Color factoryMuted(BuildContext& context) { return moduleMutedColor(context.theme().isDark()); }

// Borrows the price formatter for its number layout with one decimal and no currency sign; the
// stage line uses it for hours.
std::string oneDecimal(double value) {
  return PriceFormatter::formatWithoutSymbol(value, 1);
}

// A label in a 120-wide grey column and its value beside it.
Node fact(BuildContext& context, std::string key, std::string label, std::string value, std::optional<Color> color = {}) {
  // Aligned to the start so that the label stays level with the first line of a value that takes
  // several. Without a colour the value keeps the text's default one.
  return Row{.key = Key(std::move(key)), .gap = 8, .crossAxisAlignment = CrossAxisAlignment::start,
             .children = {SizedBox{.width = 120, .child = Text{.text = std::move(label), .style = {.size = 12, .color = factoryMuted(context)}}},
                          Expanded{.child = Text{.text = std::move(value), .style = {.weight = 600, .color = color}}}}};
}

// The column takes the height of its rows and no more, because the cards it fills sit inside
// scrolling content that gives them no height to stretch to.
Node sectionColumn(Nodes rows) {
  return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
}

// Product, quantity and priority are shown for every order; the due date, lot, store and notes get
// a row when the order has them, so an absent value leaves no blank line.
Node summarySection(BuildContext& context, const WorkOrder& order) {
  Nodes rows{fact(context, "order-product", "Product", order.productName),
             fact(context, "order-quantity", "Quantity", qty(order.batch.plannedQuantity) + " " + order.unit),
             fact(context, "order-priority", "Priority", priorityLabel(order.priority), factoryPriorityColor(order.priority))};
  // Whether the order is late is read from the order, not worked out from the date here, so the
  // red colour and the "late" suffix cannot disagree.
  if (order.dueDate) {
    rows.push_back(fact(context, "order-due", "Due", factoryWeekdayDayMonth(*order.dueDate) + (order.isLate ? " · late" : ""),
                        order.isLate ? std::optional<Color>(tones::kRed) : std::nullopt));
  }
  if (!order.lotNumber.empty()) rows.push_back(fact(context, "order-lot", "Lot", order.lotNumber));
  if (!order.batch.warehouseName.empty()) rows.push_back(fact(context, "order-store", "Store", order.batch.warehouseName));
  if (!order.batch.notes.empty()) rows.push_back(fact(context, "order-notes", "Notes", order.batch.notes));
  return TavrinSectionCard{.key = "order-summary", .child = sectionColumn(std::move(rows)), .title = "Work order",
                           .look = CardLook::module};
}

// Lists the stages in the order's own sequence and puts a button on at most one of them, the stage
// that nextStageStep points at. The caller passes mayChange as permission and open order together,
// so a reader without the permission sees the same list with no button.
Node stagesSection(BuildContext& context, const WorkOrder& order, bool mayChange, const std::set<std::string>& running,
                   const std::function<void(const WorkStage&, bool)>& onStage) {
  const Color muted = factoryMuted(context);
  if (order.stages.empty()) {
    return TavrinSectionCard{.key = "order-stages", .child = Text{.key = "order-no-stages",
                      .text = "No routing: the product is made in one go. Add stages to its bill of materials to track them.",
                      .style = {.color = muted}}, .title = "Stages", .look = CardLook::module};
  }
  // Worked out once before the loop and compared by index, which is what limits the list to one
  // button.
  const std::optional<StageStep> step = mayChange ? nextStageStep(order) : std::nullopt;
  Nodes rows;
  for (std::size_t i = 0; i < order.stages.size(); ++i) {
    const WorkStage& stage = order.stages[i];
    const std::string id = std::to_string(stage.id);
    // Done is tested before active, so a stage that reports both gets the green tick.
    Node icon = stage.isDone()     ? Icon{.name = "check_circle", .size = 22, .color = tones::kGreen}
                : stage.isActive() ? Icon{.name = "radio_button_checked", .size = 22, .color = tones::kPrimaryBlue}
                                   : Icon{.name = "radio_button_unchecked", .size = 22, .color = muted};
    Nodes row{icon, Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                                            .children = {Text{.text = stage.name, .style = {.weight = 700}},
                                                         Text{.key = Key("stage-line-" + id), .text = stageDetailLine(stage),
                                                              .style = {.size = 12, .color = muted}}}}}};
    if (step && step->index == i) {
      const bool done = step->done;
      // Stage steps share the single action name "stage" in the running set, so the button shows
      // as loading until the step is answered, whichever stage it was for.
      const bool busy = running.contains("stage");
      // The press comes after this function has returned, so the handler holds copies of the
      // callback, the stage and the flag rather than references into the order.
      row.push_back(Button{.key = Key("stage-" + std::string(done ? "done-" : "start-") + id), .label = done ? "Done" : "Start",
                           .variant = done ? ButtonVariant::tonal : ButtonVariant::outlined,
                           .onPressed = [onStage, stage, done] { onStage(stage, done); }, .loading = busy});
    }
    rows.push_back(Row{.key = Key("stage-" + id), .gap = 12, .children = std::move(row)});
  }
  return TavrinSectionCard{.key = "order-stages", .child = sectionColumn(std::move(rows)), .title = "Stages",
                           .look = CardLook::module};
}

// The rows and the subtitle come from the same order: the subtitle's hours and cost are the
// order's own totals and are not added up from the rows. Without offerActions the entries stay
// readable, but the remove and "Book time" buttons are left out.
Node labourSection(BuildContext& context, const WorkOrder& order, bool offerActions, const std::function<void()>& onBook,
                   const std::function<void(const LabourEntry&)>& onRemove) {
  const Color muted = factoryMuted(context);
  Nodes rows;
  for (const LabourEntry& entry : order.labour) {
    const std::string id = std::to_string(entry.id);
    Nodes row{Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min,
                                       .children = {Text{.text = entry.workerName, .style = {.weight = 600}},
                                                    Text{.key = Key("labour-line-" + id), .text = labourEntryLine(entry),
                                                         .style = {.size = 12, .color = muted}}}}},
              Text{.text = PriceFormatter::format(entry.cost), .style = {.weight = 700}}};
    if (offerActions) {
      row.push_back(IconButton{.key = Key("labour-remove-" + id), .icon = "close", .onPressed = [onRemove, entry] { onRemove(entry); },
                               .tooltip = "Remove", .size = 32});
    }
    rows.push_back(Row{.key = Key("labour-" + id), .gap = 8, .children = std::move(row)});
  }
  if (rows.empty()) rows.push_back(Text{.key = "labour-none", .text = "No time booked yet.", .style = {.color = muted}});
  // Stays an empty node when actions are not offered, which leaves the card's header without a
  // button.
  Node trailing;
  if (offerActions) {
    trailing = Button{.key = "labour-book-header", .label = "Book time", .icon = "add", .variant = ButtonVariant::text, .onPressed = onBook};
  }
  return TavrinSectionCard{.key = "order-labour", .child = sectionColumn(std::move(rows)), .title = "Labour",
                           .subtitle = order.labour.empty() ? std::string()
                                       : qty(order.labourHours()) + " h · " + PriceFormatter::format(order.loggedLabourCost()),
                           .trailing = std::move(trailing), .look = CardLook::module};
}

// The bill of materials scaled to the order, read once per recipe and quantity.
class MaterialsSection final : public ConsumerViewOf<WorkOrder> {
 public:
  Node build(BuildContext& context) override {
    const WorkOrder& order = props();
    // The key joins the recipe with the planned quantity because the amounts are scaled to the
    // order: the same recipe planned at 10 and at 20 units needs two separate answers.
    const auto& loaded = watch(orderStandardInputsProvider(StandardInputsKey{order.batch.recipe, order.batch.plannedQuantity}));
    const Color muted = factoryMuted(context);
    if (!loaded.hasValue() && !loaded.hasError()) {
      return TavrinSectionCard{.key = "order-materials",
                               .child = Center{.child = CircularProgress{.key = "materials-loading", .size = 24}},
                               .title = "Materials needed", .look = CardLook::module};
    }
    const std::vector<StandardInput> inputs = loaded.hasValue() && !loaded.hasError() ? loaded.value() : std::vector<StandardInput>{};
    if (inputs.empty()) {
      return TavrinSectionCard{.key = "order-materials",
                               .child = Text{.key = "materials-none", .text = "The bill of materials lists none.", .style = {.color = muted}},
                               .title = "Materials needed", .look = CardLook::module};
    }
    Nodes rows;
    double cost = 0;
    for (const StandardInput& input : inputs) {
      // Adds up the unrounded quantities, including materials that are not stocked: 2.5 at 4.00
      // and 1 at 3.00 give 13.00. The rounding to three decimals further down is for display and
      // does not touch this sum.
      cost += input.quantity * input.unitCost;
      // A material whose stock is not tracked cannot run short, so its onHand is ignored. For the
      // others an exact match is enough: 5 needed with 5 on hand gets the green tick, 4.9 on hand
      // the red mark.
      const bool enough = !input.tracksStock || input.onHand >= input.quantity;
      const std::string id = std::to_string(input.product);
      Node stock = input.tracksStock
                       ? Text{.key = Key("material-stock-" + id), .text = qty(input.onHand) + " in stock",
                              .style = {.size = 12, .color = enough ? muted : tones::kRed}, .align = TextAlign::end}
                       : Text{.key = Key("material-stock-" + id), .text = "not stocked", .style = {.size = 12, .color = muted},
                              .align = TextAlign::end};
      rows.push_back(Row{.key = Key("material-" + id), .gap = 10,
                         .children = {Icon{.name = enough ? "check_circle_outline" : "error_outline", .size = 20,
                                           .color = enough ? tones::kGreen : tones::kRed},
                                      Expanded{.child = Text{.text = input.productName}},
                                      Text{.text = qty(roundHalfAwayFromZero(input.quantity, 3)) + " " + input.unitLabel, .style = {.weight = 700}},
                                      SizedBox{.width = 110, .child = std::move(stock)}}});
    }
    return TavrinSectionCard{.key = "order-materials", .child = sectionColumn(std::move(rows)), .title = "Materials needed",
                             .subtitle = "About " + PriceFormatter::format(cost) + " at today's costs", .look = CardLook::module};
  }
};

// Shown in place of the needed materials once the order is completed. The total is added up here
// from the three cost rows, while the cost of a good unit is the figure stored on the batch, so
// the two are not derived from each other on this page.
Node resultSection(BuildContext& context, const WorkOrder& order) {
  const ProductionBatch& batch = order.batch;
  Nodes rows{fact(context, "result-made", "Made",
                  qty(batch.actualQuantity.value_or(0)) + " good of " + qty(batch.plannedQuantity) + " planned")};
  if (order.rejectedQuantity > 0) {
    rows.push_back(fact(context, "result-rejected", "Rejected", qty(order.rejectedQuantity) + " failed the check", tones::kRed));
  }
  // A batch without an input cost counts as 0, which keeps the total below a plain sum.
  const double materials = batch.inputCost.value_or(0);
  rows.push_back(Divider{});
  rows.push_back(fact(context, "result-materials", "Materials", PriceFormatter::format(materials)));
  rows.push_back(fact(context, "result-labour", "Labour", PriceFormatter::format(order.labourCost)));
  rows.push_back(fact(context, "result-overhead", "Overhead", PriceFormatter::format(order.overheadCost)));
  rows.push_back(fact(context, "result-total", "Total", PriceFormatter::format(materials + order.labourCost + order.overheadCost)));
  // A batch without a unit cost shows a dash, so that a missing figure is not read as a cost of
  // zero.
  rows.push_back(fact(context, "result-each", "Each good unit", batch.unitCost ? PriceFormatter::format(*batch.unitCost) : "-",
                      tones::kPrimaryBlue));
  const std::vector<VarianceLine> variances = varianceLines(order);
  if (!variances.empty()) {
    rows.push_back(Divider{});
    // Variance lines carry no id, so their keys are numbered by position in the list.
    int index = 0;
    for (const VarianceLine& line : variances) {
      // Amber marks more used than the bill of materials allows for; a line for less used keeps
      // the default colour.
      rows.push_back(Text{.key = Key("result-variance-" + std::to_string(index++)), .text = line.text,
                          .style = {.size = 12, .color = line.over ? std::optional<Color>(tones::kAmber) : std::nullopt}});
    }
  }
  return TavrinSectionCard{.key = "order-result", .child = sectionColumn(std::move(rows)), .title = "Result",
                           .look = CardLook::module};
}

// ---- the "Book time" dialog ----

class LabourDialog final : public ConsumerStatefulViewOf<WorkOrder> {
 public:
  // The stage is preset once, when the dialog opens. Doing it in build would put the preset back
  // over the user's choice at every redraw.
  void initState() override { stage_ = defaultLabourStage(props()); }

  Node build(BuildContext&) override {
    const WorkOrder& order = props();
    const auto& loaded = watch(workersProvider);
    // While the workers are being read, or when that read fails, the list is empty and the choice
    // of typing a name remains, so the dialog can be used without it.
    const std::vector<Worker> workers = loaded.hasValue() && !loaded.hasError() ? loaded.value() : std::vector<Worker>{};
    std::vector<DropdownOption> people{{.value = std::string(), .label = "Someone else (type the name)"}};
    for (const Worker& worker : workers) {
      people.push_back({.value = std::to_string(worker.id), .label = worker.name + " · " + PriceFormatter::format(worker.rate) + "/h"});
    }
    const std::optional<double> typedHours = readAmount(hours_.text());
    const std::optional<double> typedRate = readAmount(rate_.text());
    // The plain numbers serve the preview and the hours check. The optional typedRate is kept
    // beside them, because after value_or(0) an unreadable rate looks the same as a rate of 0.
    const double hours = typedHours.value_or(0);
    const double rate = typedRate.value_or(0);
    Nodes rows{Dropdown{.key = "labour-worker", .value = worker_ ? std::to_string(worker_->id) : std::string(), .options = std::move(people),
                        .onChanged = [this, workers](const std::optional<std::string>& value) {
                          setState([&] {
                            // Cleared before the search, so the first option, or a value that
                            // matches no worker, leaves nobody chosen and brings the name field
                            // back.
                            worker_.reset();
                            for (const Worker& w : workers) {
                              if (value && *value == std::to_string(w.id)) {
                                worker_ = w;
                                break;
                              }
                            }
                            // Choosing a worker replaces whatever rate was typed with that
                            // worker's own, and going back to "Someone else" clears it, so one
                            // person's rate is not carried over to the next.
                            rate_.setText(worker_ ? typedNumberText(worker_->rate, 2) : std::string());
                          });
                        },
                        .label = "Worker"}};
    if (!worker_) {
      // The empty setState in these fields changes nothing by itself. It asks for a redraw, in
      // which the preview and the Book button are worked out again from the controllers' text.
      rows.push_back(TextField{.key = "labour-name", .controller = &name_, .label = "Name",
                               .onChanged = [this](const std::string&) { setState([] {}); }});
    }
    rows.push_back(Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                       .children = {Expanded{.child = TextField{.key = "labour-hours", .controller = &hours_, .label = "Hours", .autofocus = true,
                                                                .onChanged = [this](const std::string&) { setState([] {}); }}},
                                    Expanded{.child = TextField{.key = "labour-rate", .controller = &rate_, .label = "Rate an hour",
                                                                .helper = "Empty: their usual rate",
                                                                .onChanged = [this](const std::string&) { setState([] {}); }}}}});
    // An order without routing has nothing to choose from, so the field is left out and stage_
    // stays unset, which books the time on the order as a whole.
    if (!order.stages.empty()) {
      std::vector<DropdownOption> stages{{.value = std::string(), .label = "The work order as a whole"}};
      for (const WorkStage& s : order.stages) stages.push_back({.value = std::to_string(s.id), .label = s.name});
      rows.push_back(Dropdown{.key = "labour-stage", .value = stage_ ? std::to_string(*stage_) : std::string(), .options = std::move(stages),
                              .onChanged = [this, order](const std::optional<std::string>& value) {
                                setState([&] {
                                  // Reset first for the same reason as the worker: the option for
                                  // the whole order matches no stage id and must end up as no
                                  // stage.
                                  stage_.reset();
                                  for (const WorkStage& s : order.stages) {
                                    if (value && *value == std::to_string(s.id)) stage_ = s.id;
                                  }
                                });
                              },
                              .label = "On stage"});
    }
    // The preview waits for both numbers: 2.5 hours at 12.00 show 30.00, while hours without a
    // rate above 0 show no line at all, rather than a cost of 0.
    if (hours > 0 && rate > 0) {
      rows.push_back(Text{.key = "labour-costs", .text = "Costs " + PriceFormatter::format(rate * hours), .style = {.weight = 800}});
    }
    if (error_) rows.push_back(Text{.key = "labour-error", .text = *error_, .style = {.color = tones::kRed}});
    // A rate that does not read is no rate of 0: the booking waits for one that does (or none).
    const bool canBook = !booking_ && hours > 0 && typedRate && (worker_ || !trimText(name_.text()).empty());
    // Cancel and Book are both disabled while a booking is under way, so the dialog is still there
    // to show the answer.
    return AlertDialog{
        .key = "labour-dialog",
        .title = "Book time",
        .content = Box{.width = 440, .child = Scroll{.child = sectionColumn(std::move(rows))}},
        .actions = {Button{.key = "labour-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !booking_},
                    Button{.key = "labour-book", .label = booking_ ? "Booking…" : "Book",
                           .onPressed = [this] { spawnFor(*this, book(), "booking time"); },
                           .enabled = canBook}}};
  }

 private:
  // Sends the booking and stays open until its answer: a failure keeps the worker and hours with its text;
  // the same booking pressed again after a lost answer goes under the first press's key, so the hours are
  // booked once.
  async::Task<void> book() {
    // As a local of the coroutine, the hold spans the wait below and is released on whichever
    // return ends it.
    const ui::PopupHold heldOpen(context());
    // The button is disabled at the next redraw, so a second press that was queued before it can
    // still get here; the flag stops it.
    if (booking_) co_return;
    // Taken before the wait. After the co_await the dialog may be gone, and its members may be
    // touched only if this still reads as alive.
    const auto alive = lifetime();
    const std::string rateText = trimText(rate_.text());
    // Read from the fields once, so that the content behind the key, the request and the popup's
    // result carry the same values whatever happens to the fields during the wait.
    const LabourBooking booking{.staff = worker_ ? std::optional<std::int64_t>(worker_->id) : std::nullopt,
                                .name = trimText(name_.text()),
                                .hours = readAmount(hours_.text()).value_or(0),
                                .rate = rateText.empty() ? std::nullopt : readAmount(rateText),
                                .stage = stage_};
    // The order id and the container are fetched up front because the refresh after the answer
    // runs even if the dialog no longer exists, when props() and container() could not be asked.
    const std::int64_t orderId = props().id();
    state::Container& providers = container();
    // Built from the same values that are sent below, since this content stands for the booking
    // when its key is chosen. A value added to the request has to be added here too, or a changed
    // booking would look like the earlier one.
    const nlohmann::json content(ManufacturingRepository::labourBody(booking.hours, booking.rate, booking.staff, booking.stage,
                                                                     booking.name));
    const KeyedCreate create = keyedCreate(key_, content);
    // Nothing is sent without a key. This return comes before booking_ is set, so the dialog stays
    // usable and shows the reason.
    if (!create.key) {
      // The last booking's answer was lost: the order is read again to show whether it holds it.
      refreshFactory(providers, orderId);
      setState([&] { error_ = kCreateMayHaveBeenRecorded; });
      co_return;
    }
    // Set right before sending; from here on, both the failure branch and the closing of the
    // dialog have to end the busy state.
    setState([&] {
      booking_ = true;
      error_.reset();
    });
    auto factory = read(manufacturingRepositoryProvider);
    // The exception is kept past its handler because it is judged twice afterwards, once for the
    // outcome and once when the key is settled.
    std::exception_ptr failure;
    std::string message;
    try {
      co_await factory->logLabour(orderId, booking.hours, booking.rate, booking.staff, booking.stage, booking.name, *create.key);
    } catch (const std::exception& error) {
      failure = std::current_exception();
      message = failureText(error, FailedWork::write);
    }
    const WriteOutcome outcome = failure ? writeOutcomeOf(failure) : WriteOutcome::recorded;
    // Booked, or perhaps: the order shows what the server holds.
    if (mayBeRecorded(outcome)) refreshFactory(providers, orderId);
    if (!alive) co_return;
    // Runs after success and failure alike, since the key's next use depends on how this attempt
    // ended. It must follow the check on alive because key_ is a member of the dialog.
    settleCreate(key_, failure, kAnyReadBack);
    if (!failure) {
      // The booking travels back as the popup's result. Cancel closes with no result, and that is
      // how the page knows whether to report "Time booked".
      closePopup(context(), booking);
      co_return;
    }
    // Worker, name, hours, rate and stage are left as they are, so the user can press Book again
    // without typing anything anew.
    setState([&] {
      booking_ = false;
      error_ = writeFailureText(outcome, message);
    });
  }

  bool booking_ = false;
  std::optional<std::string> error_;
  // A member rather than a local of book(), because it has to remember the previous press: a fresh
  // key per press would turn a retry into a second booking.
  WriteKey key_{"labour"};
  // Unset means the name is typed by hand. It holds a copy of the worker, so the choice does not
  // depend on the list being read again.
  std::optional<Worker> worker_;
  TextController name_;
  TextController hours_;
  TextController rate_;
  // Unset means the time goes to the order as a whole.
  std::optional<std::int64_t> stage_;
};

// ---- the finish form ----

struct FinishFormProps {
  WorkOrder order;
  // The messenger of the window, handed in by the page, because the success message is shown after
  // the form's own popup has closed.
  SnackBarMessenger snacks;
  // The messenger is left out of the comparison: a different one for the same order does not count
  // as a change of the form's input.
  bool operator==(const FinishFormProps& other) const { return order == other.order; }
};

// Collects what was used and what came out, previews the costs and sends the finish. load() fills
// rows_ from the bill of materials and addOther() appends to it; build() and finish() both read
// the typed amounts through currentRows(), so the preview, the checks and the request see the
// amounts the same way.
class FinishForm final : public ConsumerStatefulViewOf<FinishFormProps> {
 public:
  // Assumes the plan was met, with the planned quantity as good and nothing rejected, so an order
  // that went as planned needs no typing. The materials follow from load() while the form shows
  // its spinner.
  void initState() override {
    good_.setText(formatQuantity(props().order.batch.plannedQuantity));
    rejected_.setText("0");
    spawnFor(*this, load(), "loading the finish form");
  }

  Node build(BuildContext& context) override {
    // No buttons exist until loading has ended, so the order cannot be finished from a form whose
    // materials have not been filled in yet.
    if (loading_) return SizedBox{.height = 220, .child = Center{.child = CircularProgress{.key = "finish-loading"}}};
    const WorkOrder& order = props().order;
    const Color muted = factoryMuted(context);
    // Built from rows_ in the same order and length, which the loop below relies on when it uses
    // one index for both: the copy for the facts and the original for the text controller.
    std::vector<FinishInputRow> rows = currentRows();
    const double good = readAmount(good_.text()).value_or(0);
    // Worked out again at each redraw, and the amount fields ask for one on every change, so the
    // costs follow the typing. A good quantity that does not read counts as 0 and turns the cost
    // per unit into a dash.
    const FinishCosts costs = finishCosts(order, rows, good, settings_);
    Nodes content;
    Nodes materials;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      const FinishInputRow& row = rows[i];
      // A standard of 0 is how addOther() marks a material the user added, so it is labelled as
      // outside the bill of materials instead of showing "standard 0".
      std::vector<std::string> parts{row.standard > 0 ? "standard " + qty(roundHalfAwayFromZero(row.standard, 3)) + " " + row.unit
                                                      : "not in the bill of materials"};
      if (row.tracksStock) parts.push_back(qty(row.onHand) + " in stock");
      const std::string id = std::to_string(row.product);
      materials.push_back(Row{.key = Key("finish-row-" + id), .gap = 10,
                              .children = {Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                                                    .mainAxisSize = MainAxisSize::min,
                                                                    .children = {Text{.text = row.name, .style = {.weight = 700}},
                                                                                 Text{.key = Key("finish-row-line-" + id), .text = joinNonEmpty(parts),
                                                                                      .style = {.size = 12, .color = muted}}}}},
                                           SizedBox{.width = 130, .child = TextField{.key = Key("finish-used-" + id), .controller = &rows_[i]->used,
                                                                                     .label = "Used", .suffix = Text{.text = row.unit},
                                                                                     .onChanged = [this](const std::string&) { setState([] {}); }}}}});
    }
    content.push_back(TavrinSectionCard{.key = "finish-materials", .child = sectionColumn(std::move(materials)),
                                        .title = "Materials used",
                                        .subtitle = "The bill of materials is filled in. Change any amount to what was really used.",
                                        .trailing = Button{.key = "finish-add-other", .label = "Something else", .icon = "add", .variant = ButtonVariant::text,
                           .onPressed = [this] { spawnFor(*this, addOther(), "adding a material"); }},
                                        .look = CardLook::module});
    content.push_back(TavrinSectionCard{.key = "finish-output", .child = sectionColumn(
            {Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                 .children = {Expanded{.child = TextField{.key = "finish-good", .controller = &good_, .label = "Good", .suffix = Text{.text = order.unit},
                                                          .onChanged = [this](const std::string&) { setState([] {}); }}},
                              Expanded{.child = TextField{.key = "finish-rejected", .controller = &rejected_, .label = "Rejected",
                                                          .helper = "Failed the quality check", .suffix = Text{.text = order.unit},
                                                          .onChanged = [this](const std::string&) { setState([] {}); }}}}},
             fact(context, "finish-cost-materials", "Materials", PriceFormatter::format(costs.materials)),
             fact(context, "finish-cost-labour", "Labour", PriceFormatter::format(costs.labour)),
             fact(context, "finish-cost-overhead", "Overhead", PriceFormatter::format(costs.overhead)),
             fact(context, "finish-cost-each", "Each good unit", costs.eachGoodUnit ? PriceFormatter::format(*costs.eachGoodUnit) : "-",
                  tones::kPrimaryBlue),
             TextField{.key = "finish-notes", .controller = &notes_, .label = "Notes (optional)"}}),
                                        .title = "What came out", .look = CardLook::module});
    // Both buttons are disabled while saving. Finish is not disabled for bad input: pressing it
    // names the problem instead.
    content.push_back(Row{.gap = 10, .mainAxisAlignment = MainAxisAlignment::end,
                          .children = {Button{.key = "finish-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                              .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                                       Button{.key = "finish-send", .label = saving_ ? "Saving..." : "Finish work order", .icon = "done_all",
                                              .onPressed = [this] { spawnFor(*this, finish(), "finishing a work order"); },
                                              .enabled = !saving_}}});
    // What stopped the finish shows under the buttons, across the form's width: beside them a narrow window
    // leaves it no room, and brought into view with the focus it keeps the button it answers in view above it.
    if (error_) content.push_back(ActionError{.key = "finish-error", .message = error_});
    return Column{.key = "finish-form", .gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(content)};
  }

 private:
  // Pairs a material's facts with the controller of its amount field. The used text inside row
  // stays unset here; the controller holds the current text.
  struct Row_ {
    FinishInputRow row;
    TextController used;
  };

  // Returns copies with the controllers' present text filled in, so callers can keep the result
  // across a wait without following later edits.
  std::vector<FinishInputRow> currentRows() const {
    std::vector<FinishInputRow> rows;
    for (const auto& r : rows_) {
      FinishInputRow row = r->row;
      row.used = r->used.text();
      rows.push_back(std::move(row));
    }
    return rows;
  }

  // Reads the materials and the settings one after the other, each with its own handler, so a
  // failure of one does not stop the other. A failed material read still opens the form, with the
  // reason shown and no rows from the bill.
  async::Task<void> load() {
    const auto alive = lifetime();
    const WorkOrder order = props().order;
    auto production = read(productionRepositoryProvider);
    auto factory = read(manufacturingRepositoryProvider);
    std::vector<StandardInput> inputs;
    std::optional<std::string> failure;
    try {
      inputs = co_await production->standardInputs(order.batch.recipe, order.batch.plannedQuantity);
    } catch (const std::exception& error) {
      failure = failureText(error);
    }
    std::optional<FactorySettings> settings;
    try {
      settings = co_await factory->settings();
    } catch (const std::exception&) {
      // Without settings the overhead is shown as 0; the finish itself does not need them.
    }
    if (!alive) co_return;
    // Everything is set in one step and loading_ is cleared with it, so the form appears complete,
    // not row by row.
    setState([&] {
      settings_ = settings;
      for (const StandardInput& input : inputs) {
        auto row = std::make_unique<Row_>();
        row->row = {.product = input.product, .name = input.productName, .unit = input.unitLabel, .standard = input.quantity,
                    .unitCost = input.unitCost, .onHand = input.onHand, .tracksStock = input.tracksStock};
        // The field starts at the standard rounded to three decimals, 0.33333 as 0.333, while
        // row.standard keeps the full value.
        row->used.setText(formatQuantity(roundHalfAwayFromZero(input.quantity, 3)));
        rows_.push_back(std::move(row));
      }
      error_ = failure;
      loading_ = false;
    });
  }

  async::Task<void> addOther() {
    const auto alive = lifetime();
    const std::optional<IngredientOption> picked = co_await showProductOptionPicker(context(), ProductOptionPickerProps::workOrderInput());
    if (!alive || !picked) co_return;
    // A product that already has a row is not added again; its existing row is where the amount
    // belongs.
    for (const auto& r : rows_) {
      if (r->row.product == picked->id) co_return;
    }
    // The standard of 0 marks the row as an addition, and unlike the rows from the bill no amount
    // is filled in, as there is no standard to start from.
    setState([&] {
      auto row = std::make_unique<Row_>();
      row->row = {.product = picked->id, .name = picked->name, .unit = picked->unitLabel, .standard = 0, .unitCost = picked->cost,
                  .onHand = picked->onHand, .tracksStock = picked->tracksStock};
      rows_.push_back(std::move(row));
    });
  }

  async::Task<void> finish() {
    const ui::PopupHold heldOpen(context());
    if (saving_) co_return;
    const std::vector<FinishInputRow> rows = currentRows();
    const std::optional<double> typedGood = readAmount(good_.text());
    const std::optional<double> typedRejected = readAmount(rejected_.text());
    // The checks run before anything is marked as saving. They also guarantee that both typed
    // quantities hold a value, which the two dereferences below depend on.
    if (const std::optional<std::string> problem = finishProblem(typedGood, typedRejected, rows)) {
      setState([&] { error_ = problem; });
      co_return;
    }
    const double good = *typedGood;
    const double rejected = *typedRejected;
    const auto alive = lifetime();
    const WorkOrder order = props().order;
    // Copied before the wait, because it is used after closePopup, when the form and its props can
    // no longer be counted on.
    const SnackBarMessenger snacks = props().snacks;
    setState([&] {
      saving_ = true;
      error_.reset();
    });
    std::vector<std::pair<std::int64_t, double>> inputs;
    // Describes the finish for the choice of its key and has to cover what is sent: quantities,
    // trimmed notes and materials.
    nlohmann::json content{{"good", good}, {"rejected", rejected}, {"notes", trimText(notes_.text())}};
    for (const FinishInputRow& row : rows) {
      const double used = readAmount(row.used).value_or(0);
      inputs.emplace_back(row.product, used);
      // Each material becomes a pair such as [7, 2.5] for product 7. The first push turns the
      // absent entry into an array, so a finish without materials has no "inputs" in the content.
      content["inputs"].push_back({row.product, used});
    }
    auto factory = read(manufacturingRepositoryProvider);
    state::Container& providers = container();
    const KeyedCreate create = keyedCreate(key_, content);
    if (!create.key) {
      // The last finish's answer was lost: the order is read again to show whether it was finished.
      refreshFactory(providers, order.id());
      // Unlike the booking dialog, the form is already marked as saving at this point, so the flag
      // has to be taken back or its buttons would stay disabled.
      setState([&] {
        saving_ = false;
        error_ = kCreateMayHaveBeenRecorded;
      });
      co_return;
    }
    std::exception_ptr thrown;
    std::optional<std::string> failure;
    try {
      // The list may be moved away because the content for the key was built beforehand and
      // nothing below reads it.
      co_await factory->finish(order.id(), std::move(inputs), trimText(notes_.text()), good, rejected, *create.key);
    } catch (const std::exception& error) {
      thrown = std::current_exception();
      failure = failureText(error, FailedWork::write);
    }
    const WriteOutcome outcome = thrown ? writeOutcomeOf(thrown) : WriteOutcome::recorded;
    // Finished, or perhaps: the order and the stock show what the server holds.
    if (mayBeRecorded(outcome)) {
      refreshFactory(providers, order.id());
      stockWriteDone(providers, StockMovedIn::server);
    }
    if (!alive) co_return;
    // Needs the form alive, as key_ belongs to it, and comes before the branch on failure so that
    // both ways out settle the key.
    settleCreate(key_, thrown, kAnyReadBack);
    if (failure) {
      // The form stays with what was entered; the same finish pressed again goes under the same key.
      setState([&] {
        saving_ = false;
        error_ = writeFailureText(outcome, *failure);
      });
      co_return;
    }
    // Closed first, then reported through the window's messenger. The message counts the good
    // units; rejected ones are not part of the stock it names.
    closePopup(context());
    snacks.show(AppSnackBar::success(qty(good) + " " + order.unit + " added to stock"));
  }

  // Starts as true so that the first build, which comes before load() has answered, shows the
  // spinner.
  bool loading_ = true;
  bool saving_ = false;
  std::optional<std::string> error_;
  // Kept for the life of the form, so that a repeated press can go under the key of the attempt
  // before it.
  WriteKey key_{"finish"};
  TextController good_;
  TextController rejected_;
  TextController notes_;
  // Held by pointer because build() hands out the address of each controller. Appending a row may
  // move the vector's elements, but the Row_ objects stay where they are and the text fields keep
  // a valid controller.
  std::vector<std::unique_ptr<Row_>> rows_;
  std::optional<FactorySettings> settings_;
};

}  // namespace

// Finds the first stage in list order that is not done and says what can be done with it: done,
// active, waiting gives index 1 with done true, and done, waiting gives index 1 with done false,
// meaning start it. A later stage is not offered while an earlier one is unfinished. An order that
// is not open, has no stages or has completed them gives nothing.
std::optional<StageStep> nextStageStep(const WorkOrder& order) {
  if (!order.isOpen()) return std::nullopt;
  for (std::size_t i = 0; i < order.stages.size(); ++i) {
    if (!order.stages[i].isDone()) return StageStep{.index = i, .done = order.stages[i].isActive()};
  }
  return std::nullopt;
}

// Two passes, so an active stage wins over an unfinished one that stands before it: with stage 4
// waiting and stage 5 active the answer is 5. Without an active stage it is the first unfinished
// one, and with none left the time goes to the whole order.
std::optional<std::int64_t> defaultLabourStage(const WorkOrder& order) {
  for (const WorkStage& stage : order.stages) {
    if (stage.isActive()) return stage.id;
  }
  for (const WorkStage& stage : order.stages) {
    if (!stage.isDone()) return stage.id;
  }
  return std::nullopt;
}

std::string stageDetailLine(const WorkStage& stage) {
  std::vector<std::string> parts;
  // Converted to double before dividing: 90 minutes give 1.5 hours, where a division of whole
  // numbers would give 1.
  if (stage.standardMinutes > 0) parts.push_back("standard " + oneDecimal(static_cast<double>(stage.standardMinutes) / 60) + " h");
  if (stage.hours > 0) parts.push_back(qty(stage.hours) + " h booked");
  if (stage.completedAt) parts.push_back("done " + factoryDayMonthTime(*stage.completedAt));
  return joinNonEmpty(parts);
}

// The date and the stage are named when the entry has them; hours and rate are always there, so
// the line is not empty.
std::string labourEntryLine(const LabourEntry& entry) {
  std::vector<std::string> parts;
  if (entry.workDate) parts.push_back(factoryDayMonth(*entry.workDate));
  if (entry.stageName && !entry.stageName->empty()) parts.push_back(*entry.stageName);
  parts.push_back(qty(entry.hours) + " h at " + PriceFormatter::format(entry.rate));
  return joinNonEmpty(parts);
}

std::vector<VarianceLine> varianceLines(const WorkOrder& order) {
  std::vector<VarianceLine> lines;
  for (const BatchInput& input : order.batch.inputs) {
    // Differences up to 0.0005 are passed over, as they are rounding noise at the three decimals
    // shown: 0.0004 would appear as 0.
    if (std::abs(input.variance) <= 0.0005) continue;
    const bool over = input.variance > 0;
    // The plus sign is added by hand because a positive number is printed without one, while a
    // negative one brings its own minus: 0.25 too much reads "+0.25".
    lines.push_back({.text = input.productName + ": " + (over ? "+" : "") + qty(roundHalfAwayFromZero(input.variance, 3)) + " " +
                             input.stockUnit + " against the bill of materials",
                     .over = over});
  }
  return lines;
}

// Returns the first thing that stops the finish, or nothing. The output quantities are checked
// first, then the amounts in row order, stopping at one that does not read. Shortages are gathered
// over the rows and named together, so they can be put right in one go. A good quantity of 0 is
// accepted, since a whole run may fail.
std::optional<std::string> finishProblem(std::optional<double> good, std::optional<double> rejected,
                                         const std::vector<FinishInputRow>& rows) {
  if (!good || !rejected || *good < 0 || *rejected < 0) return "Enter how many good units came out (0 if none).";
  std::vector<std::string> short_;
  for (const FinishInputRow& row : rows) {
    const std::optional<double> used = readAmount(row.used);
    if (!used) return "Enter how much " + row.name + " was used.";
    // The margin covers the rounding of the filled-in amount: 0.3336 needed and on hand is filled
    // in as 0.334, which is above the stock but within 0.3341, so it passes. Materials without
    // tracked stock are not compared.
    if (row.tracksStock && *used > row.onHand + 0.0005) short_.push_back(row.name);
  }
  if (!short_.empty()) return "Not enough in stock: " + joinTexts(short_, ", ") + ".";
  return std::nullopt;
}

// Adds up the costs for the form's preview, counting an amount that does not read as 0 so that it
// keeps working in the middle of typing. With materials of 40, 3 hours booked for 45, overhead of
// 2 an hour and 0.5 a unit, and 10 good units, overhead is 6 + 5 = 11 and each unit costs 96 / 10
// = 9.60.
FinishCosts finishCosts(const WorkOrder& order, const std::vector<FinishInputRow>& rows, double good,
                        const std::optional<FactorySettings>& settings) {
  FinishCosts costs;
  for (const FinishInputRow& row : rows) costs.materials += readAmount(row.used).value_or(0) * row.unitCost;
  costs.labour = order.loggedLabourCost();
  if (settings) costs.overhead = order.labourHours() * settings->overheadPerLabourHour + settings->overheadPerUnit * good;
  // Rejected units do not share the costs; the good ones carry them all. With none good there is
  // nothing to divide by and the figure stays unset.
  if (good > 0) costs.eachGoodUnit = (costs.materials + costs.labour + costs.overhead) / good;
  return costs;
}

// Runs one write under a name and reports its result. The name is the lock: the same one cannot
// run twice at once, while different ones can overlap. The arguments are taken by value because
// the caller's temporaries are gone by the time the coroutine resumes.
async::Task<void> WorkOrderScreen::_do(std::string action, std::function<async::Task<WorkOrder>()> run, std::string done) {
  // A second press while the same action runs sends nothing.
  if (running_.contains(action)) co_return;
  const auto alive = lifetime();
  // Fetched before the wait, as the refresh below also runs when the page has been left in the
  // meantime.
  const std::int64_t id = props().id;
  state::Container& providers = container();
  setState([&] { running_.insert(action); });
  std::optional<std::string> failure;
  WriteOutcome outcome = WriteOutcome::recorded;
  try {
    // The order that the call returns is not used; the page gets its new state from the refresh.
    co_await run();
  } catch (const std::exception& error) {
    failure = failureText(error, FailedWork::write);
    outcome = writeOutcomeOf(std::current_exception());
  }
  // Done, or perhaps (no answer came): the order shows what the server holds.
  if (mayBeRecorded(outcome)) refreshFactory(providers, id);
  if (!alive) co_return;
  // Released after success and failure alike, or the action would stay blocked for as long as the
  // page is open.
  setState([&] { running_.erase(action); });
  // A failure is always reported. Success is silent when no text was given, as for stage steps and
  // removals, where the redrawn page shows the change.
  if (failure) {
    AppSnackBar::showError(context(), writeFailureText(outcome, *failure));
  } else if (!done.empty()) {
    AppSnackBar::showSuccess(context(), done);
  }
}

async::Task<void> WorkOrderScreen::_labour(WorkOrder order) {
  const auto alive = lifetime();
  // The dialog gets its own copy of the order, so it works with the stages as they were when it
  // was opened.
  OverlayBuilder builder = [order](BuildContext&) -> Node { return view<LabourDialog>(order, Key("labour-dialog-view")); };
  ResponsiveDialogOptions options;
  OverlayBuilder scoped = withOpenerScopes(context(), std::move(builder));
  // The dialog books the time itself and closes once it is booked.
  const std::optional<LabourBooking> booking = co_await showResponsiveDialog<LabourBooking>(context(), std::move(options), std::move(scoped));
  // No booking comes back when the dialog was closed without one, and then there is nothing to
  // report.
  if (!alive || !booking) co_return;
  AppSnackBar::showSuccess(context(), "Time booked");
}

// Asks first, then hands the cancelling to _do under the name "cancel", which brings the guard
// against a second press, the refresh and the message.
async::Task<void> WorkOrderScreen::_cancel(WorkOrder order) {
  const auto alive = lifetime();
  const bool sure = co_await askToConfirm(context(), "order-cancel", "Cancel " + order.number + "?",
                                          "The work order stops here and cannot be started again.", "Keep it", "Cancel the work order", true);
  if (!alive || !sure) co_return;
  auto factory = read(manufacturingRepositoryProvider);
  const std::int64_t orderId = order.id();
  // Holds the repository and the id by value, so the call does not reach back into the page.
  std::function<async::Task<WorkOrder>()> cancel = [factory, orderId]() { return factory->cancel(orderId); };
  co_await _do("cancel", std::move(cancel), "Cancelled");
}

async::Task<void> WorkOrderScreen::_finish(WorkOrder order) {
  // Built before the order is moved into the form's props below; after the move its number could
  // no longer be read.
  const std::string title = "Finish " + order.number;
  Node content = withOpenerProviders(context(), view<FinishForm>(FinishFormProps{.order = std::move(order), .snacks = windowSnackBars(context())},
                                                                 Key("finish-form-view")));
  // The modal's result is ignored, because the form sends the finish, refreshes and reports
  // success by itself.
  co_await showModuleModal<bool>(context(), title, "What really went in, and what came out.", "task_alt", std::move(content), 760.0);
}

// Puts the page together from the watched order and the user's permission. It is drawn again when
// either changes, which is how the refreshes asked for by the writes reach the screen.
Node WorkOrderScreen::build(BuildContext& context) {
  const std::int64_t id = props().id;
  const auto& loaded = watch(workOrderProvider(id));
  const bool mayChange = watch(hasPermissionProvider("change_productionbatch"));
  const WorkOrder* current = loaded.valueOrNull();
  // The value is looked at before the error, so a failed read takes over the page when there is no
  // order to show. With neither value nor error the first load is still under way.
  if (!current) {
    if (loaded.hasError()) {
      return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                    .children = {AppBar{.key = "order-app-bar"},
                                 Expanded{.child = ErrorRetry{.key = "order-error", .what = "the work order", .failure = loaded.error(),
                                                              .onRetry = [this, id] { invalidate(workOrderProvider(id)); }}}}};
    }
    return Center{.child = CircularProgress{.key = "order-loading"}};
  }
  // A copy, because the handlers below capture the order and are called long after this build,
  // when the provider's value may have been replaced.
  const WorkOrder order = *current;
  // The single switch for changes: the cancel entry, the stage button, booking and removing time
  // and the bottom bar all hang on it, so a closed order is for reading only.
  const bool offerActions = mayChange && order.isOpen();
  const Color status = factoryStatusColor(order.status());
  std::string subtitle = order.number;
  if (!order.lotNumber.empty()) subtitle += " · lot " + order.lotNumber;
  std::vector<MenuEntry> menu;
  if (offerActions) menu.push_back(MenuEntry{.value = "cancel", .label = "Cancel the work order", .icon = "cancel"});
  Node appBar = AppBar{
      .key = "order-app-bar",
      .title = qty(order.batch.plannedQuantity) + " " + order.unit + " · " + order.productName,
      .subtitle = std::move(subtitle),
      .actions = {Box{.key = "order-status", .padding = EdgeInsets::symmetric(10, 4), .color = status.withOpacity(0.12),
                      .radius = BorderRadius::all(999),
                      .child = Text{.text = workOrderStatusLabel(order.status()), .style = {.size = 12, .weight = 800, .color = status}}}},
      .overflow = std::move(menu),
      .onOverflow = [this, order](const std::string& value) {
        if (value == "cancel") spawnFor(*this, _cancel(order), "cancelling a work order");
      }};
  // The callable handed to _do captures the repository and plain ids by value, since it runs after
  // these references have ended.
  auto onStage = [this, order](const WorkStage& stage, bool done) {
    auto factory = read(manufacturingRepositoryProvider);
    const std::int64_t orderId = order.id();
    const std::int64_t stageId = stage.id;
    spawnFor(*this, _do("stage", [factory, orderId, stageId, done]() { return factory->stage(orderId, stageId, done); }), "a stage step");
  };
  auto onBook = [this, order] { spawnFor(*this, _labour(order), "booking time"); };
  auto onRemove = [this, order](const LabourEntry& entry) {
    auto factory = read(manufacturingRepositoryProvider);
    const std::int64_t orderId = order.id();
    const std::int64_t entryId = entry.id;
    // The entry's id is part of the name, so removing entry 12 runs as "remove-12": a second press
    // on it is ignored, while entry 13 can be removed at the same time.
    spawnFor(*this, _do("remove-" + std::to_string(entryId), [factory, orderId, entryId]() { return factory->removeLabour(orderId, entryId); }),
             "removing booked time");
  };
  Node left = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                     .children = {summarySection(context, order), stagesSection(context, order, offerActions, running_, onStage)}};
  // A completed order shows what it cost; any other status, a cancelled order included, shows the
  // materials it needs.
  Node right = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = {labourSection(context, order, offerActions, onBook, onRemove),
                                   order.status() == "completed" ? resultSection(context, order)
                                                                 : view<MaterialsSection>(order, Key("order-materials-view"))}};
  Node body;
  // On a wide window the two halves scroll separately, side by side. Otherwise they share one
  // scroll with the summary and stages on top, so a small screen has no scrolling areas within
  // each other.
  if (ResponsiveBreakpoints::isDesktop(context)) {
    body = Row{.crossAxisAlignment = CrossAxisAlignment::stretch,
               .children = {Expanded{.child = Scroll{.padding = EdgeInsets::all(16), .child = std::move(left)}},
                            Divider{.axis = Axis::vertical},
                            Expanded{.child = Scroll{.padding = EdgeInsets::all(16), .child = std::move(right)}}}};
  } else {
    body = Scroll{.padding = EdgeInsets::all(14),
                  .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                  .children = {std::move(left), std::move(right)}}};
  }
  Nodes page{appBar, Divider{}, Expanded{.child = std::move(body)}};
  // Added after the expanded body, so the bar stays at the bottom while the content scrolls above
  // it.
  if (offerActions) {
    // Finish stays disabled until the order reports its stages complete, and the button's label
    // then says what is missing. Booking time does not depend on it.
    const bool ready = order.stagesComplete();
    page.push_back(Box{.key = "order-bottom-bar", .padding = EdgeInsets::symmetric(16, 12), .color = context.theme().colors.surface,
                       .child = Row{.gap = 10,
                                    .children = {Spacer{},
                                                 Button{.key = "order-book", .label = "Book time", .icon = "timer", .variant = ButtonVariant::outlined,
                                                        .onPressed = onBook},
                                                 Button{.key = "order-finish", .label = ready ? "Finish" : "Finish the stages first", .icon = "task_alt",
                                                        .onPressed = [this, order] { spawnFor(*this, _finish(order), "finishing a work order"); },
                                                        .enabled = ready}}}});
  }
  return Column{.key = "order-page", .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(page)};
}
