/*
 * Defines the watchable read of billable deliveries, which `tenantRead` builds from the
 * repository's `getBillable`.
 */
#include "providers/modules/supplier_bills_provider.hpp"

#include "providers/auth_provider.hpp"
#include "providers/tenant_read.hpp"

decltype(billableDeliveriesProvider) billableDeliveriesProvider =
    tenantRead<supplierBillsRepositoryProvider, &SupplierBillsRepository::getBillable>({.name = "billableDeliveries"});
