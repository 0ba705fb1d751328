#pragma once
// Named channels between the application module and the native services.
//
//   engine::MethodChannel storage{"tavrin/secure_storage"};
//   json value = co_await storage.invoke("read", {{"key", "auth_token"}});
//
// A service registers one handler per channel name. Messages are JSON values. A channel nobody registered
// fails with MissingPlugin; a handler reports its own failures with ChannelFailure.

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/task.hpp"

namespace engine {

using json = nlohmann::json;

class MissingPlugin : public std::runtime_error {
 public:
  MissingPlugin(const std::string& channel, const std::string& method)
      : std::runtime_error("No implementation found for method " + method + " on channel " + channel),
        channel_(channel) {}
  const std::string& channel() const { return channel_; }

 private:
  std::string channel_;
};

// A failure answered by a service: a short code, a readable message and optional details.
class ChannelFailure : public std::runtime_error {
 public:
  ChannelFailure(std::string code, const std::string& message, json details = nullptr)
      : std::runtime_error(message), code_(std::move(code)), details_(std::move(details)) {}
  const std::string& code() const { return code_; }
  const json& details() const { return details_; }

 private:
  std::string code_;
  json details_;
};

using ChannelHandler = std::function<async::Task<json>(const std::string& method, const json& arguments)>;

class ChannelRegistry {
 public:
  // The registry of the running engine view (tests use it too, and reset it between cases).
  static ChannelRegistry& instance();

  void registerHandler(const std::string& channel, ChannelHandler handler);
  void unregisterHandler(const std::string& channel);
  bool has(const std::string& channel) const;
  // Channel names in the order they were first registered.
  const std::vector<std::string>& registrationOrder() const { return order_; }
  void reset();

  async::Task<json> invoke(const std::string& channel, const std::string& method, json arguments);

 private:
  std::map<std::string, ChannelHandler> handlers_;
  std::vector<std::string> order_;
};

class MethodChannel {
 public:
  explicit MethodChannel(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  async::Task<json> invoke(const std::string& method, json arguments = nullptr) const {
    return ChannelRegistry::instance().invoke(name_, method, std::move(arguments));
  }

 private:
  std::string name_;
};

}  // namespace engine
