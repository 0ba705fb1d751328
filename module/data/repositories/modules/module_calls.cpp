/*
 * Sends the repositories' requests and judges what comes back. The sending helpers differ in the
 * key a write goes under, and the row and object reads hand their judging step to `readAccepted`.
 * The write checks build on each other: `successBody` passes an object or null, `createdBody`
 * refuses the null, and `createdRecordBody` and `importSummaryBody` also look inside the object. A
 * shape that cannot be read is a `JsonReadError` in `answerRows`, but `AnsweredWithoutRecord` in
 * the write checks, because the server may already have done the work.
 */
#include "data/repositories/modules/module_calls.hpp"

#include <stdexcept>

#include "core/utils/json_fields.hpp"
#include "data/services/api_status.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/method_call.hpp"
#include "data/services/page_walk.hpp"
#include "data/services/read_accepted.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/answered_without_record.hpp"

namespace {

// A write goes out as PATCH, DELETE or else POST.
net::Method writeMethod(net::Method method) {
  return method == net::Method::patch || method == net::Method::delete_ ? method : net::Method::post;
}

// The list value of a list answer: the body when it is a list, else its "results", or its "data" when
// "results" is null or missing; none when the object holds neither.
const nlohmann::json* listOf(const nlohmann::json& body) {
  // A body that is no object comes back as itself, null or a number included, so callers still
  // test `is_array`. The pointer leads into `body` and is good only while that lives.
  if (!body.is_object()) return &body;
  for (const char* name : {"results", "data"}) {
    // The first value that is not null decides, whatever its type: {"results": 5, "data": []}
    // gives the 5 and "data" is not looked at.
    if (const auto found = body.find(name); found != body.end() && !found->is_null()) return &*found;
  }
  return nullptr;
}

// The entries of `list` that are objects.
std::vector<nlohmann::json> objectRowsOf(const nlohmann::json& list) {
  std::vector<nlohmann::json> rows;
  rows.reserve(list.size());
  for (const auto& entry : list) {
    if (entry.is_object()) rows.push_back(entry);
  }
  return rows;
}

// A write's success body must be its record or none: anything else tells nothing of what the server did.
template <typename Json>
void requireRecordOrNone(const Json& body, int status) {
  if (!body.is_null() && !body.is_object()) throw AnsweredWithoutRecord(status);
}

}  // namespace

ApiCall keyedApiCall(const std::string& key) {
  ApiCall call;
  call.options.headers.set("X-Idempotency-Key", key);
  return call;
}

async::Task<ApiResponse> sendWrite(ApiService& api, net::Method method, std::string target, RequestBody body,
                                   std::optional<std::string> idempotencyKey) {
  co_return co_await sendDecided(api, writeMethod(method), std::move(target), std::move(body),
                                 std::move(idempotencyKey));
}

async::Task<ApiResponse> sendChecked(ApiService& api, net::Method method, std::string target, RequestBody body,
                                     std::optional<std::string> idempotencyKey, std::function<void(const ApiResponse&)> check) {
  ApiCall call;
  co_return co_await sendDecided(api, writeMethod(method), std::move(target), std::move(body), std::move(idempotencyKey),
                                 std::move(call), std::move(check));
}

async::Task<ApiResponse> sendJson(ApiService& api, net::Method method, std::string target, RequestBody body,
                                  std::optional<std::string> idempotencyKey) {
  // Without a key the call carries no header, and as this path does not use `sendDecided`, no key
  // is taken from a decision either; `sendWrite` is the one that does that.
  ApiCall call = idempotencyKey ? keyedApiCall(*idempotencyKey) : ApiCall{};
  co_return co_await sendByMethod(api, writeMethod(method), std::move(target), std::move(body), std::move(call));
}

async::Task<ApiResponse> getWithQuery(ApiService& api, std::string path, nlohmann::json query) {
  ApiCall call{.queryParameters = std::move(query)};
  co_return co_await api.get(std::move(path), std::move(call));
}

async::Task<std::vector<nlohmann::json>> getRows(ApiService& api, std::string path, nlohmann::json query) {
  ApiCall call{.queryParameters = std::move(query)};
  auto read = [](const ApiResponse& answer) { return answerRows(nlohmann::json(answer.data)); };
  co_return co_await readAccepted(api, std::move(path), std::move(call), read);
}

async::Task<nlohmann::json> getObject(ApiService& api, std::string path, nlohmann::json query) {
  ApiCall call{.queryParameters = std::move(query)};
  auto read = [](const ApiResponse& answer) { return answerObject(answer); };
  co_return co_await readAccepted(api, std::move(path), std::move(call), read);
}

nlohmann::json answerObject(const ApiResponse& answer) {
  // Parentheses, not braces: the library can take a braced value as a list of one element, which
  // would then be refused as no object.
  nlohmann::json body(answer.data);
  requireObject(body, "the answer");
  return body;
}

std::vector<nlohmann::json> answerRows(const nlohmann::json& body) {
  requireHeldList(body, {"results", "data"});
  const nlohmann::json* list = listOf(body);
  if (list == nullptr || !list->is_array()) {
    throw JsonReadError(std::string("a list answer must be a list, not ") + (list ? list->type_name() : "none"));
  }
  return objectRowsOf(*list);
}

std::vector<nlohmann::json> writtenRows(const ApiResponse& answer) {
  const nlohmann::json body(answer.data);
  const nlohmann::json* list = body.is_array() || body.is_object() ? listOf(body) : nullptr;
  // Same shapes as in `answerRows`, but another failure: a write with an unreadable answer may
  // still have been recorded, so the error carries its status.
  if (list == nullptr || !list->is_array()) throw AnsweredWithoutRecord(answer.status);
  return objectRowsOf(*list);
}

bool holdsAnyKeyOf(const nlohmann::ordered_json& answer, const nlohmann::json& sent) {
  if (!answer.is_object() || !sent.is_object()) return false;
  for (const auto& entry : sent.items()) {
    // The key alone counts, not its value: after sending {"name": "A"}, an answer {"name": null}
    // is a match. An empty `sent` matches nothing.
    if (answer.contains(entry.key())) return true;
  }
  return false;
}

nlohmann::json answerMap(const nlohmann::json& body) { return body.is_object() ? body : nlohmann::json::object(); }

void failCall(const std::string& message) { throw std::runtime_error(message); }

void needSuccess(const ApiResponse& answer, const std::string& sentence) {
  if (!isSuccessStatus(answer.status)) failCall(sentence);
}

nlohmann::json createdObject(const ApiResponse& answer, const std::string& sentence) {
  // The status goes first: a refusal's body can be an object too, and would otherwise pass as the
  // record made.
  needSuccess(answer, sentence);
  return createdBody(nlohmann::json(answer.data), answer.status);
}

nlohmann::json successBody(nlohmann::json body, int status) {
  requireRecordOrNone(body, status);
  return body;
}

async::Task<ApiResponse> updatedOrReadAgain(ApiService& api, ApiResponse answer, std::string path) {
  if (!isSuccessStatus(answer.status)) co_return answer;
  // `contains` is false on null, so a 204 without a body goes on to the read just as {"detail":
  // "Saved."} does.
  if (successBody(nlohmann::json(answer.data), answer.status).contains("id")) co_return answer;
  ApiResponse again = co_await api.get(path);
  // The status thrown is the write's, not the read's: the write did succeed, and only what it
  // stored is unknown.
  if (again.status != 200 || !again.data.is_object() || !again.data.contains("id")) throw AnsweredWithoutRecord(answer.status);
  co_return again;
}

// Hands back a reference into `answer`, without a copy, so the answer must outlive its use.
const nlohmann::ordered_json& successBody(const ApiResponse& answer) { return successBody(answer.data, answer.status); }

void checkRecordOrNone(const ApiResponse& answer) { successBody(answer); }

const nlohmann::ordered_json& successBody(const nlohmann::ordered_json& body, int status) {
  requireRecordOrNone(body, status);
  return body;
}

nlohmann::json createdBody(nlohmann::json body, int status) {
  body = successBody(std::move(body), status);
  if (body.is_null()) throw AnsweredWithoutRecord(status);
  return body;
}

nlohmann::json importSummaryBody(nlohmann::json body, int status, const std::vector<std::string>& counts) {
  body = createdBody(std::move(body), status);
  for (const std::string& count : counts) {
    // Tests that a count is there, not that it is above zero: {"created": 0} is a valid summary of
    // an import that made nothing. One of the names in `counts` is enough.
    if (importCount(body, count)) return body;
  }
  throw AnsweredWithoutRecord(status);
}

std::optional<std::int64_t> importCount(const nlohmann::json& summary, const std::string& count) {
  if (!summary.is_object()) return std::nullopt;
  const auto found = summary.find(count);
  if (found == summary.end()) return std::nullopt;
  return json_value::integer(*found);
}

nlohmann::json createdRecordBody(nlohmann::json body, int status) {
  body = createdBody(std::move(body), status);
  const auto id = body.find("id");
  // The type is tested before the value is read, since reading a text as a number would throw the
  // library's own error. So 7 and "a7" name a record, while 0, "", null and 7.0 do not.
  const bool named = id != body.end() && ((id->is_number_integer() && id->get<std::int64_t>() > 0) ||
                                          (id->is_string() && !id->get_ref<const std::string&>().empty()));
  if (!named) throw AnsweredWithoutRecord(status);
  return body;
}
