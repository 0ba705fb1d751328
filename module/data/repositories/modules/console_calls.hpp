#pragma once
// The request and answer pieces the platform console's repositories share: one request with or without
// the business headers and with the caller's idempotency key, the answer read as an object or as rows,
// the next page of a paged answer, the reading of every page, and the one failure of a call.
//
//   const ApiResponse answer = co_await consoleSend(apiService, {.method = net::Method::post, .path = path,
//                                                                .body = body, .idempotencyKey = key});
//   co_return consoleMap(answer.data);

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/page_walk.hpp"

// A keyed write that may have reached the server without a definite answer (a time-out, a dropped
// connection, a 5xx): whether it was carried out is unknown (the text is the usual message of the failure). Sending it again under the same
// key carries it out at most once.
class ConsoleOutcomeUnknown : public ApiException {
 public:
  using ApiException::ApiException;
};

// One console request.
struct ConsoleRequest {
  net::Method method = net::Method::get;
  std::string path;
  nlohmann::json query = nullptr;  // an object, or null for none
  nlohmann::json body = nullptr;   // null: no body
  bool requiresTenant = false;     // the business headers, for the business's own calls
  std::optional<std::string> idempotencyKey = std::nullopt;  // sent as "X-Idempotency-Key"
  // A read's check of a live success answer before the saved reads keep it (`ApiCall::accepts`).
  std::function<void(const ApiResponse&)> accepts = {};
};

async::Task<ApiResponse> consoleSend(ApiService& api, ConsoleRequest request);

// Fails with the message of `handleError`; a keyed write that may have reached the server fails as
// `ConsoleOutcomeUnknown` instead.
[[noreturn]] void consoleFail(const BaseRepository& repository, std::exception_ptr failure, bool keyed);

// The answer when it is an object, else an empty object.
nlohmann::json consoleMap(const nlohmann::ordered_json& body);
// The object items of a list (none when it is no list).
std::vector<nlohmann::json> consoleObjects(const nlohmann::ordered_json& list);
// An object answer's "results", or a list answer itself, as its object items. An answer that holds no such
// list ({"detail": "x"}, {"results": null}, a text) fails the read (`requireHeldList`), never shows as none.
std::vector<nlohmann::json> consoleRows(const nlohmann::ordered_json& body);
// An object answer that holds its list under `key`, whole; any other answer fails the read as `consoleRows`.
nlohmann::json consoleListMap(const nlohmann::ordered_json& body, const char* key = "results");

// The page after `page` of a paged answer: the marker is "links"."next" when "links" is an object that
// holds "next", else the answer's own "next"; a null or missing marker (or a bare list) ends the pages.
std::optional<std::int64_t> consoleNextPage(const nlohmann::ordered_json& body, std::int64_t page);

// One page read: its rows and the number of the page after it, if any.
struct ConsolePage {
  std::optional<std::int64_t> nextPage;
  std::vector<nlohmann::json> rows;
};

// Every page of a console list through the platform walk (no business headers; a sign-out ends it), rows
// in page order, each "id" once. A server that answers a page with the rows of the page before it fails the
// read with `kConsolePagesRepeat`: it would otherwise be read for ever.
async::Task<std::vector<nlohmann::json>> consoleAllPages(PageWalk walk);

// The base of the console's repositories: one request through `consoleSend`, its failure through
// `consoleFail` (keyed when the request carries an idempotency key).
class ConsoleRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;
  using Rows = std::vector<nlohmann::json>;

 protected:
  async::Task<ApiResponse> _send(ConsoleRequest request);
};

inline constexpr const char* kConsolePagesRepeat =
    "The server kept sending the same page, so the list could not be read to the end. Try again.";
