/*
 * Lists, records, cancels and imports owner and tax adjustments over one accounting endpoint,
 * whose path is the base for the cancel and import paths too. The list is read page by page and
 * turned into records, and cancel reuses that same list to find its entry when it has to read it
 * again. Inside the methods that talk to the server, failures are caught and passed to
 * rethrowTyped, so callers meet a single kind of exception.
 */
#include "data/repositories/modules/owner_tax_repository.hpp"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/utils/money.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/api_service.hpp"
#include "data/services/page_walk.hpp"
#include "data/services/local_time.hpp"

using json = nlohmann::json;

namespace {

constexpr const char* kEntries = "/api/accounting/owner-tax-entries/";


}  // namespace

std::vector<json> OwnerTaxRepository::listOf(const json& answer) {
  // Both branches give a temporary copy, which the reference keeps alive until the function ends.
  const json& items = answer.is_object() ? answer.value("results", json()) : answer;
  std::vector<json> rows;
  if (!items.is_array()) return rows;
  for (const auto& item : items) {
    if (item.is_object()) rows.push_back(item);
  }
  return rows;
}

json OwnerTaxRepository::createBody(const OwnerTaxDraft& draft) {
  json body{{"kind", draft.kind},
            {"entry_date", formatLocalDate(draft.date)},
            {"description", draft.description},
            {"amount", twoDecimalText(draft.amount)},
            {"payment_method", "cash"}};
  // Without an account the key is left out altogether; it is not sent as null.
  if (draft.moneyAccount) body["money_account"] = *draft.moneyAccount;
  body["offset"] = draft.offset;
  body["party"] = draft.party;
  body["reference"] = draft.reference;
  body["notes"] = "";
  return body;
}

async::Task<std::vector<OwnerTaxEntry>> OwnerTaxRepository::getEntries() {
  try {
    std::vector<OwnerTaxEntry> entries;
    // With 500 rows a page and 200 pages the walk ends at 100,000 entries at the latest.
    PageWalk walk{.path = kEntries, .pageSize = kPageSize, .firstPageUnnumbered = true, .maxPages = kMaxPages};
    walk.readRows = [](const json& body) { return listOf(body); };
    const WalkedPages pages = co_await walkPages(std::move(walk));
    for (const auto& row : pages.rows) entries.push_back(OwnerTaxEntry::fromJson(row));
    co_return entries;
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<OwnerTaxEntry> OwnerTaxRepository::create(OwnerTaxDraft draft, std::string idempotencyKey) {
  try {
    const ApiResponse answer =
        co_await sendJson(apiService, net::Method::post, kEntries, createBody(draft), std::move(idempotencyKey));
    co_return OwnerTaxEntry::fromJson(answerObject(answer));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<OwnerTaxEntry> OwnerTaxRepository::cancel(std::int64_t id, std::string idempotencyKey) {
  try {
    ApiCall call = keyedApiCall(idempotencyKey);
    RequestBody none;
    const ApiResponse answer = co_await apiService.post(fmt::format("{}{}/cancel/", kEntries, id), std::move(none),
                                                        std::move(call));
    // There is no read of a single entry here, so reading again walks the whole list and picks the
    // id out of it.
    auto readAgain = [this, id]() -> async::Task<OwnerTaxEntry> { co_return listedRecord(co_await getEntries(), id); };
    co_return co_await writtenRecord<OwnerTaxEntry>(answer, "Failed to cancel the entry", readAgain);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<std::vector<json>> OwnerTaxRepository::importHistorical(json rows, bool dryRun) {
  try {
    json body{{"rows", std::move(rows)}, {"dry_run", dryRun}};
    // The rows' verdicts, read in the write's check: an answer that holds none may have booked the rows, so it
    // keeps the batch's key (the same rows sent again go under it) rather than finish an import with nothing in it.
    std::vector<json> results;
    // The callback fills results by reference; that works because this coroutine's frame, which
    // holds it, lives on while sendChecked is awaited.
    std::function<void(const ApiResponse&)> verdicts = [&results](const ApiResponse& answer) { results = writtenRows(answer); };
    co_await sendChecked(apiService, net::Method::post, fmt::format("{}import-historical/", kEntries), std::move(body),
                         std::nullopt, std::move(verdicts));
    co_return results;
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}
