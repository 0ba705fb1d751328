#pragma once
// The business's product categories as a searchable list and as a tree; created and edited in a sheet,
// switched on or off and deleted (their products are left without a category).

#include <optional>
#include <set>
#include <string>

#include "async/task.hpp"
#include "core/widgets/controller_listener.hpp"
#include "data/models/catalogue/category.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/scrollbar.hpp"

class CategoryListScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node listTab(bool manage, bool remove);
  ui::Node treeTab(bool manage, bool remove);
  ui::Node treeNode(const Category& category, int depth, bool manage, bool remove);
  void toggleFolded(const Category& category);
  async::Task<void> showCategorySheet(std::optional<Category> category);
  async::Task<void> confirmDelete(Category category);
  async::Task<void> toggleActive(Category category);
  std::string categoryError();
  // The category lists read again (after a write whose outcome is not known).
  void refreshCategoryLists();
  // Tells why the last category write failed: "it may have been recorded" (its lists read again) when its
  // outcome is unknown, else `lead` and its reason.
  void showCategoryFailure(const char* lead);

  ui::TextController search_;
  std::string searchText_;
  ui::TabController tabs_{2};
  // A tap on the strip or a swipe between the pages: the strip follows the page.
  ControllerListener<ui::TabController> tabListener_{tabs_, [this, alive = lifetime()] {
    if (alive) setState();
  }};
  // The tree's collapsed nodes; a node shown again below a collapsed one opens expanded.
  std::set<std::int64_t> folded_;
};
