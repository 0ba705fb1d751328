#include "data/services/native/secure_storage_channel.hpp"

#include "embedding/channel_registry.hpp"

namespace {

using json = nlohmann::json;

const engine::MethodChannel& secureStorageChannelChannel() {
  static const engine::MethodChannel value{SecureStorageChannel::kChannel};
  return value;
}

}  // namespace

async::Task<std::optional<std::string>> SecureStorageChannel::read(std::string key) const {
  json arguments{{"key", key}};
  auto value = co_await secureStorageChannelChannel().invoke("read", std::move(arguments));
  if (!value.is_string()) co_return std::nullopt;
  co_return value.get<std::string>();
}

async::Task<void> SecureStorageChannel::write(std::string key, std::string value) const {
  json arguments{{"key", key}, {"value", value}};
  co_await secureStorageChannelChannel().invoke("write", std::move(arguments));
}

async::Task<bool> SecureStorageChannel::containsKey(std::string key) const {
  json arguments{{"key", key}};
  auto found = co_await secureStorageChannelChannel().invoke("containsKey", std::move(arguments));
  co_return found.is_boolean() && found.get<bool>();
}

async::Task<void> SecureStorageChannel::remove(std::string key) const {
  json arguments{{"key", key}};
  co_await secureStorageChannelChannel().invoke("delete", std::move(arguments));
}

async::Task<void> SecureStorageChannel::removeAll() const { co_await secureStorageChannelChannel().invoke("deleteAll"); }

async::Task<std::map<std::string, std::string>> SecureStorageChannel::readAll() const {
  auto all = co_await secureStorageChannelChannel().invoke("readAll");
  std::map<std::string, std::string> entries;
  if (all.is_object()) {
    for (const auto& [key, value] : all.items()) {
      if (value.is_string()) entries.emplace(key, value.get<std::string>());
    }
  }
  co_return entries;
}
