/*
 * Builds the requests for pay runs, payslips, payroll settings, components, leave and advances,
 * and reads their answers into records. JSON calls meet in send, which throws a refusal for a
 * status outside 200 to 299 and hands back the body alone. Reads going through readBody build
 * their result while the answer is still being accepted, whereas the workbooks and the single pay
 * run arrive as raw bytes. A change to an existing record ends in a helper that takes the record
 * from the answer or reads it again through a callback supplied by the method. Money and days
 * travel as text with fixed decimals.
 */
#include "data/repositories/modules/payroll_repository.hpp"

#include <cmath>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "async/worker.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"
#include "core/utils/text.hpp"
#include "data/models/staff/hr_records.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/repositories/modules/staff_answers.hpp"
#include "data/services/answer_records.hpp"
#include "net/file_kind.hpp"

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// The rest carries no leading slash but does carry the closing one: "pay-runs/" gives
// "/api/staff/pay-runs/".
std::string payrollPath(std::string_view rest) { return fmt::format("/api/staff/{}", rest); }

// Whether a page of a list answer says the server has more after it: a "next" that is set.
bool payrollHasNext(const json& body) {
  // A bare list has no place for a "next", so it counts as complete.
  if (!body.is_object()) return false;
  const auto next = body.find("next");
  // A missing, null or empty-text "next" means the last page; other values, such as a link, mean
  // there is more.
  return next != body.end() && !next->is_null() && !(next->is_string() && next->get<std::string>().empty());
}

// Pay runs of hundreds of payslips are read into records away from the UI thread.
std::shared_ptr<async::Worker> payrollDecoder() {
  // Made at the first call and shared by all repositories in the process, so their decoding goes
  // through one worker.
  static const auto worker = std::make_shared<async::Worker>("payroll decoding");
  return worker;
}

// The last resort of messageFrom, used when the body says nothing itself: status 500 gives "The
// server could not do that (error 500)."
std::string payrollStatusSentence(int status) {
  if (status == 403) return "You do not have permission to do that.";
  if (status == 404) return "That record no longer exists.";
  return fmt::format("The server could not do that (error {}).", status);
}

std::string payrollDay(Date date) { return formatIsoDate(date); }

std::string payrollOneDecimal(double value) { return fmt::format("{:.1f}", roundHalfAwayFromZero(value, 1) + 0.0); }

// The answer of a read of one record: an answer that is no object (a list, a text) holds none and fails with
// the invalid-answer sentence (`JsonReadError`), so that it never shows as a record of zeros.
json payrollRecordAnswer(json body) {
  requireObject(body, "the answer");
  return body;
}

// The object rows of a list answer's entries (`listEntries`), others left out: an answer that holds no list
// fails with the invalid-answer sentence the page shows, never the reader's own words.
json payrollObjectRows(const BaseRepository& repository, const json& body) {
  json entries;
  try {
    entries = BaseRepository::listEntries(body);
  } catch (const JsonReadError&) {
    repository.rethrowTyped(std::current_exception());
  }
  json objects = json::array();
  if (!entries.is_array()) return objects;
  for (auto& row : entries) {
    // The rows are moved out of the local entries, not out of the caller's body.
    if (row.is_object()) objects.push_back(std::move(row));
  }
  return objects;
}

// The record a create answered; a success without one has no id to read it back by.
json payrollCreated(const ordered_json& body) { return createdBody(json(body)); }

// The record a write on a record answered (answered without it, read again); an answer that is no record
// fails with the generic message.
template <typename Record, typename ReadAgain>
async::Task<Record> payrollWritten(const BaseRepository& repository, json answer, ReadAgain readAgain) {
  // Only a reading error is translated here. A refusal thrown while reading again passes through
  // with its own message. The answer and the callback are taken by value so that they live in this
  // coroutine's frame across the await; the repository is a reference and must outlive it.
  try {
    co_return co_await recordOrReadAgain<Record>(std::move(answer), std::move(readAgain));
  } catch (const JsonReadError&) {
    repository.rethrowTyped(std::current_exception());
  }
}

}  // namespace

// ---- failures ----

std::string PayrollRepository::messageFrom(const ordered_json& body, int status) {
  // The order decides which text the user sees: a message found in an object first, then the text
  // of a list that holds something, then the sentence for the status. An empty list says nothing,
  // so [] with 404 gives "That record no longer exists."
  if (auto said = staffAnswerObjectMessage(body)) return std::move(*said);
  if (body.is_array() && !body.empty()) return staffAnswerText(body);
  return payrollStatusSentence(status);
}

std::string PayrollRepository::messageFromBytes(std::string_view bytes, int status) {
  // Raw downloads bring their refusal as bytes; decoding them first lets them share the wording of
  // the JSON calls.
  return messageFrom(staffAnswerJsonOf(bytes), status);
}

// Exactly one half of the pair counts: the bytes with an empty message, or no bytes with the
// reason. Callers test the optional, not the message.
std::pair<std::optional<std::string>, std::string> PayrollRepository::workbookOf(int status, std::string bytes) {
  // A workbook is a ZIP container.
  if (status == 200 && bytes.size() > 4 && net::looksLike(bytes, net::FileKind::xlsx)) return {std::move(bytes), {}};
  // A 200 whose bytes are not a workbook ends here too, so a JSON or HTML answer is never handed
  // on to be saved as a spreadsheet.
  return {std::nullopt, messageFromBytes(bytes, status)};
}

// ---- requests ----

async::Task<ordered_json> PayrollRepository::send(net::Method method, std::string target, json query,
                                                  RequestBody data, Key idempotencyKey,
                                                  std::function<void(const ApiResponse&)> accepts) {
  // The query and the acceptance check are passed on for a GET only. A write given a query would
  // lose it silently, which is why the writes below pass nullptr and put everything in the body.
  ApiCall call;
  if (method == net::Method::get) {
    call.queryParameters = std::move(query);
    call.accepts = std::move(accepts);
  }
  // A write without a key of its caller's is a decision: a press again is a retry of it.
  ApiResponse answer = co_await staffSend(*this, apiService, method, std::move(target), std::move(data),
                                          std::move(idempotencyKey), std::move(call));
  // A refusal comes back from staffSend as an ordinary answer, so this test is what turns it into
  // an exception. Callers can therefore take any body they receive as one of a successful status.
  if (answer.status < 200 || answer.status > 299) throw refusalOf(answer.status, messageFrom(answer.data, answer.status));
  co_return std::move(answer.data);
}

// Fetches a target and returns whatever read makes of its body; the result type follows from read,
// with references and const stripped. An exception thrown by read fails the acceptance of the
// answer, so a reader should throw on a body it can't use and not return an empty record.
template <typename Read>
auto PayrollRepository::readBody(std::string target, json query, Read read)
    -> async::Task<std::decay_t<std::invoke_result_t<Read&, const json&>>> {
  // The target and the query are moved out in the first call, so get can be run only once. The
  // lambda is a coroutine that refers to this frame, and stays valid because it is a named local
  // awaited below.
  auto get = [this, &target, &query](std::function<void(const ApiResponse&)> accepts) -> async::Task<ApiResponse> {
    RequestBody none;
    // Only the data is filled in, since send has already judged the status. A reader that looked
    // at the status of this answer would find the default value.
    ApiResponse answer;
    answer.data = co_await send(net::Method::get, std::move(target), std::move(query), std::move(none), std::nullopt,
                                std::move(accepts));
    co_return answer;
  };
  // The conversion from the ordered form sorts the keys, so a reader must not depend on the order
  // in which the server sent them.
  auto fromAnswer = [&read](const ApiResponse& answer) { return read(json(answer.data)); };
  co_return co_await readAcceptedThrough(get, fromAnswer);
}

async::Task<json> PayrollRepository::object(net::Method method, std::string target, RequestBody data, Key idempotencyKey) {
  json body = successBody(json(co_await send(method, std::move(target), nullptr, std::move(data), std::move(idempotencyKey))));
  // A success with an empty body becomes {}, which lets callers look up keys without testing for
  // null first.
  co_return body.is_null() ? json::object() : std::move(body);
}

async::Task<json> PayrollRepository::rows(std::string target, json query) {
  // A list answer that holds no list fails before the saved reads keep it over the copy saved before.
  auto objectsOf = [this](const json& body) { return payrollObjectRows(*this, body); };
  co_return co_await readBody(std::move(target), std::move(query), objectsOf);
}

// Reads every row of `rows` as a record; a record's reader failing fails the call with the generic message.
template <typename Record>
static std::vector<Record> payrollRecords(const json& rows) {
  std::vector<Record> records;
  records.reserve(rows.size());
  for (const auto& row : rows) records.push_back(Record::fromJson(row));
  return records;
}

// Posts one step of a pay run's life: id 7 with "approve" goes to pay-runs/7/approve/. The result
// is built from the answer alone; unlike the advances, a run is not read again here.
async::Task<PayRunActionResult> PayrollRepository::runAction(std::int64_t id, std::string_view action, json body,
                                                             Key idempotencyKey) {
  // Actions that need no fields leave the body null, and the server is then sent {} and not null.
  json sent = body.is_null() ? json::object() : std::move(body);
  const json answer = co_await object(net::Method::post, payrollPath(fmt::format("pay-runs/{}/{}/", id, action)), std::move(sent),
                                      std::move(idempotencyKey));
  co_return PayRunActionResult::fromActionJson(answer);
}

async::Task<SalaryAdvance> PayrollRepository::advanceAction(std::int64_t id, std::string_view action, json body,
                                                            Key idempotencyKey) {
  json sent = body.is_null() ? json::object() : std::move(body);
  // This goes through send and not object, so that payrollWritten sees the answer as it came;
  // object would turn a null one into {}.
  const json answer(co_await send(net::Method::post, payrollPath(fmt::format("salary-advances/{}/{}/", id, action)), nullptr,
                                  std::move(sent), std::move(idempotencyKey)));
  co_return co_await payrollWritten<SalaryAdvance>(*this, answer, advanceReadAgain(id));
}

// The callback lists the advances of all staff, because only the advance's id is known here and
// not whose it is. It holds this and the id by value, so it may outlive the call that made it but
// not the repository.
std::function<async::Task<SalaryAdvance>()> PayrollRepository::advanceReadAgain(std::int64_t id) {
  return [this, id]() -> async::Task<SalaryAdvance> { co_return listedRecord(co_await getAdvances(std::nullopt), id); };
}

async::Task<std::string> PayrollRepository::file(std::string target) {
  StaffRawAnswer answer = co_await staffRawGet(*this, apiService, std::move(target));
  // Only the bytes are moved away; the status stays readable for the refusal below.
  auto [bytes, message] = workbookOf(answer.status, std::move(answer.bytes));
  if (!bytes) throw refusalOf(answer.status, std::move(message));
  co_return std::move(*bytes);
}

// ---- pay runs ----

async::Task<PayRunList> PayrollRepository::getPayRuns() {
  // One page is read, and more tells the caller that older or further runs were left out, so a
  // list cut at the page size is not taken for the full one.
  auto runs = [this](const json& body) {
    PayRunList list;
    for (const auto& row : payrollObjectRows(*this, body)) list.runs.push_back(PayRun::fromJson(row));
    list.more = payrollHasNext(body);
    return list;
  };
  json query{{"page_size", kPayRunPageSize}};
  co_return co_await readBody(payrollPath("pay-runs/"), std::move(query), runs);
}

// A pay run of hundreds of payslips is taken as bytes and decoded and read on the payroll worker, in one
// pass: the key order of the answer does not matter to the record.
async::Task<PayRun> PayrollRepository::getPayRun(std::int64_t id) {
  StaffRawAnswer answer = co_await staffRawGet(*this, apiService, payrollPath(fmt::format("pay-runs/{}/", id)));
  const int status = answer.status;
  // The bytes are taken out first because they are needed in one of two places: the refusal's
  // message here, or the decoding on the worker.
  std::string bytes = std::move(answer.bytes);
  if (status < 200 || status > 299) throw refusalOf(status, messageFromBytes(bytes, status));
  // The closure owns the bytes and does not touch the repository, since it runs on another thread.
  // It has two ways to fail: text that is not JSON gives nullopt, and JSON of the wrong shape
  // throws JsonReadError.
  auto decode = [bytes = std::move(bytes)]() -> std::optional<PayRun> {
    // With exceptions switched off, a parse error gives a discarded value, which is tested next.
    json body = json::parse(bytes, nullptr, false);
    if (body.is_discarded()) return std::nullopt;
    return PayRun::fromJson(payrollRecordAnswer(std::move(body)));
  };
  std::optional<PayRun> run;
  try {
    // An exception thrown while decoding surfaces at this await, so the translation happens back
    // in this coroutine, where the repository may be used.
    run = co_await payrollDecoder()->run(std::move(decode));
  } catch (const JsonReadError&) {
    rethrowTyped(std::current_exception());  // the generic message
  }
  // Reached when the bytes were not JSON at all, even though the status was a success.
  if (!run) throw ApiException("An unknown error occurred");
  co_return std::move(*run);
}

async::Task<PayRunActionResult> PayrollRepository::createPayRun(std::string frequency, std::string name, Date payDate,
                                                                Date periodEnd, Date periodStart,
                                                                std::optional<std::vector<std::int64_t>> staffIds,
                                                                Key idempotencyKey) {
  json body{{"name", std::move(name)},
            {"period_start", payrollDay(periodStart)},
            {"period_end", payrollDay(periodEnd)},
            {"frequency", std::move(frequency)},
            {"pay_date", payrollDay(payDate)},
            {"notes", ""}};
  // An empty selection is treated like none: the key is left out, so the request names no staff
  // and does not send an empty list.
  if (staffIds && !staffIds->empty()) body["staff_ids"] = *staffIds;
  const ordered_json answer =
      co_await send(net::Method::post, payrollPath("pay-runs/"), nullptr, std::move(body), std::move(idempotencyKey));
  // A create is never read back; an answer without a record fails in payrollCreated.
  co_return PayRunActionResult::fromCreatedJson(payrollCreated(answer));
}

async::Task<PayRun> PayrollRepository::updatePayRun(std::int64_t id, std::string name, std::optional<Date> payDate) {
  json body{{"name", std::move(name)}};
  // The name is sent every time, the pay date only when given, so calling without a date does not
  // mention it to the server.
  if (payDate) body["pay_date"] = payrollDay(*payDate);
  const json answer(co_await send(net::Method::patch, payrollPath(fmt::format("pay-runs/{}/", id)), nullptr, std::move(body)));
  auto readAgain = [this, id]() -> async::Task<PayRun> { co_return co_await getPayRun(id); };
  co_return co_await payrollWritten<PayRun>(*this, answer, readAgain);
}

async::Task<PayRunEligibility> PayrollRepository::eligibleStaff(std::string frequency, Date periodEnd, Date periodStart) {
  json query{{"frequency", std::move(frequency)},
             {"period_start", payrollDay(periodStart)},
             {"period_end", payrollDay(periodEnd)}};
  // The answer is read after send has returned and not through readBody, so its shape plays no
  // part in accepting it.
  const ordered_json body = co_await send(net::Method::get, payrollPath("pay-runs/eligible/"), std::move(query));
  PayRunEligibility eligibility;
  // An answer that is no object gives the default result, with nobody eligible, and does not fail.
  // The same leniency holds below: a missing count keeps its default and a "staff" that is no list
  // adds nobody.
  if (!body.is_object()) co_return eligibility;
  const json answer(body);
  const auto count = answer.find("other_frequency_count");
  if (count != answer.end()) eligibility.otherFrequencyCount = hr_read::whole(*count);
  const auto staff = answer.find("staff");
  if (staff != answer.end() && staff->is_array()) {
    for (const auto& row : *staff) {
      if (row.is_object()) eligibility.staff.push_back(EligibleStaff::fromJson(row));
    }
  }
  co_return eligibility;
}

// Like the other steps that take no key from the caller, this one relies on the handling of
// keyless writes in send.
async::Task<PayRunActionResult> PayrollRepository::submit(std::int64_t id) { co_return co_await runAction(id, "submit"); }

async::Task<PayRunActionResult> PayrollRepository::approve(std::int64_t id) {
  json body{{"notes", ""}};
  co_return co_await runAction(id, "approve", std::move(body));
}

async::Task<PayRunActionResult> PayrollRepository::returnToDraft(std::int64_t id) {
  co_return co_await runAction(id, "return_to_draft");
}

async::Task<PayRunActionResult> PayrollRepository::cancel(std::int64_t id) { co_return co_await runAction(id, "cancel"); }

async::Task<PayRunActionResult> PayrollRepository::recompute(std::int64_t id) { co_return co_await runAction(id, "recompute"); }

// The list is sent as given, even when empty; createPayRun, by contrast, drops an empty one.
async::Task<PayRunActionResult> PayrollRepository::addStaff(std::int64_t id, std::vector<std::int64_t> staffIds) {
  json body{{"staff_ids", std::move(staffIds)}};
  co_return co_await runAction(id, "add_staff", std::move(body));
}

// The row is named by its payslip id, not by the staff member's id that addStaff takes.
async::Task<PayRunActionResult> PayrollRepository::removePayslip(std::int64_t id, std::int64_t payslipId) {
  json body{{"payslip_id", payslipId}};
  co_return co_await runAction(id, "remove_payslip", std::move(body));
}

async::Task<PayRunActionResult> PayrollRepository::markPaid(std::int64_t id, std::string notes, Date paymentDate,
                                                            std::string paymentMethod, std::string paymentReference,
                                                            Key idempotencyKey) {
  json body{{"payment_date", payrollDay(paymentDate)},
            {"payment_method", std::move(paymentMethod)},
            {"payment_reference", std::move(paymentReference)},
            {"notes", std::move(notes)}};
  // The caller supplies the key here because a payment is recorded: repeating the same payment
  // must reuse the same key, and a different payment needs a new one.
  co_return co_await runAction(id, "mark_paid", std::move(body), std::move(idempotencyKey));
}

async::Task<PayRunActionResult> PayrollRepository::emailPayslips(std::int64_t id) {
  co_return co_await runAction(id, "email_payslips");
}

async::Task<std::string> PayrollRepository::registerWorkbook(std::int64_t id) {
  // A refusal, or a success that is no workbook, is thrown by file, so the returned bytes can be
  // written out as they are.
  co_return co_await file(payrollPath(fmt::format("pay-runs/{}/register/", id)));
}

async::Task<std::string> PayrollRepository::paymentScheduleWorkbook(std::int64_t id) {
  co_return co_await file(payrollPath(fmt::format("pay-runs/{}/payment_schedule/", id)));
}

// ---- payslips ----

async::Task<std::vector<StaffPayrollPeriod>> PayrollRepository::getPayslips(std::optional<std::int64_t> staffId) {
  // Drops the more flag, so a caller that must know whether the list was cut short has to use
  // getPayslipList.
  co_return (co_await getPayslipList(staffId)).payslips;
}

async::Task<PayslipList> PayrollRepository::getPayslipList(std::optional<std::int64_t> staffId) {
  json query{{"page_size", kPayslipPageSize}};
  // Without a staff id the filter is absent, and the page covers everyone's payslips.
  if (staffId) query["staff"] = *staffId;
  auto payslips = [this](const json& body) {
    // The rows and the flag come from the same body, so they cannot disagree about which page was
    // read.
    return PayslipList{.payslips = payrollRecords<StaffPayrollPeriod>(payrollObjectRows(*this, body)), .more = payrollHasNext(body)};
  };
  co_return co_await readBody(payrollPath("payroll/"), std::move(query), payslips);
}

async::Task<StaffPayrollPeriod> PayrollRepository::getPayslip(std::int64_t id) {
  auto payslip = [](const json& body) { return StaffPayrollPeriod::fromJson(payrollRecordAnswer(body)); };
  // The reader throws JsonReadError both for an answer that is no object and for a field it cannot
  // read; catching around the whole read covers the two alike.
  try {
    co_return co_await readBody(payrollPath(fmt::format("payroll/{}/", id)), nullptr, payslip);
  } catch (const JsonReadError&) {
    rethrowTyped(std::current_exception());  // the generic message
  }
}

async::Task<StaffPayrollPeriod> PayrollRepository::recomputePayslip(std::int64_t id) {
  const json answer(co_await send(net::Method::post, payrollPath(fmt::format("payroll/{}/compute/", id)), nullptr));
  // Payslips have a path of their own, so the fallback reads just this one and not a list.
  auto readAgain = [this, id]() -> async::Task<StaffPayrollPeriod> { co_return co_await getPayslip(id); };
  co_return co_await payrollWritten<StaffPayrollPeriod>(*this, answer, readAgain);
}

async::Task<StaffPayrollPeriod> PayrollRepository::adjustPayslip(std::int64_t id, std::optional<double> manualDeduction,
                                                                 std::optional<std::string> notes) {
  // Absent values are left out and given ones are sent, even when zero or empty: a deduction of 0
  // goes out as an amount, while nullopt does not mention the deduction. With neither, the body is
  // {}.
  json body = json::object();
  if (manualDeduction) body["manual_deductions"] = twoDecimalText(*manualDeduction);
  if (notes) body["notes"] = std::move(*notes);
  const json answer(co_await send(net::Method::post, payrollPath(fmt::format("payroll/{}/adjust/", id)), nullptr, std::move(body)));
  auto readAgain = [this, id]() -> async::Task<StaffPayrollPeriod> { co_return co_await getPayslip(id); };
  co_return co_await payrollWritten<StaffPayrollPeriod>(*this, answer, readAgain);
}

async::Task<std::string> PayrollRepository::emailPayslip(std::int64_t id) {
  const json answer = co_await object(net::Method::post, payrollPath(fmt::format("payroll/{}/email/", id)));
  const auto message = answer.find("message");
  // The server's own sentence is preferred; this text stands in when the message is missing or
  // null. An empty message is passed on as it is.
  if (message == answer.end() || message->is_null()) co_return "Payslip emailed";
  co_return hr_read::text(*message);
}

// ---- settings, components and leave ----

async::Task<PayrollSettings> PayrollRepository::getSettings() {
  // Settings read from an answer that is no object would save their defaults over the stored ones.
  auto settings = [](const json& body) { return PayrollSettings::fromJson(formAnswer(body)); };
  co_return co_await readBody(payrollPath("payroll-settings/"), nullptr, settings);
}

async::Task<PayrollSettings> PayrollRepository::saveSettings(PayrollSettings settings) {
  json body(settings.toJson());
  // The body is moved into the request below, so a copy is kept for the check of the answer
  // against what was sent.
  const json sent = body;
  const ordered_json answer = co_await send(net::Method::put, payrollPath("payroll-settings/"), nullptr, std::move(body));
  auto readAgain = [this]() -> async::Task<PayrollSettings> { co_return co_await getSettings(); };
  try {
    // The status is given as a fixed 200 because send returns only the body and has already thrown
    // for anything outside 200 to 299.
    co_return co_await settingsOrReadAgain(answer, 200, sent, readAgain);
  } catch (const JsonReadError&) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<std::vector<PayComponent>> PayrollRepository::getComponents() {
  co_return payrollRecords<PayComponent>(co_await rows(payrollPath("pay-components/")));
}

// The id chooses between the two uses: without one the body is posted as a new component, with one
// it is patched onto the existing component.
async::Task<PayComponent> PayrollRepository::saveComponent(json body, std::optional<std::int64_t> id, Key idempotencyKey) {
  const net::Method method = id ? net::Method::patch : net::Method::post;
  std::string target = id ? payrollPath(fmt::format("pay-components/{}/", *id)) : payrollPath("pay-components/");
  const ordered_json answer = co_await send(method, std::move(target), nullptr, std::move(body), std::move(idempotencyKey));
  // A create has to finish here: the fallback below needs an id, and a new component answered
  // without a record has none to look for.
  if (!id) co_return PayComponent::fromJson(payrollCreated(answer));
  // The capture unpacks the optional, so the callback holds a plain number. It reads the whole
  // component list and picks that id.
  auto readAgain = [this, id = *id]() -> async::Task<PayComponent> { co_return listedRecord(co_await getComponents(), id); };
  co_return co_await payrollWritten<PayComponent>(*this, json(answer), readAgain);
}

async::Task<std::vector<StaffPayComponent>> PayrollRepository::getStaffComponents(std::optional<std::int64_t> staffId) {
  // A null query means no parameters at all; the staff filter is added only when a staff id is
  // given.
  json query = nullptr;
  if (staffId) query = json{{"staff", *staffId}};
  co_return payrollRecords<StaffPayComponent>(co_await rows(payrollPath("staff-pay-components/"), std::move(query)));
}

// Takes no key from the caller, unlike saveComponent, so a create here is also sent as a keyless
// write.
async::Task<StaffPayComponent> PayrollRepository::saveStaffComponent(json body, std::optional<std::int64_t> id) {
  const net::Method method = id ? net::Method::patch : net::Method::post;
  std::string target = id ? payrollPath(fmt::format("staff-pay-components/{}/", *id)) : payrollPath("staff-pay-components/");
  const ordered_json answer = co_await send(method, std::move(target), nullptr, std::move(body));
  if (!id) co_return StaffPayComponent::fromJson(payrollCreated(answer));
  auto readAgain = [this, id = *id]() -> async::Task<StaffPayComponent> {
    // The list is read without a staff filter, since the body's owner is not looked up here; the
    // id alone finds the record.
    co_return listedRecord(co_await getStaffComponents(std::nullopt), id);
  };
  co_return co_await payrollWritten<StaffPayComponent>(*this, json(answer), readAgain);
}

async::Task<std::vector<LeavePolicy>> PayrollRepository::getLeavePolicies() {
  co_return payrollRecords<LeavePolicy>(co_await rows(payrollPath("leave-policies/")));
}

async::Task<LeavePolicy> PayrollRepository::updateLeavePolicy(std::int64_t id, bool isPaid, double daysPerYear) {
  // The days go out as text with one decimal: 21 becomes "21.0" and 12.25 becomes "12.3". Both
  // fields are sent each time, so a caller changing one must pass the current value of the other.
  json body{{"days_per_year", payrollOneDecimal(daysPerYear)}, {"is_paid", isPaid}};
  const json answer(co_await send(net::Method::patch, payrollPath(fmt::format("leave-policies/{}/", id)), nullptr, std::move(body)));
  auto readAgain = [this, id]() -> async::Task<LeavePolicy> { co_return listedRecord(co_await getLeavePolicies(), id); };
  co_return co_await payrollWritten<LeavePolicy>(*this, answer, readAgain);
}

async::Task<std::vector<StaffLeaveBalances>> PayrollRepository::getLeaveBalances(std::optional<std::int64_t> staffId) {
  json query = nullptr;
  if (staffId) query = json{{"staff", *staffId}};
  // The answer's "staff" list, or the answer itself when it is a list; an answer that holds neither is no
  // list of none and fails with the invalid-answer sentence.
  auto balancesOf = [this](const json& body) {
    // The pointer refers into body and copies nothing; it stays null until a list is found. So
    // {"staff": []} gives an empty result, while {} and {"staff": null} fail.
    const json* rows = body.is_array() ? &body : nullptr;
    // For a body that is no object both sides are body.end(), so the condition is false and a bare
    // list keeps the pointer set above.
    if (const auto staff = body.is_object() ? body.find("staff") : body.end(); staff != body.end() && staff->is_array()) rows = &*staff;
    // No exception is in flight at this point, so one is made for rethrowTyped to translate.
    // Throwing inside the reader makes the answer fail while it is being accepted.
    if (rows == nullptr) rethrowTyped(std::make_exception_ptr(JsonReadError("a leave balances answer holds no \"staff\" list")));
    std::vector<StaffLeaveBalances> balances;
    for (const auto& row : *rows) {
      if (row.is_object()) balances.push_back(StaffLeaveBalances::fromJson(json(row)));
    }
    return balances;
  };
  co_return co_await readBody(payrollPath("leave-balances/"), std::move(query), balancesOf);
}

async::Task<HrOverview> PayrollRepository::getOverview() {
  // An overview read from a list or a text would show zeros as if they were real figures, so the
  // body must be an object before it is read.
  auto overview = [](const json& body) { return HrOverview::fromJson(payrollRecordAnswer(body)); };
  try {
    co_return co_await readBody(payrollPath("hr-overview/"), nullptr, overview);
  } catch (const JsonReadError&) {
    rethrowTyped(std::current_exception());  // the generic message
  }
}

// ---- advances and loans ----

async::Task<std::vector<SalaryAdvance>> PayrollRepository::getAdvances(std::optional<std::int64_t> staffId) {
  json query = nullptr;
  if (staffId) query = json{{"staff", *staffId}};
  // Also serves as the fallback for writes on an advance, which call it with no staff id to search
  // everyone's.
  co_return payrollRecords<SalaryAdvance>(co_await rows(payrollPath("salary-advances/"), std::move(query)));
}

async::Task<SalaryAdvance> PayrollRepository::createAdvance(std::int64_t staffId, std::string kind, double amount,
                                                            int repaymentMonths, std::string reason, bool payNow,
                                                            std::optional<Date> issuedOn, std::string paymentMethod,
                                                            std::string paymentReference, Key idempotencyKey) {
  json body{{"staff", staffId},
            {"kind", std::move(kind)},
            {"amount", twoDecimalText(amount)},
            {"repayment_months", repaymentMonths},
            {"reason", std::move(reason)},
            {"pay_now", payNow}};
  // A request that is not paid out yet carries no payment: the pay-out sends its own.
  if (payNow) {
    // Without a date the key is omitted even when paying now, while the method and reference are
    // sent as given, empty or not.
    if (issuedOn) body["issued_on"] = payrollDay(*issuedOn);
    body["payment_method"] = std::move(paymentMethod);
    body["payment_reference"] = std::move(paymentReference);
  }
  co_return SalaryAdvance::fromJson(payrollCreated(
      co_await send(net::Method::post, payrollPath("salary-advances/"), nullptr, std::move(body), std::move(idempotencyKey))));
}

async::Task<SalaryAdvance> PayrollRepository::approveAdvance(std::int64_t id) {
  json body{{"note", ""}};
  co_return co_await advanceAction(id, "approve", std::move(body));
}

// The note is sent as given; an empty one is not refused here.
async::Task<SalaryAdvance> PayrollRepository::rejectAdvance(std::int64_t id, std::string note) {
  json body{{"note", std::move(note)}};
  co_return co_await advanceAction(id, "reject", std::move(body));
}

async::Task<SalaryAdvance> PayrollRepository::cancelAdvance(std::int64_t id) { co_return co_await advanceAction(id, "cancel"); }

async::Task<SalaryAdvance> PayrollRepository::payOutAdvance(std::int64_t id, Date paidOn, std::string paymentMethod,
                                                            std::string paymentReference, Key idempotencyKey) {
  json body{{"paid_on", payrollDay(paidOn)},
            {"payment_method", std::move(paymentMethod)},
            {"payment_reference", std::move(paymentReference)}};
  // The action is spelled with a hyphen, unlike the pay run actions with their underscores, and
  // becomes part of the path as written.
  co_return co_await advanceAction(id, "pay-out", std::move(body), std::move(idempotencyKey));
}

async::Task<SalaryAdvance> PayrollRepository::updateAdvanceInstallment(std::int64_t id, double installment) {
  json body{{"installment", twoDecimalText(installment)}};
  // Changes the advance itself with a PATCH on its own path, so it does not go through
  // advanceAction, which posts to a named step. The fallback for an answer without the record is
  // the same.
  const json answer(co_await send(net::Method::patch, payrollPath(fmt::format("salary-advances/{}/", id)), nullptr, std::move(body)));
  co_return co_await payrollWritten<SalaryAdvance>(*this, answer, advanceReadAgain(id));
}
