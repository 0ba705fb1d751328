#include "data/models/offline/sync_issue.hpp"

#include <array>

#include "core/utils/text.hpp"

namespace {

constexpr std::array<std::string_view, 11> kProblemNames{
    "terminalBlocked", "sessionClosed", "insufficientStock", "missingRecord", "duplicate", "permission",
    "signIn",          "validation",    "serverError",       "connection",    "unknown"};

constexpr std::array<int, 7> kFinalStatuses{400, 403, 404, 405, 409, 410, 422};

}  // namespace

std::string toString(SyncProblem problem) {
  return "SyncProblem." + std::string(kProblemNames[static_cast<std::size_t>(problem)]);
}

bool isPermanentSyncFailure(std::optional<int> httpStatus, std::string_view message) {
  if (httpStatus) {
    for (int status : kFinalStatuses) {
      if (status == *httpStatus) return true;
    }
    return false;
  }
  return classifySyncError(message, std::nullopt) == SyncProblem::terminalBlocked;
}

SyncProblem classifySyncError(std::string_view message, std::optional<int> httpStatus) {
  const std::string text = lowerText(message);
  const int status = httpStatus.value_or(0);
  if (containsAny(text, {"blocked by mra", "terminal is blocked", "mra has blocked", "blocked this terminal"})) {
    return SyncProblem::terminalBlocked;
  }
  if (status == 401) return SyncProblem::signIn;
  if (containsAny(text, {"authentication credentials", "token is invalid", "not authenticated",
                         "session expired, please sign in"})) {
    return SyncProblem::signIn;
  }
  if (containsAny(text, {"session is closed", "session has been closed", "session is not open", "no open session",
                         "session was closed", "closed session"})) {
    return SyncProblem::sessionClosed;
  }
  if (containsAny(text, {"insufficient stock", "not enough stock", "out of stock", "exceeds available"})) {
    return SyncProblem::insufficientStock;
  }
  if (containsAny(text, {"already exists", "duplicate", "already been", "already recorded", "unique"})) {
    return SyncProblem::duplicate;
  }
  if (status == 403) return SyncProblem::permission;
  if (containsAny(text, {"permission", "not allowed", "forbidden"})) return SyncProblem::permission;
  if (status == 404) return SyncProblem::missingRecord;
  if (containsAny(text, {"not found", "does not exist", "no longer exists", "invalid pk", "object does not exist"})) {
    return SyncProblem::missingRecord;
  }
  if (status >= 500) return SyncProblem::serverError;
  if (containsAny(text, {"connection", "timeout", "timed out", "socket", "host lookup", "network", "could not reach"})) {
    return SyncProblem::connection;
  }
  if (status >= 400) return SyncProblem::validation;
  if (containsAny(text, {"server returned 5", "internal server error", "bad gateway", "service unavailable"})) {
    return SyncProblem::serverError;
  }
  if (!trimView(message).empty()) return SyncProblem::validation;
  return SyncProblem::unknown;
}
