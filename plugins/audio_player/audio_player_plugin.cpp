/*
 * Plays one sound at a time from bytes in memory, on request over a channel. A play request waits
 * for GStreamer, drops the current Playback and builds a new one, whose pipeline gets the bytes
 * through feed when it sets up its source. From there bus messages drive it: onMessage settles the
 * task that start() returned and marks the sound finished. Destroying a Playback, through a stop
 * or the next play, silences it and settles a start still pending with false.
 */
#include "audio_player/audio_player_plugin.hpp"

#include <gst/app/gstappsrc.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "async/log.hpp"
#include "async/loop.hpp"
#include "support/gstreamer.hpp"
#include "support/native_service.hpp"

namespace {

constexpr const char* kChannel = "tavrin/audio_player";
constexpr const char* kFailed = "playback-failed";
constexpr const char* kNoOutput = "sound-unavailable";

// One sound being played: a playbin fed from memory. Its bus watch lives as long as it does.
class Playback {
 public:
  explicit Playback(std::string bytes) : bytes_(std::move(bytes)) {
    const char* chosen = std::getenv("TAVRIN_AUDIO_SINK");
    // A variable that is set but empty counts as not chosen, which leaves the test for a silent
    // sink on.
    chosenSink_ = chosen != nullptr && *chosen != '\0';
    GstElement* sink = plugins::makeElement("TAVRIN_AUDIO_SINK", "autoaudiosink");
    // Turns the floating reference into one we own. The playbin takes another, so the sink stays
    // valid until the destructor gives ours back.
    gst_object_ref_sink(sink);
    plugins::setIfPresent(sink, "sync", TRUE);  // play in real time, whatever the sink
    // A constructor that throws gets no destructor call, so the sink has to be released by hand
    // here.
    try {
      pipeline_ = plugins::makeElement(nullptr, "playbin");
    } catch (...) {
      gst_object_unref(sink);
      throw;
    }
    gst_object_ref_sink(pipeline_);
    // The appsrc scheme makes playbin create an appsrc and announce it through source-setup, where
    // feed fills it.
    g_object_set(pipeline_, "uri", "appsrc://", "audio-sink", sink, nullptr);
    sink_ = sink;  // our reference, to look inside it once it is prerolled
    g_signal_connect(pipeline_, "source-setup", G_CALLBACK((async::guardedEntry<&Playback::feed>)), this);
    GstBus* bus = gst_element_get_bus(pipeline_);
    watch_ = gst_bus_add_watch(bus, async::guardedEntry<&Playback::onMessage>, this);
    gst_object_unref(bus);
  }

  // The watch holds a raw pointer to this object, so it goes first. The pipeline must then reach
  // the NULL state before its last reference is dropped; that also ends the streaming that reads
  // from it.
  ~Playback() {
    g_source_remove(watch_);
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    gst_object_unref(sink_);
    // A caller still waiting for the start learns that it was cut off.
    if (started_ && !started_->isCompleted()) started_->complete(false);
  }
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  // Completes with true once the sound plays; fails when it cannot be decoded or played.
  async::Task<bool> start() {
    started_.emplace();
    auto started = started_->task();
    // Settles a start that fails at once; later failures, such as data that cannot be decoded,
    // arrive as bus messages. An error message for the same failure then finds the task completed
    // and is only logged.
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE && !started_->isCompleted()) {
      started_->failWith(engine::ChannelFailure(kFailed, "The sound could not be played"));
    }
    return started;
  }

  // Also true after an error or when the sink turned out silent, not just at the end of the sound.
  bool finished() const { return finished_; }

 private:
  // Whether the automatic sink (prerolled by now) chose a silent stand-in.
  static bool playsIntoNothing(GstElement* sink) {
    // A sink that is no bin has no children to look at and counts as audible.
    if (!GST_IS_BIN(sink)) return false;
    bool silent = false;
    GstIterator* children = gst_bin_iterate_recurse(GST_BIN(sink));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
      GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item)));
      if (factory != nullptr && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "fakesink") == 0) {
        silent = true;
      }
      // Drops the reference to the element and readies the value for the next child.
      g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(children);
    return silent;
  }

  // Announces the length, pushes the whole sound as one copied buffer, which the appsrc takes
  // over, and ends the stream. Without that last step the pipeline would wait for more data and no
  // EOS would reach the bus.
  static void feed(GstElement*, GstElement* source, gpointer data) {
    auto* self = static_cast<Playback*>(data);
    auto* appsrc = GST_APP_SRC(source);
    g_object_set(appsrc, "size", static_cast<gint64>(self->bytes_.size()), "format", GST_FORMAT_BYTES, nullptr);
    gst_app_src_push_buffer(appsrc, gst_buffer_new_memdup(self->bytes_.data(), self->bytes_.size()));
    gst_app_src_end_of_stream(appsrc);
  }

  static gboolean onMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<Playback*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
      // Posted once the pipeline has prerolled, which is when the automatic sink has made its
      // choice. A start already settled ignores it.
      case GST_MESSAGE_ASYNC_DONE:
        if (!self->started_ || self->started_->isCompleted()) break;
        if (!self->chosenSink_ && playsIntoNothing(self->sink_)) {
          // With no device that works the automatic sink settles for a silent one: nobody would hear it.
          self->finished_ = true;
          self->started_->failWith(engine::ChannelFailure(kNoOutput, "There is no sound output"));
          gst_element_set_state(self->pipeline_, GST_STATE_NULL);
          break;
        }
        self->started_->complete(true);
        break;
      case GST_MESSAGE_ERROR: {
        auto text = plugins::busErrorText(message);
        self->finished_ = true;
        // Until the start is settled the error belongs to the waiting caller; after that nobody
        // waits, so it goes to the log.
        if (self->started_ && !self->started_->isCompleted()) {
          self->started_->failWith(engine::ChannelFailure(kFailed, "The sound could not be played: " + text));
        } else {
          async::logWarning("Sound playback stopped: {}", text);
        }
        gst_element_set_state(self->pipeline_, GST_STATE_NULL);
        break;
      }
      case GST_MESSAGE_EOS:
        self->finished_ = true;
        // A sound that ends with its start still unsettled counts as started, so the caller is not
        // left waiting.
        if (self->started_ && !self->started_->isCompleted()) self->started_->complete(true);
        gst_element_set_state(self->pipeline_, GST_STATE_NULL);
        break;
      default:
        break;
    }
    // Keeps the watch after an error or the end too, because the destructor removes it by its id.
    return G_SOURCE_CONTINUE;
  }

  std::string bytes_;
  bool chosenSink_ = false;  // named by the environment (tests): taken as it is
  GstElement* sink_ = nullptr;
  GstElement* pipeline_ = nullptr;
  guint watch_ = 0;
  std::optional<async::Completer<bool>> started_;
  bool finished_ = false;
};

// One player for the program: a new sound cuts off the one still playing.
class AudioPlayer {
 public:
  // Takes `self` by value, so the player outlives the waits in this coroutine.
  static async::Task<plugins::json> handle(std::shared_ptr<AudioPlayer> self, std::string method,
                                           plugins::json arguments) {
    if (method == "play") {
      auto bytes = plugins::requireBytes(arguments, "bytes");
      auto mimeType = plugins::optionalString(arguments, "mimeType").value_or("audio/wav");
      // Searching backwards from position 0 makes this a prefix test: "audio/mpeg" passes,
      // "video/mp4" does not. The type goes no further, as playbin detects the format from the
      // bytes.
      if (mimeType.rfind("audio/", 0) != 0) {
        throw engine::ChannelFailure(plugins::kBadArguments, "Not an audio type: " + mimeType);
      }
      if (bytes.empty()) throw engine::ChannelFailure(plugins::kBadArguments, "There is no sound to play");
      if (!co_await self->gstreamer_.ready()) {
        throw engine::ChannelFailure(kNoOutput, "Sound playback is not available");
      }
      // Comes after the checks, so a refused request leaves the current sound playing. The old
      // Playback goes before the new one is built, so the two do not compete for the output.
      self->current_.reset();
      self->current_ = std::make_unique<Playback>(std::move(bytes));
      // Another play or stop may destroy this Playback during the wait, which then yields false;
      // nothing after it may touch current_ as if it were still the same sound.
      const bool started = co_await self->current_->start();
      co_return plugins::json{{"started", started}};
    }
    if (method == "stop") {
      self->current_.reset();
      co_return nullptr;
    }
    // A sound that has ended stays in current_ until the next play or stop, so a non-null pointer
    // alone does not mean it is playing.
    if (method == "isPlaying") co_return self->current_ != nullptr && !self->current_->finished();
    if (method == "playAlertSound") {
      // Without a display there is no beep, and the request still succeeds.
      if (GdkDisplay* display = gdk_display_get_default(); display != nullptr) gdk_display_beep(display);
      co_return nullptr;
    }
    plugins::failUnknownMethod(kChannel, method);
  }

 private:
  plugins::GStreamerStart gstreamer_;
  std::unique_ptr<Playback> current_;
};

}  // namespace

void tavrin_audio_player_plugin_register_with_registrar(TavrinPluginRegistrar* registrar) {
  plugins::registerService(registrar, kChannel, std::make_shared<AudioPlayer>());
}
