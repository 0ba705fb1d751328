#include "providers/audit_providers.hpp"

#include "providers/auth_provider.hpp"

const state::FutureProviderFamily<AuditLogPage, AuditLogQuery> auditLogsProvider{
    [](state::Ref ref, AuditLogQuery query) -> async::Task<AuditLogPage> {
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(auditRepositoryProvider);
      co_return co_await repository->getAuditLogs(std::move(query));
    },
    {.name = "auditLogs"}};
