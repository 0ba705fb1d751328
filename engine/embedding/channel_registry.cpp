/*
 * Maps channel names to handlers in one process-wide registry, and forwards each call to the
 * handler its channel holds at that moment.
 */
#include "embedding/channel_registry.hpp"

#include <algorithm>

namespace engine {

ChannelRegistry& ChannelRegistry::instance() {
  static ChannelRegistry registry;
  return registry;
}

void ChannelRegistry::registerHandler(const std::string& channel, ChannelHandler handler) {
  // A name registered again keeps its first place, even after unregisterHandler, which leaves
  // order_ alone; only the handler is replaced.
  if (std::find(order_.begin(), order_.end(), channel) == order_.end()) order_.push_back(channel);
  handlers_[channel] = std::move(handler);
}

void ChannelRegistry::unregisterHandler(const std::string& channel) { handlers_.erase(channel); }

bool ChannelRegistry::has(const std::string& channel) const { return handlers_.count(channel) > 0; }

void ChannelRegistry::reset() {
  handlers_.clear();
  order_.clear();
}

async::Task<json> ChannelRegistry::invoke(const std::string& channel, const std::string& method, json arguments) {
  auto found = handlers_.find(channel);
  if (found == handlers_.end()) throw MissingPlugin(channel, method);
  // Copy the handler: it may unregister itself while it runs.
  auto handler = found->second;
  // The coroutine frame owns arguments, so the handler's reference stays valid across its
  // suspensions.
  co_return co_await handler(method, arguments);
}

}  // namespace engine
