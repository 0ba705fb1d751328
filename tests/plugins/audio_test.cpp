// Playback and recording through GStreamer, with a silent sink and a test tone instead of sound hardware.
#include <gst/gst.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "audio_player/audio_player_plugin.hpp"
#include "audio_recorder/audio_recorder_plugin.hpp"
#include "channel_harness.hpp"

namespace {

// A WAV file of `samples` silent 16-bit mono samples at 16 kHz.
std::string silentWav(int samples) {
  // Shifts out one byte at a time from the lowest up, the order WAV uses: le(36, 4) gives 24 00 00
  // 00.
  auto le = [](uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
  };
  // A 16-bit mono sample takes 2 bytes, so 16000 samples come to 32000 bytes, one second.
  const uint32_t dataSize = samples * 2;
  // The 36 is the 44-byte header without the first 8 bytes, which the RIFF size does not count.
  // 32000 bytes per second and 2 bytes per frame follow from 16 kHz, one channel and 16 bits; they
  // must change together with those.
  return "RIFF" + le(36 + dataSize, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(16000, 4) +
         le(32000, 4) + le(2, 2) + le(16, 2) + "data" + le(dataSize, 4) + std::string(dataSize, '\0');
}

// Shared by the tests so that none of them needs sound hardware: fakesink discards what it is
// given and audiotestsrc generates a tone.
class Audio : public ::testing::Test {
 protected:
  // Called once for the suite, not before each test, so whoever changes a variable must restore
  // it.
  static void SetUpTestSuite() {
    g_setenv("TAVRIN_AUDIO_SINK", "fakesink", TRUE);
    g_setenv("TAVRIN_AUDIO_SOURCE", "audiotestsrc", TRUE);
  }
};

// Registering the services, and calls that need no sound, leave GStreamer unstarted; the first sound
// starts it.
TEST_F(Audio, StartsGStreamerOnlyWhenASoundFirstNeedsIt) {
  ChannelHarness harness;
  harness.add("audio_player", tavrin_audio_player_plugin_register_with_registrar);
  harness.add("audio_recorder", tavrin_audio_recorder_plugin_register_with_registrar);
  EXPECT_EQ(harness.call("tavrin/audio_player", "isPlaying"), false);
  // The answer here is a plain true, and it must come without starting GStreamer.
  EXPECT_EQ(harness.call("tavrin/audio_recorder", "hasPermission"), true);
  harness.call("tavrin/audio_recorder", "create", {{"recorderId", "r1"}});
  // Once started, GStreamer counts as initialized until the process ends its use, so a test that
  // plays or records must not run before this one.
  EXPECT_FALSE(gst_is_initialized());

  // Two first calls at once share the start.
  auto first = harness.start("tavrin/audio_player", "play", {{"bytes", base64(silentWav(1600))}});
  // The first call has not been waited for yet, so the two overlap.
  auto second = harness.start("tavrin/audio_player", "play", {{"bytes", base64(silentWav(1600))}});
  EXPECT_EQ(harness.wait(second), (json{{"started", true}}));
  // Only checks that the first call answers too: wait throws on a failure and after 30 seconds.
  harness.wait(first);
  EXPECT_TRUE(gst_is_initialized());
  harness.call("tavrin/audio_player", "stop");
}

TEST_F(Audio, PlaysASoundAndStopsIt) {
  ChannelHarness harness;
  harness.add("audio_player", tavrin_audio_player_plugin_register_with_registrar);
  auto answer =
      harness.call("tavrin/audio_player", "play", {{"bytes", base64(silentWav(16000))}, {"mimeType", "audio/wav"}});
  EXPECT_EQ(answer, (json{{"started", true}}));
  // The play answer means the sound has started, so this must be true straight after it.
  EXPECT_EQ(harness.call("tavrin/audio_player", "isPlaying"), true);
  // A second sound cuts off the first.
  harness.call("tavrin/audio_player", "play", {{"bytes", base64(silentWav(8000))}, {"mimeType", "audio/wav"}});
  // Ends whatever plays now; no second stop is needed for the sound that was cut off.
  harness.call("tavrin/audio_player", "stop");
  EXPECT_EQ(harness.call("tavrin/audio_player", "isPlaying"), false);
  harness.call("tavrin/audio_player", "playAlertSound");
}

TEST_F(Audio, SoundsThatCannotPlayFail) {
  ChannelHarness harness;
  harness.add("audio_player", tavrin_audio_player_plugin_register_with_registrar);
  struct Case {
    json arguments;
    const char* code;
  };
  // Only the first case reaches playback, because its type and bytes look acceptable. The others
  // are turned down by the argument checks: a non-audio type, empty bytes, no bytes.
  const Case cases[] = {
      {{{"bytes", base64("definitely not a sound file, just text")}, {"mimeType", "audio/wav"}}, "playback-failed"},
      {{{"bytes", base64(silentWav(100))}, {"mimeType", "text/plain"}}, "bad-arguments"},
      {{{"bytes", ""}, {"mimeType", "audio/wav"}}, "bad-arguments"},
      {{{"mimeType", "audio/wav"}}, "bad-arguments"},
  };
  // No sound output at all.
  g_setenv("TAVRIN_AUDIO_SINK", "no-such-element", TRUE);
  // An unknown element name stands in for a machine without output, and has to give a different
  // code from a sound that cannot be decoded.
  EXPECT_EQ(harness.failureCode("tavrin/audio_player", "play", {{"bytes", base64(silentWav(100))}}),
            "sound-unavailable");
  // Restored ahead of the loop so that the first case fails because of its bytes and not for want
  // of a sink.
  g_setenv("TAVRIN_AUDIO_SINK", "fakesink", TRUE);
  for (const auto& c : cases) {
    EXPECT_EQ(harness.failureCode("tavrin/audio_player", "play", c.arguments), c.code) << c.arguments.dump();
  }
}

// Collects what a streaming recording delivers, as the module's recorder does.
struct Collected {
  // Raw samples after decoding, in order of arrival.
  std::string bytes;
  std::vector<std::string> errors;
};

TEST_F(Audio, StreamsPcmChunksUntilStopped) {
  ChannelHarness harness;
  harness.add("audio_recorder", tavrin_audio_recorder_plugin_register_with_registrar);
  Collected collected;
  // Events come as calls from the recorder to this channel. The handler is in place before start,
  // so the first chunk is not missed.
  engine::ChannelRegistry::instance().registerHandler(
      "tavrin/audio_recorder/events",
      [&collected](const std::string& method, const json& arguments) -> async::Task<json> {
        // The bytes are base64 in the JSON, so they are decoded before being counted.
        if (method == "data" && arguments["recorderId"] == "alert-1") collected.bytes += unbase64(arguments["bytes"]);
        if (method == "error") collected.errors.push_back(arguments["message"]);
        co_return nullptr;
      });
  // Starting does not create a recorder by itself; an id has to go through create first.
  EXPECT_EQ(harness.failureCode("tavrin/audio_recorder", "start", {{"recorderId", "alert-1"}}), "unknown-recorder");
  EXPECT_EQ(harness.call("tavrin/audio_recorder", "hasPermission"), true);
  harness.call("tavrin/audio_recorder", "create", {{"recorderId", "alert-1"}});
  // With no path given, the samples are streamed to the events channel.
  harness.call("tavrin/audio_recorder", "start",
               {{"recorderId", "alert-1"}, {"sampleRate", 16000}, {"numChannels", 1}});
  EXPECT_EQ(harness.call("tavrin/audio_recorder", "isRecording", {{"recorderId", "alert-1"}}), true);
  // 1600 samples of 2 bytes are 3200 bytes. The loop runs until then, for 10 seconds at most.
  EXPECT_TRUE(harness.runUntil([&] { return collected.bytes.size() >= 3200; }));  // 0.1 s of audio

  // Null because there is no file; with a path, stop answers the path.
  EXPECT_EQ(harness.call("tavrin/audio_recorder", "stop", {{"recorderId", "alert-1"}}), nullptr);
  const auto afterStop = collected.bytes.size();
  EXPECT_EQ(afterStop % 2, 0u);  // whole 16-bit samples
  EXPECT_TRUE(collected.errors.empty());
  EXPECT_EQ(harness.call("tavrin/audio_recorder", "isRecording", {{"recorderId", "alert-1"}}), false);
  // A condition that is never true turns this into a 200 ms wait with the loop running, long
  // enough for a stray chunk to show up in the next check.
  harness.runUntil([] { return false; }, 200);
  EXPECT_EQ(collected.bytes.size(), afterStop);  // nothing arrives after the stop's answer
  harness.call("tavrin/audio_recorder", "dispose", {{"recorderId", "alert-1"}});
}

TEST_F(Audio, RecordsToAWavFileOrCancelsIt) {
  ChannelHarness harness;
  harness.add("audio_recorder", tavrin_audio_recorder_plugin_register_with_registrar);
  // The returned string belongs to the caller, so it is copied and then released with g_free.
  gchar* dir = g_dir_make_tmp("tavrin-recorder-XXXXXX", nullptr);
  const std::string folder(dir);
  g_free(dir);
  const std::string path = folder + "/sound.wav";
  harness.call("tavrin/audio_recorder", "create", {{"recorderId", "r"}});
  harness.call("tavrin/audio_recorder", "start", {{"recorderId", "r"}, {"path", path}});
  // Lets the recorder run for 300 ms before it is stopped.
  harness.runUntil([] { return false; }, 300);
  // Stop has to finish the file before it answers, because the test opens it right afterwards.
  EXPECT_EQ(harness.call("tavrin/audio_recorder", "stop", {{"recorderId", "r"}}), path);
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  const std::string wav = content.str();
  // 44 bytes of header plus more than 1000 of sound. Stopping here on a short file keeps the
  // substr calls below within range.
  ASSERT_GT(wav.size(), 44u + 1000u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // Bytes 4 to 7 hold the size, which depends on the recording's length and is passed over.
  EXPECT_EQ(wav.substr(8, 4), "WAVE");

  const std::string other = folder + "/cancelled.wav";
  // Reuses the recorder that has just been stopped; no new create is needed.
  harness.call("tavrin/audio_recorder", "start", {{"recorderId", "r"}, {"path", other}});
  harness.runUntil([] { return false; }, 100);
  harness.call("tavrin/audio_recorder", "cancel", {{"recorderId", "r"}});
  // Cancel answers only after the partial file has been removed.
  EXPECT_FALSE(std::filesystem::exists(other));
  // A sample rate of 3 is rejected as an argument, before any file or stream is involved in the
  // answer.
  EXPECT_EQ(harness.failureCode("tavrin/audio_recorder", "start", {{"recorderId", "r"}, {"sampleRate", 3}}),
            "bad-arguments");

  // No microphone element at all: a clear failure, and the recorder still works afterwards.
  g_setenv("TAVRIN_AUDIO_SOURCE", "no-such-element", TRUE);
  EXPECT_EQ(harness.failureCode("tavrin/audio_recorder", "start", {{"recorderId", "r"}}), "sound-unavailable");
  // The named source is back for the tests that follow.
  g_setenv("TAVRIN_AUDIO_SOURCE", "audiotestsrc", TRUE);
  // A start that failed must leave the recorder idle.
  EXPECT_EQ(harness.call("tavrin/audio_recorder", "isRecording", {{"recorderId", "r"}}), false);
  std::filesystem::remove_all(folder);
}

}  // namespace
