/*
 * Turns server answers of varying shape into text, JSON or bytes, and sends calls whose refusals
 * come back as answers to be judged. `staffRawGet` goes through `staffSend`, which puts
 * `staffTakesStatus` on the call and sorts what is thrown by the method used. The text, JSON and
 * byte readers keep no state, so each can be applied to an answer on its own.
 */
#include "data/repositories/modules/staff_answers.hpp"

#include "core/utils/text.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/api_status.hpp"
#include "data/services/shared_decisions.hpp"

using ordered_json = nlohmann::ordered_json;

std::string staffAnswerText(const ordered_json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  if (value.is_array()) {
    std::string joined;
    // Nested lists are flattened by the recursion: ["a", ["b", 3]] gives "a b 3".
    for (const auto& item : value) {
      if (!joined.empty()) joined += ' ';
      joined += staffAnswerText(item);
    }
    return joined;
  }
  return value.dump();
}

std::optional<std::string> staffAnswerObjectMessage(const ordered_json& body) {
  if (!body.is_object()) return std::nullopt;
  for (const char* key : {"error", "detail", "message"}) {
    const auto found = body.find(key);
    if (found == body.end()) continue;
    std::string text = staffAnswerText(*found);
    // Trimming only decides whether the text is blank; the text itself is returned with its
    // spaces.
    if (!trimView(text).empty()) return text;
  }
  std::string joined;
  for (const auto& [key, value] : body.items()) {
    std::string text = staffAnswerText(value);
    if (text.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += text;
  }
  if (trimView(joined).empty()) return std::nullopt;
  return joined;
}

ordered_json staffAnswerJsonOf(std::string_view bytes) {
  // The parser refuses malformed UTF-8 inside texts, and anything that is no JSON.
  ordered_json body = ordered_json::parse(bytes, nullptr, false);
  // With exceptions off, a failed parse yields a discarded value; it becomes null so that callers
  // have one case to test.
  return body.is_discarded() ? ordered_json() : body;
}

std::string staffAnswerBytes(const ordered_json& data) {
  if (data.is_string()) return data.get<std::string>();
  std::string bytes;
  if (data.is_array()) {
    // An item that is no integer becomes a zero byte, which keeps the length and later positions:
    // [72, "x", 105] gives three bytes.
    for (const auto& value : data) bytes += static_cast<char>(value.is_number_integer() ? value.get<int>() : 0);
  }
  return bytes;
}

bool staffTakesStatus(int status) { return status != 401 && !isUnreachableStatus(status); }

async::Task<ApiResponse> staffSend(const BaseRepository& repository, ApiService& api, net::Method method,
                                   std::string path, RequestBody data, std::optional<std::string> idempotencyKey,
                                   ApiCall call) {
  // Set after `call` arrives, so a status test the caller put there is replaced.
  call.options.acceptStatus = staffTakesStatus;
  try {
    co_return co_await sendDecided(api, method, std::move(path), std::move(data), std::move(idempotencyKey),
                                   std::move(call));
  } catch (...) {
    // A write whose answer was lost leaves the device online: pressed again, it is a retry under its key.
    if (method == net::Method::get) repository.rethrowTyped(std::current_exception());
    repository.rethrowOnlineOnly(std::current_exception());
  }
}

async::Task<StaffRawAnswer> staffRawGet(const BaseRepository& repository, ApiService& api, std::string path) {
  ApiCall call;
  call.options.rawBody = true;
  RequestBody none;
  const ApiResponse answer = co_await staffSend(repository, api, net::Method::get, std::move(path), std::move(none),
                                                std::nullopt, std::move(call));
  co_return StaffRawAnswer{.status = answer.status, .bytes = staffAnswerBytes(answer.data)};
}
