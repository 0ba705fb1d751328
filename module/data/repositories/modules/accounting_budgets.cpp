// The budget operations of the accounting repository.

#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "core/utils/money.hpp"
#include "data/repositories/modules/accounting_repository.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/shared_decisions.hpp"
#include "net/file_kind.hpp"

namespace {

using json = nlohmann::json;

constexpr const char* kPlans = "/api/accounting/budget-plans/";

// Items of a list that are no object are skipped; a plan that cannot be read fails the list.
std::vector<BudgetPlan> plansOf(const std::vector<json>& items) {
  std::vector<BudgetPlan> plans;
  plans.reserve(items.size());
  for (const auto& item : items) {
    if (item.is_object()) plans.push_back(BudgetPlan::fromJson(item));
  }
  return plans;
}

// The file must be longer than four bytes and begin like its format. Any format other than "pdf"
// is checked as xlsx, so a further export format needs its own case here.
bool hasSignature(const std::string& bytes, const std::string& format) {
  if (bytes.size() <= 4) return false;
  return net::looksLike(bytes, format == "pdf" ? net::FileKind::pdf : net::FileKind::xlsx);
}

}  // namespace

// The step is given without slashes, since this adds the closing one: `_plan(7)` ends in `7/` and
// `_plan(7, "lines")` in `7/lines/`.
std::string AccountingRepository::_plan(std::int64_t id, std::string_view step) {
  if (step.empty()) return fmt::format("{}{}/", kPlans, id);
  return fmt::format("{}{}/{}/", kPlans, id, step);
}

async::Task<std::vector<BudgetPlan>> AccountingRepository::getBudgetPlans() {
  try {
    json query{{"ordering", "-start_date"}};
    const auto items = co_await _fetchAll(kPlans, std::move(query));
    // The plans keep the order in which the items came; nothing is sorted on the device.
    co_return plansOf(items);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// This is also the whole read that an update ends with, and that a step or a saving of lines falls
// back on when its answer holds no usable plan.
async::Task<BudgetPlan> AccountingRepository::getBudgetPlan(std::int64_t id) {
  try {
    const ApiResponse answer = co_await read(_plan(id));
    co_return BudgetPlan::fromJson(_map(json(answer.data)));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<BudgetPlan> AccountingRepository::createBudgetPlan(std::string name, Timestamp start, Timestamp end,
                                                               std::string control, std::string source,
                                                               std::optional<std::int64_t> sourcePlan, double growth,
                                                               std::string idempotencyKey) {
  try {
    // The dates are sent as days, without their time, and the growth as text, not as a JSON
    // number.
    json body{{"name", std::move(name)},   {"start_date", _day(start)},          {"end_date", _day(end)},
              {"control", std::move(control)}, {"source", std::move(source)}, {"growth", twoDecimalText(growth)},
              {"notes", ""}};
    // Without a source plan the field is left out altogether, not sent as null.
    if (sourcePlan) body["source_plan"] = *sourcePlan;
    const ApiResponse answer = co_await write(net::Method::post, kPlans, std::move(body), std::move(idempotencyKey));
    // A new plan has no id known to the device, so nothing can be read again here: the plan has to
    // come from this answer.
    co_return BudgetPlan::fromJson(createdBody(json(answer.data), answer.status));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// An absent name or control is left out of the request and so not touched by it, but the notes are
// sent each time. A caller that changes the name alone must pass the current notes too, since an
// empty text goes out as the new notes.
async::Task<BudgetPlan> AccountingRepository::updateBudgetPlan(std::int64_t id, std::optional<std::string> name,
                                                               std::optional<std::string> control, std::string notes,
                                                               std::string idempotencyKey) {
  // The plan is read back under the id it was asked for, unless the answer names another one.
  std::int64_t readBack = id;
  try {
    json body = json::object();
    if (name) body["name"] = std::move(*name);
    if (control) body["control"] = std::move(*control);
    body["notes"] = std::move(notes);
    const ApiResponse answer = co_await write(net::Method::patch, _plan(id), std::move(body), std::move(idempotencyKey));
    const json fields = _map(json(answer.data));
    if (const auto found = fields.find("id"); found != fields.end() && found->is_number()) {
      // An id decoded as a floating number is accepted and cut to a whole one, so 12.0 reads plan
      // 12. An id sent as text is ignored and the requested id stands.
      readBack = found->is_number_integer() ? found->get<std::int64_t>() : static_cast<std::int64_t>(found->get<double>());
    }
  } catch (...) {
    // This handler covers the write alone. The read below types its own failures, and one thrown
    // there comes after the change was accepted.
    rethrowTyped(std::current_exception());
  }
  // The answer of a PATCH may lack the lines and the history: the plan is read whole.
  co_return co_await getBudgetPlan(readBack);
}

async::Task<void> AccountingRepository::deleteBudgetPlan(std::int64_t id, std::string idempotencyKey) {
  try {
    // The empty body stands in its place so that the caller's key can follow as the next argument.
    co_await sendDeleteReadBack(apiService, _plan(id), RequestBody(), std::move(idempotencyKey));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// `step` becomes the last part of the path, and the reason goes with it even when empty.
async::Task<BudgetPlan> AccountingRepository::budgetPlanStep(std::int64_t id, std::string step, std::string reason,
                                                             std::string idempotencyKey) {
  try {
    json body{{"reason", std::move(reason)}};
    const ApiResponse answer =
        co_await write(net::Method::post, _plan(id, step), std::move(body), std::move(idempotencyKey));
    // A coroutine lambda reads its captures from the lambda object, not from its own frame.
    // `readAgain` must therefore live until its task is done, which it does as a local, since the
    // function waits for the result before leaving.
    auto readAgain = [this, id]() -> async::Task<BudgetPlan> { co_return co_await getBudgetPlan(id); };
    co_return co_await recordOrReadAgain<BudgetPlan>(json(answer.data), readAgain);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<BudgetPlan> AccountingRepository::saveBudgetLines(std::int64_t id, std::vector<BudgetPlanLine> lines,
                                                              std::string idempotencyKey) {
  try {
    // Starting from an explicit array matters when there are no lines: `{"lines": []}` is sent,
    // where a default JSON value would go out as null.
    json sent = json::array();
    for (const auto& line : lines) sent.push_back(line.toJson());
    json body{{"lines", std::move(sent)}};
    const ApiResponse answer =
        co_await write(net::Method::put, _plan(id, "lines"), std::move(body), std::move(idempotencyKey));
    // As in `budgetPlanStep`, the lambda stays a local because its task uses the captures while it
    // runs.
    auto readAgain = [this, id]() -> async::Task<BudgetPlan> { co_return co_await getBudgetPlan(id); };
    co_return co_await recordOrReadAgain<BudgetPlan>(json(answer.data), readAgain);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<std::string> AccountingRepository::exportBudgetPlan(std::int64_t id, std::string format) {
  // Declared outside the try block so that the answer is judged after it. The export messages
  // below thus reach the caller as plain `runtime_error`, without passing through `rethrowTyped`.
  ApiResponse answer;
  try {
    ApiCall call{.queryParameters = json{{"as", format}}};
    // The answer is a file, so its body is asked for raw, and `bytesOf` turns it into the bytes
    // checked below.
    call.options.rawBody = true;
    call.options.receiveTimeout = kBudgetExportTimeout;
    // Every answer is looked at here; a 401 still goes to the API client, which renews the session once.
    call.options.acceptStatus = [](int status) { return status != 401; };
    answer = co_await apiService.get(_plan(id, "export"), std::move(call));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
  std::string bytes = bytesOf(answer);
  // Status 200 is not enough: an HTML page answered in place of the workbook has the wrong
  // signature and ends as "Could not export the budget (200).", so it is never saved as a broken
  // file.
  if (answer.status == 200 && hasSignature(bytes, format)) co_return bytes;
  if (answer.status == 404) throw std::runtime_error("The server does not offer budget exports yet - update the server.");
  throw std::runtime_error(fmt::format("Could not export the budget ({}).", answer.status));
}

async::Task<BudgetVsActual> AccountingRepository::getBudgetVsActual(std::int64_t id) {
  try {
    // An answer that is no report fails the read rather than showing every account at nothing spent.
    co_return BudgetVsActual::fromJson(co_await getObject(apiService, _plan(id, "report")));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// An empty result means that the check could not be made, not that the amount fits the budget.
// Callers have to keep the two apart.
async::Task<std::optional<BudgetCheck>> AccountingRepository::checkBudget(std::optional<std::int64_t> accountId,
                                                                          std::optional<std::int64_t> categoryId,
                                                                          Timestamp date, double amount,
                                                                          std::optional<std::int64_t> expenseId) {
  json query = json::object();
  // Category, account and expense are sent when given, while date and amount always go along.
  if (categoryId) query["category"] = *categoryId;
  if (accountId) query["account"] = *accountId;
  query["date"] = _day(date);
  query["amount"] = twoDecimalText(amount);
  if (expenseId) query["expense"] = *expenseId;
  try {
    const ApiResponse answer = co_await read("/api/accounting/budget-check/", std::move(query));
    co_return BudgetCheck::fromJson(_map(json(answer.data)));
  } catch (...) {
    // Unlike the other calls here, this one swallows the failure, whether the server was out of
    // reach, refused the request or gave an unreadable answer. An entry being written is thus not
    // stopped by an exception from its budget check.
    co_return std::nullopt;
  }
}
