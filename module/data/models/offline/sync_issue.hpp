#pragma once
// What kind of problem a refused offline write has, and whether trying it again can help.

#include <optional>
#include <string>
#include <string_view>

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
