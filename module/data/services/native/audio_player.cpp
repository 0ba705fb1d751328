#include "data/services/native/audio_player.hpp"

#include "async/log.hpp"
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

async::Task<void> AudioPlayer::playAlertSound() {
  try {
    co_await channel().invoke("playAlertSound");
  } catch (...) {
    async::logWarning("The alert sound could not be played.");
  }
}

async::Task<void> AudioPlayer::playOrAlert(std::string bytes, std::string mimeType) {
  bool played = false;
  try {
    co_await stop();
    co_await play(std::move(bytes), std::move(mimeType));
    played = true;
  } catch (const std::exception& error) {
    async::logWarning("A sound could not be played: {}", error.what());
  } catch (...) {
  }
  if (!played) co_await playAlertSound();
}
