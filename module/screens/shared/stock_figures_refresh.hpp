#pragma once
// After a write that moved stock (a receipt, a count, a transfer): the low-stock report, summary and
// product lists, the dashboards' low-stock list, the warehouse dashboard and the product stock figures are
// marked out of date, so whatever shows them reads them again.

#include <cstdint>
#include <optional>
#include <set>

namespace state {
class Container;
}

void invalidateStockFigures(state::Container& container);

// Where a write that moved stock left the stock it moved.
enum class StockMovedIn {
  device,  // the device's copy holds it too (kept here to be sent, or mirrored from the server's answer)
  server,  // only the server holds it: the device's copy learns it from the next stock download
};

// A write that moved stock was done (or may have been: its answer was lost): the stock figures are marked
// out of date and the stock lists already open read the stock again, from the device's copy or from the
// server, as `where` says; `products` are those it moved, when known. Either write may still wait on the
// device (queued, or its answer lost): the server's figures are read once more after the next push pass
// that runs while the server is reached. Call it with a container taken before the write's await: it runs
// also when the screen that wrote has gone.
void stockWriteDone(state::Container& container, StockMovedIn where, std::optional<std::set<std::int64_t>> products = std::nullopt);

// A write that moved stock may wait on the device (queued, or its answer lost and sent again under its
// key), perhaps after its screen has gone: the server's stock figures are read again after the next push
// pass that runs while the server is reached. `stockWriteDone` does this for every stock write.
void stockWriteMayWait(state::Container& container);

