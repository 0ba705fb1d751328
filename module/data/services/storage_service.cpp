#include "data/services/storage_service.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "async/log.hpp"
#include "core/utils/text.hpp"
#include "data/database/app_database_connection.hpp"
#include "data/services/native/secure_storage_channel.hpp"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Writes `text` to `file` so that a reader sees either the old or the new content, never a part: into a
// temporary file beside it, flushed to the disk, then renamed over it.
void writeAtomically(const fs::path& file, const std::string& text) {
  const fs::path temporary = fs::path(file).concat(".tmp");
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) throw std::runtime_error(fmt::format("cannot create {}: {}", temporary.string(), std::strerror(errno)));
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0 &&
                       ::fsync(fileno(out)) == 0;
  const int writeError = errno;
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    std::remove(temporary.c_str());
    throw std::runtime_error(fmt::format("cannot write {}: {}", temporary.string(), std::strerror(writeError)));
  }
  if (std::rename(temporary.c_str(), file.c_str()) != 0) {
    const int renameError = errno;
    std::remove(temporary.c_str());
    throw std::runtime_error(fmt::format("cannot replace {}: {}", file.string(), std::strerror(renameError)));
  }
}

// The preferences file, held in memory and rewritten whole on every change. A change that cannot be
// written leaves the held values as they were.
class PreferencesFile {
 public:
  explicit PreferencesFile(fs::path file) : file_(std::move(file)) {
    std::error_code error;
    if (!fs::exists(file_, error)) {
      if (error) throw std::runtime_error(fmt::format("cannot look for {}: {}", file_.string(), error.message()));
      return;
    }
    std::ifstream in(file_, std::ios::binary);
    if (!in) throw std::runtime_error(fmt::format("cannot read {}", file_.string()));
    std::stringstream text;
    text << in.rdbuf();
    json parsed = json::parse(text.str(), nullptr, false);
    if (parsed.is_object()) {
      values_ = std::move(parsed);
      return;
    }
    // A damaged file is kept aside for inspection rather than overwritten by the next change.
    const fs::path aside = fs::path(file_).concat(".broken");
    fs::rename(file_, aside, error);
    async::logWarning("The preferences file could not be read and was moved to {}", aside.string());
  }

  const json* find(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &*it;
  }
  void set(const std::string& key, json value) {
    json next = values_;
    next[key] = std::move(value);
    commit(std::move(next));
  }
  void erase(const std::string& key) {
    if (!values_.contains(key)) return;
    json next = values_;
    next.erase(key);
    commit(std::move(next));
  }
  void clear() { commit(json::object()); }

 private:
  void commit(json next) {
    writeAtomically(file_, next.dump());
    values_ = std::move(next);
  }

  fs::path file_;
  json values_ = json::object();
};

struct StorageState {
  std::optional<fs::path> folder;
  std::unique_ptr<PreferencesFile> preferences;
  bool initialised = false;
  std::map<std::string, json> memory;
  SecureStorageChannel secure;
};

StorageState& storage() {
  static StorageState state;
  return state;
}

void initialiseNow() {
  auto& state = storage();
  if (state.initialised) return;
  try {
    const fs::path folder = state.folder ? *state.folder : applicationSupportDirectory();
    fs::create_directories(folder);
    state.preferences = std::make_unique<PreferencesFile>(folder / StorageService::kPreferencesFile);
  } catch (const std::exception& error) {
    async::logWarning("Preferences are kept in memory only: {}", error.what());
    state.preferences.reset();
  }
  state.initialised = true;
}

// The value under the key: the file's, or memory's when there is no file.
const json* findPreference(const std::string& key) {
  auto& state = storage();
  if (!state.initialised) return nullptr;
  if (state.preferences) return state.preferences->find(key);
  auto it = state.memory.find(key);
  return it == state.memory.end() ? nullptr : &it->second;
}

void savePreference(const std::string& key, json value) {
  initialiseNow();
  auto& state = storage();
  if (state.preferences) {
    try {
      state.preferences->set(key, value);
      return;
    } catch (const std::exception& error) {
      async::logWarning("A preference could not be written and is kept in memory: {}", error.what());
    }
  }
  state.memory[key] = std::move(value);
}

// Whether the trimmed text can hold a JSON object or array.
bool canBeJson(std::string_view text) {
  const auto trimmed = trimView(text);
  return !trimmed.empty() && (trimmed.front() == '{' || trimmed.front() == '[');
}

// Reads a stored JSON text; a value that is not JSON of the expected kind deletes the key.
async::Task<std::optional<json>> readSecureJson(std::string key, json::value_t kind) {
  try {
    auto text = co_await storage().secure.read(key);
    if (!text || text->empty()) co_return std::nullopt;
    json parsed = canBeJson(*text) ? json::parse(trimView(*text), nullptr, false) : json(json::value_t::discarded);
    if (parsed.type() == kind) co_return parsed;
    co_await storage().secure.remove(key);
  } catch (const std::exception& error) {
    async::logWarning("The secure store could not be read: {}", error.what());
  }
  co_return std::nullopt;
}

async::Task<void> writeSecureJson(std::string key, const json& value) {
  try {
    co_await storage().secure.write(std::move(key), value.dump());
  } catch (const std::exception& error) {
    async::logWarning("The secure store could not be written: {}", error.what());
  }
}

// Deletes the keys one at a time; the first failure ends the sequence.
async::Task<void> removeSecureKeys(std::vector<std::string> keys) {
  try {
    for (auto& key : keys) co_await storage().secure.remove(key);
  } catch (const std::exception& error) {
    async::logWarning("The secure store could not be cleared: {}", error.what());
  }
}

}  // namespace

async::Task<void> StorageService::init() {
  initialiseNow();
  co_return;
}

bool StorageService::initialised() { return storage().initialised; }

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
    initialiseNow();
    co_return;
  }
  savePreference(key, std::move(value));
}

async::Task<void> StorageService::saveBool(std::string key, bool value) {
  savePreference(key, value);
  co_return;
}

async::Task<void> StorageService::saveInt(std::string key, std::int64_t value) {
  savePreference(key, value);
  co_return;
}

async::Task<void> StorageService::saveStringDurably(std::string key, std::string value) {
  initialiseNow();
  auto& state = storage();
  if (!state.preferences) throw std::runtime_error("Failed to save on this device: its storage cannot be opened.");
  try {
    if (value.empty()) {
      state.preferences->erase(key);
    } else {
      state.preferences->set(key, std::move(value));
    }
  } catch (const std::exception& error) {
    async::logWarning("A preference could not be written: {}", error.what());
    throw std::runtime_error("Failed to save on this device: its storage cannot be written.");
  }
  co_return;
}

async::Task<void> StorageService::remove(std::string key) {
  auto& state = storage();
  if (!state.initialised) co_return;
  state.memory.erase(key);
  if (!state.preferences) co_return;
  try {
    state.preferences->erase(key);
  } catch (const std::exception& error) {
    async::logWarning("A preference could not be removed: {}", error.what());
  }
}

async::Task<void> StorageService::saveSecure(std::string key, std::string value) {
  if (value.empty()) co_return;
  try {
    co_await storage().secure.write(std::move(key), std::move(value));
  } catch (const std::exception& error) {
    async::logWarning("The secure store could not be written: {}", error.what());
  }
}

async::Task<void> StorageService::saveSecureDurably(std::string key, std::string value) {
  bool written = false;
  try {
    co_await storage().secure.write(std::move(key), std::move(value));
    written = true;
  } catch (const std::exception& error) {
    async::logWarning("The secure store could not be written: {}", error.what());
  }
  if (!written) throw std::runtime_error(kSecureWriteFailed);
}

async::Task<std::optional<std::string>> StorageService::getSecure(std::string key) {
  try {
    co_return co_await storage().secure.read(std::move(key));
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

async::Task<void> StorageService::clearSecure() {
  try {
    co_await storage().secure.removeAll();
  } catch (const std::exception& error) {
    async::logWarning("The secure store could not be cleared: {}", error.what());
  }
}

async::Task<void> StorageService::clearPreferences() {
  auto& state = storage();
  if (!state.initialised) co_return;
  state.memory.clear();
  if (!state.preferences) co_return;
  try {
    state.preferences->clear();
  } catch (const std::exception& error) {
    async::logWarning("The preferences could not be cleared: {}", error.what());
  }
}

async::Task<void> StorageService::clearTenantData() {
  std::vector<std::string> keys{kUserTenants, kCurrentTenant, kTenantSchema, kUserData, kTenantData};
  co_await removeSecureKeys(std::move(keys));
}

async::Task<void> StorageService::clearAll() {
  co_await clearSecure();
  co_await clearPreferences();
  co_await clearTenantData();
  storage().memory.clear();
}

async::Task<void> StorageService::clearCurrentTenantSelection() {
  std::vector<std::string> keys{kCurrentTenant, kTenantSchema, kTenantData};
  co_await removeSecureKeys(std::move(keys));
}

void StorageService::reset(std::optional<std::filesystem::path> folder) {
  auto& state = storage();
  state.preferences.reset();
  state.memory.clear();
  state.initialised = false;
  state.folder = std::move(folder);
}
