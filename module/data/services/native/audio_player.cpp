#include "data/services/native/audio_player.hpp"

#include "data/services/native/native_bytes.hpp"
#include "embedding/channel_registry.hpp"

namespace {

using json = nlohmann::json;

const engine::MethodChannel& channel() {
  static const engine::MethodChannel value{AudioPlayer::kChannel};
  return value;
}

}  // namespace

async::Task<void> AudioPlayer::play(std::string bytes, std::string mimeType) {
  json arguments{{"bytes", encodeNativeBytes(bytes)}, {"mimeType", mimeType}};
  co_await channel().invoke("play", std::move(arguments));
}

async::Task<void> AudioPlayer::stop() { co_await channel().invoke("stop"); }

async::Task<void> AudioPlayer::playAlertSound() { co_await channel().invoke("playAlertSound"); }
