#pragma once
// The device's two key-value stores behind one static facade.
//
// The secure store is the desktop keyring (through the secure-storage service): the session's tokens, the
// signed-in user, the user's businesses, the business in use and its schema name. The tokens are read from
// the keyring once per session and then answered from memory; a write of the text the keyring is known to
// hold already is skipped, so each change reaches the keyring once.
//
// The preferences store is a small SQLite database, "preferences.db" in the application-support directory,
// one row per key, on its own worker thread; settings and the offline machinery's small records live there,
// and the offline outbox keeps its rows in a table of its own in the same file (offline_outbox.hpp).
// `init` reads every row into memory, and the getters answer from that copy. A change is made in memory at
// once and its row written on the worker (only when the value differs); the change's task completes once
// the row is committed. The file "preferences.json" an earlier version kept is imported when found and moved
// aside ("preferences.json.imported"). When the database cannot be opened or written, values are kept in
// memory for the life of the process.
//
// No operation reports a failure to its caller: a failed read gives none, a failed secure write is lost,
// a failed preference write goes to memory. `saveStringDurably` and `saveSecureDurably` are the
// exceptions, for writers that must not pretend to have stored what they could not (the offline outbox,
// the tokens of a new sign-in).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"

namespace sql {
class Database;
}

class StorageService {
 public:
  using Map = nlohmann::json;  // an object with text keys

  static constexpr const char* kAuthToken = "auth_token";
  static constexpr const char* kRefreshToken = "refresh_token";
  static constexpr const char* kUserData = "user_data";
  static constexpr const char* kUserTenants = "user_tenants";
  static constexpr const char* kCurrentTenant = "current_tenant";
  static constexpr const char* kTenantSchema = "tenant_schema";
  static constexpr const char* kTenantData = "tenant_data";
  static constexpr const char* kPreferencesFile = "preferences.json";
  // Set (durably) when the user's sign-out begins and erased with the rest of the preferences once the
  // session's copies are gone (kept while the keyring cannot be emptied): a session stored beside it is
  // one the user left, never restored.
  static constexpr const char* kSignOutBegun = "sign_out_begun";

  StorageService() = delete;

  // Preferences. `init` runs once; the getters answer none before it.
  static async::Task<void> init();
  static bool initialised();
  static std::optional<std::string> getString(const std::string& key);
  static std::optional<bool> getBool(const std::string& key);
  static std::optional<std::int64_t> getInt(const std::string& key);
  // An empty text is ignored (nothing stored, nothing removed).
  static async::Task<void> saveString(std::string key, std::string value);
  static async::Task<void> saveBool(std::string key, bool value);
  static async::Task<void> saveInt(std::string key, std::int64_t value);
  // Writes the text to the preferences file or fails with a message beginning "Failed to"; never falls
  // back to memory. An empty text removes the key.
  static async::Task<void> saveStringDurably(std::string key, std::string value);
  static async::Task<void> remove(std::string key);
  // The keys that begin with `prefix` and hold a text, in key order, with the length of each text.
  static std::vector<std::pair<std::string, std::size_t>> textSizesWithPrefix(std::string_view prefix);
  // The preferences database, for the stores that keep tables of their own in it (the offline outbox):
  // jobs sent to it run after every preference change begun before. None when it could not be opened.
  static async::Task<std::shared_ptr<sql::Database>> database();
  // The same, for reading only: none while nothing was ever stored, since there is nothing to read then
  // (a read does not make the file).
  static async::Task<std::shared_ptr<sql::Database>> databaseToRead();
  // A number that changes whenever the storage itself changes the outbox's rows (the file opened with an
  // earlier version's lists imported, the preferences cleared) or starts over (`reset`): what the outbox's
  // own store read before a change of it holds no longer.
  static std::uint64_t outboxVersion();
  // Completes once every preference change begun before it is committed (or has failed).
  static async::Task<void> whenSaved();

  // Secure store.
  static async::Task<void> saveSecure(std::string key, std::string value);
  // Writes to the secure store or fails with `kSecureWriteFailed`.
  static async::Task<void> saveSecureDurably(std::string key, std::string value);
  static constexpr const char* kSecureWriteFailed =
      "Your sign-in could not be saved on this device: the desktop keyring did not accept it. Unlock the "
      "keyring (or set one up) and sign in again.";
  static async::Task<std::optional<std::string>> getSecure(std::string key);
  static async::Task<void> saveToken(std::string token);
  static async::Task<std::optional<std::string>> getToken();
  static async::Task<void> saveRefreshToken(std::string token);
  static async::Task<std::optional<std::string>> getRefreshToken();
  static async::Task<void> saveUser(Map user);
  static async::Task<std::optional<Map>> getUser();
  static async::Task<void> saveTenants(std::vector<Map> tenants);
  static async::Task<std::optional<std::vector<Map>>> getTenants();
  static async::Task<void> saveCurrentTenant(Map tenant);
  static async::Task<std::optional<Map>> getCurrentTenant();
  static async::Task<void> saveCurrentTenantSchema(std::string schema);
  static async::Task<std::optional<std::string>> getCurrentTenantSchema();

  // Clearing.
  // What a clearing keeps of the preferences database: nothing, or the offline outbox (the writes that
  // wait on the device for the server).
  enum class Outbox { erase, keep };
  static async::Task<void> clearSecure();
  static async::Task<void> clearPreferences(Outbox outbox = Outbox::erase);
  static async::Task<void> clearTenantData();
  static async::Task<void> clearAll(Outbox outbox = Outbox::erase);
  static async::Task<void> clearCurrentTenantSelection();

  // Forgets everything held in memory and points the preferences at `folder` (the application-support
  // directory when none is given) for the next `init`; the writes still queued are committed first. For
  // tests.
  static void reset(std::optional<std::filesystem::path> folder = std::nullopt);
};
