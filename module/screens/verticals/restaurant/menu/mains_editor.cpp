// Mains and their sides: the "Mains & sides" tab and the page that picks a main and ticks its sides.

#include <algorithm>

#include "async/coordination.hpp"
#include "core/components/page_states.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "providers/modules/production_providers.hpp"
#include "providers/product_providers.hpp"
#include "screens/verticals/restaurant/menu/menu_editor_save.hpp"
#include "screens/verticals/restaurant/menu/menu_editors.hpp"
#include "screens/shared/module_page_kit.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/snack_bar_messenger.hpp"
#include "core/utils/screen_text.hpp"

namespace {

using namespace ui;

// The dish search waits until this long has passed without another keystroke, so typing a word
// quickly costs one request rather than one per letter.
constexpr auto kMainSearchDelay = std::chrono::milliseconds(300);

// An empty main means a new meal is being put together; a filled one is the meal being edited. The
// messenger belongs to the opener, because the success message is shown after this editor has
// closed.
struct MainEditorProps {
  std::optional<MainMeal> main;
  SnackBarMessenger snacks;
};

// Works in two modes over one searchable dish list: with choosingMain_ set, a tap picks the main;
// otherwise each row is a checkbox that adds or drops a side. Picks live in main_ and sides_ until
// save() hands them to saveThrough, so leaving with the back button discards them. Searches
// overlap freely, and requests_ decides which answer may fill the list.
class MainEditor final : public MenuEditorView<MainEditorProps> {
 public:
  void initState() override {
    // The meal is copied into editable state, so the props keep describing what was opened. Later
    // code relies on that: props().main tells a new meal from an existing one however main_
    // changes.
    if (const auto& main = props().main) {
      main_ = MainSide{.id = main->id, .name = main->name, .price = main->price};
      sides_ = main->sides;
    }
    // A new meal starts by choosing its main; an existing one opens directly on ticking sides.
    choosingMain_ = !props().main;
    spawnFor(*this, loadDishes(), "searching dishes for a main");
  }
  // The delayed search captures this, so a timer left running would call into a destroyed editor.
  void dispose() override { delay_.cancel(); }

  Node build(BuildContext& context) override {
    const bool isNew = !props().main;
    const bool wide = context.metrics().size.width >= 800;
    const Color muted = moduleMutedColor(context.theme().isDark());
    // One field serves both modes. The clear button follows the trimmed query_, so typing nothing
    // but spaces does not bring it up.
    Nodes picker{TextField{.key = "main-search", .controller = &search_, .label = choosingMain_ ? "Search for a main dish" : "Search for sides",
                           .suffix = query_.empty() ? Node{}
                                                    : Node{IconButton{.key = "main-search-clear", .icon = "close",
                                                                      .onPressed = [this] { clearSearch(); }, .tooltip = "Clear search"}},
                           .prefixIcon = "search",
                           .onChanged = [this](const std::string& text) { searchChanged(text); }}};
    picker.push_back(Expanded{.child = dishList(muted)});
    Node pickerArea = Box{.padding = EdgeInsets::all(16), .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                          .children = std::move(picker)}};
    Node body;
    // From 800 wide, the picker and the card of chosen sides share the row 3 to 2. Below that
    // there is no room for the card, so the main shrinks to one line above the picker and the
    // sides are reached through the "Included sides" button.
    if (wide) {
      body = Row{.crossAxisAlignment = CrossAxisAlignment::stretch,
                 .children = {Expanded{.flex = 3, .child = std::move(pickerArea)},
                              Box{.width = 1.0, .color = context.theme().colors.outline},
                              Expanded{.flex = 2, .child = Scroll{.child = Box{.padding = EdgeInsets::all(16), .child = mainCard()}}}}};
    } else {
      Nodes column;
      if (main_) {
        Nodes line{Expanded{.child = Text{.text = main_->name, .style = {.weight = 700}, .maxLines = 1}},
                   Text{.text = PriceFormatter::format(main_->price)}};
        column.push_back(Box{.padding = EdgeInsets{16, 8, 16, 0}, .child = Row{.gap = 8, .children = std::move(line)}});
        // Changing or removing the main is offered just for a new meal. For an existing one the
        // main stays as opened, since save() writes the sides under the id of main_.
        if (isNew) column.push_back(Box{.padding = EdgeInsets{16, 0, 16, 0}, .child = mainActions()});
      }
      column.push_back(Expanded{.child = std::move(pickerArea)});
      body = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)};
    }
    Nodes bar;
    if (error_) bar.push_back(Text{.key = "main-error", .text = *error_, .style = {.color = context.theme().colors.error}});
    // Zero sides block a new meal but not an existing one: beef opened with rice and then unticked
    // can be saved, which is how a main loses its sides. There is no test of main_ here because
    // choosingMain_ is false only while a main is set.
    const bool canSave = !saving_ && !choosingMain_ && !(isNew && sides_.empty());
    bar.push_back(Row{.gap = 8, .mainAxisAlignment = MainAxisAlignment::end,
                      .children = {Button{.key = "main-review", .label = "Included sides (" + std::to_string(sides_.size()) + ")",
                                          .variant = ButtonVariant::outlined,
                                          .onPressed = [this] { spawnFor(*this, reviewSides(), "reviewing sides"); },
                                          .enabled = !saving_ && !sides_.empty()},
                                   Button{.key = "main-save", .label = saving_ ? "Saving\u2026" : "Save meal", .icon = "check",
                                          .onPressed = [this] { spawnFor(*this, save(), "saving a main's sides"); }, .enabled = canSave}}});
    return Box{.color = context.theme().colors.background,
               .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                               .children = {AppBar{.title = isNew ? "New main & sides" : "Edit main & sides",
                                                   .leading = IconButton{.key = "main-back", .icon = "arrow_back",
                                                                         .onPressed = [this] { closePopup(this->context()); },
                                                                         .enabled = !saving_, .tooltip = "Back"}},
                                            Expanded{.child = std::move(body)},
                                            Box{.padding = EdgeInsets::all(12), .color = context.theme().colors.surface,
                                                .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                .mainAxisSize = MainAxisSize::min, .children = std::move(bar)}}}}};
  }

 private:
  // Compares ids, so a side stays ticked when a later search returns the same dish as a new
  // object.
  bool isSide(std::int64_t id) const {
    return std::any_of(sides_.begin(), sides_.end(), [id](const MainSide& side) { return side.id == id; });
  }

  // The order of the tests matters: while loading or after a failure, dishes_ still holds the
  // previous answer, which must not be offered as the result of the current query.
  Node dishList(Color muted) {
    if (loading_) return Center{.child = CircularProgress{.key = "main-dishes-loading"}};
    if (loadError_) {
      // Retrying runs the search again with the current query_, so the typed text is kept.
      return Align{.alignment = alignment::topCenter,
                   .child = Button{.key = "main-retry", .label = "Retry: " + *loadError_, .variant = ButtonVariant::text,
                                   .onPressed = [this] { spawnFor(*this, loadDishes(), "searching dishes for a main"); }}};
    }
    if (dishes_.empty()) return Center{.child = Text{.text = "No matching sellable dishes.", .style = {.color = muted}}};
    Nodes rows;
    for (const IngredientOption& dish : dishes_) {
      const std::string id = std::to_string(dish.id);
      if (choosingMain_) {
        // The dish is captured by value because a finished search replaces dishes_, and a
        // reference into it would dangle by the time of the tap.
        rows.push_back(Tappable{.key = Key("main-dish-" + id), .onTap = [this, dish] { if (!saving_) choose(dish); },
                                .label = dish.name, .enabled = !saving_,
                                .child = Box{.padding = EdgeInsets::symmetric(8, 10),
                                             .child = Row{.gap = 8, .children = {Expanded{.child = Text{.text = dish.name}},
                                                                                 Text{.text = PriceFormatter::format(dish.price)},
                                                                                 Icon{.name = "chevron_right", .size = 18}}}}});
        continue;
      }
      // The main can turn up in its own list of possible sides. Its row is disabled and labelled
      // instead of hidden, so a dish cannot be ticked as a side of itself.
      const bool isMain = main_ && main_->id == dish.id;
      // The tick is derived from sides_, not stored per row, so sides hidden by the current search
      // remain chosen. The checkbox's new value is ignored because choose() works out for itself
      // whether to add or remove.
      rows.push_back(Row{.key = Key("main-side-row-" + id), .gap = 8,
                         .children = {Checkbox{.key = Key("main-side-" + id), .value = isSide(dish.id),
                                               .onChanged = [this, dish](bool) { choose(dish); }, .enabled = !saving_ && !isMain,
                                               .label = dish.name},
                                      Spacer{},
                                      Text{.text = isMain ? std::string("Selected main") : PriceFormatter::format(dish.price),
                                           .style = {.size = 12, .color = muted}}}});
    }
    return Scroll{.child = Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                  .children = std::move(rows)}};
  }

  // "Change main" merely switches mode: main_ and sides_ stay until another dish is tapped, so
  // "Keep main" can go back without losing anything. Both buttons need a main, so callers show
  // this row only when main_ is set.
  Node mainActions() {
    return Row{.gap = 8, .children = {Button{.key = "main-change", .label = choosingMain_ ? "Keep main" : "Change main", .variant = ButtonVariant::text,
                                             .onPressed = [this] { setState([&] { choosingMain_ = !choosingMain_; }); }, .enabled = !saving_},
                                      Button{.key = "main-remove", .label = "Remove main", .variant = ButtonVariant::text,
                                             .onPressed = [this] { removeMain(); }, .enabled = !saving_}}};
  }

  // Shared by the wide layout's card and the review modal. Removing a side rebuilds the editor
  // through its own setState; a modal is a separate view, so it passes `changed` to be redrawn as
  // well. The card passes an empty function.
  Node includedSides(std::function<void()> changed) {
    if (sides_.empty()) return Text{.key = "main-no-sides", .text = "No included sides."};
    Nodes rows;
    for (const MainSide& side : sides_) {
      // The id is copied into the handler since the handler erases the very side it came from.
      rows.push_back(Row{.key = Key("main-included-" + std::to_string(side.id)), .gap = 8,
                         .children = {Expanded{.child = Text{.text = side.name}},
                                      IconButton{.key = Key("main-included-remove-" + std::to_string(side.id)), .icon = "close",
                                                 .onPressed = [this, id = side.id, changed] {
                                                   setState([&] {
                                                     std::erase_if(sides_, [id](const MainSide& s) { return s.id == id; });
                                                     // An earlier failure message spoke of the previous
                                                     // selection, so any change to the sides drops it.
                                                     error_.reset();
                                                   });
                                                   // Runs after the erase, so the modal redraws from
                                                   // the shortened list.
                                                   if (changed) changed();
                                                 },
                                                 .enabled = !saving_, .tooltip = "Remove " + side.name}}});
    }
    return Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
  }

  // Takes the same optional `changed` as includedSides. Emptying the sides writes nothing by
  // itself: an existing meal can then be saved without sides, while a new one has its save button
  // disabled until a side is ticked.
  Node removeAllButton(std::function<void()> changed, ButtonVariant variant) {
    return Button{.key = "main-clear-sides", .label = "Remove all sides", .variant = variant,
                  .onPressed = [this, changed] {
                    setState([&] {
                      sides_.clear();
                      error_.reset();
                    });
                    if (changed) changed();
                  },
                  .enabled = !saving_};
  }

  // Before a main is chosen the card is just its title and prompt, even if sides remain from a
  // main that was removed.
  Node mainCard() {
    Nodes content;
    if (main_) {
      if (!props().main) content.push_back(mainActions());
      content.push_back(includedSides({}));
      if (!sides_.empty()) content.push_back(removeAllButton({}, ButtonVariant::text));
    }
    return TavrinSectionCard{.key = "main-card", .child = content.empty() ? Node{}
                                                          : Node{Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                        .mainAxisSize = MainAxisSize::min, .children = std::move(content)}},
                             .title = main_ ? main_->name : "Choose a main first",
                             .subtitle = main_ ? PriceFormatter::format(main_->price) + " per meal" : "Then select all the sides that come with it.",
                             .look = CardLook::module};
  }

  void searchChanged(const std::string& text) {
    setState([&] { query_ = trimText(text); });
    // Retires any search still in flight at once instead of after the delay. If request 4 is
    // running, a keystroke makes the counter 5, so answer 4 is dropped on arrival; the delayed
    // search then runs as request 6.
    ++requests_;
    delay_.cancel();
    delay_.call([this] { spawnFor(*this, loadDishes(), "searching dishes for a main"); });
  }

  // Clearing skips the delay. The pending timer is cancelled so that it does not repeat the
  // search, and query_ is emptied before loadDishes() starts because that is where it takes its
  // text from.
  void clearSearch() {
    search_.clear();
    delay_.cancel();
    setState([&] { query_.clear(); });
    spawnFor(*this, loadDishes(), "searching dishes for a main");
  }

  // Each call takes a number from requests_, and its answer counts only if no later number was
  // given out meanwhile. Answers arriving out of order therefore cannot replace the list for newer
  // text.
  async::Task<void> loadDishes() {
    const int request = ++requests_;
    setState([&] {
      loading_ = true;
      loadError_.reset();
    });
    // Taken before the wait, while the editor certainly exists, so that the code after it can tell
    // whether the editor has gone.
    const auto alive = lifetime();
    auto repository = read(productionRepositoryProvider);
    // A copy, because typing during the wait changes query_.
    const std::string query = query_;
    std::vector<IngredientOption> found;
    std::optional<std::string> failure;
    try {
      found = co_await repository->ingredientOptions(true, query, true);
    } catch (const std::exception& error) {
      // The failure is kept for later rather than shown here, so that it passes the same test as a
      // result: an outdated search must not put up its error either.
      failure = cleanErrorMessage(error);
    }
    // The lifetime is tested first, since requests_ is a member and may not be read once the
    // editor is gone. An outdated call leaves loading_ alone: the newer search turns it off when
    // it finishes.
    if (!alive || request != requests_) co_return;
    setState([&] {
      if (failure) {
        // dishes_ is left as it was; the error hides it until a search succeeds.
        loadError_ = failure;
      } else {
        dishes_.clear();
        for (IngredientOption& option : found) {
          // Dishes that are not sellable are dropped here, which is why an answer with rows in it
          // can still end in "No matching sellable dishes."
          if (option.isSellable) dishes_.push_back(std::move(option));
        }
      }
      loading_ = false;
    });
  }

  // One handler for both modes. When choosing, the dish becomes the main and the mode moves on to
  // sides; otherwise the dish is toggled, so a second tap undoes the first and no id is added
  // twice.
  void choose(const IngredientOption& dish) {
    // Remembered up front because the update below switches choosingMain_ off.
    const bool wasChoosing = choosingMain_;
    setState([&] {
      error_.reset();
      if (choosingMain_) {
        main_ = MainSide{.id = dish.id, .name = dish.name, .price = dish.price};
        // A side promoted to main leaves the sides. Beef with rice and chips, changed to rice,
        // becomes rice with chips.
        std::erase_if(sides_, [&](const MainSide& side) { return side.id == dish.id; });
        choosingMain_ = false;
      } else if (isSide(dish.id)) {
        std::erase_if(sides_, [&](const MainSide& side) { return side.id == dish.id; });
      } else {
        sides_.push_back({.id = dish.id, .name = dish.name, .price = dish.price});
      }
    });
    // The text that found the main would hide most sides: after searching "beef", the list must
    // open up again. While ticking sides the search stays, so several can be picked from one
    // result.
    if (wasChoosing && !query_.empty()) clearSearch();
  }

  // Returns to choosing with a fresh, unfiltered list. The sides are kept on purpose of the flow:
  // they apply to whichever main is picked next, less that dish itself.
  void removeMain() {
    delay_.cancel();
    search_.clear();
    setState([&] {
      main_.reset();
      choosingMain_ = true;
      query_.clear();
      error_.reset();
    });
    spawnFor(*this, loadDishes(), "searching dishes for a main");
  }

  // The modal edits sides_ directly, so there is nothing to confirm and its result is ignored.
  async::Task<void> reviewSides() {
    context().engine().focus().clear();
    Node review = view<ReviewSides>(ReviewSidesProps{.editor = this});
    const std::string subtitle = main_ ? main_->name : "";
    co_await showModuleModal<bool>(context(), "Included sides", subtitle, "set_meal", std::move(review));
  }

  async::Task<void> save() {
    // Stops a second press from sending the same save while the first is under way.
    if (saving_) co_return;
    // These two checks repeat the conditions of the save button, so that save() holds its own
    // rules and explains itself whatever calls it.
    if (!main_) {
      setState([&] { error_ = "Choose the main meal."; });
      co_return;
    }
    if (sides_.empty() && !props().main) {
      setState([&] { error_ = "Add what can go with it."; });
      co_return;
    }
    auto repository = read(productionRepositoryProvider);
    // The main and sides are copied so that the ids sent and the message shown describe the same
    // selection, even though the message appears after the wait.
    const MainSide main = *main_;
    const std::vector<MainSide> sides = sides_;
    std::vector<std::int64_t> ids;
    for (const MainSide& side : sides) ids.push_back(side.id);
    // Captures values rather than the editor, so the write does not depend on the editor still
    // being there. The closure must outlive the task it returns, as the coroutine reads its
    // captures; saveSettled keeps it in its own frame for that time.
    auto write = [repository, id = main.id, ids]() -> async::Task<void> { co_await repository->saveMainSides(id, ids); };
    // Run by saveSettled after a success, or after a failure that leaves the page stale, and only
    // while the editor exists, which is why capturing this is enough.
    auto reread = [this] {
      invalidate(mainsProvider);
      invalidate(productsProvider);
    };
    // One side is named, more are counted: beef with rice gives "Beef now includes Rice.", while
    // several give a number of sides. The last form can be reached just for an existing meal, as a
    // new one without sides returned above.
    std::string message = sides.size() == 1  ? main.name + " now includes " + sides.front().name + "."
                          : sides.size() > 1 ? main.name + " now includes " + countText(sides.size(), "side") + "."
                                             : main.name + " no longer comes with a side.";
    co_await saveThrough(std::move(write), std::move(reread), std::move(message));
  }

 public:
  // The review modal's content, drawn by the editor so that both show the same sides.
  struct ReviewSidesProps {
    // Equality compares the pointer alone, so props stay equal when the editor's sides change. The
    // modal therefore needs an explicit redraw after each change.
    MainEditor* editor = nullptr;
    bool operator==(const ReviewSidesProps&) const = default;
  };
  class ReviewSides final : public StatefulViewOf<ReviewSidesProps> {
   public:
    Node build(BuildContext&) override {
      MainEditor& editor = *props().editor;
      // Refreshes the modal itself; the handlers built by the editor have already updated the
      // editor behind it.
      auto redraw = [this] { setState(); };
      Nodes content{editor.includedSides(redraw)};
      if (!editor.sides_.empty()) content.push_back(editor.removeAllButton(redraw, ButtonVariant::outlined));
      return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = std::move(content)};
    }
  };

 private:
  TextController search_;
  async::Debouncer delay_{kMainSearchDelay};
  std::optional<MainSide> main_;
  // In the order they were ticked, which is also the order their ids are sent in.
  std::vector<MainSide> sides_;
  std::vector<IngredientOption> dishes_;
  // Number of the latest search; raised by each load and by each keystroke.
  int requests_ = 0;
  bool loading_ = true;
  // Trimmed copy of the search text, and the text that is sent.
  std::string query_;
  std::optional<std::string> loadError_;
  // False only while main_ is set: choosing a main clears it and removing the main sets it again.
  bool choosingMain_ = true;
};

}  // namespace

bool mainMatches(const MainMeal& main, std::string_view search) {
  const std::string needle = lowerText(trimText(search));
  // Blank text, spaces included, matches every main, so an untouched search field filters nothing.
  if (needle.empty()) return true;
  if (lowerText(main.name).find(needle) != std::string::npos) return true;
  // A hit on one side is enough, and part of a word will do: " RIC " becomes "ric" and finds beef
  // served with Rice.
  return std::any_of(main.sides.begin(), main.sides.end(),
                     [&](const MainSide& side) { return lowerText(side.name).find(needle) != std::string::npos; });
}

async::Task<void> openMainEditor(BuildContext& context, std::optional<MainMeal> main) {
  Node content = withOpenerProviders(context, view<MainEditor>(MainEditorProps{.main = std::move(main), .snacks = windowSnackBars(context)},
                                                               Key("main-editor")));
  // With no margin or rounding, full height and a width limit beyond real screens, the dialog
  // covers the window and reads as a page.
  DialogOptions options{.minWidth = 0, .maxWidth = 100000, .heightFactor = 1.0, .margin = 0, .radius = 0};
  // The builder holds its own copy of the content, since it may run after this statement has
  // passed. The host lets snack bars appear inside the dialog.
  OverlayBuilder builder = [content](BuildContext&) -> Node { return SnackBarHost{.child = content}; };
  // The result is dropped because the save itself invalidates the lists it changed.
  co_await showDialog<bool>(context, options, std::move(builder));
}

// Watches mainsProvider, so a save in the editor, which invalidates it, redraws this tab without
// any message between the two.
Node MainsTab::build(BuildContext& context) {
  const auto& mains = watch(mainsProvider);
  const Color muted = moduleMutedColor(context.theme().isDark());
  const double side = modulePageSidePadding(context);
  Nodes items{Text{.text = "A side ordered with its main takes the main's price: beef with rice is the price of the beef. A side ordered alone "
                           "keeps its own price.",
                   .style = {.size = 12, .color = muted}}};
  const std::vector<MainMeal>* list = mains.valueOrNull();
  // The search field appears only when there are mains to search, not over an error, a skeleton or
  // the empty state.
  if (list && !mains.hasError() && !list->empty()) {
    items.push_back(TextField{.key = "mains-search", .controller = &search_, .hint = "Find a main or a side",
                              .suffix = search_.text().empty() ? Node{}
                                                               : Node{IconButton{.key = "mains-search-clear", .icon = "close",
                                                                                 .onPressed = [this] { search_.clear(); setState(); },
                                                                                 .tooltip = "Clear"}},
                              .prefixIcon = "search",
                              .onChanged = [this](const std::string&) { setState(); }});
  }
  // The error is tested before the value, so a failed reload shows the retry even if an earlier
  // list is still held.
  if (mains.hasError()) {
    items.push_back(ErrorRetry{.key = "mains-error", .what = "the mains", .failure = mains.error(),
                               .onRetry = [this] { invalidate(mainsProvider); }});
  } else if (!list) {
    items.push_back(ModuleSkeletonList{.count = 3});
  } else if (list->empty()) {
    items.push_back(EmptyStateWidget{.key = "mains-empty", .icon = "set_meal", .title = "No mains with sides yet",
                                     .message = "Choose a main - beef, chicken, fish - and what can go with it: rice, nsima, chips.",
                                     .actionLabel = "Set a main's sides",
                                     .onAction = [this] { spawnFor(*this, openMainEditor(this->context()), "a main's sides"); }});
  } else {
    int shown = 0;
    for (const MainMeal& main : *list) {
      // Filters the loaded list on each rebuild, with no request; that is why the field's
      // onChanged needs nothing more than setState().
      if (!mainMatches(main, search_.text())) continue;
      ++shown;
      Nodes chips;
      for (const MainSide& s : main.sides) chips.push_back(StatusChip{.label = s.name, .color = tones::kGreen});
      // The handler captures a copy of the main, as a reload can replace the provider's list while
      // the card is on screen.
      items.push_back(Tappable{
          .key = Key("main-card-" + std::to_string(main.id)),
          .onTap = [this, main] { spawnFor(*this, openMainEditor(this->context(), main), "a main's sides"); },
          .label = main.name,
          .child = TavrinSectionCard{.child = Row{.gap = 8, .children = {Icon{.name = "set_meal", .size = 20},
                                                  Expanded{.child = Wrap{.spacing = 6, .runSpacing = 6, .children = std::move(chips)}},
                                                  Icon{.name = "chevron_right", .size = 18}}},
                                     .title = main.name + "  ·  " + PriceFormatter::format(main.price), .look = CardLook::module}});
    }
    // Tells a search without hits from a restaurant without mains, which has its own empty state
    // above.
    if (shown == 0) {
      items.push_back(Center{.child = Text{.key = "mains-no-match",
                                           .text = "No main or side matches \"" + trimText(search_.text()) + "\".",
                                           .style = {.color = muted}}});
    }
  }
  return WorkspaceRefreshIndicator{
      .onRefresh = props().onRefresh,
      .child = Scroll{.child = Box{.padding = EdgeInsets{side, 12, side, 120},
                                   .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                   .mainAxisSize = MainAxisSize::min, .children = std::move(items)}}}};
}
