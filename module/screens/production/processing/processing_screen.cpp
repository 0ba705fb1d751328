/*
 * Shows the processing runs as cards, open ones first, and lets a permitted user start, finish or
 * cancel a batch. The build method watches the runs and lays the saved processes or the finish
 * page over the list, depending on two members that the buttons set and the close callbacks clear.
 * Card texts are made by free functions from the run alone, apart from the drawing. Actions that
 * may have changed a run invalidate the runs provider, and the list follows from there. Coroutines
 * check after each wait that the page still exists before they use its members.
 */
#include "screens/production/processing/processing_screen.hpp"

#include <utility>

#include "core/components/standard_page.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_join.hpp"
#include "core/utils/text_values.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/dismiss_on_back.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/modules/processing_providers.hpp"
#include "providers/product_providers.hpp"
#include "screens/production/processing/processing_finish_screen.hpp"
#include "screens/production/processing/processing_form_screen.hpp"
#include "screens/production/processing/saved_processes_screen.hpp"
#include "screens/shared/can.hpp"
#include "screens/production/processing/processing_lines.hpp"
#include "screens/shared/reason_dialog.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/stock_figures_refresh.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/offstage.hpp"
#include "ui/overlay.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

using namespace ui;

namespace {

// Nothing else here refers to this object; it is there for the effect of its construction.
const ScreenRegistration<ProcessingScreen> kProcessingScreen{ScreenModule::production};

constexpr const char* kEmptyLine =
    "Turn products into other products - dry, mill, sort, cut, roast, blend - and keep stock and its cost right.";

// Compares the status code, not the label that is shown. Any other status, a cancelled one
// included, takes the muted colour.
Color statusColor(const ProcessingRun& run, Color muted) {
  if (run.status == "in_progress") return Color::rgb(0x2196F3);
  if (run.status == "completed") return Color::rgb(0x4CAF50);
  return muted;
}

// A section title of the list.
Node heading(const std::string& key, const std::string& text) {
  return Box{.key = Key(key), .padding = EdgeInsets::only(4, 8, 4, 10),
             .child = Text{.text = text, .style = {.size = 14, .weight = 900}}};
}

}  // namespace

// ---- rules ----

std::string processingRunLineText(const ProcessingRun& run, const ProcessingRunLine& line) {
  std::string text;
  // The actual amount wins over the expected one, which is marked with "about". With neither, the
  // line is the product name alone.
  if (!line.display.empty()) {
    text = line.display + " ";
  } else if (!line.expectedDisplay.empty()) {
    text = "about " + line.expectedDisplay + " ";
  }
  text += line.productName;
  if (line.isByProduct()) text += " (by-product)";
  // A unit cost is shown only once the run is finished and the line has a positive quantity; a
  // missing quantity counts as zero. A finished line may read "12 kg Flour · 3.00 per kg",
  // depending on the price format.
  if (run.finished() && line.quantity.value_or(0) > 0) {
    text += " · " + PriceFormatter::format(line.unitCost) + " per " + (line.productUnit.empty() ? "unit" : line.productUnit);
  }
  return text;
}

// Puts all texts of a card together without drawing anything. Parts that do not apply stay empty,
// and runCard leaves their rows out.
ProcessingRunCardText processingRunCardText(const ProcessingRun& run) {
  ProcessingRunCardText card{.title = run.title(), .status = run.statusLabel, .notes = run.notes};
  // The start is turned into a local date first, so the day is the one on the user's calendar. A
  // run without a start gives an empty text, which the join below drops.
  const std::string day = run.startedAt ? formatDayMonthYear(localDateOf(*run.startedAt)) : std::string();
  card.facts = joinNonEmpty({run.processTypeLabel, run.runNumber, day, run.sourceWarehouseName + " → " + run.outputWarehouseName}, " · ");
  for (const auto& line : run.inputs) card.inputs.push_back(processingRunLineText(run, line));
  card.outCaption = run.finished() ? "Out" : "Expected out";
  for (const auto& line : run.outputs) card.outputs.push_back(processingRunLineText(run, line));
  // A finished run may have no outputs at all; the line keeps the "Out" caption from standing over
  // nothing.
  if (run.finished() && run.outputs.empty()) card.outputs.push_back("Nothing usable");
  if (!run.waste.empty()) {
    std::vector<std::string> lines;
    for (const auto& line : run.waste) lines.push_back(line.display + " " + line.productName);
    card.waste = "Thrown away: " + joinTexts(lines, ", ") + " (" + PriceFormatter::format(run.wasteCost) + " written off)";
  }
  // An open run has no final amounts, so its balance is not shown even if one is present.
  if (run.finished() && run.massBalance) card.balance = processingBalanceText(*run.massBalance);
  // Input and extra cost stay two figures, as in "Cost 200 + 30 labour"; the note takes the place
  // of the general wording when there is one.
  card.cost = "Cost " + PriceFormatter::format(run.inputCost);
  if (run.extraCost > 0) {
    card.cost += " + " + PriceFormatter::format(run.extraCost) + " " + (run.extraCostNote.empty() ? "processing costs" : run.extraCostNote);
  }
  return card;
}

// ---- the page ----

void ProcessingScreen::reload() { invalidate(processingRunsProvider); }

async::Task<void> ProcessingScreen::newBatch() {
  auto* page = context().find<RoutePageInfo>();
  // Without a page entry or its router there is nowhere to push the form, so the tap does nothing.
  if (!page || !page->router) co_return;
  const auto alive = lifetime();
  const std::any result = co_await page->router->push("/warehouse/processing/new");
  if (!alive) co_return;
  // The pointer form of any_cast gives null for an empty or different result instead of throwing,
  // so a form left without saving simply causes no reload.
  const bool* saved = std::any_cast<bool>(&result);
  if (saved && *saved) reload();
}

// Takes the run by value: the coroutine goes on after the card that started it may have been
// rebuilt, and a reference into the list could dangle by then. The method only prepares the
// question; the cancelling itself happens in the send callback, once for every confirmation.
async::Task<void> ProcessingScreen::cancelRun(ProcessingRun run) {
  // The id is entered only while a request is under way, so this stops a second dialog during the
  // request, not after a refusal.
  if (cancelling_.count(run.id)) co_return;
  auto repository = read(warehouseRepositoryProvider);
  const std::int64_t id = run.id;
  // Sent with the dialog open, which keeps the reason through a refusal.
  SaveOf<std::string> send = [this, alive = lifetime(), repository, id](std::string reason) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;  // the page has gone: the dialog goes with it
    // A second confirmation while the first is still on its way sends nothing.
    if (cancelling_.count(id)) co_return std::string();
    // Every confirmed cancel of this run goes under one key until the server has taken one.
    const std::string decision = "cancel-" + std::to_string(id);
    const std::string key = cancelKeys_.attempt(decision);
    cancelling_.insert(id);
    // Taken before the wait, since the page may be gone afterwards and the refresh below must
    // still reach the providers.
    state::Container& providers = container();
    // The exception is kept instead of handled in the catch block, so that success and failure go
    // through the same steps below.
    std::exception_ptr failure;
    try {
      co_await repository->cancelProcessingRun(id, reason, key);
    } catch (...) {
      failure = std::current_exception();
    }
    // Cancelled, or perhaps: the runs and the stock are read again, also when the page has gone.
    const WriteOutcome outcome = failure ? writeOutcomeOf(failure) : WriteOutcome::recorded;
    // A failure does not prove that nothing happened: the server may have cancelled the run and
    // only the answer was lost. Such an outcome refreshes the runs and the stock just as a success
    // does.
    if (mayBeRecorded(outcome)) {
      providers.invalidate(processingRunsProvider);
      stockWriteDone(providers, StockMovedIn::server);
    }
    // Everything from here on uses members of the page. The refresh above must stay ahead of this
    // return, or leaving the page early would keep old figures on other screens.
    if (!alive) co_return std::nullopt;
    // Released on failure too, otherwise the user could not try the same run again.
    cancelling_.erase(id);
    // The outcome decides whether the next attempt goes under the same key, so it has to be
    // settled before the failure is returned to the dialog.
    cancelKeys_.settle(decision, outcome);
    if (failure) co_return writeFailureText(failure);
    AppSnackBar::showSuccess(context(), "Cancelled. The stock is back.");
    co_return std::nullopt;
  };
  ReasonQuestion question{.keyPrefix = "processing-cancel",
                          .title = "Cancel " + run.runNumber + "?",
                          .message = "What went in goes back to " + run.sourceWarehouseName + ", at the cost it left with.",
                          .fieldLabel = "Why (optional)",
                          .keep = "Keep it",
                          .confirm = "Cancel batch",
                          .send = std::move(send)};
  co_await askWithReason(context(), std::move(question));
}

// Draws one run from the texts of processingRunCardText. The caller passes mayAct, and the buttons
// also require that the run is still in progress.
Node ProcessingScreen::runCard(BuildContext& context, const ProcessingRun& run, bool mayAct) {
  const Color muted = context.theme().colors.onSurfaceVariant;
  const ProcessingRunCardText card = processingRunCardText(run);
  const std::string id = std::to_string(run.id);
  const TextStyle secondary{.size = 12, .color = muted};
  // The keys join the prefix, the run id and the position, so equal product lines in one run, or
  // in several runs, still get different keys.
  auto lines = [&](const std::string& prefix, const std::vector<std::string>& texts) {
    Nodes rows;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      rows.push_back(Text{.key = Key(prefix + "-" + id + "-" + std::to_string(i)), .text = texts[i], .style = {.size = 13}});
    }
    return rows;
  };
  Nodes rows{Row{.gap = 8,
                 .children = {Icon{.name = std::string(processTypeIcon(run.processType)), .size = 20, .color = muted},
                              Expanded{.child = Text{.text = card.title, .style = {.size = 15, .weight = 700}, .maxLines = 2}},
                              Text{.text = card.status, .style = {.size = 12, .weight = 700, .color = statusColor(run, muted)}}}}};
  if (!card.facts.empty()) rows.push_back(Text{.text = card.facts, .style = secondary});
  rows.push_back(Text{.text = "In", .style = secondary});
  for (auto& row : lines("run-in", card.inputs)) rows.push_back(std::move(row));
  rows.push_back(Text{.text = card.outCaption, .style = secondary});
  for (auto& row : lines("run-out", card.outputs)) rows.push_back(std::move(row));
  if (!card.waste.empty()) rows.push_back(Text{.text = card.waste, .style = secondary});
  if (!card.balance.empty()) rows.push_back(Text{.text = card.balance, .style = secondary});
  rows.push_back(Text{.text = card.cost, .style = secondary});
  if (!card.notes.empty()) rows.push_back(Text{.text = card.notes, .style = secondary});
  if (run.inProgress() && mayAct) {
    // Both callbacks hold their own copy of the run, because the list they were drawn from can be
    // replaced by a reload before the tap. Finish only stores that copy, which makes the next
    // build show the finish page; cancelling starts a coroutine bound to this view.
    rows.push_back(Row{.gap = 8,
                       .children = {Button{.key = Key("run-finish-" + id), .label = "Finish", .icon = "check",
                                           .onPressed = [this, run] { setState([&] { finishing_ = run; }); }},
                                    Button{.key = Key("run-cancel-" + id), .label = "Cancel batch", .variant = ButtonVariant::text,
                                           .onPressed = [this, run] { spawnFor(*this, cancelRun(run), "cancelling a processing run"); }}}});
  }
  return Box{.key = Key("run-" + id), .padding = EdgeInsets::all(14), .margin = EdgeInsets::only(0, 0, 0, 10),
             .color = context.theme().colors.surface, .border = {.color = context.theme().colors.outline, .width = 1},
             .radius = BorderRadius::all(12),
             .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(rows)}};
}

// Splits the runs into two groups and keeps the given order within each. The pointers refer to the
// caller's vector and are used only during this call.
Node ProcessingScreen::list(BuildContext& context, const std::vector<ProcessingRun>& runs, bool mayAct) {
  std::vector<const ProcessingRun*> open;
  std::vector<const ProcessingRun*> others;
  for (const auto& run : runs) (run.inProgress() ? open : others).push_back(&run);
  Nodes children;
  if (!open.empty()) {
    children.push_back(heading("runs-open", "Being processed (" + std::to_string(open.size()) + ")"));
    for (const ProcessingRun* run : open) children.push_back(runCard(context, *run, mayAct));
    children.push_back(SizedBox{.height = 8});
  }
  if (!others.empty()) {
    // This group takes every run that is not in progress, so cancelled runs stand here next to
    // completed ones.
    children.push_back(heading("runs-done", "Done"));
    for (const ProcessingRun* run : others) children.push_back(runCard(context, *run, false));
  }
  return Scroll{.key = "processing-runs", .padding = EdgeInsets::only(16, 8, 16, 16),
                .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = std::move(children)}};
}

// Chooses between progress, error, empty text and list, and puts the button for a new batch on
// top. The bar and that button do not depend on the loading state, so they also work after a
// failed load.
Node ProcessingScreen::runsPage(BuildContext& context, bool mayAct) {
  const auto& runs = watch(processingRunsProvider);
  const Color muted = context.theme().colors.onSurfaceVariant;
  // A reload after a failure shows the progress again, not the old message.
  const bool reloading = runs.isLoading() && !runs.hasValue();
  // The explicit Node gives both branches of the conditional one type.
  Node body = reloading ? Node(Center{.key = "processing-loading", .child = CircularProgress{}}) : runs.when(
      [&](const std::vector<ProcessingRun>& loaded) -> Node {
        if (loaded.empty()) {
          return Center{.key = "processing-empty",
                        .child = Box{.padding = EdgeInsets::all(24), .maxWidth = 420,
                                     .child = Column{.gap = 10, .mainAxisSize = MainAxisSize::min,
                                                     .children = {Icon{.name = "autorenew", .size = 56, .color = muted},
                                                                  Text{.text = "Nothing processed yet", .style = {.weight = 700},
                                                                       .align = TextAlign::center},
                                                                  Text{.text = kEmptyLine, .style = {.color = muted}, .align = TextAlign::center}}}}};
        }
        return list(context, loaded, mayAct);
      },
      [&](const std::exception_ptr&, const std::string& message) -> Node {
        return Center{.key = "processing-error",
                      .child = Box{.padding = EdgeInsets::all(24), .maxWidth = 480,
                                   .child = Column{.gap = 12, .mainAxisSize = MainAxisSize::min,
                                                   .children = {Text{.text = "Could not load processing. " + withoutExceptionPrefix(message),
                                                                     .align = TextAlign::center},
                                                                Button{.key = "processing-retry", .label = "Try again", .icon = "refresh",
                                                                       .variant = ButtonVariant::outlined, .onPressed = [this] { reload(); }}}}}};
      },
      [&]() -> Node { return Center{.key = "processing-loading", .child = CircularProgress{}}; });
  Nodes layers{std::move(body)};
  // Without the permission the button is left out, not disabled.
  if (mayAct) {
    layers.push_back(Positioned{.right = 16.0, .bottom = 16.0,
                                .child = AdaptiveFloatingActionButton{
                                    .key = "processing-new", .onPressed = [this] { spawnFor(*this, newBatch(), "a new processing batch"); },
                                    .icon = "autorenew", .label = "New batch"}});
  }
  return Box{.color = context.theme().colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = "Processing",
                                                 .actions = {Button{.key = "processing-saved", .label = "Saved processes", .icon = "bookmarks",
                                                                    .variant = ButtonVariant::text,
                                                                    .onPressed = [this] { setState([&] { savedProcessesOpen_ = true; }); }},
                                                             WorkspaceRefreshButton{.key = "processing-refresh", .tooltip = "Refresh",
                                                                                    .onPressed = [this]() -> async::Task<void> {
                                                                                      // Reload only invalidates the provider, so this task
                                                                                      // ends at once and does not wait for the new runs.
                                                                                      reload();
                                                                                      co_return;
                                                                                    }}}},
                                          Expanded{.child = Stack{.fit = StackFit::expand, .children = std::move(layers)}}}}};
}

Node ProcessingScreen::build(BuildContext& context) {
  const bool mayAct = watch(canProvider(AppAction::stockAdjust));
  // Either member being set means that another page lies over the list.
  const bool covered = savedProcessesOpen_ || finishing_.has_value();
  // The list is put offstage instead of being left out, so it stays in the tree and keeps watching
  // the runs under the covering page.
  Nodes pages{Offstage{.offstage = covered, .child = runsPage(context, mayAct)}};
  // At most one covering page is built, and the saved processes come first if both members should
  // be set.
  if (savedProcessesOpen_) {
    auto close = [this](bool started) {
      setState([&] { savedProcessesOpen_ = false; });
      // Only a started process adds a run. Going back closes with false and so causes no reload.
      if (started) reload();
    };
    pages.push_back(view<DismissOnBack>(DismissOnBackProps{
        .open = true, .onDismiss = [close] { close(false); },
        .child = view<SavedProcessesScreen>(SavedProcessesProps{.onClose = close})}));
  } else if (finishing_) {
    // Clearing finishing_ is what takes the finish page away; the runs are read again only if the
    // batch was really finished.
    auto close = [this](bool finished) {
      setState([&] { finishing_.reset(); });
      if (!finished) return;
      invalidate(processingRunsProvider);
    };
    // The page gets its own copy of the run, so a reload of the list does not change it midway.
    // The key holds the run id, which gives another run a fresh page instead of the entries typed
    // for the last one.
    pages.push_back(view<DismissOnBack>(DismissOnBackProps{
        .open = true, .onDismiss = [close] { close(false); },
        .child = view<ProcessingFinishScreen>(ProcessingFinishProps{.run = *finishing_, .onClose = close},
                                              Key("finish-" + std::to_string(finishing_->id)))}));
  }
  return SnackBarHost{.child = Stack{.fit = StackFit::expand, .children = std::move(pages)}};
}
