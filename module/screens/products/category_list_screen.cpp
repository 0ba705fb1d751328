#include "screens/products/category_list_screen.hpp"

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/json.hpp"
#include "core/utils/text.hpp"
#include "providers/product_providers.hpp"
#include "screens/products/catalogue_editing_rules.hpp"
#include "screens/products/editing_widgets.hpp"
#include "screens/products/units_screen.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

using json = nlohmann::json;

namespace {

constexpr ui::Color kGreen = ui::Color::rgb(0x10B981);
constexpr ui::Color kRed = ui::Color::rgb(0xEF4444);
constexpr ui::Color kGrey = ui::Color::rgb(0x64748B);
constexpr const char* kPalette[] = {"#2563EB", "#10B981", "#F59E0B", "#EF4444", "#8B5CF6", "#EC4899", "#14B8A6", "#64748B"};

const ScreenRegistration<CategoryListScreen> kCategoryList{ScreenModule::productEditing};

// "#RRGGBB" as an opaque colour; grey for anything else.
ui::Color colourOf(const std::optional<std::string>& text) {
  if (!text || text->size() != 7 || (*text)[0] != '#') return kGrey;
  unsigned value = 0;
  for (std::size_t i = 1; i < 7; ++i) {
    const char c = (*text)[i];
    value <<= 4;
    if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
    else return kGrey;
  }
  return ui::Color::rgb(value);
}

// ---- the category form sheet ----

struct CategorySheetProps {
  std::optional<Category> category;
  std::vector<Category> parents;  // the edited category left out
  std::function<void(json)> save;
};

class CategoryFormSheet final : public ui::StatefulViewOf<CategorySheetProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    std::vector<DropdownOption> parents{{.value = std::nullopt, .label = "No parent"}};
    for (const auto& parent : props().parents) {
      if (!parent.id) continue;
      parents.push_back({.value = std::to_string(*parent.id), .label = parent.displayName(),
                         .searchText = parent.name + " " + parent.slug});
    }
    Nodes swatches;
    for (const char* colour : kPalette) {
      const bool chosen = colour_ == colour;
      swatches.push_back(Tappable{.onTap = [this, colour] { setState([&] { colour_ = colour; }); },
                                  .label = colour, .radius = BorderRadius::all(16),
                                  .child = Box{.width = 28.0, .height = 28.0, .color = colourOf(std::string(colour)),
                                               .border = Border{.color = chosen ? context.theme().colors.onSurface : Color{},
                                                                .width = chosen ? 3.0 : 0.0},
                                               .circle = true}});
    }
    Nodes fields{
        TextField{.key = "category-name", .controller = &name_, .label = "Name", .hint = "e.g. Beverages"},
        TextField{.key = "category-description", .controller = &description_, .label = "Description", .maxLines = 3},
        SearchableDropdownField{.key = "category-parent", .options = parents, .value = parent_,
                                .onChanged = [this](const std::optional<std::string>& v) { setState([&] { parent_ = v; }); },
                                .labelText = "Parent category", .hintText = "No parent", .searchHintText = "Search categories"},
        Text{.text = "Colour"},
        Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(swatches)},
        Switch{.key = "category-active", .value = active_,
               .onChanged = [this](bool on) { setState([&] { active_ = on; }); }, .label = "Active"},
    };
    if (error_) fields.push_back(Text{.key = "category-error", .text = *error_, .style = {.color = kRed}});
    Nodes actions{Button{.key = "category-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context()); }},
                  Button{.key = "category-save", .label = "Save category", .onPressed = [this] { submit(); }}};
    return formDialogBody(context, "category", props().category ? "Edit category" : "New category",
                          Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .mainAxisSize = MainAxisSize::min, .children = std::move(fields)},
                          std::move(actions));
  }

 protected:
  void initState() override {
    if (const auto& category = props().category) {
      name_.setText(category->name);
      description_.setText(category->description);
      if (category->parent && category->parent->id) parent_ = std::to_string(*category->parent->id);
      if (category->color) colour_ = *category->color;
      active_ = category->isActive;
    }
  }

 private:
  void submit() {
    if (trimText(name_.text()).empty()) {
      setState([&] { error_ = "Category name is required."; });
      return;
    }
    json body = json::object();
    body["name"] = trimText(name_.text());
    body["description"] = trimText(description_.text());
    if (parent_) body["parent"] = std::stoll(*parent_);
    body["color"] = colour_;
    body["is_active"] = active_;
    const auto save = props().save;
    ui::closePopup(context());
    if (save) save(std::move(body));
  }

  ui::TextController name_, description_;
  std::optional<std::string> parent_;
  std::string colour_ = kPalette[0];
  bool active_ = true;
  std::optional<std::string> error_;
};

}  // namespace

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
  Node header = Column{
      .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
      .children = {TavrinPageHeader{.icon = "category", .title = "Categories", .actions = std::move(headerActions)},
                   TextField{.key = "categories-search", .controller = &search_, .hint = "Search categories",
                             .prefixIcon = "search",
                             .onChanged = [this](const std::string& text) { setState([&] { searchText_ = text; }); }},
                   TabStrip{.key = "categories-tabs", .tabs = {{.label = "List"}, {.label = "Tree view"}}, .selected = tab_,
                            .onSelected = [this](int i) { setState([&] { tab_ = i; }); }}}};
  Nodes layers{Box{.padding = EdgeInsets::all(16),
                   .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .children = {header, Expanded{.child = tab_ == 0 ? listTab(manage, remove)
                                                                                    : treeTab(manage, remove)}}}}};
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

ui::Node refreshable(ui::Nodes items) {
  return ui::RefreshArea{.onRefresh = [] { return revalidateCatalogueLookups(); },
                         .child = ui::Scroll{.padding = ui::EdgeInsets::only(0, 0, 0, 80),
                                             .child = ui::Column{.gap = 8, .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                 .mainAxisSize = ui::MainAxisSize::min,
                                                                 .children = std::move(items)}}};
}

}  // namespace

ui::Node CategoryListScreen::listTab(bool manage, bool remove) {
  using namespace ui;
  const auto& all = watch(allCategoriesProvider);
  const std::vector<Category> categories =
      filterCategories(all.valueOrNull() ? *all.valueOrNull() : std::vector<Category>{}, searchText_);
  if (all.isLoading() && categories.empty()) return SkeletonList{.count = 8};
  if (categories.empty()) return emptyCategories();
  const Theme& theme = context().theme();
  Nodes tiles;
  for (const auto& category : categories) {
    Nodes trailing;
    if (manage) {
      trailing.push_back(Tappable{.onTap = [this, category] { toggleActive(category); },
                                  .label = category.isActive ? "Active" : "Inactive",
                                  .child = pillBadge(category.isActive ? "Active" : "Inactive",
                                                 category.isActive ? kGreen : kGrey)});
    } else {
      trailing.push_back(pillBadge(category.isActive ? "Active" : "Inactive", category.isActive ? kGreen : kGrey));
    }
    if (manage || remove) {
      EditDeleteMenuProps menu;
      if (manage) menu.onEdit = [this, category] { ui::spawnFor(*this, showCategorySheet(category), "category sheet"); };
      if (remove) menu.onDelete = [this, category] { ui::spawnFor(*this, confirmDelete(category), "category delete"); };
      trailing.push_back(ui::view<EditDeleteMenuButton>(std::move(menu), "category-menu-" + std::to_string(category.id.value_or(0))));
    }
    Nodes lines{Text{.text = category.name, .style = {.weight = 600}}};
    if (category.parent) {
      lines.push_back(Text{.text = "Under: " + category.parent->name, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
    }
    lines.push_back(Text{.text = std::to_string(category.productCount) + " products",
                         .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
    tiles.push_back(TavrinSectionCard{
        .child = Row{.gap = 12,
                     .children = {Box{.width = 14.0, .height = 14.0, .color = colourOf(category.color), .circle = true},
                                  Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}},
                                  Row{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(trailing)}}},
        .padding = EdgeInsets::all(12)});
  }
  return refreshable(std::move(tiles));
}

ui::Node CategoryListScreen::treeNode(const Category& category, int depth, bool manage, bool remove) {
  using namespace ui;
  const std::int64_t id = category.id.value_or(0);
  const bool hasChildren = category.children && !category.children->empty();
  const bool folded = folded_.count(id) > 0;
  Nodes row{Box{.width = 14.0, .height = 14.0, .color = colourOf(category.color), .circle = true},
            Expanded{.child = Text{.text = category.name + " (" + std::to_string(category.productCount) + ")"}}};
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
  if (hasChildren) row.insert(row.begin(), Icon{.name = folded ? "chevron_right" : "expand_more"});
  Nodes nodes{Tappable{.onTap = hasChildren ? std::function<void()>([this, id] { setState([&] {
                                                if (!folded_.erase(id)) folded_.insert(id);
                                              }); })
                                            : std::function<void()>(),
                       .label = category.name,
                       .child = Box{.padding = EdgeInsets::only(12.0 + 20.0 * depth, 8, 12, 8),
                                    .child = Row{.gap = 8, .children = std::move(row)}}}};
  if (hasChildren && !folded) {
    for (const auto& child : *category.children) nodes.push_back(treeNode(child, depth + 1, manage, remove));
  }
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(nodes)};
}

ui::Node CategoryListScreen::treeTab(bool manage, bool remove) {
  using namespace ui;
  const auto& tree = watch(allCategoryTreeProvider);
  if (tree.isLoading() && !tree.hasValue() && !tree.hasError()) return SkeletonList{.count = 8};
  if (tree.hasError() && !tree.hasValue()) return Center{.child = Text{.text = tree.errorMessage()}};
  const auto* roots = tree.valueOrNull();
  if (!roots || roots->empty()) return emptyCategories();
  Nodes nodes;
  for (const auto& root : *roots) nodes.push_back(TavrinSectionCard{.child = treeNode(root, 0, manage, remove), .padding = EdgeInsets::all(4)});
  return refreshable(std::move(nodes));
}

async::Task<void> CategoryListScreen::showCategorySheet(std::optional<Category> category) {
  std::vector<Category> parents;
  if (const auto* all = read(allCategoriesProvider).valueOrNull()) {
    parents = *all;
  } else {
    parents = read(productsProvider).categories;
  }
  if (category && category->id) std::erase_if(parents, [&](const Category& c) { return c.id == category->id; });
  const auto alive = lifetime();
  std::function<void(json)> save = [this, alive, category](json body) {
    if (!alive) return;
    ProductsNotifier& notifier = read(productsProvider.notifier());
    if (category && category->id) {
      async::spawn(notifier.updateCategory(*category->id, std::move(body)), "category update");
    } else {
      async::spawn(notifier.createCategory(std::move(body)), "category create");
    }
  };
  ui::SheetOptions options{.maxHeightFactor = 0.98};
  auto builder = [category, parents, save](ui::BuildContext&) -> ui::Node {
    return ui::view<CategoryFormSheet>(CategorySheetProps{category, parents, save});
  };
  co_await ui::showBottomSheet<bool>(context(), options, builder);
}

void CategoryListScreen::toggleActive(const Category& category) {
  if (!category.id) return;
  ProductsNotifier& notifier = read(productsProvider.notifier());
  const json body{{"is_active", !category.isActive}};
  async::spawn(notifier.updateCategory(*category.id, body), "category switch");
}

async::Task<void> CategoryListScreen::confirmDelete(Category category) {
  const auto alive = lifetime();
  const std::string question = categoryDeleteQuestion(category);
  const auto answer = co_await confirmDeletion(context(), "Delete category?", question);
  if (!alive || !answer || !*answer || !category.id) co_return;
  ProductsNotifier& notifier = read(productsProvider.notifier());
  async::spawn(notifier.deleteCategory(*category.id), "category delete");
}
