/*
 * Turns calls on the signed-in user's own staff record into requests below one base path and reads
 * the answers into typed records. Reads go through readAnswer with an acceptance check, so an
 * unreadable answer is rejected before it can replace a saved one; writes go through answered,
 * then either written for a typed record or send for the plain body. Statuses outside 200 to 299
 * end in selfServiceRefuse, which picks the exception and its text. The payslip PDF takes a path
 * of its own, because its success is raw bytes and its failure is JSON.
 */
#include "data/repositories/modules/self_service_repository.hpp"

#include <utility>

#include <fmt/format.h>

#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/repositories/modules/staff_answers.hpp"
#include "data/services/page_walk.hpp"
#include "net/file_kind.hpp"

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

constexpr const char* kSelfServiceUnreadable = "The server returned an invalid response. Please try again.";

// The rest has no leading slash and keeps its closing one: "claims/7/cancel/" gives
// "/api/staff/me/claims/7/cancel/", and an empty rest gives the summary's own path.
std::string mePath(std::string_view rest) { return fmt::format("/api/staff/me/{}", rest); }

// The failure of a refused answer: the words it names, else for a 404 the user without a staff record.
[[noreturn]] void selfServiceRefuse(const ordered_json& body, int status) {
  // The named words are looked for first, so a 404 that explains itself, such as a claim that was
  // not found, is not taken for a user without a staff record.
  std::optional<std::string> said = staffAnswerObjectMessage(body);
  if (!said && status == 404) {
    const ApiException refusal = refusalOf(status, SelfServiceRepository::kNotLinked);
    // Built from the ordinary refusal's text and failure, so code that catches ApiException
    // handles it the same way, while isNotLinkedToStaff can still tell it apart.
    throw NotLinkedToStaff(refusal.what(), refusal.failure());
  }
  throw refusalOf(status, SelfServiceRepository::messageOf(body, status));
}

// Reads every entry with the record's reader; a reader that fails fails the call with one sentence.
template <typename Record>
std::vector<Record> selfServiceRecords(const json& rows) {
  // All or nothing: one row that does not read among ten fails the call, rather than showing nine
  // as if they were the whole list. Exceptions other than JsonReadError pass through unchanged.
  std::vector<Record> records;
  records.reserve(rows.size());
  try {
    for (const auto& row : rows) records.push_back(Record::fromJson(row));
  } catch (const JsonReadError&) {
    throw ApiException(kSelfServiceUnreadable);
  }
  return records;
}

// The single-record counterpart of selfServiceRecords, with the same sentence for an object that
// does not read.
template <typename Record>
Record selfServiceRecord(const json& object) {
  try {
    return Record::fromJson(object);
  } catch (const JsonReadError&) {
    throw ApiException(kSelfServiceUnreadable);
  }
}

// The list of a list answer: the body itself, or its "results", or its "items" when "results" is absent
// or null. An answer that holds no list there (a text, {"count": 3}, {"results": "none"}) fails with the
// invalid-answer sentence (`requireHeldList`), so that it never shows as a list of none.
json selfServiceListOf(const json& body) {
  try {
    // Must come before the list is picked: the code below turns a value that is not a list into an
    // empty array, which would look like a user with no entries.
    requireHeldList(body, {"results", "items"});
  } catch (const JsonReadError&) {
    throw ApiException(kSelfServiceUnreadable);
  }
  json list = body;
  if (body.is_object()) {
    // Null counts as absent, but an empty list does not. {"results": null, "items": [a]} gives the
    // one item, while {"results": [], "items": [a]} gives none.
    const auto results = body.find("results");
    list = results != body.end() && !results->is_null() ? *results : body.value("items", json());
  }
  json objects = json::array();
  if (!list.is_array()) return objects;
  for (const auto& entry : list) {
    // Only objects go on to the record readers.
    if (entry.is_object()) objects.push_back(entry);
  }
  return objects;
}

}  // namespace

// An exception_ptr shows its type only by being thrown again, so it is rethrown and caught here.
// The null test comes first because rethrowing a null pointer is undefined.
bool isNotLinkedToStaff(std::exception_ptr failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const NotLinkedToStaff&) {
    return true;
  } catch (...) {
  }
  return false;
}

// ---- failures ----

std::string SelfServiceRepository::messageOf(const ordered_json& body, int status) {
  // The server's own words win over the fixed sentences. Without them a 404 gives the not-linked
  // text, and a 500 gives "The server could not do that (error 500)."
  if (auto said = staffAnswerObjectMessage(body)) return std::move(*said);
  if (status == 404) return kNotLinked;
  return fmt::format("The server could not do that (error {}).", status);
}

// For answers fetched as raw bytes, which have not been parsed yet; after parsing, the same choice
// of words applies.
std::string SelfServiceRepository::messageOfBytes(std::string_view bytes, int status) {
  return messageOf(staffAnswerJsonOf(bytes), status);
}

// ---- requests ----

async::Task<ApiResponse> SelfServiceRepository::answered(net::Method method, std::string target, RequestBody data,
                                                         Key idempotencyKey) {
  // A write without a key of its caller's is a decision: a press again is a retry of it.
  ApiResponse answer =
      co_await staffSend(*this, apiService, method, std::move(target), std::move(data), std::move(idempotencyKey));
  // selfServiceRefuse does not return, so callers of answered handle successes only.
  if (answer.status < 200 || answer.status > 299) selfServiceRefuse(answer.data, answer.status);
  co_return answer;
}

// For writes whose answer needs no typed record. The cancelling and withdrawing calls drop the
// body, so for them only the status decides.
async::Task<ordered_json> SelfServiceRepository::send(net::Method method, std::string target, RequestBody data,
                                                      Key idempotencyKey) {
  ApiResponse answer = co_await answered(method, std::move(target), std::move(data), std::move(idempotencyKey));
  co_return std::move(answer.data);
}

namespace {

// Checks the type before converting. The conversion gives up the order of the keys, which the
// record readers, working by name, do not need.
json selfServiceObject(const ordered_json& body) {
  if (!body.is_object()) throw ApiException(kSelfServiceUnreadable);
  return json(body);
}

}  // namespace

// The acceptance check travels inside the ApiCall, since it has to run before the answer is saved;
// a check made on the returned answer would come too late. Reads carry no idempotency key.
async::Task<ApiResponse> SelfServiceRepository::readAnswer(std::string target, std::function<void(const ApiResponse&)> accepts) {
  ApiCall call{.accepts = std::move(accepts)};
  RequestBody none;
  ApiResponse answer = co_await staffSend(*this, apiService, net::Method::get, std::move(target), std::move(none),
                                          std::nullopt, std::move(call));
  if (answer.status < 200 || answer.status > 299) selfServiceRefuse(answer.data, answer.status);
  co_return answer;
}

// Defined in this source file, as are written and records, so they can be instantiated only for
// the record types used here; a use from another source file would not link.
template <typename Record>
async::Task<Record> SelfServiceRepository::record(std::string target) {
  // An answer that is no object, or no record, fails before the saved reads keep it over the copy saved before.
  auto get = [this, &target](std::function<void(const ApiResponse&)> accepts) {
    // Moves the path out of the enclosing coroutine's parameter, so this function serves a single
    // call. The reference stays valid because that coroutine is suspended, not finished, while the
    // read runs.
    return readAnswer(std::move(target), std::move(accepts));
  };
  auto read = [](const ApiResponse& answer) { return selfServiceRecord<Record>(selfServiceObject(answer.data)); };
  co_return co_await readAcceptedThrough(get, read);
}

// Reading the record happens inside the callable given to callRethrowingTyped, not through
// selfServiceRecord. By then the server has accepted the write, so an unreadable answer must not
// be reported like a failed read, which could simply be repeated.
template <typename Record>
async::Task<Record> SelfServiceRepository::written(net::Method method, std::string target, RequestBody data,
                                                   Key idempotencyKey) {
  const ApiResponse answer = co_await answered(method, std::move(target), std::move(data), std::move(idempotencyKey));
  auto record = [&answer]() -> async::Task<Record> {
    co_return Record::fromJson(createdBody(json(answer.data), answer.status));
  };
  co_return co_await callRethrowingTyped(*this, record);
}

template <typename Record>
async::Task<std::vector<Record>> SelfServiceRepository::records(std::string target) {
  // A list answer that holds no list, or a row no record, fails before the saved reads keep it over the copy
  // saved before.
  auto get = [this, &target](std::function<void(const ApiResponse&)> accepts) {
    return readAnswer(std::move(target), std::move(accepts));
  };
  // The list is picked out first and its rows read next, so either step failing rejects the
  // answer.
  auto read = [](const ApiResponse& answer) { return selfServiceRecords<Record>(selfServiceListOf(json(answer.data))); };
  co_return co_await readAcceptedThrough(get, read);
}

// ---- the summary and the clock ----

async::Task<MySummary> SelfServiceRepository::summary() {
  co_return co_await record<MySummary>(mePath(""));
}

async::Task<MySummary> SelfServiceRepository::updateEmergencyContact(std::string name, std::string phone) {
  json body{{"emergency_contact_name", std::move(name)}, {"emergency_contact_phone", std::move(phone)}};
  // No key is passed: sending the same contact twice leaves the same contact. The answer is read
  // as the whole summary, which the caller can show without another read.
  co_return co_await written<MySummary>(net::Method::patch, mePath(""), std::move(body));
}

// The body is returned as it came, without a check that it is an object, so the caller has to test
// its shape before reading members.
async::Task<json> SelfServiceRepository::clock(std::string action, Key idempotencyKey) {
  json body{{"action", std::move(action)}};
  co_return json(co_await send(net::Method::post, mePath("clock/"), std::move(body), std::move(idempotencyKey)));
}

async::Task<std::vector<StaffAttendance>> SelfServiceRepository::attendance() {
  co_return co_await records<StaffAttendance>(mePath("attendance/"));
}

// ---- leave ----

async::Task<std::vector<StaffLeaveRequest>> SelfServiceRepository::leave() {
  co_return co_await records<StaffLeaveRequest>(mePath("leave/"));
}

async::Task<StaffLeaveRequest> SelfServiceRepository::requestLeave(std::string leaveType, Date firstDay, Date lastDay,
                                                                   std::string reason, Key idempotencyKey) {
  json body{{"leave_type", std::move(leaveType)},
            {"start_date", formatIsoDate(firstDay)},
            {"end_date", formatIsoDate(lastDay)},
            {"reason", std::move(reason)}};
  co_return co_await written<StaffLeaveRequest>(net::Method::post, mePath("leave/"), std::move(body), std::move(idempotencyKey));
}

// Id 7 posts to "/api/staff/me/leave/7/cancel/" with no body. Finishing without an exception is
// the only sign of success.
async::Task<void> SelfServiceRepository::cancelLeave(std::int64_t id) {
  co_await send(net::Method::post, mePath(fmt::format("leave/{}/cancel/", id)));
}

// ---- claims ----

async::Task<std::vector<ExpenseClaim>> SelfServiceRepository::claims() {
  co_return co_await records<ExpenseClaim>(mePath("claims/"));
}

// Goes as a form rather than JSON because a receipt's bytes may travel with it. Form fields are
// text, so the amount and the date are formatted first.
async::Task<ExpenseClaim> SelfServiceRepository::submitClaim(std::string title, double amount, Date paidOn,
                                                             std::string description, std::optional<ClaimReceipt> receipt,
                                                             Key idempotencyKey) {
  net::Multipart form;
  form.field("title", std::move(title));
  form.field("amount", twoDecimalText(amount));
  form.field("claim_date", formatIsoDate(paidOn));
  form.field("description", std::move(description));
  if (receipt) {
    // The receipt was taken by value, so its name and bytes are moved into the form instead of
    // copied, which matters for a large photo.
    std::string name = receipt->fileName.empty() ? "receipt.jpg" : std::move(receipt->fileName);
    form.fileBytes("receipt", std::move(name), std::move(receipt->bytes));
  }
  co_return co_await written<ExpenseClaim>(net::Method::post, mePath("claims/"), std::move(form), std::move(idempotencyKey));
}

async::Task<void> SelfServiceRepository::cancelClaim(std::int64_t id) {
  co_await send(net::Method::post, mePath(fmt::format("claims/{}/cancel/", id)));
}

// ---- advances and loans ----

async::Task<MyMoney> SelfServiceRepository::money() {
  // One answer carries both the requests and the limits, so this has its own reader instead of
  // using records, which would lose the limits.
  auto get = [this](std::function<void(const ApiResponse&)> accepts) { return readAnswer(mePath("money/"), std::move(accepts)); };
  auto read = [](const ApiResponse& answer) {
    const json body(answer.data);
    MyMoney money;
    money.items = selfServiceRecords<SalaryAdvance>(selfServiceListOf(body));
    if (body.is_object()) {
      // Limits are optional: when they are missing, null or not an object, or the body is a bare
      // list, money.limits keeps its default and the requests are still returned.
      if (const auto limits = body.find("limits"); limits != body.end() && limits->is_object()) {
        money.limits = MoneyLimits::fromJson(*limits);
      }
    }
    return money;
  };
  co_return co_await readAcceptedThrough(get, read);
}

// The amount goes as formatted text while the months go as a JSON number.
async::Task<SalaryAdvance> SelfServiceRepository::requestMoney(std::string kind, int repaymentMonths, std::string reason,
                                                               double amount, Key idempotencyKey) {
  json body{{"kind", std::move(kind)},
            {"amount", twoDecimalText(amount)},
            {"repayment_months", repaymentMonths},
            {"reason", std::move(reason)}};
  co_return co_await written<SalaryAdvance>(net::Method::post, mePath("money/"), std::move(body), std::move(idempotencyKey));
}

async::Task<void> SelfServiceRepository::withdrawMoney(std::int64_t id) {
  co_await send(net::Method::post, mePath(fmt::format("money/{}/withdraw/", id)));
}

// ---- payslips ----

async::Task<std::vector<StaffPayrollPeriod>> SelfServiceRepository::payslips() {
  co_return co_await records<StaffPayrollPeriod>(mePath("payslips/"));
}

// Fetched raw, since a PDF is not JSON, and so judged here rather than in answered. A 200 is not
// enough: a 200 whose body is {"error": "Not ready"} fails with those words instead of being
// handed over as a document.
async::Task<std::string> SelfServiceRepository::payslipPdf(std::int64_t id) {
  StaffRawAnswer answer = co_await staffRawGet(*this, apiService, mePath(fmt::format("payslips/{}/pdf/", id)));
  std::string bytes = std::move(answer.bytes);
  // Only a PDF (it starts "%PDF") is the payslip; anything else is read as the failure it names.
  if (answer.status == 200 && bytes.size() > 4 && net::looksLike(bytes, net::FileKind::pdf)) co_return bytes;
  // Does not return, so the coroutine needs no co_return after it.
  selfServiceRefuse(staffAnswerJsonOf(bytes), answer.status);
}
