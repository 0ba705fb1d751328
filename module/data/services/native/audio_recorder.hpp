#pragma once
// One microphone recorder of the recording service, known to it by `recorderId`. A recording goes to a
// WAV file, or arrives as chunks of signed 16-bit little-endian PCM while it runs.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "async/task.hpp"

struct RecordFormat {
  int sampleRate = 16000;
  int numChannels = 1;
  // The recording ends by itself once this much audio is in (counted in samples, not on a clock).
  std::optional<std::chrono::milliseconds> maxDuration = {};
};

// The answer to "may this program record?": the desktop asks nobody, so it is yes wherever there is a
// microphone; otherwise no, with the reason.
struct MicrophoneAccess {
  bool granted = false;
  std::string message;
};

class AudioRecorder {
 public:
  static constexpr const char* kChannel = "tavrin/audio_recorder";
  // The service calls back here: "data" {recorderId, bytes}, "error" {recorderId, message} and "limit"
  // {recorderId}, when the recording ended itself at its `maxDuration`.
  static constexpr const char* kEventChannel = "tavrin/audio_recorder/events";

  using OnData = std::function<void(const std::string& chunk)>;
  using OnError = std::function<void(const std::string& message)>;
  using OnLimit = std::function<void()>;

  explicit AudioRecorder(std::string recorderId);
  ~AudioRecorder();
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;

  const std::string& recorderId() const { return recorderId_; }

  async::Task<void> create();
  async::Task<MicrophoneAccess> hasPermission();
  // Starts a streamed recording; the callbacks run on the loop until the recording stops. `onLimit` runs
  // once every chunk up to the format's `maxDuration` has been delivered; `stop` then still answers.
  async::Task<void> startStream(RecordFormat format, OnData onData, OnError onError, OnLimit onLimit = {});
  async::Task<void> startToFile(std::string path, RecordFormat format);
  // Ends the recording once everything recorded is delivered; the file's path for a file recording.
  async::Task<std::optional<std::string>> stop();
  // Ends the recording and deletes its file.
  async::Task<void> cancel();
  async::Task<bool> isRecording();
  async::Task<void> dispose();

 private:
  std::string recorderId_;
};
