#pragma once
// The business's audit log, one kept answer per query. Members stay when no screen watches them, so a
// query loaded before shows its answer at once when it is asked for again; a business switch or a
// sign-out loads them again.

#include <memory>

#include "data/repositories/audit_repository.hpp"
#include "state/provider.hpp"

inline const state::Provider auditRepositoryProvider{[](state::Ref&) { return std::make_shared<AuditRepository>(); },
                                                     {.name = "auditRepository"}};

extern const state::FutureProviderFamily<AuditLogPage, AuditLogQuery> auditLogsProvider;
