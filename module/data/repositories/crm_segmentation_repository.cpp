/*
 * Reads and writes customer segments, customer groups and referrals over the API, and turns the
 * answers into JSON objects, lists, member pages or export bytes. Segment and group reads that
 * expect JSON pass through `_call`, and their answer is then checked by `_list` or `_map`, so a
 * body of the wrong shape fails instead of reaching the caller. Segment and group writes pass
 * through `_write` or `_delete`, which send under a form's key or as a decision and end a failure
 * in `rethrowOnlineOnly`; nothing here is queued or kept in the local store. Referral calls and
 * the single customer's read use the service directly. The `crm` converters fall back to zero on
 * values they cannot read, so one odd field does not fail a whole page.
 */
#include "data/repositories/crm_segmentation_repository.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core/utils/json_fields.hpp"
#include "core/utils/model_fields.hpp"
#include "core/utils/text.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/api_service.hpp"
#include "data/services/shared_decisions.hpp"

namespace {

using json = nlohmann::json;

constexpr const char* kSegments = "/api/customers/customer-segments/";
constexpr const char* kGroups = "/api/customers/customer-groups/";
constexpr const char* kReferrals = "/api/customers/customer-referrals/";

// The tail goes after the closing slash and brings its own: id 7 with "members/" gives
// "/api/customers/customer-segments/7/members/", and without a tail the path is the record's own.
std::string segmentPath(std::int64_t id, const char* tail = "") { return std::string(kSegments) + std::to_string(id) + "/" + tail; }
std::string groupPath(std::int64_t id, const char* tail = "") { return std::string(kGroups) + std::to_string(id) + "/" + tail; }

// An answer of the wrong shape; the repository's message for it is the unknown error's.
[[noreturn]] void wrongShape(const char* what) { throw JsonReadError(what); }

// The objects of a list answer (a bare list, or an object whose "results" holds it), others dropped.
std::vector<json> _list(const json& answer) {
  const json* value = &answer;
  // A null "results" is passed over, so the object itself is then tested and refused as no list;
  // it does not read as an empty list.
  if (answer.is_object() && answer.contains("results") && !answer["results"].is_null()) value = &answer["results"];
  if (!value->is_array()) wrongShape("the answer is no list");
  std::vector<json> objects;
  for (const json& element : *value) {
    if (element.is_object()) objects.push_back(element);
  }
  return objects;
}

json _map(const json& answer) {
  if (!answer.is_object()) wrongShape("the answer is no object");
  return answer;
}

json idsBody(const std::vector<std::int64_t>& ids) { return json{{"customer_ids", ids}}; }
// Callers send this once and follow no further page, so a list holds at most what one answer
// brings.
json pageOf200() { return json{{"page_size", 200}}; }

}  // namespace

namespace crm {

std::string textOf(const json& value) { return jsonDumpText(value); }

// Reads an integer out of a number or a text and answers 0 for whatever does not fit, never
// wrapping or clamping. A number loses its fraction toward zero (12.9 gives 12, -12.9 gives -12),
// while a text must be a whole integer, so the text 12.5 gives 0.
std::int64_t _int(const json& value) {
  if (value.is_number_integer()) {
    // An unsigned value above the signed maximum would come out of `get` as a negative number, so
    // it is caught first.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return 0;
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    const double number = std::trunc(value.get<double>());
    // The bound lies a little below 2^63 (about 9.223e18): casting a double outside the integer's
    // range is undefined behaviour, and so is casting NaN or infinity.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) return 0;
    return static_cast<std::int64_t>(number);
  }
  const std::string text = trimText(jsonDumpText(value));
  std::string_view digits = text;
  // `std::from_chars` takes a leading minus but no plus, so +42 is read as 42 only once its sign
  // is removed.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The end must be the end of the text, otherwise 12abc would pass as 12. A number too large for
  // 64 bits reports an error and also gives 0.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return 0;
  return number;
}

// The same reading for amounts: a JSON number is returned as it is, and a text must be a number
// from end to end.
double _double(const json& value) {
  if (value.is_number()) return value.get<double>();
  const std::string text = trimText(jsonDumpText(value));
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  double number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // `std::from_chars` accepts the words inf and nan as doubles; the finite check turns them into 0
  // so that they cannot spread through later sums.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(number)) return 0;
  return number;
}

std::string _errorText(std::string_view message) {
  return withoutExceptionPrefix(std::string(message));
}

// A null pointer, or a thrown value that is no `std::exception`, has no message to show and falls
// through to the fixed sentence.
std::string _errorText(std::exception_ptr failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return _errorText(error.what());
  } catch (...) {
  }
  return "An unknown error occurred";
}

}  // namespace crm

// Never refuses a row for a missing field: the field reads as null, and a row that is no object
// reads as if every field were missing, which leaves its id at 0.
CrmMember CrmMember::fromJson(const json& row) {
  auto field = [&row](const char* key) -> const json& {
    // Static because the lambda returns a reference that must outlive the call. The `contains`
    // test has to come first, since `[]` on a const JSON object requires the key to exist.
    static const json none;
    return row.is_object() && row.contains(key) ? row[key] : none;
  };
  CrmMember member{.id = crm::_int(field("id")), .fullName = crm::textOf(field("full_name")), .phone = crm::textOf(field("phone")),
                   .orderCount = crm::_int(field("order_count")), .spent = crm::_double(field("spent"))};
  if (field("last_order_at").is_string()) member.lastOrderAt = parseIsoTimestamp(field("last_order_at").get<std::string>());
  return member;
}

// Sends one request without an idempotency key and returns its body unchecked; the caller judges
// the shape. The body is used by a post only. A failure is carried out of the handler and rethrown
// by `rethrowTyped`, where `_write` and `_delete` use `rethrowOnlineOnly`.
async::Task<json> CrmSegmentationRepository::_call(Method method, std::string path, json body, json query) {
  std::exception_ptr failure;
  try {
    ApiCall call{.queryParameters = std::move(query)};
    ApiResponse answer;
    switch (method) {
      case Method::get:
        answer = co_await apiService.get(std::move(path), std::move(call));
        break;
      case Method::post:
        answer = co_await apiService.post(std::move(path), std::move(body), std::move(call));
        break;
    }
    json data = json(answer.data);
    co_return data;
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowTyped(failure);
}

namespace {

// An answer read into its shape under the request's message rule: a wrong shape reads as the unknown error.
template <typename Read>
auto shaped(const BaseRepository& repository, Read read) {
  // Runs `read` before returning, so a lambda may refer to the caller's local answer. The handler
  // returns no value and relies on `rethrowTyped` to throw.
  try {
    return read();
  } catch (...) {
    repository.rethrowTyped(std::current_exception());
  }
}

}  // namespace

async::Task<std::vector<json>> CrmSegmentationRepository::getSegments() {
  async::Task<json> read = _call(Method::get, kSegments, nullptr, pageOf200());
  const json answer = co_await std::move(read);
  co_return shaped(*this, [&] { return _list(answer); });
}

async::Task<std::vector<json>> CrmSegmentationRepository::templates() {
  const json answer = co_await _call(Method::get, std::string(kSegments) + "templates/");
  co_return shaped(*this, [&] { return _list(answer); });
}

async::Task<json> CrmSegmentationRepository::preview(json rules) {
  // A post because the rules travel in the body; it takes the reading route, without the key that
  // `_write` attaches.
  const json answer = co_await _call(Method::post, std::string(kSegments) + "preview/", std::move(rules));
  co_return shaped(*this, [&] { return _map(answer); });
}

async::Task<json> CrmSegmentationRepository::_write(net::Method method, std::string path, RequestBody body, std::optional<std::string> key,
                                                    std::function<void(const ApiResponse&)> check) {
  // No key means the write is a decision, whereas an empty key is a caller's mistake. It is
  // refused before the try, so this exception does not pass through `rethrowOnlineOnly`.
  if (key && key->empty()) throw ApiException("A form's write is sent under its form's key.");
  std::exception_ptr failure;
  try {
    // Under the form's key, else the shared key of the decision named by the body: sent again after a lost
    // answer, the same write is a retry of the first.
    ApiCall call;
    const ApiResponse answer =
        co_await sendDecided(apiService, method, std::move(path), std::move(body), std::move(key), std::move(call), std::move(check));
    co_return json(answer.data);
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}

async::Task<void> CrmSegmentationRepository::_delete(std::string path) {
  std::exception_ptr failure;
  try {
    co_await sendDeleteReadBack(apiService, std::move(path));
    // Success leaves here, so the rethrow below is reached only with a failure in hand.
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}

async::Task<void> CrmSegmentationRepository::saveSegment(json body, std::optional<std::int64_t> id, std::optional<std::string> key) {
  // The id alone chooses between change and create: with id 7 the body is patched to that
  // segment's path, without one it is posted to the list's path. The answer's body is dropped.
  if (id) {
    co_await _write(net::Method::patch, segmentPath(*id), std::move(body), std::move(key));
  } else {
    co_await _write(net::Method::post, kSegments, std::move(body), std::move(key));
  }
}

async::Task<void> CrmSegmentationRepository::deleteSegment(std::int64_t id) {
  co_await _delete(segmentPath(id));
}

async::Task<CrmMembersPage> CrmSegmentationRepository::segmentMembers(std::int64_t id, int page, std::string search) {
  co_return co_await _members(segmentPath(id, "members/"), page, std::move(search));
}

async::Task<std::string> CrmSegmentationRepository::exportSegment(std::int64_t id) {
  co_return co_await _bytes(segmentPath(id, "export/"));
}

async::Task<json> CrmSegmentationRepository::saveSegmentAsGroup(std::int64_t id, std::string name) {
  json body{{"name", std::move(name)}};
  // The group made must come back with its id: a success without it may have been recorded, and the press
  // again goes under the same key.
  std::function<void(const ApiResponse&)> check = [](const ApiResponse& answer) { createdRecordBody(json(answer.data), answer.status); };
  async::Task<json> write = _write(net::Method::post, segmentPath(id, "save-as-group/"), std::move(body), std::nullopt, std::move(check));
  const json answer = co_await std::move(write);
  co_return shaped(*this, [&] { return _map(answer); });
}

async::Task<json> CrmSegmentationRepository::overview() {
  const json answer = co_await _call(Method::get, std::string(kSegments) + "overview/");
  co_return shaped(*this, [&] { return _map(answer); });
}

async::Task<std::vector<json>> CrmSegmentationRepository::getGroups() {
  async::Task<json> read = _call(Method::get, kGroups, nullptr, pageOf200());
  const json answer = co_await std::move(read);
  co_return shaped(*this, [&] { return _list(answer); });
}

async::Task<json> CrmSegmentationRepository::saveGroup(json body, std::optional<std::int64_t> id, std::string key) {
  // Unlike `saveSegment`, a key is mandatory here, and the test comes first so that the message
  // names a group.
  if (key.empty()) throw ApiException("A group is sent under its form's key.");
  json answer;
  if (id) {
    answer = co_await _write(net::Method::patch, groupPath(*id), std::move(body), std::move(key));
  } else {
    answer = co_await _write(net::Method::post, kGroups, std::move(body), std::move(key));
  }
  co_return shaped(*this, [&] { return _map(answer); });
}

async::Task<void> CrmSegmentationRepository::deleteGroup(std::int64_t id) {
  co_await _delete(groupPath(id));
}

async::Task<CrmMembersPage> CrmSegmentationRepository::groupMembers(std::int64_t id, int page, std::string search) {
  co_return co_await _members(groupPath(id, "members/"), page, std::move(search));
}

async::Task<void> CrmSegmentationRepository::addGroupMembers(std::int64_t id, Ids customerIds) {
  // Ids 4 and 9 are sent as {"customer_ids": [4, 9]}; an empty list still sends the request, with
  // an empty array.
  co_await _write(net::Method::post, groupPath(id, "add-members/"), idsBody(customerIds), std::nullopt);
}

async::Task<void> CrmSegmentationRepository::removeGroupMembers(std::int64_t id, Ids customerIds) {
  co_await _write(net::Method::post, groupPath(id, "remove-members/"), idsBody(customerIds), std::nullopt);
}

async::Task<std::string> CrmSegmentationRepository::exportGroup(std::int64_t id) { co_return co_await _bytes(groupPath(id, "export/")); }

async::Task<std::vector<json>> CrmSegmentationRepository::getReferrals() {
  // Awaited outside `shaped`, so a failed request reaches the caller just as the service threw it;
  // only a wrong shape passes through `rethrowTyped`. `customerCrm` works the same way.
  const ApiResponse answer = co_await apiService.get(kReferrals);
  co_return shaped(*this, [&] { return _list(json(answer.data)); });
}

async::Task<json> CrmSegmentationRepository::createReferral(json body, std::string key) {
  if (key.empty()) throw ApiException("A referral is sent under its form's key.");
  std::exception_ptr failure;
  try {
    const ApiResponse answer = co_await sendDecided(apiService, net::Method::post, kReferrals, std::move(body), std::move(key));
    // The shape is checked inside the try, so an answer that is no object leaves through
    // `rethrowOnlineOnly`, as a failed send does.
    co_return _map(json(answer.data));
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}

async::Task<void> CrmSegmentationRepository::claimReferralReward(std::int64_t id) {
  std::exception_ptr failure;
  try {
    // A decision: claimed again after a lost answer, it goes under the first press's key.
    co_await sendDecided(apiService, net::Method::post, std::string(kReferrals) + std::to_string(id) + "/claim-reward/", json::object(),
                         std::nullopt);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}

async::Task<json> CrmSegmentationRepository::customerCrm(std::int64_t customerId) {
  const ApiResponse answer = co_await apiService.get("/api/customers/customers/" + std::to_string(customerId) + "/crm/");
  co_return shaped(*this, [&] { return _map(json(answer.data)); });
}

// Fetches one page of members for a segment or a group. A search of blanks only is left out of the
// query, so it lists everyone.
async::Task<CrmMembersPage> CrmSegmentationRepository::_members(std::string path, int page, std::string search) {
  json query{{"page", page}, {"page_size", crm::kMembersPageSize}};
  const std::string trimmed = trimText(search);
  if (!trimmed.empty()) query["search"] = trimmed;
  const json answer = co_await _call(Method::get, std::move(path), nullptr, std::move(query));
  try {
    // The page must be an object, because the total stands beside the rows; a bare list, which
    // `_list` alone would accept, is refused here.
    const json object = _map(answer);
    CrmMembersPage result;
    for (const json& row : _list(object)) result.items.push_back(CrmMember::fromJson(row));
    // A missing count becomes 0, which makes `hasMore` false even when the page carries rows.
    result.total = crm::_int(object.contains("count") ? object["count"] : json());
    // Pages count from 1. With a page size of 50 and 120 members, page 2 has 100 < 120 and more
    // follow, while page 3 has 150 and is the last. The cast widens the product to 64 bits before
    // multiplying.
    result.hasMore = static_cast<std::int64_t>(page) * crm::kMembersPageSize < result.total;
    co_return result;
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// Fetches an export as raw text instead of parsed JSON. A null body is an empty export, and any
// other value that is no string fails as a wrong shape.
async::Task<std::string> CrmSegmentationRepository::_bytes(std::string path) {
  std::exception_ptr failure;
  try {
    ApiCall call;
    // Must be set before `call` is moved into the request.
    call.options.rawBody = true;
    const ApiResponse answer = co_await apiService.get(std::move(path), std::move(call));
    if (answer.data.is_null()) co_return std::string();
    if (!answer.data.is_string()) wrongShape("the export is no file");
    co_return answer.data.get<std::string>();
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowTyped(failure);
}
