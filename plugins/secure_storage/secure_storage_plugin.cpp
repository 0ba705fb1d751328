#include "secure_storage/secure_storage_plugin.hpp"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include <memory>

#include "async/log.hpp"
#include "async/task.hpp"
#include "support/native_service.hpp"

namespace {

constexpr const char* kChannel = "tavrin/secure_storage";
constexpr const char* kUnavailable = "keyring-unavailable";

// One schema for every entry of the program: the entry's key is its only attribute.
const SecretSchema* schema() {
  static const SecretSchema value = {
      TAVRIN_APPLICATION_ID,
      SECRET_SCHEMA_NONE,
      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &value;
}

GHashTable* keyAttributes(const std::string& key) {
  GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
  g_hash_table_insert(attributes, const_cast<char*>("key"), g_strdup(key.c_str()));
  return attributes;
}

GHashTable* noAttributes() { return g_hash_table_new(g_str_hash, g_str_equal); }

// The keyring's answer to one asynchronous call, delivered on the main context.
struct Pending {
  async::Completer<GAsyncResult*> done;
  static void finished(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> self(static_cast<Pending*>(data));
    g_object_ref(result);
    self->done.complete(result);
  }
};

// Starts `start(callback, data)` and waits for its result (a new reference the caller releases).
template <typename Start>
async::Task<GAsyncResult*> call(Start start) {
  auto pending = std::make_unique<Pending>();
  auto task = pending->done.task();
  start(async::guardedEntry<&Pending::finished>, pending.release());
  co_return co_await std::move(task);
}

// Releases the result and turns an error into the channel's failure; the message never holds a value.
void check(GError* error, GAsyncResult* result, const char* what) {
  g_object_unref(result);
  if (error == nullptr) return;
  std::string message = fmt::format("Secure storage could not {}: {}", what, error->message);
  g_error_free(error);
  async::logWarning("{}", message);
  throw engine::ChannelFailure(kUnavailable, message);
}

async::Task<plugins::json> write(std::string key, std::string value) {
  GHashTable* attributes = keyAttributes(key);
  std::string label = fmt::format("{} {}", TAVRIN_APPLICATION_ID, key);
  auto start = [&](GAsyncReadyCallback callback, gpointer data) {
    secret_password_storev(schema(), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
                           callback, data);
  };
  GAsyncResult* result = co_await call(start);
  g_hash_table_unref(attributes);
  GError* error = nullptr;
  secret_password_store_finish(result, &error);
  check(error, result, "write a value");
  co_return nullptr;
}

// Removes the entries that match `attributes` (taken over); true when there was one.
async::Task<bool> clear(GHashTable* attributes) {
  auto start = [&](GAsyncReadyCallback callback, gpointer data) {
    secret_password_clearv(schema(), attributes, nullptr, callback, data);
  };
  GAsyncResult* result = co_await call(start);
  g_hash_table_unref(attributes);
  GError* error = nullptr;
  const bool removed = secret_password_clear_finish(result, &error) != FALSE;
  check(error, result, "delete");
  co_return removed;
}

// The entries that match `attributes` (taken over), key to value. The keyring is asked to unlock what is
// locked (the desktop prompts); an entry that stays locked fails the whole read, so a locked keyring is
// never mistaken for an empty one.
async::Task<plugins::json> search(GHashTable* attributes) {
  auto start = [&](GAsyncReadyCallback callback, gpointer data) {
    secret_password_searchv(
        schema(), attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        callback, data);
  };
  GAsyncResult* result = co_await call(start);
  g_hash_table_unref(attributes);
  GError* error = nullptr;
  GList* items = secret_password_search_finish(result, &error);
  check(error, result, "read");
  plugins::json entries = plugins::json::object();
  bool locked = false;
  for (GList* item = items; item != nullptr; item = item->next) {
    auto* retrievable = SECRET_RETRIEVABLE(item->data);
    SecretValue* secret = secret_retrievable_retrieve_secret_sync(retrievable, nullptr, nullptr);
    if (secret == nullptr) {
      locked = true;
      continue;
    }
    GHashTable* found = secret_retrievable_get_attributes(retrievable);
    const auto* key = static_cast<const char*>(g_hash_table_lookup(found, "key"));
    const char* text = secret_value_get_text(secret);
    if (key != nullptr && text != nullptr) entries[key] = text;
    secret_value_unref(secret);
    g_hash_table_unref(found);
  }
  g_list_free_full(items, g_object_unref);
  if (locked) {
    async::logWarning("Secure storage could not read: the keyring is locked");
    throw engine::ChannelFailure(kUnavailable, "Secure storage could not read: the keyring is locked");
  }
  co_return entries;
}

async::Task<plugins::json> read(std::string key) {
  auto entries = co_await search(keyAttributes(key));
  auto found = entries.find(key);
  co_return found != entries.end() ? *found : plugins::json(nullptr);
}

// A key or value: the keyring keeps C strings, so a text with a NUL character would be cut short.
std::string entryText(const plugins::json& arguments, const char* name) {
  auto text = plugins::requireString(arguments, name);
  if (text.find('\0') != std::string::npos) {
    throw engine::ChannelFailure(plugins::kBadArguments, fmt::format("Argument \"{}\" holds a NUL character", name));
  }
  return text;
}

async::Task<plugins::json> handle(std::string method, plugins::json arguments) {
  if (method == "read") co_return co_await read(entryText(arguments, "key"));
  if (method == "write") {
    auto key = entryText(arguments, "key");
    auto value = entryText(arguments, "value");
    co_return co_await write(std::move(key), std::move(value));
  }
  if (method == "containsKey") {
    auto value = co_await read(entryText(arguments, "key"));
    co_return !value.is_null();
  }
  if (method == "delete") {
    co_await clear(keyAttributes(entryText(arguments, "key")));
    co_return nullptr;
  }
  if (method == "deleteAll") {
    co_await clear(noAttributes());
    co_return nullptr;
  }
  if (method == "readAll") co_return co_await search(noAttributes());
  plugins::failUnknownMethod(kChannel, method);
}

}  // namespace

void tavrin_secure_storage_plugin_register_with_registrar(TavrinPluginRegistrar* registrar) {
  tavrin_plugin_registrar_get_channels(registrar)->registerHandler(
      kChannel, [](const std::string& method, const plugins::json& arguments) { return handle(method, arguments); });
}
