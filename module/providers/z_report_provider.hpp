#pragma once
// The server's Z report of one session (offline: the device's summary of it), kept for the whole run and
// read again on a business switch and on change notices of sessions, sales, payments and drawer entries.

#include <cstdint>

#include "core/utils/json.hpp"
#include "providers/auth_provider.hpp"
#include "providers/registers_provider.hpp"
#include "providers/tenant_read.hpp"
#include "state/provider.hpp"

inline const state::FutureProviderFamily<nlohmann::ordered_json, std::int64_t> zReportDataProvider{
    TenantReadOf<posSessionRepositoryProvider, &POSSessionRepository::generateZReport,
                 "pos_session order payment cash_movement">{},
    {.name = "zReportData"}};
