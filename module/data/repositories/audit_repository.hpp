#pragma once
// The business's audit log, read one page at a time. Each answer is kept as the query's offline copy for
// five minutes; while the server is out of reach a copy that has not expired answers instead. A refusal
// (a 401, a 403, a 500) or an answer that is no page is never answered from a copy, nor kept as one: it
// is passed on.

#include "async/task.hpp"
#include "data/models/access/audit_records.hpp"
#include "data/repositories/base_repository.hpp"

class AuditRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  static constexpr std::chrono::seconds kCopyLifetime{300};

  // GET /api/audit/logs/ with the query's parameters.
  async::Task<AuditLogPage> getAuditLogs(AuditLogQuery query);
};
