/*
 * Draws the tabbed menu screen and the batch views of a recipe from provider state. The two recipe
 * tabs watch one list, menuRecipesProvider, and split it by isCombo; the screen's refresh()
 * invalidates that list and is handed down to the tabs as a callback. Batch views hang on
 * recipeBatchesProvider(recipe id): the panel watches it, while the tiles and the create form
 * invalidate it after a write instead of editing a local copy. Both write coroutines copy what
 * they need, take a lifetime token, await the server, and check the token before touching state
 * again. Limits, labels and allowed actions come from plain functions, so they can be worked out
 * without a view.
 */
#include "screens/verticals/restaurant/menu/menu_recipes_screen.hpp"

#include "core/components/filtered_list.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/production_providers.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "providers/product_providers.hpp"
#include "screens/verticals/restaurant/batch_completion.hpp"
#include "screens/verticals/restaurant/menu/menu_editors.hpp"
#include "screens/verticals/restaurant/menu/menu_rules.hpp"
#include "screens/verticals/restaurant/menu/recipe_details_screen.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "screens/verticals/restaurant/shared/restaurant_vocabulary.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/router_view.hpp"
#include "ui/snack_bar_messenger.hpp"

namespace {

using namespace ui;

// ---- recipe tabs ----

struct MenuRecipesTabProps {
  // Picks which half of the shared recipe list the tab shows: true for combos, false for dishes.
  // It also selects the wording, the icons and the filters.
  bool combos = false;
  // Supplied by the screen, so that a pull-down or a retry in a tab reloads through the screen's
  // refresh().
  RefreshAction onRefresh = {};
};

// The combo's price, followed by a green badge when buying the parts separately would cost more.
// With a separate price of 12 and a selling price of 10 the badge gives a saving of 2.
Node comboPriceLine(const Recipe& recipe) {
  Nodes parts{Text{.key = Key("recipe-price-" + std::to_string(recipe.id)), .text = PriceFormatter::format(recipe.sellingPrice),
                   .style = {.weight = 700}}};
  // The separate price is optional, and a difference of zero or less gets no badge, so the word
  // "saves" only stands before a positive amount.
  if (recipe.separatePrice && *recipe.separatePrice - recipe.sellingPrice > 0) {
    parts.push_back(Box{.key = Key("recipe-saves-" + std::to_string(recipe.id)), .padding = EdgeInsets::symmetric(8, 2),
                        .color = tones::kGreen.withOpacity(0.12), .radius = BorderRadius::all(999),
                        .child = Text{.text = "saves " + PriceFormatter::format(*recipe.separatePrice - recipe.sellingPrice),
                                      .style = {.size = 12, .weight = 600, .color = tones::kGreen}}});
  }
  return Row{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(parts)};
}

// One tappable card: icon, name, a summary line from recipeCardLine() and the price. The widget
// keys carry the recipe id, which keeps them distinct between the cards of one list.
Node recipeCard(BuildContext& context, const Recipe& recipe, std::function<void()> onTap) {
  const Color muted = moduleMutedColor(context.theme().isDark());
  const Color tone = recipe.isCombo ? tones::kBlue : tones::kAmber;
  Nodes title{Flexible{.child = Text{.text = recipe.name, .style = {.weight = 700}, .maxLines = 1}}};
  // Only inactive recipes get a chip; active is the normal case and stays unmarked.
  if (!recipe.isActive) title.push_back(StatusChip{.label = "INACTIVE", .color = tones::kAmber});
  Node price = recipe.isCombo ? comboPriceLine(recipe)
                              : Node{Text{.key = Key("recipe-price-" + std::to_string(recipe.id)),
                                          .text = PriceFormatter::format(recipe.sellingPrice), .style = {.weight = 700}}};
  const ModuleCardDecoration decoration = moduleCardDecoration(context.theme().isDark());
  return Tappable{
      .key = Key("recipe-card-" + std::to_string(recipe.id)),
      .onTap = std::move(onTap),
      .label = recipe.name,
      .child = Box{.padding = EdgeInsets::all(14), .color = decoration.color, .border = decoration.border, .radius = decoration.radius,
                   .shadows = decoration.shadows,
                   .child = Row{.gap = 12,
                                .children = {Box{.width = 42.0, .height = 42.0, .color = tone.withOpacity(0.12), .radius = BorderRadius::all(10),
                                                 .child = Center{.child = Icon{.name = recipe.isCombo ? "lunch_dining" : "soup_kitchen",
                                                                               .size = 22, .color = tone}}},
                                             Expanded{.child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::start,
                                                                      .mainAxisSize = MainAxisSize::min,
                                                                      .children = {Row{.gap = 6, .children = std::move(title)},
                                                                                   Text{.key = Key("recipe-line-" + std::to_string(recipe.id)),
                                                                                        .text = recipeCardLine(recipe),
                                                                                        .style = {.size = 12, .color = muted}, .maxLines = 1},
                                                                                   std::move(price)}}},
                                             Icon{.name = "chevron_right", .size = 18, .color = muted}}}}};
}

// Lays the cards out in rows whose column count follows the width available at layout time. The
// builder owns its copy of the recipes, since it runs after this function has returned.
Node recipeGrid(std::vector<Recipe> recipes, std::function<void(const Recipe&)> open, double side) {
  return LayoutBuilder{.builder = [recipes = std::move(recipes), open, side](BuildContext& context, const Constraints& c) -> Node {
    // The side padding is taken off both edges before the columns are chosen. At a maximum width
    // of 1140 with 24 a side, 1092 remains, which gives two columns and not three.
    const int columns = recipeGridColumns(c.maxWidth - 2 * side);
    Nodes rows;
    // Steps one row at a time. Five recipes in three columns give rows starting at 0 and 3. The
    // step must be at least 1 for the loop to end, which recipeGridColumns() guarantees.
    for (std::size_t at = 0; at < recipes.size(); at += static_cast<std::size_t>(columns)) {
      Nodes cells;
      for (int i = 0; i < columns; ++i) {
        const std::size_t index = at + static_cast<std::size_t>(i);
        if (index < recipes.size()) {
          const Recipe& recipe = recipes[index];
          // The recipe is captured by value, so the tap handler does not depend on the vector that
          // is being walked here.
          cells.push_back(Expanded{.child = recipeCard(context, recipe, [open, recipe] { open(recipe); })});
        } else {
          // Empty cells fill up a short last row. Without them the remaining cards would stretch
          // over the full width and no longer line up with the rows above.
          cells.push_back(Expanded{.child = SizedBox{}});
        }
      }
      rows.push_back(Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(cells)});
    }
    return Scroll{.child = Box{.padding = EdgeInsets{side, 12, side, 120},
                               .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                               .children = std::move(rows)}}};
  }};
}

// Shows the dishes or the combos out of the shared list. It holds no state of its own: build()
// goes through failure, loading, empty and filled in that order and returns at the first that
// applies.
class MenuRecipesTab final : public ConsumerViewOf<MenuRecipesTabProps> {
 public:
  Node build(BuildContext& context) override {
    const bool combos = props().combos;
    const auto& recipes = watch(menuRecipesProvider);
    const double side = modulePageSidePadding(context);
    if (recipes.hasError()) {
      // Copied into a local so that the retry handler holds the callback itself and not this view.
      const RefreshAction refresh = props().onRefresh;
      return Center{.child = ErrorRetry{.key = "menu-error", .what = "the menu", .failure = recipes.error(),
                                        .onRetry = [refresh] { async::spawn(refresh(), "refreshing the menu"); }}};
    }
    const std::vector<Recipe>* list = recipes.valueOrNull();
    // No value and no error means the first read is still under way, so placeholders stand in for
    // the list.
    if (!list) return Box{.padding = EdgeInsets::all(side), .child = ModuleSkeletonList{.count = 6}};
    std::vector<Recipe> shown;
    for (const Recipe& recipe : *list) {
      if (recipe.isCombo == combos) shown.push_back(recipe);
    }
    if (shown.empty()) {
      // The empty state sits in a scroll area inside the refresh indicator, so an empty tab can be
      // refreshed in the same way as a filled one.
      return WorkspaceRefreshIndicator{
          .onRefresh = props().onRefresh,
          .child = Scroll{.child = Box{.padding = EdgeInsets::all(side),
                                       .child = EmptyStateWidget{.key = "menu-empty", .icon = combos ? "lunch_dining" : "soup_kitchen",
                                                                 .title = combos ? "No combos yet" : "No recipes yet",
                                                                 .message = std::string("New ") + (combos ? "combos" : "dish recipes") +
                                                                            " will appear here."}}}};
    }
    // The filters test the recipes that are already loaded; choosing one does not need another
    // read.
    std::vector<ListFilter<Recipe>> filters{{.label = "Active", .test = [](const Recipe& r) { return r.isActive; }},
                                            {.label = "Not active", .test = [](const Recipe& r) { return !r.isActive; }}};
    // These two apply to dishes only. They look at ready portions and at missing ingredients,
    // which the combo tab does not offer as filters.
    if (!combos) {
      filters.push_back({.label = "Ready now", .test = [](const Recipe& r) { return r.readyPortions > 0; }});
      filters.push_back({.label = "No ingredients", .test = [](const Recipe& r) { return r.ingredients.empty(); }});
    }
    const RefreshAction refresh = props().onRefresh;
    // The router is looked up when a card is tapped, not when the tab is built. If there is none,
    // the tap does nothing.
    auto open = [this](const Recipe& recipe) {
      if (AppRouter* router = routerOf(this->context())) async::spawn(router->push(recipeDetailsRoute(recipe.id)), "a recipe");
    };
    // The key differs between dishes and combos, so the two lists are told apart although they are
    // the same widget type.
    return FilteredList<Recipe>{
        .key = combos ? "menu-combos" : "menu-dishes",
        .items = std::move(shown),
        .searchTexts = [](const Recipe& r) {
          // A recipe is found by its own name, by its product's name or by the name of anything in
          // it. Searching for an ingredient therefore lists every loaded recipe of this tab that
          // uses it.
          ListSearchValues values{r.name, r.productName};
          for (const RecipeIngredient& ingredient : r.ingredients) values.push_back(ingredient.productName);
          return values;
        },
        .builder = [refresh, open, side](BuildContext&, const std::vector<Recipe>& visible) -> Node {
          return WorkspaceRefreshIndicator{.onRefresh = refresh, .child = recipeGrid(visible, open, side)};
        },
        .searchHint = combos ? "Find a combo or what is in it" : "Find by dish or ingredient",
        .filters = std::move(filters),
        .horizontalPadding = side};
  }
};

// ---- batches ----

struct MenuBatchTileProps {
  ProductionBatch batch;
  // The recipe the batch belongs to. It supplies the unit for the quantities, the id under which
  // the batch list is invalidated, and the input of the completion sheet.
  Recipe recipe;
};

// One batch with its status, time, quantity and the buttons its status allows. A press does not
// change the batch shown here; the new status arrives through the props once the list has been
// read again.
class MenuBatchTile final : public ConsumerStatefulViewOf<MenuBatchTileProps> {
 public:
  Node build(BuildContext& context) override {
    const ProductionBatch& batch = props().batch;
    const Recipe& recipe = props().recipe;
    const Color muted = moduleMutedColor(context.theme().isDark());
    // Blue is the starting value, so it covers planned batches as well as a status that none of
    // the lines below knows.
    Color tone = tones::kBlue;
    if (batch.status == "in_progress") tone = tones::kAmber;
    if (batch.status == "completed") tone = tones::kGreen;
    if (batch.status == "cancelled") tone = tones::kRed;
    const std::string id = std::to_string(batch.id);
    Nodes content{Row{.gap = 10,
                      .children = {StatusChip{.key = Key("batch-status-" + id), .label = batchStatusLabel(batch.status),
                                              .color = tone},
                                   Text{.text = batchTimeText(batch.scheduledFor), .style = {.size = 12, .color = muted}}}}};
    // Only a completed batch has a result to show. The other statuses, cancelled included, show
    // the planned quantity.
    if (batch.isCompleted()) {
      content.push_back(BatchResult{.key = Key("batch-result-" + id), .batch = batch, .unit = recipe.yieldUnit});
    } else {
      content.push_back(Text{.key = Key("batch-planned-" + id),
                             .text = "Planned: " + menuNumber(batch.plannedQuantity) + " " + recipe.yieldUnit});
    }
    if (!batch.notes.empty()) content.push_back(Text{.text = batch.notes, .style = {.size = 12, .color = muted}});
    // Which buttons appear is decided by batchTileActions() alone. A status without actions leaves
    // the list empty, and the button row is then left out altogether.
    const BatchTileActions actions = batchTileActions(batch.status);
    Nodes buttons;
    if (actions.start) {
      buttons.push_back(Button{.key = Key("batch-start-" + id), .label = "Start", .icon = "play_arrow", .variant = ButtonVariant::tonal,
                               .onPressed = [this] { spawnFor(*this, act("start"), "starting a batch"); }, .enabled = !busy_});
    }
    if (actions.finish) {
      // Finishing needs more input than a press, so it opens the completion sheet instead of going
      // through act().
      buttons.push_back(Button{.key = Key("batch-finish-" + id), .label = "Finish", .icon = "done_all",
                               .onPressed = [this] { spawnFor(*this, openBatchCompletion(this->context(), props().recipe, props().batch), "finishing"); },
                               .enabled = !busy_});
    }
    if (actions.cancel) {
      buttons.push_back(Button{.key = Key("batch-cancel-" + id), .label = "Cancel", .variant = ButtonVariant::text,
                               .onPressed = [this] { spawnFor(*this, act("cancel"), "cancelling a batch"); }, .enabled = !busy_,
                               .foreground = tones::kRed});
    }
    if (!buttons.empty()) content.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(buttons)});
    const ModuleCardDecoration decoration = moduleCardDecoration(context.theme().isDark());
    return Box{.key = Key("batch-tile-" + id), .padding = EdgeInsets::all(12), .color = decoration.color, .border = decoration.border,
               .radius = decoration.radius,
               .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                               .children = std::move(content)}};
  }

 private:
  // Starts the batch for "start" and cancels it for any other value, so a further action needs its
  // own branch here. A failure is kept until after the lifetime check and then shown as a message.
  async::Task<void> act(std::string action) {
    // Start and Cancel share this flag. It stops a second press that arrives before the rebuild
    // has disabled the buttons.
    if (busy_) co_return;
    // Taken before the first await, because the tile may be removed while the request is running.
    const auto alive = lifetime();
    setState([&] { busy_ = true; });
    auto repository = read(productionRepositoryProvider);
    // Both ids are read before the await, so the call and the later invalidation refer to the
    // batch that was pressed even if the props change in between.
    const std::int64_t batchId = props().batch.id;
    const std::int64_t recipeId = props().recipe.id;
    std::exception_ptr failure;
    try {
      if (action == "start") {
        co_await repository->startBatch(batchId);
      } else {
        co_await repository->cancelBatch(batchId);
      }
    } catch (...) {
      // Kept rather than handled on the spot, so that success and failure go through the same
      // liveness check and the same reset of busy_.
      failure = std::current_exception();
    }
    // Once the tile is gone, setState() and context() must not be used, so the coroutine ends
    // here.
    if (!alive) co_return;
    setState([&] { busy_ = false; });
    // Done, perhaps done (no answer came) or refused as the batch moved on: the batches show what the server holds.
    if (!failure || failureLeavesPageStale(failure)) invalidate(recipeBatchesProvider(recipeId));
    if (failure) AppSnackBar::showError(context(), writeFailureText(failure, "Could not update batch: "));
  }

  // True while a start or cancel request is running; it disables the tile's buttons.
  bool busy_ = false;
};

// ---- the new-batch form ----

struct BatchCreateFormProps {
  Recipe recipe;
  // Handed in by the opener. The success message is shown after the form has closed, when the
  // form's own context can no longer be relied on.
  SnackBarMessenger snacks;
};

// Collects quantity, warehouse and time for a new batch and sends them once they are valid. On
// success it closes its popup; on failure it stays open with the entries kept, so the user can try
// again.
class BatchCreateForm final : public ConsumerStatefulViewOf<BatchCreateFormProps> {
 public:
  void initState() override {
    // Proposes one full yield of the recipe: a recipe that makes 12 portions opens with 12.
    quantity_.setText(inTypedForm(numberText(props().recipe.yieldQuantity)));
    scheduled_ = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
  }

  Node build(BuildContext& context) override {
    const WarehousesState& warehouses = watch(warehousesProvider);
    // The warehouses may arrive after the first build, so the default is picked in the first build
    // that has any. The flag makes this happen once; otherwise a user who clears the field would
    // see the default come back on the next rebuild.
    if (!defaultChosen_ && !warehouses.warehouses.empty()) {
      defaultChosen_ = true;
      // The first warehouse is the fallback and is replaced if one is marked as default. With
      // several marked, the first of them wins.
      warehouse_ = warehouses.warehouses.front().id;
      for (const WarehouseListItem& item : warehouses.warehouses) {
        if (item.isDefault) {
          warehouse_ = item.id;
          break;
        }
      }
    }
    std::vector<DropdownOption> options;
    for (const WarehouseListItem& item : warehouses.warehouses) {
      // The dropdown works with text values, so the id travels as its decimal text and is turned
      // back into a number in onChanged.
      options.push_back({.value = std::to_string(item.id), .label = item.name, .subtitle = item.isDefault ? "Default" : ""});
    }
    Nodes content{TextField{.key = "batch-quantity", .controller = &quantity_, .label = "Planned quantity (" + props().recipe.yieldUnit + ") *",
                            .error = quantityError_},
                  SearchableDropdownField{.key = "batch-warehouse", .options = std::move(options),
                                          .value = warehouse_ ? std::optional<std::string>(std::to_string(*warehouse_)) : std::nullopt,
                                          .onChanged = [this](const std::optional<std::string>& value) {
                                            // The new choice and the removal of the old error go
                                            // into one state change, so the error does not linger
                                            // beside a fresh selection.
                                            setState([&] {
                                              warehouse_ = value ? std::optional<std::int64_t>(std::stoll(*value)) : std::nullopt;
                                              warehouseError_.clear();
                                            });
                                          },
                                          .labelText = "Warehouse *", .helperText = "Stock produced and consumed by this batch",
                                          .searchHintText = "Search warehouses"}};
    if (!warehouseError_.empty()) {
      content.push_back(Text{.key = "batch-warehouse-error", .text = warehouseError_, .style = {.size = 12, .color = context.theme().colors.error}});
    }
    // The button shows the chosen time and opens the pickers. It is disabled while saving, as are
    // the two buttons below.
    content.push_back(Button{.key = "batch-when", .label = "Scheduled for " + batchTimeText(scheduled_), .icon = "calendar_today",
                             .variant = ButtonVariant::outlined,
                             .onPressed = [this] { spawnFor(*this, pickDateTime(), "scheduling a batch"); }, .enabled = !saving_});
    content.push_back(Row{.gap = 8, .mainAxisAlignment = MainAxisAlignment::end,
                          .children = {Button{.key = "batch-form-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                              .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                                       Button{.key = "batch-create", .label = "Create batch", .onPressed = [this] { spawnFor(*this, save(), "creating a batch"); },
                                              .enabled = !saving_, .loading = saving_}}});
    return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(content)};
  }

 private:
  // Asks for a date and then a time, and stores them together at the end. Dismissing either picker
  // leaves the scheduled time as it was, even if a date had already been chosen.
  async::Task<void> pickDateTime() {
    const auto alive = lifetime();
    using namespace std::chrono;
    const auto now = system_clock::now();
    // Converts an instant to the calendar date in local time. The C time structure counts years
    // from 1900 and months from 0, hence the 1900 and the 1 that are added.
    const auto day = [](system_clock::time_point at) {
      const std::time_t whole = system_clock::to_time_t(at);
      std::tm local{};
      localtime_r(&whole, &local);
      return Date{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)}, std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
    };
    // The current schedule is split into local fields before the first await; its hour and minute
    // later become the starting value of the time picker.
    const std::time_t whole = system_clock::to_time_t(time_point_cast<seconds>(scheduled_));
    std::tm local{};
    localtime_r(&whole, &local);
    // Dates run from one day back to 90 days ahead, counted from the moment the button is pressed.
    DatePickerOptions dates{.initial = day(time_point_cast<system_clock::duration>(scheduled_)), .first = day(now - hours(24)),
                            .last = day(now + hours(24 * 90))};
    const std::optional<Date> picked = co_await showDatePicker(context(), std::move(dates));
    // The token is tested before anything else because the form may have closed while the picker
    // was open. The same check follows the second picker.
    if (!alive || !picked) co_return;
    TimePickerOptions times{.initial = TimeOfDay{.hour = local.tm_hour, .minute = local.tm_min}};
    const std::optional<TimeOfDay> time = co_await showTimePicker(context(), std::move(times));
    if (!alive || !time) co_return;
    setState([&] { scheduled_ = localDateTime(*picked, *time); });
  }

  // Validates, obtains a key for the request, sends it and then settles the key with the outcome.
  // The early returns come before saving_ is set, so they leave the form usable.
  async::Task<void> save() {
    // Lives until the coroutine ends, so it is released on each return path without further code.
    const ui::PopupHold heldOpen(context());
    if (saving_) co_return;
    const std::optional<double> quantity = plannedBatchQuantity(quantity_.text());
    // Both fields are checked in one step so that both errors appear at once. A field that is now
    // valid gets an empty text, which removes its earlier error.
    setState([&] {
      quantityError_ = quantity ? "" : "Enter valid quantity";
      warehouseError_ = warehouse_ ? "" : "Select a warehouse";
    });
    if (!quantity || !warehouse_) co_return;
    const std::int64_t recipeId = props().recipe.id;
    // A local copy, because the message on success is shown after the popup has been closed.
    const SnackBarMessenger snacks = props().snacks;
    // One batch per press of the form: pressed again after a lost answer it goes under the form's key, and
    // changed entries wait until the batches were read again.
    const KeyedCreate create =
        keyedCreate(key_, ProductionRepository::createBatchBody(recipeId, scheduled_, warehouse_, *quantity));
    // Without a key nothing is sent. The user is told that the earlier attempt may have been
    // recorded, and the form stays open.
    if (!create.key) {
      snacks.show(AppSnackBar::error(kCreateMayHaveBeenRecorded));
      co_return;
    }
    // Set only now, when a request is really about to go out. From here on a second press is
    // turned away at the top.
    setState([&] { saving_ = true; });
    const auto alive = lifetime();
    auto repository = read(productionRepositoryProvider);
    std::exception_ptr failure;
    try {
      // These must be the same values that went into the body given to keyedCreate() above, since
      // the key was obtained for that body.
      co_await repository->createBatch(recipeId, scheduled_, warehouse_, *quantity, create.key);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!alive) co_return;
    // Runs for success and failure alike, and before the form is closed or offered for another
    // try, so the next press finds the key in its settled state.
    settleCreate(key_, failure, ProductionRepository::kBatchesPath);
    // Perhaps made (no answer came) or refused as the recipe moved on: the batches show what the server holds.
    if (failure && failureLeavesPageStale(failure)) invalidate(recipeBatchesProvider(recipeId));
    if (!failure) {
      // The list is marked stale first, then the popup closes with true as its result, and the
      // message comes last. saving_ stays set, since this form is finished.
      invalidate(recipeBatchesProvider(recipeId));
      closePopup(context(), true);
      SnackBar bar = AppSnackBar::success("Batch created");
      bar.duration = std::chrono::seconds(4);
      snacks.show(std::move(bar));
      co_return;
    }
    // Reached only after a failure: the buttons work again and the entries are still there for
    // another press.
    setState([&] { saving_ = false; });
    snacks.show(AppSnackBar::error(writeFailureText(failure, "Could not create batch: ")));
  }

  TextController quantity_;
  // Empty until a default was picked or after the user cleared the field; save() refuses to go on
  // without it.
  std::optional<std::int64_t> warehouse_;
  // Records that the automatic choice has been made, which is not the same as warehouse_ having a
  // value: the user may have emptied it since.
  bool defaultChosen_ = false;
  Timestamp scheduled_{};
  bool saving_ = false;
  std::string quantityError_;
  std::string warehouseError_;
  // Belongs to the form and not to a single press, so repeated presses of one form work with the
  // same key object.
  WriteKey key_{"production-batch"};
};


}  // namespace

// ---- public ----

int recipeGridColumns(double width) {
  // The limits themselves belong to the wider layout: 1100 gives three columns, 1099 gives two.
  // The result is at least 1, which recipeGrid() relies on as its loop step.
  if (width >= 1100) return 3;
  if (width >= 720) return 2;
  return 1;
}

std::optional<double> plannedBatchQuantity(std::string_view text) {
  const std::optional<double> quantity = menuAmount(text);
  // Written as "not above 0" so that a value that is not a number is refused too, along with 0 and
  // negative amounts.
  if (!quantity || !(*quantity > 0)) return std::nullopt;
  return quantity;
}

// Shows failure, loading, empty or the tiles, in that order of precedence. Its list is the one
// that the tiles and the create form invalidate, so their changes appear here without any direct
// link between them.
Node RecipeBatchesPanel::build(BuildContext& context) {
  const Recipe& recipe = props().recipe;
  // Held in a local so that the retry handler invalidates exactly the list that is being watched
  // here.
  const auto member = recipeBatchesProvider(recipe.id);
  const auto& batches = watch(member);
  if (batches.hasError()) {
    return ErrorRetry{.key = "batches-error", .what = "the batches", .failure = batches.error(), .onRetry = [this, member] { invalidate(member); }};
  }
  const auto* list = batches.valueOrNull();
  if (!list) return SizedBox{.height = 260, .child = ModuleSkeletonList{.count = 3}};
  if (list->empty()) {
    return EmptyStateWidget{.key = "batches-empty", .icon = "factory", .title = "No batches yet",
                            .message = "Create a preparation batch when food is produced ahead of selling."};
  }
  (void)context;
  Nodes tiles;
  for (const ProductionBatch& batch : *list) {
    // Keyed by batch id, so that a tile's busy state stays with its batch when the list is read
    // again and the positions shift.
    tiles.push_back(view<MenuBatchTile>(MenuBatchTileProps{.batch = batch, .recipe = recipe}, Key("batch-" + std::to_string(batch.id))));
  }
  return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(tiles)};
}

// The recipe is taken by value because this is a coroutine: a reference could dangle while the
// modal is open. The result of the modal is not used, as the form invalidates the list itself.
async::Task<void> openNewBatch(BuildContext& context, Recipe recipe) {
  // The popup content is wrapped with the opener's providers, and the messenger is also fetched
  // from the opener's context, before the modal exists.
  Node content = withOpenerProviders(context, view<BatchCreateForm>(BatchCreateFormProps{.recipe = std::move(recipe), .snacks = windowSnackBars(context)},
                                                                    Key("batch-form")));
  co_await showModuleModal<bool>(context, "New preparation batch", "Plan how much finished product this batch should produce.", "factory",
                                     std::move(content), 560.0);
}

void MenuRecipesScreen::initState() {
  // Touches the units once the first frame is done. The value is not needed here, so it is dropped
  // explicitly.
  afterFrame([this] { (void)read(unitsProvider); });
}

// Marks the mains and the recipes as stale, then waits for the next recipe value only. A refresh
// indicator therefore ends when the recipes are in, whether or not the mains are.
async::Task<void> MenuRecipesScreen::refresh() {
  state::Container& container = this->container();
  container.invalidate(mainsProvider);
  container.invalidate(menuRecipesProvider);
  // The tabs show the failure.
  co_await nextValueOf(container, menuRecipesProvider);
}

Node MenuRecipesScreen::build(BuildContext& context) {
  // Pairs the text of the "new" button with what it opens, so the two cannot drift apart when the
  // tab changes.
  struct TabAction {
    const char* label;
    std::function<void()> run;
  };
  // The order must match the tabs below: dishes, mains with sides, combos. The selected tab's
  // index is used directly to pick an entry.
  const std::vector<TabAction> actions{
      {"New dish recipe", [this] { spawnFor(*this, openRecipeEditor(this->context()), "a new recipe"); }},
      {"Set a main's sides", [this] { spawnFor(*this, openMainEditor(this->context()), "a main's sides"); }},
      {"New combo", [this] { spawnFor(*this, openComboEditor(this->context()), "a new combo"); }},
  };
  // The clamp keeps the index inside the three entries whatever tab_ holds.
  const TabAction& action = actions[static_cast<std::size_t>(std::clamp(tab_, 0, 2))];
  const RefreshAction onRefresh = [this]() -> async::Task<void> { return refresh(); };
  // Index 1 is the mains tab; the other two share one view type and differ in the combos flag.
  // Their separate keys keep them from being taken for the same view when the tab changes.
  auto page = [onRefresh](BuildContext&, int index) -> Node {
    if (index == 1) return view<MainsTab>(MainsTabProps{.onRefresh = onRefresh});
    return view<MenuRecipesTab>(MenuRecipesTabProps{.combos = index == 2, .onRefresh = onRefresh}, Key(index == 2 ? "tab-combos" : "tab-dishes"));
  };
  (void)context;
  // The header button and the floating button run the same action, and both follow the selected
  // tab because selecting one triggers a rebuild.
  return ModulePageScaffold{
      .key = "menu-recipes",
      .selectedIndex = 5,
      .navItems = restaurantNavItems(),
      .title = "Menu & recipes",
      .subtitle = "",
      .body = TabView{.key = "menu-tabs",
                      .tabs = {{.label = "Dishes"}, {.label = "Mains & sides"}, {.label = "Combos"}},
                      .selected = tab_,
                      .onSelected = [this](int index) { setState([&] { tab_ = index; }); },
                      .pageBuilder = page},
      .actions = {Button{.key = "menu-new", .label = action.label, .icon = "add", .onPressed = action.run}},
      .compactActions = {},
      .floatingButton = AdaptiveFloatingActionButton{.key = "menu-new-fab", .onPressed = action.run, .label = action.label,
                                                     .heroTag = "restaurant-menu-new"},
      .onRefresh = onRefresh};
}
