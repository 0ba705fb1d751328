/*
 * Draws the category page, with a searchable flat list and a foldable tree side by side in tabs,
 * and runs the create, edit, switch and delete flows started from either. The tabs render what the
 * watched providers hold, while writes go through the products notifier, which gives an empty or
 * false answer on failure and is then asked for the reason. The form sheet only turns its fields
 * into a JSON body and passes it to a save callback made by the page, so write keys and refreshes
 * stay out of the sheet. Each of the page's coroutines takes a lifetime handle before its first
 * wait and tests it afterwards, because the page may be gone by then.
 */
#include "core/utils/screen_text.hpp"

#include "data/repositories/catalogue_lookups_repository.hpp"
#include "screens/products/category_list_screen.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/json.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "providers/product_providers.hpp"
#include "screens/products/booked_accounts_fields.hpp"
#include "screens/products/catalogue_editing_rules.hpp"
#include "screens/shared/editing_widgets.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/products/units_screen.hpp"
#include "screens/shared/save_sheet.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

using json = nlohmann::json;

namespace {

using tones::kGreen;
using tones::kRed;
using tones::kGrey;
using tones::kPrimaryBlue;
// The swatches of the form, in display order. Each text is at once the colour drawn, the value
// sent as `color` and the tail of the widget key; the first one is what a new category starts
// with.
constexpr const char* kPalette[] = {"#6366F1", "#3B82F6", "#10B981", "#F59E0B", "#EF4444",
                                    "#8B5CF6", "#EC4899", "#14B8A6", "#F97316", "#84CC16"};

const ScreenRegistration<CategoryListScreen> kCategoryList{ScreenModule::productEditing};

// The colour a category's text gives; blue when it has none or it does not read.
ui::Color colourOf(const std::optional<std::string>& text) {
  // "#3B82F6" is read as 0xFF3B82F6, so a six-digit colour comes out fully opaque.
  const auto value = categoryColourValue(text);
  if (!value) return kPrimaryBlue;
  return ui::Color::argb(*value);
}

// ---- the category form sheet ----


struct CategorySheetProps {
  // Empty for a new category. This decides the titles and whether a missing parent is sent as an
  // explicit null.
  std::optional<Category> category;
  std::vector<Category> parents;  // the candidates: the edited category and everything below it left out
  // Takes the finished body and gives back the text of a failure, or nothing when there is none to
  // show.
  SheetSave save;
};

// The form's state lives in the fields at the bottom, filled once from the props in `initState`.
// After that `build` draws from those fields, so what the user typed is not overwritten by the
// category that was passed in.
class CategoryFormSheet final : public SaveSheet<CategorySheetProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const Theme& theme = context.theme();
    const bool dark = theme.isDark();
    const bool editing = props().category.has_value();
    // "No parent" is an option of its own. Its value is a word, so it cannot collide with an id,
    // which is written in digits.
    std::vector<DropdownOption> parents{{.value = std::string(kTopLevel), .label = "None (top level)"}};
    for (const auto& parent : props().parents) {
      // Without an id there is nothing to send as `parent`, so such a candidate is not offered.
      if (!parent.id) continue;
      parents.push_back({.value = std::to_string(*parent.id), .label = parent.displayName(),
                         .searchText = parent.name + " " + parent.slug});
    }
    Nodes swatches;
    for (const char* colour : kPalette) {
      // The texts are compared exactly. A saved colour outside the palette, or one in lower case
      // such as "#3b82f6", marks no swatch but stays in `colour_` and is sent back unchanged
      // unless another is tapped.
      const bool chosen = colour_ && *colour_ == colour;
      const Color face = colourOf(std::string(colour));
      std::vector<Shadow> glow;
      if (chosen) glow.push_back(Shadow{.color = face.withOpacity(0.45), .blur = 10, .spread = 1});
      // `colour + 1` steps over the "#", giving keys like "category-colour-3B82F6". The handler
      // may keep the bare pointer because it points to a string literal, which outlives the loop
      // and the widget.
      swatches.push_back(Tappable{.key = std::string("category-colour-") + (colour + 1),
                                  .onTap = [this, colour] { setState([&] { colour_ = colour; }); },
                                  .label = colour, .radius = BorderRadius::all(18),
                                  .child = Box{.width = 34.0, .height = 34.0, .color = face,
                                               .border = Border{.color = chosen ? (dark ? Color::rgb(0xFFFFFF) : Color::rgb(0x111827))
                                                                                : Color{},
                                                                .width = chosen ? 3.0 : 0.0},
                                               .shadows = std::move(glow), .circle = true,
                                               .child = chosen ? Node(Center{.child = Icon{.name = "check", .size = 18,
                                                                                           .color = Color::rgb(0xFFFFFF)}})
                                                               : Node{}}});
    }
    Nodes fields{
        labelledField(context, "Name",
                      TextField{.key = "category-name", .controller = &name_, .hint = "e.g. Beverages", .action = TextInputAction::next},
                      true),
        labelledField(context, "Description",
                      TextField{.key = "category-description", .controller = &description_, .hint = "Optional description",
                                .multiline = true, .minLines = 2, .maxLines = 2}),
        labelledField(context, "Parent category",
                      SearchableDropdownField{.key = "category-parent", .options = parents, .value = parent_,
                                              .onChanged = [this](const std::optional<std::string>& v) {
                                                // Clearing the field and picking the top level both
                                                // end as no value. So `parent_` holds either nothing
                                                // or an id in digits, which the `std::stoll` in
                                                // `submit` relies on.
                                                setState([&] { parent_ = v && *v != kTopLevel ? v : std::nullopt; });
                                              },
                                              .hintText = "None (top level)", .searchHintText = "Search categories",
                                              .clearable = true}),
        labelledField(context, "Color", Wrap{.spacing = 10, .runSpacing = 10, .children = std::move(swatches)}),
        ExpansionPanel{.key = "category-accounts", .title = "Accounts", .subtitle = "Sales, cost of sales and stock",
                       .child = view<BookedAccountsFields>(BookedAccountsFieldsProps{
                           .accounts = accounts_,
                           .onChanged = [this](BookedAccounts next) {
                             setState([&] {
                               accounts_ = next;
                               // Set by any change the panel reports, even one that returns to the
                               // starting accounts; from then on the accounts are part of the
                               // body.
                               accountsChanged_ = true;
                             });
                           },
                           .ownerKind = "category"})},
        Switch{.key = "category-active", .value = active_,
               .onChanged = [this](bool on) { setState([&] { active_ = on; }); }, .label = "Active"},
        Button{.key = "category-save", .label = editing ? "Save changes" : "Create category",
               .onPressed = [this] { ui::spawnFor(*this, submit(), "category save"); }, .enabled = !saving_, .loading = saving_,
               .expand = true},
    };
    return sheetForm(context, editing ? "Edit Category" : "New Category", std::move(fields));
  }

 protected:
  // With no category the defaults of the fields stand: first palette colour, active, top level, no
  // accounts set here.
  void initState() override {
    if (const auto& category = props().category) {
      name_.setText(category->name);
      description_.setText(category->description);
      if (category->parent && category->parent->id) parent_ = std::to_string(*category->parent->id);
      // This replaces the default even when the category has no colour, so opening and saving such
      // a category does not quietly give it the first swatch.
      colour_ = category->color;
      active_ = category->isActive;
      accounts_ = BookedAccounts{.salesAccount = category->salesAccount, .costAccount = category->costAccount,
                                 .inventoryAccount = category->inventoryAccount};
    }
  }

 private:
  static constexpr const char* kTopLevel = "top-level";

  // Checks the form, builds the body and leaves the sending and closing to `saveAndClose`. A
  // refusal here returns before anything is sent, with the sheet still open and the text intact.
  async::Task<void> submit() {
    // The button is disabled while saving, but a second press can arrive before that is drawn;
    // this stops it from starting a second save.
    if (saving_) co_return;
    // Trimmed first, so a name of spaces alone is refused as empty.
    if (trimText(name_.text()).empty()) {
      AppSnackBar::showError(context(), "Category name is required.");
      co_return;
    }
    json body = json::object();
    body["name"] = trimText(name_.text());
    // Sent even when empty, so that wiping the text in an edit reaches the server as a change.
    body["description"] = trimText(description_.text());
    // An edit that lifts the category to the top level says so: a missing key would keep its parent.
    if (parent_) {
      // The text comes from `std::to_string` of an id, in `initState` or in the dropdown's
      // options, so the conversion back does not throw.
      body["parent"] = std::stoll(*parent_);
    } else if (props().category) {
      body["parent"] = nullptr;
    }
    // With no colour the key is left out, not sent as null.
    if (colour_) body["color"] = *colour_;
    body["is_active"] = active_;
    // The account keys are merged in only after the panel reported a change, so renaming a
    // category does not also write its accounts.
    if (accountsChanged_) body.update(accounts_.toJson());
    // Uses the sheet's own context, so the message appears over the open form and not on the page
    // behind it.
    auto failed = [this](const std::string& message) { AppSnackBar::showError(context(), message); };
    co_await saveAndClose(props().save, std::move(body), std::move(failed));
  }

  ui::TextController name_, description_;
  std::optional<std::string> parent_;
  std::optional<std::string> colour_ = std::string(kPalette[0]);
  bool active_ = true;
  BookedAccounts accounts_;
  bool accountsChanged_ = false;
};

}  // namespace

// Both rights are watched, so the page is rebuilt when they change. `manage` opens creating,
// editing and the status switch, `remove` opens deletion; they are independent and are handed down
// to both tabs.
ui::Node CategoryListScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const bool manage = watch(canProvider(AppAction::categoryManage));
  const bool remove = watch(canProvider(AppAction::categoryDelete));
  const Theme& theme = context.theme();
  Nodes headerActions;
  if (manage) {
    headerActions.push_back(PageActionButton{.key = "categories-new", .icon = "add", .label = "New",
                                             .onPressed = [this] { ui::spawnFor(*this, showCategorySheet(std::nullopt), "category sheet"); }});
  }
  // One controller serves the tab strip and the swiped pages, which keeps the two in step. The
  // lambda holds a plain pointer to this member, so it is valid only as long as the page.
  ui::TabController* tabs = &tabs_;
  Node header = Column{
      .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
      .children = {TavrinPageHeader{.icon = "category", .title = "Categories", .actions = std::move(headerActions)},
                   TextField{.key = "categories-search", .controller = &search_, .hint = "Search categories",
                             .prefixIcon = "search",
                             .onChanged = [this](const std::string& text) { setState([&] { searchText_ = text; }); }},
                   TavrinTabs{.key = "categories-tabs", .selectedIndex = tabs->index(),
                              .onChanged = [tabs](int i) { tabs->animateTo(i); },
                              .items = {{.label = "List", .icon = "list"}, {.label = "Tree view", .icon = "account_tree"}},
                              .framed = false, .showDescriptions = false}}};
  // The content is the first layer of the stack and the floating button is added after it, so the
  // button lies on top.
  Nodes layers{Box{.padding = EdgeInsets::all(16),
                   .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .children = {header, Expanded{.child = SwipeTabView{
                                                                     .key = "categories-pages", .controller = tabs,
                                                                     .children = {listTab(manage, remove), treeTab(manage, remove)}}}}}}};
  if (manage) {
    layers.push_back(Positioned{.right = 16.0, .bottom = 16.0,
                                .child = AdaptiveFloatingActionButton{
                                    .key = "categories-fab",
                                    .onPressed = [this] { ui::spawnFor(*this, showCategorySheet(std::nullopt), "category sheet"); },
                                    .label = "New Category"}});
  }
  return SnackBarHost{.child = Box{.color = theme.colors.background,
                                   .child = Stack{.fit = StackFit::expand, .children = std::move(layers)}}};
}

namespace {

ui::Node emptyCategories() {
  return ui::Center{.child = ui::Column{.gap = 10, .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                        .mainAxisSize = ui::MainAxisSize::min,
                                        .children = {ui::Icon{.name = "category", .size = 40, .color = kGrey},
                                                     ui::Text{.text = "No categories yet"}}}};
}

// The scrolling column shared by both tabs, with pull to refresh. The refresh handler captures
// nothing, so it does not depend on the page still being there.
ui::Node refreshable(ui::Nodes items) {
  return ui::RefreshArea{.onRefresh = [] { return revalidateCatalogueLookups(); },
                         .child = ui::Scroll{.padding = ui::EdgeInsets{},
                                             .child = ui::Column{.gap = 8, .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                 .mainAxisSize = ui::MainAxisSize::min,
                                                                 .children = std::move(items)}}};
}

// The ids of the nodes below `category` in the tree.
void collectBelow(const Category& category, std::vector<std::int64_t>& ids) {
  if (!category.children) return;
  for (const auto& child : *category.children) {
    // A child without an id is left out, but the walk still goes down into its own children. The
    // starting category's id is not added.
    if (child.id) ids.push_back(*child.id);
    collectBelow(child, ids);
  }
}

}  // namespace

// The search text narrows this tab only; the tree shows its whole content whatever is typed.
ui::Node CategoryListScreen::listTab(bool manage, bool remove) {
  using namespace ui;
  const auto& all = watch(allCategoriesProvider);
  // No value yet counts as an empty list, which the next two lines then tell apart as loading or
  // empty. The filter returns its own vector, so the tiles are built from copies.
  const std::vector<Category> categories =
      filterCategories(all.valueOrNull() ? *all.valueOrNull() : std::vector<Category>{}, searchText_);
  // The placeholder appears only when there is nothing to draw, so rows that are still held stay
  // visible during a reload.
  if (all.isLoading() && categories.empty()) return SkeletonList{.count = 8};
  if (categories.empty()) return emptyCategories();
  const Theme& theme = context().theme();
  Nodes tiles;
  for (const auto& category : categories) {
    const std::string id = std::to_string(category.id.value_or(0));
    Nodes trailing{
        Box{.padding = EdgeInsets::symmetric(3, 8), .color = theme.colors.onSurfaceVariant.withOpacity(0.1),
            .radius = BorderRadius::all(999),
            .child = Text{.text = countText(category.productCount, "product"),
                          .style = {.size = 11, .color = theme.colors.onSurfaceVariant}}},
        Tappable{.key = "category-status-" + id,
                 .onTap = manage ? std::function<void()>([this, category] { ui::spawnFor(*this, toggleActive(category), "category switch"); })
                                 : std::function<void()>(),
                 .label = category.isActive ? "Active" : "Inactive",
                 .enabled = manage,
                 .child = pillBadge(category.isActive ? "Active" : "Inactive", category.isActive ? kGreen : kGrey)}};
    // No menu at all without either right; with one right only that handler is set. The handlers
    // hold a copy of the category, as the vector looped over here is gone once the tab is built.
    if (manage || remove) {
      EditDeleteMenuProps menu;
      if (manage) menu.onEdit = [this, category] { ui::spawnFor(*this, showCategorySheet(category), "category sheet"); };
      if (remove) menu.onDelete = [this, category] { ui::spawnFor(*this, confirmDelete(category), "category delete"); };
      trailing.push_back(ui::view<EditDeleteMenuButton>(std::move(menu), "category-menu-" + id));
    }
    Nodes lines{Text{.text = category.name,
                     .style = {.weight = 600, .color = category.isActive ? theme.colors.onSurface : theme.colors.onSurfaceVariant,
                               .strikethrough = !category.isActive},
                     .maxLines = 1}};
    if (category.parent) {
      lines.push_back(Text{.text = "Under: " + category.parent->name, .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                           .maxLines = 1});
    }
    Nodes leading{Box{.width = 12.0, .height = 12.0, .color = colourOf(category.color), .circle = true}};
    // The icon's text is only tested for being non-empty: any category that has one gets the same
    // "label" symbol, tinted with its colour.
    if (category.icon && !category.icon->empty()) leading.push_back(Icon{.name = "label", .size = 18, .color = colourOf(category.color)});
    leading.push_back(Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}});
    leading.push_back(Row{.gap = 6, .mainAxisSize = MainAxisSize::min, .children = std::move(trailing)});
    tiles.push_back(TavrinSectionCard{.key = "category-tile-" + id, .child = Row{.gap = 10, .children = std::move(leading)},
                                      .padding = EdgeInsets::symmetric(10, 12)});
  }
  return refreshable(std::move(tiles));
}

// `folded_` lists the folded nodes, and a node not in it is open, so with an empty set the tree
// shows fully expanded.
void CategoryListScreen::toggleFolded(const Category& category) {
  const std::int64_t id = category.id.value_or(0);
  setState([&] {
    // `erase` returns how many ids it removed: 1 means the node was folded and is now open, and
    // nothing more is to be done. 0 means it was open, so it is folded below.
    if (folded_.erase(id)) return;
    folded_.insert(id);
    // What is hidden forgets its own state: it opens expanded when shown again.
    std::vector<std::int64_t> below;
    collectBelow(category, below);
    // With A over B over C and B folded, folding A also drops B from the set; opening A again then
    // shows B and C.
    for (const std::int64_t child : below) folded_.erase(child);
  });
}

// Builds one row and, below it, the rows of its children by calling itself with `depth + 1`. The
// recursion ends at nodes without children and at folded ones, whose children are not built at
// all.
ui::Node CategoryListScreen::treeNode(const Category& category, int depth, bool manage, bool remove) {
  using namespace ui;
  const std::int64_t id = category.id.value_or(0);
  const bool hasChildren = category.children && !category.children->empty();
  const bool folded = folded_.count(id) > 0;
  const Theme& theme = context().theme();
  // A node without children gets an empty box as wide as the arrow, so names at the same depth
  // line up.
  Nodes row{hasChildren ? Node(Icon{.name = folded ? "chevron_right" : "expand_more", .size = 20})
                        : Node(SizedBox{.width = 20.0, .height = 20.0}),
            Expanded{.child = Text{.text = category.name,
                                   .style = {.weight = depth == 0 ? 600 : 400, .strikethrough = !category.isActive},
                                   .maxLines = 1}},
            Text{.key = "tree-count-" + std::to_string(id), .text = std::to_string(category.productCount),
                 .style = {.size = 12, .weight = 600, .color = theme.colors.onSurfaceVariant}}};
  if (manage) {
    row.push_back(IconButton{.key = "tree-edit-" + std::to_string(id), .icon = "edit",
                             .onPressed = [this, category] { ui::spawnFor(*this, showCategorySheet(category), "category sheet"); },
                             .tooltip = "Edit"});
  }
  if (remove) {
    row.push_back(IconButton{.key = "tree-delete-" + std::to_string(id), .icon = "delete",
                             .onPressed = [this, category] { ui::spawnFor(*this, confirmDelete(category), "category delete"); },
                             .tooltip = "Delete", .color = kRed});
  }
  // The left padding grows by 20 for each level: 8 for a root, 28 for its children, 48 for theirs.
  // Only a node with children reacts to a tap.
  Nodes nodes{Tappable{.key = "tree-node-" + std::to_string(id),
                       .onTap = hasChildren ? std::function<void()>([this, category] { toggleFolded(category); })
                                            : std::function<void()>(),
                       .label = category.name,
                       .child = Box{.padding = EdgeInsets::only(8.0 + 20.0 * depth, 6, 8, 6),
                                    .child = Row{.gap = 8, .children = std::move(row)}}}};
  if (hasChildren && !folded) {
    for (const auto& child : *category.children) nodes.push_back(treeNode(child, depth + 1, manage, remove));
  }
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(nodes)};
}

// A tree already held wins over both a running reload and a failed one. The placeholder is for the
// time before any result, and the failure text for an error with nothing to show in its place.
ui::Node CategoryListScreen::treeTab(bool manage, bool remove) {
  using namespace ui;
  const auto& tree = watch(allCategoryTreeProvider);
  if (tree.isLoading() && !tree.hasValue() && !tree.hasError()) return SkeletonList{.count = 8};
  if (tree.hasError() && !tree.hasValue()) return Center{.child = Text{.text = loadFailureText("the categories", tree.error())}};
  const auto* roots = tree.valueOrNull();
  if (!roots || roots->empty()) return emptyCategories();
  Nodes nodes;
  // Each root gets a card of its own, and its whole branch is drawn inside that card.
  for (const auto& root : *roots) nodes.push_back(TavrinSectionCard{.child = treeNode(root, 0, manage, remove), .padding = EdgeInsets::all(4)});
  return refreshable(std::move(nodes));
}

// The reason the notifier keeps for its last write, with a general request to try again when it
// has none. It is meant to be read straight after the failed write, before another one replaces
// it.
std::string CategoryListScreen::categoryError() {
  const std::string failure = read(productsProvider.notifier()).lastWriteError();
  return failure.empty() ? std::string("Please try again.") : failure;
}

// The first two providers feed this page's tabs. The other two are invalidated along with them, so
// that they do not go on holding older categories.
void CategoryListScreen::refreshCategoryLists() {
  invalidate(allCategoriesProvider);
  invalidate(allCategoryTreeProvider);
  invalidate(categoriesProvider);
  invalidate(categoryTreeProvider);
}

// Reports a failed switch or deletion. The lists are refreshed before the message is chosen,
// because a stale page needs new data whichever text is shown.
void CategoryListScreen::showCategoryFailure(const char* lead) {
  const std::exception_ptr failure = read(productsProvider.notifier()).lastWriteFailure();
  if (failureLeavesPageStale(failure)) refreshCategoryLists();
  // With an unknown outcome the change may have been made, so `lead`, which says it could not be,
  // is left out.
  if (failure && writeOutcomeOf(failure) == WriteOutcome::unknown) {
    AppSnackBar::showError(context(), kMayHaveBeenRecorded);
    return;
  }
  AppSnackBar::showError(context(), lead + categoryError());
}

// Opens the form, for a new category when none is given, and reports success after it has closed.
// Failures are shown inside the sheet through the callback's returned text, so nothing is said
// here when no save succeeded.
async::Task<void> CategoryListScreen::showCategorySheet(std::optional<Category> category) {
  std::vector<Category> all;
  // While the page's own list is not loaded, the products state supplies the categories, so the
  // parent choice need not wait for it.
  if (const auto* loaded = read(allCategoriesProvider).valueOrNull()) {
    all = *loaded;
  } else {
    all = read(productsProvider).categories;
  }
  const std::vector<Category> parents = categoryParentCandidates(all, category);
  const auto alive = lifetime();
  // Shared between the callback, which fills it on success, and this coroutine, which reads it
  // once the sheet is closed. Still empty then means that no save succeeded.
  auto saved = std::make_shared<std::optional<Category>>();
  // The sheet's one key: saved again after a lost answer, the same category goes under it.
  auto key = std::make_shared<WriteKey>("category");
  SheetSave save = [this, alive, category, saved, key](json body) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;
    const KeyedCreate keyed = keyedCreate(*key, body);
    // Without a key nothing is sent. The lists are refreshed so the user can look for the category
    // from the earlier attempt before trying again.
    if (!keyed.key) {
      refreshCategoryLists();
      co_return std::string(kCreateMayHaveBeenRecorded);
    }
    ProductsNotifier& notifier = read(productsProvider.notifier());
    std::optional<Category> answer;
    // The body is moved into the call, which is why the key had to be worked out from it
    // beforehand.
    if (category && category->id) {
      answer = co_await notifier.updateCategory(*category->id, std::move(body), *keyed.key);
    } else {
      answer = co_await notifier.createCategory(std::move(body), *keyed.key);
    }
    // The page can go away while the request runs; from here on the code works through `this`, so
    // it must stop first.
    if (!alive) co_return std::nullopt;
    // The notifier's failure is asked for only when there is no answer, so one left from an
    // earlier write cannot be taken for this one's.
    const std::exception_ptr failure = answer ? nullptr : notifier.lastWriteFailure();
    // Runs after a success as well, with a null failure, so the key is told the outcome of each
    // attempt before any of the returns below.
    settleCreate(*key, failure, CatalogueLookupsRepository::kCategoriesPath);
    // The sheet stays open and shows the failure in its own snack bar host, above the page.
    if (failureLeavesPageStale(failure)) refreshCategoryLists();
    // Must come before the plain failure text: an unknown outcome has no answer either, and "Could
    // not save" would claim more than is known.
    if (failure && writeOutcomeOf(failure) == WriteOutcome::unknown) co_return std::string(kMayHaveBeenRecorded);
    if (!answer) co_return "Could not save category: " + categoryError();
    *saved = answer;
    co_return std::nullopt;
  };
  ui::SheetOptions options{.maxHeightFactor = 0.98};
  // Everything is captured by value, so the sheet can be built again without relying on this
  // function's variables.
  auto builder = [category, parents, save](ui::BuildContext&) -> ui::Node {
    return ui::SnackBarHost{.child = ui::view<CategoryFormSheet>(CategorySheetProps{category, parents, save})};
  };
  co_await ui::showBottomSheet<bool>(context(), options, builder);
  // The sheet's own result is not used; `saved` decides whether there is something to announce.
  if (!alive || !*saved) co_return;
  AppSnackBar::showSuccess(context(), (*saved)->name + " saved");
}

// The category is taken by value: a coroutine keeps its parameters across a wait, whereas a
// reference could point into a list that has since been reloaded.
async::Task<void> CategoryListScreen::toggleActive(Category category) {
  if (!category.id) co_return;
  const auto alive = lifetime();
  ProductsNotifier& notifier = read(productsProvider.notifier());
  // Only the flag is sent, the reverse of what the tapped row showed, so an active category sends
  // false and its other fields are not part of the request.
  const json body{{"is_active", !category.isActive}};
  // A decision under the shared key of its body: pressed again after a lost answer, it is a retry.
  const auto saved = co_await notifier.updateCategory(*category.id, body, std::nullopt);
  if (!alive) co_return;
  if (!saved) {
    showCategoryFailure("Could not update category: ");
    co_return;
  }
  // The wording follows the state in the server's answer, not the one asked for.
  AppSnackBar::showSuccess(context(), saved->name + (saved->isActive ? " is active" : " is inactive"));
}

async::Task<void> CategoryListScreen::confirmDelete(Category category) {
  const auto alive = lifetime();
  const std::string question = categoryDeleteQuestion(category);
  const auto answer = co_await confirmDeletion(context(), "Delete category?", question);
  // A dialog closed without a choice gives no value and a refusal gives false; both end here, as
  // does a category without an id, which could not be addressed.
  if (!alive || !answer || !*answer || !category.id) co_return;
  ProductsNotifier& notifier = read(productsProvider.notifier());
  const bool deleted = co_await notifier.deleteCategory(*category.id);
  if (!alive) co_return;
  if (!deleted) {
    showCategoryFailure("Could not delete category: ");
    co_return;
  }
  // The name comes from this coroutine's own copy, so it can still be shown after the category has
  // left the lists.
  AppSnackBar::showSuccess(context(), category.name + " deleted");
}
