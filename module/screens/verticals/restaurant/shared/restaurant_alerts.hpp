#pragma once
// The restaurant's alert sounds: deciding from two successive lists whether anything new arrived
// (`RestaurantAlertBatch`), playing a channel's alert for a business (`playRestaurantAlert`: the sound
// chosen on this device, else the built-in two-tone chime, nothing when the channel is muted), and the
// "Alert sounds" button that opens a channel's sound settings (mute, a WAV or MP3 file, a recording of up
// to 8 seconds, preview, the default chime).
//
//   if (batch_.observe(businessKey, entries)) async::spawn(playRestaurantAlert(businessId, RestaurantAlertChannel::front));

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.hpp"
#include "ui/ui.hpp"

enum class RestaurantAlertChannel { kitchen, front };

// "kitchen" or "front": part of the stored sound's key.
const char* restaurantAlertChannelName(RestaurantAlertChannel channel);

// Remembers the key and the entries it last observed.
class RestaurantAlertBatch {
 public:
  // Stores the key and the entries; true only when the key is the one stored before and an entry is new
  // to the entries stored with it (so the first list of a key never alerts).
  bool observe(const std::string& key, const std::vector<std::string>& entries);

 private:
  std::optional<std::string> key_;
  std::set<std::string> entries_;
};

// The stored choice of a channel's sound.
struct RestaurantSoundPreference {
  std::string sound = "default";  // "default" (the chime) or "<mime type>;<Base64 of the audio>"
  bool muted = false;

  // "muted", "muted|<sound>", "<sound>", or nothing stored.
  static RestaurantSoundPreference parse(const std::optional<std::string>& text);
  // "muted|<sound>" when muted, else the sound.
  std::string encode() const;
  bool operator==(const RestaurantSoundPreference&) const = default;
};

// The sound files of this device, one per business and channel, in "restaurant_alert_sounds" of the
// application-support directory. Keys are "<business id>-<channel>"; any other key fails with
// std::invalid_argument "Invalid restaurant sound key.". Blocking: run on a worker.
struct RestaurantSoundStore {
  // The folder the sound folder lies in: the application-support directory unless a test sets another
  // (an empty function goes back to it).
  static void setBaseFolder(std::function<std::string()> folder);
  static std::string keyOf(std::int64_t businessId, RestaurantAlertChannel channel);
  // The file's text; none when there is no file.
  static std::optional<std::string> read(const std::string& key);
  // Replaces the file whole (a reader sees the old text or the new one).
  static void write(const std::string& key, const std::string& text);
};

// The audio a sound text plays: a valid stored sound (audio/wav or audio/mpeg, 1 to 524,288 bytes), else
// the channel's chime.
struct RestaurantSoundSource {
  std::string bytes;
  std::string mimeType;
};
RestaurantSoundSource restaurantSoundSource(std::string_view sound, RestaurantAlertChannel channel);

// The decoded audio of each storage key, decoded once and served again while the key's stored text stays
// the same; another text (or a write of the key) decodes afresh. Safe from any thread.
class RestaurantSoundCache {
 public:
  static RestaurantSoundCache& instance();
  std::shared_ptr<const RestaurantSoundSource> source(const std::string& key, std::string_view sound, RestaurantAlertChannel channel);
  void drop(const std::string& key);
  void clear();

 private:
  struct Entry {
    std::string sound;
    RestaurantAlertChannel channel;
    std::shared_ptr<const RestaurantSoundSource> source;
  };
  std::mutex lock_;
  std::map<std::string, Entry> entries_;
};
// The channel's half-second chime as a 16 kHz mono 16-bit WAV file: 660 Hz, then 880 Hz (front) or 520 Hz
// (kitchen), each quarter fading out.
std::string restaurantChime(RestaurantAlertChannel channel);
// The 44-byte PCM WAV header (1 channel, 16,000 samples a second, 16 bits) and the samples.
std::string wavOfPcm16(std::string_view samples);

// Plays the channel's alert for the business unless it is muted (a preview plays anyway); any failure plays
// the desktop's alert sound. Completes when the sound has started; never fails.
async::Task<void> playRestaurantAlert(std::int64_t businessId, RestaurantAlertChannel channel, bool preview = false);

// The "Alert sounds" icon button: opens the sound settings of its business and channel.
struct RestaurantSoundButton {
  ui::Key key = {};
  std::int64_t businessId = 0;
  RestaurantAlertChannel channel = RestaurantAlertChannel::front;
  ui::Node build(ui::BuildContext& context) const;
};
