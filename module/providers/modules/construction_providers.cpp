/*
 * Loads the construction screens' values, each through one call on a shared repository. The
 * repository provider alone watches the tenant epoch; the values watch that provider, so a new
 * epoch replaces the repository and thereby reloads them. Each read is passed with its ref through
 * `readAgainOnServerReturn`, which yields the value the provider holds. Most values are keyed by
 * an integer id, and whether it means a project, a wage sheet or a certificate depends on the
 * provider.
 */
#include "providers/modules/construction_providers.hpp"

#include <optional>

#include "providers/auth_provider.hpp"
#include "providers/refresh_on_changes.hpp"

const state::Provider<std::shared_ptr<ConstructionRepository>> constructionRepositoryProvider{
    [](state::Ref& ref) {
      // This watch is what carries a business switch to the values below, as none of them watches
      // the epoch itself. Without it they would keep the old repository.
      ref.watch(tenantEpochProvider);
      return std::make_shared<ConstructionRepository>();
    },
    {.name = "constructionRepository"}};

const state::FutureProvider<ContractorOverview> contractorOverviewProvider{
    [](state::Ref ref) -> async::Task<ContractorOverview> {
      // `watch` and not `read`: with `read` a replaced repository would not reload this value. The
      // local pointer also keeps the old repository alive until a read already under way has
      // ended.
      auto repository = ref.watch(constructionRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->overview());
    },
    {.name = "constructionOverview", .autoDispose = true}};

// `refreshProject` does not reach this value, so a screen that saves new defaults has to
// invalidate it itself.
const state::FutureProvider<ContractorSettings> contractorSettingsProvider{
    [](state::Ref ref) -> async::Task<ContractorSettings> {
      auto repository = ref.watch(constructionRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->settings());
    },
    {.name = "constructionSettings", .autoDispose = true}};

const state::FutureProviderFamily<std::vector<Project>, std::string> projectsProvider{
    [](state::Ref ref, std::string status) -> async::Task<std::vector<Project>> {
      auto repository = ref.watch(constructionRepositoryProvider);
      std::string noSearch;
      // The search text comes before the status in this call; both are plain strings, so swapping
      // them would still compile. They are moved because neither is needed again.
      co_return co_await readAgainOnServerReturn(ref, repository->projects(std::move(noSearch), std::move(status)));
    },
    {.name = "constructionProjects", .autoDispose = true}};

// Holds a single record per id. The lists in `projectsProvider` are separate copies, which is why
// `refreshProject` invalidates both.
const state::FutureProviderFamily<Project, std::int64_t> projectProvider{
    [](state::Ref ref, std::int64_t id) -> async::Task<Project> {
      auto repository = ref.watch(constructionRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->project(id));
    },
    {.name = "constructionProject", .autoDispose = true}};

// Each project id has its own cached value: refreshing project 7 leaves the bill of quantities of
// project 9 as it was.
const state::FutureProviderFamily<std::vector<BoqItem>, std::int64_t> boqProvider{
    [](state::Ref ref, std::int64_t id) -> async::Task<std::vector<BoqItem>> {
      auto repository = ref.watch(constructionRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->boq(id));
    },
    {.name = "constructionBoq", .autoDispose = true}};

const state::FutureProviderFamily<std::vector<BudgetEntry>, std::int64_t> budgetProvider{
    [](state::Ref ref, std::int64_t id) -> async::Task<std::vector<BudgetEntry>> {
      auto repository = ref.watch(constructionRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->budget(id));
    },
    {.name = "constructionBudget", .autoDispose = true}};

// Recording a cost can touch more than this list, so follow it with `refreshProject`, which also
// reloads the budget and the overview.
const state::FutureProviderFamily<std::vector<ProjectCost>, std::int64_t> projectCostsProvider{
    [](state::Ref ref, std::int64_t id) -> async::Task<std::vector<ProjectCost>> {
      auto repository = ref.watch(constructionRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->costs(id));
    },
    {.name = "constructionCosts", .autoDispose = true}};

const state::FutureProviderFamily<std::vector<SiteMaterial>, std::int64_t> siteMaterialsProvider{
    [](state::Ref ref, std::int64_t id) -> async::Task<std::vector<SiteMaterial>> {
      auto repository = ref.watch(constructionRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->onSite(id));
    },
    {.name = "constructionSiteMaterials", .autoDispose = true}};

// The key here is the project's id, while `wageSheetProvider` below takes the sheet's own. Both
// are 64-bit integers, so the compiler does not catch a mix-up.
const state::FutureProviderFamily<std::vector<WageSheet>, std::int64_t> wageSheetsProvider{
    [](state::Ref ref, std::int64_t id) -> async::Task<std::vector<WageSheet>> {
      auto repository = ref.watch(constructionRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->wageSheets(id));
    },
    {.name = "constructionWageSheets", .autoDispose = true}};

const state::FutureProviderFamily<std::vector<Variation>, std::int64_t> variationsProvider{
    [](state::Ref ref, std::int64_t id) -> async::Task<std::vector<Variation>> {
      auto repository = ref.watch(constructionRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->variations(id));
    },
    {.name = "constructionVariations", .autoDispose = true}};

// Shares the repository's `certificates` call with `allCertificatesProvider`; here the project id
// is given and the unpaid argument is left at its default.
const state::FutureProviderFamily<std::vector<Certificate>, std::int64_t> projectCertificatesProvider{
    [](state::Ref ref, std::int64_t id) -> async::Task<std::vector<Certificate>> {
      auto repository = ref.watch(constructionRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->certificates(id));
    },
    {.name = "constructionProjectCertificates", .autoDispose = true}};

const state::FutureProviderFamily<WageSheet, std::int64_t> wageSheetProvider{
    [](state::Ref ref, std::int64_t id) -> async::Task<WageSheet> {
      auto repository = ref.watch(constructionRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->wageSheet(id));
    },
    {.name = "constructionWageSheet", .autoDispose = true}};

// The two keys, true and false, are cached apart. `refreshProject` invalidates the whole family,
// so both lists reload whichever one a screen shows.
const state::FutureProviderFamily<std::vector<Certificate>, bool> allCertificatesProvider{
    [](state::Ref ref, bool unpaid) -> async::Task<std::vector<Certificate>> {
      auto repository = ref.watch(constructionRepositoryProvider);
      // No project id is passed, so the list spans all projects and `unpaid` is the only filter.
      co_return co_await readAgainOnServerReturn(ref, repository->certificates(std::nullopt, unpaid));
    },
    {.name = "constructionAllCertificates", .autoDispose = true}};

// Keyed by the certificate's own id, so `refreshProject`, which knows only the project's, cannot
// reach it.
const state::FutureProviderFamily<Certificate, std::int64_t> certificateProvider{
    [](state::Ref ref, std::int64_t id) -> async::Task<Certificate> {
      auto repository = ref.watch(constructionRepositoryProvider);
      co_return co_await readAgainOnServerReturn(ref, repository->certificate(id));
    },
    {.name = "constructionCertificate", .autoDispose = true}};
