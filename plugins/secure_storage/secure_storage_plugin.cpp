#include "secure_storage/secure_storage_plugin.hpp"

#include <fmt/format.h>
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "async/coordination.hpp"
#include "async/library_entry.hpp"
#include "async/log.hpp"
#include "async/task.hpp"
#include "secure_storage/keyring/keyring.hpp"
#include "support/async_result.hpp"
#include "support/native_service.hpp"

namespace {

using secure_storage::Keyring;

constexpr const char* kChannel = "tavrin/secure_storage";

// ---- the keyring's library, opened at its first use ----

struct KeyringSlot {
  std::shared_ptr<Keyring> keyring;
  async::SingleFlight<std::shared_ptr<Keyring>> opening;
};

KeyringSlot& slot() {
  static KeyringSlot value;
  return value;
}

async::Task<std::shared_ptr<Keyring>> openKeyring() {
  const auto* self = reinterpret_cast<const void*>(&tavrin_secure_storage_plugin_register_with_registrar);
  const std::string library = async::folderOf(self) + "/libtavrin_secure_storage_keyring.so";
  void* entry = nullptr;
  try {
    entry = co_await async::openLibraryEntry(library, "tavrin_secure_storage_make_keyring");
  } catch (const std::runtime_error& problem) {
    async::logWarning("Secure storage could not load the keyring library: {}", problem.what());
    throw engine::ChannelFailure(secure_storage::kUnavailable, "Secure storage could not load the keyring library");
  }
  std::unique_ptr<Keyring> made;
  reinterpret_cast<decltype(&tavrin_secure_storage_make_keyring)>(entry)(&made);
  co_return std::shared_ptr<Keyring>(std::move(made));
}

async::Task<std::shared_ptr<Keyring>> keyring() {
  KeyringSlot& held = slot();
  if (!held.keyring) {
    std::function<async::Task<std::shared_ptr<Keyring>>()> open = [] { return openKeyring(); };
    std::shared_ptr<Keyring> opened = co_await held.opening.run(std::move(open));
    if (!held.keyring) held.keyring = std::move(opened);
  }
  co_return held.keyring;
}

// ---- whether anything is stored, without the keyring's library ----

// True only when the desktop's secret service says that it holds no entry of the program for `key` (or
// none at all), locked or not. That needs no secret and no unlocking, so it is asked over the session bus
// directly. Anything less certain (no bus, no service, an error, a keyring kept elsewhere than the service)
// is false, and the keyring's library answers.
async::Task<bool> surelyNothingStored(std::optional<std::string> key) {
  // libsecret keeps its entries in a file of its own, not the service, when told so or in a sandbox.
  if (g_getenv("SECRET_BACKEND") != nullptr || g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS)) co_return false;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) co_return false;
  GVariantBuilder attributes;
  g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
  // The entries are stored under the program's schema, which libsecret records as this attribute.
  g_variant_builder_add(&attributes, "{ss}", "xdg:schema", TAVRIN_APPLICATION_ID);
  if (key) g_variant_builder_add(&attributes, "{ss}", "key", key->c_str());
  auto start = [&](GAsyncReadyCallback callback, gpointer data) {
    g_dbus_connection_call(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                           "SearchItems", g_variant_new("(a{ss})", &attributes), G_VARIANT_TYPE("(aoao)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, callback, data);
  };
  GAsyncResult* result = co_await plugins::gioCall(start);
  GError* error = nullptr;
  GVariant* found = g_dbus_connection_call_finish(bus, result, &error);
  g_object_unref(result);
  g_object_unref(bus);
  if (found == nullptr) {
    g_error_free(error);
    co_return false;
  }
  GVariant* unlocked = g_variant_get_child_value(found, 0);
  GVariant* locked = g_variant_get_child_value(found, 1);
  const bool none = g_variant_n_children(unlocked) == 0 && g_variant_n_children(locked) == 0;
  g_variant_unref(unlocked);
  g_variant_unref(locked);
  g_variant_unref(found);
  co_return none;
}

// The entries of `key` (or all of them), key to value.
async::Task<plugins::json> entries(std::optional<std::string> key) {
  if (co_await surelyNothingStored(key)) co_return plugins::json::object();
  auto store = co_await keyring();
  co_return co_await store->read(std::move(key));
}

async::Task<plugins::json> read(std::string key) {
  auto found = co_await entries(key);
  auto value = found.find(key);
  co_return value != found.end() ? *value : plugins::json(nullptr);
}

// ---- the channel ----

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
    auto store = co_await keyring();
    co_await store->write(std::move(key), std::move(value));
    co_return nullptr;
  }
  if (method == "containsKey") {
    auto value = co_await read(entryText(arguments, "key"));
    co_return !value.is_null();
  }
  if (method == "delete") {
    auto key = entryText(arguments, "key");
    auto store = co_await keyring();
    co_await store->remove(std::move(key));
    co_return nullptr;
  }
  if (method == "deleteAll") {
    auto store = co_await keyring();
    co_await store->remove(std::nullopt);
    co_return nullptr;
  }
  if (method == "readAll") co_return co_await entries(std::nullopt);
  plugins::failUnknownMethod(kChannel, method);
}

}  // namespace

void tavrin_secure_storage_plugin_register_with_registrar(TavrinPluginRegistrar* registrar) {
  tavrin_plugin_registrar_get_channels(registrar)->registerHandler(
      kChannel, [](const std::string& method, const plugins::json& arguments) { return handle(method, arguments); });
}
