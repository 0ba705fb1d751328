#include "audio_recorder/audio_recorder_plugin.hpp"

#include <glib/gstdio.h>
#include <gst/app/gstappsink.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "async/log.hpp"
#include "async/loop.hpp"
#include "support/gstreamer.hpp"
#include "support/native_service.hpp"

namespace {

constexpr const char* kChannel = "tavrin/audio_recorder";
// Where a recording reports while it runs: methods "data" {recorderId, bytes} (a streamed recording's
// chunks), "error" {recorderId, message}, and "limit" {recorderId} when it ended itself at its cap; the
// module registers the handler.
constexpr const char* kEventChannel = "tavrin/audio_recorder/events";
constexpr const char* kFailed = "recording-failed";

void sendEvent(const std::string& method, plugins::json arguments) {
  auto& channels = engine::ChannelRegistry::instance();
  if (!channels.has(kEventChannel)) return;
  async::spawn(channels.invoke(kEventChannel, method, std::move(arguments)), "recorder event");
}

struct Format {
  int sampleRate = 16000;
  int channels = 1;
  std::int64_t maxDurationMs = 0;  // 0: until stopped

  // The bytes of signed 16-bit samples the cap allows, in whole frames; 0 for no cap.
  std::uint64_t maxBytes() const {
    const std::uint64_t frame = 2u * static_cast<std::uint64_t>(channels);
    return static_cast<std::uint64_t>(maxDurationMs) * static_cast<std::uint64_t>(sampleRate) / 1000u * frame;
  }
};

// The source the environment names in place of the microphone (tests).
bool sourceChosenByEnvironment() {
  const char* chosen = std::getenv("TAVRIN_AUDIO_SOURCE");
  return chosen != nullptr && *chosen != '\0';
}

// Whether the desktop has a microphone: a capture device that GStreamer's device monitor lists. Probing may
// wait on the sound server, so it runs on a worker.
async::Task<plugins::json> microphoneAccess() {
  async::Worker worker("microphone probe");
  auto probe = [] {
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
    GList* devices = gst_device_monitor_get_devices(monitor);
    const bool found = devices != nullptr;
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return found;
  };
  const bool found = co_await worker.run(probe);
  if (found) co_return plugins::json{{"granted", true}};
  co_return plugins::json{{"granted", false}, {"message", "No microphone was found on this computer."}};
}

// One recording: the microphone, converted to signed 16-bit little-endian PCM, into a WAV file or into
// chunks handed to the module.
class Recording {
 public:
  Recording(std::string recorderId, std::optional<std::string> path, Format format)
      : recorderId_(std::move(recorderId)), path_(std::move(path)), shared_(std::make_shared<Shared>()) {
    pipeline_ = gst_pipeline_new("recording");
    gst_object_ref_sink(pipeline_);
    try {
      assemble(format);
    } catch (...) {
      gst_object_unref(pipeline_);
      throw;
    }
    GstBus* bus = gst_element_get_bus(pipeline_);
    watch_ = gst_bus_add_watch(bus, async::guardedEntry<&Recording::onMessage>, this);
    gst_object_unref(bus);
  }

  ~Recording() {
    g_source_remove(watch_);
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    if (stopped_ && !stopped_->isCompleted()) stopped_->complete();
  }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  void start() {
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      throw engine::ChannelFailure(kFailed, "The microphone could not be opened");
    }
    recording_ = true;
  }

  // Ends the recording; completes once everything recorded has been written or delivered.
  async::Task<void> stop() {
    stopped_.emplace();
    auto done = stopped_->task();
    if (!recording_) {
      finish();
    } else if (!ending_) {
      ending_ = true;
      if (!gst_element_send_event(pipeline_, gst_event_new_eos())) finish();
    }
    return done;
  }

  bool recording() const { return recording_; }
  const std::optional<std::string>& path() const { return path_; }
  std::optional<std::string> error() const { return error_; }

 private:
  // An element of the pipeline (owned by it from the start, so a failure later leaks nothing).
  GstElement* add(const char* overrideVariable, const char* factory) {
    GstElement* element = plugins::makeElement(overrideVariable, factory);
    gst_bin_add(GST_BIN(pipeline_), element);
    return element;
  }

  void assemble(const Format& format) {
    GstElement* source = add("TAVRIN_AUDIO_SOURCE", "autoaudiosrc");
    plugins::setIfPresent(source, "is-live", TRUE);  // deliver in real time, as a microphone does
    GstElement* convert = add(nullptr, "audioconvert");
    GstElement* resample = add(nullptr, "audioresample");
    GstElement* filter = add(nullptr, "capsfilter");
    GstCaps* caps =
        gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT, format.sampleRate,
                            "channels", G_TYPE_INT, format.channels, "layout", G_TYPE_STRING, "interleaved", nullptr);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    bool linked = gst_element_link_many(source, convert, resample, filter, nullptr);
    shared_->limit = format.maxBytes();
    if (shared_->limit > 0) {
      GstPad* pad = gst_element_get_static_pad(filter, "src");
      gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, async::guardedEntry<&Recording::capBuffer>,
                        new std::shared_ptr<Shared>(shared_),
                        [](gpointer data) { delete static_cast<std::shared_ptr<Shared>*>(data); });
      gst_object_unref(pad);
    }
    if (path_) {
      GstElement* encoder = add(nullptr, "wavenc");
      GstElement* sink = add(nullptr, "filesink");
      g_object_set(sink, "location", path_->c_str(), nullptr);
      linked = linked && gst_element_link_many(filter, encoder, sink, nullptr);
    } else {
      GstElement* sink = add(nullptr, "appsink");
      g_object_set(sink, "sync", FALSE, nullptr);
      GstAppSinkCallbacks callbacks{};
      callbacks.new_sample = async::guardedEntry<&Recording::onSample>;
      // The callbacks hold the shared queue, never the recording: they run on GStreamer's thread.
      gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::shared_ptr<Shared>(shared_),
                                 [](gpointer data) { delete static_cast<std::shared_ptr<Shared>*>(data); });
      linked = linked && gst_element_link(filter, sink);
    }
    if (!linked) throw engine::ChannelFailure(kFailed, "The recording could not be set up");
  }

  // Chunks cross from GStreamer's thread to the main context here.
  struct Shared {
    std::mutex mutex;
    std::deque<std::string> chunks;
    std::uint64_t limit = 0;     // bytes the recording may hold; 0 for no cap (set before it starts)
    std::uint64_t recorded = 0;  // touched on GStreamer's thread only
  };

  // Counts the samples in time, as the source delivers them: the buffer that reaches the cap is cut to
  // it, later ones are dropped, and the main context is told to end the recording.
  static GstPadProbeReturn capBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto& shared = *static_cast<std::shared_ptr<Shared>*>(data);
    if (shared->recorded >= shared->limit) return GST_PAD_PROBE_DROP;
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    const std::uint64_t size = gst_buffer_get_size(buffer);
    const std::uint64_t room = shared->limit - shared->recorded;
    if (size > room) {
      buffer = gst_buffer_make_writable(buffer);
      gst_buffer_resize(buffer, 0, static_cast<gssize>(room));
      GST_PAD_PROBE_INFO_DATA(info) = buffer;
    }
    shared->recorded += std::min(size, room);
    if (shared->recorded >= shared->limit) {
      GstElement* element = gst_pad_get_parent_element(pad);
      gst_element_post_message(element, gst_message_new_application(GST_OBJECT(element),
                                                                     gst_structure_new_empty("limit")));
      gst_object_unref(element);
    }
    return GST_PAD_PROBE_OK;
  }

  static GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
    auto& shared = *static_cast<std::shared_ptr<Shared>*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample == nullptr) return GST_FLOW_EOS;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      std::lock_guard lock(shared->mutex);
      shared->chunks.emplace_back(reinterpret_cast<const char*>(map.data), map.size);
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    // The bus watch drains on the main context; the message keeps the chunks in order with the end.
    gst_element_post_message(GST_ELEMENT(sink),
                             gst_message_new_application(GST_OBJECT(sink), gst_structure_new_empty("chunk")));
    return GST_FLOW_OK;
  }

  void drain() {
    std::deque<std::string> chunks;
    {
      std::lock_guard lock(shared_->mutex);
      chunks.swap(shared_->chunks);
    }
    for (auto& chunk : chunks) {
      sendEvent("data", {{"recorderId", recorderId_}, {"bytes", plugins::encodeBase64(chunk)}});
    }
  }

  void finish() {
    drain();
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    const bool ranToItsLimit = recording_ && limitReached_ && !stopped_;
    recording_ = false;
    if (ranToItsLimit) sendEvent("limit", {{"recorderId", recorderId_}});
    if (stopped_ && !stopped_->isCompleted()) stopped_->complete();
  }

  static gboolean onMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<Recording*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_EOS:
        self->finish();
        break;
      case GST_MESSAGE_ERROR: {
        auto text = plugins::busErrorText(message);
        async::logWarning("Recording stopped: {}", text);
        self->error_ = text;
        if (!self->path_) sendEvent("error", {{"recorderId", self->recorderId_}, {"message", text}});
        self->finish();
        break;
      }
      case GST_MESSAGE_APPLICATION:
        self->drain();
        if (gst_message_has_name(message, "limit") && !self->ending_) {
          // Everything up to the cap is in: end the recording the way a stop does.
          self->limitReached_ = true;
          self->ending_ = true;
          if (!gst_element_send_event(self->pipeline_, gst_event_new_eos())) self->finish();
        }
        break;
      default:
        self->drain();
        break;
    }
    return G_SOURCE_CONTINUE;
  }

  std::string recorderId_;
  std::optional<std::string> path_;
  std::shared_ptr<Shared> shared_;
  GstElement* pipeline_ = nullptr;
  guint watch_ = 0;
  bool recording_ = false;
  bool ending_ = false;        // the end of stream is on its way
  bool limitReached_ = false;  // the recording ended itself at its cap
  std::optional<std::string> error_;
  std::optional<async::Completer<void>> stopped_;
};

class AudioRecorder {
 public:
  static async::Task<plugins::json> handle(std::shared_ptr<AudioRecorder> self, std::string method,
                                           plugins::json arguments) {
    // The desktop does not ask: recording is allowed where there is something to record from.
    if (method == "hasPermission") {
      if (sourceChosenByEnvironment()) co_return plugins::json{{"granted", true}};
      if (!co_await self->gstreamer_.ready()) {
        co_return plugins::json{{"granted", false}, {"message", "Audio recording is not available"}};
      }
      co_return co_await microphoneAccess();
    }
    auto id = plugins::requireString(arguments, "recorderId");
    if (method == "create") {
      self->recorders_.try_emplace(id);
      co_return nullptr;
    }
    if (method == "dispose") {
      self->recorders_.erase(id);
      co_return nullptr;
    }
    // Before the recorder is looked up: it may be disposed while GStreamer starts.
    if (method == "start" && !co_await self->gstreamer_.ready()) {
      throw engine::ChannelFailure("sound-unavailable", "Audio recording is not available");
    }
    auto found = self->recorders_.find(id);
    if (found == self->recorders_.end()) {
      throw engine::ChannelFailure("unknown-recorder", "No recorder " + id + " was created");
    }
    auto& slot = found->second;
    if (method == "start") {
      if (slot && slot->recording()) throw engine::ChannelFailure(kFailed, "The recorder is already recording");
      Format format;
      format.sampleRate = static_cast<int>(plugins::optionalNumber(arguments, "sampleRate").value_or(16000));
      format.channels = static_cast<int>(plugins::optionalNumber(arguments, "numChannels").value_or(1));
      const double maxDuration = plugins::optionalNumber(arguments, "maxDurationMs").value_or(0);
      if (!(maxDuration >= 0 && maxDuration <= 24.0 * 3600 * 1000)) {
        throw engine::ChannelFailure(plugins::kBadArguments, "Unsupported recording length");
      }
      format.maxDurationMs = static_cast<std::int64_t>(maxDuration);
      if (format.sampleRate < 8000 || format.sampleRate > 192000 || format.channels < 1 || format.channels > 2) {
        throw engine::ChannelFailure(plugins::kBadArguments, "Unsupported recording format");
      }
      auto path = plugins::optionalString(arguments, "path");
      slot.reset();
      slot = std::make_unique<Recording>(id, path, format);
      slot->start();
      co_return nullptr;
    }
    if (method == "isRecording") co_return slot != nullptr && slot->recording();
    if (method == "stop" || method == "cancel") {
      if (!slot) co_return nullptr;
      // Keep the recording alive across the wait even if the recorder is disposed meanwhile.
      std::shared_ptr<Recording> recording = std::move(slot);
      co_await recording->stop();
      auto path = recording->path();
      if (method == "cancel") {
        if (path) g_remove(path->c_str());
        co_return nullptr;
      }
      if (auto error = recording->error()) throw engine::ChannelFailure(kFailed, "Recording failed: " + *error);
      co_return path ? plugins::json(*path) : plugins::json(nullptr);
    }
    plugins::failUnknownMethod(kChannel, method);
  }

 private:
  plugins::GStreamerStart gstreamer_;
  std::map<std::string, std::shared_ptr<Recording>> recorders_;
};

}  // namespace

void tavrin_audio_recorder_plugin_register_with_registrar(TavrinPluginRegistrar* registrar) {
  plugins::registerService(registrar, kChannel, std::make_shared<AudioRecorder>());
}
