#include "screens/verticals/restaurant/shared/restaurant_alerts.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <numbers>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "async/worker.hpp"
#include "core/utils/durable_file.hpp"
#include "data/database/app_database_connection.hpp"
#include "data/services/native/audio_player.hpp"
#include "data/services/native/native_bytes.hpp"
#include "data/services/storage_service.hpp"
#include "ui/overlay.hpp"
#include "ui/view.hpp"

namespace {

constexpr std::size_t kMaxSoundBytes = 524288;
constexpr const char* kSoundFolder = "restaurant_alert_sounds";

std::shared_ptr<async::Worker> soundFiles() {
  static const auto worker = std::make_shared<async::Worker>("restaurant sounds");
  return worker;
}

std::mutex& baseFolderLock() {
  static std::mutex lock;
  return lock;
}
std::function<std::string()>& baseFolder() {
  static std::function<std::string()> folder;
  return folder;
}

std::filesystem::path soundFile(const std::string& key) {
  static const std::regex pattern("^[0-9]+-(kitchen|front)$");
  if (!std::regex_match(key, pattern)) throw std::invalid_argument("Invalid restaurant sound key.");
  std::string base;
  {
    std::lock_guard lock(baseFolderLock());
    base = baseFolder() ? baseFolder()() : applicationSupportPath();
  }
  return std::filesystem::path(base) / kSoundFolder / (key + ".txt");
}

void putLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The stored text of a business's channel: its sound file, else the older preferences entry.
async::Task<std::optional<std::string>> storedSound(std::int64_t businessId, RestaurantAlertChannel channel) {
  const std::string key = RestaurantSoundStore::keyOf(businessId, channel);
  const auto worker = soundFiles();
  struct Read {
    bool failed = false;
    std::optional<std::string> text;
  };
  auto job = [key] {
    try {
      return Read{.text = RestaurantSoundStore::read(key)};
    } catch (...) {
      return Read{.failed = true, .text = std::nullopt};
    }
  };
  const Read read = co_await worker->run(std::move(job));
  if (read.failed) co_return std::nullopt;
  if (read.text) co_return read.text;
  co_return StorageService::getString("restaurant-alert:" + std::to_string(businessId) + ":" +
                                      restaurantAlertChannelName(channel));
}

}  // namespace

const char* restaurantAlertChannelName(RestaurantAlertChannel channel) {
  return channel == RestaurantAlertChannel::kitchen ? "kitchen" : "front";
}

bool RestaurantAlertBatch::observe(const std::string& key, const std::vector<std::string>& entries) {
  std::set<std::string> next(entries.begin(), entries.end());
  bool fresh = false;
  if (key_ && *key_ == key) {
    for (const auto& entry : next) fresh = fresh || !entries_.contains(entry);
  }
  key_ = key;
  entries_ = std::move(next);
  return fresh;
}

RestaurantSoundPreference RestaurantSoundPreference::parse(const std::optional<std::string>& text) {
  if (!text) return {};
  if (*text == "muted") return {.sound = "default", .muted = true};
  if (text->rfind("muted|", 0) == 0) return {.sound = text->substr(6), .muted = true};
  return {.sound = *text, .muted = false};
}

std::string RestaurantSoundPreference::encode() const { return muted ? "muted|" + sound : sound; }

void RestaurantSoundStore::setBaseFolder(std::function<std::string()> folder) {
  std::lock_guard lock(baseFolderLock());
  baseFolder() = std::move(folder);
}

std::string RestaurantSoundStore::keyOf(std::int64_t businessId, RestaurantAlertChannel channel) {
  return std::to_string(businessId) + "-" + restaurantAlertChannelName(channel);
}

std::optional<std::string> RestaurantSoundStore::read(const std::string& key) {
  const auto file = soundFile(key);
  std::error_code error;
  if (!std::filesystem::exists(file, error)) {
    if (error) throw std::runtime_error("The sound file cannot be looked at.");
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("The sound file cannot be read.");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void RestaurantSoundStore::write(const std::string& key, const std::string& text) {
  const auto file = soundFile(key);
  makeDataFolder(file.parent_path().string());
  writeFileDurably(file, text, ".saving");
}

std::string wavOfPcm16(std::string_view samples) {
  std::string out = "RIFF";
  const auto size = static_cast<std::uint32_t>(samples.size());
  putLe(out, size + 36, 4);
  out += "WAVEfmt ";
  putLe(out, 16, 4);
  putLe(out, 1, 2);       // PCM
  putLe(out, 1, 2);       // one channel
  putLe(out, 16000, 4);   // samples a second
  putLe(out, 32000, 4);   // bytes a second
  putLe(out, 2, 2);       // block size
  putLe(out, 16, 2);      // bits a sample
  out += "data";
  putLe(out, size, 4);
  out.append(samples);
  return out;
}

std::string restaurantChime(RestaurantAlertChannel channel) {
  constexpr int kSamples = 8000;
  std::string samples;
  samples.reserve(kSamples * 2);
  const double second = channel == RestaurantAlertChannel::front ? 880.0 : 520.0;
  for (int i = 0; i < kSamples; ++i) {
    const double t = i / 16000.0;
    const double tone = t < 0.25 ? 660.0 : second;
    const double level = 1.0 - 4.0 * std::fmod(t, 0.25);
    const auto value = static_cast<std::int16_t>(std::round(std::sin(2 * std::numbers::pi * tone * t) * level * 8000));
    putLe(samples, static_cast<std::uint16_t>(value), 2);
  }
  return wavOfPcm16(samples);
}

RestaurantSoundSource restaurantSoundSource(std::string_view sound, RestaurantAlertChannel channel) {
  const auto split = sound.find(';');
  if (split != std::string_view::npos && sound.find(';', split + 1) == std::string_view::npos) {
    const std::string mime(sound.substr(0, split));
    if (mime == "audio/wav" || mime == "audio/mpeg") {
      try {
        std::string bytes = decodeNativeBytes(sound.substr(split + 1));
        if (!bytes.empty() && bytes.size() <= kMaxSoundBytes) return {.bytes = std::move(bytes), .mimeType = mime};
      } catch (const std::invalid_argument&) {
      }
    }
  }
  return {.bytes = restaurantChime(channel), .mimeType = "audio/wav"};
}

async::Task<void> playRestaurantAlert(std::int64_t businessId, RestaurantAlertChannel channel, bool preview) {
  std::optional<RestaurantSoundSource> source;
  try {
    const auto stored = co_await storedSound(businessId, channel);
    const auto preference = RestaurantSoundPreference::parse(stored);
    if (preference.muted && !preview) co_return;
    source = restaurantSoundSource(preference.sound, channel);
  } catch (...) {
  }
  // A sound that could not be read or played: the desktop's alert sound.
  if (source) {
    co_await AudioPlayer::playOrAlert(std::move(source->bytes), std::move(source->mimeType));
  } else {
    co_await AudioPlayer::playAlertSound();
  }
}

// ---- the sound settings ----

namespace {

using namespace ui;

struct SoundSettingsProps {
  std::int64_t businessId = 0;
  RestaurantAlertChannel channel = RestaurantAlertChannel::front;
};

// The channel's choice on this device: mute it, hear it, or go back to the chime.
class SoundSettings final : public StatefulViewOf<SoundSettingsProps> {
 public:
  void initState() override { spawnFor(*this, load(), "reading the alert sound"); }

  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    const bool ready = shown_.has_value() && !busy_;
    const bool on = shown_ && !shown_->muted;
    Nodes rows{
        Text{.text = props().channel == RestaurantAlertChannel::kitchen
                         ? "Play when a new ticket reaches this kitchen display."
                         : "Play when the kitchen marks food ready or a prep reminder is due.",
             .style = {.color = theme.colors.onSurfaceVariant}},
        Row{.gap = 12, .children = {Icon{.name = on ? "volume_up" : "volume_off"},
                                    Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                             .children = {Text{.text = "Enable alert sounds", .style = {.weight = 600}},
                                                                          Text{.text = !shown_ ? "Loading…" : on ? "On" : "Muted",
                                                                               .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                    Switch{.key = "alert-sound-enabled", .value = on,
                                           .onChanged = [this](bool value) { run(save(!value, std::nullopt)); }, .enabled = ready}}},
        Button{.key = "alert-sound-preview", .label = "Preview sound", .icon = "play_arrow", .variant = ButtonVariant::outlined,
               .onPressed = [this] { run(preview()); }, .enabled = !busy_},
        Button{.key = "alert-sound-default", .label = "Use default chime", .icon = "notifications", .variant = ButtonVariant::text,
               .onPressed = [this] { run(save(std::nullopt, "default")); }, .enabled = !busy_},
    };
    if (!status_.empty()) rows.push_back(Text{.text = status_, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
    return AlertDialog{.icon = "volume_up",
                       .title = "Alert sounds",
                       .content = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .mainAxisSize = MainAxisSize::min, .children = std::move(rows)},
                       .actions = {Builder{.builder = [this](BuildContext& c) -> Node {
                         return Button{.key = "alert-sound-done", .label = "Done", .onPressed = [&c] { closePopup(c); },
                                       .enabled = !busy_};
                       }}}};
  }

 private:
  std::string key() const { return RestaurantSoundStore::keyOf(props().businessId, props().channel); }

  void run(async::Task<void> action) {
    if (busy_) return;
    setState([&] { busy_ = true; });
    spawnFor(*this, guarded(std::move(action)), "changing the alert sound");
  }

  async::Task<void> guarded(async::Task<void> action) {
    const auto alive = lifetime();
    std::string failure;
    try {
      co_await std::move(action);
    } catch (const std::exception& error) {
      failure = error.what();
    }
    if (!alive) co_return;
    setState([&] {
      busy_ = false;
      if (!failure.empty()) status_ = failure;
    });
  }

  async::Task<void> load() {
    const auto alive = lifetime();
    const auto stored = co_await storedSound(props().businessId, props().channel);
    if (!alive || saved_) co_return;
    setState([&] { shown_ = RestaurantSoundPreference::parse(stored); });
  }

  async::Task<void> save(std::optional<bool> muted, std::optional<std::string> sound) {
    const auto alive = lifetime();
    RestaurantSoundPreference next = shown_.value_or(RestaurantSoundPreference{});
    if (muted) next.muted = *muted;
    if (sound) next.sound = *sound;
    const std::string key = this->key();
    const std::string text = next.encode();
    const auto worker = soundFiles();
    auto job = [key, text] { RestaurantSoundStore::write(key, text); };
    co_await worker->run(std::move(job));
    if (!alive) co_return;
    saved_ = true;
    setState([&] {
      shown_ = next;
      status_ = "Saved on this device.";
    });
  }

  async::Task<void> preview() { co_await playRestaurantAlert(props().businessId, props().channel, true); }

  std::optional<RestaurantSoundPreference> shown_;
  bool busy_ = false;
  bool saved_ = false;
  std::string status_;
};

}  // namespace

ui::Node RestaurantSoundButton::build(ui::BuildContext&) const {
  const SoundSettingsProps settings{.businessId = businessId, .channel = channel};
  return ui::Builder{.builder = [settings](ui::BuildContext& context) -> ui::Node {
    return ui::IconButton{.key = "restaurant-sound-button", .icon = "volume_up", .onPressed = [settings, &context] {
                            ui::ResponsiveDialogOptions options{.barrierDismissible = false, .desktopMaxWidth = 460};
                            ui::OverlayBuilder dialog = [settings](ui::BuildContext&) -> ui::Node {
                              return ui::view<SoundSettings>(settings);
                            };
                            async::spawn(ui::openResponsiveDialog(context, std::move(options), std::move(dialog)),
                                         "opening the alert sounds");
                          },
                          .tooltip = "Alert sounds"};
  }};
}
