/*
 * Draws the asset categories page and carries out its changes: adding, editing, switching on or
 * off, and deleting. build picks the wide or narrow layout, and body turns the state of
 * assetCategoriesProvider into a table, cards, an empty state, an error or a loading skeleton,
 * filtered by searchText_. Row menus start coroutines that write through the repository and then
 * invalidate the provider, so the page does not edit its list in place. The coroutines check the
 * view's lifetime after waiting, as the page may be left meanwhile.
 */
#include "screens/expenses/asset_categories_screen.hpp"

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/components/table_card.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "providers/assets_providers.hpp"
#include "screens/expenses/asset_register_rules.hpp"
#include "screens/expenses/asset_rules.hpp"
#include "screens/expenses/expense_lists.hpp"
#include "screens/expenses/expense_widgets.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/quick_create_dialog.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/shown_failure.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"

using json = nlohmann::json;
using namespace ui;

namespace {

const ScreenRegistration<AssetCategoriesScreen> kAssetCategoriesScreen{ScreenModule::expenses};

using tones::kGreen;
using tones::kGrey;
using tones::kRed;
// A width of exactly 640 already counts as wide: it gets the table and the button in the bar,
// while 639 gets cards and the floating button.
constexpr double kWide = 640;

// Gives the empty text for a key that is missing or holds something other than a string, such as
// null, where a plain get<std::string> would throw.
std::string textValue(const QuickCreateValues& values, const char* key) {
  const auto found = values.find(key);
  return found != values.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Node pill(const std::string& text, Color color) {
  return Box{.padding = EdgeInsets::symmetric(8, 3),
             .color = color.withOpacity(0.14),
             .radius = BorderRadius::all(10),
             .child = Text{.text = text, .style = {.size = 12, .weight = 700, .color = color}, .maxLines = 1}};
}

// Shared by the table and the cards. On a card the struck-through name is the one mark of an
// inactive category outside its menu, since cards have no status pill.
Node categoryName(const KitTones& tones, const AssetCategory& category) {
  TextStyle style{.weight = 700, .color = tones.strong};
  if (!category.isActive) style.strikethrough = true;
  return Text{.text = category.name, .style = style, .maxLines = 1};
}

}  // namespace

// The code is worked out from the trimmed name, and only for a new category. Creating " Vehicles "
// sends the name "Vehicles" with a code, while renaming an existing category to it sends no code
// and so asks for no change of it.
json assetCategoryBody(const std::string& name, const std::string& description, bool isNew) {
  const std::string trimmedName = trimText(name);
  const std::string trimmedDescription = trimText(description);
  json body{{"name", trimmedName}};
  if (isNew) body["code"] = assetCategoryCode(trimmedName);
  if (!trimmedDescription.empty()) body["description"] = trimmedDescription;
  return body;
}

// One dialog serves both tasks: without a category it starts blank and creates, with one it starts
// from the record's values and updates it.
async::Task<void> AssetCategoriesScreen::_showCategoryDialog(std::optional<AssetCategory> category) {
  const auto alive = lifetime();
  auto repository = read(assetsRepositoryProvider);
  const bool isNew = !category;
  std::vector<QuickCreateField> fields{
      QuickCreateField{.key = "name", .label = "Name", .required = true, .hint = "e.g. Vehicles, IT Equipment, Furniture",
                       .initialValue = category ? std::optional<std::string>(category->name) : std::nullopt},
      QuickCreateField{.key = "description", .label = "Description",
                       .initialValue = category ? std::optional<std::string>(category->description) : std::nullopt,
                       .maxLines = 3}};
  // No id marks a new record, which tells dialogRecordSave which of the two repository methods
  // applies.
  const std::optional<std::int64_t> id = category ? std::optional<std::int64_t>(category->id) : std::nullopt;
  std::function<json(const json&)> bodyOf = [isNew](const json& values) {
    return assetCategoryBody(textValue(values, "name"), textValue(values, "description"), isNew);
  };
  // Read again once saved, and after an answer that never came; the page may be gone by then.
  std::function<void()> reread = [this, alive] {
    if (alive) invalidate(assetCategoriesProvider);
  };
  auto save = dialogRecordSave<AssetCategory>(repository, id, "asset-category", "/api/assets/categories/active/", std::move(bodyOf),
                                              &AssetsRepository::updateCategory,
                                              &AssetsRepository::createCategory, std::move(reread));
  // The dialog's result is not used: the list is brought up to date by reread, which was handed to
  // the save.
  co_await showQuickCreateOptionDialog<AssetCategory>(context(), std::move(fields), "category", std::move(save),
                                                      isNew ? "Add Asset Category" : "Edit Asset Category", isNew ? "Create" : "Save");
}

async::Task<void> AssetCategoriesScreen::_toggleActive(AssetCategory category) {
  const auto alive = lifetime();
  auto repository = read(assetsRepositoryProvider);
  // Sends the wanted state, the opposite of the one on the row, and nothing else: an active
  // category sends is_active false, without its name or description. Because it is a value and not
  // an order to flip, sending it twice asks for the same state.
  json body{{"is_active", !category.isActive}};
  // The body is moved out, so this may run only once. It captures locals by reference, which holds
  // because it is awaited before this coroutine ends.
  auto update = [&]() -> async::Task<void> { co_await repository->updateCategory(category.id, std::move(body)); };
  std::function<void()> reread = [this] { invalidate(assetCategoriesProvider); };
  const bool updated = co_await wroteOrShowedFailure(*this, update, reread);
  if (!alive || !updated) co_return;
  reread();
}

async::Task<void> AssetCategoriesScreen::_delete(AssetCategory category) {
  const auto alive = lifetime();
  const std::string text = "Delete \"" + category.name + "\"? This cannot be undone.";
  OverlayBuilder builder = [text](BuildContext& c) -> Node {
    return AlertDialog{.title = "Delete category?",
                       .content = Text{.text = text},
                       .actions = {Button{.key = "category-delete-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [&c] { closePopup(c, false); }},
                                   Button{.key = "category-delete-confirm", .label = "Delete",
                                          .onPressed = [&c] { closePopup(c, true); }, .background = kRed,
                                          .foreground = Color::rgb(0xFFFFFF)}}};
  };
  ResponsiveDialogOptions options{.desktopMaxWidth = 440};
  const std::optional<bool> answer = co_await showResponsiveDialog<bool>(context(), options, builder);
  // Dismissing the dialog gives no answer, which counts the same as Cancel: nothing is deleted.
  if (!alive || !answer.value_or(false)) co_return;
  auto repository = read(assetsRepositoryProvider);
  auto remove = [&]() -> async::Task<void> { co_await repository->deleteCategory(category.id); };
  std::function<void()> reread = [this] { invalidate(assetCategoriesProvider); };
  const bool removed = co_await wroteOrShowedFailure(*this, remove, reread);
  if (!alive || !removed) co_return;
  reread();
  AppSnackBar::showSuccess(context(), "Category deleted");
}

Node AssetCategoriesScreen::actionsMenu(const AssetCategory& category) {
  // Both labels carry the value "toggle", as _toggleActive works out the direction from the
  // category itself.
  std::vector<MenuEntry> entries{
      {.value = "edit", .label = "Edit category", .icon = "edit"},
      category.isActive ? MenuEntry{.value = "toggle", .label = "Deactivate", .icon = "pause"}
                        : MenuEntry{.value = "toggle", .label = "Activate", .icon = "play_arrow"},
      {.divider = true},
      {.value = "delete", .label = "Delete", .icon = "delete_forever", .destructive = true}};
  // The id in the key keeps the menus of different rows apart. onSelected copies the category,
  // because the reference passed in points into a list filtered for one build, and that list is
  // gone by the time an entry is chosen.
  return rowMenu("category-menu-" + std::to_string(category.id),
                 {.tooltip = "Category actions",
                  .entries = std::move(entries),
                  .onSelected = [this, category](const std::string& action) {
                    if (action == "edit") spawnFor(*this, _showCategoryDialog(category), "edit asset category");
                    if (action == "toggle") spawnFor(*this, _toggleActive(category), "switch asset category");
                    if (action == "delete") spawnFor(*this, _delete(category), "delete asset category");
                  }});
}

Node AssetCategoriesScreen::table(BuildContext& context, const std::vector<AssetCategory>& categories) {
  const KitTones tones = kitTones(context.theme());
  const Color shade = tones.dark ? Color::rgb(0x1E293B) : Color::rgb(0xF8FAFC);
  // The order here must match the column numbers in cells: 0 is the name and 4 the status, while
  // 5, the actions, falls to default. A new column needs a place in both.
  DataTable data{.columns = {{.label = "Name", .flex = 2}, {.label = "Code"}, {.label = "Description", .width = 260},
                             {.label = "Assets", .numeric = true}, {.label = "Status"}, {.label = "Actions", .width = 90}},
                 .rowCount = static_cast<int>(categories.size()),
                 .cells = [this, categories, tones](int row, int column) -> Node {
                   // The lambda indexes its own copy of the list, as body's filtered list ends
                   // with that call.
                   const AssetCategory& c = categories[static_cast<std::size_t>(row)];
                   switch (column) {
                     case 0: return categoryName(tones, c);
                     case 1: return Text{.text = c.code, .maxLines = 1};
                     case 2: return Text{.text = c.description.empty() ? "-" : c.description, .maxLines = 1};
                     case 3: return Text{.text = std::to_string(c.assetCount), .align = TextAlign::end};
                     case 4: return Align{.alignment = alignment::centerLeft,
                                          .child = c.isActive ? pill("Active", kGreen) : pill("Inactive", kGrey)};
                     default: return actionsMenu(c);
                   }
                 },
                 .rowColor = [shade](int row) -> std::optional<Color> {
                   if (row % 2 == 1) return shade;
                   return std::nullopt;
                 }};
  // The table asks for at least 820 while the wide layout starts at 640. On a page 700 wide, 668
  // is left after the side padding, so the table has to scroll sideways. tableScroll_ is a member,
  // so the controller outlives each build.
  return TableCard{.key = "asset-categories-table",
                   .child = AppDataTableScroll{.table = std::move(data), .horizontalController = &tableScroll_,
                                               .minTableWidth = 820}};
}

// The narrow layout leaves out the description and the status pill that the table shows. Each
// card's key carries the category's id, so a card is tied to its record and not to its place in
// the list.
Node AssetCategoriesScreen::cards(BuildContext& context, const std::vector<AssetCategory>& categories) {
  const KitTones tones = kitTones(context.theme());
  Nodes list;
  for (const auto& c : categories) {
    list.push_back(_Panel{
        .key = "asset-category-card-" + std::to_string(c.id),
        .child = Row{.gap = 12,
                     .children = {Icon{.name = "category", .size = 22, .color = tones.accent},
                                  Expanded{.child = Column{.gap = 2,
                                                           .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                           .mainAxisSize = MainAxisSize::min,
                                                           .children = {categoryName(tones, c),
                                                                        Text{.text = c.code,
                                                                             .style = {.size = 12, .color = kGrey},
                                                                             .maxLines = 1}}}},
                                  pill(assetCountText(c.assetCount), tones.accent), actionsMenu(c)}},
        .padding = EdgeInsets::all(12)});
  }
  return Scroll{.key = "asset-categories-cards",
                .padding = EdgeInsets{},
                .child = Column{.gap = 8,
                                .crossAxisAlignment = CrossAxisAlignment::stretch,
                                .mainAxisSize = MainAxisSize::min,
                                .children = std::move(list)}};
}

// Goes by the search text, not by the stored list, which it is not given: with any text typed it
// reports no match, even when there are no categories at all.
Node AssetCategoriesScreen::emptyState(BuildContext& context) {
  const KitTones tones = kitTones(context.theme());
  if (!searchText_.empty()) {
    return Center{.key = "asset-categories-empty",
                  .child = Column{.gap = 10,
                                  .crossAxisAlignment = CrossAxisAlignment::center,
                                  .mainAxisSize = MainAxisSize::min,
                                  .children = {Icon{.name = "search_off", .size = 40, .color = tones.muted},
                                               Text{.text = "No categories match your search", .style = {.color = tones.muted}},
                                               Button{.key = "asset-categories-clear", .label = "Clear search",
                                                      .variant = ButtonVariant::outlined,
                                                      .onPressed = [this] { setState([&] { searchText_.clear(); }); }}}}};
  }
  return Center{.key = "asset-categories-empty",
                .child = Column{.gap = 10,
                                .crossAxisAlignment = CrossAxisAlignment::center,
                                .mainAxisSize = MainAxisSize::min,
                                .children = {Icon{.name = "category", .size = 40, .color = tones.muted},
                                             Text{.text = "No asset categories yet", .style = {.color = tones.muted}}}}};
}

Node AssetCategoriesScreen::body(BuildContext& context, bool wide) {
  // watch ties this view to the provider, so the invalidate after a write leads to a new read and
  // a rebuild here.
  const auto& categories = watch(assetCategoriesProvider);
  // The value is tested before the error, so a state that holds both shows the list rather than
  // the message.
  if (const auto* list = categories.valueOrNull()) {
    // Filters the list already loaded, so typing needs no request. The result is a local, and
    // table and cards must copy what their callbacks need from it.
    const auto shown = filterAssetCategories(*list, searchText_);
    if (shown.empty()) return emptyState(context);
    return wide ? table(context, shown) : cards(context, shown);
  }
  if (categories.hasError()) {
    return Center{.key = "asset-categories-error",
                  .child = Text{.text = "Could not load categories: " + withoutExceptionPrefix(categories.errorMessage()),
                                .align = TextAlign::center}};
  }
  return SkeletonList{.key = "asset-categories-loading", .count = 6};
}

Node AssetCategoriesScreen::build(BuildContext& context) {
  const bool wide = context.metrics().size.width >= kWide;
  // Shared by the bar button and the floating button; the width decides which of them is shown,
  // and there is never more than one.
  auto add = [this] { spawnFor(*this, _showCategoryDialog(std::nullopt), "new asset category"); };
  Nodes actions;
  if (wide) actions.push_back(Button{.key = "asset-categories-add", .label = "New Category", .icon = "add", .onPressed = add});
  Nodes layers{Column{
      .crossAxisAlignment = CrossAxisAlignment::stretch,
      .children = {AppBar{.key = "asset-categories-bar", .title = "Asset Categories", .actions = std::move(actions)},
                   Box{.padding = EdgeInsets::only(16, 12, 16, 8),
                           .child = TextField{.key = "asset-categories-search", .hint = "Search categories",
                                              .prefixIcon = "search",
                                              .onChanged = [this](const std::string& text) {
                                                setState([&] { searchText_ = text; });
                                              }}},
                   Expanded{.child = Box{.padding = EdgeInsets::only(16, 4, 16, 0), .child = body(context, wide)}}}}};
  if (!wide) {
    // Added after the column, so the Stack paints the button over the list.
    layers.push_back(Positioned{.right = 16.0, .bottom = 16.0,
                                .child = AdaptiveFloatingActionButton{.key = "asset-categories-fab", .onPressed = add,
                                                                      .label = "New Category"}});
  }
  return SnackBarHost{.child = Box{.color = context.theme().colors.background,
                                   .child = Stack{.fit = StackFit::expand, .children = std::move(layers)}}};
}
