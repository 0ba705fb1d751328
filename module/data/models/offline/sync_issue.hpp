#pragma once
// What kind of problem a refused offline write has, whether trying it again can help, and the user's view
// of a queued write with the fixes offered for its problem.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

enum class SyncProblem {
  terminalBlocked,
  sessionClosed,
  insufficientStock,
  missingRecord,
  duplicate,
  permission,
  signIn,
  validation,
  serverError,
  connection,
  unknown,
};

// "SyncProblem.terminalBlocked", …
std::string toString(SyncProblem problem);

// Whether the refusal is final: a status of 400, 403, 404, 405, 409, 410 or 422; without a status, a text
// that says the terminal is blocked. Any other status is never final, whatever the text says.
bool isPermanentSyncFailure(std::optional<int> httpStatus, std::string_view message);

// The kind of problem of a refusal text and its status; earlier phrase rules win over later status rules.
SyncProblem classifySyncError(std::string_view message, std::optional<int> httpStatus);

// ---- the user's view of queued writes ----

// Which queue holds a queued write: the offline store's outbox or the local database's sync queue.
enum class SyncQueueSource { outbox, local };

// The fixes that can be offered for a problem, in the order they are listed.
enum class SyncFix { retry, discard, openRegisters, openStock, signIn };
// "SyncFix.retry", …
std::string toString(SyncFix fix);

struct SyncProblemInfo {
  std::string title;
  std::string explanation;
  // The first is the main one.
  std::vector<SyncFix> fixes;
};

// One queued write the server has not yet received, waiting or failed.
struct SyncIssue {
  std::string id{};
  SyncQueueSource source = SyncQueueSource::outbox;
  std::string entityType{};
  std::optional<std::string> entityId = std::nullopt;
  std::string action = "POST";
  std::string path{};
  nlohmann::json data{};
  Timestamp createdAt{};
  std::int64_t attempts = 0;
  std::string status = "pending";
  std::string reason{};
  std::optional<int> httpStatus = std::nullopt;

  bool isFailed() const { return status == "failed"; }
  // A queued sale: the entity type "order", or a path under "/orders/".
  bool isSale() const;
  // "New", "Change", "Delete", or the method upper-cased.
  std::string operationLabel() const;
  std::string kindLabel() const;
  SyncProblem problem() const;
  // "Total 12 · 1 item · mobile money" for a sale, the record's name or amount otherwise; may be empty.
  std::string summary() const;
  // The copyable report: a pretty-printed JSON object.
  std::string detailsText() const;
  // The payload as an object: a map copied, a text holding an object parsed; an empty object otherwise.
  nlohmann::json body() const;
};

// The label of an entity type ("Sale", "Stock adjustment", "Unit of measurement"), or, for none or
// "generic", the last word of the path that is not a number ("Mark sent"; "Change" when there is none).
std::string syncEntityLabel(std::string_view entityType, std::string_view path);
SyncProblemInfo describeSyncProblem(const SyncIssue& issue);
