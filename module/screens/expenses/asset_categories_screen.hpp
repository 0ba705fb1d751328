#pragma once
// The categories of the fixed-asset register at "/assets/categories": searched by name or code, added and
// edited in a small dialog (a new one gets a code made from its name; an edit never sends one), switched
// between active and inactive, and deleted after a confirmation. A table from 640 wide, cards below.

#include <string>

#include "async/task.hpp"
#include "data/models/expenses/asset_records.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

class AssetCategoriesScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _showCategoryDialog(std::optional<AssetCategory> category);
  async::Task<void> _toggleActive(AssetCategory category);
  async::Task<void> _delete(AssetCategory category);

 private:
  ui::Node body(ui::BuildContext& context, bool wide);
  ui::Node table(ui::BuildContext& context, const std::vector<AssetCategory>& categories);
  ui::Node cards(ui::BuildContext& context, const std::vector<AssetCategory>& categories);
  ui::Node actionsMenu(const AssetCategory& category);
  ui::Node emptyState(ui::BuildContext& context);

  std::string searchText_;
  ui::ScrollController tableScroll_;
};

// The body of a category save: "name" and, for a new category, "code" made from it; "description" only
// when not blank. The texts are trimmed first.
nlohmann::json assetCategoryBody(const std::string& name, const std::string& description, bool isNew);
