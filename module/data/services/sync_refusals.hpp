#pragma once
// Reading the outcome of a replayed offline write: whether a failure only means that the server could not
// be reached (the write then waits), and the readable refusal text of an answer.

#include <exception>
#include <optional>
#include <string>

#include "core/utils/json.hpp"
#include "data/services/api_response.hpp"

// True when the failure shows that the server was out of reach: a failure of the HTTP client with no
// answer and a connection error, a time-out or an unknown kind, or status 502, 503 or 504. The decision
// is on the kind and the status only; a failure without a request failure behind it is not one.
bool isUnreachableFailure(const std::exception_ptr& failure);

// The refusal text of an answer: what its body says, else "Server returned " and the status.
std::string refusalReason(const ApiResponse& answer);
// What a body value says: a text (JSON text decoded first, HTML pages ignored, at most 400 characters), the
// messages of a list joined by blanks, an object's "error", "detail", "message" or "non_field_errors", or
// else all of its entries, in the order the server sent them, as "key words: message" joined by "; ". None
// when it says nothing.
std::optional<std::string> refusalTextFromBody(const nlohmann::ordered_json& body);
