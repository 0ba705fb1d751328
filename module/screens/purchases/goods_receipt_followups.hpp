#pragma once
// What a goods receipt recorded or reversed changed elsewhere: the receiving warehouse's stock lines, the
// stock and low-stock figures, the purchasing dashboard and the receipt's order are marked out of date,
// and the product, till, stock line and order lists reload. Each reload stands alone: a failure of one is
// dropped and stops none of the others.

#include <cstdint>
#include <optional>

#include "data/models/purchases/goods_receipt.hpp"

namespace state {
class Container;
}

void refreshAfterGoodsReceipt(state::Container& container, const GoodsReceipt& receipt,
                              std::optional<std::int64_t> warehouseId);
