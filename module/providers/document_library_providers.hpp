#pragma once
// The business's file library: one loaded list per query (kept while unwatched; invalidating the family
// reloads them all), the library's totals, and whether the business uses the documents module. Every
// list and the totals load again after a business switch or sign-out.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/models/documents/business_document.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/auth_provider.hpp"
#include "providers/receipt_design_providers.hpp"
#include "providers/tenant_read.hpp"
#include "state/provider.hpp"

inline const state::FutureProviderFamily<std::vector<BusinessDocument>, LibraryQuery> documentLibraryProvider{
    TenantReadOf<documentsRepositoryProvider, &DocumentsRepository::listLibrary>{}, {.name = "documentLibrary"}};

inline const state::FutureProvider<LibrarySummary> documentLibrarySummaryProvider{
    TenantRead<documentsRepositoryProvider, &DocumentsRepository::librarySummary, "document">{},
    {.name = "documentLibrarySummary"}};

// True without module information for the business, else when its modules include "documents".
inline bool documentsModuleOn(const std::optional<std::set<std::string>>& keys) {
  return !keys || keys->contains("documents");
}

inline const state::Provider documentsModuleEnabledProvider{
    [](state::Ref& ref) { return documentsModuleOn(ref.watch(activeBusinessModuleKeysProvider)); },
    {.name = "documentsModuleEnabled"}};
