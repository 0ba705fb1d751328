/*
 * Shows bakery recipes and production batches in two tabs, each watching its own provider and
 * drawing an error, a skeleton, an empty state or a filtered list. A batch card opens a bottom
 * sheet whose entries depend on the batch's status; starting and cancelling run at once, while
 * completing first asks for the quantity in a dialog. All three steps go through attempt, which
 * calls the repository and holds the batch id in busy_ until the list has been read again. A
 * failure shows in a snack bar, or inside the dialog for a completion.
 */
#include "screens/verticals/bakery/bakery_screen.hpp"

#include <algorithm>
#include <cctype>

#include "core/components/filtered_list.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/bakery_providers.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/verticals/shared/workplace_kit.hpp"
#include "ui/gesture.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/shared/stock_figures_refresh.hpp"

namespace {

using namespace ui;

const ScreenRegistration<BakeryScreen> kBakeryScreen{ScreenModule::restaurantMenu};

// Statuses without a colour of their own, "cancelled" among them, fall through to grey. The card's
// icon circle and its badge share this colour.
Color bakeryStatusColor(std::string_view status) {
  if (status == "planned") return tones::kBlue;
  if (status == "in_progress") return tones::kAmber;
  if (status == "completed") return tones::kGreen;
  return tones::kGrey;
}

// Shared by both tabs. Their retry callback invalidates the provider the tab watches, which starts
// a new load and brings the tab back to its loading state or list.
Node bakeryErrorRetry(Key key, std::string error, std::function<void()> retry) {
  return Center{.child = Column{.key = std::move(key), .gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                .children = {Icon{.name = "error_outline", .size = 40, .color = tones::kRed},
                                             Text{.text = withoutExceptionPrefix(std::move(error)), .style = {.color = tones::kRed}, .align = TextAlign::center},
                                             Button{.key = "bakery-retry", .label = "Retry", .icon = "refresh", .onPressed = std::move(retry)}}}};
}

Node bakeryEmpty(Key key, const char* icon, const char* text) {
  return Center{.child = Column{.key = std::move(key), .gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                .children = {Icon{.name = icon, .size = 48, .color = tones::kGrey}, Text{.text = text, .style = {.color = tones::kGrey}}}}};
}

// One colour serves twice, full for the text and at 12% for the fill. The radius is far larger
// than the badge is high, which gives fully rounded ends.
Node bakeryBadge(std::string text, Color color) {
  return Box{.padding = EdgeInsets::symmetric(8, 3), .color = color.withOpacity(0.12), .radius = BorderRadius::all(999),
             .child = Text{.text = std::move(text), .style = {.size = 11, .weight = 700, .color = color}}};
}

Node bakeryCard(BuildContext& context, Node child) {
  const auto& colors = context.theme().colors;
  return Box{.padding = EdgeInsets::all(14), .color = colors.surface, .border = {colors.outline, 1}, .radius = BorderRadius::all(12),
             .child = std::move(child)};
}

struct BakeryCompleteProps {
  double planned = 0;
  // Gets the quantity and answers with none when the dialog has nothing to report, or with a
  // string when the step didn't run or failed.
  SaveOf<double> send;
};

// The quantity produced, offered as the planned one; "Complete" takes no press until it reads, and sends it
// while the dialog stays open, which says a failure inside itself.
class BakeryCompleteDialog final : public SaveSheet<BakeryCompleteProps> {
 public:
  // Pressing "Complete" without an edit sends this text back through bakeryProducedQuantity, so
  // bakeryQuantityText has to write a form that function can read.
  void initState() override { field_.setText(bakeryQuantityText(props().planned)); }

  Node build(BuildContext& context) override {
    Nodes content{TextField{.key = "bakery-actual", .controller = &field_, .label = "Actual Quantity Produced", .autofocus = true,
                            .onSubmitted = [this](const std::string&) { confirm(); }}};
    if (std::optional<Node> failure = failureNotice(context, Key("bakery-complete-failure"), failure_)) content.push_back(std::move(*failure));
    // While a save is running both buttons are disabled, so the dialog isn't cancelled from here
    // before the answer is in, and a failure still has a place to show.
    return AlertDialog{.title = "Complete Batch",
                       .content = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                         .children = std::move(content)},
                       .actions = {Button{.key = "bakery-complete-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                                   Button{.key = "bakery-complete-confirm", .label = "Complete", .onPressed = [this] { confirm(); },
                                          .enabled = !saving_, .loading = saving_}}};
  }

 private:
  void confirm() {
    // The text field's submit reaches confirm without passing the button, so the button's disabled
    // state alone wouldn't stop a second send.
    if (saving_) return;
    const std::optional<double> quantity = bakeryProducedQuantity(field_.text());
    // Text that is no number, or a negative one, leaves the dialog open and unchanged, and nothing
    // is sent.
    if (!quantity) return;
    spawnFor(*this, saveWhileOpen(props().send, *quantity, true), "a batch's completion");
  }

  TextController field_;
};

// The int props carry nothing: the page passes 0 and the tab doesn't read it.
class BakeryRecipesTab final : public ConsumerViewOf<int> {
 public:
  Node build(BuildContext& context) override {
    const auto& recipes = watch(bakeryRecipesProvider);
    // The error is tested first. After that a missing value can only mean that the recipes are
    // still loading, and an empty list that there really are none; the three must stay apart so
    // that a failed load isn't shown as "No recipes yet."
    if (recipes.hasError()) {
      return bakeryErrorRetry("bakery-recipes-error", loadFailureText("the recipes", recipes.error()), [this] { invalidate(bakeryRecipesProvider); });
    }
    const auto* list = recipes.valueOrNull();
    if (!list) return SkeletonList{.count = 6};
    if (list->empty()) return bakeryEmpty("bakery-recipes-empty", "menu_book", "No recipes yet.");
    (void)context;
    return FilteredList<BakeryRecipe>{
        .key = "bakery-recipes",
        .items = *list,
        .searchTexts = [](const BakeryRecipe& r) { return ListSearchValues{r.name}; },
        .builder = [](BuildContext& c, const std::vector<BakeryRecipe>& shown) -> Node {
          Nodes cards;
          // The total adds preparation and baking: 45 and 30 minutes read as "75 min total". An
          // active recipe carries no badge, so only the inactive ones stand out.
          for (const BakeryRecipe& recipe : shown) {
            Nodes title{Expanded{.child = Text{.text = recipe.name, .style = {.weight = 700}}}};
            if (!recipe.isActive) title.push_back(bakeryBadge("Inactive", tones::kGrey));
            cards.push_back(Box{.key = Key("bakery-recipe-" + std::to_string(recipe.id)),
                                .child = bakeryCard(c, Row{.gap = 12,
                                                           .children = {Icon{.name = "bakery_dining", .size = 28, .color = tones::kAmber},
                                                                        Expanded{.child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                                 .mainAxisSize = MainAxisSize::min,
                                                                                                 .children = {Row{.gap = 8, .children = std::move(title)},
                                                                                                              Text{.text = "Yield: " + bakeryNumberText(recipe.yieldQuantity) + "  -  " +
                                                                                                                           std::to_string(recipe.prepTimeMinutes + recipe.bakeTimeMinutes) +
                                                                                                                           " min total"}}}}}})});
          }
          return Scroll{.child = Box{.padding = EdgeInsets{16, 8, 16, 24},
                                     .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                     .children = std::move(cards)}}};
        },
        .searchHint = "Find a recipe",
        .filters = {{.label = "Active", .test = [](const BakeryRecipe& r) { return r.isActive; }},
                    {.label = "Not active", .test = [](const BakeryRecipe& r) { return !r.isActive; }}}};
  }
};

struct BakeryProductionTabProps {
  BakeryScreen* screen = nullptr;
  // Takes the batch by value, because the sheet it opens outlasts the card that was pressed.
  std::function<void(bakery::ProductionBatch)> onLongPress = {};
};

class BakeryProductionTab final : public ConsumerViewOf<BakeryProductionTabProps> {
 public:
  Node build(BuildContext& context) override {
    const auto& batches = watch(bakeryBatchesProvider);
    // Same order of tests as in the recipes tab: error, still loading, empty, then the list.
    if (batches.hasError()) {
      return bakeryErrorRetry("bakery-batches-error", loadFailureText("the batches", batches.error()), [this] { invalidate(bakeryBatchesProvider); });
    }
    const auto* list = batches.valueOrNull();
    if (!list) return SkeletonList{.count = 6};
    if (list->empty()) return bakeryEmpty("bakery-batches-empty", "factory", "No production batches yet.");
    (void)context;
    // Copied out of the props so the builder below can hold it by value; the list may call the
    // builder after this build has returned.
    const auto onLongPress = props().onLongPress;
    // The search is given the recipe name and the status as stored ("in_progress"), not the
    // badge's wording ("IN PROGRESS").
    return FilteredList<bakery::ProductionBatch>{
        .key = "bakery-batches",
        .items = *list,
        .searchTexts = [](const bakery::ProductionBatch& b) { return ListSearchValues{b.recipeName, b.status}; },
        .builder = [onLongPress](BuildContext& c, const std::vector<bakery::ProductionBatch>& shown) -> Node {
          Nodes cards;
          for (const bakery::ProductionBatch& batch : shown) {
            const Color tone = bakeryStatusColor(batch.status);
            std::string planned = "Planned: " + bakeryNumberText(batch.plannedQuantity);
            // The schedule is optional; a batch without one shows the planned quantity alone.
            if (batch.scheduledFor) planned += "  -  " + bakeryShortDate(*batch.scheduledFor);
            const std::string id = std::to_string(batch.id);
            // Holds its own copy of the batch, since the shown list is lent to the builder for
            // this call only. Long press, secondary tap and the more button share this one
            // function, so the sheet can be reached by touch and by mouse.
            std::function<void()> open = [onLongPress, batch] { onLongPress(batch); };
            cards.push_back(GestureDetector{
                .key = Key("bakery-batch-" + id),
                .onLongPress = open,
                .onSecondaryTap = open,
                .child = bakeryCard(c, Row{.gap = 12,
                                           .children = {Box{.width = 40.0, .height = 40.0, .color = tone.withOpacity(0.15), .circle = true,
                                                            .child = Center{.child = Icon{.name = "factory", .size = 20, .color = tone}}},
                                                        Expanded{.child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                 .mainAxisSize = MainAxisSize::min,
                                                                                 .children = {Text{.text = batch.recipeName, .style = {.weight = 700}},
                                                                                              Text{.key = Key("bakery-planned-" + id), .text = planned}}}},
                                                        bakeryBadge(bakeryStatusBadge(batch.status), tone),
                                                        workplace::moreActionsButton(Key("bakery-more-" + id), open)}})});
          }
          return Scroll{.child = Box{.padding = EdgeInsets{16, 8, 16, 24},
                                     .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                     .children = std::move(cards)}}};
        },
        .searchHint = "Find a batch by recipe",
        .filters = listFiltersBy<bakery::ProductionBatch>(*list, [](const bakery::ProductionBatch& b) { return listLabel(b.status); })};
  }
};

}  // namespace

// Decides which steps the sheet offers. "planned" gives start and cancel, "in_progress" gives
// complete and cancel, "completed" and "cancelled" give none. A status not named here can still be
// cancelled, but neither started nor completed.
BakerySheetEntries bakerySheetEntries(std::string_view status) {
  return {.start = status == "planned", .complete = status == "in_progress", .cancel = status != "completed" && status != "cancelled"};
}

std::string bakeryStatusBadge(std::string_view status) {
  std::string out(status);
  // "in_progress" becomes "IN PROGRESS". The cast to unsigned char is needed because std::toupper
  // is undefined for negative values, which a plain char can hold for bytes outside ASCII.
  for (char& c : out) c = c == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Zero is accepted, for a batch that yielded nothing; negative numbers and text that doesn't read
// as a number give none. Surrounding spaces don't matter: " 24 " gives 24.
std::optional<double> bakeryProducedQuantity(std::string_view text) {
  const std::optional<double> quantity = readTypedNumber(trimText(text));
  if (!quantity || *quantity < 0) return std::nullopt;
  return quantity;
}

// Runs one step on a batch and reports how it went instead of throwing, so both the sheet and the
// dialog can word the failure their own way. The quantity matters for "complete" alone.
async::Task<BakeryScreen::Attempt> BakeryScreen::attempt(std::int64_t batchId, std::string action, double quantity) {
  // A batch with a step under way is turned away with ran still false, which lets callers tell
  // "not sent" from "sent and done". The test and the insert below have no wait between them, so
  // two presses can't both get through.
  if (busy_.contains(batchId)) co_return Attempt{};
  const auto alive = lifetime();
  setState([&] { busy_.insert(batchId); });
  auto repository = read(bakeryRepositoryProvider);
  // Fetched before the first wait: the stock notice and the list reload use it afterwards, and the
  // stock notice must go out even if the page is gone by then.
  state::Container& providers = container();
  Attempt attempt{.ran = true};
  try {
    if (action == "start") {
      co_await repository->startBatch(batchId);
    } else if (action == "complete") {
      co_await repository->completeBatch(batchId, quantity);
    } else {
      // Any action other than "start" or "complete" ends up here and cancels the batch, so a new
      // action needs its own branch above.
      co_await repository->cancelBatch(batchId);
    }
  } catch (...) {
    // Kept rather than rethrown, so the code that refreshes the stock, reads the list and releases
    // the batch runs after a failure too.
    attempt.failure = std::current_exception();
  }
  // A completed batch is stock made: the stock shows what the server holds, also when the page has gone.
  if (action == "complete" && (!attempt.failure || failureLeavesPageStale(attempt.failure))) {
    stockWriteDone(providers, StockMovedIn::server);
  }
  // Below this line the page's own state is touched. When the page has gone, the id needs no
  // removal because busy_ went with it.
  if (!alive) co_return attempt;
  // A step whose answer was lost may have been taken, and one refused as a conflict met a batch that had
  // moved on: the batches are read again then too. The batch takes no press until the list shows what the
  // server holds (a press on the card as it was would send the step again).
  if (!attempt.failure || failureLeavesPageStale(attempt.failure)) {
    co_await workplace::reloadList(providers, bakeryBatchesProvider);
    if (!alive) co_return attempt;
  }
  // Released last, after the reload. A failure that doesn't leave the page stale skips the reload
  // and comes straight here, so the user can press again at once.
  setState([&] { busy_.erase(batchId); });
  co_return attempt;
}

// Runs a step chosen in the sheet. Success needs no message, as the reloaded list shows the new
// status, and a step that didn't run because the batch was busy carries no failure and is passed
// over in silence.
async::Task<void> BakeryScreen::runAction(bakery::ProductionBatch batch, std::string action, double quantity) {
  const auto alive = lifetime();
  const Attempt done = co_await attempt(batch.id, std::move(action), quantity);
  if (!alive || !done.failure) co_return;
  SnackBar bar = AppSnackBar::error(writeFailureText(done.failure, "Failed: "));
  bar.background = tones::kRed;
  showSnackBar(context(), std::move(bar));
}

async::Task<void> BakeryScreen::showActions(bakery::ProductionBatch batch) {
  const auto alive = lifetime();
  const BakerySheetEntries entries = bakerySheetEntries(batch.status);
  // Read once, before the sheet opens, so the entries don't follow later changes. The check at the
  // start of attempt still catches a step that began in the meantime.
  const bool idle = !busy(batch.id);
  OverlayBuilder builder = [batch, entries, idle](BuildContext& c) -> Node {
    PopupHandle popup = popupOf(c);
    auto entry = [popup, idle](const char* key, const char* icon, const char* label, Color color, const char* value) -> Node {
      // The value is wrapped as a std::string because the sheet is awaited as one, and std::any
      // matches on the exact type; the bare const char* would not. "Close" stays enabled for a
      // busy batch, so the sheet can still be left by its own entry.
      return Tappable{.key = key, .onTap = [popup, value] { popup.close(std::any(std::string(value))); }, .label = label,
                      .enabled = idle || std::string_view(value) == "close",
                      .child = Box{.padding = EdgeInsets::symmetric(16, 12),
                                   .child = Row{.gap = 12, .children = {Icon{.name = icon, .size = 22, .color = color},
                                                                       Text{.text = label}}}}};
    };
    Nodes rows{Box{.padding = EdgeInsets::symmetric(16, 12),
                   .child = Row{.gap = 12, .children = {Icon{.name = "bakery_dining", .size = 24},
                                                       Expanded{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::start,
                                                                                .mainAxisSize = MainAxisSize::min,
                                                                                .children = {Text{.text = batch.recipeName, .style = {.weight = 700}},
                                                                                             Text{.text = batch.status, .style = {.size = 12}}}}}}}},
               Divider{}};
    if (entries.start) rows.push_back(entry("bakery-start", "play_arrow", "Start Batch", tones::kBlue, "start"));
    if (entries.complete) rows.push_back(entry("bakery-complete", "check_circle", "Complete Batch", tones::kGreen, "complete"));
    if (entries.cancel) rows.push_back(entry("bakery-cancel", "cancel", "Cancel Batch", tones::kRed, "cancel"));
    rows.push_back(entry("bakery-close", "close", "Close", tones::kGrey, "close"));
    return Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
  };
  SheetOptions sheet;
  const std::optional<std::string> chosen = co_await showBottomSheet<std::string>(context(), sheet, std::move(builder));
  // A sheet dismissed without a choice ends the same way as "Close". alive comes first, since the
  // page may have gone while the sheet was open.
  if (!alive || !chosen || *chosen == "close") co_return;
  // Completing needs the produced quantity, so it goes through the dialog; starting and cancelling
  // have nothing more to ask.
  if (*chosen == "complete") {
    co_await showCompleteDialog(std::move(batch));
  } else {
    co_await runAction(std::move(batch), *chosen);
  }
}

// Opens the dialog for the produced quantity and gives it a send function that runs the step
// through attempt, so a completion follows the same busy, stock and reload rules as the other
// steps.
async::Task<void> BakeryScreen::showCompleteDialog(bakery::ProductionBatch batch) {
  const std::int64_t id = batch.id;
  // Sent with the dialog open, which keeps the quantity through a refusal or an answer that was lost.
  SaveOf<double> send = [this, alive = lifetime(), id](double quantity) -> async::Task<std::optional<std::string>> {
    // The lambda holds a bare this, so the captured lifetime is checked before attempt is called
    // on a page that may be gone.
    if (!alive) co_return std::nullopt;
    const Attempt done = co_await attempt(id, "complete", quantity);
    // A step turned away because the batch was busy must not count as success, so a string is
    // returned here and none is kept for a completed batch.
    if (!done.ran) co_return std::string();
    if (!done.failure) co_return std::nullopt;
    co_return writeFailureText(done.failure);
  };
  BakeryCompleteProps props{.planned = batch.plannedQuantity, .send = std::move(send)};
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<BakeryCompleteDialog>(props); };
  ResponsiveDialogOptions options;
  // The dialog's result isn't used: by the time it reports success, attempt has already had the
  // batch list read again.
  co_await showResponsiveDialog<bool>(context(), options, std::move(builder));
}

Node BakeryScreen::build(BuildContext& context) {
  // Only the selected tab is built, and the two carry different keys, so switching replaces one
  // view with the other instead of updating it.
  Node page = tab_ == 0 ? view<BakeryRecipesTab>(0, Key("bakery-recipes-tab"))
                        : view<BakeryProductionTab>(BakeryProductionTabProps{.screen = this,
                                                                              .onLongPress = [this](bakery::ProductionBatch batch) {
                                                                                spawnFor(*this, showActions(std::move(batch)), "a batch's actions");
                                                                              }},
                                                    Key("bakery-production-tab"));
  (void)context;
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {AppBar{.title = "Bakery",
                                    .actions = {WorkspaceRefreshButton{.key = "bakery-refresh", .tooltip = "Refresh", .onPressed = [this] {
                                                  // Both lists are invalidated whichever tab is open,
                                                  // so the hidden one doesn't come back with old data
                                                  // after a refresh.
                                                  invalidate(bakeryRecipesProvider);
                                                  invalidate(bakeryBatchesProvider);
                                                }}}},
                             Box{.padding = EdgeInsets::symmetric(16, 0),
                                 .child = TavrinTabs{.key = "bakery-tabs", .selectedIndex = tab_,
                                                     .onChanged = [this](int index) { setState([&] { tab_ = index; }); },
                                                     .items = {{.label = "Recipes", .icon = "menu_book"}, {.label = "Production", .icon = "factory"}},
                                                     .showDescriptions = false}},
                             Expanded{.child = std::move(page)}}};
}
