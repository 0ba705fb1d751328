/*
 * Shows the price lists of the product catalogue and lets managers edit, apply and adjust their
 * entries. Data flows one way: `_loadPriceLists` settles `selected_`, `_loadItems` fetches one
 * page of its entries into `items_`, and `drafts_` holds the editable text that the table or the
 * cards show for these rows. Keystrokes go to the drafts and reach the margin figures and the
 * bottom bar through listeners, so the page itself rarely rebuilds. Every write goes out under a
 * key that is settled by its outcome, and most set `busy_` until the following re-read is done.
 * Each coroutine takes a lifetime token first and tests it after a wait before it touches the
 * screen again.
 */
#include "screens/products/product_price_lists_screen.hpp"

#include <algorithm>

#include "async/combinators.hpp"

#include <fmt/format.h>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/components/table_card.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "providers/product_providers.hpp"
#include "screens/shared/caught_failure.hpp"
#include "screens/shared/editing_widgets.hpp"
#include "screens/shared/number_entry.hpp"
#include "screens/products/price_list_dialogs.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/animation.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

using json = nlohmann::json;
using namespace ui;

namespace {

const ScreenRegistration<ProductPriceListsScreen> kProductPriceListsScreen{ScreenModule::productLists};

using tones::kRed;
using tones::kGreen;
using tones::kAmber;
using tones::kBlue;

// Gives the id part of the widget keys: entry 42 gives "42", and an entry without an id gives "0".
// `_editField` uses the same 0 when it looks an entry up among the marked ids.
std::string productPriceListsScreenIdText(const ProductPriceListItem& item) { return std::to_string(item.id.value_or(0)); }

// The numbering 0 cost, 1 selling, 2 wholesale is shared with `kNames` in `_editField` and
// `labels` in `_buildCard`. All three must change together, or a field would edit one price under
// the label of another. Any number other than 0 and 1 gives the wholesale editor.
ui::TextController& editorOf(PriceEditDraft& draft, int which) {
  return which == 0 ? draft.cost : which == 1 ? draft.selling : draft.wholesale;
}

// The switch has no default, so a compiler that checks enum switches can point out a tone added
// later. The primary tone leaves the switch and shares the final return with any value that has no
// case.
Color sourceColor(const Theme& theme, PriceSourceTone tone) {
  switch (tone) {
    case PriceSourceTone::amber: return kAmber;
    case PriceSourceTone::green: return kGreen;
    case PriceSourceTone::blue: return kBlue;
    case PriceSourceTone::outline: return theme.colors.outline;
    case PriceSourceTone::primary: break;
  }
  return theme.colors.primary;
}

// Label and tint come from one look, so the text is drawn in the full colour over the same colour
// at 12 percent. The radius of 999 is far beyond half the height of the pill, which makes its ends
// fully round.
Node sourcePill(const Theme& theme, const std::string& source) {
  const PriceSourceLook look = priceSourceLook(source);
  const Color color = sourceColor(theme, look.tone);
  return Box{.padding = EdgeInsets::symmetric(8, 3),
             .color = color.withOpacity(0.12),
             .radius = BorderRadius::all(999),
             .child = Text{.text = look.label, .style = {.size = 11, .weight = 700, .color = color}, .maxLines = 1}};
}

// A missing amount shows a dash while an amount of 0 is formatted as money, so "no price" and
// "free" stay apart. Plain doubles can be passed as well, since they convert to a filled optional.
Node moneyCell(std::optional<double> amount) {
  return Text{.text = amount ? PriceFormatter::format(*amount) : std::string("\u2014"),
              .style = {.tabularFigures = true},
              .maxLines = 1,
              .align = TextAlign::end};
}

// ---- pieces that follow the typing on their own ----

// One price editor of a draft; it rebuilds itself (and only itself) as it is typed in.
struct EditFieldProps {
  // Shared ownership: the editors of this draft are bound to a text field that may still be on the
  // screen after the page has dropped the draft from `drafts_`. Must not be null, because `build`
  // dereferences it without a check.
  std::shared_ptr<PriceEditDraft> draft;
  int which = 0;
  bool enabled = true;
  bool marked = false;  // the last save was refused over this draft
  std::function<void()> onChanged;
  double width = 118;
};

// Takes its text straight from the draft's controller, so nothing has to be copied back when a
// save starts. The page hears of typing through `onChanged`, and this field rebuilds itself just
// when its error text could change.
class PriceEditField final : public StatefulViewOf<EditFieldProps> {
 public:
  Node build(BuildContext&) override {
    const auto& p = props();
    TextController& editor = editorOf(*p.draft, p.which);
    // Two conditions, because `marked` covers the whole entry while the error belongs to one
    // editor. If the selling text of an entry is bad and its cost is fine, a refused save marks
    // both fields, but "Not a number" appears under selling alone.
    const bool bad = p.marked && p.draft->marksBadText(editor);
    return SizedBox{.width = p.width,
                    .child = TextField{.controller = &editor,
                                       .error = bad ? std::string("Not a number") : std::string(),
                                       .enabled = p.enabled,
                                       .filters = {numberEntryFilter()},
                                       .style = {.tabularFigures = true},
                                       .onChanged = [this](const std::string&) {
                                         // The callback is copied out before `setState`, so the
                                         // call below does not depend on the props still being the
                                         // same ones after a rebuild has been requested.
                                         const auto changed = props().onChanged;
                                         // An unmarked field shows no error whatever its text is,
                                         // so it needs no rebuild while typing. In a marked one
                                         // the error has to go as soon as the text becomes a
                                         // number, and to return if it stops being one.
                                         if (props().marked) setState();
                                         if (changed) changed();
                                       }}};
  }
};

// The margin, or the gross profit, of an entry as its draft stands; it listens to the draft's editors.
struct DraftFigureProps {
  std::shared_ptr<PriceEditDraft> draft;  // none: the stored prices
  ProductPriceListItem item;
  bool grossProfit = false;
};

// Subscribes to the cost and selling editors of its draft and works the figure out again on each
// change, so a row's margin follows the typing without a rebuild of the row. Every subscription
// made in `listen` has to be taken back by `unlisten`, as the listeners capture `this`.
class DraftFigure final : public StatefulViewOf<DraftFigureProps> {
 public:
  Node build(BuildContext&) override {
    const auto& p = props();
    if (p.grossProfit) {
      // A null draft is a valid argument: the figure then comes from the stored prices of the
      // item. The result may be empty, in which case the dash is shown instead of a profit of 0.
      const auto profit = draftGrossProfit(p.draft.get(), p.item);
      return Text{.text = profit ? PriceFormatter::format(*profit) : std::string("\u2014"),
                  .style = {.weight = 700, .tabularFigures = true}, .maxLines = 1};
    }
    return Text{.text = priceMarginText(draftMarginPercent(p.draft.get(), p.item)), .style = {.tabularFigures = true},
                .maxLines = 1, .align = TextAlign::end};
  }

 protected:
  void initState() override { listen(); }
  void didUpdateProps(const DraftFigureProps& old) override {
    // The same draft means that the listeners are still in the right place. Any other draft, for
    // example the new one made after a save or a discard, needs the move, or the figure would keep
    // following editors that are no longer shown.
    if (old.draft == props().draft) return;
    unlisten();
    listen();
  }
  void dispose() override { unlisten(); }

 private:
  void listen() {
    // Remembers which draft the listener ids belong to. By the time `didUpdateProps` runs,
    // `props()` already holds the new draft, so the old one could not be reached through it. The
    // shared pointer also keeps the old draft alive until its listeners are removed.
    watched_ = props().draft;
    if (!watched_) return;
    // Typing in the wholesale editor does not redraw this figure, as just these two editors are
    // listened to. A figure that came to depend on the wholesale price would need a third listener
    // here and its removal in `unlisten`.
    costListener_ = watched_->cost.addListener([this] { setState(); });
    sellingListener_ = watched_->selling.addListener([this] { setState(); });
  }
  void unlisten() {
    if (!watched_) return;
    watched_->cost.removeListener(costListener_);
    watched_->selling.removeListener(sellingListener_);
    // Resetting makes a second call return at the check above, so the ids cannot be removed twice,
    // and it gives up this view's share in the draft.
    watched_.reset();
  }
  std::shared_ptr<PriceEditDraft> watched_;
  int costListener_ = -1, sellingListener_ = -1;
};

// The bar over the bottom edge: the drafts' count with "Discard" and "Save", else the selection's with
// "Clear". It follows the drafts on its own, so a keystroke rebuilds it and not the page.
struct BottomBarProps {
  // Not owned: it points at the page's own `drafts_`, and the bar is a child of that page.
  // `build`, `initState` and `dispose` use it without a null check, so it has to be set.
  PriceDrafts* drafts = nullptr;
  std::size_t selectedCount = 0;
  bool busy = false;
  std::function<void()> onDiscard, onSave, onClear, onApply;
};

// Rebuilds when the drafts notify, which `_markDraftChanged` makes them do after each keystroke.
// The page decides whether the bar exists at all; the bar decides which of its two faces it shows.
class PriceBottomBar final : public StatefulViewOf<BottomBarProps> {
 public:
  Node build(BuildContext& context) override {
    const auto& p = props();
    const Theme& theme = context.theme();
    const int dirty = p.drafts->dirtyCount();
    Nodes children;
    // Unsaved edits win over a selection. With 3 edits and 5 ticked rows the bar reads "3 unsaved
    // edits" and offers "Save 3"; once they are saved or discarded, the same bar changes to "5
    // selected" with "Apply".
    if (dirty > 0) {
      children = {Expanded{.child = Text{.key = "price-unsaved-count",
                                         .text = fmt::format("{} unsaved edit{}", dirty, dirty == 1 ? "" : "s"),
                                         .style = {.weight = 700}, .maxLines = 1}},
                  Button{.key = "price-discard", .label = "Discard", .variant = ButtonVariant::text, .onPressed = p.onDiscard,
                         .enabled = !p.busy},
                  Button{.key = "price-save", .label = fmt::format("Save {}", dirty), .icon = "save", .onPressed = p.onSave,
                         .enabled = !p.busy, .loading = p.busy}};
    } else {
      children = {Expanded{.child = Text{.key = "price-selected-count", .text = fmt::format("{} selected", p.selectedCount),
                                         .style = {.weight = 700}, .maxLines = 1}},
                  Button{.key = "price-clear-selection", .label = "Clear", .variant = ButtonVariant::text, .onPressed = p.onClear,
                         .enabled = !p.busy},
                  Button{.key = "price-apply-selection", .label = "Apply", .icon = "checklist", .onPressed = p.onApply,
                         .enabled = !p.busy, .loading = p.busy}};
    }
    return Box{.key = "price-bottom-bar",
               .padding = EdgeInsets::symmetric(16, 10),
               .color = theme.colors.surface,
               .shadows = tavrinShadow(kitTones(theme).dark),
               .child = Row{.gap = 8, .children = std::move(children)}};
  }

 protected:
  // Listens once to the drafts given at the start, and there is no handling of a changed pointer.
  // That holds as long as the page hands over the address of the same member on every build.
  void initState() override { listener_ = props().drafts->addListener([this] { setState(); }); }
  void dispose() override { props().drafts->removeListener(listener_); }

 private:
  int listener_ = -1;
};

// "More actions": the menu's entries under the button; the chosen value goes to `onChosen`.
struct MoreMenuProps {
  std::vector<MenuEntry> entries;
  bool enabled = true;
  std::function<void(const std::string&)> onChosen;
};

// A view of its own, so that the menu can be anchored to this button's context and the wait for
// the choice is tied to the button's lifetime.
class MoreActionsButton final : public StatefulViewOf<MoreMenuProps> {
 public:
  Node build(BuildContext&) override {
    return IconButton{.key = "price-more", .icon = "more_vert", .onPressed = [this] { spawnFor(*this, open(), "price menu"); },
                      .enabled = props().enabled, .tooltip = "More actions"};
  }

 private:
  async::Task<void> open() {
    const auto alive = lifetime();
    // The callback and the entries are copied before the wait, because the page may rebuild this
    // button with other props while the menu is open. The choice is then handled by the callback
    // that belongs to the menu the user saw.
    const auto onChosen = props().onChosen;
    MenuOptions menu{.anchor = anchorOf(context()), .alignEnd = true, .entries = props().entries};
    const auto chosen = co_await showMenu(context(), menu);
    // No value means that the menu was closed without a choice. The lifetime is tested as well,
    // since the button can leave the screen while its menu is open, for instance when the lists
    // are loaded again.
    if (!alive || !chosen || !onChosen) co_return;
    onChosen(*chosen);
  }
};

// Runs the repository call of the page's decision `decision` under its key (`call(key)`), and settles the
// key by the outcome while the page is there; the failure's message, none when it went through.
template <typename Call>
async::Task<std::optional<std::string>> decisionFailureOf(DecisionKeys& keys, async::LifetimeToken alive,
                                                          std::string decision, Call call) {
  // The decision text is what makes two tries the same write. Asking twice to delete entry 42
  // gives "delete:42" both times, so the keys can recognise the second try as a repeat of the
  // first. Anything that changes the effect of the call therefore belongs in that text.
  const std::string key = keys.attempt(decision);
  auto write = [&]() -> async::Task<void> { co_await call(key); };
  // Turns the thrown error into a message and an outcome, so callers of this function test an
  // optional instead of catching. The lambda refers to locals of this coroutine, which stay in
  // place because it is awaited right here.
  const WriteFailure failure = co_await writeFailureOf(write);
  // `keys` is a reference to a member of the page, so it must not be touched once the page is
  // gone. The message is returned in any case, and the callers check their own token before they
  // use it.
  if (alive) keys.settle(decision, failure.outcome);
  co_return failure.message;
}

Node skeletonBlocks(int count, double height) {
  Nodes blocks;
  for (int i = 0; i < count; ++i) {
    blocks.push_back(Box{.height = height, .child = SkeletonListTile{}});
  }
  return Scroll{.padding = EdgeInsets::all(16),
                .child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = std::move(blocks)}};
}

// An empty state in a scroll view that always scrolls and fills the room, so that pulling down refreshes.
Node scrollableEmpty(Node child) {
  return LayoutBuilder{.builder = [child](BuildContext&, const Constraints& constraints) -> Node {
    // With a finite room of 600 the box is at least 601 high, one more than the view, which gives
    // the scroll view something to scroll even for a small child. In an unbounded room there is no
    // height to fill and the minimum is 0.
    return Scroll{.child = Box{.minHeight = std::isfinite(constraints.maxHeight) ? constraints.maxHeight + 1 : 0.0,
                               .alignment = alignment::center,
                               .child = child}};
  }};
}

}  // namespace

// ---- state ----

void ProductPriceListsScreen::initState() {
  // The load begins with a `setState`, so it is posted to the loop instead of being run inside the
  // initialisation. The screen may be closed before the loop gets to it, hence the token in the
  // capture.
  async::Loop::current().post([this, alive = lifetime()] {
    if (!alive) return;
    spawnFor(*this, _loadPriceLists(false), "price lists load");
  });
}

void ProductPriceListsScreen::dispose() {
  // A search that is still waiting for its delay must not start a load for a closed screen.
  searchDelay_.cancel();
  drafts_.clear();
}

// Watches the provider instead of reading it once, so that a change of the user brings a rebuild
// with the editing controls added or taken away.
bool ProductPriceListsScreen::_canManage() { return canManagePriceLists(watch(authProvider).user); }

void ProductPriceListsScreen::_showMessage(const std::string& text) {
  showSnackBar(context(), SnackBar{.message = text, .kind = SnackBarKind::success, .background = kGreen});
}

// Ends an action that failed: clears `busy_`, shows the message after the prefix and returns true.
// On success it returns false and leaves `busy_` set, since the callers still have lists to read
// again. Call it behind a lifetime check, as in `!alive || _failed(...)`, because it uses the
// state and the context of the screen.
bool ProductPriceListsScreen::_failed(const std::optional<std::string>& failure, const std::string& prefix) {
  if (!failure) return false;
  setState([&] { busy_ = false; });
  _showError(prefix + *failure);
  return true;
}

void ProductPriceListsScreen::_showError(const std::string& text) {
  showSnackBar(context(), SnackBar{.message = text, .kind = SnackBarKind::error, .background = kRed});
}

// Reads the lists, chooses the one to show and then loads its entries. After a failure the lists
// and the selection from before stay in place, with the error shown above them. `keepSelected` is
// passed on to `choosePriceList`; the first load gives false, every reload gives true.
async::Task<void> ProductPriceListsScreen::_loadPriceLists(bool keepSelected) {
  const auto alive = lifetime();
  setState([&] {
    loadingLists_ = true;
    error_.reset();
  });
  auto repository = read(productRepositoryProvider);
  PriceListPage page;
  std::optional<std::string> failure;
  try {
    page = co_await repository->getPriceListsPage();
  } catch (const std::exception& e) {
    failure = failureText(e);
  }
  if (!alive) co_return;
  if (failure) {
    setState([&] {
      loadingLists_ = false;
      error_ = failure;
    });
    co_return;
  }
  // Taken after the wait and not before it, so a list that the user picked while the answer was on
  // its way counts as the selected one.
  const std::optional<std::int64_t> before = selected_ ? selected_->id : std::nullopt;
  // Has to come before the assignment to `lists_`, which moves the results away. The choice is a
  // copy, so it stays valid after that move.
  std::optional<ProductPriceList> chosen = choosePriceList(page.results, before, keepSelected);
  setState([&] {
    lists_ = std::move(page.results);
    // Drafts belong to the entries of one list: another list starts without them.
    if (!chosen || chosen->id != before) {
      // If list 7 was selected and is chosen again, the unsaved edits and ticks survive the
      // reload. If 7 is gone and 9 takes its place, they are dropped, because their ids name
      // entries of list 7.
      _disposeDrafts();
      selectedIds_.clear();
    }
    // Assigned even when the id is the same, so that a changed name, purpose or default mark of
    // the list shows up.
    selected_ = chosen;
    loadingLists_ = false;
  });
  // Runs after `selected_` is set, since `_loadItems` takes the list from there. With no list
  // there is nothing to load.
  if (chosen) co_await _loadItems(true);
}

// Loads one page of entries of the selected list. `refresh` means page 1 and overtakes a load that
// is still running; without it the page in `page_` is loaded, and the call is dropped while
// another load runs.
async::Task<void> ProductPriceListsScreen::_loadItems(bool refresh) {
  const auto alive = lifetime();
  if (!selected_ || !selected_->id) {
    setState([&] { items_.clear(); });
    co_return;
  }
  if (loadingItems_ && !refresh) co_return;
  const int page = refresh ? 1 : page_;
  const int pageSize = priceEntriesPageSize(filters_.showAllRows, context().metrics().size.width);
  // Each load gets a number, and just the latest may write its answer. If a search for "su" starts
  // load 5 and "sug" starts load 6, the answer to 5 is thrown away even when it arrives last, so
  // the rows match the text in the search field.
  const int mine = ++itemsGeneration_;
  // List, filters and search text are copied before the wait. The user can change any of them
  // meanwhile, and the request must be made of values that belong together.
  const std::int64_t listId = *selected_->id;
  const PriceFilterOptions filters = filters_;
  const std::string search = search_.text();
  setState([&] {
    loadingItems_ = true;
    page_ = page;
    pageSize_ = pageSize;
    error_.reset();
  });
  auto repository = read(productRepositoryProvider);
  PriceListItemPage answer;
  std::optional<std::string> failure;
  try {
    // No value puts no condition on the active flag, so the history comes along; true asks for
    // active entries alone.
    const std::optional<bool> active = filters.showHistory ? std::nullopt : std::optional<bool>(true);
    answer = co_await repository->getPriceListItemsPage(active, page, pageSize, listId, search, filters.source);
  } catch (const std::exception& e) {
    failure = failureText(e);
  }
  // An overtaken load leaves without clearing `loadingItems_`, because the flag now belongs to the
  // newer load, which clears it when its own answer or failure comes.
  if (!alive || mine != itemsGeneration_) co_return;
  if (failure) {
    setState([&] {
      loadingItems_ = false;
      error_ = failure;
    });
    co_return;
  }
  // The drafts must exist before the rows are shown: a cell looks its draft up while it is built,
  // and without one it falls back to plain text that cannot be edited. It also has to read the
  // results before they are moved into `items_`.
  drafts_.ensure(answer.results);
  afterFrame([this] { drafts_.releaseRetired(); });
  setState([&] {
    items_ = std::move(answer.results);
    // Page and page count are held at 1 or more, so an answer that gives 0 pages for an empty list
    // still leaves the pager with page 1 of 1.
    page_ = static_cast<int>(std::max<std::int64_t>(1, answer.page));
    pageCount_ = static_cast<int>(std::max<std::int64_t>(1, answer.totalPages));
    totalCount_ = answer.count;
    loadingItems_ = false;
  });
}

async::Task<void> ProductPriceListsScreen::_refreshAll() {
  const auto alive = lifetime();
  co_await _loadPriceLists(true);
  if (!alive) co_return;
  co_await _loadItems(true);
}

void ProductPriceListsScreen::_onSearchChanged() {
  // The wait spares a request for each letter. The text is not captured here: `_loadItems` reads
  // the field when it starts, so it sends what stands there at that moment.
  searchDelay_.call([this, alive = lifetime()] {
    if (!alive) return;
    // The ticks go because a new search can hide the ticked rows, and a later "Apply" would then
    // work on entries the user no longer sees. The load that follows rebuilds the page, so no
    // `setState` is needed here.
    selectedIds_.clear();
    spawnFor(*this, _loadItems(true), "price entries search");
  });
}

void ProductPriceListsScreen::_selectPriceList(const ProductPriceList& list) {
  // Picking the list that is already shown changes nothing, so the unsaved edits in it are kept.
  if (selected_ && list.id == selected_->id) return;
  setState([&] {
    selected_ = list;
    page_ = 1;
    // The rows are emptied at once, so that entries of the old list do not stand under the name of
    // the new one while it loads. An answer for the old list that is still on its way is dropped
    // by the generation check in `_loadItems`.
    items_.clear();
    selectedIds_.clear();
    _disposeDrafts();
  });
  spawnFor(*this, _loadItems(true), "price entries load");
}

void ProductPriceListsScreen::_togglePriceItemSelection(const ProductPriceListItem& item, bool on) {
  if (!item.id) return;
  const std::int64_t id = *item.id;
  setState([&] {
    // Erasing first keeps each id in the list at most once, even if the same row is switched on
    // twice. An id that is not there makes the erase do nothing.
    std::erase(selectedIds_, id);
    if (on) selectedIds_.push_back(id);
  });
}

void ProductPriceListsScreen::_setVisibleSelection(bool on) {
  // Works on the shown page and leaves ticks of other pages alone. With {1, 2} ticked and entries
  // 2 and 3 on the page, switching on gives {1, 2, 3} and switching off gives {1}.
  const auto visible = selectablePriceEntryIds(items_);
  setState([&] {
    for (const auto id : visible) {
      std::erase(selectedIds_, id);
      if (on) selectedIds_.push_back(id);
    }
  });
}

// Forgets every draft together with what was derived from them: the marks of refused fields and
// the remembered dirty state. It does not rebuild the page by itself, so call it inside a
// `setState`, as all callers here do.
void ProductPriceListsScreen::_disposeDrafts() {
  drafts_.clear();
  badIds_.clear();
  hadDirtyDrafts_ = false;
  // The fields that showed the dropped drafts let go of them in the next frame.
  afterFrame([this] { drafts_.releaseRetired(); });
}

void ProductPriceListsScreen::_discardDraftEdits() {
  setState([&] {
    _disposeDrafts();
    // New drafts are made at once from the loaded entries. Without them the price cells would turn
    // into plain text until the next load.
    drafts_.ensure(items_);
  });
}

// Only the typed field, its row's margin and the bottom bar follow a keystroke; the page rebuilds when
// the bar comes or goes.
void ProductPriceListsScreen::_markDraftChanged() {
  // Counts the drafts that differ from their stored prices, so typing the old price back can bring
  // it down to 0 again and make the bar go.
  const bool dirty = drafts_.dirtyCount() > 0;
  // The page rebuilds on the step from no edits to some and back, not on each key. Typing "125"
  // into a clean field costs one page rebuild, at the "1".
  if (dirty != hadDirtyDrafts_) {
    hadDirtyDrafts_ = dirty;
    setState();
  }
  // Makes the bottom bar count again. Comes for every keystroke, as the count can change from 1 to
  // 2 without the step above being crossed.
  drafts_.notify();
}

// Sends the edited prices of the given entries, or of all when `onlyIds` is empty, as one bulk
// write. True means that nothing is left unsaved in that set, which includes having had nothing to
// save; false means that the caller must not go on. `silent` holds back the success messages,
// while errors are shown in any case.
async::Task<bool> ProductPriceListsScreen::_saveEditedPrices(std::optional<std::set<std::int64_t>> onlyIds, bool silent) {
  const auto alive = lifetime();
  if (!selected_ || !selected_->id) co_return false;
  // A save is refused while another action runs. Callers that save as their first step therefore
  // have to set `busy_` after this call and not before it.
  if (busy_) co_return false;
  std::set<std::int64_t> bad;
  for (const auto id : drafts_.badIds()) {
    // Bad text in an entry outside `onlyIds` does not stop the save of the others.
    if (!onlyIds || onlyIds->count(id)) bad.insert(id);
  }
  if (!bad.empty()) {
    // The set replaces the one of the last refusal, so fields that have been corrected since lose
    // their mark. Nothing is sent while one entry is bad: the save is all or nothing.
    setState([&] { badIds_ = bad; });
    _showError(bad.size() == 1 ? "An edited price is not a number. Correct the marked field and save again."
                               : "Some edited prices are not numbers. Correct the marked fields and save again.");
    co_return false;
  }
  const json payloads = drafts_.payloads(onlyIds);
  // Returns true although no request was made, so that a bulk action whose drafts hold no changes
  // can carry on.
  if (payloads.empty()) {
    if (!silent) _showMessage("No edited prices to save.");
    co_return true;
  }
  const std::int64_t listId = *selected_->id;
  // A retry of the same save after a failure is the same write to the server.
  const WriteKey::Attempt attempt = bulkKey_.attempt(json{{"price_list", listId}, {"updates", payloads}});
  // The result of an earlier save is not known, so this one stops with a message that says so
  // instead of sending the prices a second time.
  if (attempt.readBackFirst) {
    _showError(kEarlierPriceSaveUnknown);
    co_return false;
  }
  const std::string key = attempt.key;
  setState([&] { busy_ = true; });
  auto repository = read(productRepositoryProvider);
  json answer;
  auto write = [&]() -> async::Task<void> { answer = co_await repository->bulkUpdatePriceListItems(listId, payloads, key); };
  const WriteFailure failure = co_await writeFailureOf(write);
  if (!alive) co_return false;
  // Comes after the lifetime check, because the key is a member of the screen. The outcome tells
  // it whether the next try counts as the same write or a new one.
  bulkKey_.settle(failure.outcome);
  if (failure.message) {
    setState([&] { busy_ = false; });
    _showError("Could not save edited prices: " + *failure.message);
    co_return false;
  }
  // The stored prices are now the edited ones, so the drafts are dropped and the reload below
  // makes new ones from the server's answer. After a failure they are kept, and the user can try
  // again without typing anew.
  setState([&] { _disposeDrafts(); });
  co_await _loadItems(true);
  if (!alive) co_return false;
  if (!silent) {
    // A write taken while offline has no counts yet; it gives its own message or the fixed
    // sentence. The type is tested first, since `get<std::string>()` throws on a value that is not
    // a string.
    if (answer.value("queued", false) == true) {
      const json message = answer.value("message", json());
      _showMessage(message.is_string() && !message.get<std::string>().empty() ? message.get<std::string>()
                                                                              : "Edited prices saved offline and queued for sync.");
    } else {
      const json counted = answer.value("updated_count", json());
      // If the answer carries no count, the number of entries sent is used instead. For 4 payloads
      // and no `updated_count`, the message speaks of 4 edited prices.
      const std::int64_t count = counted.is_number() ? counted.get<std::int64_t>() : static_cast<std::int64_t>(payloads.size());
      _showMessage("Saved " + countText(static_cast<double>(count), "edited price") + ".");
    }
  }
  setState([&] { busy_ = false; });
  co_return true;
}

// ---- actions ----

void ProductPriceListsScreen::_onMenuAction(const std::string& value) {
  // The values are those given to the menu entries in `_buildAppBar`, and a value without a branch
  // does nothing. The two branches that dereference `selected_` test it again, as the selection
  // can have changed while the menu was open.
  if (value == "refresh") {
    spawnFor(*this, _refreshAll(), "price lists refresh");
  } else if (value == "seed") {
    spawnFor(*this, _seedFromCatalogue(), "price pull");
  } else if (value == "apply_list") {
    spawnFor(*this, _applyPriceList(), "price apply");
  } else if (value == "adjust_prices") {
    spawnFor(*this, _adjustPricesByPercentage(), "price adjust");
  } else if (value == "edit") {
    if (selected_) spawnFor(*this, _openPriceListForm(selected_), "price list form");
  } else if (value == "default") {
    if (selected_) spawnFor(*this, _setDefault(*selected_), "price list default");
  } else if (value == "new") {
    spawnFor(*this, _openPriceListForm(std::nullopt), "price list form");
  }
}

async::Task<void> ProductPriceListsScreen::_openFiltersSheet() {
  const auto alive = lifetime();
  const auto chosen = co_await showPriceFilters(context(), filters_);
  // Closing the sheet without a choice leaves filters, page and ticks as they are.
  if (!alive || !chosen) co_return;
  setState([&] {
    filters_ = *chosen;
    // The old page number has no meaning under other filters, and ticked rows may be hidden by
    // them, so both start anew.
    page_ = 1;
    selectedIds_.clear();
  });
  co_await _loadItems(true);
}

async::Task<void> ProductPriceListsScreen::_openPriceListPicker() {
  if (lists_.empty()) co_return;
  const auto alive = lifetime();
  const bool manage = _canManage();
  const std::optional<std::int64_t> current = selected_ ? selected_->id : std::nullopt;
  const auto pick = co_await showPriceListPicker(context(), lists_, current, manage);
  // Nothing was picked, or the screen has gone. Of the four actions, create is the one that needs
  // no list; the others do nothing when the pick carries none.
  if (!alive || !pick) co_return;
  switch (pick->action) {
    case PriceListPick::Action::select:
      if (pick->list) _selectPriceList(*pick->list);
      break;
    case PriceListPick::Action::setDefault:
      if (pick->list) co_await _setDefault(*pick->list);
      break;
    case PriceListPick::Action::edit:
      if (pick->list) co_await _openPriceListForm(pick->list);
      break;
    case PriceListPick::Action::create:
      co_await _openPriceListForm(std::nullopt);
      break;
  }
}

async::Task<void> ProductPriceListsScreen::_openPriceListForm(std::optional<ProductPriceList> existing) {
  const auto alive = lifetime();
  auto repository = read(productRepositoryProvider);
  // One key holder for the whole life of the form. If a save fails and the user presses save again
  // with the same content, `attempt` sees the earlier try and can treat it as the same write. It
  // is shared because the submit callback holds it as well.
  auto retry = std::make_shared<WriteKey>(priceSaveKey());
  auto queued = std::make_shared<bool>(false);
  // Called by the form for each try to save; the returned message is what the form gets to show,
  // and an empty one means success. It captures the token next to `this`, so that the write can
  // finish and settle its key even if the screen closes meanwhile.
  PriceFormSubmit submit = [this, alive, repository, existing, retry, queued](json payload) -> async::Task<std::optional<std::string>> {
    const WriteKey::Attempt attempt = retry->attempt(payload);
    if (attempt.readBackFirst) co_return std::string(kEarlierPriceSaveUnknown);
    if (alive) setState([&] { busy_ = true; });
    const std::string key = attempt.key;
    auto write = [&]() -> async::Task<void> {
      // The id decides between changing and creating: without one there is nothing on the server
      // to update.
      if (existing && existing->id) {
        co_await repository->updatePriceList(*existing->id, payload, key);
      } else {
        co_await repository->createPriceList(payload, key);
      }
    };
    const WriteFailure failure = co_await writeFailureOf(write);
    retry->settle(failure.outcome);
    // Taken while the server was out of reach, it waits on the device under its key.
    if (!failure.message) *queued = co_await writeWaitsOnDevice(key);
    if (alive) setState([&] { busy_ = false; });
    co_return failure.message;
  };
  const auto saved = co_await showPriceListForm(context(), existing, submit);
  // Either the screen is gone, the form was closed, or it reported that nothing was saved. In all
  // three cases the lists shown are still right and need no reload.
  if (!alive || !saved || !*saved) co_return;
  co_await _loadPriceLists(true);
  if (!alive) co_return;
  _showMessage(*queued ? "Price list saved offline and will sync when you are online" : "Price list saved.");
}

async::Task<void> ProductPriceListsScreen::_openPriceItemForm(std::optional<ProductPriceListItem> existing) {
  // An entry belongs to a list, so the form cannot open without a stored one.
  if (!selected_ || !selected_->id) co_return;
  const auto alive = lifetime();
  auto repository = read(productRepositoryProvider);
  auto purchases = read(purchasesRepositoryProvider);
  auto retry = std::make_shared<WriteKey>(priceSaveKey());
  auto queued = std::make_shared<bool>(false);
  // Unlike the form for lists, this callback does not touch the screen: it neither captures `this`
  // nor sets `busy_`. It lives from the repository and the two shared objects alone.
  PriceFormSubmit submit = [repository, existing, retry, queued](json payload) -> async::Task<std::optional<std::string>> {
    const WriteKey::Attempt attempt = retry->attempt(payload);
    if (attempt.readBackFirst) co_return std::string(kEarlierPriceSaveUnknown);
    const std::string key = attempt.key;
    auto write = [&]() -> async::Task<void> {
      if (existing && existing->id) {
        co_await repository->updatePriceListItem(*existing->id, payload, key);
      } else {
        co_await repository->createPriceListItem(payload, key);
      }
    };
    const WriteFailure failure = co_await writeFailureOf(write);
    retry->settle(failure.outcome);
    // Taken while the server was out of reach, it waits on the device under its key.
    if (!failure.message) *queued = co_await writeWaitsOnDevice(key);
    co_return failure.message;
  };
  const auto saved = co_await showPriceItemForm(context(), *selected_, existing, repository, purchases, submit);
  if (!alive || !saved || !*saved) co_return;
  co_await _loadItems(true);
  if (!alive) co_return;
  _showMessage(*queued ? "Product price saved offline and will sync when you are online" : "Product price saved.");
}

// The list is taken by value because the reload below replaces `selected_` and `lists_`. A
// reference into either would be stale by the time its name is put into the message.
async::Task<void> ProductPriceListsScreen::_setDefault(ProductPriceList list) {
  if (!list.id || busy_) co_return;
  const auto alive = lifetime();
  setState([&] { busy_ = true; });
  auto repository = read(productRepositoryProvider);
  auto call = [&](std::string key) -> async::Task<void> { co_await repository->setDefaultPriceList(*list.id, key); };
  // For list 7 the decision reads "default:7", so setting the same list again after a lost answer
  // is recognised as the same write.
  const auto failure = co_await decisionFailureOf(decisions_, alive, "default:" + std::to_string(*list.id), call);
  if (!alive || _failed(failure, "Could not set default price list: ")) co_return;
  co_await _loadPriceLists(true);
  if (!alive) co_return;
  setState([&] { busy_ = false; });
  _showMessage("\"" + list.name + "\" is now the default price list.");
}

async::Task<void> ProductPriceListsScreen::_deletePriceItem(ProductPriceListItem item) {
  if (!item.id) co_return;
  const auto alive = lifetime();
  const auto answer = co_await confirmDeletion(context(), "Delete price entry?",
                                               "Remove the price entry for \"" + item.productName + "\"?");
  // An empty answer, from a dialog that was closed, counts as a no, just like false.
  if (!alive || !answer || !*answer) co_return;
  auto repository = read(productRepositoryProvider);
  auto call = [&](std::string key) -> async::Task<void> { co_await repository->deletePriceListItem(*item.id, key); };
  const auto failure = co_await decisionFailureOf(decisions_, alive, "delete:" + std::to_string(*item.id), call);
  if (!alive || _failed(failure, "Could not delete price entry: ")) co_return;
  // The deleted entry must leave the ticks as well. Otherwise the bar would go on counting it, and
  // the next action on the selection would send its id.
  setState([&] { std::erase(selectedIds_, *item.id); });
  co_await _loadItems(true);
}

async::Task<void> ProductPriceListsScreen::_refreshProductLists() {
  // Lists nobody has opened are left alone: making one here would load it for no one.
  state::Container& container = containerOf(context());
  std::vector<async::Task<void>> rereads;
  if (container.exists(productsProvider)) rereads.push_back(container.read(productsProvider.notifier()).refresh());
  if (container.exists(posProductsProvider)) rereads.push_back(container.read(posProductsProvider.notifier()).refresh());
  // Both reads run side by side, and the wait ends when the slower one is done. With neither
  // provider in use the vector is empty and there is nothing to wait for.
  co_await async::whenAll(std::move(rereads));
}

async::Task<void> ProductPriceListsScreen::_seedFromCatalogue() {
  if (!selected_ || !selected_->id || busy_) co_return;
  const auto alive = lifetime();
  // A copy, since `selected_` can change while the question is open. The question, the write and
  // its key all speak of the same list.
  const ProductPriceList list = *selected_;
  std::string text = "This loads the current product cost, selling and wholesale prices into \"" + list.name +
                     "\" for review. After editing, save your changes, then apply them to update the live catalogue used by POS.";
  // Pulling drops the drafts: the question says so when there are unsaved edits.
  if (const int dirty = drafts_.dirtyCount(); dirty > 0) {
    text += fmt::format(" Your {} unsaved edit{} will be discarded.", dirty, dirty == 1 ? "" : "s");
  }
  std::vector<PriceQuestionAnswer> answers{{"missing", "Add missing only"}, {"refresh", "Refresh existing entries"}};
  const auto choice = co_await askPriceQuestion(context(), "Pull current product prices?", text, answers);
  if (!alive || !choice) co_return;
  setState([&] { busy_ = true; });
  auto repository = read(productRepositoryProvider);
  json answer;
  const bool overwrite = *choice == "refresh";
  auto call = [&](std::string key) -> async::Task<void> {
    answer = co_await repository->seedPriceListFromCatalogue(*list.id, overwrite, key);
  };
  // The mode is part of the decision: "seed:7:missing" and "seed:7:refresh" have different
  // effects, so one must not be taken for a repeat of the other.
  const std::string decision = "seed:" + std::to_string(*list.id) + (overwrite ? ":refresh" : ":missing");
  const auto failure = co_await decisionFailureOf(decisions_, alive, decision, call);
  if (!alive || _failed(failure, "Could not sync price list: ")) co_return;
  // `_loadPriceLists` keeps the drafts as long as the same list stays chosen, so they have to be
  // dropped here for the fields to take up the pulled prices.
  setState([&] { _disposeDrafts(); });
  co_await _loadPriceLists(true);
  if (!alive) co_return;
  co_await _loadItems(true);
  if (!alive) co_return;
  setState([&] { busy_ = false; });
  if (answer.value("queued", false) == true) {
    _showMessage(queuedMessage(answer, "Price pull queued and will run when the device is back online."));
  } else {
    _showMessage(fmt::format("Current prices pulled: {} added, {} updated, {} skipped.", answerCount(answer, "created"),
                             answerCount(answer, "updated"), answerCount(answer, "skipped")));
  }
}

// The common start of the two bulk actions: ask for the options, find the entries meant, and save
// open edits. When it returns an action, `busy_` is set, and the caller has to clear it on each
// way out. An empty result means that there is nothing to do and any message has been shown.
template <typename Options>
async::Task<std::optional<ProductPriceListsScreen::ScopedPriceAction<Options>>> ProductPriceListsScreen::_startScopedAction(
    PriceActionDialog<Options> dialog, std::string noIds) {
  if (!selected_ || !selected_->id || busy_) co_return std::nullopt;
  const auto alive = lifetime();
  ScopedPriceAction<Options> action{.list = *selected_};
  // Selection and page are copied before the dialog opens, so the counts it shows and the ids sent
  // later agree. This also matters for the save below, which reloads page 1: a user on page 3 who
  // chose the page's entries still gets those of page 3.
  const std::vector<std::int64_t> selected = selectedIds_;
  const std::vector<std::int64_t> page = pagePriceEntryIds(items_);
  std::optional<Options> options = co_await dialog(context(), action.list, selected.size(), page.size());
  if (!alive || !options) co_return std::nullopt;
  action.options = std::move(*options);
  action.ids = priceScopeIds(action.options.scope, selected, page);
  // Scope `all` needs no ids. For the other scopes an empty set has nothing to work on, so the
  // action ends here with the caller's message.
  if (action.options.scope != PriceScope::all && action.ids.empty()) {
    _showError(noIds);
    co_return std::nullopt;
  }
  // The server works on stored prices, so edits that are still in the fields have to reach it
  // first. All drafts are saved, not just those in scope, and a refused save ends the action.
  if (drafts_.dirtyCount() > 0) {
    const bool saved = co_await _saveEditedPrices(std::nullopt, true);
    if (!alive || !saved) co_return std::nullopt;
  }
  // Set after the save and not before, because `_saveEditedPrices` returns false while `busy_` is
  // on.
  setState([&] { busy_ = true; });
  co_return action;
}

async::Task<void> ProductPriceListsScreen::_applyPriceList() {
  const auto alive = lifetime();
  const std::string noIds = "No price entries selected for this action.";
  const auto action = co_await _startScopedAction<BulkApplyOptions>(&showBulkApplyDialog, noIds);
  if (!alive || !action) co_return;
  // List, options and ids are references into `action`, which lives in this coroutine until it
  // ends, so they hold across all the waits below.
  const ProductPriceList& list = action->list;
  const BulkApplyOptions* options = &action->options;
  const std::vector<std::int64_t>& ids = action->ids;
  auto repository = read(productRepositoryProvider);
  json answer;
  auto call = [&](std::string key) -> async::Task<void> {
    answer = co_await repository->applyPriceListToProducts(*list.id, options->applyCost, options->applySelling,
                                                           options->applyWholesale, ids, options->onlyCurrent, key);
  };
  // Every choice that changes the effect goes into the key's decision. Repeating the action with
  // the same ticks and ids gives the same text; one more entry or another price kind gives a new
  // one.
  const nlohmann::json choices{options->applyCost, options->applySelling, options->applyWholesale, ids, options->onlyCurrent};
  const std::string decision = "apply:" + std::to_string(*list.id) + ":" + choices.dump();
  const auto failure = co_await decisionFailureOf(decisions_, alive, decision, call);
  if (!alive || _failed(failure, "Could not apply price list: ")) co_return;
  // The ticks have been used up. After a failure they stay, so that the user can try again with
  // the same entries.
  setState([&] { selectedIds_.clear(); });
  co_await _loadPriceLists(true);
  if (!alive) co_return;
  if (answer.value("queued", false) == true) {
    co_await _loadItems(true);
    if (!alive) co_return;
    setState([&] { busy_ = false; });
    _showMessage(queuedMessage(answer, "Price application queued and will update the catalogue after sync."));
    co_return;
  }
  // Products are read again just when the server has done the work. For a queued action the
  // catalogue still holds the old prices, so that branch returns before this.
  co_await _refreshProductLists();
  if (!alive) co_return;
  setState([&] { busy_ = false; });
  _showMessage("Applied " + countText(static_cast<double>(answerCount(answer, "applied_count")), "product price") + ". " +
               std::to_string(answerCount(answer, "skipped_count")) + " skipped.");
}

async::Task<void> ProductPriceListsScreen::_adjustPricesByPercentage() {
  const auto alive = lifetime();
  const std::string noIds = "No price entries selected for this adjustment.";
  const auto action = co_await _startScopedAction<PriceAdjustmentOptions>(&showPriceAdjustmentDialog, noIds);
  if (!alive || !action) co_return;
  const ProductPriceList& list = action->list;
  const PriceAdjustmentOptions* options = &action->options;
  const std::vector<std::int64_t>& ids = action->ids;
  auto repository = read(productRepositoryProvider);
  json answer;
  std::optional<std::string> failure;
  // A change by a percentage whose answer did not come may have been made: it is not sent again, and
  // the list is read again so that it shows what the server holds.
  std::optional<std::string> unknown;
  // The adjustment is a decision of its own (its list, entries and figures): made again after a lost answer,
  // it goes under the first one's key and is not applied twice.
  auto figure = [](const std::optional<double>& value) { return value ? nlohmann::json(*value) : nlohmann::json(); };
  // Figures that were left out become null and keep their place in the array. A 5 for the cost and
  // a 5 for the selling price thus give different decisions.
  const nlohmann::json figures{options->applyImmediately, figure(options->costAdjustmentPercent), ids,
                               figure(options->markupPercent), options->preserveMarginWhenCostChanges,
                               options->reason ? nlohmann::json(*options->reason) : nlohmann::json(),
                               priceScopeWire(options->scope), figure(options->sellingAdjustmentPercent),
                               figure(options->targetMarginPercent), options->taxableOnly};
  const std::string decision = "adjust:" + std::to_string(*list.id) + ":" + figures.dump();
  // The attempt and its settling are written out here instead of using `decisionFailureOf`,
  // because a lost answer takes a path of its own: it is reported as an error, but only after the
  // lists have been read again.
  const std::string key = decisions_.attempt(decision);
  WriteOutcome outcome = WriteOutcome::recorded;
  try {
    answer = co_await repository->adjustPriceListPrices(
        *list.id, options->applyImmediately, options->costAdjustmentPercent, ids, options->markupPercent,
        options->preserveMarginWhenCostChanges, options->reason, priceScopeWire(options->scope),
        options->sellingAdjustmentPercent, options->targetMarginPercent, options->taxableOnly, key);
  } catch (const PriceAdjustmentOutcomeUnknown& e) {
    // This handler has to stand before the one for `std::exception`, which would otherwise take
    // the error first and treat it as a plain failure.
    unknown = failureText(e, FailedWork::write);
    outcome = WriteOutcome::unknown;
  } catch (const std::exception& e) {
    failure = failureText(e, FailedWork::write);
    outcome = writeOutcomeOf(std::current_exception());
  }
  if (alive) decisions_.settle(decision, outcome);
  // A lost answer leaves `failure` empty, so it passes this check and goes on to the reload.
  if (!alive || _failed(failure, "Could not adjust prices: ")) co_return;
  setState([&] {
    selectedIds_.clear();
    // Open edits were saved before the adjustment, so these drafts hold the prices from before it.
    // They have to go, or the fields would still show the old figures beside the adjusted entries.
    _disposeDrafts();
  });
  if (unknown) {
    // The time-out counted the server as gone; the prices are worth reading only from the server itself.
    co_await ConnectivityService::instance().checkConnection();
    if (!alive) co_return;
  }
  co_await _loadPriceLists(true);
  if (!alive) co_return;
  co_await _loadItems(true);
  if (!alive) co_return;
  if (unknown) {
    setState([&] { busy_ = false; });
    _showError(*unknown);
    co_return;
  }
  if (answer.value("queued", false) == true) {
    setState([&] { busy_ = false; });
    _showMessage(queuedMessage(answer, "Price adjustment queued and will be applied after sync."));
    co_return;
  }
  // Without `applyImmediately` the adjustment changes the list alone and the products keep their
  // prices, so reading them again would bring nothing new.
  if (options->applyImmediately) {
    co_await _refreshProductLists();
    if (!alive) co_return;
  }
  setState([&] { busy_ = false; });
  _showMessage(fmt::format("Adjusted {}. {} skipped.{}", countText(static_cast<double>(answerCount(answer, "adjusted_count")), "price"),
                           answerCount(answer, "skipped_count"),
                           options->applyImmediately ? " Live catalogue updated." : " Review the entries, then apply when ready."));
}

async::Task<void> ProductPriceListsScreen::_applyPrice(ProductPriceListItem item) {
  if (!item.id || busy_) co_return;
  const auto alive = lifetime();
  std::vector<PriceQuestionAnswer> answers{{"apply", "Apply price"}};
  const std::string text = "This will update \"" + item.productName +
                           "\" in the product catalogue. Purchase orders and receipts will still keep their original "
                           "historical prices.";
  const auto choice = co_await askPriceQuestion(context(), "Apply this price?", text, answers);
  // There is one answer to choose, so any choice means yes, and its value need not be looked at.
  if (!alive || !choice) co_return;
  // The call below sends the entry's id and three flags but no prices, so the server takes what it
  // has stored. Edits in this row therefore have to be saved first.
  if (const auto draft = drafts_.find(*item.id); draft && draft->isDirty()) {
    const std::set<std::int64_t> only{*item.id};
    const bool saved = co_await _saveEditedPrices(only, true);
    if (!alive || !saved) co_return;
  }
  setState([&] { busy_ = true; });
  auto repository = read(productRepositoryProvider);
  json answer;
  const bool applySelling = item.sellingPrice.has_value() || item.recommendedSellingPrice.has_value();
  auto call = [&](std::string key) -> async::Task<void> {
    answer = co_await repository->applyPriceListItemToProduct(*item.id, item.costPrice.has_value(), applySelling,
                                                              item.wholesalePrice.has_value(), key);
  };
  const auto failure = co_await decisionFailureOf(decisions_, alive, "apply-entry:" + std::to_string(*item.id), call);
  if (!alive || _failed(failure, "Could not apply price: ")) co_return;
  if (answer.value("queued", false) == true) {
    co_await _loadItems(true);
    if (!alive) co_return;
    setState([&] { busy_ = false; });
    _showMessage(queuedMessage(answer, "Catalogue price update queued and will apply after sync."));
    co_return;
  }
  std::vector<async::Task<void>> rereads;
  rereads.push_back(_loadItems(true));
  rereads.push_back(_refreshProductLists());
  // The entries and the product lists do not depend on each other, so they are read at the same
  // time; `busy_` stays on until both are there.
  co_await async::whenAll(std::move(rereads));
  if (!alive) co_return;
  setState([&] { busy_ = false; });
  _showMessage("Product catalogue price updated.");
}

// ---- building ----

bool ProductPriceListsScreen::_showBottomBar(bool manage) const {
  // Users who may not edit get no bar, and neither does a screen without a list. Either unsaved
  // edits or ticked rows are enough to bring it up.
  return manage && selected_ && (drafts_.dirtyCount() > 0 || !selectedIds_.empty());
}

Node ProductPriceListsScreen::_buildAppBar(BuildContext& context, bool manage, bool showBottomBar) {
  const Theme& theme = context.theme();
  // The same limit of 640 as in `build`. At 640 and above "Add Price" is a button in this bar; at
  // 639 it is the floating button, so the two do not appear together.
  const bool narrow = context.metrics().size.width < 640;
  Node title;
  if (loadingLists_) {
    title = Text{.key = "price-lists-title", .text = "Price Lists", .style = theme.text.titleMedium.merge({.weight = 700}), .maxLines = 1};
  } else {
    Nodes lines{Text{.key = "price-lists-title", .text = selected_ ? selected_->name : std::string("Price Lists"),
                     .style = theme.text.titleMedium.merge({.weight = 700}), .maxLines = 1}};
    if (selected_) {
      lines.push_back(Text{.key = "price-lists-subtitle",
                           .text = priceEntryCountText(totalCount_) + " \u2022 " + priceListPurposeLabel(selected_->purpose),
                           .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .maxLines = 1});
    }
    Nodes row{Flexible{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}}};
    if (!lists_.empty()) row.push_back(Icon{.name = "unfold_more", .size = 20, .color = theme.colors.onSurfaceVariant});
    Node block = Row{.gap = 6, .mainAxisSize = MainAxisSize::min, .children = std::move(row)};
    // With no lists the title is plain text, as there is nothing to switch to and
    // `_openPriceListPicker` would return at once.
    if (lists_.empty()) {
      title = std::move(block);
    } else {
      title = Tappable{.key = "price-list-switcher", .onTap = [this] { spawnFor(*this, _openPriceListPicker(), "price list picker"); },
                       .label = "Switch price list", .child = Box{.padding = EdgeInsets::symmetric(6, 4), .child = std::move(block)}};
    }
  }
  Nodes actions;
  // The add button gives way to the bottom bar while there are edits or ticks, the same as the
  // floating one does.
  if (!narrow && manage && selected_ && !showBottomBar) {
    actions.push_back(Button{.key = "price-add", .label = "Add Price", .icon = "add",
                             .onPressed = [this] { spawnFor(*this, _openPriceItemForm(std::nullopt), "price form"); }});
  }
  if (!loadingLists_ && !lists_.empty()) {
    // The `value` strings are the ones that `_onMenuAction` compares, so a new entry needs a
    // branch there too. Refresh is open to everyone; the rest needs the right to manage, and those
    // that act on a list need one selected.
    std::vector<MenuEntry> entries{{.value = "refresh", .label = "Refresh", .icon = "refresh"}};
    if (manage && selected_) {
      entries.push_back({.divider = true});
      entries.push_back({.value = "seed", .label = "Pull current prices", .icon = "download"});
      entries.push_back({.value = "apply_list", .label = "Apply prices to catalogue", .icon = "checklist"});
      entries.push_back({.value = "adjust_prices", .label = "Adjust by percentage", .icon = "percent"});
      entries.push_back({.value = "edit", .label = "Edit this list", .icon = "edit"});
      if (!selected_->isDefault) entries.push_back({.value = "default", .label = "Set as default", .icon = "star_border"});
    }
    if (manage) {
      entries.push_back({.divider = true});
      entries.push_back({.value = "new", .label = "New price list", .icon = "add"});
    }
    actions.push_back(view<MoreActionsButton>(MoreMenuProps{
        .entries = std::move(entries), .enabled = !busy_, .onChosen = [this](const std::string& value) { _onMenuAction(value); }}));
  }
  return Box{.padding = EdgeInsets::symmetric(12, 8),
             .color = theme.colors.surface,
             .child = Row{.gap = 8,
                          .children = {Expanded{.child = Align{.alignment = alignment::centerLeft, .child = std::move(title)}},
                                       Row{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(actions)}}}};
}

Node ProductPriceListsScreen::_searchBar(BuildContext&) {
  const int active = activePriceFilterCount(filters_);
  Node filterButton = IconButton{.key = "price-filters", .icon = "tune",
                                 .onPressed = [this] { spawnFor(*this, _openFiltersSheet(), "price filters"); },
                                 .tooltip = "Filters"};
  // The badge wraps the button only when a filter is in force, so that no "0" is drawn on it.
  if (active > 0) filterButton = Badge{.key = "price-filters-badge", .count = active, .child = std::move(filterButton)};
  return Box{.padding = EdgeInsets::only(16, 12, 16, 4),
             .child = Row{.gap = 8,
                          .children = {Expanded{.child = TextField{.key = "price-search", .controller = &search_,
                                                                   .hint = "Search product or supplier...", .prefixIcon = "search",
                                                                   .onChanged = [this](const std::string&) { _onSearchChanged(); }}},
                                       std::move(filterButton)}}};
}

Node ProductPriceListsScreen::_selectionRow(BuildContext& context) {
  const auto visible = selectablePriceEntryIds(items_);
  // The test for an empty page is needed because `all_of` is true for an empty range, which would
  // offer to clear a page that has nothing to tick.
  const bool full = !visible.empty() && std::all_of(visible.begin(), visible.end(), [&](std::int64_t id) {
    return std::find(selectedIds_.begin(), selectedIds_.end(), id) != selectedIds_.end();
  });
  return Box{.padding = EdgeInsets::symmetric(16, 2),
             .child = Row{.children = {Button{.key = "price-select-page",
                                              .label = full ? "Clear page selection" : "Select all on page",
                                              .icon = full ? "remove_done" : "done_all",
                                              .variant = ButtonVariant::text,
                                              .onPressed = [this, full] { _setVisibleSelection(!full); },
                                              .enabled = !visible.empty()},
                                       Spacer{},
                                       Text{.key = "price-total", .text = priceEntryCountText(totalCount_),
                                            .style = {.size = 12, .color = context.theme().colors.onSurfaceVariant}}}}};
}

// Call it just for an entry that has a draft: the field dereferences the draft without a check.
// The table tests `hasDraft` and the card tests `draft` before they do.
Node ProductPriceListsScreen::_editField(const ProductPriceListItem& item, int which, bool manage) {
  const auto draft = item.id ? drafts_.find(*item.id) : nullptr;
  static constexpr const char* kNames[] = {"cost", "selling", "wholesale"};
  // The key joins the price kind and the entry, as in "price-selling-42", so the state of a field
  // stays with its entry when the rows around it change. Inactive entries, and users who may not
  // edit, get the same field switched off.
  return view<PriceEditField>(EditFieldProps{.draft = draft,
                                             .which = which,
                                             .enabled = manage && item.isActive,
                                             .marked = badIds_.count(item.id.value_or(0)) > 0,
                                             .onChanged = [this] { _markDraftChanged(); }},
                              Key(fmt::format("price-{}-{}", kNames[which], productPriceListsScreenIdText(item))));
}

Node ProductPriceListsScreen::_buildTable(BuildContext& context, bool manage) {
  const Theme& theme = context.theme();
  std::vector<DataColumn> columns;
  if (manage) columns.push_back({.label = "", .width = 52});
  columns.push_back({.label = "Product", .width = 170});
  columns.push_back({.label = PriceFormatter::withCurrency("Current cost"), .width = 135, .numeric = true});
  columns.push_back({.label = PriceFormatter::withCurrency("Current Sell"), .width = 135, .numeric = true});
  columns.push_back({.label = PriceFormatter::withCurrency("New cost"), .width = 130, .numeric = true});
  columns.push_back({.label = PriceFormatter::withCurrency("New sell"), .width = 130, .numeric = true});
  columns.push_back({.label = PriceFormatter::withCurrency("Wholesale"), .width = 130, .numeric = true});
  columns.push_back({.label = "Margin", .width = 76, .numeric = true});
  columns.push_back({.label = "Source", .width = 110});
  columns.push_back({.label = "Effective", .width = 96});
  if (manage) columns.push_back({.label = "Actions", .width = 120});
  // The sum is the least width of the table: 1284 with the tick and action columns, 1112 without
  // them. Both are more than the 800 from which the table is used, so in a smaller window it keeps
  // its column widths and is wider than the room.
  double width = 0;
  for (const auto& column : columns) width += column.width;
  // Shifts the numbering so that the cases below hold for both layouts. "Product" is column 1 for
  // managers and column 0 for others, and both come out as case 0.
  const int offset = manage ? 1 : 0;
  // Rows are built as they scroll into view, after this build: the cells keep their own copy of the theme.
  auto cell = [this, manage, offset, theme = theme](int row, int column) -> Node {
    const ProductPriceListItem& item = items_[static_cast<std::size_t>(row)];
    const bool selectable = manage && item.id && item.isActive;
    const bool hasDraft = item.id && drafts_.find(*item.id);
    const int c = column - offset;
    // Has to be handled before the switch, because for managers the tick column gives -1 there.
    // Inactive entries keep a box that cannot be changed, so the columns stay in line.
    if (column == 0 && manage) {
      const bool ticked = item.id && std::find(selectedIds_.begin(), selectedIds_.end(), *item.id) != selectedIds_.end();
      return Checkbox{.key = Key("price-check-" + productPriceListsScreenIdText(item)), .value = ticked,
                      .onChanged = [this, item](bool on) { _togglePriceItemSelection(item, on); }, .enabled = selectable};
    }
    switch (c) {
      case 0:
        return Column{.gap = 2, .mainAxisAlignment = MainAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                      .children = {Text{.text = item.productName, .style = {.weight = 700}, .maxLines = 1},
                                   Text{.text = item.productSku, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .maxLines = 1}}};
      case 1: return moneyCell(item.productCurrentCostPrice);
      case 2: return moneyCell(item.productCurrentSellingPrice);
      case 3: return hasDraft ? _editField(item, 0, manage) : moneyCell(item.costPrice);
      // Without a draft the recommended price stands in for a missing selling price; the dash
      // appears when both are missing.
      case 4: return hasDraft ? _editField(item, 1, manage) : moneyCell(item.sellingPrice ? item.sellingPrice : item.recommendedSellingPrice);
      case 5: return hasDraft ? _editField(item, 2, manage) : moneyCell(item.wholesalePrice);
      case 6:
        return view<DraftFigure>(DraftFigureProps{.draft = item.id ? drafts_.find(*item.id) : nullptr, .item = item},
                                 Key("price-margin-" + productPriceListsScreenIdText(item)));
      case 7: return Align{.alignment = alignment::centerLeft, .child = sourcePill(theme, priceEntryStatusSource(item))};
      case 8: return Text{.text = priceDateText(item.effectiveFrom), .maxLines = 1};
      // Reached for managers alone: without the action column the last one is 8. An entry can be
      // applied when it is active and current, while editing and deleting just need it to be
      // active.
      case 9:
        return Row{.gap = 0, .mainAxisSize = MainAxisSize::min,
                   .children = {IconButton{.key = Key("price-apply-" + productPriceListsScreenIdText(item)), .icon = "task_alt",
                                           .onPressed = [this, item] { spawnFor(*this, _applyPrice(item), "price apply one"); },
                                           .enabled = item.isActive && item.isCurrent, .tooltip = "Apply to product", .size = 36},
                                IconButton{.key = Key("price-edit-" + productPriceListsScreenIdText(item)), .icon = "edit",
                                           .onPressed = [this, item] { spawnFor(*this, _openPriceItemForm(item), "price form"); },
                                           .enabled = item.isActive, .tooltip = "Edit", .size = 36},
                                IconButton{.key = Key("price-delete-" + productPriceListsScreenIdText(item)), .icon = "delete_outline",
                                           .onPressed = [this, item] { spawnFor(*this, _deletePriceItem(item), "price delete"); },
                                           .enabled = item.isActive, .tooltip = "Delete", .size = 36}}};
      default: return Node{};
    }
  };
  return Box{.padding = EdgeInsets::only(16, 8, 16, 8),
             .child = TableCard{.child = AppDataTableScroll{.table = DataTable{.key = "price-items-table",
                                                                              .columns = std::move(columns),
                                                                              .rowCount = static_cast<int>(items_.size()),
                                                                              .cells = cell,
                                                                              .onRowTap =
                                                                                  [this, manage](int row) {
                                                                                    const auto& item = items_[static_cast<std::size_t>(row)];
                                                                                    // The tap follows the same rule as the tick box,
                                                                                    // which is switched off for these rows. Without it,
                                                                                    // a tap could select an entry that the box does not
                                                                                    // allow.
                                                                                    if (!manage || !item.id || !item.isActive) return;
                                                                                    const bool ticked = std::find(selectedIds_.begin(), selectedIds_.end(), *item.id) != selectedIds_.end();
                                                                                    _togglePriceItemSelection(item, !ticked);
                                                                                  },
                                                                              .minWidth = width,
                                                                              .rowHeight = 60},
                                                            .minTableWidth = width}}};
}

// The narrow counterpart of a table row, with the same actions under the same keys. It shows the
// gross profit as an amount where the table has the margin, and it names the supplier.
Node ProductPriceListsScreen::_buildCard(BuildContext& context, const ProductPriceListItem& item, bool manage) {
  const Theme& theme = context.theme();
  const bool selectable = manage && item.id && item.isActive;
  const auto draft = item.id ? drafts_.find(*item.id) : nullptr;
  Nodes head;
  // A card leaves the box out where the table would show a disabled one, as there is no column
  // here to keep in line.
  if (selectable) {
    const bool ticked = std::find(selectedIds_.begin(), selectedIds_.end(), *item.id) != selectedIds_.end();
    head.push_back(Checkbox{.key = Key("price-check-" + productPriceListsScreenIdText(item)), .value = ticked,
                            .onChanged = [this, item](bool on) { _togglePriceItemSelection(item, on); }});
  }
  head.push_back(Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                          .children = {Text{.text = item.productName, .style = theme.text.titleSmall.merge({.weight = 700}),
                                                            .maxLines = 2},
                                                       Text{.text = item.productSku, .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                            .maxLines = 1}}}});
  head.push_back(sourcePill(theme, priceEntryStatusSource(item)));
  // Holds the theme by reference, which is enough because it is called during this build and not
  // kept. The table's cells are called later and hold a copy.
  auto tile = [&theme](const std::string& label, Node value) -> Node {
    return SizedBox{.width = 130.0,
                    .child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                    .children = {Text{.text = label, .style = {.size = 11, .color = theme.colors.onSurfaceVariant}},
                                                 std::move(value)}}};
  };
  auto amount = [](double value) -> Node {
    return Text{.text = PriceFormatter::format(value), .style = {.weight = 700, .tabularFigures = true}, .maxLines = 1};
  };
  Nodes rows{Row{.gap = 8, .children = std::move(head)},
             Wrap{.spacing = 8, .runSpacing = 8,
                  .children = {tile("Current cost", amount(item.productCurrentCostPrice)),
                               tile("Current sell", amount(item.productCurrentSellingPrice)),
                               tile("Gross profit", view<DraftFigure>(DraftFigureProps{.draft = draft, .item = item, .grossProfit = true},
                                                                      Key("price-profit-" + productPriceListsScreenIdText(item))))}}};
  if (draft) {
    // In the order of `editorOf`: the position of the label is the number of the price passed to
    // `_editField`.
    const char* labels[] = {"New cost", "New selling price", "Wholesale price"};
    for (int which = 0; which < 3; ++which) {
      rows.push_back(Row{.gap = 8,
                         .children = {Expanded{.child = Text{.text = labels[which],
                                                             .style = {.size = 12, .weight = 700, .color = theme.colors.onSurfaceVariant}}},
                                      _editField(item, which, manage)}});
    }
  }
  rows.push_back(Text{.text = item.supplierName.empty() ? std::string("No supplier linked") : "Supplier: " + item.supplierName,
                      .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .maxLines = 1});
  if (manage) {
    rows.push_back(Wrap{.spacing = 8, .alignment = WrapAlignment::end,
                        .children = {Button{.key = Key("price-apply-" + productPriceListsScreenIdText(item)), .label = "Apply", .icon = "task_alt",
                                            .variant = ButtonVariant::outlined,
                                            .onPressed = [this, item] { spawnFor(*this, _applyPrice(item), "price apply one"); },
                                            .enabled = item.isActive && item.isCurrent},
                                     Button{.key = Key("price-edit-" + productPriceListsScreenIdText(item)), .label = "Edit", .icon = "edit",
                                            .variant = ButtonVariant::text,
                                            .onPressed = [this, item] { spawnFor(*this, _openPriceItemForm(item), "price form"); },
                                            .enabled = item.isActive},
                                     Button{.key = Key("price-delete-" + productPriceListsScreenIdText(item)), .label = "Delete", .icon = "delete_outline",
                                            .variant = ButtonVariant::text,
                                            .onPressed = [this, item] { spawnFor(*this, _deletePriceItem(item), "price delete"); },
                                            .enabled = item.isActive, .foreground = kRed}}});
  }
  return Box{.key = Key("price-card-" + productPriceListsScreenIdText(item)),
             .padding = EdgeInsets::all(14),
             .color = theme.colors.surface,
             .border = {.color = kitTones(theme).border, .width = 1},
             .radius = BorderRadius::all(14),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(rows)}};
}

Node ProductPriceListsScreen::_buildCards(BuildContext&, bool manage) {
  // Cards are built as they are needed, each from `items_` as it stands then. The extent of 260 is
  // an estimate for cards not built yet; their real height varies with the fields and buttons.
  return LazyList{.key = "price-items-cards",
                  .itemCount = static_cast<int>(items_.size()),
                  .itemBuilder = [this, manage](BuildContext& c, int index) -> Node {
                    return _buildCard(c, items_[static_cast<std::size_t>(index)], manage);
                  },
                  .estimatedExtent = 260,
                  .gap = 12,
                  .padding = EdgeInsets::all(16)};
}

Node ProductPriceListsScreen::_buildContent(BuildContext& context, bool manage) {
  const Theme& theme = context.theme();
  // The order of these checks matters. Before the first answer `lists_` is empty too, and without
  // this line the screen would invite the user to create a first list that may already exist.
  if (loadingLists_) return skeletonBlocks(6, 64);
  if (lists_.empty()) {
    Nodes children{Icon{.name = "sell", .size = 48, .color = theme.colors.primary},
                   Text{.text = "Create your first price list", .style = theme.text.titleMedium.merge({.weight = 700}),
                        .align = TextAlign::center},
                   Text{.text = "Use price lists to manage selling prices separately from purchase costs and receiving history.",
                        .style = {.color = theme.colors.onSurfaceVariant}, .align = TextAlign::center}};
    if (manage) {
      children.push_back(Button{.key = "price-list-create-first", .label = "New Price List", .icon = "add",
                                .onPressed = [this] { spawnFor(*this, _openPriceListForm(std::nullopt), "price list form"); }});
    }
    return scrollableEmpty(Box{.key = "price-lists-empty",
                               .padding = EdgeInsets::all(24),
                               .margin = EdgeInsets::all(16),
                               .maxWidth = 460,
                               .color = theme.colors.surface,
                               .border = {.color = kitTones(theme).border, .width = 1},
                               .radius = BorderRadius::all(16),
                               .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center,
                                               .mainAxisSize = MainAxisSize::min, .children = std::move(children)}});
  }
  // Comes before the check for no entries, because `_selectPriceList` empties `items_` and then
  // loads. The other way round, "No product prices yet" would flash up at each change of list.
  if (loadingItems_) return skeletonBlocks(8, 62);
  if (items_.empty()) {
    Nodes children{Icon{.name = "price_change", .size = 44, .color = theme.colors.primary},
                   Text{.text = "No product prices yet", .style = theme.text.titleMedium.merge({.weight = 700}), .align = TextAlign::center},
                   Text{.text = "Sync from catalogue, receive goods, create purchase orders, or add a price manually.",
                        .style = {.color = theme.colors.onSurfaceVariant}, .align = TextAlign::center}};
    if (manage) {
      children.push_back(Button{.key = "price-add-empty", .label = "Add Price", .icon = "add",
                                .onPressed = [this] { spawnFor(*this, _openPriceItemForm(std::nullopt), "price form"); }});
    }
    return scrollableEmpty(Box{.key = "price-items-empty", .padding = EdgeInsets::all(24), .maxWidth = 520,
                               .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center,
                                               .mainAxisSize = MainAxisSize::min, .children = std::move(children)}});
  }
  // The table and the cards show the same rows from the same drafts, so a window resized across
  // 800 keeps the unsaved edits.
  if (context.metrics().size.width >= 800) return _buildTable(context, manage);
  return _buildCards(context, manage);
}

Node ProductPriceListsScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const bool manage = _canManage();
  const bool narrow = context.metrics().size.width < 640;
  const bool bottomBar = _showBottomBar(manage);
  // Brought up to date on every build, so `_markDraftChanged` compares with what is on the screen
  // now and asks for a rebuild just when that has changed.
  hadDirtyDrafts_ = drafts_.dirtyCount() > 0;
  Nodes column{_buildAppBar(context, manage, bottomBar)};
  if (error_) {
    column.push_back(Box{.key = "price-lists-error",
                         .padding = EdgeInsets::all(12),
                         .margin = EdgeInsets::only(16, 12, 16, 0),
                         .color = kRed.withOpacity(0.10),
                         .radius = BorderRadius::all(10),
                         .child = Row{.gap = 10, .children = {Icon{.name = "error_outline", .color = kRed},
                                                              Expanded{.child = Text{.text = *error_, .style = {.color = kRed}}}}}});
  }
  if (!loadingLists_ && !lists_.empty()) column.push_back(_searchBar(context));
  // Hidden during a load, since the ids on the page are about to change.
  if (manage && !loadingItems_ && !items_.empty()) column.push_back(_selectionRow(context));
  column.push_back(Expanded{.child = WorkspaceRefreshIndicator{.onRefresh = [this]() -> async::Task<void> { return _refreshAll(); },
                                                               .child = _buildContent(context, manage)}});
  // Left out while the bottom bar is up, because both sit at the bottom edge and the button would
  // cover it.
  const bool fab = narrow && manage && selected_ && !bottomBar;
  const std::string notice = allRowsNotice(filters_.showAllRows, items_.size(), totalCount_);
  if (!notice.empty() && !loadingItems_) {
    column.push_back(Box{.padding = EdgeInsets::symmetric(16, 4),
                         .child = Text{.key = "price-all-rows-notice", .text = notice,
                                       .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}});
  }
  // Every row in one page still pages when the list holds more than that page can.
  if (!loadingLists_ && !items_.empty() && pageCount_ > 1) {
    column.push_back(TablePaginationBar{.key = "price-pager",
                                        .currentPage = page_,
                                        .pageCount = pageCount_,
                                        .totalCount = static_cast<int>(totalCount_),
                                        .pageSize = pageSize_,
                                        .isLoading = loadingItems_,
                                        .itemWord = "entries",
                                        .onPageChanged =
                                            [this](int page) {
                                              // A second tap during a load would move `page_` on
                                              // while `_loadItems(false)` drops the call, and the
                                              // pager would then name a page that is not shown.
                                              if (loadingItems_) return;
                                              // Has to be set before the load, which takes the
                                              // page to fetch from `page_` when it is not a
                                              // refresh.
                                              setState([&] { page_ = page; });
                                              spawnFor(*this, _loadItems(false), "price entries page");
                                            },
                                        .reserveFabSpace = fab});
  }
  if (bottomBar) {
    // The bar gets the address of the page's drafts and not a count, so that it can follow the
    // typing without the page. `busy_` is passed as a value and reaches the bar through the page's
    // rebuild.
    column.push_back(view<PriceBottomBar>(BottomBarProps{.drafts = &drafts_,
                                                         .selectedCount = selectedIds_.size(),
                                                         .busy = busy_,
                                                         .onDiscard = [this] { _discardDraftEdits(); },
                                                         .onSave = [this] { spawnFor(*this, _saveEditedPrices(std::nullopt, false), "price save"); },
                                                         .onClear = [this] { setState([&] { selectedIds_.clear(); }); },
                                                         .onApply = [this] { spawnFor(*this, _applyPriceList(), "price apply"); }}));
  }
  Nodes layers{Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}};
  if (fab) {
    layers.push_back(Positioned{.right = 16.0, .bottom = 16.0,
                                .child = AdaptiveFloatingActionButton{
                                    .key = "price-add-fab",
                                    .onPressed = [this] { spawnFor(*this, _openPriceItemForm(std::nullopt), "price form"); },
                                    .label = "Add Price",
                                    .backgroundColor = theme.colors.primary,
                                    .foregroundColor = theme.colors.onPrimary}});
  }
  return SnackBarHost{.child = Box{.color = kitTones(theme).canvas,
                                   .child = Stack{.fit = StackFit::expand, .children = std::move(layers)}}};
}
