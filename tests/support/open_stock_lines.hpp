#pragma once
// The stock lines list held open, as a page showing it holds it, with what it shows on hand of a product:
// for tests of what a write that moved stock leaves the lists showing.
//
//   testsupport::OpenStockLines stock(providers());
//   ASSERT_TRUE(pumpUntil([&] { return stock.onHand(11) == 0.0; }));

#include <cstdint>
#include <optional>

#include "providers/modules/warehouse_provider.hpp"
#include "state/container.hpp"

namespace testsupport {

class OpenStockLines {
 public:
  explicit OpenStockLines(state::Container& container)
      : container_(container), watching_(container.listen(allStockItemsProvider, [](const auto*, const auto&) {})) {}

  std::optional<double> onHand(std::int64_t product) const {
    for (const auto& line : container_.read(allStockItemsProvider).items) {
      if (line.productId == product) return line.quantityOnHand;
    }
    return std::nullopt;
  }

 private:
  state::Container& container_;
  state::ProviderSubscription watching_;
};

}  // namespace testsupport
