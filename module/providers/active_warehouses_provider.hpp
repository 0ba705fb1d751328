#pragma once
// The business's active warehouses as pickers offer them (the default first, then by name ignoring case):
// the device's list first when it holds any, then the server's. With neither, it reloads by itself as soon
// as the connection comes back. Built anew for every business.

#include <vector>

#include "data/models/warehouse/warehouse.hpp"
#include "state/provider.hpp"

// Only the active rows, the default first, then by lower-cased name (stable).
void orderActiveWarehouses(std::vector<WarehouseListItem>& warehouses);

extern const state::StreamProvider<std::vector<WarehouseListItem>> activeWarehousesProvider;
