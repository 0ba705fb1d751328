#pragma once
// The restaurant's alert sounds for a screen test: the sound files in a folder of the test's own and the
// audio player faked, counting what it was asked to play; both put back when the object goes.
//
//   FakeAlertSounds sounds{folder.path()};
//   pumpUntil([&] { return sounds.plays() > 0; });

#include <atomic>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "embedding/channel_registry.hpp"
#include "screens/verticals/restaurant/shared/restaurant_alerts.hpp"

class FakeAlertSounds {
 public:
  explicit FakeAlertSounds(const std::filesystem::path& folder) {
    RestaurantSoundStore::setBaseFolder([dir = folder.string()] { return dir; });
    engine::ChannelRegistry::instance().registerHandler(
        "tavrin/audio_player", [this](const std::string& method, const nlohmann::json&) -> async::Task<nlohmann::json> {
          if (method == "play") ++plays_;
          co_return nlohmann::json(nullptr);
        });
  }
  ~FakeAlertSounds() {
    engine::ChannelRegistry::instance().unregisterHandler("tavrin/audio_player");
    RestaurantSoundStore::setBaseFolder({});
  }
  FakeAlertSounds(const FakeAlertSounds&) = delete;
  FakeAlertSounds& operator=(const FakeAlertSounds&) = delete;

  int plays() const { return plays_; }

 private:
  std::atomic<int> plays_{0};
};
