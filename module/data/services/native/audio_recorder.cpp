#include "data/services/native/audio_recorder.hpp"

#include <map>

#include "data/services/native/native_bytes.hpp"
#include "embedding/channel_registry.hpp"

namespace {

using json = nlohmann::json;

const engine::MethodChannel& audioRecorderChannel() {
  static const engine::MethodChannel value{AudioRecorder::kChannel};
  return value;
}

// Routes the service's recording events to the recorder they belong to.
class RecorderEvents {
 public:
  static RecorderEvents& instance() {
    static RecorderEvents events;
    return events;
  }

  void listen(const std::string& recorderId, AudioRecorder::OnData onData, AudioRecorder::OnError onError,
              AudioRecorder::OnLimit onLimit) {
    listeners_[recorderId] = {std::move(onData), std::move(onError), std::move(onLimit)};
    // (Re-)registered each time: a reset registry (tests) forgets handlers.
    engine::ChannelRegistry::instance().registerHandler(
        AudioRecorder::kEventChannel, [](const std::string& method, const json& arguments) -> async::Task<json> {
          RecorderEvents::instance().deliver(method, arguments);
          co_return nullptr;
        });
  }

  void forget(const std::string& recorderId) { listeners_.erase(recorderId); }

 private:
  struct Listener {
    AudioRecorder::OnData onData;
    AudioRecorder::OnError onError;
    AudioRecorder::OnLimit onLimit;
  };

  void deliver(const std::string& method, const json& arguments) {
    if (!arguments.is_object() || !arguments.contains("recorderId") || !arguments["recorderId"].is_string()) return;
    auto found = listeners_.find(arguments["recorderId"].get<std::string>());
    if (found == listeners_.end()) return;
    // Copy: a callback may stop listening.
    Listener listener = found->second;
    if (method == "data" && arguments.contains("bytes") && arguments["bytes"].is_string()) {
      std::string chunk;
      try {
        chunk = decodeNativeBytes(arguments["bytes"].get<std::string>());
      } catch (const std::invalid_argument&) {
        return;
      }
      if (listener.onData) listener.onData(chunk);
    } else if (method == "error") {
      std::string message = arguments.contains("message") && arguments["message"].is_string()
                                ? arguments["message"].get<std::string>()
                                : std::string("Recording failed");
      if (listener.onError) listener.onError(message);
    } else if (method == "limit") {
      if (listener.onLimit) listener.onLimit();
    }
  }

  std::map<std::string, Listener> listeners_;
};

json formatArguments(const std::string& recorderId, const RecordFormat& format) {
  json arguments{{"recorderId", recorderId}, {"sampleRate", format.sampleRate}, {"numChannels", format.numChannels}};
  if (format.maxDuration) arguments["maxDurationMs"] = format.maxDuration->count();
  return arguments;
}

}  // namespace

AudioRecorder::AudioRecorder(std::string recorderId) : recorderId_(std::move(recorderId)) {}

AudioRecorder::~AudioRecorder() { RecorderEvents::instance().forget(recorderId_); }

async::Task<void> AudioRecorder::create() {
  json arguments{{"recorderId", recorderId_}};
  co_await audioRecorderChannel().invoke("create", std::move(arguments));
}

async::Task<MicrophoneAccess> AudioRecorder::hasPermission() {
  json arguments{{"recorderId", recorderId_}};
  const json answer = co_await audioRecorderChannel().invoke("hasPermission", std::move(arguments));
  MicrophoneAccess access;
  if (answer.is_boolean()) access.granted = answer.get<bool>();
  if (answer.is_object()) {
    const auto granted = answer.find("granted");
    access.granted = granted != answer.end() && granted->is_boolean() && granted->get<bool>();
    const auto message = answer.find("message");
    if (message != answer.end() && message->is_string()) access.message = message->get<std::string>();
  }
  if (!access.granted && access.message.empty()) access.message = "Recording is not allowed.";
  co_return access;
}

async::Task<void> AudioRecorder::startStream(RecordFormat format, OnData onData, OnError onError, OnLimit onLimit) {
  RecorderEvents::instance().listen(recorderId_, std::move(onData), std::move(onError), std::move(onLimit));
  try {
    co_await audioRecorderChannel().invoke("start", formatArguments(recorderId_, format));
  } catch (...) {
    RecorderEvents::instance().forget(recorderId_);
    throw;
  }
}

async::Task<void> AudioRecorder::startToFile(std::string path, RecordFormat format) {
  auto arguments = formatArguments(recorderId_, format);
  arguments["path"] = path;
  co_await audioRecorderChannel().invoke("start", std::move(arguments));
}

async::Task<std::optional<std::string>> AudioRecorder::stop() {
  json arguments{{"recorderId", recorderId_}};
  auto answer = co_await audioRecorderChannel().invoke("stop", std::move(arguments));
  RecorderEvents::instance().forget(recorderId_);
  if (!answer.is_string()) co_return std::nullopt;
  co_return answer.get<std::string>();
}

async::Task<void> AudioRecorder::cancel() {
  json arguments{{"recorderId", recorderId_}};
  co_await audioRecorderChannel().invoke("cancel", std::move(arguments));
  RecorderEvents::instance().forget(recorderId_);
}

async::Task<bool> AudioRecorder::isRecording() {
  json arguments{{"recorderId", recorderId_}};
  auto answer = co_await audioRecorderChannel().invoke("isRecording", std::move(arguments));
  co_return answer.is_boolean() && answer.get<bool>();
}

async::Task<void> AudioRecorder::dispose() {
  RecorderEvents::instance().forget(recorderId_);
  json arguments{{"recorderId", recorderId_}};
  co_await audioRecorderChannel().invoke("dispose", std::move(arguments));
}
