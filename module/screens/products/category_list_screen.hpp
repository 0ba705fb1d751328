#pragma once
// The business's product categories as a searchable list and as a tree; created and edited in a sheet,
// switched on or off and deleted (their products are left without a category).

#include <optional>
#include <set>
#include <string>

#include "async/task.hpp"
#include "data/models/catalogue/category.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

class CategoryListScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node listTab(bool manage, bool remove);
  ui::Node treeTab(bool manage, bool remove);
  ui::Node treeNode(const Category& category, int depth, bool manage, bool remove);
  async::Task<void> showCategorySheet(std::optional<Category> category);
  async::Task<void> confirmDelete(Category category);
  void toggleActive(const Category& category);

  ui::TextController search_;
  std::string searchText_;
  int tab_ = 0;
  std::set<std::int64_t> folded_;
};
