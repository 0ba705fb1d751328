#pragma once
// What the payroll and self-service repositories read out of answers they take in whatever their status:
// the failure text an object names, the JSON of a raw body, and the bytes of a raw answer; and the
// calls they share.

#include <optional>
#include <string>
#include <string_view>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/services/api_service.hpp"
#include "net/request.hpp"

class BaseRepository;

// A value as a message part: a list its items' text forms joined with single spaces, null nothing, a
// text itself, anything else its JSON form.
std::string staffAnswerText(const nlohmann::ordered_json& value);
// The failure text of an object answer: the first of "error", "detail" and "message" that gives a
// non-blank text, else every non-empty value in the object's order joined with single spaces; none when
// that is blank too, or the body is no object.
std::optional<std::string> staffAnswerObjectMessage(const nlohmann::ordered_json& body);
// Raw bytes read as UTF-8 JSON; null when they are not.
nlohmann::ordered_json staffAnswerJsonOf(std::string_view bytes);
// The bytes of a raw answer (a saved list of byte values is copied byte by byte).
std::string staffAnswerBytes(const nlohmann::ordered_json& data);

// Every answer but a 401 and a gateway's 502 to 504 is judged by the repository; a 401 is left to the
// client's token refresh, and a 502 to 504 is the server out of reach as the client takes it (a read is
// answered from its saved copy, a write's outcome is unknown), never a refusal in the server's words.
bool staffTakesStatus(int status);

// A call of `method` to `path` taken in whatever status `staffTakesStatus` takes, under the write's key
// (the caller's, else that of the decision: see data/services/shared_decisions.hpp); a failure to get an
// answer is thrown on as the repository's `rethrowTyped` gives it.
async::Task<ApiResponse> staffSend(const BaseRepository& repository, ApiService& api, net::Method method,
                                   std::string path, RequestBody data = {},
                                   std::optional<std::string> idempotencyKey = std::nullopt, ApiCall call = {});

// A raw answer's status and bytes.
struct StaffRawAnswer {
  int status = 0;
  std::string bytes;
};
// A GET of `path` by `staffSend`, taken raw.
async::Task<StaffRawAnswer> staffRawGet(const BaseRepository& repository, ApiService& api, std::string path);
