#pragma once
// The business's active warehouses as pickers offer them (the default first, then by name): the device's
// list, else the server's. Built anew for every business and after notices of warehouse changes.

#include <vector>

#include "data/models/warehouse/warehouse.hpp"
#include "state/provider.hpp"

extern const state::FutureProvider<std::vector<WarehouseListItem>> activeWarehousesProvider;
