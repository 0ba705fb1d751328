#include "data/services/native/url_launcher.hpp"

#include "embedding/channel_registry.hpp"

namespace {

using json = nlohmann::json;

const engine::MethodChannel& channel() {
  static const engine::MethodChannel value{UrlLauncher::kChannel};
  return value;
}

}  // namespace

async::Task<bool> UrlLauncher::canLaunch(std::string url) {
  json arguments{{"url", url}};
  auto answer = co_await channel().invoke("canLaunch", std::move(arguments));
  co_return answer.is_boolean() && answer.get<bool>();
}

async::Task<bool> UrlLauncher::launch(std::string url) {
  json arguments{{"url", url}};
  auto answer = co_await channel().invoke("launch", std::move(arguments));
  co_return answer.is_boolean() && answer.get<bool>();
}
