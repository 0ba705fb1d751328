/*
 * Both questions go through `ask`, which sends the link as {"url": ...} over one shared channel
 * and turns the outcome, an exception included, into a plain bool.
 */
#include "data/services/native/url_launcher.hpp"

#include "async/log.hpp"
#include "embedding/channel_registry.hpp"

namespace {

using json = nlohmann::json;

const engine::MethodChannel& urlLauncherChannel() {
  static const engine::MethodChannel value{UrlLauncher::kChannel};
  return value;
}

}  // namespace

namespace {

// The service's yes or no; a service that is missing or fails says no.
async::Task<bool> ask(const char* method, std::string url) {
  json arguments{{"url", std::move(url)}};
  try {
    const json answer = co_await urlLauncherChannel().invoke(method, std::move(arguments));
    // A reply of another type, such as null or a text, counts as no; without the type check
    // `get<bool>` would throw.
    co_return answer.is_boolean() && answer.get<bool>();
  } catch (const std::exception& error) {
    async::logWarning("The link service could not be asked: {}", error.what());
  }
  co_return false;
}

}  // namespace

async::Task<bool> UrlLauncher::canLaunch(std::string url) { co_return co_await ask("canLaunch", std::move(url)); }

async::Task<bool> UrlLauncher::launch(std::string url) { co_return co_await ask("launch", std::move(url)); }
