#pragma once
// The supplier bills service of the program and the deliveries that still have value to bill, loaded on
// first watch and again when invalidated (after a bill is recorded) or when the business changes.

#include <memory>
#include <vector>

#include "data/repositories/modules/supplier_bills_repository.hpp"
#include "state/provider.hpp"

inline const state::Provider supplierBillsRepositoryProvider{
    [](state::Ref&) { return std::make_shared<SupplierBillsRepository>(); }, {.name = "supplierBillsRepository"}};

extern const state::FutureProvider<std::vector<BillableDelivery>> billableDeliveriesProvider;
