/*
 * Keeps string values by key in the desktop's secret service through libsecret. SecretKeyring
 * turns a request into an attribute table, and store, clear and search pass that table to an
 * asynchronous libsecret call, suspend in gioCall until its result arrives, then release the
 * table. The matching finish function has to run before check, because check releases the result
 * and throws on an error. Nothing is cached, so each read asks the service again.
 */
#include "secure_storage/keyring/keyring.hpp"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include "async/log.hpp"
#include "support/async_result.hpp"

namespace {

// One schema for every entry of the program: the entry's key is its only attribute.
const SecretSchema* schema() {
  // Static, so the pointer handed to libsecret stays valid while a call is pending. The entry with
  // the null name ends the attribute list.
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
  // The table frees its values but not its keys: the key is a string literal, the value a copy
  // made by g_strdup.
  GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
  g_hash_table_insert(attributes, const_cast<char*>("key"), g_strdup(key.c_str()));
  return attributes;
}

// An empty table still matches only entries of this schema, since SECRET_SCHEMA_NONE makes
// libsecret compare the schema name as well. That is how a request without a key reaches all of
// the program's entries and no others.
GHashTable* noAttributes() { return g_hash_table_new(g_str_hash, g_str_equal); }

// Releases the result and turns an error into the channel's failure; the message never holds a value.
void check(GError* error, GAsyncResult* result, const char* what) {
  // Released on success and failure alike, so a caller must not use result after this call.
  g_object_unref(result);
  if (error == nullptr) return;
  // The text is copied into message before the error that owns it is freed.
  std::string message = fmt::format("Secure storage could not {}: {}", what, error->message);
  g_error_free(error);
  async::logWarning("{}", message);
  throw engine::ChannelFailure(secure_storage::kUnavailable, message);
}

// Writing a key that is already stored replaces its value, as libsecret updates the item with the
// same attributes. The label is what keyring managers display, so it carries the key but not the
// value.
async::Task<void> store(std::string key, std::string value) {
  GHashTable* attributes = keyAttributes(key);
  std::string label = fmt::format("{} {}", TAVRIN_APPLICATION_ID, key);
  auto start = [&](GAsyncReadyCallback callback, gpointer data) {
    secret_password_storev(schema(), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
                           callback, data);
  };
  GAsyncResult* result = co_await plugins::gioCall(start);
  g_hash_table_unref(attributes);
  GError* error = nullptr;
  secret_password_store_finish(result, &error);
  check(error, result, "write a value");
}

// Removes the entries that match `attributes` (taken over); true when there was one.
async::Task<bool> clear(GHashTable* attributes) {
  auto start = [&](GAsyncReadyCallback callback, gpointer data) {
    secret_password_clearv(schema(), attributes, nullptr, callback, data);
  };
  GAsyncResult* result = co_await plugins::gioCall(start);
  g_hash_table_unref(attributes);
  GError* error = nullptr;
  // Finding nothing to delete is no error: the call returns false and leaves error null.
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
  GAsyncResult* result = co_await plugins::gioCall(start);
  g_hash_table_unref(attributes);
  GError* error = nullptr;
  GList* items = secret_password_search_finish(result, &error);
  check(error, result, "read");
  plugins::json entries = plugins::json::object();
  bool locked = false;
  for (GList* item = items; item != nullptr; item = item->next) {
    auto* retrievable = SECRET_RETRIEVABLE(item->data);
    SecretValue* secret = secret_retrievable_retrieve_secret_sync(retrievable, nullptr, nullptr);
    // A null secret counts as locked. The loop goes on, and the failure is raised only after the
    // list has been freed.
    if (secret == nullptr) {
      locked = true;
      continue;
    }
    GHashTable* found = secret_retrievable_get_attributes(retrievable);
    const auto* key = static_cast<const char*>(g_hash_table_lookup(found, "key"));
    const char* text = secret_value_get_text(secret);
    // Both strings are copied before the secret and the attributes that own them are released. An
    // item without a key or without text is skipped, and of two items with the same key the later
    // one wins.
    if (key != nullptr && text != nullptr) entries[key] = text;
    secret_value_unref(secret);
    g_hash_table_unref(found);
  }
  g_list_free_full(items, g_object_unref);
  if (locked) {
    async::logWarning("Secure storage could not read: the keyring is locked");
    throw engine::ChannelFailure(secure_storage::kUnavailable, "Secure storage could not read: the keyring is locked");
  }
  co_return entries;
}

class SecretKeyring final : public secure_storage::Keyring {
 public:
  async::Task<void> write(std::string key, std::string value) override {
    co_await store(std::move(key), std::move(value));
  }
  async::Task<void> remove(std::optional<std::string> key) override {
    GHashTable* attributes = key ? keyAttributes(*key) : noAttributes();
    // The result is dropped, so removing a key that is not stored succeeds.
    co_await clear(attributes);
  }
  // With a key, the answer is still an object: one entry when the key is stored, an empty object
  // when it is not.
  async::Task<plugins::json> read(std::optional<std::string> key) override {
    GHashTable* attributes = key ? keyAttributes(*key) : noAttributes();
    co_return co_await search(attributes);
  }
};

}  // namespace

// The C linkage keeps the name unmangled and the visibility exports it, so the function can be
// looked up by name in a shared library. The new keyring belongs to the caller's pointer, and one
// it already held is destroyed.
extern "C" __attribute__((visibility("default"))) void tavrin_secure_storage_make_keyring(
    std::unique_ptr<secure_storage::Keyring>* made) {
  *made = std::make_unique<SecretKeyring>();
}
