// The services repository's writes: catalogue services, categories, service records and billing, sent to
// the server with the write's key, or kept locally and queued under that same key when the server is out
// of reach.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <type_traits>
#include <utility>

#include "async/log.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "data/local/services/local_business_services.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/repositories/modules/services_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/api_status.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/offline_ids.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/sync_pull.hpp"
#include "data/services/write_outcome.hpp"

namespace {

using json = nlohmann::json;
using Id = std::int64_t;

// Changes of one service append the id and a closing slash to this path, as in
// "/api/services/42/", so the trailing slash here must stay.
constexpr const char* kServiceWritesPath = "/api/services/";
constexpr const char* kCategoryWritesPath = "/api/services/categories/";
constexpr const char* kLegacyCategoryWritesPath = "/api/service-categories/";
constexpr const char* kRecordWritesPath = "/api/service-records/";
constexpr const char* kBillingWritesPath = "/api/service-records/bill/";
constexpr const char* kSavedCategoriesEntry = "services.categories";

// A present time in microseconds that no earlier write of this run was given: the temporary id's negation.
std::int64_t serviceWriteMicros() { return -TemporaryIds::instance().next(); }

// An explicit null counts as missing, so the default rules below replace it. False, 0 and an empty
// text count as given and are kept.
bool isMissingKey(const json& body, const char* key) { return jsonMember(body, key).is_null(); }

// Stricter than isMissingKey for texts: "" and "   " count as blank too. A value that is neither
// null nor a text, such as the number 0, does not.
bool isBlankKey(const json& body, const char* key) {
  const json& value = jsonMember(body, key);
  if (value.is_null()) return true;
  return value.is_string() && trimView(value.get_ref<const std::string&>()).empty();
}

// A name that is no text gives an empty string, which leads _codeFromName to its fallback code.
std::string trimmedNameOf(const json& body) {
  const json& name = jsonMember(body, "name");
  return name.is_string() ? trimText(name.get_ref<const std::string&>()) : std::string();
}

// `entity_id`, `path` and the rest of a sync-queue item; its id is the write's key.
json serviceQueueItem(const std::string& id, const char* action, std::string path, const char* entityType, std::string entityId,
               json data) {
  json item = json::object();
  item["id"] = id;
  item["action"] = action;
  item["path"] = std::move(path);
  item["data"] = std::move(data);
  item["entity_type"] = entityType;
  // Always a text: one id such as "42", a temporary one such as "-17", or for billing the joined
  // ids of the records.
  item["entity_id"] = std::move(entityId);
  item["status"] = "pending";
  return item;
}

// A local copy of a create: the body with the temporary id and the times of now.
json createdLocalCopy(json body, Id temporaryId) {
  const std::string now = formatLocalDateTime(wallClockNow());
  // Replaces any id the body brought along, so the local row always stands under the temporary id
  // that the queue item names as its entity.
  body["id"] = temporaryId;
  body["created_at"] = now;
  body["updated_at"] = now;
  return body;
}

template <typename Model>
json serviceStoredForm(const Model& model) {
  return pull::plainJson(model.toJson());
}

// A service or record as the local copy: synced, or waiting for the queue item `itemId`.
async::Task<void> storeLocalCopy(LocalBusinessServices& store, const BusinessService& service,
                                 std::optional<std::string> itemId = std::nullopt) {
  const bool synced = !itemId;
  co_await store.upsertBusinessServiceModel(serviceStoredForm(service), std::move(itemId), synced);
}
async::Task<void> storeLocalCopy(LocalBusinessServices& store, const ServiceRecord& record,
                                 std::optional<std::string> itemId = std::nullopt) {
  const bool synced = !itemId;
  co_await store.upsertServiceRecordModel(serviceStoredForm(record), std::move(itemId), synced);
}

// None means that the failure carries no answer at all, which callers must keep apart from a
// refusal: both resends below need a real status and rethrow without one.
std::optional<int> refusalStatusOf(std::exception_ptr failure) {
  const auto request = requestFailureOf(failure);
  if (!request || !request->response()) return std::nullopt;
  return request->response()->status;
}

// An integer as it stands, another number truncated, a text by its digits; none otherwise.
std::optional<Id> serviceIdFrom(const json& value) {
  if (value.is_number_integer()) return value.get<Id>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // Converting an infinity or a NaN to an integer is undefined, so they are turned away before
    // the cast. A finite 12.7 becomes 12.
    if (!std::isfinite(number)) return std::nullopt;
    return static_cast<Id>(std::trunc(number));
  }
  if (!value.is_string()) return std::nullopt;
  const std::string_view text = trimView(value.get_ref<const std::string&>());
  Id id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  // The whole trimmed text has to be the number: " 12 " gives 12 and "-5" gives -5, while "12a",
  // "12.0" and "" give none. The sign matters, because a negative id marks something made offline.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return id;
}

// The caller's key, else the one the write made.
// The write's key, its queue row's id too: the caller's, which it holds for every retry of the write; without
// one nothing is sent or queued.
std::string writeItemId(const std::optional<std::string>& key) {
  // An empty key is refused like an absent one. Each write calls this before it captures the
  // business scope, so the failure comes before any request, transaction or queue item exists.
  if (!key || key->empty()) throw ApiException("A services write is sent under its caller's key.");
  return *key;
}

// Gives {3, 5, 8} as "3,5,8", in the order given and without a trailing comma. It serves as the
// entity id of a billing item, which covers several records at once.
std::string joinedRecordIds(const std::vector<Id>& ids) {
  std::string text;
  for (const Id id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
  return text;
}

}  // namespace

// With the prefix "create_service" and a value of 1700000000000000 the key is
// "create_service_1700000000000000". Each call draws a new value, so a caller that retries has to
// keep the first key instead of asking again.
std::string ServicesRepository::newWriteKey(std::string_view prefix) {
  return std::string(prefix) + "_" + std::to_string(serviceWriteMicros());
}

// ---- body rules ----

json ServicesRepository::_servicePayloadWithDefaults(json body) {
  // Assigning a member by name throws on a JSON list or a plain value, so anything but an object
  // is replaced by an empty one before the defaults go in.
  if (!body.is_object()) body = json::object();
  // A code the caller gave is kept. Otherwise it is derived from the name, so "Deep clean" gives
  // "DEEP_CLEAN", and a body without a usable name gets "SVC".
  if (isBlankKey(body, "code")) body["code"] = _codeFromName(trimmedNameOf(body), "SVC");
  if (isBlankKey(body, "category")) body["category"] = "General";
  if (isMissingKey(body, "is_billable")) body["is_billable"] = true;
  if (isMissingKey(body, "is_active")) body["is_active"] = true;
  if (isMissingKey(body, "source_module")) body["source_module"] = "services";
  return body;
}

// Follows the service rules with a fallback code of its own: a category without a usable name is
// coded "SERVICE_CATEGORY".
json ServicesRepository::_categoryPayloadWithDefaults(json body) {
  if (!body.is_object()) body = json::object();
  if (isBlankKey(body, "code")) body["code"] = _codeFromName(trimmedNameOf(body), "SERVICE_CATEGORY");
  if (isMissingKey(body, "is_active")) body["is_active"] = true;
  return body;
}

// A plain search for substrings in lower case, so "Unknown field: color" matches as well as a
// message naming "tax_rate_code". It looks at the words alone; the caller checks that the status
// is a refusal.
bool ServicesRepository::_shouldRetryLegacyServicePayload(const std::string& failureText) {
  const std::string text = lowerText(failureText);
  for (const char* word : {"category_id", "service_category_id", "tax_configuration_id", "tax_rate_config_id",
                           "tax_rate_code", "unknown field", "unexpected field", "not a valid field"}) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

// Only the references by id, rate name or rate code go; the "category" text stays, so the service
// keeps its category by name. Erasing a key that is absent changes nothing, but the body must be
// an object, which _servicePayloadWithDefaults ensures before the first send.
json ServicesRepository::_legacyServicePayload(json body, const std::string& failureText) {
  for (const char* key : {"category_id", "service_category_id", "tax_configuration_id", "tax_config_id",
                          "tax_rate_config_id", "tax_rate_name", "tax_rate_code"}) {
    body.erase(key);
  }
  // The inclusive flag is part of the price: it goes only when the refusal names it.
  if (lowerText(failureText).find("tax_is_inclusive") != std::string::npos) body.erase("tax_is_inclusive");
  return body;
}

// Reads "1,250.50" as 1250.5, since every comma is dropped before parsing. "12 kg", true and a
// blank text give the fallback, because the whole text has to be a number.
double ServicesRepository::_toDouble(const json& value, double fallback) {
  if (value.is_number()) return value.get<double>();
  if (value.is_null()) return fallback;
  std::string text = value.is_string() ? value.get<std::string>() : value.dump();
  std::erase(text, ',');
  const std::string_view trimmed = trimView(text);
  if (trimmed.empty()) return fallback;
  double number = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), number);
  if (error != std::errc() || end != trimmed.data() + trimmed.size()) return fallback;
  return number;
}

async::Task<json> ServicesRepository::_recordPayloadWithDefaults(json body) {
  if (!body.is_object()) body = json::object();
  // "service_id" wins over "service" when both are given. The reference points into the body, so
  // the id is read from it before either member is overwritten.
  const json& given = isMissingKey(body, "service_id") ? jsonMember(body, "service") : jsonMember(body, "service_id");
  const std::optional<Id> serviceId = serviceIdFrom(given);
  std::optional<BusinessService> service;
  if (serviceId) {
    if (auto stored = co_await localDb.area<LocalBusinessServices>().getBusinessServiceModel(*serviceId)) {
      service = BusinessService::fromJson(*stored);
    }
    // Both names end up with the same integer, even when the caller sent only one of them or a
    // text such as "7". createServiceRecord relies on this: it looks at "service_id" alone to find
    // a temporary service. An id that cannot be read leaves both members as they came.
    body["service"] = *serviceId;
    body["service_id"] = *serviceId;
  }
  if (isBlankKey(body, "service_name") && service) body["service_name"] = service->name;
  // The price, source module and billable flag come from the locally stored service. When the
  // local copy does not hold it, the record still gets fixed values: 0, "services" and true.
  if (isMissingKey(body, "unit_price")) body["unit_price"] = service ? service->price : 0.0;
  if (isMissingKey(body, "quantity")) body["quantity"] = 1;
  if (isMissingKey(body, "discount_amount")) body["discount_amount"] = 0;
  if (isMissingKey(body, "tax_amount")) body["tax_amount"] = 0;
  if (isMissingKey(body, "status")) body["status"] = "completed";
  if (isMissingKey(body, "payment_status")) body["payment_status"] = "unbilled";
  if (isMissingKey(body, "source_module")) body["source_module"] = service ? service->sourceModule : std::string("services");
  if (isMissingKey(body, "is_billable")) body["is_billable"] = service ? service->isBillable : true;
  // Has to come after the defaults above, since it reads the members they fill. A quantity of 3 at
  // 20 with a discount of 5 and a tax of 4.4 gives 3 * 20 - 5 + 4.4 = 59.4. A total the caller
  // gave is kept, and a quantity that does not read counts as 1.
  if (isMissingKey(body, "total_amount")) {
    body["total_amount"] = _toDouble(jsonMember(body, "quantity"), 1) * _toDouble(jsonMember(body, "unit_price"), 0) -
                           _toDouble(jsonMember(body, "discount_amount"), 0) + _toDouble(jsonMember(body, "tax_amount"), 0);
  }
  co_return body;
}

// ---- sending ----

async::Task<ApiResponse> ServicesRepository::_sendServicePayload(net::Method method, std::string path, ServiceSend& send) {
  // The failure is carried out of the handler because co_await is not allowed inside a catch
  // block, and the second send has to be awaited. The other sending methods here use the same
  // pattern.
  std::exception_ptr failure;
  try {
    co_return co_await sendJson(apiService, method, path, send.body, send.key);
  } catch (...) {
    failure = std::current_exception();
  }
  // The refusal's words, and the answer's own text, which names the field the server did not take.
  std::string text = handleError(failure);
  if (const auto request = requestFailureOf(failure); request && request->response()) text += " " + request->response()->body;
  const auto status = refusalStatusOf(failure);
  // Only a 4xx answer whose words point at the category or tax fields is sent again. A 500, a
  // refusal for another reason and a failure without an answer all go on unchanged, so
  // _sendOrQueue can still tell whether to queue.
  if (!status || *status < 400 || *status >= 500 || !_shouldRetryLegacyServicePayload(text)) std::rethrow_exception(failure);
  // Another body after a refusal: a key of its own, so that the server does not answer it with the refusal
  // it keeps for the first key.
  send.body = _legacyServicePayload(std::move(send.body), text);
  // The change is made in the caller's ServiceSend, which the queue step also reads. If this
  // second attempt gets no answer, the item is queued with the reduced body under a key such as
  // "create_service_17_legacy", matching what was last sent.
  send.key += "_legacy";
  co_return co_await sendJson(apiService, method, std::move(path), send.body, send.key);
}

async::Task<ApiResponse> ServicesRepository::_postServicePayload(ServiceSend& send) {
  co_return co_await _sendServicePayload(net::Method::post, kServiceWritesPath, send);
}

async::Task<ApiResponse> ServicesRepository::_patchServicePayload(Id id, ServiceSend& send) {
  co_return co_await _sendServicePayload(net::Method::patch, std::string(kServiceWritesPath) + std::to_string(id) + "/", send);
}

// Nothing may escape from here: _sendOrQueue calls it inside its try block, where a storage error
// would be taken for a failed send although the server already holds the write.
async::Task<void> ServicesRepository::_storeAccepted(const BusinessScope& scope, std::function<async::Task<void>()> store) {
  try {
    co_await localDb.writeInScope(scope, std::move(store));
  } catch (...) {
    async::logWarning("A services write the server took was not stored locally: {}",
                      async::describe(std::current_exception()));
  }
}

// Handles the online path shared by the creates and the service update. It sends, reads the model
// out of the answer and keeps it locally; any exception on the way is held until the try block has
// ended, then either queued or rethrown.
template <typename Model>
async::Task<Model> ServicesRepository::_sendOrQueue(const BusinessScope& scope, std::function<async::Task<ApiResponse>()> send,
                                                    const char* refused, std::function<async::Task<Model>()> queue) {
  std::exception_ptr failure;
  try {
    const ApiResponse answer = co_await send();
    // An answer can come back with a failing status without an exception, so it is turned into one
    // here and takes the same way out as the other failures.
    if (!isSuccessStatus(answer.status)) throw ApiException(refused);
    // A success whose answer holds no record (none, a list, an object without the server's id) is neither
    // stored nor shown as id 0: the server may have taken the write, which keeps its key.
    Model model = Model::fromJson(_extractObject(createdBody(pull::plainJson(answer.data), answer.status)));
    if (model.id <= 0) throw AnsweredWithoutRecord(answer.status);
    if constexpr (std::is_same_v<Model, ServiceCategory>) {
      // The category list lives in the saved answers, outside the business's file.
      try {
        co_await _appendCachedCategory(model);
      } catch (...) {
        async::logWarning("A created service category was not saved locally: {}", async::describe(std::current_exception()));
      }
    } else {
      // Captures the model by reference, which holds because _storeAccepted is awaited before this
      // frame returns the model.
      auto store = [this, &model]() -> async::Task<void> {
        co_await storeLocalCopy(localDb.area<LocalBusinessServices>(), model);
      };
      co_await _storeAccepted(scope, store);
    }
    co_return model;
  } catch (...) {
    failure = std::current_exception();
  }
  // Only failures that isOfflineFailure recognises lead to the queue; a refusal reaches the caller
  // as an exception and leaves no local row or item behind.
  if (isOfflineFailure(failure)) co_return co_await queue();
  rethrowTyped(failure);
}

template <typename Model>
async::Task<Model> ServicesRepository::_queueOfflineCreate(const BusinessScope& scope, json body, std::string itemId,
                                                           const char* path, const char* entityType, Id temporaryId) {
  // The item takes its copy of the body before the next line moves it and adds the temporary id
  // and local times, so those are not part of what will be replayed to the server.
  json item = serviceQueueItem(itemId, "POST", path, entityType, std::to_string(temporaryId), body);
  const Model model = Model::fromJson(createdLocalCopy(std::move(body), temporaryId));
  auto write = [this, &item, &model, &itemId]() -> async::Task<void> {
    co_await localDb.area<LocalSyncQueue>().addToSyncQueue(std::move(item), false);
    co_await storeLocalCopy(localDb.area<LocalBusinessServices>(), model, itemId);
  };
  // The queue item and the local row are written together. Apart, a failure between them could
  // leave a row waiting for an item that does not exist, or an item without its visible row.
  co_await localDb.writeInScope(scope, write);
  co_return model;
}

// ---- catalogue services ----

async::Task<BusinessService> ServicesRepository::createService(json body, Key key) {
  // Holds the negated temporary id, so -micros below gives that id back: 1700000000000000 here
  // means a local row with the id -1700000000000000.
  const std::int64_t micros = serviceWriteMicros();
  const std::string itemId = writeItemId(key);
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  // Lives in this frame and is shared by reference between the send and the queue step, so both
  // must be awaited before the method ends. The queue step moves the body out and can therefore
  // run only once.
  ServiceSend send{.body = _servicePayloadWithDefaults(std::move(body)), .key = itemId};
  // The body and key last sent: a time-out after the server stored it is replayed under the same key.
  auto queue = [this, &scope, &send, micros]() -> async::Task<BusinessService> {
    co_return co_await _queueOfflineCreate<BusinessService>(scope, std::move(send.body), send.key, kServiceWritesPath,
                                                            "business_service", -micros);
  };
  if (!co_await isOnline()) co_return co_await queue();
  auto post = [this, &send]() -> async::Task<ApiResponse> { co_return co_await _postServicePayload(send); };
  co_return co_await _sendOrQueue<BusinessService>(scope, post, "Failed to create service", queue);
}

async::Task<BusinessService> ServicesRepository::updateService(Id id, json body, Key key) {
  const std::string itemId = writeItemId(key);
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  ServiceSend send{.body = _servicePayloadWithDefaults(std::move(body)), .key = itemId};
  auto queue = [this, &scope, &send, id]() -> async::Task<BusinessService> {
    co_return co_await _queueOfflineServiceUpdate(scope, id, std::move(send.body), send.key);
  };
  // A service made offline exists only here: its change waits behind its create.
  if (id < 0 || !co_await isOnline()) co_return co_await queue();
  auto patch = [this, &send, id]() -> async::Task<ApiResponse> { co_return co_await _patchServicePayload(id, send); };
  co_return co_await _sendOrQueue<BusinessService>(scope, patch, "Failed to update service", queue);
}

async::Task<BusinessService> ServicesRepository::_queueOfflineServiceUpdate(const BusinessScope& scope, Id id, json body,
                                                                           std::string itemId) {
  const std::string path = std::string(kServiceWritesPath) + std::to_string(id) + "/";
  BusinessService service;
  // The stored row is read, merged and written inside one transaction, so the merge starts from
  // the row as it is at that moment, not from one read earlier.
  auto write = [this, &service, &body, &itemId, &path, id]() -> async::Task<void> {
    auto& store = localDb.area<LocalBusinessServices>();
    json local = json::object();
    if (auto cached = co_await store.getBusinessServiceModel(id)) local = serviceStoredForm(BusinessService::fromJson(*cached));
    // Fields of the change win over the stored ones, and fields it does not name keep their stored
    // value. With {name: "Cut", price: 20} stored, a price of 25 leaves the name. The queue item
    // gets only the change, not this merged copy.
    for (const auto& [name, value] : body.items()) local[name] = value;
    // Set after the merge, so an id inside the body cannot move the change to another row.
    local["id"] = id;
    local["updated_at"] = formatLocalDateTime(wallClockNow());
    service = BusinessService::fromJson(local);
    json item = serviceQueueItem(itemId, "PATCH", path, "business_service", std::to_string(id), body);
    co_await localDb.area<LocalSyncQueue>().addToSyncQueue(std::move(item), false);
    co_await storeLocalCopy(store, service, itemId);
  };
  co_await localDb.writeInScope(scope, write);
  co_return service;
}

// ---- categories ----

async::Task<ServiceCategory> ServicesRepository::createServiceCategory(json body, Key key) {
  const std::int64_t micros = serviceWriteMicros();
  const std::string itemId = writeItemId(key);
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  body = _categoryPayloadWithDefaults(std::move(body));
  // Queued for the endpoint it was being sent to.
  std::string path = kCategoryWritesPath;
  // Reads the path by reference when it runs, so a category whose second attempt went unanswered
  // is queued for the legacy endpoint.
  auto queue = [this, &scope, &body, &itemId, &path, micros]() -> async::Task<ServiceCategory> {
    co_return co_await _queueOfflineServiceCategoryCreate(scope, std::move(body), itemId, path, -micros);
  };
  if (!co_await isOnline()) co_return co_await queue();
  auto post = [this, &body, &itemId, &path]() -> async::Task<ApiResponse> {
    std::exception_ptr failure;
    try {
      co_return co_await sendJson(apiService, net::Method::post, path, body, itemId);
    } catch (...) {
      failure = std::current_exception();
    }
    // Only a server without the first endpoint is asked at the second: another refusal, or an answer that
    // never came, may mean the first one stored the category.
    const auto status = refusalStatusOf(failure);
    // A missing status differs from both numbers, so a failure without an answer is rethrown here
    // as well. The resend keeps the key and body, since only the endpoint changes.
    if (status != 404 && status != 405) std::rethrow_exception(failure);
    path = kLegacyCategoryWritesPath;
    co_return co_await sendJson(apiService, net::Method::post, path, body, itemId);
  };
  co_return co_await _sendOrQueue<ServiceCategory>(scope, post, "Failed to create service category", queue);
}

async::Task<void> ServicesRepository::_appendCachedCategory(const ServiceCategory& category) {
  const std::string key = co_await offlineCacheKey(kSavedCategoriesEntry);
  const auto entry = co_await offlineStore.getCache(key);
  // Without a saved entry the list starts empty, and the new category becomes its only row. The
  // rows are written back as a plain list, whatever shape _extractRows found them in.
  std::vector<json> rows = entry ? _extractRows(entry->data) : std::vector<json>{};
  rows.push_back(serviceStoredForm(category));
  co_await cacheOfflineData(key, json(std::move(rows)));
}

async::Task<ServiceCategory> ServicesRepository::_queueOfflineServiceCategoryCreate(const BusinessScope& scope, json body,
                                                                                   std::string itemId, std::string path,
                                                                                   Id temporaryId) {
  json item = serviceQueueItem(itemId, "POST", std::move(path), "service_category", std::to_string(temporaryId), body);
  const ServiceCategory category = ServiceCategory::fromJson(createdLocalCopy(std::move(body), temporaryId));
  auto write = [this, &item]() -> async::Task<void> {
    co_await localDb.area<LocalSyncQueue>().addToSyncQueue(std::move(item), false);
  };
  co_await localDb.writeInScope(scope, write);
  // The category list lives in the saved answers, outside the business's file: the queued write is kept
  // when the list cannot be written.
  try {
    // Comes after the transaction, so the saved list does not show a category whose queue item
    // failed to be written.
    co_await _appendCachedCategory(category);
  } catch (...) {
    async::logWarning("A queued service category was not added to the saved list: {}", async::describe(std::current_exception()));
  }
  co_return category;
}

// ---- service records ----

async::Task<ServiceRecord> ServicesRepository::createServiceRecord(json body, Key key) {
  const std::int64_t micros = serviceWriteMicros();
  const std::string itemId = writeItemId(key);
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  // The defaults are filled once, before the way is chosen, so the sent and the queued record
  // carry the same price, status and total.
  body = co_await _recordPayloadWithDefaults(std::move(body));
  auto queue = [this, &scope, &body, &itemId, micros]() -> async::Task<ServiceRecord> {
    co_return co_await _queueOfflineCreate<ServiceRecord>(scope, std::move(body), itemId, kRecordWritesPath,
                                                          "service_record", -micros);
  };
  // A record of a service made offline waits behind the service's create.
  const bool namesTemporaryService = serviceIdFrom(jsonMember(body, "service_id")).value_or(0) < 0;
  if (namesTemporaryService || !co_await isOnline()) co_return co_await queue();
  auto post = [this, &body, &itemId]() -> async::Task<ApiResponse> {
    co_return co_await sendJson(apiService, net::Method::post, kRecordWritesPath, body, itemId);
  };
  co_return co_await _sendOrQueue<ServiceRecord>(scope, post, "Failed to create service record", queue);
}

// ---- billing ----

async::Task<void> ServicesRepository::billServiceRecords(std::vector<Id> ids, Key key) {
  std::erase(ids, Id{0});
  // Returns before the key is checked, so a call with nothing to bill succeeds even without a key.
  if (ids.empty()) co_return;
  const std::string itemId = writeItemId(key);
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  // A record made offline is billed once its create has been taken.
  const bool namesTemporaryRecord = std::any_of(ids.begin(), ids.end(), [](Id id) { return id < 0; });
  // One temporary id sends the whole list to the queue: {12, -17} is not split into a part billed
  // now and a part billed later.
  if (namesTemporaryRecord || !co_await isOnline()) co_return co_await _queueOfflineBillRecords(scope, std::move(ids), itemId);
  std::exception_ptr failure;
  try {
    const json body{{"service_record_ids", ids}};
    const ApiResponse answer = co_await sendJson(apiService, net::Method::post, kBillingWritesPath, body, itemId);
    if (!isSuccessStatus(answer.status)) throw ApiException("Failed to bill service records");
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (isOfflineFailure(failure)) co_return co_await _queueOfflineBillRecords(scope, std::move(ids), itemId);
    rethrowTyped(failure);
  }
  // The server billed them: what follows is never queued, and its failures are only logged.
  auto mark = [this, &ids]() -> async::Task<void> {
    co_await localDb.area<LocalBusinessServices>().setServiceRecordsPaymentStatus(ids, "billed");
  };
  // The records are marked before the reload, so the local copy shows them as billed even when the
  // download after it fails.
  co_await _storeAccepted(scope, mark);
  try {
    // Called for its reload of every page of 100, without search or status filter; the returned
    // rows are not used.
    co_await _fetchServiceRecordsFromServer(std::nullopt, std::nullopt, 1, 100, true);
  } catch (...) {
    async::logWarning("The service records were not reloaded after billing: {}", async::describe(std::current_exception()));
  }
}

async::Task<void> ServicesRepository::_queueOfflineBillRecords(const BusinessScope& scope, std::vector<Id> ids,
                                                               std::string itemId) {
  json item = serviceQueueItem(itemId, "POST", kBillingWritesPath, "service_record_billing", joinedRecordIds(ids),
                        json{{"service_record_ids", ids}});
  auto write = [this, &item, &ids]() -> async::Task<void> {
    co_await localDb.area<LocalSyncQueue>().addToSyncQueue(std::move(item), false);
    // "billing_queued" keeps these records apart from those the server has billed, which are
    // marked "billed". It is set in the transaction that adds the item, so the two cannot disagree
    // after a failure.
    co_await localDb.area<LocalBusinessServices>().setServiceRecordsPaymentStatus(ids, "billing_queued");
  };
  co_await localDb.writeInScope(scope, write);
}
