#pragma once
// The inventory states of the current business that other areas read. Built anew for every business (the
// tenant epoch) and after notices of stock, product, warehouse and stock movement changes.

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/repositories/warehouse_repository.hpp"
#include "state/provider.hpp"

inline const state::Provider warehouseRepositoryProvider{
    [](state::Ref&) { return std::make_shared<WarehouseRepository>(); }, {.name = "warehouseRepository"}};

// The low-stock lines: computed from the local copy whenever it holds any stock line (even when none is
// low); else the server's report while online, and none offline. Fails only when the local copy cannot be
// read.
extern const state::FutureProvider<std::vector<nlohmann::json>> lowStockReportProvider;
