/*
 * Binds the audit log read to a provider family keyed by its query.
 */
#include "providers/audit_providers.hpp"

#include "providers/auth_provider.hpp"
#include "providers/tenant_read.hpp"

decltype(auditLogsProvider) auditLogsProvider =
    tenantReadOf<auditRepositoryProvider, &AuditRepository::getAuditLogs>({.name = "auditLogs"});
