// The platform console's calls of `TenantRepository`: businesses, platform users and groups, activity
// feeds, notifications and announcements, the summary and the payment collection methods.
#include <charconv>
#include <cmath>
#include <functional>
#include <set>
#include <unordered_set>

#include "core/config/api_endpoints.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/model_fields.hpp"
#include "core/utils/text.hpp"
#include "data/models/access/rbac_records.hpp"
#include "data/repositories/tenant_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/shared_decisions.hpp"

using nlohmann::json;

namespace {

// A size asked for, not relied on: getAllMapPages does not take a short page as the last one, so a
// server that sends fewer rows per page is still read to its end.
constexpr int kPageSize = 100;
constexpr const char* kPagesFailed = "Failed to load paginated records";

// Console calls work across businesses, so none is required by default; platformRequest sets the
// flag again from its own argument. A null query stands for no parameters.
ApiCall platformCall(json query = nullptr) {
  ApiCall call;
  call.requiresTenant = false;
  call.queryParameters = std::move(query);
  return call;
}

// An answer that must be an object; anything else is an unreadable answer.
json requiredObject(const json& data) {
  if (!data.is_object()) throw JsonReadError("the answer is not an object");
  return data;
}

// The answer's "message" as text, or `fallback`.
std::string messageOr(const json& data, const char* fallback) {
  // Used once a deletion has already been accepted, so a body without a usable message gives the
  // fallback text and not an error. A message that is not text is shown in its JSON form.
  if (!data.is_object()) return fallback;
  const auto found = data.find("message");
  if (found == data.end() || found->is_null()) return fallback;
  return found->is_string() ? found->get<std::string>() : found->dump();
}

// Reads a count sent as a number or as text: 7, 7.9 and " +7 " all give 7, while "7.5", "", true
// and null give none. A fraction is cut off in a number but refused in text.
std::optional<std::int64_t> wholeNumber(const json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // NaN and infinity have no integer value, so they are turned away before the cast.
    if (!std::isfinite(number)) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(number));
  }
  if (!value.is_string()) return std::nullopt;
  const std::string text = trimText(value.get<std::string>());
  // std::from_chars does not accept a leading plus sign, so it is stepped over here; a minus sign
  // is read by the call itself.
  const char* begin = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
  const char* end = text.data() + text.size();
  std::int64_t number = 0;
  const auto [stop, error] = std::from_chars(begin, end, number);
  // `stop != end` refuses trailing characters, as in "12 items", and a number too large for 64
  // bits comes back as an error, so neither passes as a shortened count.
  if (error != std::errc() || stop != end || begin == end) return std::nullopt;
  return number;
}

}  // namespace

// ---- reading answers ----

bool TenantRepository::hasNextPage(const json& answer) {
  // Tells only whether there is a next page. The link is not followed: getAllMapPages counts its
  // page numbers itself. A blank text and the word "null" in any letter case count as no link.
  if (!answer.is_object()) return false;
  const auto next = answer.find("next");
  if (next == answer.end() || next->is_null()) return false;
  const std::string text = trimText(next->is_string() ? next->get<std::string>() : next->dump());
  return !text.empty() && lowerText(text) != "null";
}

std::optional<std::int64_t> TenantRepository::extractCount(const json& answer) {
  if (!answer.is_object()) return std::nullopt;
  for (const char* key : {"count", "total", "total_count"}) {
    // The first key present decides, even when its value cannot be read: {"count": null, "total":
    // 40} gives none, not 40.
    if (const auto found = answer.find(key); found != answer.end()) return wholeNumber(*found);
  }
  return std::nullopt;
}

// Names a row by the first of these keys that holds a non-blank value, so a row with both an id
// and an email goes by its id. The same record must carry the same leading key on each page to be
// recognised as a repeat.
std::optional<std::string> TenantRepository::rowIdentity(const json& row) {
  if (!row.is_object()) return std::nullopt;
  for (const char* key : {"id", "uuid", "schema_name", "provider_key", "email"}) {
    const auto found = row.find(key);
    if (found == row.end() || found->is_null()) continue;
    const std::string value = trimText(found->is_string() ? found->get<std::string>() : found->dump());
    // The key is part of the identity, so id 5 and uuid "5" stay apart, while the number 5 and the
    // text "5" under "id" both become "id:5".
    if (!value.empty()) return std::string(key) + ":" + value;
  }
  return std::nullopt;
}

// Pages on until the server says there is no next page (or, without "next", until the rows reach its
// count). A page with no rows ends it, and so does a page that repeats: one whose rows were all seen
// before, or whose rows are exactly those of an earlier page (rows without identity included), as a
// server that ignores the page number sends. There is no fixed page limit, so a long list is never cut
// short without notice.
async::Task<std::vector<json>> TenantRepository::getAllMapPages(std::string path) {
  std::vector<json> rows;
  std::unordered_set<std::string> seen;
  // Hashes of whole pages, kept instead of their text; they catch repeats among rows that have no
  // identity for `seen` to hold.
  std::set<std::size_t> pagesSeen;
  try {
    for (std::int64_t page = 1;; ++page) {
      ApiCall call = platformCall(json{{"page", page}, {"page_size", kPageSize}});
      const auto answer = co_await apiService.get(path, std::move(call));
      if (answer.status != 200) throw ApiException(kPagesFailed);
      const json data = answer.data;
      const json list = extractList(data);
      std::vector<json> pageRows;
      for (const json& row : list) {
        if (row.is_object()) pageRows.push_back(row);
      }
      // Entries that are not objects were left out above, so a page holding nothing else ends the
      // walk too.
      if (pageRows.empty()) break;
      // Has to come before the loop below, which moves the rows out of pageRows. The dump lists
      // object keys in sorted order, so the same rows with their fields in another order still
      // match.
      if (!pagesSeen.insert(std::hash<std::string>{}(json(pageRows).dump())).second) break;
      std::size_t appended = 0;
      for (json& row : pageRows) {
        // Pages can overlap when the list changes during the walk: if id 100 ends page 1 and is
        // sent again at the top of page 2, the second copy is skipped. Rows without identity pass
        // this test and are kept.
        if (const auto identity = rowIdentity(row); identity && !seen.insert(*identity).second) continue;
        rows.push_back(std::move(row));
        ++appended;
      }
      // Asked before hasNextPage: a server that repeats known rows but still names a next page
      // would otherwise keep the loop going.
      if (appended == 0) break;
      if (hasNextPage(data)) continue;
      const auto count = extractCount(data);
      // Reached when no next page is named. With neither link nor count the walk ends here; with a
      // count of 250 and pages of 100 it ends after the third page. The comparison uses the rows
      // kept, so skipped repeats can cost one more request, which an empty or repeated page then
      // ends.
      if (!count || static_cast<std::int64_t>(rows.size()) >= *count) break;
    }
  } catch (...) {
    // A failure on a later page drops the rows gathered so far, so the caller gets a finished walk
    // or an exception, not part of a list.
    rethrowTyped(std::current_exception());
  }
  co_return rows;
}

// ---- one console request ----

async::Task<json> TenantRepository::platformRequest(net::Method method, std::string path, json body, json query,
                                                    std::string failure, int accepted, int alsoAccepted,
                                                    bool needsBusiness, std::optional<std::string> key) {
  // A console write is a decision: a press again is a retry of it (the shared key of it, unless `key`).
  try {
    ApiCall call = platformCall(std::move(query));
    // Overrides the false set by platformCall, for the feeds that belong to one business.
    call.requiresTenant = needsBusiness;
    RequestBody sent;
    // A null body sends an empty RequestBody, whereas an empty JSON object would be sent as a
    // body.
    if (!body.is_null()) sent = RequestBody(std::move(body));
    const ApiResponse answer = co_await sendDecided(apiService, method, std::move(path), std::move(sent), std::move(key), std::move(call));
    // With `accepted` at 0 there is no check here and `failure` goes unused. With 200 and 201
    // either passes; with `alsoAccepted` left at 0 only the first does, as no answer has status 0.
    if (accepted != 0 && answer.status != accepted && answer.status != alsoAccepted) throw ApiException(failure);
    co_return json(answer.data);
  } catch (...) {
    // A write whose answer was lost leaves the device online: pressed again, it is a retry under its key.
    if (method == net::Method::get) rethrowTyped(std::current_exception());
    // Only writes get here, since rethrowTyped leaves by throwing. Both helpers have to throw, as
    // there is no value to return after them.
    rethrowOnlineOnly(std::current_exception());
  }
}

namespace {

using net::Method;

// An answer read into a record; an answer of the wrong shape fails as an unreadable one.
template <typename Read>
auto readAnswer(const BaseRepository& repository, Read read) {
  // Records are read after platformRequest has returned, outside its own try block, so a shape
  // error needs this one to be rethrown in the same typed form.
  try {
    return read();
  } catch (...) {
    repository.rethrowTyped(std::current_exception());
  }
}

}  // namespace

// ---- activity, notifications, announcements, summary ----

async::Task<json> TenantRepository::getPlatformActivity(std::string feed, bool needsBusiness, std::int64_t offset,
                                                        std::string search) {
  json query{{"offset", offset}};
  // An empty search is left out of the query instead of being sent as an empty filter.
  if (!search.empty()) query["search"] = search;
  co_return objectOrEmpty(
      co_await platformRequest(Method::get, "/api/tenants/" + feed + "/", nullptr, std::move(query), "", 0, 0, needsBusiness));
}

async::Task<json> TenantRepository::getPlatformNotifications(std::int64_t offset) {
  json query{{"offset", offset}};
  co_return objectOrEmpty(
      co_await platformRequest(Method::get, "/api/tenants/platform-notifications/", nullptr, std::move(query), ""));
}

async::Task<std::int64_t> TenantRepository::getPlatformNotificationUnreadCount() {
  // There is no separate request for the count: it comes with the first page of notifications,
  // whose rows are ignored here.
  const json answer = co_await getPlatformNotifications(0);
  const auto found = answer.find("unread_count");
  const auto count = found == answer.end() ? std::nullopt : wholeNumber(*found);
  // A missing, unreadable or negative count is an error and does not pass as zero, which would
  // look like having nothing unread. The text "12" is accepted as 12.
  if (!count || *count < 0) throw JsonReadError(kUnreadCountInvalid);
  co_return *count;
}

async::Task<void> TenantRepository::markPlatformNotificationsRead(std::string asOf) {
  json body{{"as_of", asOf}};
  // Posts to the path the notifications are read from; the method alone tells marking from
  // reading. The answer's body is ignored.
  co_await platformRequest(Method::post, "/api/tenants/platform-notifications/", std::move(body), nullptr, "");
}

async::Task<void> TenantRepository::publishPlatformAnnouncement(std::string title, std::string message,
                                                                 std::optional<std::string> key) {
  json body{{"title", title}, {"message", message}};
  // The two zeros and `false` are spelled out to reach `key`, the last parameter. A caller's own
  // key takes the place of the shared one, so each retry of the same announcement must pass the
  // same key.
  co_await platformRequest(Method::post, "/api/tenants/platform-announcements/", std::move(body), nullptr, "", 0, 0,
                           false, std::move(key));
}

async::Task<void> TenantRepository::withdrawPlatformAnnouncement(std::int64_t announcementId) {
  co_await platformRequest(Method::post, "/api/tenants/platform-announcements/" + std::to_string(announcementId) + "/withdraw/",
                           nullptr, nullptr, "");
}

async::Task<json> TenantRepository::getPlatformSummary() {
  // Two separate checks: a status other than 200 fails with this text, while a 200 whose body is
  // not an object fails in readAnswer as an unreadable answer.
  const json data = co_await platformRequest(Method::get, ApiEndpoints::tenantPlatformSummary(), nullptr, nullptr, "Failed to load platform summary", 200);
  co_return readAnswer(*this, [&] { return requiredObject(data); });
}

// ---- businesses ----

async::Task<std::vector<Tenant>> TenantRepository::getAllTenants() {
  const std::vector<json> rows = co_await getAllMapPages(ApiEndpoints::getUrl("/api/tenants/"));
  // Conversion starts once the last page is in. A row that Tenant::fromJson throws on fails the
  // whole call, so no business is silently missing from the list.
  co_return readAnswer(*this, [&] {
    std::vector<Tenant> tenants;
    for (const json& row : rows) tenants.push_back(Tenant::fromJson(row));
    return tenants;
  });
}

async::Task<json> TenantRepository::getTenantFullConfigById(std::string tenantId) {
  const json data = co_await platformRequest(Method::get, ApiEndpoints::tenantFullConfigById(tenantId), nullptr, nullptr,
                                             "Failed to get business full configuration", 200);
  co_return readAnswer(*this, [&] { return requiredObject(data); });
}

// Shared by deactivation and reactivation, which differ in path and failure text. It returns the
// business as it stands after the switch, from the switch's own answer when that holds the record,
// else from a second request.
async::Task<Tenant> TenantRepository::switchedTenant(std::string path, std::string tenantId, std::string failure) {
  json data = co_await platformRequest(Method::post, std::move(path), nullptr, nullptr, std::move(failure), 200);
  // An answer such as {"message": "done"} has no "id" and so is not a business record, which is
  // why the business is then read by its id.
  if (!data.is_object() || !data.contains("id")) {
    // Has its own failure text, so that a failed reread is not reported as a failed switch.
    data = co_await platformRequest(Method::get, ApiEndpoints::tenantDetail(tenantId), nullptr, nullptr, "Failed to get business", 200);
  }
  co_return readAnswer(*this, [&] { return Tenant::fromJson(requiredObject(data)); });
}

async::Task<Tenant> TenantRepository::deactivateTenant(std::string tenantId) {
  co_return co_await switchedTenant(ApiEndpoints::tenantDeactivate(tenantId), tenantId, "Failed to deactivate business");
}

async::Task<Tenant> TenantRepository::reactivateTenant(std::string tenantId) {
  co_return co_await switchedTenant(ApiEndpoints::tenantReactivate(tenantId), tenantId, "Failed to reactivate business");
}

async::Task<std::string> TenantRepository::forceDeleteTenant(std::string tenantId, std::string typedSchemaName) {
  // The name goes out as the user typed it; nothing is compared on the device, so a caller must
  // not fill it in from the record.
  json body{{"confirm_schema_name", typedSchemaName}};
  const json data = co_await platformRequest(Method::delete_, ApiEndpoints::tenantForceDelete(tenantId), std::move(body),
                                             nullptr, "Failed to force delete business", 200);
  co_return messageOr(data, "Business permanently deleted.");
}

async::Task<json> TenantRepository::addDomainToTenant(std::string tenantId, std::string domain, bool isPrimary,
                                                     std::optional<std::string> key) {
  json body{{"domain", domain}, {"is_primary", isPrimary}};
  // Only 201 passes here, unlike the 200 that most calls in this group expect.
  const json data = co_await platformRequest(Method::post, ApiEndpoints::tenantAddDomain(tenantId), std::move(body),
                                             nullptr, "Failed to add domain", 201, 0, false, std::move(key));
  co_return readAnswer(*this, [&] { return requiredObject(data); });
}

async::Task<void> TenantRepository::removeDomainFromTenant(std::string tenantId, std::string domain) {
  // The double braces matter: one pair inside an outer list makes the object {"domain": ...}, not
  // a two-element array. The domain travels in the body of the DELETE, not in its path.
  json body{{"domain", domain}};
  co_await platformRequest(Method::delete_, ApiEndpoints::tenantRemoveDomain(tenantId), std::move(body), nullptr, "Failed to remove domain", 200);
}

async::Task<void> TenantRepository::initializeTenantConfigsById(std::string tenantId) {
  // Success is judged by status 200 alone; the body is not looked at, so the caller has to read
  // the configuration separately to see it.
  co_await platformRequest(Method::post, ApiEndpoints::tenantInitializeConfigsById(tenantId), nullptr, nullptr, "Failed to initialize business configurations", 200);
}

// ---- platform users and groups ----

async::Task<std::vector<json>> TenantRepository::getPlatformUsers() {
  // The rows stay plain JSON objects, not converted as in getAllTenants, so a field of the wrong
  // type shows up where it is used.
  co_return co_await getAllMapPages(ApiEndpoints::tenantPlatformUsers());
}

async::Task<std::vector<json>> TenantRepository::getPlatformGroups() {
  co_return co_await getAllMapPages(ApiEndpoints::tenantPlatformGroups());
}

async::Task<json> TenantRepository::deactivatePlatformUser(std::int64_t userId) {
  const json data = co_await platformRequest(Method::post, ApiEndpoints::tenantPlatformUserDeactivate(userId), nullptr,
                                             nullptr, "Failed to deactivate public user", 200);
  co_return readAnswer(*this, [&] { return requiredObject(data); });
}

async::Task<json> TenantRepository::reactivatePlatformUser(std::int64_t userId) {
  const json data = co_await platformRequest(Method::post, ApiEndpoints::tenantPlatformUserReactivate(userId), nullptr,
                                             nullptr, "Failed to reactivate public user", 200);
  co_return readAnswer(*this, [&] { return requiredObject(data); });
}

async::Task<json> TenantRepository::updatePlatformUserGroups(std::int64_t userId, std::vector<std::int64_t> groupIds) {
  // Sends the ids given as one list, so callers pass the full selection and not a difference; an
  // empty vector goes out as [], not as a missing field.
  json body{{"group_ids", groupIds}};
  const json data = co_await platformRequest(Method::patch, ApiEndpoints::tenantPlatformUserGroups(userId), std::move(body),
                                             nullptr, "Failed to update public user groups", 200);
  co_return readAnswer(*this, [&] { return requiredObject(data); });
}

async::Task<std::string> TenantRepository::forceDeletePlatformUser(std::int64_t userId, std::string typedEmail) {
  // As with a business, the typed text is sent unchanged and not compared here.
  json body{{"confirm_email", typedEmail}};
  const json data = co_await platformRequest(Method::delete_, ApiEndpoints::tenantPlatformUserForceDelete(userId),
                                             std::move(body), nullptr, "Failed to force delete public user", 200);
  co_return messageOr(data, "Public user permanently deleted.");
}

// ---- payment collection methods ----

async::Task<std::vector<json>> TenantRepository::getPlatformPaymentMethods() {
  co_return co_await getAllMapPages(ApiEndpoints::tenantPlatformPaymentMethods());
}

async::Task<json> TenantRepository::createPlatformPaymentMethod(json data, std::optional<std::string> key) {
  // Both 200 and 201 count as success, so a create answered as an existing record is not reported
  // as failed.
  co_return objectOrEmpty(co_await platformRequest(Method::post, ApiEndpoints::tenantPlatformPaymentMethods(), std::move(data),
                                                   nullptr, "Failed to create platform payment method", 200, 201, false,
                                                   std::move(key)));
}

async::Task<json> TenantRepository::updatePlatformPaymentMethod(std::int64_t id, json data) {
  // The id is joined straight on to the collection path, which therefore has to end in a slash.
  co_return objectOrEmpty(co_await platformRequest(Method::patch,
                                                   ApiEndpoints::tenantPlatformPaymentMethods() + std::to_string(id) + "/",
                                                   std::move(data), nullptr, "Failed to update platform payment method", 200));
}

async::Task<json> TenantRepository::setDefaultPlatformPaymentMethod(std::int64_t id) {
  // Just the answer comes back; any list the caller holds stays as it was and must be read again
  // to show the new default.
  co_return objectOrEmpty(co_await platformRequest(Method::post, ApiEndpoints::tenantPlatformPaymentMethodSetDefault(id),
                                                   nullptr, nullptr, "Failed to set default platform payment method", 200));
}

async::Task<json> TenantRepository::activatePlatformPaymentMethod(std::int64_t id) {
  co_return objectOrEmpty(co_await platformRequest(Method::post, ApiEndpoints::tenantPlatformPaymentMethodActivate(id),
                                                   nullptr, nullptr, "Failed to activate platform payment method", 200));
}

async::Task<json> TenantRepository::deactivatePlatformPaymentMethod(std::int64_t id) {
  co_return objectOrEmpty(co_await platformRequest(Method::post, ApiEndpoints::tenantPlatformPaymentMethodDeactivate(id),
                                                   nullptr, nullptr, "Failed to deactivate platform payment method", 200));
}
