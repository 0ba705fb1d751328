/*
 * Sends the register's requests and turns the answers into typed records. An update of an asset or
 * an action on one goes out through `sendWrite` and then through `writtenAsset`, which takes the
 * record from the answer or fetches it again with `getAsset`. The public methods await inside a
 * `try`, so a failure that arrives after a suspension is still caught there and leaves through
 * `rethrowTyped`. `read` and `writtenAsset` have no `try` of their own and lean on their callers'
 * one.
 */
#include "data/repositories/modules/assets_repository.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"
#include "data/models/accounting/accounting_readers.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/local_time.hpp"
#include "data/services/shared_decisions.hpp"

namespace {

using json = nlohmann::json;

// `rest` comes without a leading slash and with its closing one: "categories/active/" gives
// "/api/assets/categories/active/".
std::string assetsPath(std::string_view rest) { return fmt::format("/api/assets/{}", rest); }
// An action brings its own closing slash. Asset 4 alone gives "/api/assets/assets/4/", and with
// "add-cost/" it gives "/api/assets/assets/4/add-cost/"; an action without the slash would leave
// the path open-ended.
std::string assetPath(std::int64_t id, std::string_view action = {}) {
  return fmt::format("/api/assets/assets/{}/{}", id, action);
}

}  // namespace

// A plain GET that hands back the whole answer, not just its data, because `getAsset` has to look
// at `fromSavedCopy` before it trusts the record.
async::Task<ApiResponse> AssetsRepository::read(std::string target, json query) {
  ApiCall call{.queryParameters = std::move(query)};
  co_return co_await apiService.get(std::move(target), std::move(call));
}

// ---- reads ----

async::Task<std::vector<Asset>> AssetsRepository::getAssets(std::string status) {
  try {
    // Only page 1 is asked for, so a register of 1200 assets comes back as its first 1000.
    json query{{"page", 1}, {"page_size", kPageSize}};
    if (!status.empty() && status != "all") query["status"] = std::move(status);
    co_return co_await getListRecords<Asset>(apiService, assetsPath("assets/"), std::move(query));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<Asset> AssetsRepository::getAsset(std::int64_t id) {
  try {
    const ApiResponse answer = co_await read(assetPath(id));
    // The check stands before the parse: `writtenAsset` uses this read to show what a write did,
    // and a saved copy could still hold the state from before it. The failure is thrown inside the
    // `try`, so it is typed like the others.
    if (answer.fromSavedCopy) failCall("The asset could not be read from the server");
    co_return Asset::fromJson(answerObject(answer));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// `answer` is held by reference across the suspension, so the caller must keep it alive until this
// task ends. The callers here do so by awaiting the call while their own local `answer` is in
// scope.
async::Task<Asset> AssetsRepository::writtenAsset(const ApiResponse& answer, std::string sentence, std::int64_t id) {
  auto readAgain = [this, id]() { return getAsset(id); };
  co_return co_await writtenRecord<Asset>(answer, std::move(sentence), readAgain);
}

async::Task<AssetSummary> AssetsRepository::getSummary() {
  try {
    auto summary = [](const ApiResponse& answer) {
      // The status is tested first, since a success such as 204 need not carry an object to parse;
      // it gives a summary with its default values.
      if (answer.status != 200) return AssetSummary{};
      return AssetSummary::fromJson(answerObject(answer));
    };
    co_return co_await readAccepted(apiService, assetsPath("assets/summary/"), summary);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<std::vector<AssetCategory>> AssetsRepository::getCategories() {
  try {
    json query{{"page_size", kPageSize}};
    co_return co_await getListRecords<AssetCategory>(apiService, assetsPath("categories/active/"), std::move(query));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// ---- categories ----

async::Task<AssetCategory> AssetsRepository::createCategory(json body, std::optional<std::string> idempotencyKey) {
  try {
    // No read-back goes along, unlike in the update: before the answer names the new category
    // there is no id to read it by.
    co_return co_await sendCreate<AssetCategory>(apiService, assetsPath("categories/"), std::move(body), std::move(idempotencyKey),
                                                 "Failed to create asset category");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<AssetCategory> AssetsRepository::updateCategory(std::int64_t id, json body) {
  try {
    const ApiResponse answer = co_await sendWrite(apiService, net::Method::patch,
                                                 assetsPath(fmt::format("categories/{}/", id)), std::move(body));
    // This class has no read of a single category, so the read-back fetches the active list and
    // picks the entry with this id. The lambda is a coroutine and finds `this` and `id` in the
    // closure object, so `readAgain` has to stay in scope until the await below is over.
    auto readAgain = [this, id]() -> async::Task<AssetCategory> { co_return listedRecord(co_await getCategories(), id); };
    co_return co_await writtenRecord<AssetCategory>(answer, "Failed to update asset category", readAgain);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<void> AssetsRepository::deleteCategory(std::int64_t id) {
  try {
    const ApiResponse answer = co_await sendDeleteReadBack(apiService, assetsPath(fmt::format("categories/{}/", id)));
    // The delete yields no record, so the answer serves only to tell success from failure; without
    // this check a refused delete could end like a finished one.
    needSuccess(answer, "Failed to delete asset category");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// ---- assets ----

async::Task<Asset> AssetsRepository::createAsset(json body, std::string idempotencyKey) {
  try {
    co_return co_await sendCreate<Asset>(apiService, assetsPath("assets/"), std::move(body), std::move(idempotencyKey),
                                         "Failed to create asset");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<Asset> AssetsRepository::updateAsset(std::int64_t id, json body) {
  try {
    // No idempotency key is passed: the signature takes none, unlike the create and the actions
    // below.
    const ApiResponse answer = co_await sendWrite(apiService, net::Method::patch, assetPath(id), std::move(body));
    co_return co_await writtenAsset(answer, "Failed to update asset", id);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<void> AssetsRepository::deleteAsset(std::int64_t id) {
  try {
    const ApiResponse answer = co_await sendDeleteReadBack(apiService, assetPath(id));
    needSuccess(answer, "Failed to delete asset");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// ---- actions ----

async::Task<Asset> AssetsRepository::addCost(std::int64_t id, Timestamp date, std::string description,
                                             std::string paymentMethod, std::string reference, double amount,
                                             std::string idempotencyKey) {
  try {
    // The amount travels as text with its decimals fixed, so 1453330 is sent as "1453330.00" and
    // no floating-point digits reach the server.
    json body{{"date", formatLocalDate(date)},
              {"description", std::move(description)},
              {"amount", twoDecimalText(amount)},
              {"payment_method", std::move(paymentMethod)},
              {"reference", std::move(reference)}};
    const ApiResponse answer = co_await sendWrite(apiService, net::Method::post, assetPath(id, "add-cost/"),
                                                 std::move(body), std::move(idempotencyKey));
    co_return co_await writtenAsset(answer, "Failed to add cost", id);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<Asset> AssetsRepository::postToLedger(std::int64_t id, std::optional<std::string> idempotencyKey) {
  try {
    // The source is fixed here; a caller cannot choose another one.
    json body{{"source", "equity"}};
    const ApiResponse answer = co_await sendWrite(apiService, net::Method::post, assetPath(id, "post-to-ledger/"),
                                                 std::move(body), std::move(idempotencyKey));
    co_return co_await writtenAsset(answer, "Failed to book asset", id);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<int> AssetsRepository::postDepreciation(std::optional<std::string> idempotencyKey) {
  try {
    // An explicit empty object, because a default-made `json` is null and would not be sent as {}.
    json body = json::object();
    const ApiResponse answer = co_await sendWrite(apiService, net::Method::post, assetsPath("assets/post-depreciation/"),
                                                 std::move(body), std::move(idempotencyKey));
    // Failures throw here, so the zeros returned below all belong to accepted postings. A 0 can
    // therefore also mean that the answer held no readable count, not only that nothing was
    // created.
    needSuccess(answer, "Failed to post depreciation");
    const json result(answer.data);
    if (!result.is_object()) co_return 0;
    const auto created = result.find("entries_created");
    if (created == result.end() || !created->is_number()) co_return 0;
    // The count is read as a double, so that both 12 and 12.0 give 12; a fraction is cut off, 12.9
    // to 12.
    const double count = std::trunc(created->get<double>());
    // Casting a double outside the range of `int` is undefined behaviour, so the size is tested
    // before the cast: 3000000000 is above 2147483647 and gives 0. The negated form also catches
    // NaN, for which each such comparison is false.
    if (!(std::abs(count) <= std::numeric_limits<int>::max())) co_return 0;
    co_return static_cast<int>(count);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<Asset> AssetsRepository::disposeAsset(std::int64_t id, Timestamp date, std::string paymentMethod,
                                                  double proceeds, std::string idempotencyKey) {
  try {
    // The proceeds go as a JSON number, unlike the amount in `addCost`, which goes as text.
    json body{{"disposed_on", formatLocalDate(date)}, {"proceeds", proceeds}, {"payment_method", std::move(paymentMethod)}};
    const ApiResponse answer = co_await sendWrite(apiService, net::Method::post, assetPath(id, "dispose/"),
                                                 std::move(body), std::move(idempotencyKey));
    co_return co_await writtenAsset(answer, "Failed to dispose asset", id);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<std::vector<json>> AssetsRepository::importHistorical(json rows, bool alreadyOwned, bool dryRun) {
  try {
    json body{{"rows", std::move(rows)}, {"dry_run", dryRun}, {"already_owned", alreadyOwned}};
    // The rows' verdicts, read in the write's check: an answer that holds none may have booked the rows, so it
    // keeps the batch's key rather than finish an import with nothing in it.
    std::vector<json> results;
    // The callback writes into a local of this coroutine's frame. That is sound because
    // `sendChecked` is awaited below, before `results` goes out of scope; the answer it returns is
    // not needed.
    std::function<void(const ApiResponse&)> verdicts = [&results](const ApiResponse& answer) { results = writtenRows(answer); };
    co_await sendChecked(apiService, net::Method::post, assetsPath("assets/import-historical/"), std::move(body), std::nullopt,
                         std::move(verdicts));
    co_return results;
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}
