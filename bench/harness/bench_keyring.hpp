#pragma once
// A keyring that answers at once from fixed entries (the business in use, a token), for benchmarks that run
// the module's services on the module's own loop.

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "async/task.hpp"
#include "data/services/native/secure_storage_channel.hpp"
#include "embedding/channel_registry.hpp"

namespace bench {

inline void installKeyring(std::map<std::string, std::string> entries) {
  engine::ChannelRegistry::instance().reset();
  engine::ChannelRegistry::instance().registerHandler(
      SecureStorageChannel::kChannel,
      [entries = std::move(entries)](const std::string& method, const nlohmann::json& arguments) -> async::Task<nlohmann::json> {
        if (method == "read") {
          const auto found = entries.find(arguments.value("key", ""));
          if (found != entries.end()) co_return nlohmann::json(found->second);
        }
        co_return nullptr;
      });
}

}  // namespace bench
