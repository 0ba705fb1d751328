/*
 * Keeps an alert sound for each business and channel, plays it, and offers the dialog that changes
 * it. The choice is one text, the sound with an optional mute mark, kept in a file that is read
 * and written on a worker. For playing, the text is parsed, turned into audio bytes through a
 * cache and handed to the audio player; a sound that cannot be decoded becomes a built-in chime.
 * The dialog runs one action at a time and saves through the same store, which drops the cached
 * sound. `RestaurantAlertBatch` stands apart: it tells whether a list has gained entries.
 */
#include "screens/verticals/restaurant/shared/restaurant_alerts.hpp"

#include <cctype>
#include <chrono>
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

#include "async/loop.hpp"
#include "async/worker.hpp"
#include "core/utils/durable_file.hpp"
#include "data/services/failure_text.hpp"
#include "embedding/channel_registry.hpp"
#include "data/database/app_database_connection.hpp"
#include "data/services/native/audio_player.hpp"
#include "data/services/native/audio_recorder.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "data/services/native/native_bytes.hpp"
#include "data/services/storage_service.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "ui/overlay.hpp"
#include "ui/view.hpp"

namespace {

// 512 * 1024 bytes, the "512 KB" the dialog speaks of. It is held against a picked file's size and
// again against the decoded bytes before they are played.
constexpr std::size_t kMaxSoundBytes = 524288;
constexpr const char* kSoundFolder = "restaurant_alert_sounds";

// Made at the first use and shared by playing and the dialog, so the file work stays off the loop
// that draws the screen.
std::shared_ptr<async::Worker> soundFiles() {
  static const auto worker = std::make_shared<async::Worker>("restaurant sounds");
  return worker;
}

std::mutex& baseFolderLock() {
  static std::mutex lock;
  return lock;
}
// Call it with `baseFolderLock()` held, as both users below do. An empty function means the
// application's support folder.
std::function<std::string()>& baseFolder() {
  static std::function<std::string()> folder;
  return folder;
}

// The key becomes a file name, so it has to be digits, a dash and a channel name: "12-kitchen"
// gives restaurant_alert_sounds/12-kitchen.txt under the base folder. A negative business id does
// not match and throws.
std::filesystem::path soundFile(const std::string& key) {
  static const std::regex pattern("^[0-9]+-(kitchen|front)$");
  if (!std::regex_match(key, pattern)) throw std::invalid_argument("Invalid restaurant sound key.");
  std::string base;
  {
    // The folder function runs with the lock held, so it must not call `setBaseFolder`: the mutex
    // is not recursive and would wait for itself.
    std::lock_guard lock(baseFolderLock());
    base = baseFolder() ? baseFolder()() : applicationSupportPath();
  }
  return std::filesystem::path(base) / kSoundFolder / (key + ".txt");
}

// Writes the lowest byte first whatever the machine's own order: 16000 is 0x3E80 and comes out in
// four bytes as 80 3E 00 00.
void putLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The stored text of a business's channel: its sound file, else the older preferences entry.
async::Task<std::optional<std::string>> storedSound(std::int64_t businessId, RestaurantAlertChannel channel) {
  const std::string key = RestaurantSoundStore::keyOf(businessId, channel);
  const auto worker = soundFiles();
  // Carries a failed read back as a value, so the caller can tell it from a file that does not
  // exist.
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
  // A failed read does not go on to the preferences: the older entry could bring back a choice
  // that was replaced since. The caller gets none, which parses as the default sound, not muted.
  if (read.failed) co_return std::nullopt;
  if (read.text) co_return read.text;
  // Reached when there is no file yet. The entry's name looks like "restaurant-alert:12:kitchen".
  co_return StorageService::getString("restaurant-alert:" + std::to_string(businessId) + ":" +
                                      restaurantAlertChannelName(channel));
}

}  // namespace

// These names are part of the file names and preference entries, and `soundFile` accepts just
// these two. Changing one would cut off the sounds already stored.
const char* restaurantAlertChannelName(RestaurantAlertChannel channel) {
  return channel == RestaurantAlertChannel::kitchen ? "kitchen" : "front";
}

// True when the list under the same key holds an entry the last call did not. After {a} comes {a,
// b}: true; then {b}: false; then {a, b}: true again, since a had left in between.
bool RestaurantAlertBatch::observe(const std::string& key, const std::vector<std::string>& entries) {
  std::set<std::string> next(entries.begin(), entries.end());
  bool fresh = false;
  // The first call and a change of key only set the starting point; otherwise opening a list would
  // ring for entries that were there before.
  if (key_ && *key_ == key) {
    for (const auto& entry : next) fresh = fresh || !entries_.contains(entry);
  }
  key_ = key;
  entries_ = std::move(next);
  return fresh;
}

// Reads three forms: "muted" alone, "muted|" followed by a sound, and a bare sound. No text gives
// the defaults.
RestaurantSoundPreference RestaurantSoundPreference::parse(const std::optional<std::string>& text) {
  if (!text) return {};
  if (*text == "muted") return {.sound = "default", .muted = true};
  // `rfind` from position 0 tests the start of the text only. The 6 is the length of "muted|", so
  // "muted|default" gives the sound "default".
  if (text->rfind("muted|", 0) == 0) return {.sound = text->substr(6), .muted = true};
  return {.sound = *text, .muted = false};
}

// The sound stays in the text while muted, so switching alerts on again brings back the chosen
// one.
std::string RestaurantSoundPreference::encode() const { return muted ? "muted|" + sound : sound; }

// Holds for lookups from now on; files in the former folder are not moved. The function is called
// from the sound worker too, so it must be fit to run on that thread.
void RestaurantSoundStore::setBaseFolder(std::function<std::string()> folder) {
  std::lock_guard lock(baseFolderLock());
  baseFolder() = std::move(folder);
}

std::string RestaurantSoundStore::keyOf(std::int64_t businessId, RestaurantAlertChannel channel) {
  return std::to_string(businessId) + "-" + restaurantAlertChannelName(channel);
}

// None means that no file was written yet, while trouble with the disk throws. `storedSound`
// relies on the difference.
std::optional<std::string> RestaurantSoundStore::read(const std::string& key) {
  const auto file = soundFile(key);
  std::error_code error;
  // This overload returns false both for a missing file and for a check that failed; `error` is
  // set only in the second case.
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

// Works on the disk in the calling thread, so the dialog runs it on the sound worker. The folder
// has to be made before the file can be written in it.
void RestaurantSoundStore::write(const std::string& key, const std::string& text) {
  const auto file = soundFile(key);
  makeDataFolder(file.parent_path().string());
  writeFileDurably(file, text, ".saving");
  // Comes after the write, so a failed write leaves the cached sound alone. The cache compares the
  // text as well; this mainly frees the bytes of the old sound.
  RestaurantSoundCache::instance().drop(key);
}

// Puts a 44-byte header before raw samples. They must already be 16-bit, little-endian, one
// channel at 16000 a second: the header says so without looking at them.
std::string wavOfPcm16(std::string_view samples) {
  std::string out = "RIFF";
  const auto size = static_cast<std::uint32_t>(samples.size());
  // The size that follows "RIFF" leaves out that tag and itself, so it is 44 - 8 = 36 more than
  // the samples. The chime's 16000 bytes give 16036 in a file of 16044.
  putLe(out, size + 36, 4);
  out += "WAVEfmt ";
  // Length of the format fields that follow: 2 + 2 + 4 + 4 + 2 + 2 bytes.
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

// Half a second in two notes of a quarter second: first 660 Hz, then up to 880 for the front or
// down to 520 for the kitchen, so the two can be told apart by ear.
std::string restaurantChime(RestaurantAlertChannel channel) {
  constexpr int kSamples = 8000;
  std::string samples;
  samples.reserve(kSamples * 2);
  const double second = channel == RestaurantAlertChannel::front ? 880.0 : 520.0;
  for (int i = 0; i < kSamples; ++i) {
    const double t = i / 16000.0;
    const double tone = t < 0.25 ? 660.0 : second;
    // Falls from 1 to 0 within each note and starts again at 1: 0.5 at t = 0.125, 1 at t = 0.25.
    // The second note sets in without a click, as 880 and 520 Hz both complete whole cycles in a
    // quarter second and the sine is at zero there.
    const double level = 1.0 - 4.0 * std::fmod(t, 0.25);
    // The peak of 8000 is about a quarter of what 16 bits can hold, so rounding cannot overflow.
    const auto value = static_cast<std::int16_t>(std::round(std::sin(2 * std::numbers::pi * tone * t) * level * 8000));
    // Going through the unsigned type keeps the bit pattern of a negative sample: -2 becomes FE
    // FF.
    putLe(samples, static_cast<std::uint16_t>(value), 2);
  }
  return wavOfPcm16(samples);
}

// Expects a type, one ";" and the encoded bytes. What does not fit, such as "default", which has
// no ";", ends in the channel's chime.
RestaurantSoundSource restaurantSoundSource(std::string_view sound, RestaurantAlertChannel channel) {
  const auto split = sound.find(';');
  if (split != std::string_view::npos && sound.find(';', split + 1) == std::string_view::npos) {
    const std::string mime(sound.substr(0, split));
    if (mime == "audio/wav" || mime == "audio/mpeg") {
      try {
        std::string bytes = decodeNativeBytes(sound.substr(split + 1));
        // Empty or oversized bytes are not an error; they fall through to the chime below, like
        // text that cannot be decoded.
        if (!bytes.empty() && bytes.size() <= kMaxSoundBytes) return {.bytes = std::move(bytes), .mimeType = mime};
      } catch (const std::invalid_argument&) {
      }
    }
  }
  return {.bytes = restaurantChime(channel), .mimeType = "audio/wav"};
}

RestaurantSoundCache& RestaurantSoundCache::instance() {
  static RestaurantSoundCache cache;
  return cache;
}

// The result is shared and constant: a caller can go on using it after `drop` or `clear` has
// removed the entry.
std::shared_ptr<const RestaurantSoundSource> RestaurantSoundCache::source(const std::string& key, std::string_view sound,
                                                                          RestaurantAlertChannel channel) {
  {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(key);
    // The text and the channel have to match as well as the key, so a changed sound is decoded
    // anew even when nobody dropped the old entry.
    if (found != entries_.end() && found->second.channel == channel && found->second.sound == sound) return found->second.source;
  }
  // Decoded outside the lock: a large file must not hold up another key.
  auto decoded = std::make_shared<const RestaurantSoundSource>(restaurantSoundSource(sound, channel));
  std::lock_guard guard(lock_);
  // Two callers may have decoded the same key at once. The later one replaces the entry, and both
  // hold a usable source.
  entries_[key] = Entry{.sound = std::string(sound), .channel = channel, .source = decoded};
  return decoded;
}

void RestaurantSoundCache::drop(const std::string& key) {
  std::lock_guard guard(lock_);
  entries_.erase(key);
}

void RestaurantSoundCache::clear() {
  std::lock_guard guard(lock_);
  entries_.clear();
}

// `preview` plays the sound even when the channel is muted, so it can be heard before alerts are
// switched on.
async::Task<void> playRestaurantAlert(std::int64_t businessId, RestaurantAlertChannel channel, bool preview) {
  std::optional<RestaurantSoundSource> source;
  try {
    const auto stored = co_await storedSound(businessId, channel);
    const auto preference = RestaurantSoundPreference::parse(stored);
    if (preference.muted && !preview) co_return;
    // Takes a copy out of the cache, because the bytes are moved into the player below and the
    // cached ones must stay whole.
    source = *RestaurantSoundCache::instance().source(RestaurantSoundStore::keyOf(businessId, channel), preference.sound, channel);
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

constexpr std::size_t kMaxRecordedSamples = 524244;  // with the 44-byte header, within kMaxSoundBytes
// At 32000 bytes a second this makes about 256000 bytes, so the time runs out well before the size
// limit above is reached.
constexpr auto kMaxRecording = std::chrono::seconds(8);
constexpr const char* kRecordingUnavailable =
    "Recording is unavailable in this installation. You can still choose an audio file or use the default chime.";

// A failure the dialog raises itself: its message is shown as it stands.
class SoundSettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SoundSettingsProps {
  std::int64_t businessId = 0;
  RestaurantAlertChannel channel = RestaurantAlertChannel::front;
};

// The picked file's bytes; empty when it is empty, none when it is over the limit (not read then).
std::optional<std::string> readSoundFile(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) throw std::runtime_error("The file cannot be read.");
  if (size > kMaxSoundBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("The file cannot be read.");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The time keeps ids of different runs apart, the counter those of two dialogs made in the same
// microsecond. The counter has no lock and is meant for the thread that builds the dialogs.
std::string soundRecorderId() {
  static std::uint64_t dialogs = 0;
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  return "tavrin-alert-" + std::to_string(micros) + "-" + std::to_string(++dialogs);
}

// A settings row: an icon, a title with a subtitle, and what it does when tapped.
Node soundRow(const Theme& theme, Key key, std::string icon, std::string title, std::string subtitle, bool enabled,
              std::function<void()> onTap) {
  const Color muted = theme.colors.onSurfaceVariant;
  Nodes lines{Text{.text = title, .style = {.weight = 600, .color = enabled ? theme.colors.onSurface : muted}}};
  if (!subtitle.empty()) lines.push_back(Text{.text = std::move(subtitle), .style = {.size = 12, .color = muted}});
  return Tappable{.key = std::move(key), .onTap = std::move(onTap), .label = title, .enabled = enabled,
                  .child = Box{.padding = EdgeInsets::symmetric(4, 10),
                               .child = Row{.gap = 12,
                                            .children = {Icon{.name = std::move(icon), .color = enabled ? theme.colors.primary : muted},
                                                         Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                                  .children = std::move(lines)}}}}}};
}

// A channel's choice on this device: mute it, choose a file, record a sound, hear it, or go back to the
// chime. Each action runs alone; a failure shows on the status line and changes nothing.
class SoundSettings final : public StatefulViewOf<SoundSettingsProps> {
 public:
  void initState() override {
    // Made once per dialog; a recorder that replaces a failed one gets the same id.
    recorderId_ = soundRecorderId();
    spawnFor(*this, load(), "reading the alert sound");
  }

  // The timer and the stream callbacks are cut off first, as they use this object, which is about
  // to go.
  void dispose() override {
    stopTimer_ = {};
    *listening_ = false;
    // A recorder whose `create` is still running is not closed here; `startRecording` does that
    // when it finds the dialog gone. The task is spawned free of this view because it has to
    // outlive it.
    if (recorder_ && recorderCreated_) async::spawn(disposeRecorder(std::move(recorder_)), "closing the alert recorder");
  }

  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    // While recording, the other choices are disabled and just the recording row and Done can be
    // pressed.
    const bool idle = !busy_ && !recording_;
    // Before the choice is loaded the switch shows off and cannot be moved, so it does not pass
    // for a stored mute.
    const bool on = shown_ && !shown_->muted;
    Nodes rows{
        Text{.text = props().channel == RestaurantAlertChannel::kitchen
                         ? "Play when a new ticket reaches this kitchen display."
                         : "Play when the kitchen marks food ready or a prep reminder is due.",
             .style = {.color = theme.colors.onSurfaceVariant}},
        Row{.gap = 12, .children = {Icon{.name = on || !shown_ ? "volume_up" : "volume_off"},
                                    Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                             .children = {Text{.text = "Enable alert sounds", .style = {.weight = 600}},
                                                                          Text{.text = !shown_ ? "Loading…" : on ? "On" : "Muted",
                                                                               .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                    Switch{.key = "alert-sound-enabled", .value = on,
                                           .onChanged = [this](bool value) { run([this, value] { return save(!value, std::nullopt); }); },
                                           .enabled = idle && shown_.has_value()}}},
        soundRow(theme, "alert-sound-file", "folder_open", "Choose audio file", "WAV or MP3, up to 512 KB", idle,
                 [this] { run([this] { return chooseFile(); }); }),
        soundRow(theme, "alert-sound-record", recording_ ? "stop" : "mic", recording_ ? "Stop and save" : "Record a sound",
                 "Up to 8 seconds", !busy_, [this] { run([this] { return record(); }); }),
        soundRow(theme, "alert-sound-preview", "play_arrow", "Preview sound", "", idle, [this] { run([this] { return preview(); }); }),
        soundRow(theme, "alert-sound-default", "notifications", "Use default chime", "", idle,
                 [this] { run([this] { return save(std::nullopt, "default"); }); }),
    };
    if (status_) {
      rows.push_back(Text{.key = "alert-sound-status", .text = *status_, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
    }
    Node dialog = AlertDialog{.icon = "volume_up",
                       .title = "Alert sounds",
                       .content = Scroll{.child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                         .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}},
                       .actions = {Builder{.builder = [this](BuildContext& c) -> Node {
                         return Button{.key = "alert-sound-done", .label = "Done", .onPressed = [&c] { closePopup(c); },
                                       .enabled = !busy_};
                       }}}};
    return escapeCancels(std::move(dialog), busy_, [this] { closePopup(this->context()); });
  }

 private:
  std::string key() const { return RestaurantSoundStore::keyOf(props().businessId, props().channel); }

  // The action is made only when nothing runs: a task starts when it is made.
  void run(std::function<async::Task<void>()> action) {
    // The disabled rows are not enough: the recording timer comes through here as well, and an
    // action that arrives during another one is dropped.
    if (busy_) return;
    setState([&] { busy_ = true; });
    spawnFor(*this, guarded(action()), "changing the alert sound");
  }

  // Waits for a task that has already started and turns its failure into the status line. `busy_`
  // is cleared on success and failure alike; otherwise the rows would stay disabled.
  async::Task<void> guarded(async::Task<void> action) {
    const auto alive = lifetime();
    std::optional<std::string> failure;
    try {
      co_await std::move(action);
    } catch (const engine::MissingPlugin&) {
      // Thrown where no recorder is installed. Its handler stands before the general one so that
      // the user reads what still works.
      failure = kRecordingUnavailable;
    } catch (const std::exception& error) {
      failure = failureText(error);
    }
    if (!alive) co_return;
    setState([&] {
      busy_ = false;
      // Without a failure the line is left alone, so what the action itself said, such as "Saved
      // on this device.", stays.
      if (failure) status_ = *failure;
    });
  }

  async::Task<void> load() {
    const auto alive = lifetime();
    const auto stored = co_await storedSound(props().businessId, props().channel);
    // A save may finish before this first read does; the older text must not replace what was just
    // saved.
    if (!alive || saved_) co_return;
    setState([&] { shown_ = RestaurantSoundPreference::parse(stored); });
  }

  // None for an argument means "leave as it is": the switch passes only the mute, a new sound only
  // the sound. Choosing a file while muted therefore stays muted.
  async::Task<void> save(std::optional<bool> muted, std::optional<std::string> sound) {
    const auto alive = lifetime();
    RestaurantSoundPreference next;
    if (shown_) {
      next = *shown_;
    } else {
      // A file can be chosen before the first load has ended. Reading the stored choice here keeps
      // its mute from being lost.
      const auto stored = co_await storedSound(props().businessId, props().channel);
      if (!alive) co_return;
      next = RestaurantSoundPreference::parse(stored);
    }
    if (muted) next.muted = *muted;
    if (sound) next.sound = *sound;
    const std::string key = this->key();
    const std::string text = next.encode();
    const auto worker = soundFiles();
    // The job has its own copies of the key and text, so it needs nothing from the dialog while it
    // runs.
    auto job = [key, text] { RestaurantSoundStore::write(key, text); };
    co_await worker->run(std::move(job));
    if (!alive) co_return;
    // Set, like the display below, only after the write went through: a failed one leaves the
    // former choice on show.
    saved_ = true;
    setState([&] {
      shown_ = next;
      status_ = "Saved on this device.";
    });
  }

  async::Task<void> chooseFile() {
    const auto alive = lifetime();
    OpenFileOptions options{.typeGroups = {FileTypeGroup{.label = "Audio", .extensions = {"wav", "mp3"}}}};
    const std::optional<std::string> picked = co_await FileDialogs::openFile(std::move(options));
    // Closing the file dialog without a choice ends quietly, with no message and no change.
    if (!picked || !alive) co_return;
    const std::string path = *picked;
    const auto worker = soundFiles();
    auto job = [path] { return readSoundFile(path); };
    const std::optional<std::string> bytes = co_await worker->run(std::move(job));
    if (!alive) co_return;
    // None stands for a file over the limit; an empty file gets the same message.
    if (!bytes || bytes->empty()) throw SoundSettingsError("Choose a WAV or MP3 file up to 512 KB.");
    std::string extension = std::filesystem::path(path).extension().string();
    // `tolower` is undefined for negative values, which a plain char can hold for letters outside
    // ASCII.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The type follows the extension, not the content: "Bell.MP3" becomes audio/mpeg, and other
    // endings count as WAV.
    const std::string mime = extension == ".mp3" ? "audio/mpeg" : "audio/wav";
    co_await save(std::nullopt, mime + ";" + encodeNativeBytes(*bytes));
  }

  // The same row starts and stops. The timer uses this too, so a recording that reaches its time
  // is saved and not thrown away.
  async::Task<void> record() {
    if (recording_) {
      co_await stopAndSave();
    } else {
      co_await startRecording();
    }
  }

  async::Task<void> startRecording() {
    const auto alive = lifetime();
    if (!recorderCreated_) {
      if (!recorder_) recorder_ = std::make_shared<AudioRecorder>(recorderId_);
      // A reference of its own, because `dispose` may move `recorder_` away during the wait.
      const std::shared_ptr<AudioRecorder> made = recorder_;
      co_await made->create();
      if (!alive) {
        co_await disposeRecorder(made);
        co_return;
      }
      // Set after `create` succeeded, so a failed one is tried again at the next press, while a
      // working recorder is used for later recordings.
      recorderCreated_ = true;
    }
    const std::shared_ptr<AudioRecorder> recorder = recorder_;
    const MicrophoneAccess access = co_await recorder->hasPermission();
    if (!alive) co_return;
    if (!access.granted) throw SoundSettingsError("Microphone permission is required to record a sound.");
    buffer_.clear();
    *listening_ = false;
    // A new flag per recording: callbacks of an earlier one hold the old flag, now false, and
    // cannot add late chunks to this buffer.
    listening_ = std::make_shared<bool>(true);
    auto onData = [this, listening = listening_](const std::string& chunk) {
      if (!*listening) return;
      // A chunk that would bring the buffer to the limit is left out whole.
      if (buffer_.size() + chunk.size() < kMaxRecordedSamples) buffer_ += chunk;
    };
    auto onError = [this, listening = listening_, alive](const std::string&) {
      if (!*listening || !alive) return;
      microphoneFailed();
    };
    // Has to agree with the rate and channel count that `wavOfPcm16` writes into the header;
    // otherwise the sound would play at the wrong speed.
    RecordFormat format{.sampleRate = 16000, .numChannels = 1};
    co_await recorder->startStream(format, std::move(onData), std::move(onError));
    if (!alive) {
      co_await disposeRecorder(recorder);
      co_return;
    }
    setState([&] {
      recording_ = true;
      status_ = "Recording. Tap Stop and save when done.";
    });
    // Goes through `run`, so a failure while stopping reaches the status line as it does after a
    // tap.
    stopTimer_ = async::Loop::current().startTimer(kMaxRecording, [this, alive] {
      if (alive) run([this] { return record(); });
    });
  }

  // Called from the stream and not through `run`, so it sets the status itself. The recorder is
  // given up for good and the next attempt makes a new one; what was recorded so far is not saved.
  void microphoneFailed() {
    stopTimer_ = {};
    *listening_ = false;
    recorderCreated_ = false;
    if (recorder_) async::spawn(disposeRecorder(std::move(recorder_)), "closing the failed recorder");
    setState([&] {
      recording_ = false;
      status_ = "The microphone stopped recording. Try again or choose an audio file.";
    });
  }

  async::Task<void> stopAndSave() {
    const auto alive = lifetime();
    // Cancelled before the wait, so the timer cannot ask for a second stop while this one runs.
    stopTimer_ = {};
    std::exception_ptr failure;
    const std::shared_ptr<AudioRecorder> recorder = recorder_;
    try {
      co_await recorder->stop();
    } catch (...) {
      // Kept for later, so that the dialog leaves its recording state first. Thrown on at once,
      // the row would go on offering "Stop and save".
      failure = std::current_exception();
    }
    if (!alive) co_return;
    *listening_ = false;
    setState([&] { recording_ = false; });
    if (failure) std::rethrow_exception(failure);
    std::string samples = std::move(buffer_);
    // A string that was moved from may hold anything, so it is emptied explicitly.
    buffer_.clear();
    if (samples.empty()) throw SoundSettingsError("No audio was recorded.");
    co_await save(std::nullopt, "audio/wav;" + encodeNativeBytes(wavOfPcm16(samples)));
  }

  // Takes the way of a real alert, so the user hears the stored sound just as it will play.
  async::Task<void> preview() { co_await playRestaurantAlert(props().businessId, props().channel, true); }

  // Static and given the recorder itself, so it can finish after the dialog is gone.
  static async::Task<void> disposeRecorder(std::shared_ptr<AudioRecorder> recorder) {
    try {
      co_await recorder->dispose();
    } catch (...) {
      // A recorder that cannot be closed (or a platform without one) is left be.
    }
  }

  // None until the stored choice was read or a save went through.
  std::optional<RestaurantSoundPreference> shown_;
  bool busy_ = false;
  bool saved_ = false;
  bool recording_ = false;
  std::optional<std::string> status_;
  std::string recorderId_;
  std::shared_ptr<AudioRecorder> recorder_;
  bool recorderCreated_ = false;
  // Raw samples without a header; that is added when they are saved.
  std::string buffer_;
  // Shared with the stream callbacks and outlives the dialog, so they can ask it before they touch
  // `this`.
  std::shared_ptr<bool> listening_ = std::make_shared<bool>(false);
  async::ScopedTimer stopTimer_;
};

}  // namespace

ui::Node RestaurantSoundButton::build(ui::BuildContext&) const {
  const SoundSettingsProps settings{.businessId = businessId, .channel = channel};
  return ui::Builder{.builder = [settings](ui::BuildContext& context) -> ui::Node {
    return ui::IconButton{.key = "restaurant-sound-button", .icon = "volume_up", .onPressed = [settings, &context] {
                            // A tap beside the dialog does not close it, so a running recording is
                            // not lost by a stray touch.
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
