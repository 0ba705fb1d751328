#pragma once
// What the construction screens watch: the repository and, through it, the dashboard overview, the contract
// defaults, the project lists by status filter, one project with its bill of quantities, budget, costs,
// materials on site, wage sheets, variations and certificates, one wage sheet, every certificate (or the
// unpaid ones) and one certificate.
//
// The repository is made again on every business switch or sign-out, and every value below it reloads then.
// The values drop themselves when nothing watches them. Screens that write read the repository without
// watching it, and after a change call `refreshProject`.
//
//   const auto& project = watch(projectProvider(id));
//   co_await read(constructionRepositoryProvider)->recordCost(id, body, key);  refreshProject(ref, id);

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/models/construction/construction_records.hpp"
#include "data/repositories/modules/construction_repository.hpp"
#include "state/provider.hpp"

extern const state::Provider<std::shared_ptr<ConstructionRepository>> constructionRepositoryProvider;
extern const state::FutureProvider<ContractorOverview> contractorOverviewProvider;
extern const state::FutureProvider<ContractorSettings> contractorSettingsProvider;
// Keyed by the status filter ("open", "all", "tender", …); no search.
extern const state::FutureProviderFamily<std::vector<Project>, std::string> projectsProvider;
// Keyed by the project id.
extern const state::FutureProviderFamily<Project, std::int64_t> projectProvider;
extern const state::FutureProviderFamily<std::vector<BoqItem>, std::int64_t> boqProvider;
extern const state::FutureProviderFamily<std::vector<BudgetEntry>, std::int64_t> budgetProvider;
extern const state::FutureProviderFamily<std::vector<ProjectCost>, std::int64_t> projectCostsProvider;
extern const state::FutureProviderFamily<std::vector<SiteMaterial>, std::int64_t> siteMaterialsProvider;
extern const state::FutureProviderFamily<std::vector<WageSheet>, std::int64_t> wageSheetsProvider;
extern const state::FutureProviderFamily<std::vector<Variation>, std::int64_t> variationsProvider;
extern const state::FutureProviderFamily<std::vector<Certificate>, std::int64_t> projectCertificatesProvider;
// Keyed by the wage sheet id.
extern const state::FutureProviderFamily<WageSheet, std::int64_t> wageSheetProvider;
// Keyed by "unpaid only".
extern const state::FutureProviderFamily<std::vector<Certificate>, bool> allCertificatesProvider;
// Keyed by the certificate id.
extern const state::FutureProviderFamily<Certificate, std::int64_t> certificateProvider;

// Reloads everything that shows the project: its record, bill of quantities, budget, costs, materials, wage
// sheets, variations and certificates; then every project list, every certificates list and the overview.
// One wage sheet, one certificate and the contract defaults are left to the screens that change them.
// Watched values read again at once, the others on their next watch.
template <typename AnyRef>
void refreshProject(AnyRef& ref, std::int64_t projectId) {
  ref.invalidate(projectProvider(projectId));
  ref.invalidate(boqProvider(projectId));
  ref.invalidate(budgetProvider(projectId));
  ref.invalidate(projectCostsProvider(projectId));
  ref.invalidate(siteMaterialsProvider(projectId));
  ref.invalidate(wageSheetsProvider(projectId));
  ref.invalidate(variationsProvider(projectId));
  ref.invalidate(projectCertificatesProvider(projectId));
  ref.invalidate(projectsProvider);
  ref.invalidate(allCertificatesProvider);
  ref.invalidate(contractorOverviewProvider);
}
