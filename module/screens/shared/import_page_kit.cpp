/*
 * Supplies import pages with their file dialogs, their closing summary and their way out.
 * pickImportFile and saveImportTemplate wait on a dialog, so both take the view's lifetime first
 * and test it before they use the view again. ImportDoneSummary keeps no state: it draws the
 * result it is given and passes the user's choice back through its two callbacks. leaveImportPage
 * hands the import's result to the page beneath when there is one.
 */
#include "screens/shared/import_page_kit.hpp"

#include <any>
#include <exception>

#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/import_steps.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "screens/shared/page_navigation.hpp"
#include "ui/router_view.hpp"
#include "ui/scroll.hpp"

using namespace ui;

async::Task<std::optional<std::string>> pickImportFile(StatefulView& view, std::string label, std::vector<std::string> extensions) {
  const auto alive = view.lifetime();
  OpenFileOptions options{.typeGroups = {{.label = std::move(label), .extensions = std::move(extensions)}}};
  std::optional<std::string> path;
  try {
    path = co_await FileDialogs::openFile(options);
  } catch (const std::exception& error) {
    if (alive) AppSnackBar::showError(view.context(), failureText(error));
    co_return std::nullopt;
  }
  // A path chosen after the view has gone is dropped, so a caller that gets one knows the view was
  // still there when the dialog closed.
  if (!alive) co_return std::nullopt;
  co_return path;
}

async::Task<void> saveImportTemplate(StatefulView& view, std::function<std::string()> bytes, std::string fileName,
                                     std::string dialogTitle) {
  const auto alive = view.lifetime();
  std::string failure;
  bool saved = false;
  try {
    // Made inside the try, so that an error in building the template is reported in the same way
    // as one in saving it.
    std::string made = bytes();
    auto location = co_await FileSaveHelper::saveExcel(std::move(made), std::move(fileName), std::move(dialogTitle));
    saved = location.has_value();
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive) co_return;
  // Neither a failure nor a location means that nothing was saved and nothing went wrong; the user
  // is told nothing.
  if (!failure.empty()) {
    AppSnackBar::showError(view.context(), "Could not save template: " + failure);
  } else if (saved) {
    AppSnackBar::showSuccess(view.context(), "Template saved. Open it from the folder you selected.");
  }
}

void leaveImportPage(BuildContext& context, bool imported, const std::string& fallback) {
  auto* page = context.find<RoutePageInfo>();
  // A page may have no route information, no router or nothing beneath it to return to. In those
  // cases it goes to the fallback, and `imported` is not passed on.
  if (page && page->router && page->router->canPop()) {
    page->router->pop(imported);
  } else {
    goFromPage(context, fallback);
  }
}

// Only adds an "s", so the word must form its plural that way. 0 counts as plural: "users".
std::string importPlural(std::size_t count, const std::string& word) { return word + (count == 1 ? "" : "s"); }

Node ImportDoneSummary::build(BuildContext& context) const {
  const bool problemsShown = !problems.empty();
  // The mark and the heading are chosen separately. Problems with some rows imported give the red
  // mark above "Customer Import Complete"; problems with none imported give it above "Import Needs
  // Attention".
  Nodes column{Icon{.key = Key(key + (problemsShown ? "-error-icon" : "-done-icon")), .name = problemsShown ? "error_outline" : "check_circle",
                    .size = 56, .color = problemsShown ? import_colors::kProblem : Color::rgb(0x10B981)},
               Text{.text = problemsShown && !anyImported ? "Import Needs Attention" : noun + " Import Complete",
                    .style = {.size = 20, .weight = 700}, .align = TextAlign::center}};
  for (const auto& line : counts) column.push_back(line);
  if (problemsShown) column.push_back(ImportIssues{.problems = problems, .title = "Problems"});
  const bool narrow = context.metrics().size.width < 600;
  Node done = Button{.key = Key(key + "-done"), .label = "Done", .onPressed = onDone, .expand = narrow};
  Node again = Button{.key = Key(key + "-again"), .label = "Import Another File", .icon = "upload_file", .variant = ButtonVariant::outlined,
                      .onPressed = onAgain, .expand = narrow};
  // Stacked, "Done" comes first; side by side it comes last, at the right. The full-width buttons
  // go with the stretched columns of the narrow layout.
  if (narrow) {
    column.push_back(Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                            .children = {std::move(done), std::move(again)}});
  } else {
    column.push_back(Row{.gap = 12, .mainAxisAlignment = MainAxisAlignment::center, .children = {std::move(again), std::move(done)}});
  }
  return Scroll{.key = Key(key + "-done-step"), .padding = EdgeInsets::all(24),
                .child = Center{.child = Box{.maxWidth = 720,
                                             .child = Column{.gap = 14, .crossAxisAlignment = narrow ? CrossAxisAlignment::stretch : CrossAxisAlignment::center,
                                                             .mainAxisSize = MainAxisSize::min, .children = std::move(column)}}}};
}
