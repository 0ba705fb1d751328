#pragma once
// The strips between the catalogue's header and its products: the filter panel, the bar of active
// filters, the warehouse row and the figures bar. None keeps a filter of its own: each reads the list
// state it is given and hands a change to its callback (the catalogue passes it to the list's notifier).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/models/catalogue/category.hpp"
#include "providers/products_state.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

struct CatalogueFilterCallbacks {
  std::function<void(std::optional<std::int64_t>)> category = {};
  std::function<void(std::optional<std::string>)> stockStatus = {};
  std::function<void(bool)> activeOnly = {};
  std::function<void(std::optional<double>, std::optional<double>)> priceRange = {};
};

// The categories as the panel gets them from their provider.
struct CatalogueCategories {
  bool loading = false;
  bool failed = false;
  std::vector<Category> categories = {};
};

struct CatalogueFilterPanel {
  ui::Key key = {};
  bool dark = false;
  bool compact = false;
  ProductsState state = {};
  CatalogueCategories categories = {};
  CatalogueFilterCallbacks on = {};
  ui::Node build(ui::BuildContext& context) const;
};

// Shown while the list is filtered: a removable chip per filter set and "Clear all".
struct CatalogueActiveFilterChips {
  ui::Key key = {};
  ProductsState state = {};
  bool dark = false;
  std::function<void()> onClearAll = {};
  std::function<void()> onRemoveCategory = {};
  std::function<void()> onRemoveStockStatus = {};
  std::function<void()> onRemovePriceRange = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The warehouse row: the active warehouses to choose from ("All warehouses" for none).
struct CatalogueWarehouseProps {
  bool dark = false;
  bool compact = false;
  bool desktop = false;
  std::optional<std::int64_t> inWarehouseId = {};
  std::function<void(std::optional<std::int64_t>)> onChosen = {};
};

class CatalogueWarehouseFilter final : public ui::ConsumerViewOf<CatalogueWarehouseProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
};

// The count of what is loaded against the total, and the business's low and out-of-stock figures.
struct CatalogueStatsProps {
  std::size_t loaded = 0;
  std::optional<std::int64_t> totalCount = {};
  bool isLoading = false;
  bool dark = false;
  bool compact = false;
};

class CatalogueStatsBar final : public ui::ConsumerViewOf<CatalogueStatsProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
};

// Two price fields; every change of either text hands both limits to `onChanged`.
struct CataloguePriceRangeProps {
  std::optional<double> minimum = {};
  std::optional<double> maximum = {};
  bool dark = false;
  std::function<void(std::optional<double>, std::optional<double>)> onChanged = {};
};

class CataloguePriceRangeFields final : public ui::StatefulViewOf<CataloguePriceRangeProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;
  void didUpdateProps(const CataloguePriceRangeProps& old) override;

 private:
  void changed();
  ui::TextController min_;
  ui::TextController max_;
};

// Chips in one sideways-scrolling line with arrows at the ends that can still scroll.
struct ScrollableChipRowProps {
  ui::Nodes chips = {};
};

class ScrollableChipRow final : public ui::StatefulViewOf<ScrollableChipRowProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::ScrollController scroll_;
};
