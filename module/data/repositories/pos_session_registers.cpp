// The register operations of the cash-session repository: the list (every page), one register, its
// creation, change and removal, and the merge that keeps a register's known fiscal link when an answer
// leaves it out.
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "data/services/answered_without_record.hpp"
#include "data/services/api_service.hpp"
#include "data/services/api_status.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/page_walk.hpp"
#include "data/local/sessions/local_sessions.hpp"

namespace {

using json = nlohmann::json;
using Id = std::int64_t;

constexpr const char* kPosSessionRegistersRegistersPath = "/api/pos-sessions/registers/";

// The base path already ends in a slash, so register 7 gives "/api/pos-sessions/registers/7/".
std::string registerPath(Id registerId) { return kPosSessionRegistersRegistersPath + std::to_string(registerId) + "/"; }

// Any one of these with a useful value counts as proof that an answer still describes a linked
// terminal. Each key here also stands in kPreservedKeys, which adds the label, the transaction
// count, the two times and the last error: those are worth keeping but prove no link by
// themselves.
constexpr const char* kIdentityKeys[] = {"mra_eis_site_id",           "mra_eis_terminal_id",
                                         "mra_eis_global_terminal_id", "mra_eis_terminal_position",
                                         "mra_eis_default_tax_rate_id", "mra_eis_config_versions",
                                         "mra_eis_latest_config"};
constexpr const char* kPreservedKeys[] = {
    "mra_eis_site_id",           "mra_eis_terminal_id",          "mra_eis_global_terminal_id",
    "mra_eis_terminal_position", "mra_eis_terminal_label",       "mra_eis_default_tax_rate_id",
    "mra_eis_config_versions",   "mra_eis_latest_config",        "mra_eis_last_transaction_count",
    "mra_eis_activated_at",      "mra_eis_last_sync_at",         "mra_eis_last_error"};

// Reads a flag that may come as a boolean, a number or text. " Yes " is trimmed and lowered to
// "yes" and counts as true; "on", null, objects and arrays count as false.
bool truthy(const json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) {
    const std::string text = lowerText(trimView(value.get_ref<const std::string&>()));
    return text == "true" || text == "1" || text == "yes" || text == "y";
  }
  return false;
}

// Hands back a reference, so a missing key needs a null that outlives the call: the static one. A
// found member is a reference into the object passed in and must not be kept longer than that
// object.
const json& memberOf(const json& object, const char* key) {
  static const json none;
  const auto found = object.find(key);
  return found == object.end() ? none : *found;
}

void requireRegistersPage(const ApiResponse& response) {
  if (response.status != 200) throw std::runtime_error("Failed to load registers: " + std::to_string(response.status));
}

}  // namespace

// Tells a value worth keeping from a blank. Null, "  ", {}, [] and 0 are blanks, while a boolean
// is useful even when false, because false is an answer in itself.
bool POSSessionRepository::_hasUsefulValue(const json& value) {
  if (value.is_null()) return false;
  if (value.is_string()) return !trimView(value.get_ref<const std::string&>()).empty();
  if (value.is_object() || value.is_array()) return !value.empty();
  if (value.is_number()) return value.get<double>() != 0;
  return true;
}

// Starts from the server's answer and fills only its gaps from the cached register, so a useful
// value from the server wins. An answer with a transaction count of 0 over a cached 12 ends with
// 12, since 0 counts as a blank.
json POSSessionRepository::_mergeRegisterJsonWithCachedFiscalState(const json& answer,
                                                                   const std::optional<Register>& cached) {
  // Without a cached link there is nothing to keep, and the answer goes through as it came.
  if (!cached || !cached->hasMraEisLocalLink() || !answer.is_object()) return answer;
  bool carriesIdentity = false;
  for (const char* key : kIdentityKeys) carriesIdentity = carriesIdentity || _hasUsefulValue(memberOf(answer, key));
  // An answer that says the link is off and names no terminal is a real disconnect. Merging here
  // would bring the old link back from the cache. A missing flag is no such statement, and a false
  // flag beside a terminal id is not taken for one either; both go on to the merge.
  if (answer.contains("mra_eis_enabled") && !truthy(answer["mra_eis_enabled"]) && !carriesIdentity) return answer;
  json merged = answer;
  const json cachedForm = cached->toJson();
  const auto preserveIfMissing = [&](const char* key) {
    const json& mine = memberOf(merged, key);
    const json& theirs = memberOf(cachedForm, key);
    if (!_hasUsefulValue(mine) && _hasUsefulValue(theirs)) merged[key] = theirs;
  };
  for (const char* key : kPreservedKeys) preserveIfMissing(key);
  // The two flags are judged by presence and not by usefulness: a false sent by the server stays
  // false, and the cached flag is used only when the key is absent.
  for (const char* key : {"mra_eis_enabled", "mra_eis_has_credentials"}) {
    if (!merged.contains(key) && cachedForm.contains(key)) merged[key] = cachedForm[key];
  }
  return merged;
}

// The register is built twice: once to find its object inside the answer, whatever member wraps
// it, and once more from that object after the merge.
Register POSSessionRepository::_registerFromResponsePreservingCached(const json& body,
                                                                     const std::optional<Register>& cached) {
  const json answer = _registerFromResponse(body).source;
  return Register::fromJson(_mergeRegisterJsonWithCachedFiscalState(answer, cached));
}

// No value means no filter, so active and inactive registers both stay; true or false keeps only
// the registers whose state equals it.
std::vector<Register> POSSessionRepository::_filterRegisters(std::vector<Register> registers,
                                                             std::optional<bool> isActive) {
  if (!isActive) return registers;
  std::erase_if(registers, [&](const Register& r) { return r.isActive != *isActive; });
  return registers;
}

async::Task<std::vector<Register>> POSSessionRepository::getRegisters(std::optional<bool> isActive,
                                                                      std::int64_t pageSize) {
  auto& local = LocalDbService::instance();
  // Offline, the stored list is the answer even when it is empty. The server's filter is not at
  // hand, so the same choice is made on the stored registers.
  if (!co_await isOnline()) co_return _filterRegisters(co_await local.area<LocalSessions>().getRegisters(), isActive);
  std::exception_ptr failure;
  try {
    // The stored registers are indexed by id before the first request, so each row of the walk
    // finds its cached fiscal state without another database read. Registers without an id cannot
    // be matched and are left out.
    std::map<Id, Register> cached;
    for (auto& r : co_await local.area<LocalSessions>().getRegisters()) {
      if (r.id) cached.emplace(*r.id, std::move(r));
    }
    LocalSessions& sessions = local.area<LocalSessions>();
    // Taken before the first page is asked for, because it has to stand for the local state the
    // walk began from. Read after the walk, it would also cover registers written while the pages
    // were coming in.
    const std::uint64_t fetchedFrom = sessions.registerWriteMark();
    json filters = json::object();
    if (isActive) filters["is_active"] = *isActive ? "true" : "false";
    PageWalk walk{.path = kPosSessionRegistersRegistersPath, .query = std::move(filters), .pageSize = static_cast<int>(pageSize),
                  .readRows = everyListEntry, .checkAnswer = requireRegistersPage};
    const WalkedPages pages = co_await walkPages(std::move(walk));
    std::vector<Register> registers;
    for (const auto& item : pages.rows) {
      // One entry that is no object fails the whole load, and with it the storing and the pruning
      // below.
      requireObject(item, "register");
      const Register read = Register::fromJson(item);
      std::optional<Register> known;
      if (read.id) {
        if (auto found = cached.find(*read.id); found != cached.end()) known = found->second;
      }
      // The merge runs on the raw row and the register is built from its result; the earlier read
      // serves only to learn the id.
      registers.push_back(Register::fromJson(_mergeRegisterJsonWithCachedFiscalState(item, known)));
    }
    // Stored only in the business the pages were read in.
    if (pages.scope.isCurrent() && pages.scope.database) {
      co_await sessions.insertRegisterModels(registers);
      // Every page of the unfiltered list names every register the server has.
      if (!isActive && pages.complete && pages.scope.isCurrent()) {
        std::set<Id> listed;
        for (const auto& read : registers) {
          if (read.id) listed.insert(*read.id);
        }
        co_await sessions.pruneRegistersNotIn(std::move(listed), fetchedFrom);
      }
    }
    co_return registers;
  } catch (...) {
    failure = std::current_exception();
  }
  isOfflineFailure(failure);
  // The failure was carried out of the handler because C++ allows no co_await inside a catch
  // block. The stored list now stands in for the server's.
  auto stored = _filterRegisters(co_await local.area<LocalSessions>().getRegisters(), isActive);
  // An empty stored list is not passed off as an answer after a failure: the caller then gets the
  // failure itself.
  if (!stored.empty()) co_return stored;
  rethrowTyped(failure);
}

async::Task<Register> POSSessionRepository::getRegister(Id registerId) {
  auto& local = LocalDbService::instance();
  // Captured before the first wait, so the request and the later store are tied to the business
  // that was open when the caller asked.
  const BusinessScope scope = BusinessScope::capture();
  if (!co_await isOnline()) {
    auto stored = co_await local.area<LocalSessions>().getRegister(registerId);
    if (!stored) throw ApiException("Register is not available offline.");
    co_return *stored;
  }
  std::exception_ptr failure;
  std::optional<Register> cached;
  try {
    // Read before the request for two uses: the merge needs the known fiscal link, and an offline
    // failure falls back to this copy.
    cached = co_await local.area<LocalSessions>().getRegister(registerId);
    ApiCall call{.scope = scope};
    auto response = co_await apiService.get(registerPath(registerId), std::move(call));
    if (response.status != 200) throw std::runtime_error("Register not found");
    Register fresh = _registerFromResponsePreservingCached(json(response.data), cached);
    // If the business changed while the answer was under way, the register is still returned but
    // not written to the database that is open now.
    if (scope.isCurrent() && scope.database) {
      std::vector<Register> stored{fresh};
      co_await local.area<LocalSessions>().insertRegisterModels(std::move(stored));
    }
    co_return fresh;
  } catch (...) {
    failure = std::current_exception();
  }
  // Only an offline failure is covered by the cached copy. A refusal by the server, such as a
  // status other than 200, reaches the caller even when a copy exists.
  if (isOfflineFailure(failure) && cached) co_return *cached;
  _handleMraEisError(failure);
}

async::Task<Register> POSSessionRepository::createRegister(json data, std::string key) {
  std::exception_ptr failure;
  try {
    // A success that holds no register is read in the write's check, so that the press again goes under
    // the same key.
    std::optional<Register> made;
    // Fills the caller's variable through a reference, which holds because this coroutine waits
    // for the send to end. Another status leaves it empty without throwing, and the test after the
    // send turns that into the failure.
    auto check = [&made](const ApiResponse& answer) {
      if (answer.status == 200 || answer.status == 201) made = _writtenRegister(answer);
    };
    ApiCall call;
    auto response = co_await sendDecided(apiService, net::Method::post, kPosSessionRegistersRegistersPath, std::move(data),
                                         std::move(key), std::move(call), std::move(check));
    if (!made) throw std::runtime_error("Failed to create register: " + std::to_string(response.status));
    Register created = std::move(*made);
    std::vector<Register> stored{created};
    // Stored only after the server has confirmed the register, so a failed creation leaves no
    // local trace.
    co_await insertRegisterModels(std::move(stored));
    co_return created;
  } catch (...) {
    failure = std::current_exception();
  }
  // A write has no local fallback: whatever went wrong reaches the caller as an error.
  rethrowOnlineOnly(failure);
}

async::Task<Register> POSSessionRepository::updateRegister(Id registerId, json data, std::string key) {
  std::exception_ptr failure;
  try {
    auto response = co_await sendDecided(apiService, net::Method::patch, registerPath(registerId), std::move(data), std::move(key));
    if (!isSuccessStatus(response.status)) throw std::runtime_error("Failed to update register");
    // A success without the register (a 204, an object that holds none) sent no register back: it is read
    // again rather than stored as blanks.
    const json body = json(response.data);
    // An empty answer is still a success, so the new state is fetched with a normal read, which
    // also stores it.
    if (body.is_null()) co_return co_await getRegister(registerId);
    std::optional<Register> sent;
    try {
      sent = _writtenRegister(response, registerId);
    } catch (const AnsweredWithoutRecord&) {
      // An object without a usable register, such as {"detail": "ok"} or one with another id, is
      // let through to the read below. A body that is a list or plain text is not, and fails the
      // update.
      if (!body.is_object()) throw;
    }
    // The read waits until here because it cannot be awaited inside the handler above.
    if (!sent) co_return co_await getRegister(registerId);
    Register updated = std::move(*sent);
    std::vector<Register> stored{updated};
    co_await insertRegisterModels(std::move(stored));
    co_return updated;
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}

async::Task<bool> POSSessionRepository::deleteRegister(Id registerId) {
  std::exception_ptr failure;
  try {
    // A decision: pressed again after a lost answer, the delete goes under the first press's key.
    auto response = co_await sendDeleteReadBack(apiService, registerPath(registerId));
    // Another status that comes back as an answer gives false and not an exception, so callers
    // have to look at the result as well as catch failures.
    co_return response.status == 204 || response.status == 200;
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}
