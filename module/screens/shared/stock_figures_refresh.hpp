#pragma once
// After a write that moved stock (a receipt, a count, a transfer): the low-stock report, summary and
// product lists, the dashboards' low-stock list, the warehouse dashboard and the product stock figures are
// marked out of date, so whatever shows them reads them again.

namespace state {
class Container;
}

void invalidateStockFigures(state::Container& container);
