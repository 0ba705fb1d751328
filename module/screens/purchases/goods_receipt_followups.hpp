#pragma once
// What a goods receipt recorded or reversed changed elsewhere: the receiving warehouse's stock lines, the
// purchasing dashboard and the receipt's order are marked out of date, the stock moved is told as every
// stock write tells it (`stockWriteDone`, from the device's copy or the server as `where` says), and the
// order list reloads.

#include <cstdint>
#include <optional>

#include "data/models/purchases/goods_receipt.hpp"
#include "screens/shared/stock_figures_refresh.hpp"

namespace state {
class Container;
}

void refreshAfterGoodsReceipt(state::Container& container, const GoodsReceipt& receipt,
                              std::optional<std::int64_t> warehouseId, StockMovedIn where);
