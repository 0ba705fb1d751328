/*
 * Issues signed receipts for a register from a set-up that was fetched from the server earlier and
 * stored in the keyring. `prepare` downloads and stores that set-up. `issueReceipt` spends its
 * next serial and passes the terms to `EisOfflineSigner`, and `noteServerInvoiceNumber` pushes the
 * serial past numbers the server has used. Operations find the business in use first, because its
 * schema is part of both the keyring key and the slot key. Reading and rewriting an entry happens
 * under that slot's queue, so the stored next serial does not go backwards between concurrent
 * calls.
 */
#include "data/services/eis_offline_service.hpp"

#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/json_field_table.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_time.hpp"
#include "data/services/native/secure_storage_channel.hpp"

namespace {

using json = nlohmann::json;

std::unique_ptr<EisOfflineService>& eisOfflineServiceSlot() {
  static std::unique_ptr<EisOfflineService> value;
  return value;
}

// A JSON number truncated toward zero.
std::int64_t truncated(const json& value, const char* key) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  const double number = value.get<double>();
  // The bound sits just inside the 64-bit limit of about 9.22e18, because casting a double outside
  // the integer's range is undefined. Within it the cast drops the fraction: 12.9 gives 12 and
  // -12.9 gives -12.
  if (!std::isfinite(number) || number >= 9.2e18 || number <= -9.2e18) {
    throw std::invalid_argument(fmt::format("\"{}\" is out of range", key));
  }
  return static_cast<std::int64_t>(number);
}

// A missing key, a null and a quoted number such as "12" all fail alike, while 12.0 is accepted as
// 12.
template <typename Object>
std::int64_t requireNumber(const Object& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) throw std::invalid_argument(fmt::format("\"{}\" is not a number", key));
  return truncated(*it, key);
}

// The error names the key and not the value, which matters because the secret key is read through
// here. An empty text passes.
template <typename Object>
std::string requireText(const Object& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) throw std::invalid_argument(fmt::format("\"{}\" is not a text", key));
  return it->template get<std::string>();
}

// Any value as text: a text as it is, none as "", anything else as its JSON.
template <typename Object>
std::string anyText(const Object& object, const char* key) {
  // The number 24 and the text "24" both come out as 24, so the field reads back the same after
  // being stored as text.
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return "";
  return it->is_string() ? it->template get<std::string>() : it->dump();
}

// A JSON number truncated toward zero; none for a missing or null value.
template <typename Object>
std::optional<std::int64_t> optionalNumber(const Object& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) throw std::invalid_argument(fmt::format("\"{}\" is not a number", key));
  return truncated(*it, key);
}

// The keys of a set-up that the server gives, read into `setup`.
template <typename Object>
void readServerKeys(const Object& object, EisOfflineService::Setup& setup) {
  setup.taxpayerId = requireNumber(object, "taxpayer_id");
  setup.terminalPosition = requireNumber(object, "terminal_position");
  setup.secretKey = requireText(object, "secret_key");
  setup.validationBaseUrl = requireText(object, "validation_base_url");
  setup.maxTransactionAgeHours = anyText(object, "max_transaction_age_hours");
}

const SecureStorageChannel kKeyring;

EisOfflineService::Setup parseSetup(const std::string& text) {
  // With exceptions turned off, malformed text yields a discarded value, which is not an object
  // and so ends in the same fixed message as a stored array or number.
  json parsed = json::parse(text, nullptr, false);
  if (!parsed.is_object()) throw std::invalid_argument("the stored set-up is not a JSON object");
  return EisOfflineService::Setup::fromJson(parsed);
}

}  // namespace

// Both callers hold the register's queue, since this read may also write when it takes over a
// legacy entry. A current entry that is present but does not parse ends in the catch as no set-up,
// without trying the legacy one.
async::Task<std::optional<EisOfflineService::Setup>> EisOfflineService::_read(Keys keys) {
  try {
    auto text = co_await kKeyring.read(keys.current);
    if (text && !text->empty()) co_return parseSetup(*text);
    auto legacy = co_await kKeyring.read(keys.legacy);
    if (!legacy || legacy->empty()) co_return std::nullopt;
    auto setup = parseSetup(*legacy);
    // Written before the old entry is removed: if the write fails, the legacy entry is still there
    // for the next read. If only the removal is missed, the current entry wins from then on.
    co_await kKeyring.write(keys.current, *legacy);
    co_await kKeyring.remove(keys.legacy);
    co_return setup;
  } catch (const std::exception& error) {
    async::logWarning("EisOfflineService read error: {}", error.what());
  }
  co_return std::nullopt;
}

async::Task<void> EisOfflineService::_write(std::string key, Setup setup) {
  co_await kKeyring.write(std::move(key), setup.toJson().dump());
}

// The keyring's failures name no value, and the JSON reader's are replaced by `parseSetup`, since they
// quote what they read.
std::string EisOfflineService::_describe(const std::exception_ptr& failure) { return async::describe(failure); }

// One register of one business: its queue of set-up operations and its pending download.
struct EisOfflineService::Slot {
  async::AsyncMutex queue;
  async::SingleFlight<bool> pending;
};

namespace {

// These names must match the ones `readServerKeys` and `fromJson` look up. A required key renamed
// on one side makes stored entries fail to parse, and they then count as no set-up.
const auto kSetupKeys = std::tuple{
    writtenField("clock_offset_ms", &EisOfflineService::Setup::clockOffsetMs),
    writtenField("taxpayer_id", &EisOfflineService::Setup::taxpayerId),
    writtenField("terminal_position", &EisOfflineService::Setup::terminalPosition),
    writtenField("secret_key", &EisOfflineService::Setup::secretKey),
    writtenField("validation_base_url", &EisOfflineService::Setup::validationBaseUrl),
    writtenField("next_serial", &EisOfflineService::Setup::nextSerial),
    writtenField("max_transaction_age_hours", &EisOfflineService::Setup::maxTransactionAgeHours),
};

}  // namespace

nlohmann::ordered_json EisOfflineService::Setup::toJson() const { return writeFields(*this, kSetupKeys); }

EisOfflineService::Setup EisOfflineService::Setup::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) throw std::invalid_argument("the set-up is not an object");
  Setup setup;
  // An entry without an offset is taken as a device clock that agrees with the server's, whereas a
  // missing next serial below is an error, as no number could be assumed free.
  setup.clockOffsetMs = optionalNumber(json, "clock_offset_ms").value_or(0);
  readServerKeys(json, setup);
  setup.nextSerial = requireNumber(json, "next_serial");
  return setup;
}

EisOfflineService::Setup EisOfflineService::Setup::withNextSerial(std::int64_t serial) const {
  Setup copy = *this;
  copy.nextSerial = serial;
  return copy;
}

EisOfflineService& EisOfflineService::instance() {
  if (!eisOfflineServiceSlot()) eisOfflineServiceSlot() = std::make_unique<EisOfflineService>();
  return *eisOfflineServiceSlot();
}

// Destroys the previous instance, so references obtained from `instance` before this call must not
// be used afterwards.
void EisOfflineService::reset() { eisOfflineServiceSlot() = std::make_unique<EisOfflineService>(); }

// Schema "shop" and register 7 give "eis_offline_signing_shop:7", while the legacy key for the
// same register is "eis_offline_signing_7". Register identifiers can therefore repeat between
// businesses without sharing an entry.
std::string EisOfflineService::storageKey(const std::string& schema, std::int64_t registerId) {
  return fmt::format("{}{}:{}", kKeyPrefix, schema, registerId);
}

std::string EisOfflineService::legacyStorageKey(std::int64_t registerId) {
  return fmt::format("{}{}", kKeyPrefix, registerId);
}

// The map lookup inserts an empty pointer for a new key, which is filled at once. Entries stay in
// the map afterwards, so later callers for the same key meet the same mutex and the same pending
// download.
std::shared_ptr<EisOfflineService::Slot> EisOfflineService::slotFor(const std::string& key) {
  auto& found = slots_[key];
  if (!found) found = std::make_shared<Slot>();
  return found;
}

namespace {

// The schema of the business in use, none when no business is chosen.
async::Task<std::optional<std::string>> currentSchema() {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (!scope.schema || scope.schema->empty()) co_return std::nullopt;
  co_return scope.schema;
}

}  // namespace

async::Task<bool> EisOfflineService::prepare(std::int64_t registerId) {
  const auto schema = co_await currentSchema();
  if (!schema) {
    lastError_ = ApiService::kSelectBusiness;
    co_return false;
  }
  const std::string key = storageKey(*schema, registerId);
  // There is one download mark for the whole service, so preparing a second register replaces the
  // first one's mark and the first is downloaded again even within the 30 minutes. The stored
  // entry is read as well, because a recent mark does not prove the keyring still has it.
  if (lastDownload_ && lastDownload_->key == key && async::Loop::current().now() - lastDownload_->at < kFreshFor &&
      co_await isReady(registerId)) {
    co_return true;
  }
  auto registerSlot = slotFor(key);
  // The schema is captured by value, so the download stays with the business that was in use when
  // it was requested.
  std::function<async::Task<bool>()> work = [this, schema = *schema, registerId] { return _download(schema, registerId); };
  co_return co_await registerSlot->pending.run(std::move(work));
}

async::Task<bool> EisOfflineService::_download(std::string schema, std::int64_t registerId) {
  const Keys keys{storageKey(schema, registerId), legacyStorageKey(registerId)};
  try {
    auto answer = co_await ApiService::instance().get(
        fmt::format("/api/pos-sessions/registers/{}/mra-eis-offline-signing/", registerId));
    if (answer.status != 200 || !answer.data.is_object()) {
      lastError_ = kUnexpectedAnswer;
      co_return false;
    }
    const auto& body = answer.data;
    Setup fresh;
    readServerKeys(body, fresh);
    const std::int64_t lastSerial = optionalNumber(body, "last_serial").value_or(0);
    if (auto it = body.find("server_time"); it != body.end() && it->is_string()) {
      if (auto serverTime = parseIsoTimestamp(it->get<std::string>())) {
        // Positive when the device is behind: server 12:00:05 against device 12:00:00 stores 5000.
        // If the time is absent or cannot be parsed, the offset stays 0.
        fresh.clockOffsetMs = std::chrono::duration_cast<std::chrono::milliseconds>(*serverTime - wallClockNow()).count();
      }
    }
    {
      // The queue is taken after the request has finished, so receipts can still be issued while
      // the network is slow. The stored serial is read inside it and so includes any receipt
      // issued in the meantime.
      auto registerSlot = slotFor(keys.current);
      auto guard = co_await registerSlot->queue.lock();
      const auto stored = co_await _read(keys);
      const std::int64_t candidate = lastSerial < std::numeric_limits<std::int64_t>::max() ? lastSerial + 1 : lastSerial;
      // The higher number wins. With a last serial of 41 the candidate is 42: a stored 45 is kept,
      // because 42 to 44 may already be on offline receipts, while a stored 40 moves up to 42.
      fresh.nextSerial = stored && stored->nextSerial > candidate ? stored->nextSerial : candidate;
      co_await _write(keys.current, fresh);
    }
    lastError_.reset();
    lastDownload_ = Download{keys.current, async::Loop::current().now()};
    co_return true;
  } catch (const std::exception&) {
    lastError_ = _describe(std::current_exception());
  }
  // Reached from the catch alone, since the other paths return inside the try, so `lastError_` has
  // a value here.
  async::logWarning("EisOfflineService.prepare failed: {}", *lastError_);
  co_return false;
}

// The result carries the guard, so the register's queue stays taken until the caller unlocks it or
// drops the result. It also shares ownership of the slot, which keeps the mutex alive for that
// long.
async::Task<std::optional<EisOfflineService::Held>> EisOfflineService::hold(std::int64_t registerId) {
  const auto schema = co_await currentSchema();
  if (!schema) co_return std::nullopt;
  const Keys keys{storageKey(*schema, registerId), legacyStorageKey(registerId)};
  Held held{.key = keys.current, .slot = slotFor(keys.current), .guard = {}, .setup = std::nullopt};
  held.guard = co_await held.slot->queue.lock();
  held.setup = co_await _read(keys);
  co_return held;
}

async::Task<bool> EisOfflineService::isReady(std::int64_t registerId) {
  auto held = co_await hold(registerId);
  co_return held && held->setup.has_value();
}

async::Task<std::optional<EisOfflineReceipt>> EisOfflineService::issueReceipt(std::int64_t registerId,
                                                                              std::int64_t numItems, double total,
                                                                              double vat) {
  // Amounts that cannot be signed fail before a serial is consumed.
  EisOfflineSigner::money(total);
  EisOfflineSigner::money(vat);
  auto held = co_await hold(registerId);
  if (!held || !held->setup) co_return std::nullopt;
  auto& setup = *held->setup;
  const std::int64_t serial = setup.nextSerial;
  // Refused because adding one to the largest value would overflow.
  if (serial == std::numeric_limits<std::int64_t>::max()) {
    throw std::runtime_error("The offline receipt numbers of this register are used up.");
  }
  // The serial is consumed before anything is signed: a failure or a crash after this never reuses it.
  co_await _write(held->key, setup.withNextSerial(serial + 1));
  // Signing needs nothing more from the keyring and the serial is already spent, so the next
  // operation on this register need not wait for it.
  held->guard.unlock();
  // The offset turns the device's time into the server's: with 5000 stored, a receipt made at
  // 12:00:00 on the device is signed as 12:00:05.
  EisOfflineSigner::Terms terms{.signedAt = wallClockNow() + std::chrono::milliseconds(setup.clockOffsetMs),
                                .numItems = numItems,
                                .secretKey = std::move(setup.secretKey),
                                .serial = serial,
                                .taxpayerId = setup.taxpayerId,
                                .terminalPosition = setup.terminalPosition,
                                .total = total,
                                .vat = vat,
                                .validationBaseUrl = std::move(setup.validationBaseUrl)};
  co_return EisOfflineSigner::issue(terms);
}

async::Task<void> EisOfflineService::noteServerInvoiceNumber(std::int64_t registerId,
                                                             std::optional<std::string> invoiceNumber) {
  // Worked out before the queue is taken, so a number that yields no serial costs no keyring
  // access. The largest value is skipped because it has no successor.
  const auto serial = EisOfflineSigner::serialOf(invoiceNumber);
  if (!serial || *serial == std::numeric_limits<std::int64_t>::max()) co_return;
  auto held = co_await hold(registerId);
  // With 50 stored, a server serial of 49 changes nothing, while 50 moves it to 51 and 57 moves it
  // to 58.
  if (!held || !held->setup || *serial < held->setup->nextSerial) co_return;
  try {
    co_await _write(held->key, held->setup->withNextSerial(*serial + 1));
  } catch (const std::exception& error) {
    async::logWarning("EisOfflineService could not note the server's serial: {}", error.what());
  }
}

async::Task<std::optional<std::chrono::milliseconds>> EisOfflineService::clockOffset(std::int64_t registerId) {
  auto held = co_await hold(registerId);
  if (!held || !held->setup) co_return std::nullopt;
  co_return std::chrono::milliseconds(held->setup->clockOffsetMs);
}

async::Task<void> EisOfflineService::forget(std::int64_t registerId) {
  const auto schema = co_await currentSchema();
  if (!schema) co_return;
  const std::string key = storageKey(*schema, registerId);
  auto registerSlot = slotFor(key);
  // Takes the queue directly instead of through `hold`, which would read the set-up and might move
  // a legacy entry just before it is deleted.
  auto guard = co_await registerSlot->queue.lock();
  // Cleared before the removals, so even if one of them fails the next `prepare` goes to the
  // server.
  if (lastDownload_ && lastDownload_->key == key) lastDownload_.reset();
  co_await kKeyring.remove(key);
  // Left behind, the legacy entry would be taken over by the next read and the forgotten set-up
  // would return.
  co_await kKeyring.remove(legacyStorageKey(registerId));
}
