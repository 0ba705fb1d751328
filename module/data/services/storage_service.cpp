#include "data/services/storage_service.hpp"

#include <fmt/format.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "async/coordination.hpp"
#include "async/log.hpp"
#include "core/utils/text.hpp"
#include "data/database/app_database_connection.hpp"
#include "data/database/local_store_setup.hpp"
#include "data/services/api_service.hpp"
#include "data/services/offline_outbox.hpp"
#include "data/services/native/secure_storage_channel.hpp"
#include "sql/database.hpp"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kDatabaseFile = "preferences.db";
constexpr const char* kImportedSuffix = ".imported";
constexpr const char* kBrokenSuffix = ".broken";

// The preferences table: one row per key, the value as its JSON text (a text, a flag or an integer keeps
// its kind).
constexpr sql::ColumnInfo kPreferenceColumns[] = {
    {.sqlName = "key", .memberName = "key", .kind = sql::ColumnKind::text, .requiredOnInsert = true},
    {.sqlName = "value", .memberName = "value", .kind = sql::ColumnKind::text, .requiredOnInsert = true},
};
constexpr sql::TableInfo kPreferencesTable{.sqlName = "preferences",
                                           .dataClassName = "Preference",
                                           .companionClassName = "PreferenceCompanion",
                                           .columns = kPreferenceColumns,
                                           .keyColumn = 0};

// A re-save of the value a key already holds leaves the row (and the file) untouched.
constexpr const char* kUpsert =
    "INSERT INTO \"preferences\" (\"key\", \"value\") VALUES (?1, ?2) ON CONFLICT (\"key\") DO UPDATE SET "
    "\"value\" = excluded.\"value\" WHERE \"preferences\".\"value\" IS NOT excluded.\"value\"";
constexpr const char* kDelete = "DELETE FROM \"preferences\" WHERE \"key\" = ?1";
constexpr const char* kDeleteAll = "DELETE FROM \"preferences\"";
constexpr const char* kDeleteAllBut = "DELETE FROM \"preferences\" WHERE \"key\" <> ?1";
constexpr const char* kSelectAll = "SELECT \"key\", \"value\" FROM \"preferences\"";

using Values = std::vector<std::pair<std::string, json>>;

// Reads the JSON file an earlier version kept the preferences in. A file that is not a JSON object is moved
// aside (".broken") for inspection and gives nothing.
Values readLegacyFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(fmt::format("cannot read {}", file.string()));
  std::stringstream text;
  text << in.rdbuf();
  json parsed = json::parse(text.str(), nullptr, false);
  if (!parsed.is_object()) {
    const fs::path aside = fs::path(file).concat(kBrokenSuffix);
    std::error_code error;
    fs::rename(file, aside, error);
    async::logWarning("The preferences file could not be read and was moved to {}", aside.string());
    return {};
  }
  Values values;
  for (auto& [key, value] : parsed.items()) values.emplace_back(key, std::move(value));
  return values;
}

// The preferences database of the application-support folder, on its own worker. When the JSON file an
// earlier version kept the preferences in is found, its keys are written in one transaction and the file is
// moved aside (".imported"), so it is imported once.
//
// The file is made by the first job that may write it. Until then nothing is stored, so loading and
// reading answer without making it: a program that stores nothing (the sign-in page) never opens SQLite.
class PreferencesDatabase final : public sql::Database {
 public:
  explicit PreferencesDatabase(const std::string& folder)
      : sql::Database(connectionTo(folder)),
        file_(dataFilePath(folder, kDatabaseFile)),
        legacyFile_(dataFilePath(folder, StorageService::kPreferencesFile)),
        made_(dataFileMayExist(file_) || dataFileMayExist(legacyFile_)) {}
  ~PreferencesDatabase() override { shutdown(); }

  // Whether the file is on disk (or cannot be looked at: reading it then reports why). The stores that keep
  // tables here write under their own order and wait for each write, so what they read after it is on disk.
  bool onDisk() {
    if (!onDisk_) onDisk_ = dataFileMayExist(file_);
    return onDisk_;
  }
  // Whether a job can find anything: the file is on disk, or a write that makes it was sent.
  bool mayHoldRows() { return made_ || onDisk(); }

  // Version 2 adds the table of the offline outbox.
  int schemaVersion() const override { return 2; }
  sql::MigrationStrategy migration() const override {
    return {.onCreate =
                [](sql::Migrator& migrator) {
                  migrator.createTable(kPreferencesTable);
                  offline_outbox::createTable(migrator);
                },
            .onUpgrade = [](sql::Migrator& migrator, int from, int) {
              if (from < 2) offline_outbox::createTable(migrator);
            }};
  }

  // Opens the file (importing as above) and reads every row; nothing while there is no file. Throws when it
  // cannot.
  async::Task<Values> load() {
    if (!made_) co_return Values();
    auto job = [legacyFile = fs::path(legacyFile_)](sql::Connection& connection) {
      std::error_code error;
      const bool legacy = fs::exists(legacyFile, error);
      if (legacy) {
        connection.transaction([&] {
          for (const auto& [key, value] : readLegacyFile(legacyFile)) {
            const std::string text = value.dump();
            const sql::SqlValue args[] = {sql::SqlValue(key), sql::SqlValue(text)};
            connection.execute(kUpsert, args);
          }
        });
      }
      // The outbox lists an earlier version kept as preferences become rows; when that fails they stay
      // where they are for the next start.
      try {
        offline_outbox::importStoredLists(connection, kPreferencesTable.sqlName);
      } catch (const std::exception& error) {
        async::logWarning("The stored offline outbox could not be moved to its table: {}", error.what());
      }
      Values values;
      for (auto& row : connection.select(kSelectAll)) {
        json value = json::parse(row["value"].asText(), nullptr, false);
        if (value.is_discarded()) {
          async::logWarning("A stored preference could not be read and is ignored");
          continue;
        }
        values.emplace_back(row["key"].asText(), std::move(value));
      }
      if (legacy && fs::exists(legacyFile, error)) {
        fs::rename(legacyFile, fs::path(legacyFile).concat(kImportedSuffix), error);
        if (error) async::logWarning("The imported preferences file could not be moved aside: {}", error.message());
      }
      return values;
    };
    co_return co_await run(std::move(job));
  }

  // Each write commits before its task completes. The value's text is made on the worker.
  async::Task<void> write(std::string key, std::shared_ptr<const json> value) {
    made_ = true;  // the jobs sent after this one find the file it makes
    auto job = [key = std::move(key), value = std::move(value)](sql::Connection& connection) {
      const std::string text = value->dump();
      const sql::SqlValue args[] = {sql::SqlValue(key), sql::SqlValue(text)};
      connection.execute(kUpsert, args);
    };
    co_await run(std::move(job));
  }
  async::Task<void> erase(std::string key) {
    if (!mayHoldRows()) co_return;
    auto job = [key = std::move(key)](sql::Connection& connection) {
      const sql::SqlValue args[] = {sql::SqlValue(key)};
      connection.execute(kDelete, args);
    };
    co_await run(std::move(job));
  }
  // A job behind every queued one.
  async::Task<void> drain() {
    if (!mayHoldRows()) co_return;
    auto job = [](sql::Connection&) {};
    co_await run(std::move(job));
  }
  // Every row but the outbox's when it is kept, and but `kept`'s when one is named.
  async::Task<void> eraseAll(bool keepOutbox, std::optional<std::string> kept) {
    if (!mayHoldRows()) co_return;
    auto job = [keepOutbox, kept = std::move(kept)](sql::Connection& connection) {
      connection.transaction([&] {
        if (kept) {
          const sql::SqlValue args[] = {sql::SqlValue(*kept)};
          connection.execute(kDeleteAllBut, args);
        } else {
          connection.execute(kDeleteAll);
        }
        if (!keepOutbox) offline_outbox::clear(connection);
      });
    };
    co_await run(std::move(job));
  }

 private:
  static std::unique_ptr<sql::BackgroundConnection> connectionTo(const std::string& folderName) {
    sql::ConnectionOptions options;
    options.resolveFile = [folderName] { return makeDataFolder(folderName) / kDatabaseFile; };
    options.setupStatement = kLocalStoreSetup;
    options.workerName = "preferences";
    return std::make_unique<sql::BackgroundConnection>(std::move(options));
  }

  std::string file_;
  std::string legacyFile_;
  bool made_;  // on disk, or a write that makes it was sent
  bool onDisk_ = false;
};

// The preferences of one run: the in-memory copy every read answers from, and the database behind it
// (none when it could not be opened: the values then live in memory for the run). A value that could not
// be written stays in memory.
struct Preferences {
  std::shared_ptr<PreferencesDatabase> database;
  std::map<std::string, std::shared_ptr<const json>, std::less<>> values;
};

// A secret the session has read or written: the text the keyring holds under the key, as far as this
// process knows (an absent entry is never taken as known: it is asked again). `version` counts the changes
// begun, so a read that was overtaken by a change is not kept.
struct KnownSecret {
  bool known = false;
  std::optional<std::string> value;
  std::uint64_t version = 0;
};

struct StorageState {
  std::optional<fs::path> folder;
  std::shared_ptr<Preferences> preferences;  // set by the first `init` that finishes
  std::unique_ptr<async::SingleFlight<void>> opening = std::make_unique<async::SingleFlight<void>>();
  std::uint64_t generation = 0;  // bumped by `reset`
  // Bumped whenever the storage itself changes the outbox's rows or hands out another file (see
  // `outboxVersion`); never goes back, across resets.
  std::uint64_t outboxVersion = 0;
  SecureStorageChannel secure;
  std::map<std::string, KnownSecret> secrets;
  std::map<std::string, std::unique_ptr<async::SingleFlight<std::optional<std::string>>>> secretReads;
};

StorageState& storage() {
  static StorageState state;
  return state;
}

async::Task<void> openPreferences() {
  auto& state = storage();
  const auto generation = state.generation;
  auto preferences = std::make_shared<Preferences>();
  try {
    // The folder is made with the file, by the first write.
    preferences->database =
        std::make_shared<PreferencesDatabase>(state.folder ? state.folder->string() : applicationSupportPath());
    for (auto& [key, value] : co_await preferences->database->load()) {
      preferences->values.insert_or_assign(std::move(key), std::make_shared<const json>(std::move(value)));
    }
  } catch (const std::exception& error) {
    async::logWarning("Preferences are kept in memory only: {}", error.what());
    preferences->database.reset();
    preferences->values.clear();
  }
  auto& current = storage();
  if (current.generation != generation) co_return;  // reset meanwhile
  current.preferences = std::move(preferences);
  ++current.outboxVersion;  // the file opened, with the outbox lists of an earlier version imported
}

async::Task<void> initialise() {
  auto& state = storage();
  if (state.preferences) co_return;
  std::function<async::Task<void>()> open = openPreferences;
  co_await state.opening->run(std::move(open));
}

// The value under the key, from the in-memory copy.
const json* findPreference(std::string_view key) {
  auto& state = storage();
  if (!state.preferences) return nullptr;
  auto it = state.preferences->values.find(key);
  return it == state.preferences->values.end() ? nullptr : it->second.get();
}

// Sets the key in memory at once, then writes its row. `durable`: a failed write puts the previous value
// back and fails; otherwise the value stays in memory and the failure is only logged.
async::Task<void> savePreference(std::string key, json value, bool durable) {
  co_await initialise();
  auto preferences = storage().preferences;
  if (!preferences) co_return;  // reset while opening
  if (!preferences->database && durable) {
    throw std::runtime_error("Failed to save on this device: its storage cannot be opened.");
  }
  auto stored = std::make_shared<const json>(std::move(value));
  auto& slot = preferences->values[key];
  auto previous = std::exchange(slot, stored);
  if (!preferences->database) co_return;
  std::exception_ptr failure;
  try {
    co_await preferences->database->write(key, stored);
  } catch (const std::exception& error) {
    async::logWarning("A preference could not be written{}: {}", durable ? "" : " and is kept in memory", error.what());
    failure = std::current_exception();
  }
  if (!failure || !durable) co_return;
  auto it = preferences->values.find(key);
  if (it != preferences->values.end() && it->second == stored) {
    if (previous) {
      it->second = std::move(previous);
    } else {
      preferences->values.erase(it);
    }
  }
  throw std::runtime_error("Failed to save on this device: its storage cannot be written.");
}

// Removes the key from memory at once, then its row. `durable` as for `savePreference`.
async::Task<void> removePreference(std::string key, bool durable) {
  auto preferences = storage().preferences;
  if (!preferences) co_return;
  auto it = preferences->values.find(key);
  if (it == preferences->values.end()) co_return;
  auto previous = std::move(it->second);
  preferences->values.erase(it);
  if (!preferences->database) co_return;
  try {
    co_await preferences->database->erase(key);
  } catch (const std::exception& error) {
    async::logWarning("A preference could not be removed: {}", error.what());
    if (!durable) co_return;
    preferences->values.try_emplace(key, std::move(previous));
    throw std::runtime_error("Failed to save on this device: its storage cannot be written.");
  }
}

// Whether the trimmed text can hold a JSON object or array.
bool canBeJson(std::string_view text) {
  const auto trimmed = trimView(text);
  return !trimmed.empty() && (trimmed.front() == '{' || trimmed.front() == '[');
}

// The texts the session keeps in memory once read: every request needs the access token, every queued write
// the business in use, and the keyring is slow. Every change of them goes through this service (a sign-in,
// a business switch, a sign-out's removal), which keeps the copy in step; a removed text is asked again.
bool keptInMemory(std::string_view key) {
  return key == StorageService::kAuthToken || key == StorageService::kRefreshToken || key == StorageService::kTenantSchema;
}

// Notes a change of the key that is about to be made (a write of the text, or a removal); gives the
// change's version.
std::uint64_t beginSecretChange(const std::string& key, std::optional<std::string> value) {
  auto& secret = storage().secrets[key];
  secret.known = value.has_value();
  secret.value = std::move(value);
  return ++secret.version;
}

// After a failed change the keyring's content is not known: the next read asks it again.
void forgetSecret(const std::string& key, std::uint64_t version, std::uint64_t generation) {
  auto& state = storage();
  if (state.generation != generation) return;
  auto it = state.secrets.find(key);
  if (it != state.secrets.end() && it->second.version == version) it->second.known = false;
}

// Reads the key from the keyring; a text kept in memory is read once per session, concurrent reads of a key
// share one keyring call. What was read is noted either way, so that a write of the same text is skipped.
// Failures reach the caller.
async::Task<std::optional<std::string>> readSecret(std::string key) {
  auto& state = storage();
  auto& secret = state.secrets[key];
  if (secret.known && keptInMemory(key)) co_return secret.value;
  const auto version = secret.version;
  const auto generation = state.generation;
  auto& flight = state.secretReads[key];
  if (!flight) flight = std::make_unique<async::SingleFlight<std::optional<std::string>>>();
  // Noted by the shared read itself, before a later caller could start another one.
  std::function<async::Task<std::optional<std::string>>()> read =
      [key, version, generation]() -> async::Task<std::optional<std::string>> {
    auto value = co_await storage().secure.read(key);
    auto& current = storage();
    if (current.generation == generation) {
      auto& known = current.secrets[key];
      if (known.version == version) {
        known.known = value.has_value();
        known.value = value;
      }
    }
    co_return value;
  };
  co_return co_await flight->run(std::move(read));
}

// Writes the text unless the keyring is known to hold it already. Failures reach the caller.
async::Task<void> writeSecret(std::string key, std::string value) {
  auto& state = storage();
  if (auto it = state.secrets.find(key); it != state.secrets.end() && it->second.known && it->second.value == value) {
    co_return;
  }
  const auto version = beginSecretChange(key, value);
  const auto generation = state.generation;
  try {
    co_await state.secure.write(key, std::move(value));
  } catch (...) {
    forgetSecret(key, version, generation);
    throw;
  }
}

// Removes the key. Failures reach the caller.
async::Task<void> removeSecret(std::string key) {
  auto& state = storage();
  const auto version = beginSecretChange(key, std::nullopt);
  const auto generation = state.generation;
  try {
    co_await state.secure.remove(key);
  } catch (...) {
    forgetSecret(key, version, generation);
    throw;
  }
}

// Reads a stored JSON text; a value that is not JSON of the expected kind deletes the key.
async::Task<std::optional<json>> readSecureJson(std::string key, json::value_t kind) {
  try {
    auto text = co_await readSecret(key);
    if (!text || text->empty()) co_return std::nullopt;
    json parsed = canBeJson(*text) ? json::parse(trimView(*text), nullptr, false) : json(json::value_t::discarded);
    if (parsed.type() == kind) co_return parsed;
    co_await removeSecret(key);
  } catch (const std::exception& error) {
    async::logWarning("The secure store could not be read: {}", error.what());
  }
  co_return std::nullopt;
}

async::Task<void> writeSecureJson(std::string key, const json& value) {
  try {
    co_await writeSecret(std::move(key), value.dump());
  } catch (const std::exception& error) {
    async::logWarning("The secure store could not be written: {}", error.what());
  }
}

// Deletes the keys one at a time; the first failure ends the sequence.
async::Task<void> removeSecureKeys(std::vector<std::string> keys) {
  try {
    for (auto& key : keys) co_await removeSecret(key);
  } catch (const std::exception& error) {
    async::logWarning("The secure store could not be cleared: {}", error.what());
  }
}

// Forgets every value held in memory but `kept`'s.
void keepOnly(std::map<std::string, std::shared_ptr<const json>, std::less<>>& values, const std::optional<std::string>& kept) {
  std::shared_ptr<const json> value;
  if (kept) {
    if (auto it = values.find(*kept); it != values.end()) value = it->second;
  }
  values.clear();
  if (value) values.emplace(*kept, std::move(value));
}

// Whether the keyring was emptied.
async::Task<bool> clearKeyring() {
  auto& state = storage();
  // Changes begun meanwhile are overtaken: what the keyring holds is asked again.
  for (auto& [key, secret] : state.secrets) beginSecretChange(key, std::nullopt);
  const auto generation = state.generation;
  try {
    co_await state.secure.removeAll();
    co_return true;
  } catch (const std::exception& error) {
    if (storage().generation == generation) storage().secrets.clear();
    async::logWarning("The secure store could not be cleared: {}", error.what());
  }
  co_return false;
}

// Erases the preferences, but the outbox when it is kept and `kept` when one is named.
async::Task<void> erasePreferences(StorageService::Outbox outbox, std::optional<std::string> kept) {
  auto preferences = storage().preferences;
  if (!preferences) co_return;
  keepOnly(preferences->values, kept);
  if (!preferences->database) co_return;
  const bool keepOutbox = outbox == StorageService::Outbox::keep;
  // Before the erase is sent: a count read from now on runs after it, or is not kept.
  if (!keepOutbox) ++storage().outboxVersion;
  try {
    co_await preferences->database->eraseAll(keepOutbox, std::move(kept));
  } catch (const std::exception& error) {
    async::logWarning("The preferences could not be cleared: {}", error.what());
  }
}

}  // namespace

async::Task<void> StorageService::init() {
  co_await initialise();
  // A sign-out began in an earlier run and did not finish: nothing started from here on (the sync, the
  // event stream) may send a request under the session the user left. The rest of it stays for the
  // session's restore to clear.
  if (getString(kSignOutBegun)) {
    std::vector<std::string> tokens{kAuthToken, kRefreshToken};
    co_await removeSecureKeys(std::move(tokens));
  }
}

bool StorageService::initialised() { return storage().preferences != nullptr; }

std::optional<std::string> StorageService::getString(const std::string& key) {
  const json* value = findPreference(key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<bool> StorageService::getBool(const std::string& key) {
  const json* value = findPreference(key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<std::int64_t> StorageService::getInt(const std::string& key) {
  const json* value = findPreference(key);
  if (!value || !value->is_number_integer()) return std::nullopt;
  return value->get<std::int64_t>();
}

async::Task<void> StorageService::saveString(std::string key, std::string value) {
  if (value.empty()) {
    co_await initialise();
    co_return;
  }
  co_await savePreference(std::move(key), std::move(value), false);
}

async::Task<void> StorageService::saveBool(std::string key, bool value) {
  co_await savePreference(std::move(key), value, false);
}

async::Task<void> StorageService::saveInt(std::string key, std::int64_t value) {
  co_await savePreference(std::move(key), value, false);
}

async::Task<void> StorageService::saveStringDurably(std::string key, std::string value) {
  if (value.empty()) {
    co_await initialise();
    auto preferences = storage().preferences;
    if (preferences && !preferences->database) {
      throw std::runtime_error("Failed to save on this device: its storage cannot be opened.");
    }
    co_await removePreference(std::move(key), true);
    co_return;
  }
  co_await savePreference(std::move(key), std::move(value), true);
}

async::Task<void> StorageService::remove(std::string key) { co_await removePreference(std::move(key), false); }

std::vector<std::pair<std::string, std::size_t>> StorageService::textSizesWithPrefix(std::string_view prefix) {
  std::vector<std::pair<std::string, std::size_t>> found;
  auto preferences = storage().preferences;
  if (!preferences) return found;
  for (auto it = preferences->values.lower_bound(prefix);
       it != preferences->values.end() && std::string_view(it->first).substr(0, prefix.size()) == prefix; ++it) {
    if (it->second->is_string()) found.emplace_back(it->first, it->second->get_ref<const std::string&>().size());
  }
  return found;
}

async::Task<std::shared_ptr<sql::Database>> StorageService::database() {
  co_await initialise();
  auto preferences = storage().preferences;
  if (!preferences || !preferences->database) co_return nullptr;
  co_return preferences->database;
}

async::Task<std::shared_ptr<sql::Database>> StorageService::databaseToRead() {
  co_await initialise();
  auto preferences = storage().preferences;
  if (!preferences || !preferences->database || !preferences->database->onDisk()) co_return nullptr;
  co_return preferences->database;
}

std::uint64_t StorageService::outboxVersion() { return storage().outboxVersion; }

async::Task<void> StorageService::whenSaved() {
  auto preferences = storage().preferences;
  if (!preferences || !preferences->database) co_return;
  try {
    co_await preferences->database->drain();
  } catch (const std::exception&) {
    // A database that cannot be opened has nothing queued.
  }
}

async::Task<void> StorageService::saveSecure(std::string key, std::string value) {
  if (value.empty()) co_return;
  try {
    co_await saveSecureDurably(std::move(key), std::move(value));
  } catch (const std::exception&) {
    // Logged by saveSecureDurably; this form goes on without the stored value.
  }
}

async::Task<void> StorageService::saveSecureDurably(std::string key, std::string value) {
  const bool token = key == kAuthToken;
  try {
    co_await writeSecret(std::move(key), std::move(value));
  } catch (const std::exception& error) {
    async::logWarning("The secure store could not be written: {}", error.what());
    throw std::runtime_error(kSecureWriteFailed);
  }
  // A new session's token is stored: requests go out with it again after a sign-out.
  if (ApiService* api = token ? ApiService::existing() : nullptr) api->reopenSession();
}

async::Task<std::optional<std::string>> StorageService::getSecure(std::string key) {
  try {
    co_return co_await readSecret(std::move(key));
  } catch (const std::exception& error) {
    async::logWarning("The secure store could not be read: {}", error.what());
  }
  co_return std::nullopt;
}

async::Task<void> StorageService::saveToken(std::string token) { co_await saveSecure(kAuthToken, std::move(token)); }
async::Task<std::optional<std::string>> StorageService::getToken() { co_return co_await getSecure(kAuthToken); }
async::Task<void> StorageService::saveRefreshToken(std::string token) {
  co_await saveSecure(kRefreshToken, std::move(token));
}
async::Task<std::optional<std::string>> StorageService::getRefreshToken() { co_return co_await getSecure(kRefreshToken); }

async::Task<void> StorageService::saveUser(Map user) {
  if (!user.is_object() || user.empty()) co_return;
  co_await writeSecureJson(kUserData, user);
}

async::Task<std::optional<StorageService::Map>> StorageService::getUser() {
  co_return co_await readSecureJson(kUserData, json::value_t::object);
}

async::Task<void> StorageService::saveTenants(std::vector<Map> tenants) {
  if (tenants.empty()) co_return;
  co_await writeSecureJson(kUserTenants, json(tenants));
}

async::Task<std::optional<std::vector<StorageService::Map>>> StorageService::getTenants() {
  auto list = co_await readSecureJson(kUserTenants, json::value_t::array);
  if (!list) co_return std::nullopt;
  std::vector<Map> tenants;
  for (auto& element : *list) {
    if (element.is_object()) tenants.push_back(std::move(element));
  }
  co_return tenants;
}

async::Task<void> StorageService::saveCurrentTenant(Map tenant) {
  if (!tenant.is_object() || tenant.empty()) co_return;
  co_await writeSecureJson(kCurrentTenant, tenant);
}

async::Task<std::optional<StorageService::Map>> StorageService::getCurrentTenant() {
  co_return co_await readSecureJson(kCurrentTenant, json::value_t::object);
}

async::Task<void> StorageService::saveCurrentTenantSchema(std::string schema) {
  co_await saveSecure(kTenantSchema, std::move(schema));
}

async::Task<std::optional<std::string>> StorageService::getCurrentTenantSchema() {
  co_return co_await getSecure(kTenantSchema);
}

async::Task<void> StorageService::clearSecure() { co_await clearKeyring(); }

async::Task<void> StorageService::clearPreferences(Outbox outbox) { co_await erasePreferences(outbox, std::nullopt); }

async::Task<void> StorageService::clearTenantData() {
  std::vector<std::string> keys{kUserTenants, kCurrentTenant, kTenantSchema, kUserData, kTenantData};
  co_await removeSecureKeys(std::move(keys));
}

async::Task<void> StorageService::clearAll(Outbox outbox) {
  const bool signOutMarked = getString(kSignOutBegun).has_value();
  const bool keyringCleared = co_await clearKeyring();
  // A sign-out's mark stays while the keyring may still hold the tokens of the session it ends: the next
  // start then finishes the sign-out instead of restoring that session.
  std::optional<std::string> kept;
  if (signOutMarked && !keyringCleared) kept = kSignOutBegun;
  co_await erasePreferences(outbox, kept);
  co_await clearTenantData();
  if (auto preferences = storage().preferences) keepOnly(preferences->values, kept);
}

async::Task<void> StorageService::clearCurrentTenantSelection() {
  std::vector<std::string> keys{kCurrentTenant, kTenantSchema, kTenantData};
  co_await removeSecureKeys(std::move(keys));
}

void StorageService::reset(std::optional<std::filesystem::path> folder) {
  auto& state = storage();
  // Closing the database runs the writes still queued, so the next `init` reads them.
  if (state.preferences) state.preferences->database.reset();
  state.preferences.reset();
  state.opening = std::make_unique<async::SingleFlight<void>>();
  ++state.generation;
  ++state.outboxVersion;
  state.folder = std::move(folder);
  state.secrets.clear();
  state.secretReads.clear();
}
