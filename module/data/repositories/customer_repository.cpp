/*
 * Loads and changes customers, their notes, contacts, addresses, loyalty points, invoices and
 * quotations through the API service, and keeps copies in the local database and the offline
 * cache. A customer read tries the saved copies first when the device is known to be offline, and
 * again when a request fails as an offline failure; a refusal by the server goes to the caller
 * instead. A customer created while the server is out of reach is stored under a temporary id
 * together with a queue row holding the request to send later, under the caller's own key. Other
 * writes are not queued and fail when they cannot be sent. The portal's reads of its own customer
 * keep "the server says there is none" apart from "the server was not heard".
 */
#include "data/repositories/customer_repository.hpp"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

#include "async/cancellation.hpp"

#include "core/config/api_endpoints.hpp"
#include "core/utils/write_key.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/model_fields.hpp"
#include "core/utils/text.hpp"
#include "data/models/access/portal_login.hpp"
#include "data/services/answered_without_record.hpp"
#include "data/services/api_service.hpp"
#include "data/services/api_status.hpp"
#include "data/services/write_outcome.hpp"
#include "data/services/local_db_service.hpp"
#include "core/utils/date_time.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/method_call.hpp"
#include "data/services/offline_ids.hpp"
#include "data/services/page_walk.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/repositories/modules/module_calls.hpp"

namespace {

using json = nlohmann::json;

// Upper bound for a page cut from the local rows: a requested page_size of 5000 gives at most 1000
// rows, and one of 0 is raised to 1.
constexpr int kLocalPageLimit = 1000;

// The id is appended with no separator, so the base path has to end in a slash. The overload below
// expects its tail to bring its own closing slash, as in "notes/".
std::string customerPath(std::int64_t id) {
  return std::string(CustomerRepository::kCustomersPath) + std::to_string(id) + "/";
}
std::string customerPath(std::int64_t id, const char* tail) { return customerPath(id) + tail; }
std::string currentPath(const char* tail) { return std::string(CustomerRepository::kCurrentCustomerPath) + tail; }

// A value's text form: a text as it stands, a number or flag written out, nothing for null or missing.
// A number read from its text form; 0 when that does not parse.
double numberOf(const json& value) {
  if (value.is_number()) return value.get<double>();
  const std::string text = trimText(jsonDumpText(value));
  if (text.empty()) return 0;
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  // The whole text has to be a number: "12.5" gives 12.5, while "12abc" stops strtod at the "a"
  // and gives 0.
  return end != nullptr && *end == '\0' ? number : 0;
}
// An identifier read from its text form.
std::optional<std::int64_t> integerOf(const json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  // A fraction is cut towards zero, so 7.9 reads as 7; as text, "7.9" gives no value at all,
  // because strtoll stops at the point.
  if (value.is_number_float()) return static_cast<std::int64_t>(value.get<double>());
  const std::string text = trimText(jsonDumpText(value));
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const long long number = std::strtoll(text.c_str(), &end, 10);
  if (end == nullptr || *end != '\0') return std::nullopt;
  return number;
}
// Reads flags written as booleans, numbers or text, ignoring case and outer spaces in text: true,
// 1 and "TRUE" are set. Null, a missing member and other words such as "yes" are not.
bool flagOf(const json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  const std::string text = lowerText(trimView(jsonDumpText(value)));
  return text == "true" || text == "1";
}

// The JSON objects of a list, each copied.
std::vector<json> objectsOf(const json& entries) {
  std::vector<json> objects;
  // Anything but a list counts as an empty one, and entries that are not objects are passed over;
  // strictObjects fails on both instead.
  if (!entries.is_array()) return objects;
  for (const auto& entry : entries) {
    if (entry.is_object()) objects.push_back(entry);
  }
  return objects;
}

// Every element of a list answer must be a JSON object; any other shape fails the read.
std::vector<json> strictObjects(const json& entries) {
  // Both checks throw std::logic_error, the type historyRows catches to show an empty history. In
  // readRecords the same error is left to fail the whole read.
  if (!entries.is_array()) throw std::logic_error("not a list");
  for (const auto& entry : entries) {
    if (!entry.is_object()) throw std::logic_error("not an object");
  }
  return std::vector<json>(entries.begin(), entries.end());
}

// The orders of an order history answer (none for the server's refusal): the list itself, else its "results".
// An answer that holds no list fails the read (`listEntries`) rather than show as no orders; a list with an
// entry that is no order is shown as no history.
std::vector<json> historyRows(const std::optional<json>& answer) {
  if (!answer) return {};
  // This stays outside the try block: only the check of the entries may end as an empty history,
  // while an answer without a list has to fail the caller.
  const json entries = BaseRepository::listEntries(*answer);
  try {
    return strictObjects(entries);
  } catch (const std::logic_error&) {
    return {};
  }
}

// The records of a list answer of the records below a customer: the list itself, else its "results"; an
// answer that holds no list fails the read (`listEntries`) rather than show as no records.
template <typename T>
std::vector<T> readRecords(const json& answer) {
  std::vector<T> records;
  for (const auto& row : strictObjects(BaseRepository::listEntries(answer))) records.push_back(T::fromJson(row));
  return records;
}

// The customer object of an answer: the first of the wrapper keys holding an object, else the answer.
std::optional<json> customerMapOf(const json& answer) {
  if (!answer.is_object()) return std::nullopt;
  // The keys are tried in this order and the first one holding an object wins. {"data": {"id": 5}}
  // gives {"id": 5}, while a bare {"id": 5} has no wrapper and is returned whole.
  for (const char* key : {"customer", "profile", "data", "result"}) {
    const json& value = jsonMember(answer, key);
    if (value.is_object()) return value;
  }
  return answer;
}

// Lowercases the search and splits it at white space, so "  Ann  LEE " becomes "ann" and "lee". A
// null or blank search gives no words, which the callers take as no text filter.
std::vector<std::string> searchTokens(const json& search) {
  std::vector<std::string> tokens;
  std::istringstream words(lowerText(trimView(jsonDumpText(search))));
  for (std::string word; words >> word;) tokens.push_back(std::move(word));
  return tokens;
}

// The words of a search the local table can narrow its rows by: the search's words, when each reads the
// same in the stored JSON form (no quote, backslash or control character, which that form escapes); else
// none, and every row is read.
std::vector<std::string> storedTextWords(const json& search) {
  std::vector<std::string> words = searchTokens(search);
  for (const auto& word : words) {
    for (unsigned char c : word) {
      // One unsuitable word drops them all, since an empty result means that the table is read
      // without narrowing. Nothing is lost by it: localCustomerPage tests every word again on the
      // rows it gets.
      if (c == '"' || c == '\\' || c < 0x20) return {};
    }
  }
  return words;
}

// Treats an absent text and an empty one alike, so that optional fields are left out of a request
// body rather than sent as "".
bool nonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

// ---- pure steps ----

namespace {
// The caller's idempotency key of a write, kept by the caller for its retries; none is made here.
const std::string& callerKey(const std::optional<std::string>& idempotencyKey) {
  // Thrown before any request is made. The key has to come from the caller because a key made here
  // would differ at each retry, and the server could not tell a repeat from a new write.
  if (!idempotencyKey || idempotencyKey->empty()) throw ApiException("A customer write is sent under its caller's key.");
  return *idempotencyKey;
}

// A write call carrying the caller's idempotency key.
ApiCall keyedCall(const std::optional<std::string>& idempotencyKey) {
  ApiCall call = keyedApiCall(callerKey(idempotencyKey));
  return call;
}

// An answer of another status than the one expected: a success took the write without the record asked for,
// so what became of it is as open as after a lost answer (its key is kept, the page reads again).
[[noreturn]] void unexpectedStatus(int status, const std::string& failureMessage) {
  // With 201 expected, a 202 becomes AnsweredWithoutRecord, as the write may have happened, while
  // a 409 becomes AnsweredFailure carrying its status.
  if (isSuccessStatus(status)) throw AnsweredWithoutRecord(status, failureMessage);
  throw AnsweredFailure(failureMessage, status);
}
}  // namespace

// The result serves three purposes: the request's query, part of the key under which the answer is
// saved, and the filters localCustomerPage reads. Renaming a parameter therefore has to be done in
// localCustomerPage too. Filters that are not set are left out, and an empty search counts as not
// set.
json CustomerRepository::listQueryParameters(const ListQuery& query) {
  json parameters{{"page", query.page}, {"page_size", query.pageSize}};
  if (query.search && !query.search->empty()) parameters["search"] = *query.search;
  if (query.customerType) parameters["customer_type"] = *query.customerType;
  if (query.isActive) parameters["is_active"] = *query.isActive;
  if (query.loyaltyTier) parameters["loyalty_tier"] = *query.loyaltyTier;
  return parameters;
}

// Applies the list's filters, order and paging to rows held on the device. No rows at all gives no
// value, which tells the caller that nothing is known; rows of which none passes give an empty
// page, which is a real answer.
std::optional<std::vector<CustomerListItem>> CustomerRepository::localCustomerPage(const std::vector<json>& rows,
                                                                                 const json& queryParameters) {
  if (rows.empty()) return std::nullopt;
  const std::vector<std::string> tokens = searchTokens(jsonMember(queryParameters, "search"));
  const json& active = jsonMember(queryParameters, "is_active");
  const json& type = jsonMember(queryParameters, "customer_type");
  const json& tier = jsonMember(queryParameters, "loyalty_tier");
  std::vector<const json*> kept;
  for (const auto& row : rows) {
    // A filter that is null or missing is not applied. Both sides go through flagOf, so true
    // matches a stored 1 or "true", and a row without is_active counts as inactive.
    if (!active.is_null() && flagOf(active) != flagOf(jsonMember(row, "is_active"))) continue;
    // Type and tier are compared in their text form, so a filter of 3 also matches a row that
    // stores "3".
    if (!type.is_null() && jsonDumpText(type) != jsonDumpText(jsonMember(row, "customer_type"))) continue;
    if (!tier.is_null() && jsonDumpText(tier) != jsonDumpText(jsonMember(row, "loyalty_tier"))) continue;
    // Rows with negative points or negative spending are left out whatever the filters are; a
    // missing figure reads as 0 and passes.
    if (numberOf(jsonMember(row, "loyalty_points")) < 0 || numberOf(jsonMember(row, "total_spent")) < 0) continue;
    if (!tokens.empty()) {
      std::string haystack;
      for (const char* key : {"full_name", "email", "phone", "company_name", "tax_id", "identification_number"}) {
        // Each field except full_name, the only key here starting with "f", is preceded by a
        // space, so that a word cannot match across the end of one field and the start of the
        // next. Another key starting with "f" would lose that separation.
        if (key[0] != 'f') haystack += ' ';
        haystack += jsonDumpText(jsonMember(row, key));
      }
      haystack = lowerText(haystack);
      // Each word has to occur somewhere, though not in the same field: "ann 555" finds an Ann
      // whose phone number contains 555.
      const bool all = std::all_of(tokens.begin(), tokens.end(),
                                   [&haystack](const std::string& token) { return haystack.find(token) != std::string::npos; });
      if (!all) continue;
    }
    kept.push_back(&row);
  }
  // Newest first, then the higher id; only the rows up to the page are put in order.
  struct Ranked {
    // The sort keys are read once for each row instead of in every comparison. The row pointer
    // refers to the caller's rows, which stay unchanged until the page is built.
    std::string createdAt;
    std::int64_t id;
    const json* row;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(kept.size());
  for (const json* row : kept) {
    ranked.push_back({jsonDumpText(jsonMember(*row, "created_at")), integerOf(jsonMember(*row, "id")).value_or(0), row});
  }
  // A page that is missing, unreadable or below 1 is taken as page 1.
  const auto pageNumber = std::max<std::int64_t>(1, integerOf(jsonMember(queryParameters, "page")).value_or(1));
  const auto pageSize = std::clamp<std::int64_t>(integerOf(jsonMember(queryParameters, "page_size")).value_or(20), 1, kLocalPageLimit);
  // The start is capped at the number of rows, so a page past the end is empty. With 45 rows and a
  // page size of 20, page 3 runs from 40 to 45 and holds 5 rows, while page 4 runs from 45 to 45
  // and holds none.
  const auto skip = static_cast<std::size_t>(std::min<std::int64_t>(pageSize * (pageNumber - 1), static_cast<std::int64_t>(ranked.size())));
  const auto end = std::min(ranked.size(), skip + static_cast<std::size_t>(pageSize));
  // Everything up to the end of the page has to be in order, not just the page itself, because the
  // rows before it decide which ones it holds. Creation times are compared as text, which follows
  // time as long as they share one ISO format and zone.
  std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(end), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
    return a.id > b.id;
  });
  std::vector<CustomerListItem> page;
  for (std::size_t i = skip; i < end; ++i) page.push_back(CustomerListItem::fromJson(*ranked[i].row));
  return page;
}

// Accepts an object as a customer only when it has an id, a first name or an email. An answer such
// as {"detail": "ok"} gives none: writeCustomer treats that as a failure, while addLoyaltyPoints
// reads the customer again.
std::optional<json> CustomerRepository::customerObjectOf(const json& answer) {
  auto object = customerMapOf(answer);
  if (!object || !(object->contains("id") || object->contains("first_name") || object->contains("email"))) return std::nullopt;
  return object;
}

// ---- sending ----

async::Task<ApiResponse> CustomerRepository::send(std::string method, std::string path, std::optional<json> body,
                                                 ApiCall call) {
  RequestBody data;
  if (body) data = RequestBody(std::move(*body));
  co_return co_await sendByMethod(apiService, methodNamed(method), std::move(path), std::move(data), std::move(call));
}

// Sends a request whose success must have exactly the expected status and an object as its body.
// Every other outcome leaves as an exception, so callers can use the returned value without
// checking its shape.
async::Task<json> CustomerRepository::objectAnswer(std::string method, std::string path, std::optional<json> body,
                                                   int expectedStatus, std::string failureMessage, ApiCall call) {
  std::exception_ptr failure;
  try {
    const ApiResponse answer = co_await send(std::move(method), std::move(path), std::move(body), std::move(call));
    if (answer.status != expectedStatus) unexpectedStatus(answer.status, failureMessage);
    if (!answer.data.is_object()) throw JsonReadError("the answer is not an object");
    // The copy into json orders the members by name. Answers whose order matters go through
    // analyticsAt, which skips this conversion.
    co_return json(answer.data);
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowTyped(failure);
}

// Returns the answered status for callers that only need to know whether it was 200. A request
// that fails is rethrown, so a false from those callers means the server answered with another
// status, not that it was out of reach.
async::Task<int> CustomerRepository::statusOf(std::string method, std::string path, std::optional<json> body) {
  std::exception_ptr failure;
  try {
    const ApiResponse answer = co_await send(std::move(method), std::move(path), std::move(body));
    co_return answer.status;
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowTyped(failure);
}

async::Task<bool> CustomerRepository::deletedOnServer(std::string path) {
  std::exception_ptr failure;
  try {
    const ApiResponse answer = co_await sendDeleteReadBack(apiService, std::move(path));
    // Settling a delete whose answer was lost is left to sendDeleteReadBack; here only a final 204
    // counts as deleted, and any other answered status gives false.
    co_return answer.status == 204;
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowTyped(failure);
}

// Has three outcomes: the body for a 200, no value for any other answered status or a refusal
// below 500, and an exception for the rest. A 404 therefore shows as an empty history, while a 503
// or a lost connection fails the read.
async::Task<std::optional<json>> CustomerRepository::answerOf(std::string path, json queryParameters) {
  std::exception_ptr failure;
  try {
    const ApiResponse answer = co_await getWithQuery(apiService, std::move(path), std::move(queryParameters));
    if (answer.status == 200) co_return json(answer.data);
    co_return std::nullopt;
  } catch (const ApiException& error) {
    // The server's refusal is its word: none. Not heard (out of reach, a 5xx), the history is unknown.
    if (const auto status = error.status(); status && *status < 500) co_return std::nullopt;
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowTyped(failure);
}

// ---- the customer ----

async::Task<std::vector<CustomerListItem>> CustomerRepository::getCustomers(ListQuery query) {
  json parameters = listQueryParameters(query);
  // The business is captured before the first request, so that the request and the saved answer
  // belong to the business that asked, even if another one is chosen while the answer is awaited.
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (!co_await isOnline()) {
    // Without saved copies the request is still tried, so a wrong offline state does not by itself
    // fail the read.
    if (auto saved = co_await savedCustomers(parameters)) co_return std::move(*saved);
  }
  std::exception_ptr failure;
  std::optional<json> answer;
  try {
    ApiCall call{.scope = scope};
    call.queryParameters = parameters;
    const ApiResponse response = co_await apiService.get(kCustomersPath, std::move(call));
    if (response.status != 200) throw std::runtime_error("Failed to load customers");
    answer = json(response.data);
  } catch (...) {
    // C++ allows no co_await inside a catch handler, so the failure is carried out of it and the
    // saved copies are read below.
    failure = std::current_exception();
  }
  if (failure) {
    // A refusal by the server must not be hidden behind old data; only an offline failure may be
    // answered from the device.
    if (!isOfflineFailure(failure)) rethrowTyped(failure);
    if (auto saved = co_await savedCustomers(parameters)) co_return std::move(*saved);
    rethrowTyped(failure);
  }
  // Runs before anything is saved, so an answer that holds no list fails the read and does not
  // replace a good saved copy.
  std::vector<json> rows = objectsOf(listEntries(*answer));
  // The saved copies are a convenience for later offline reads: failing to write them loses no answer.
  try {
    // The whole answer is stored, not just its rows, under a key made of the same parameters
    // savedCustomers uses. Another page or search has its own entry.
    co_await cacheOfflineDataIn(scope, offlineCacheKeyIn(scope, kListCache, parameters), *answer);
    // insertCustomers takes no scope, unlike the cache write above it, so the rows are written
    // only while the business that asked is still the current one.
    if (scope.isCurrent()) co_await localDb.area<LocalCatalogue>().insertCustomers(rows);
  } catch (...) {
  }
  std::vector<CustomerListItem> items;
  for (const auto& row : rows) items.push_back(CustomerListItem::fromJson(row));
  co_return items;
}

// Looks first for the saved answer to exactly these parameters, then builds a page from the
// customer table. No value means that the device has nothing to offer, and getCustomers then asks
// the server or reports its failure.
async::Task<std::optional<std::vector<CustomerListItem>>> CustomerRepository::savedCustomers(json queryParameters) {
  const std::string key = co_await offlineCacheKey(kListCache, queryParameters);
  std::vector<std::string> words = storedTextWords(jsonMember(queryParameters, "search"));
  if (auto saved = co_await getOfflineData(key, json::value_t::object)) {
    std::vector<CustomerListItem> items;
    for (const auto& row : objectsOf(listEntries(*saved))) items.push_back(CustomerListItem::fromJson(row));
    co_return co_await withCustomersMadeHere(std::move(items), std::move(words), std::move(queryParameters));
  }
  std::vector<json> rows;
  // Has to be read before the words are moved into the table query below; afterwards the vector
  // could no longer be relied on to tell.
  const bool narrowed = !words.empty();
  bool anyStored = true;
  try {
    rows = co_await localDb.area<LocalCatalogue>().getCachedCustomerListRows(std::move(words));
    // A search no stored row holds is an empty page of a table that has rows, not a table without any.
    if (rows.empty() && narrowed) anyStored = co_await localDb.area<LocalCatalogue>().hasCustomers();
  } catch (...) {
    // A table that cannot be read counts as nothing saved, so getCustomers goes on to the server
    // or reports the request's own failure.
    co_return std::nullopt;
  }
  if (rows.empty() && narrowed && anyStored) co_return std::vector<CustomerListItem>{};
  // The table query was narrowed by words at most, so the remaining filters, the order and the
  // paging are applied here. Without any rows this gives no value.
  co_return localCustomerPage(rows, queryParameters);
}

async::Task<std::vector<CustomerListItem>> CustomerRepository::withCustomersMadeHere(std::vector<CustomerListItem> saved,
                                                                                     std::vector<std::string> words,
                                                                                     json queryParameters) {
  // A saved answer predates the customers created on this device since: the first page shows those still
  // waiting (a temporary id) in front, so that one saved offline is not taken for lost and entered again.
  if (integerOf(jsonMember(queryParameters, "page")).value_or(1) > 1) co_return saved;
  std::vector<json> waiting;
  try {
    for (auto& row : co_await localDb.area<LocalCatalogue>().getCachedCustomerListRows(std::move(words))) {
      // Temporary ids are negative, which sets customers still waiting to be sent apart from those
      // the server has numbered. A row without a readable id counts as 0 and is not taken.
      if (integerOf(jsonMember(row, "id")).value_or(0) < 0) waiting.push_back(std::move(row));
    }
  } catch (...) {
    // The saved answer is still good without the additions, so a failing table read does not cost
    // the caller the list.
    co_return saved;
  }
  // The waiting customers pass through the same filters, so one that does not match the search is
  // not put in front of its results. No value comes back when none are waiting.
  auto local = localCustomerPage(waiting, queryParameters);
  if (!local) co_return saved;
  // The saved rows follow the waiting ones without being cut again, so the first page can exceed
  // its size: 20 saved and 2 waiting customers give 22.
  for (auto& item : saved) local->push_back(std::move(item));
  co_return std::move(*local);
}

// Tries the saved detail answer, then the row in the customer table. Each has its own try block,
// so an unreadable detail copy still gives way to the table, and a failure of both ends as no
// value.
async::Task<std::optional<Customer>> CustomerRepository::savedCustomer(std::int64_t id) {
  try {
    const std::string key = co_await offlineCacheKey(kDetailCachePrefix + std::to_string(id));
    if (auto saved = co_await getOfflineData(key, json::value_t::object)) co_return Customer::fromJson(*saved);
  } catch (...) {
  }
  try {
    if (auto local = co_await localDb.area<LocalCatalogue>().getCustomerModel(id)) co_return Customer::fromJson(*local);
  } catch (...) {
  }
  co_return std::nullopt;
}

async::Task<Customer> CustomerRepository::getCustomer(std::int64_t id) {
  if (!co_await isOnline()) {
    if (auto saved = co_await savedCustomer(id)) co_return std::move(*saved);
  }
  std::exception_ptr failure;
  json record;
  std::optional<Customer> customer;
  try {
    const ApiResponse answer = co_await apiService.get(customerPath(id));
    if (answer.status != 200) throw std::runtime_error("Customer not found");
    if (!answer.data.is_object()) throw std::logic_error("the customer is not an object");
    record = answer.data;
    // The customer is parsed before anything is stored, so that an unreadable answer fails the
    // read and does not overwrite a usable copy. The raw record is kept beside it because the
    // copies hold the server's JSON.
    customer = Customer::fromJson(record);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // A customer the server refuses or does not find is reported as such, even when the device
    // still holds an older copy.
    if (isOfflineFailure(failure)) {
      if (auto saved = co_await savedCustomer(id)) co_return std::move(*saved);
    }
    rethrowTyped(failure);
  }
  // Awaited before returning, yet it cannot fail the read, since storeCustomerCopies keeps its
  // storage errors to itself.
  co_await storeCustomerCopies(std::move(record), id);
  co_return std::move(*customer);
}

// Stores a record in the customer table and, when an id is given, also as the saved detail answer
// for that id. The two steps fail separately and silently: the server has already answered, and a
// full or broken local store must not turn that into an error.
async::Task<void> CustomerRepository::storeCustomerCopies(json record, std::optional<std::int64_t> detailId) {
  try {
    // A copy goes into the table's rows because the record itself is moved into the detail cache
    // further down.
    std::vector<json> rows{record};
    co_await localDb.area<LocalCatalogue>().insertCustomers(std::move(rows));
  } catch (...) {
  }
  if (!detailId) co_return;
  try {
    const std::string key = co_await offlineCacheKey(kDetailCachePrefix + std::to_string(*detailId));
    co_await cacheOfflineData(key, std::move(record));
  } catch (...) {
  }
}

// Shared path of creating and updating a customer: sends under the given key, demands the expected
// status and returns the customer object freed from any wrapper. It stores nothing itself; the
// callers do that with the returned record.
async::Task<json> CustomerRepository::writeCustomer(std::string method, std::string path, json body, int expectedStatus,
                                                    std::string failureMessage, std::string key) {
  std::exception_ptr failure;
  try {
    ApiCall call = keyedApiCall(key);
    // Any answered status other than the expected one is this write's own failure; its status tells
    // whether the write may have been recorded (a 5xx) or was refused.
    call.options.acceptStatus = [](int status) { return status != 401; };
    const ApiResponse answer = co_await send(std::move(method), std::move(path), std::move(body), std::move(call));
    if (answer.status != expectedStatus) unexpectedStatus(answer.status, failureMessage);
    auto record = customerObjectOf(json(answer.data));
    // The status says that the write was taken, so a body without a customer is reported as an
    // open outcome and not as a refusal.
    if (!record) throw AnsweredWithoutRecord(answer.status, "Invalid customer response");
    Customer::fromJson(*record);  // an unreadable customer fails the write here, before anything is stored
    co_return std::move(*record);
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowTyped(failure);
}

// Tries the server first when the device is online and falls back to the queue when the server is
// out of reach. A returned customer therefore carries either the server's id or a temporary one.
async::Task<Customer> CustomerRepository::createCustomer(json body, std::optional<std::string> idempotencyKey) {
  // Checked before the online test, because the queued form needs the key just as much: it becomes
  // the id of the queue row.
  std::string key = callerKey(idempotencyKey);
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (co_await isOnline()) {
    std::exception_ptr failure;
    std::optional<json> record;
    try {
      // The body and the key are passed as copies, since both are needed again if this attempt
      // ends in the queue.
      record = co_await writeCustomer("POST", kCustomersPath, body, 201, "Failed to create customer", key);
    } catch (...) {
      failure = std::current_exception();
    }
    if (record) {
      // writeCustomer has already parsed this record once, so an unreadable customer would have
      // failed there.
      Customer customer = Customer::fromJson(*record);
      co_await storeCustomerCopies(std::move(*record), customer.id);
      co_return customer;
    }
    // Only a server out of reach keeps the customer on the device; a refusal may be corrected and sent again.
    if (!isOfflineFailure(failure)) rethrowTyped(failure);
  }
  // A portal login is made by the server with its password, which is never kept on the device.
  if (const auto login = body.find("create_user_account"); login != body.end() && flagOf(*login)) {
    // Reached only when the login is actually asked for. A create_user_account that is false
    // passes, and the customer is queued without the login fields.
    throw std::runtime_error(kPortalLoginNeedsServer);
  }
  // The queue takes over the key of the online attempt. If that attempt did reach the server and
  // only its answer was lost, the later sending repeats the same key, so the server can recognise
  // it.
  co_return co_await queueOfflineCreate(scope, std::move(body), std::move(key));
}

// Builds the row the device shows until the server has made the customer. It fills in the fields
// the local list depends on: the id, full name, active flag and creation time.
json CustomerRepository::localCustomerRecord(json body, std::int64_t temporaryId, const std::string& now) {
  json record = body.is_object() ? std::move(body) : json::object();
  // The record goes into the customer table, so the password and the login request are taken out
  // first.
  record.erase("account_password");
  record.erase("create_user_account");
  record["id"] = temporaryId;
  // The name is joined from its trimmed parts, skipping blank ones: " Ann ", "" and "Lee" give
  // "Ann Lee". The result replaces any full_name in the body, and it is what the local search
  // looks through.
  std::string fullName = trimText(jsonDumpText(jsonMember(record, "first_name")));
  for (const char* part : {"middle_name", "last_name"}) {
    const std::string text = trimText(jsonDumpText(jsonMember(record, part)));
    if (text.empty()) continue;
    if (!fullName.empty()) fullName += ' ';
    fullName += text;
  }
  record["full_name"] = fullName;
  // An active flag given in the form is kept. Without this default, flagOf would read the missing
  // flag as false and a list of active customers would leave the new one out.
  if (!record.contains("is_active")) record["is_active"] = true;
  record["created_at"] = now;
  record["updated_at"] = now;
  record["pending_sync"] = true;
  return record;
}

// Stores a new customer on the device with the request that will create it on the server. A
// failure to store goes to the caller, since reporting success would lose the entry.
async::Task<Customer> CustomerRepository::queueOfflineCreate(BusinessScope scope, json body, std::string key) {
  body = withoutPortalLogin(std::move(body));
  const std::int64_t temporaryId = TemporaryIds::instance().next();
  json record = localCustomerRecord(body, temporaryId, formatIsoTimestamp(currentTimestamp()));
  // Parsed before the write, so that a body which makes no readable customer fails here and leaves
  // nothing in the queue.
  Customer customer = Customer::fromJson(record);
  // The caller's key is the row's id, and entity_id holds the temporary id as text, which ties the
  // queued request to the customer row written with it. The data is the body without its login
  // part, not the local record with its made-up id and times.
  json row{{"id", key},
           {"action", "POST"},
           {"path", kCustomersPath},
           {"data", std::move(body)},
           {"entity_type", kCustomerEntityType},
           {"entity_id", std::to_string(temporaryId)},
           {"status", "pending"}};
  std::vector<json> records{std::move(record)};
  // The lambda is a coroutine that reads its captures while it runs, so it is kept in a local
  // variable until the await below ends. It moves the row and the records out and can therefore do
  // its work only once.
  auto write = [this, &row, &records]() -> async::Task<void> {
    co_await localDb.area<LocalSyncQueue>().addToSyncQueue(std::move(row), false);
    co_await localDb.area<LocalCatalogue>().insertCustomers(std::move(records));
  };
  // Both writes run in the business captured before the online attempt, so a switch made in the
  // meantime does not put the customer into another business.
  co_await localDb.writeInScope(scope, write);
  co_return customer;
}

async::Task<Customer> CustomerRepository::updateCustomer(std::int64_t id, json changes,
                                                         std::optional<std::string> idempotencyKey) {
  std::string key = callerKey(idempotencyKey);
  // Unlike a creation, a change is not queued: when the server is out of reach the failure goes to
  // the caller and the saved copies stay as they were.
  json record = co_await writeCustomer("PATCH", customerPath(id), std::move(changes), 200, "Failed to update customer",
                                       std::move(key));
  Customer customer = Customer::fromJson(record);
  // The record is copied here because it may also replace the saved current customer below.
  co_await storeCustomerCopies(record, id);
  // The portal's own customer, when it is this one.
  try {
    const std::string currentKey = co_await offlineCacheKey(kCurrentCache);
    if (auto current = co_await getOfflineData(currentKey, json::value_t::object)) {
      const auto currentObject = customerMapOf(*current);
      // An id that cannot be read never equals the given one, so another customer's entry is left
      // alone. The bare record replaces an answer that may have been wrapped, which works because
      // customerMapOf reads both forms.
      if (currentObject && integerOf(jsonMember(*currentObject, "id")) == id) co_await cacheOfflineData(currentKey, record);
    }
  } catch (...) {
  }
  co_return customer;
}

// Deactivates the customer with a PATCH of is_active instead of sending a DELETE, so the record
// remains on the server. True means that the change was answered with 200.
async::Task<bool> CustomerRepository::deleteCustomer(std::int64_t id) {
  json body{{"is_active", false}};
  co_return co_await statusOf("PATCH", customerPath(id), std::move(body)) == 200;
}

async::Task<bool> CustomerRepository::blacklistCustomer(std::int64_t id, std::string reason) {
  json body{{"reason", std::move(reason)}};
  co_return co_await statusOf("POST", customerPath(id, "blacklist/"), std::move(body)) == 200;
}

async::Task<bool> CustomerRepository::unblacklistCustomer(std::int64_t id) {
  co_return co_await statusOf("POST", customerPath(id, "unblacklist/"), std::nullopt) == 200;
}

// Adds points under the caller's key and returns the customer as it stands afterwards, taken from
// the answer or, failing that, read again.
async::Task<Customer> CustomerRepository::addLoyaltyPoints(std::int64_t id, std::int64_t points, std::string description,
                                                           std::optional<std::string> idempotencyKey) {
  std::exception_ptr failure;
  std::optional<Customer> changed;
  try {
    const json body{{"points", points}, {"description", std::move(description)}};
    // Built inside the try block but before the sending, so a missing key fails without the points
    // being added.
    ApiCall call = keyedCall(idempotencyKey);
    const ApiResponse answer = co_await send("POST", customerPath(id, "add_points/"), body, std::move(call));
    if (answer.status != 200) unexpectedStatus(answer.status, "Failed to add points");
    if (auto record = customerObjectOf(json(answer.data))) changed = Customer::fromJson(*record);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) rethrowTyped(failure);
  if (changed) co_return std::move(*changed);
  // A 200 without a customer still means the points were taken, so it is not a failure; the
  // customer is read through getCustomer instead.
  co_return co_await getCustomer(id);
}

async::Task<json> CustomerRepository::bulkImportCustomers(std::vector<json> customers, std::optional<std::string> idempotencyKey) {
  // All rows travel in one request under one key, so a retry has to repeat the same rows with the
  // same key.
  json body{{"customers", std::move(customers)}};
  ApiCall call = keyedCall(idempotencyKey);
  json summary = co_await objectAnswer("POST", std::string(kCustomersPath) + "bulk_import/", std::move(body), 200,
                                       "Failed to import customers", std::move(call));
  // Without its counts the answer says nothing of what was imported: the rows may all be on the server, so
  // the key stays with them and the same rows go again under it.
  std::vector<std::string> counts;
  for (const char* count : {"created", "updated"}) counts.emplace_back(count);
  co_return importSummaryBody(std::move(summary), 200, counts);
}

async::Task<LoyaltyStats> CustomerRepository::getLoyaltyStats() {
  const json answer = co_await objectAnswer("GET", std::string(kCustomersPath) + "loyalty_stats/", std::nullopt, 200,
                                            "Failed to load loyalty stats");
  try {
    co_return LoyaltyStats::fromJson(answer);
  } catch (...) {
    // A body whose figures cannot be read leaves through the same rethrowing step as a failed
    // request, so callers meet one kind of error handling for both.
    rethrowTyped(std::current_exception());
  }
}

async::Task<json> CustomerRepository::getCustomerStats() {
  co_return co_await objectAnswer("GET", std::string(kCustomersPath) + "analytics_summary/", std::nullopt, 200,
                                  "Failed to load customer stats");
}

// ---- records below one customer ----

template <typename T>
async::Task<std::vector<T>> CustomerRepository::recordList(std::string path) {
  std::exception_ptr failure;
  try {
    const ApiResponse answer = co_await apiService.get(std::move(path));
    if (answer.status != 200) throw std::runtime_error("Failed to load records");
    // Lets through a list or an object that may hold one; a bare text or number fails here.
    // Whether an object really holds a list is checked in readRecords.
    if (!answer.data.is_array() && !answer.data.is_object()) throw std::logic_error("the list is neither a list nor an object");
    // One entry that is no object or cannot be parsed fails the whole list, in contrast to the
    // invoices, where unreadable ones are left out.
    co_return readRecords<T>(json(answer.data));
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowTyped(failure);
}

async::Task<std::vector<CustomerNote>> CustomerRepository::getNotes(std::int64_t customerId) {
  co_return co_await recordList<CustomerNote>(customerPath(customerId, "notes/"));
}
async::Task<std::vector<CustomerInteraction>> CustomerRepository::getInteractions(std::int64_t customerId) {
  co_return co_await recordList<CustomerInteraction>(customerPath(customerId, "interactions/"));
}
// The same path serves both reading and adding: a GET lists the contacts and a POST in
// addCustomerContact makes one. Addresses work alike, while notes and interactions have paths of
// their own for adding.
async::Task<std::vector<CustomerContact>> CustomerRepository::getCustomerContacts(std::int64_t customerId) {
  co_return co_await recordList<CustomerContact>(customerPath(customerId, "contacts/"));
}
async::Task<std::vector<CustomerAddress>> CustomerRepository::getCustomerAddresses(std::int64_t customerId) {
  co_return co_await recordList<CustomerAddress>(customerPath(customerId, "addresses/"));
}
async::Task<std::vector<LoyaltyTransaction>> CustomerRepository::getLoyaltyTransactions(std::int64_t customerId) {
  co_return co_await recordList<LoyaltyTransaction>(customerPath(customerId, "loyalty_transactions/"));
}

// Sends one record below a customer and reads the answer back as its type. Additions expect 201
// and pass on their caller's key, while the two updates expect 200 and give no key.
template <typename T>
async::Task<T> CustomerRepository::recordWrite(std::string method, std::string path, json body, int expectedStatus,
                                               std::string failureMessage, std::optional<std::string> key) {
  // A missing key is allowed here and makes a plain call, whereas keyedCall would refuse it.
  ApiCall call = key ? keyedApiCall(*key) : ApiCall{};
  const json answer = co_await objectAnswer(std::move(method), std::move(path), std::move(body), expectedStatus,
                                            std::move(failureMessage), std::move(call));
  try {
    co_return T::fromJson(answer);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<CustomerNote> CustomerRepository::addNote(std::int64_t customerId, json body, std::optional<std::string> key) {
  co_return co_await recordWrite<CustomerNote>("POST", customerPath(customerId, "add_note/"), std::move(body), 201,
                                               "Failed to add note", std::move(key));
}
async::Task<CustomerInteraction> CustomerRepository::addInteraction(std::int64_t customerId, json body,
                                                                    std::optional<std::string> key) {
  co_return co_await recordWrite<CustomerInteraction>("POST", customerPath(customerId, "add_interaction/"), std::move(body),
                                                      201, "Failed to add interaction", std::move(key));
}
async::Task<CustomerContact> CustomerRepository::addCustomerContact(std::int64_t customerId, json body,
                                                                   std::optional<std::string> key) {
  co_return co_await recordWrite<CustomerContact>("POST", customerPath(customerId, "contacts/"), std::move(body), 201,
                                                  "Failed to add contact", std::move(key));
}
// Contacts are changed and deleted by their own id under a path of their own, so the customer's id
// is not needed. Addresses follow the same scheme.
async::Task<CustomerContact> CustomerRepository::updateCustomerContact(std::int64_t contactId, json body) {
  co_return co_await recordWrite<CustomerContact>("PATCH", std::string(kContactsPath) + std::to_string(contactId) + "/",
                                                  std::move(body), 200, "Failed to update contact");
}
async::Task<bool> CustomerRepository::deleteCustomerContact(std::int64_t contactId) {
  co_return co_await deletedOnServer(std::string(kContactsPath) + std::to_string(contactId) + "/");
}
async::Task<CustomerAddress> CustomerRepository::addCustomerAddress(std::int64_t customerId, json body,
                                                                   std::optional<std::string> key) {
  co_return co_await recordWrite<CustomerAddress>("POST", customerPath(customerId, "addresses/"), std::move(body), 201,
                                                  "Failed to add address", std::move(key));
}
async::Task<CustomerAddress> CustomerRepository::updateCustomerAddress(std::int64_t addressId, json body) {
  co_return co_await recordWrite<CustomerAddress>("PATCH", std::string(kAddressesPath) + std::to_string(addressId) + "/",
                                                  std::move(body), 200, "Failed to update address");
}
async::Task<bool> CustomerRepository::deleteCustomerAddress(std::int64_t addressId) {
  co_return co_await deletedOnServer(std::string(kAddressesPath) + std::to_string(addressId) + "/");
}

// ---- invoices ----

async::Task<std::vector<Invoice>> CustomerRepository::storeInvoiceAnswer(json answer) {
  // An answer that holds no list fails the read: shown as no invoices, it would say that nothing is owed.
  try {
    requireHeldList(answer, {"results", "data"});
  } catch (const JsonReadError&) {
    rethrowTyped(std::current_exception());
  }
  json entries = answer;
  if (answer.is_object()) {
    entries = jsonMember(answer, "results");
    // A list under "results" is preferred, and "data" is read only when "results" is missing or no
    // list: {"results": null, "data": [{"id": 1}]} gives the one invoice.
    if (!entries.is_array()) entries = jsonMember(answer, "data");
  }
  std::vector<json> rows = objectsOf(entries);
  std::vector<Invoice> invoices;
  for (const auto& row : rows) {
    try {
      // Only the returned list loses an unreadable invoice; its row stays in the rows stored
      // below.
      invoices.push_back(Invoice::fromJson(row));
    } catch (...) {
      // An unreadable invoice of the answer is left out of the list.
    }
  }
  // The rows as the server wrote them: the stored form keeps the customer they belong to. Keeping the copy
  // is best effort: the answer stands when the device cannot store it.
  try {
    co_await localDb.area<LocalSalesDocuments>().insertInvoiceModels(std::move(rows));
  } catch (const async::Cancelled&) {
    // Cancellation is no storage failure. Swallowed by the handler below, it would let a cancelled
    // task carry on as if nothing had happened.
    throw;
  } catch (...) {
  }
  co_return invoices;
}

async::Task<std::vector<Invoice>> CustomerRepository::storedInvoicesOf(std::optional<std::int64_t> customerId,
                                                                       std::string email) {
  std::vector<json> stored;
  try {
    LocalSalesDocuments::InvoiceCustomer customer{.id = customerId};
    // A blank email is left unset, so that it does not become a search value of its own.
    if (!trimView(email).empty()) customer.email = std::move(email);
    stored = co_await localDb.area<LocalSalesDocuments>().getCustomerInvoiceModels(std::move(customer));
  } catch (...) {
    // A failed local read is passed on instead of giving an empty list, which would look as if the
    // customer had no invoices.
    rethrowTyped(std::current_exception());
  }
  std::vector<Invoice> invoices;
  for (const auto& row : stored) {
    // The limit counts invoices that could be read, so unreadable rows do not use up places. It
    // equals the page size asked of the server, which keeps both sources to the same length.
    if (invoices.size() >= static_cast<std::size_t>(kInvoicePageSize)) break;
    try {
      invoices.push_back(Invoice::fromJson(row));
    } catch (...) {
      // An unreadable stored invoice is left out of the list; the row itself stays.
    }
  }
  co_return invoices;
}

// No value means only that the server was out of reach, the one case in which the callers turn to
// the stored invoices. An empty list is an answer and must not be replaced by older rows.
async::Task<std::optional<std::vector<Invoice>>> CustomerRepository::serverInvoices(std::string path, json queryParameters) {
  std::exception_ptr failure;
  std::optional<json> body;
  try {
    const ApiResponse answer = co_await getWithQuery(apiService, std::move(path), std::move(queryParameters));
    // Another success status is the server's word that there is nothing to list.
    body = answer.status == 200 ? json(answer.data) : json::array();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (isOfflineFailure(failure)) co_return std::nullopt;
    rethrowTyped(failure);
  }
  co_return co_await storeInvoiceAnswer(std::move(*body));
}

async::Task<std::vector<Invoice>> CustomerRepository::getCustomerInvoices(std::int64_t customerId) {
  std::string email;
  try {
    // The customer is read just for the email, which widens the invoice query. If that read fails,
    // the query goes out with the id alone.
    email = trimText((co_await getCustomer(customerId)).email);
  } catch (...) {
  }
  json parameters{{"page", 1}, {"page_size", kInvoicePageSize}, {"customer", customerId}};
  if (!email.empty()) parameters["customer_email"] = email;
  // The email is copied into the parameters and kept, since the search of the stored invoices
  // needs it if the server is out of reach.
  auto fresh = co_await serverInvoices(kInvoicesPath, std::move(parameters));
  if (fresh) co_return std::move(*fresh);
  co_return co_await storedInvoicesOf(customerId, std::move(email));
}

async::Task<std::vector<Invoice>> CustomerRepository::getCurrentCustomerInvoices(std::optional<std::string> fallbackEmail) {
  json parameters{{"page", 1}, {"page_size", kInvoicePageSize}};
  auto fresh = co_await serverInvoices(currentPath("invoices/"), std::move(parameters));
  if (fresh) co_return std::move(*fresh);
  // Out of reach: the invoices of the customer the device knows for this login.
  std::optional<Customer> customer;
  try {
    // The customer saved from the portal's last answer comes first. Only when there is none is the
    // table searched for the login's email.
    customer = co_await savedCurrentCustomer();
    if (!customer) customer = co_await getCachedCustomerByEmail(fallbackEmail);
  } catch (const async::Cancelled&) {
    throw;
  } catch (...) {
  }
  std::string email = customer ? trimText(customer->email) : std::string();
  // The login's email is used only when the known customer has none, so an address on the
  // customer's record takes precedence.
  if (email.empty() && fallbackEmail) email = trimText(*fallbackEmail);
  const std::optional<std::int64_t> customerId = customer ? customer->id : std::nullopt;
  co_return co_await storedInvoicesOf(customerId, std::move(email));
}

// ---- history ----

async::Task<std::vector<json>> CustomerRepository::getCustomerOrderHistory(std::int64_t customerId) {
  co_return historyRows(co_await answerOf(customerPath(customerId, "order_history/")));
}

// As the history: the server's refusal is its word (no figures); an answer not heard, or one that holds no
// object, fails the read rather than show as no activity. The answer keeps the server's order of entries.
async::Task<nlohmann::ordered_json> CustomerRepository::analyticsAt(std::string path) {
  std::exception_ptr failure;
  try {
    const ApiResponse answer = co_await apiService.get(std::move(path));
    // Another answered status gives an empty object, the same result as a refusal below 500, so
    // callers can read missing figures without a special case.
    if (answer.status != 200) co_return nlohmann::ordered_json::object();
    if (!answer.data.is_object()) throw JsonReadError("the analytics are not an object");
    // Returned as it is, because a conversion to plain json would sort the members by name.
    co_return answer.data;
  } catch (const ApiException& error) {
    if (const auto status = error.status(); status && *status < 500) co_return nlohmann::ordered_json::object();
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowTyped(failure);
}

async::Task<nlohmann::ordered_json> CustomerRepository::getCustomerAnalytics(std::int64_t customerId) {
  co_return co_await analyticsAt(customerPath(customerId, "analytics/"));
}

// Asks the server who the login's customer is and reports one of three states: a customer, no
// customer, or a failure held in unheard. Failures are returned and not thrown, so that the two
// public reads can each choose their own fallback; only cancellation is thrown.
async::Task<CustomerRepository::CurrentCustomerAnswer> CustomerRepository::askCurrentCustomer() {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  CurrentCustomerAnswer found;
  std::optional<json> whole;
  try {
    // An answer below 500 is the server's word (no own customer but on 200); a 5xx or a failed request
    // says nothing of the login's customer.
    ApiCall call{.scope = scope};
    call.options.acceptStatus = [](int status) { return status != 401; };
    const ApiResponse answer = co_await apiService.get(kCurrentCustomerPath, std::move(call));
    // A 5xx arrives here as an ordinary answer because the status filter accepts it, so it is
    // turned into an exception by hand, with the message taken from its body.
    if (answer.status >= 500) found.unheard = std::make_exception_ptr(refusalOf(answer.status, extractErrorMessage(answer.data)));
    if (answer.status == 200) whole = json(answer.data);
  } catch (const async::Cancelled&) {
    throw;
  } catch (...) {
    found.unheard = std::current_exception();
    static_cast<void>(isOfflineFailure(found.unheard));  // marks the device offline when it was out of reach
  }
  if (found.unheard) co_return found;
  if (!whole) co_return found;
  try {
    // The answer is saved whole, wrapper included, and before it is parsed; savedCurrentCustomer
    // unwraps it in the same way when reading it back.
    co_await cacheOfflineDataIn(scope, offlineCacheKeyIn(scope, kCurrentCache), *whole);
  } catch (const async::Cancelled&) {
    throw;
  } catch (...) {
  }
  auto object = customerMapOf(*whole);
  if (!object) co_return found;
  try {
    found.customer = Customer::fromJson(*object);
  } catch (...) {
    // The server was heard, so unheard stays empty and the callers see no customer, without
    // turning to saved copies.
    co_return found;
  }
  // No detail id is passed, so only the row in the customer table is refreshed and the saved
  // detail answers remain as they are.
  co_await storeCustomerCopies(std::move(*object), std::nullopt);
  co_return found;
}

// Reads back the answer askCurrentCustomer saved. A missing or unreadable copy gives no value, and
// cancellation alone is passed on.
async::Task<std::optional<Customer>> CustomerRepository::savedCurrentCustomer() {
  try {
    const std::string key = co_await offlineCacheKey(kCurrentCache);
    if (auto saved = co_await getOfflineData(key)) {
      if (auto object = customerMapOf(*saved)) co_return Customer::fromJson(*object);
    }
  } catch (const async::Cancelled&) {
    throw;
  } catch (...) {
  }
  co_return std::nullopt;
}

async::Task<std::optional<Customer>> CustomerRepository::getCurrentCustomer() {
  CurrentCustomerAnswer found = co_await askCurrentCustomer();
  // When the server was heard its word is final, even if it names no customer: an older saved one
  // must not stand in for it.
  if (!found.unheard) co_return std::move(found.customer);
  co_return co_await savedCurrentCustomer();
}

// Like getCurrentCustomer, but it also searches the customer table by email and throws when
// nothing is found without the server. Callers can therefore take an empty result as the server's
// own statement.
async::Task<std::optional<Customer>> CustomerRepository::findCurrentCustomer(std::optional<std::string> email) {
  CurrentCustomerAnswer found = co_await askCurrentCustomer();
  if (!found.unheard) co_return std::move(found.customer);
  if (auto saved = co_await savedCurrentCustomer()) co_return saved;
  if (auto local = co_await getCachedCustomerByEmail(std::move(email))) co_return local;
  // Not "no customer": the server was not heard and the device knows none.
  rethrowTyped(found.unheard);
}

async::Task<std::optional<Customer>> CustomerRepository::getCachedCustomerByEmail(std::optional<std::string> email) {
  if (!email) co_return std::nullopt;
  std::string wanted = lowerText(trimView(*email));
  if (wanted.empty()) co_return std::nullopt;
  // A failing database read is not caught here: getCurrentCustomerInvoices handles it itself,
  // while findCurrentCustomer lets it through.
  auto local = co_await localDb.area<LocalCatalogue>().getActiveCustomerModelByEmail(std::move(wanted));
  if (!local) co_return std::nullopt;
  co_return Customer::fromJson(*local);
}

async::Task<std::vector<json>> CustomerRepository::getCurrentCustomerOrderHistory() {
  co_return historyRows(co_await answerOf(currentPath("order_history/")));
}

async::Task<nlohmann::ordered_json> CustomerRepository::getCurrentCustomerAnalytics() {
  co_return co_await analyticsAt(currentPath("analytics/"));
}

async::Task<std::vector<LoyaltyTransaction>> CustomerRepository::getCurrentCustomerLoyaltyTransactions() {
  co_return co_await recordList<LoyaltyTransaction>(currentPath("loyalty_transactions/"));
}

async::Task<std::vector<json>> CustomerRepository::getCurrentCustomerQuotations() {
  std::exception_ptr failure;
  std::optional<json> answer;
  try {
    const ApiResponse response = co_await apiService.get(currentPath("quotations/"));
    // Another answered status leaves the answer unset and gives an empty list below. A failed
    // request is rethrown whatever its status, unlike in the order history, where a refusal shows
    // as empty.
    if (response.status == 200) answer = json(response.data);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) rethrowTyped(failure);
  if (!answer) co_return std::vector<json>{};
  // Entries that are not objects are skipped, but an answer that holds no list at all still fails
  // the read.
  co_return objectsOf(listEntries(*answer));
}

async::Task<json> CustomerRepository::acceptCurrentCustomerQuotation(std::int64_t quotationId,
                                                                    std::optional<std::string> responseReference,
                                                                    std::optional<std::string> idempotencyKey) {
  json body = json::object();
  if (nonEmpty(responseReference)) body["response_reference"] = *responseReference;
  // keyedCall runs while the arguments are being built, so a missing key throws before
  // objectAnswer is started and nothing is sent. Without a reference the body is an empty object,
  // not null.
  co_return co_await objectAnswer("POST", ApiEndpoints::currentCustomerQuotationAccept(quotationId), std::move(body), 200,
                                  "Failed to accept quotation", keyedCall(idempotencyKey));
}

async::Task<json> CustomerRepository::rejectCurrentCustomerQuotation(std::int64_t quotationId,
                                                                    std::optional<std::string> reason,
                                                                    std::optional<std::string> responseReference,
                                                                    std::optional<std::string> idempotencyKey) {
  json body = json::object();
  if (nonEmpty(responseReference)) body["response_reference"] = *responseReference;
  // The reason is optional like the reference; a blank field in the form is left out, so the
  // server does not receive an empty reason.
  if (nonEmpty(reason)) body["reason"] = *reason;
  co_return co_await objectAnswer("POST", ApiEndpoints::currentCustomerQuotationReject(quotationId), std::move(body), 200,
                                  "Failed to reject quotation", keyedCall(idempotencyKey));
}

// Files a return against an earlier order. The items go out as the caller built them, and since a
// request is a new record the expected status is 201, where the quotation decisions expect 200.
async::Task<json> CustomerRepository::submitCurrentCustomerReturnRequest(json items, std::optional<std::string> notes,
                                                                        std::int64_t originalOrderId, std::string reason,
                                                                        std::optional<std::string> idempotencyKey) {
  json body{{"original_order_id", originalOrderId}, {"items", std::move(items)}, {"reason", std::move(reason)}};
  if (nonEmpty(notes)) body["notes"] = *notes;
  co_return co_await objectAnswer("POST", currentPath("returns/"), std::move(body), 201, "Failed to submit return request",
                                  keyedCall(idempotencyKey));
}
