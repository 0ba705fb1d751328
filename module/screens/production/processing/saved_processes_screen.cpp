/*
 * Shows the saved processes as cards and lets the user start a batch from one or remove it. The
 * list comes from savedProcessesProvider, which build() watches, so a removal only has to
 * invalidate that provider for the cards to be drawn again. Starting pushes the processing form
 * with the process attached and reports to the owner through onClose once a batch was started.
 * Both actions are coroutines that can outlive the page, so they take a lifetime token before they
 * wait and check it before they touch the view again. The set removing_ keeps two removals of one
 * process from running together.
 */
#include "screens/production/processing/saved_processes_screen.hpp"

#include <utility>

#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/modules/processing_providers.hpp"
#include "screens/production/processing/processing_form_screen.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/production/processing/processing_lines.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

using namespace ui;

namespace {

constexpr const char* kNoProcesses =
    "No saved processes yet. When you start a batch, tick \"Save as a process\" to start the same way next time.";

}  // namespace

// Joins the lines with a comma placed before each one but the first, so an empty list gives an
// empty text and there is no trailing comma.
std::string savedProcessLinesText(const std::vector<SavedProcessLine>& lines) {
  std::string text;
  for (const auto& line : lines) {
    if (!text.empty()) text += ", ";
    text += processingQuantityText(line.quantity) + " " + line.unitLabel + " " + line.productName;
    // Only the exact kind "by_product" is marked; a line of another kind appears without a remark.
    if (line.kind == "by_product") text += " (by-product)";
  }
  return text;
}

// The type, "In: " and "Out: " rows are present even when a process has no lines on that side. The
// batch count is added only above zero: 0 runs adds no row, 1 gives "1 batch" and 3 gives "3
// batches".
std::vector<std::string> savedProcessSubtitle(const SavedProcess& process) {
  std::vector<std::string> lines{process.processTypeLabel, "In: " + savedProcessLinesText(process.inputs()),
                                 "Out: " + savedProcessLinesText(process.outputs())};
  if (process.runs > 0) lines.push_back(std::to_string(process.runs) + (process.runs == 1 ? " batch" : " batches"));
  return lines;
}

// The process travels as the extra value of the pushed route, and the route table reads it back as
// a SavedProcess for the form. The coroutine stays suspended until that route delivers its result.
async::Task<bool> startFromSavedProcess(BuildContext& context, SavedProcess process) {
  auto* page = context.find<RoutePageInfo>();
  // Outside a routed page there is no router to push on, so the answer is false, the same as a
  // form left without starting a batch.
  if (!page || !page->router) co_return false;
  const std::any result = co_await page->router->push("/warehouse/processing/new", std::any(std::move(process)));
  // The pointer form of any_cast gives null when the result is empty or holds another type, so
  // such a result counts as "not started" instead of throwing.
  const bool* started = std::any_cast<bool>(&result);
  co_return started && *started;
}

// Closes the page only after a batch was started; a form left without one brings the user back to
// the list.
async::Task<void> SavedProcessesScreen::start(SavedProcess process) {
  // The token and the callback are copied before the wait, because the view and its props may be
  // gone when the form returns. onClose then runs from the local copy, without reading props()
  // again.
  const auto alive = lifetime();
  const auto onClose = props().onClose;
  const bool started = co_await startFromSavedProcess(context(), std::move(process));
  if (!alive || !started) co_return;
  if (onClose) onClose(true);
}

// Asks first, then removes, and marks the id in removing_ only for the time of the request itself.
// The mark is cleared after success and after failure alike, so a failed removal can be tried
// again.
async::Task<void> SavedProcessesScreen::remove(SavedProcess process) {
  if (removing_.count(process.id)) co_return;
  const auto alive = lifetime();
  const bool confirmed = co_await askToConfirm(context(), "process-remove", "Remove " + process.name + "?",
                                               "It is no longer offered. Its batches stay in the history.", "Keep", "Remove", false);
  // The id is checked a second time because it is not marked while the question is open: two
  // questions for one process could both be answered with "Remove", and only the first may send
  // the request.
  if (!alive || !confirmed || removing_.count(process.id)) co_return;
  removing_.insert(process.id);
  auto repository = read(warehouseRepositoryProvider);
  // The exception is stored rather than handled in the catch block, so that the lifetime check and
  // the clearing of the mark below are shared by both outcomes.
  std::exception_ptr failure;
  try {
    co_await repository->removeProcess(process.id);
  } catch (...) {
    failure = std::current_exception();
  }
  // This must come before removing_ is touched: the set belongs to the view, which may have been
  // destroyed during the request.
  if (!alive) co_return;
  removing_.erase(process.id);
  // The message is shown before the list is read again. A failure that cannot have changed the
  // server's data shows the message only, and the cards stay as they are.
  if (failure) AppSnackBar::showError(context(), writeFailureText(failure));
  // A removal whose answer was lost may have been made: the list is read again.
  if (!failure || failureLeavesPageStale(failure)) invalidate(savedProcessesProvider);
}

// The keys carry the process id, so a card and its buttons keep their identity when the list is
// read again and other cards disappear. The button handlers capture a copy of the process, because
// the reference points into a loaded list that may have been replaced by the time of the press.
Node SavedProcessesScreen::processCard(BuildContext& context, const SavedProcess& process) {
  const Color muted = context.theme().colors.onSurfaceVariant;
  const std::string id = std::to_string(process.id);
  Nodes subtitle;
  for (const auto& line : savedProcessSubtitle(process)) subtitle.push_back(Text{.text = line, .style = {.size = 12, .color = muted}});
  return Box{.key = Key("process-" + id), .padding = EdgeInsets::all(14), .margin = EdgeInsets::only(0, 0, 0, 10),
             .color = context.theme().colors.surface, .border = {.color = context.theme().colors.outline, .width = 1},
             .radius = BorderRadius::all(12),
             .child = Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Icon{.name = std::string(processTypeIcon(process.processType)), .size = 24, .color = muted},
                                       Expanded{.child = Column{.gap = 3, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                .mainAxisSize = MainAxisSize::min,
                                                                .children = [&] {
                                                                  // The rows are put together in a lambda called on
                                                                  // the spot, since the name has to come before a
                                                                  // number of subtitle rows that varies. Those rows
                                                                  // are moved out of subtitle, which is not used again
                                                                  // afterwards.
                                                                  Nodes rows{Text{.text = process.name, .style = {.weight = 700}}};
                                                                  for (auto& row : subtitle) rows.push_back(std::move(row));
                                                                  return rows;
                                                                }()}},
                                       Button{.key = Key("process-start-" + id), .label = "Start",
                                              .onPressed = [this, process] { spawnFor(*this, start(process), "a batch from a saved process"); }},
                                       IconButton{.key = Key("process-remove-" + id), .icon = "delete",
                                                  .onPressed = [this, process] { spawnFor(*this, remove(process), "removing a saved process"); },
                                                  .tooltip = "Remove"}}}};
}

Node SavedProcessesScreen::build(BuildContext& context) {
  // Watching, rather than reading once, ties the page to the provider: the invalidate in remove()
  // leads to a new build with the fresh list.
  const auto& processes = watch(savedProcessesProvider);
  const Color muted = context.theme().colors.onSurfaceVariant;
  // Exactly one of the three handlers supplies the body: loaded data, a failure or the loading
  // state. The bar with the back button is built outside them, so the page can be left in each of
  // these states.
  Node body = processes.when(
      [&](const std::vector<SavedProcess>& loaded) -> Node {
        // An empty list is a valid answer and gets a hint on how a process comes to be saved, not
        // an empty scroll area.
        if (loaded.empty()) {
          return Center{.key = "processes-empty",
                        .child = Box{.padding = EdgeInsets::all(24), .maxWidth = 460,
                                     .child = Text{.text = kNoProcesses, .style = {.color = muted}, .align = TextAlign::center}}};
        }
        Nodes cards;
        for (const auto& process : loaded) cards.push_back(processCard(context, process));
        return Scroll{.key = "processes-list", .padding = EdgeInsets::all(16),
                      .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                      .children = std::move(cards)}};
      },
      [&](const std::exception_ptr&, const std::string& message) -> Node {
        return Center{.key = "processes-error",
                      .child = Box{.padding = EdgeInsets::all(24), .maxWidth = 460,
                                   .child = Text{.text = withoutExceptionPrefix(message), .align = TextAlign::center}}};
      },
      [&]() -> Node { return Center{.key = "processes-loading", .child = CircularProgress{}}; });
  // Copied out of the props so that the back button's handler owns its callback. It passes false,
  // which tells the owner that no batch was started here, while start() passes true.
  const auto onClose = props().onClose;
  return Box{.key = "saved-processes", .color = context.theme().colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.title = "Saved processes",
                                                 .leading = IconButton{.key = "processes-back", .icon = "arrow_back",
                                                                       .onPressed = [onClose] { if (onClose) onClose(false); },
                                                                       .tooltip = "Back"}},
                                          Expanded{.child = std::move(body)}}}};
}
