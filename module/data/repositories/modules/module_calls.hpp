#pragma once
// The request and answer pieces the module repositories share: a JSON write with the
// caller's idempotency key, the answer that must be an object, the list rows that must all be objects, and
// the call's own failure sentence.
//
//   const ApiResponse answer = co_await sendJson(apiService, net::Method::post, path, std::move(body), key);
//   co_return createdRecord<Asset>(answer, "Failed to create asset");

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/answered_without_record.hpp"
#include "data/services/read_accepted.hpp"

// A call that carries `key` as "X-Idempotency-Key".
ApiCall keyedApiCall(const std::string& key);

// A POST, PATCH or DELETE of `body`, with "X-Idempotency-Key" when a key is given.
async::Task<ApiResponse> sendJson(ApiService& api, net::Method method, std::string path, RequestBody body,
                                  std::optional<std::string> idempotencyKey = std::nullopt);
// `sendJson` of a write that always carries a key: the caller's, else the key of the decision to send this
// body there (data/services/shared_decisions.hpp), which every press of it shares until one is answered.
async::Task<ApiResponse> sendWrite(ApiService& api, net::Method method, std::string path, RequestBody body = {},
                                   std::optional<std::string> idempotencyKey = std::nullopt);
// `sendWrite` of a write whose success must hold what `check` reads from it (the record a create made): the
// check runs before the write's decision is settled (`sendDecided`), so a success it refuses
// (`AnsweredWithoutRecord`) keeps the decision's key and the press again goes under it, where a record read
// after the answer would find the key already dropped and the server would make a second record.
async::Task<ApiResponse> sendChecked(ApiService& api, net::Method method, std::string path, RequestBody body,
                                     std::optional<std::string> idempotencyKey, std::function<void(const ApiResponse&)> check);

// A GET of `path` with the query parameters `query` (null: none).
async::Task<ApiResponse> getWithQuery(ApiService& api, std::string path, nlohmann::json query = nullptr);
// The object rows (`answerRows`) of a GET of `path` with `query` (null: none); an answer that holds no list
// fails the read before the saved reads keep it, so the copy saved before stays for the next read offline.
async::Task<std::vector<nlohmann::json>> getRows(ApiService& api, std::string path, nlohmann::json query = nullptr);
// The object (`answerObject`) of a GET of `path` with `query`, kept by the saved reads only when it is one.
async::Task<nlohmann::json> getObject(ApiService& api, std::string path, nlohmann::json query = nullptr);

// The answer as an object; anything else is an answer of the wrong shape (`JsonReadError`), so that it never
// shows as a record or figures of fallbacks. Thrown on by `rethrowTyped` (or `callRethrowingTyped`) it is one
// failure for reads and writes alike: an answer that holds no record (`AnsweredWithoutRecord`) worded as the
// invalid-answer sentence. A read says that sentence (`failureText`) and offers its retry; a write, which the
// server may have recorded, keeps its key and says the unknown outcome (`writeFailureText`).
nlohmann::json answerObject(const ApiResponse& answer);

// The object rows of a list answer: a bare list whole, or an object's "results", or its "data" when "results"
// is null or missing. Elements that are not objects are skipped. An answer that is no list answer (null, a
// text, a number) or holds no list there ({"count": 3}, {"results": null}, "results": 5) throws
// `JsonReadError` (`requireHeldList`), so that it never shows as a list of none.
std::vector<nlohmann::json> answerRows(const nlohmann::json& body);
// The object rows of a write's success `answer` that sends back the records it wrote: as `answerRows`, but an
// answer that holds no list (none, an object without one) tells nothing of what the server wrote, so the write
// may have been recorded (`AnsweredWithoutRecord`, with the answer's status).
std::vector<nlohmann::json> writtenRows(const ApiResponse& answer);

// The body when it is an object, else an empty object (a record read from it takes its fallbacks).
nlohmann::json answerMap(const nlohmann::json& body);

// A failure that is the operation's own sentence.
[[noreturn]] void failCall(const std::string& message);

// A write's answer must be a success, any 2xx (a 201 create, a 204 action with no body); else `failCall(sentence)`.
void needSuccess(const ApiResponse& answer, const std::string& sentence);
// The record of a create whose server may answer any success: an answer object is the stored record; a
// success without a body, or with one that is no object, holds no record to read back
// (`AnsweredWithoutRecord`: it may have been recorded, the page reads its list again); a status that is no
// success is the call's own sentence.
nlohmann::json createdObject(const ApiResponse& answer, const std::string& sentence);
// The record a create's success `answer` sends back, read from `createdObject`: an object without the server's
// id (`{"detail": "Created."}`) holds no record either, and must not open as record 0 (a category chosen as
// 0, a receipt sent to record 0), so it throws `AnsweredWithoutRecord` too.
template <typename Record>
Record createdRecord(const ApiResponse& answer, const std::string& sentence) {
  Record record = Record::fromJson(createdObject(answer, sentence));
  if (record.id <= 0) throw AnsweredWithoutRecord(answer.status);
  return record;
}
// The record a POST of `body` to `path` made (`createdRecord`), read in the write's check (`sendChecked`).
template <typename Record>
async::Task<Record> sendCreate(ApiService& api, std::string path, RequestBody body, std::optional<std::string> idempotencyKey,
                               std::string sentence) {
  std::optional<Record> made;
  std::function<void(const ApiResponse&)> check = [&made, &sentence](const ApiResponse& answer) {
    made = createdRecord<Record>(answer, sentence);
  };
  co_await sendChecked(api, net::Method::post, std::move(path), std::move(body), std::move(idempotencyKey), std::move(check));
  co_return std::move(*made);
}
// The same for the body of a create answered with success `status` (a 204 where the status is not kept): an
// object is the record; none, or anything else (`successBody`), throws `AnsweredWithoutRecord`.
nlohmann::json createdBody(nlohmann::json body, int status = 204);
// The body of a create answered with success `status` that must be the record made: `createdBody`, and an
// object without the server's id (`{"detail": "Created."}`) holds no record either (`AnsweredWithoutRecord`).
nlohmann::json createdRecordBody(nlohmann::json body, int status = 201);
// The summary of a bulk import answered with success `status`: an object holding at least one of the
// counts named `counts` as a number (or a text of a whole number). An object of none of them
// (`{"detail": "Accepted"}`), or anything else, tells nothing of what was imported: the import may have
// been recorded (`AnsweredWithoutRecord`: its key is kept), never "0 created" as fact.
nlohmann::json importSummaryBody(nlohmann::json body, int status, const std::vector<std::string>& counts);
// One count of an import's summary as `importSummaryBody` takes it: a number (a real cut to its whole part)
// or a text of a whole number ("3"); none when the summary holds no such count. The page that shows the
// counts reads them through it too, so a count the summary was accepted for is never shown as 0.
std::optional<std::int64_t> importCount(const nlohmann::json& summary, const std::string& count);

// The body of a write answered with success `status`, for a caller that reads its record from it: an object
// or none as it came; anything else (a list, a text) tells nothing of what the server did, so the write may
// have been recorded (`AnsweredWithoutRecord`: its key is kept and its page reads its records again) rather
// than refused.
nlohmann::json successBody(nlohmann::json body, int status = 200);
// The same for a write's success `answer` read with its fields in the server's order, with its status.
const nlohmann::ordered_json& successBody(const ApiResponse& answer);
const nlohmann::ordered_json& successBody(const nlohmann::ordered_json& body, int status);
// The check (`sendChecked`) of a write on a record whose success is read by `recordOrReadAgain`: a body that is
// neither the record nor none (`successBody`) is refused before the write's key is let go, so the same write
// pressed again goes under it.
void checkRecordOrNone(const ApiResponse& answer);

// The record of the body of a successful write on a record: an object is the record; none (a 204, an empty
// 200) means the write went through without sending it back, so `readAgain()` reads it from the server; any
// other body may have been recorded (`successBody`, with the answer's `status`). Name `readAgain` before the
// `co_await`.
template <typename Record, typename ReadAgain>
async::Task<Record> recordOrReadAgain(nlohmann::json body, ReadAgain readAgain, int status = 200) {
  body = successBody(std::move(body), status);
  if (body.is_null()) co_return co_await readAgain();
  co_return Record::fromJson(body);
}

// The answer of an update of the record at `path` answered with success: the answer itself when it holds the
// record (its id); a success without it (no body, or `{"detail": "Saved."}`) sent nothing of the record back,
// so it is read again from `path` rather than stored as a record of blanks, and a read again that holds no
// record leaves the outcome open (`AnsweredWithoutRecord`). Another status comes back as it came.
async::Task<ApiResponse> updatedOrReadAgain(ApiService& api, ApiResponse answer, std::string path);

// Whether a write's answer object holds any of the keys `sent` wrote: an object of none of them
// (`{"detail": "Saved."}`) is no record of what was written.
bool holdsAnyKeyOf(const nlohmann::ordered_json& answer, const nlohmann::json& sent);

// The settings (a record without an id of its own) a successful write of the keys `sent` answers with `body`
// and success `status`: an object holding their id or any key sent is them as stored (as `Settings`, the type
// `readAgain` gives: the object itself, or the record read from it); none (a 204, an empty 200), or an object
// holding none of them (`{"detail": "Saved."}`), went through without sending them back, so `readAgain()` reads them from
// the server rather than a form filling itself with blanks; any other body may have been recorded
// (`successBody`). Name `readAgain` and the body before the `co_await`.
template <typename ReadAgain>
auto settingsOrReadAgain(const nlohmann::ordered_json& body, int status, const nlohmann::json& sent, ReadAgain readAgain)
    -> decltype(readAgain()) {
  using Settings = typename decltype(readAgain())::value_type;
  const nlohmann::ordered_json& answered = successBody(body, status);
  if (holdsAnyKeyOf(answered, sent) || (answered.is_object() && answered.contains("id"))) {
    if constexpr (std::is_same_v<Settings, nlohmann::ordered_json>) {
      co_return body;
    } else if constexpr (std::is_same_v<Settings, nlohmann::json>) {
      co_return nlohmann::json(body);
    } else {
      co_return Settings::fromJson(nlohmann::json(body));
    }
  }
  co_return co_await readAgain();
}
// The same for a write's success `answer`.
template <typename ReadAgain>
auto settingsOrReadAgain(const ApiResponse& answer, const nlohmann::json& sent, ReadAgain readAgain) -> decltype(readAgain()) {
  return settingsOrReadAgain(answer.data, answer.status, sent, std::move(readAgain));
}

// The record a write on a record returns. The answer's object is the record; a success without a body (a
// 204, an empty 200) did the write but sent no record back, so `readAgain()` reads it from the server; any
// other body may have been recorded (`successBody`), and a failure status is `failCall(sentence)`.
// Name `readAgain` before the `co_await` of this call.
template <typename Record, typename ReadAgain>
async::Task<Record> writtenRecord(const ApiResponse& answer, std::string sentence, ReadAgain readAgain) {
  needSuccess(answer, sentence);
  co_return co_await recordOrReadAgain<Record>(nlohmann::json(answer.data), std::move(readAgain), answer.status);
}

// The record `id` among `records` read again after a write, else a record that holds only its id.
template <typename Record>
Record listedRecord(std::vector<Record> records, std::int64_t id) {
  for (Record& record : records) {
    if (record.id == id) return std::move(record);
  }
  return Record::fromJson(nlohmann::json{{"id", id}});
}

// The record among `records` (read again after a write answered without it) that `matches`; one no longer
// listed has nothing to show, so for its page the write is as open as a lost answer (`AnsweredWithoutRecord`).
template <typename Record, typename Matches>
Record listedOrUnknown(std::vector<Record> records, Matches matches) {
  for (Record& record : records) {
    if (matches(record)) return std::move(record);
  }
  throw AnsweredWithoutRecord(204);
}

// Runs a repository's request steps; whatever they throw is thrown on as the repository's `rethrowTyped`
// gives it (an `ApiException` with `handleError`'s message, the request failure kept behind it).
template <typename Steps>
auto callRethrowingTyped(const BaseRepository& repository, Steps steps) -> decltype(steps()) {
  try {
    co_return co_await steps();
  } catch (...) {
    repository.rethrowTyped(std::current_exception());
  }
}

// The records of rows that must all be objects; one that is not fails the list (`JsonReadError`).
template <typename Record>
std::vector<Record> objectRecords(const nlohmann::json& rows) {
  std::vector<Record> records;
  records.reserve(rows.size());
  for (const auto& row : rows) {
    requireObject(row, "a list row");
    records.push_back(Record::fromJson(row));
  }
  return records;
}

// The rows of a list read answered with 200: a list answer whole, an object answer's "results" when that is
// a list, else none; another success status gives none.
template <typename Record>
std::vector<Record> listRecords(const ApiResponse& answer) {
  if (answer.status != 200) return {};
  return objectRecords<Record>(BaseRepository::listEntries(nlohmann::json(answer.data)));
}

// The records (`listRecords`) of a GET of `path` with `query` (null: none); an answer that holds no list fails
// the read before the saved reads keep it, so the copy saved before stays for the next read offline.
template <typename Record>
async::Task<std::vector<Record>> getListRecords(ApiService& api, std::string path, nlohmann::json query = nullptr) {
  ApiCall call{.queryParameters = std::move(query)};
  auto read = [](const ApiResponse& answer) { return listRecords<Record>(answer); };
  co_return co_await readAccepted(api, std::move(path), std::move(call), read);
}
