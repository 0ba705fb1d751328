/*
 * Builds the entries provider by binding the repository's provider to its getEntries member
 * function.
 */
#include "providers/owner_tax_providers.hpp"

#include "providers/auth_provider.hpp"
#include "providers/tenant_read.hpp"

decltype(ownerTaxEntriesProvider) ownerTaxEntriesProvider =
    tenantRead<ownerTaxRepositoryProvider, &OwnerTaxRepository::getEntries>({.name = "ownerTaxEntries"});
