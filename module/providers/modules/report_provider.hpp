#pragma once
// The report library's providers: the repository, the catalogue, one document per run request, and the
// choices of the cashier, register and POS-session filters. Each keeps its value while nobody watches it,
// and loads again for a new business or sign-out (the tenant epoch); the catalogue and documents also when
// the user's report right changes, the filter choices when the signed-in user does. Nothing here follows
// change notices: the report screens invalidate what they refresh.

#include <memory>
#include <string>
#include <vector>

#include "data/models/access/rbac_records.hpp"
#include "data/models/pos_session/pos_session.hpp"
#include "data/models/pos_session/register.hpp"
#include "data/repositories/report_repository.hpp"
#include "state/provider.hpp"

// One choice of a filter drop-down: the identifier sent as the filter's value, and what is shown.
struct ReportFilterOption {
  std::string value;
  std::string label;
  bool operator==(const ReportFilterOption&) const = default;
};

// The choices, sorted by label ignoring case:
// a user as "name · e-mail" (the display name alone when either is missing);
std::vector<ReportFilterOption> reportCashierOptions(const std::vector<RbacUser>& users);
// a register as "name · code" (the name alone without a code), once per identifier, the last one read winning;
std::vector<ReportFilterOption> reportRegisterOptions(const std::vector<Register>& registers);
// a session as "number · register · opening date", leaving out blank parts, once per identifier.
std::vector<ReportFilterOption> reportSessionOptions(const std::vector<POSSession>& sessions);

inline const state::Provider reportRepositoryProvider{[](state::Ref&) { return std::make_shared<ReportRepository>(); },
                                                      {.name = "reportRepository"}};

extern const state::FutureProvider<ReportCatalog> reportCatalogProvider;
extern const state::FutureProviderFamily<ReportDocument, ReportRunRequest> reportDocumentProvider;
extern const state::FutureProvider<std::vector<ReportFilterOption>> reportCashierOptionsProvider;
extern const state::FutureProvider<std::vector<ReportFilterOption>> reportRegisterOptionsProvider;
// The sessions of the period (page size 100, until a short page or one that adds no session).
extern const state::FutureProviderFamily<std::vector<ReportFilterOption>, ReportRequest> reportSessionOptionsProvider;
