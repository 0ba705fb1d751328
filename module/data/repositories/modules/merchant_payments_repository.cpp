/*
 * Serves two sides of merchant payments. The operator's calls build their addresses with `_admin`,
 * below /api/tenants/; the business's calls use the payment paths and set `requiresTenant`. Most
 * methods fill a `ConsoleRequest`, pass it to `_send` and shape the answer with `consoleMap`. The
 * lists differ: `adminList` walks pages, while `payouts` and `collections` share `_history`, which
 * checks the rows before the answer is accepted.
 */
#include "data/repositories/modules/merchant_payments_repository.hpp"

#include <cmath>
#include <cstdio>

#include "core/config/api_endpoints.hpp"
#include "data/services/read_accepted.hpp"

using nlohmann::json;

namespace {

// Used as a prefix for "payouts/" and "collections/", so the constant has to end in a slash.
constexpr const char* kPlatformAirtelPath = MerchantPaymentsRepository::kPlatformCollectionPath;
constexpr const char* kPlatformMethodsPath = "/api/payments/platform-methods/";
constexpr const char* kBadPayoutAmount = "Enter a valid payout amount.";

// "accounts" becomes "merchant-accounts/". The closing slash lets `adminAction` append an id
// directly.
std::string merchantListPath(const std::string& kind) { return "merchant-" + kind + "/"; }

}  // namespace

// `path` comes without a leading slash, as the prefix already ends in one.
std::string MerchantPaymentsRepository::_admin(std::string_view path) {
  return ApiEndpoints::getUrl("/api/tenants/" + std::string(path));
}

// ---- the operator's side ----

async::Task<json> MerchantPaymentsRepository::summary() {
  ConsoleRequest request{.path = _admin("merchant-summary/")};
  const ApiResponse answer = co_await _send(std::move(request));
  co_return consoleMap(answer.data);
}

async::Task<MerchantPaymentsRepository::Rows> MerchantPaymentsRepository::adminList(std::string kind) {
  const std::string path = _admin(merchantListPath(kind));
  // The first page is asked for as the list itself; later pages by number.
  PageWalk walk{.path = path, .pageSize = kAdminPageSize, .firstPageUnnumbered = true, .maxPages = kAdminMaxPages};
  try {
    co_return co_await consoleAllPages(std::move(walk));
  } catch (...) {
    // `std::current_exception` yields the failure only while it is being handled, so it is passed
    // on from inside the handler.
    consoleFail(*this, std::current_exception(), false);
  }
}

async::Task<json> MerchantPaymentsRepository::adminAction(std::string kind, std::int64_t id, std::string action,
                                                          json data, std::string idempotencyKey) {
  // For kind "accounts", id 12 and action "approve" the path ends in
  // "merchant-accounts/12/approve/". Null data is sent as an empty object, so the body is never a
  // JSON null.
  ConsoleRequest request{.method = net::Method::post,
                         .path = _admin(merchantListPath(kind) + std::to_string(id) + "/" + action + "/"),
                         .body = data.is_null() ? json::object() : std::move(data),
                         .idempotencyKey = std::move(idempotencyKey)};
  const ApiResponse answer = co_await _send(std::move(request));
  co_return consoleMap(answer.data);
}

async::Task<json> MerchantPaymentsRepository::updateAccount(std::int64_t accountId, json changes) {
  ConsoleRequest request{.method = net::Method::patch,
                         .path = _admin("merchant-accounts/" + std::to_string(accountId) + "/"),
                         .body = changes.is_null() ? json::object() : std::move(changes)};
  const ApiResponse answer = co_await _send(std::move(request));
  co_return consoleMap(answer.data);
}

// ---- the business's side ----

async::Task<json> MerchantPaymentsRepository::overview() {
  ConsoleRequest request{.path = kPlatformAirtelPath, .requiresTenant = true};
  const ApiResponse answer = co_await _send(std::move(request));
  co_return consoleMap(answer.data);
}

async::Task<json> MerchantPaymentsRepository::saveSettings(json settings) {
  ConsoleRequest request{.method = net::Method::post, .path = kPlatformAirtelPath,
                         .body = settings.is_null() ? json::object() : std::move(settings), .requiresTenant = true};
  const ApiResponse answer = co_await _send(std::move(request));
  co_return consoleMap(answer.data);
}

async::Task<json> MerchantPaymentsRepository::requestPayout(std::optional<double> amount, std::string idempotencyKey) {
  json body = json::object();
  // Without an amount the body stays an empty object, with no "amount" key at all.
  if (amount) {
    // NaN and the infinities fail the first test, and zero passes both. The throw comes before the
    // request is built, so a refused amount never reaches the server.
    if (!std::isfinite(*amount) || *amount < 0) throw ApiException(kBadPayoutAmount);
    char text[64];
    // The amount travels as text rounded to two decimals: 1234.5 goes as "1234.50".
    std::snprintf(text, sizeof text, "%.2f", *amount);
    body["amount"] = text;
  }
  ConsoleRequest request{.method = net::Method::post, .path = std::string(kPlatformAirtelPath) + "payouts/",
                         .body = std::move(body), .requiresTenant = true, .idempotencyKey = std::move(idempotencyKey)};
  const ApiResponse answer = co_await _send(std::move(request));
  co_return consoleMap(answer.data);
}

async::Task<MerchantPaymentsRepository::Rows> MerchantPaymentsRepository::_history(ConsoleRequest request) {
  // An answer that holds no list of rows fails before the saved reads keep it over the copy saved before.
  auto get = [this, &request](std::function<void(const ApiResponse&)> accepts) {
    // Set before the move below, or the request would leave without its check. `request` lives in
    // this coroutine's frame, which is why the lambda may hold a reference to it; since it is
    // moved out, `get` is good for one call.
    request.accepts = std::move(accepts);
    return _send(std::move(request));
  };
  auto read = [](const ApiResponse& answer) { return consoleRows(answer.data); };
  co_return co_await readAcceptedThrough(get, read);
}

async::Task<MerchantPaymentsRepository::Rows> MerchantPaymentsRepository::payouts() {
  ConsoleRequest request{.path = std::string(kPlatformAirtelPath) + "payouts/", .query = json{{"limit", kHistoryLimit}},
                         .requiresTenant = true};
  co_return co_await _history(std::move(request));
}

async::Task<MerchantPaymentsRepository::Rows> MerchantPaymentsRepository::collections(std::optional<std::string> status) {
  json query{{"limit", kHistoryLimit}};
  // Left out only when no status is given; an empty string is still sent.
  if (status) query["status"] = *status;
  ConsoleRequest request{.path = std::string(kPlatformAirtelPath) + "collections/", .query = std::move(query),
                         .requiresTenant = true};
  co_return co_await _history(std::move(request));
}

async::Task<MerchantPaymentsRepository::Rows> MerchantPaymentsRepository::offeredMethods() {
  ConsoleRequest request{.path = kPlatformMethodsPath, .requiresTenant = true};
  const ApiResponse answer = co_await _send(std::move(request));
  // An answer that is no object, or has no "methods", reads as no methods offered instead of
  // failing, unlike the lists read through `_history`.
  if (!answer.data.is_object()) co_return Rows{};
  const auto found = answer.data.find("methods");
  co_return found == answer.data.end() ? Rows{} : consoleObjects(*found);
}

async::Task<void> MerchantPaymentsRepository::setOffered(std::string methodKey, bool activate, bool useAtTill,
                                                         bool useOnline, std::string idempotencyKey) {
  // Both use flags are sent whatever the action, so a "deactivate" carries them too.
  json body{{"key", methodKey},
            {"action", activate ? "activate" : "deactivate"},
            {"use_at_till", useAtTill},
            {"use_online", useOnline}};
  ConsoleRequest request{.method = net::Method::post, .path = kPlatformMethodsPath, .body = std::move(body),
                         .requiresTenant = true, .idempotencyKey = std::move(idempotencyKey)};
  // The answer is dropped, so the caller learns only that the call did not throw; `offeredMethods`
  // reads the list again.
  co_await _send(std::move(request));
}
