#pragma once
// "Free with": the products a dish or drink comes free with, for businesses running the restaurant or bar
// module (elsewhere the card takes no room). Each is a removable chip; "Add" picks another product. Every
// change saves the whole list as the product's `free_with` and has the product read again.

#include <optional>
#include <set>
#include <string>

#include "async/task.hpp"
#include "data/models/catalogue/product.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

// Whether the switched-on modules include the restaurant or the bar (no module information counts as all).
bool freeWithCardShown(const std::optional<std::set<std::string>>& activeModules);

struct FreeWithCardProps {
  Product product;
};

class FreeWithCard final : public ui::ConsumerStatefulViewOf<FreeWithCardProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> add();
  async::Task<void> save(std::vector<std::int64_t> ids);
  bool saving_ = false;
};
