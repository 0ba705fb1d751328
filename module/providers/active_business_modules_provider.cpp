/*
 * Runs the module load for the current business and shares its outcome as a list and as a key set.
 * Each run starts from the list last kept for the schema, and a result flagged as new is stored
 * back under that schema. The key set watches the run, the schema and the kept lists, so it
 * recomputes when one of them changes.
 */
#include "providers/active_business_modules_provider.hpp"

#include <memory>

#include "data/repositories/tenant_repository.hpp"
#include "data/services/realtime_service.hpp"
#include "providers/auth_provider.hpp"
#include "providers/refresh_on_changes.hpp"
#include "providers/tenant_config_provider.hpp"

const state::StateProvider<LastGoodBusinessModules> lastGoodActiveBusinessModulesProvider{
    [](state::Ref&) { return LastGoodBusinessModules{}; }, {.name = "lastGoodActiveBusinessModules"}};

const state::FutureProvider<BusinessModuleList> activeBusinessModulesProvider{
    [](state::Ref ref) -> async::Task<BusinessModuleList> {
      ref.watch(tenantEpochProvider);
      const std::string schema = ref.watch(currentSchemaProvider);
      auto events = std::make_shared<async::Subscription>(
          RealtimeService::instance().events().listen([ref](const RealtimeEvent& event) {
            if (event.type == "business_module" && ref.mounted()) ref.invalidateSelf();
          }));
      // A run that is replaced must drop its listener, or each rerun would add one more.
      ref.onDispose([events] { events->cancel(); });

      auto repository = ref.read(tenantRepositoryProvider);
      BusinessModuleCalls calls{
          .getBusinessModules = [repository](bool activeOnly) { return repository->getBusinessModules(activeOnly); },
          .initializeBusinessModules = [repository] { return repository->initializeBusinessModules(); },
      };
      // Read, not watched: this run writes to the same provider below, and watching it would make
      // the run set itself off again.
      auto lastGood = ref.read(lastGoodActiveBusinessModulesProvider).find(schema);
      // Nothing to go on while the server was out of reach: the modules are read again once it is reached.
      auto result = co_await readAgainOnServerReturn(ref, loadActiveBusinessModules(std::move(calls), schema, std::move(lastGood)));
      // The wait may outlast this run; the schema taken at its start keeps the list under the
      // business it was asked for.
      if (result.isNewLastGood && ref.mounted()) {
        auto& kept = ref.read(lastGoodActiveBusinessModulesProvider.notifier());
        kept.update([&](LastGoodBusinessModules lists) {
          lists.remember(schema, result.modules);
          return lists;
        });
      }
      co_return std::move(result.modules);
    },
    {.name = "activeBusinessModules"}};

const state::Provider<std::optional<std::set<std::string>>> activeBusinessModuleKeysProvider{
    [](state::Ref& ref) -> std::optional<std::set<std::string>> {
      const auto& modules = ref.watch(activeBusinessModulesProvider);
      const std::string schema = ref.watch(currentSchemaProvider);
      const auto lastGood = ref.watch(lastGoodActiveBusinessModulesProvider).find(schema);
      // An error counts as no result even when an older value is still held.
      const BusinessModuleList* result = modules.hasError() ? nullptr : modules.valueOrNull();
      return visibleModuleKeys(modules.isLoading(), result, lastGood.get());
    },
    {.name = "activeBusinessModuleKeys"}};
