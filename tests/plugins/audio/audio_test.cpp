// Playback and recording through GStreamer, with a silent sink and a test tone instead of sound hardware.
#include <gst/gst.h>

#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>

#include "audio_player/audio_player_plugin.hpp"
#include "audio_recorder/audio_recorder_plugin.hpp"
#include "plugins/channel_harness.hpp"

namespace {

// A WAV file of `samples` silent 16-bit mono samples at 16 kHz.
std::string silentWav(int samples) {
  // Writes a number with its lowest byte first, as WAV headers need: le(16000, 4) gives the bytes
  // 80 3E 00 00.
  auto le = [](uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
  };
  // Two bytes for each sample, so 1600 samples make 3200 bytes, a tenth of a second.
  const uint32_t dataSize = samples * 2;
  // The RIFF size leaves out its own first 8 bytes, so the 44-byte header counts as 36: with 3200
  // bytes of sound it is 3236. In the format part, 32000 is bytes per second (16000 samples of 2
  // bytes), 2 is bytes per sample frame and 16 is bits per sample.
  return "RIFF" + le(36 + dataSize, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(16000, 4) +
         le(32000, 4) + le(2, 2) + le(16, 2) + "data" + le(dataSize, 4) + std::string(dataSize, '\0');
}

class Audio : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The variables belong to the whole process, so a
  // test that changes one has to set it back, or the tests after it would reach for real hardware
  // or a missing element.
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
  // Asking whether something plays must be answerable before anything has been loaded.
  EXPECT_EQ(harness.call("tavrin/audio_player", "isPlaying"), false);
  // With a source named in the environment the answer is granted without a look at the devices.
  // The extra parentheses keep the macro from splitting the braced list at its comma.
  EXPECT_EQ(harness.call("tavrin/audio_recorder", "hasPermission"), (json{{"granted", true}}));
  harness.call("tavrin/audio_recorder", "create", {{"recorderId", "r1"}});
  // GStreamer's start holds for the whole process, so this can pass only while no earlier test has
  // started it. Keep this test ahead of those that play or record.
  EXPECT_FALSE(gst_is_initialized());

  // Two first calls at once share the start.
  auto first = harness.start("tavrin/audio_player", "play", {{"bytes", base64(silentWav(1600))}});
  // Started before the first call has been waited for, so both are under way together.
  auto second = harness.start("tavrin/audio_player", "play", {{"bytes", base64(silentWav(1600))}});
  // Waiting runs the loop for both calls, so the order of the waits does not matter.
  EXPECT_EQ(harness.wait(second), (json{{"started", true}}));
  // The answer is not compared, but a failure or a time-out would be thrown from here and fail the
  // test.
  harness.wait(first);
  EXPECT_TRUE(gst_is_initialized());
  harness.call("tavrin/audio_player", "stop");
}

TEST_F(Audio, PlaysASoundAndStopsIt) {
  ChannelHarness harness;
  harness.add("audio_player", tavrin_audio_player_plugin_register_with_registrar);
  // 16000 samples are one second of sound.
  auto answer =
      harness.call("tavrin/audio_player", "play", {{"bytes", base64(silentWav(16000))}, {"mimeType", "audio/wav"}});
  EXPECT_EQ(answer, (json{{"started", true}}));
  EXPECT_EQ(harness.call("tavrin/audio_player", "isPlaying"), true);
  // A second sound cuts off the first.
  harness.call("tavrin/audio_player", "play", {{"bytes", base64(silentWav(8000))}, {"mimeType", "audio/wav"}});
  // A single stop is enough after two plays, since the second sound took the place of the first.
  harness.call("tavrin/audio_player", "stop");
  EXPECT_EQ(harness.call("tavrin/audio_player", "isPlaying"), false);
  // Passes if the call answers without a failure; what it answers is not compared.
  harness.call("tavrin/audio_player", "playAlertSound");
}

TEST_F(Audio, SoundsThatCannotPlayFail) {
  ChannelHarness harness;
  harness.add("audio_player", tavrin_audio_player_plugin_register_with_registrar);
  struct Case {
    json arguments;
    const char* code;
  };
  // Bytes that are no sound get past the argument checks and fail only in playback. A type that is
  // not audio, empty bytes and missing bytes are refused as arguments.
  const Case cases[] = {
      {{{"bytes", base64("definitely not a sound file, just text")}, {"mimeType", "audio/wav"}}, "playback-failed"},
      {{{"bytes", base64(silentWav(100))}, {"mimeType", "text/plain"}}, "bad-arguments"},
      {{{"bytes", ""}, {"mimeType", "audio/wav"}}, "bad-arguments"},
      {{{"mimeType", "audio/wav"}}, "bad-arguments"},
  };
  // No sound output at all.
  g_setenv("TAVRIN_AUDIO_SINK", "no-such-element", TRUE);
  // The service was registered before the variable changed, so this result depends on the sink's
  // name being read later than registration. No mimeType is given, which is allowed.
  EXPECT_EQ(harness.failureCode("tavrin/audio_player", "play", {{"bytes", base64(silentWav(100))}}),
            "sound-unavailable");
  // Must come before the table: the "playback-failed" case needs a sink that exists, or it would
  // end in "sound-unavailable" instead.
  g_setenv("TAVRIN_AUDIO_SINK", "fakesink", TRUE);
  for (const auto& c : cases) {
    EXPECT_EQ(harness.failureCode("tavrin/audio_player", "play", c.arguments), c.code) << c.arguments.dump();
  }
}

// Collects what a streaming recording delivers, as the module's recorder does.
struct Collected {
  // Decoded samples, appended in the order the chunks arrive.
  std::string bytes;
  // Messages of the "error" events; a good recording leaves this empty.
  std::vector<std::string> errors;
};

TEST_F(Audio, StreamsPcmChunksUntilStopped) {
  ChannelHarness harness;
  harness.add("audio_recorder", tavrin_audio_recorder_plugin_register_with_registrar);
  Collected collected;
  // The recorder reports by calling this channel, so here the test stands on the receiving side
  // and must be registered before the recording starts.
  engine::ChannelRegistry::instance().registerHandler(
      "tavrin/audio_recorder/events",
      [&collected](const std::string& method, const json& arguments) -> async::Task<json> {
        // Chunks travel as base64 text inside the JSON, and are filtered by recorder so that
        // another one's sound could not be counted.
        if (method == "data" && arguments["recorderId"] == "alert-1") collected.bytes += unbase64(arguments["bytes"]);
        if (method == "error") collected.errors.push_back(arguments["message"]);
        co_return nullptr;
      });
  // A recorder has to be created under its id before it can start.
  EXPECT_EQ(harness.failureCode("tavrin/audio_recorder", "start", {{"recorderId", "alert-1"}}), "unknown-recorder");
  harness.call("tavrin/audio_recorder", "create", {{"recorderId", "alert-1"}});
  // Without a path the sound is delivered as "data" events instead of being written to a file.
  harness.call("tavrin/audio_recorder", "start",
               {{"recorderId", "alert-1"}, {"sampleRate", 16000}, {"numChannels", 1}});
  EXPECT_EQ(harness.call("tavrin/audio_recorder", "isRecording", {{"recorderId", "alert-1"}}), true);
  // 0.1 s at 16000 samples of 2 bytes is 3200 bytes. The test asks for at least that many, as a
  // chunk need not end exactly there.
  EXPECT_TRUE(harness.runUntil([&] { return collected.bytes.size() >= 3200; }));  // 0.1 s of audio

  // A streamed recording has no file to name, so stop answers null; one with a path answers that
  // path.
  EXPECT_EQ(harness.call("tavrin/audio_recorder", "stop", {{"recorderId", "alert-1"}}), nullptr);
  const auto afterStop = collected.bytes.size();
  EXPECT_EQ(afterStop % 2, 0u);  // whole 16-bit samples
  EXPECT_TRUE(collected.errors.empty());
  EXPECT_EQ(harness.call("tavrin/audio_recorder", "isRecording", {{"recorderId", "alert-1"}}), false);
  // The condition never holds, so this simply runs the loop for 200 ms. A chunk still waiting in
  // the loop would be delivered in that time and change the size checked next.
  harness.runUntil([] { return false; }, 200);
  EXPECT_EQ(collected.bytes.size(), afterStop);  // nothing arrives after the stop's answer
  harness.call("tavrin/audio_recorder", "dispose", {{"recorderId", "alert-1"}});
}

TEST_F(Audio, RecordsToAWavFileOrCancelsIt) {
  ChannelHarness harness;
  harness.add("audio_recorder", tavrin_audio_recorder_plugin_register_with_registrar);
  // GLib replaces the X's to make a unique folder and returns a string the caller must free, hence
  // the copy before g_free.
  gchar* dir = g_dir_make_tmp("tavrin-recorder-XXXXXX", nullptr);
  const std::string folder(dir);
  g_free(dir);
  const std::string path = folder + "/sound.wav";
  harness.call("tavrin/audio_recorder", "create", {{"recorderId", "r"}});
  // Rate and channel count are left out, so the recorder's defaults apply.
  harness.call("tavrin/audio_recorder", "start", {{"recorderId", "r"}, {"path", path}});
  // Gives the recording 300 ms to gather sound, running the loop meanwhile.
  harness.runUntil([] { return false; }, 300);
  // The file is read only after this answer, by which time it has to be complete.
  EXPECT_EQ(harness.call("tavrin/audio_recorder", "stop", {{"recorderId", "r"}}), path);
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  const std::string wav = content.str();
  // A plain WAV header takes 44 bytes, so more than 1000 bytes of sound must follow. The assertion
  // ends the test early, as substr(8, 4) would throw on a shorter string.
  ASSERT_GT(wav.size(), 44u + 1000u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 4), "WAVE");

  const std::string other = folder + "/cancelled.wav";
  // The same recorder is used again without a new create, so stop must leave it ready for another
  // start.
  harness.call("tavrin/audio_recorder", "start", {{"recorderId", "r"}, {"path", other}});
  harness.runUntil([] { return false; }, 100);
  harness.call("tavrin/audio_recorder", "cancel", {{"recorderId", "r"}});
  // The unfinished file must already be gone when cancel has answered.
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_EQ(harness.failureCode("tavrin/audio_recorder", "start", {{"recorderId", "r"}, {"sampleRate", 3}}),
            "bad-arguments");

  // No microphone element at all: a clear failure, and the recorder still works afterwards.
  g_setenv("TAVRIN_AUDIO_SOURCE", "no-such-element", TRUE);
  EXPECT_EQ(harness.failureCode("tavrin/audio_recorder", "start", {{"recorderId", "r"}}), "sound-unavailable");
  g_setenv("TAVRIN_AUDIO_SOURCE", "audiotestsrc", TRUE);
  // The failed start must not leave the recorder marked as recording.
  EXPECT_EQ(harness.call("tavrin/audio_recorder", "isRecording", {{"recorderId", "r"}}), false);
  std::filesystem::remove_all(folder);
}

// The length of a recording is counted in samples: a capped one holds exactly that much audio, then ends
// by itself and says so; the stop that follows still answers.
TEST_F(Audio, ACappedRecordingEndsItselfAtItsLength) {
  ChannelHarness harness;
  harness.add("audio_recorder", tavrin_audio_recorder_plugin_register_with_registrar);
  std::string bytes;
  std::vector<std::string> events;
  // The handler notes each event as method and recorder, such as "limit:capped", so the last entry
  // tells how the recording ended.
  engine::ChannelRegistry::instance().registerHandler(
      "tavrin/audio_recorder/events", [&](const std::string& method, const json& arguments) -> async::Task<json> {
        if (method == "data") bytes += unbase64(arguments["bytes"]);
        events.push_back(method + ":" + arguments["recorderId"].get<std::string>());
        co_return nullptr;
      });
  harness.call("tavrin/audio_recorder", "create", {{"recorderId", "capped"}});
  harness.call("tavrin/audio_recorder", "start",
               {{"recorderId", "capped"}, {"sampleRate", 16000}, {"numChannels", 1}, {"maxDurationMs", 250}});
  // The emptiness check comes first because back() on an empty vector is undefined. With the limit
  // as the last event, the chunks counted next have all come before it.
  ASSERT_TRUE(harness.runUntil([&] { return !events.empty() && events.back() == "limit:capped"; }));
  // 0.25 s is 4000 samples, at 2 bytes each 8000 bytes. The check is for equality, so a cap
  // rounded to whole chunks would fail.
  EXPECT_EQ(bytes.size(), 8000u);  // 0.25 s of 16-bit samples at 16 kHz
  // False before stop has been called: reaching the limit alone ends the recording.
  EXPECT_EQ(harness.call("tavrin/audio_recorder", "isRecording", {{"recorderId", "capped"}}), false);
  EXPECT_EQ(harness.call("tavrin/audio_recorder", "stop", {{"recorderId", "capped"}}), nullptr);
  // The late stop must not deliver any further sound.
  EXPECT_EQ(bytes.size(), 8000u);

  // To a file: the WAV's sample data holds the length asked for.
  gchar* dir = g_dir_make_tmp("tavrin-recorder-XXXXXX", nullptr);
  const std::string folder(dir);
  g_free(dir);
  const std::string path = folder + "/capped.wav";
  // Without this the old "limit:capped" would still be last, and the wait below would end before
  // the second recording had done anything.
  events.clear();
  harness.call("tavrin/audio_recorder", "start", {{"recorderId", "capped"}, {"path", path}, {"maxDurationMs", 125}});
  ASSERT_TRUE(harness.runUntil([&] { return !events.empty() && events.back() == "limit:capped"; }));
  EXPECT_EQ(harness.call("tavrin/audio_recorder", "stop", {{"recorderId", "capped"}}), path);
  std::ifstream file(path, std::ios::binary);
  const std::string wav{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // The chunk is looked up by its name, not at a fixed offset, since a WAV may hold other chunks
  // before its samples.
  const auto data = wav.find("data");
  ASSERT_NE(data, std::string::npos);
  // The four bytes after the name are the size, lowest first: A0 0F 00 00 is 4000. Each is cast to
  // unsigned because a plain char may be negative from 0x80 up, and its sign bits would spoil the
  // sum.
  const auto dataSize = static_cast<std::uint8_t>(wav[data + 4]) | static_cast<std::uint8_t>(wav[data + 5]) << 8 |
                        static_cast<std::uint8_t>(wav[data + 6]) << 16 | static_cast<std::uint8_t>(wav[data + 7]) << 24;
  // 0.125 s is 2000 samples of 2 bytes. No rate or channel count was given, so this also fixes the
  // defaults at 32000 bytes a second.
  EXPECT_EQ(dataSize, 4000u);  // 0.125 s
  // A negative length is refused as an argument, not taken as "no limit".
  EXPECT_EQ(harness.failureCode("tavrin/audio_recorder", "start", {{"recorderId", "capped"}, {"maxDurationMs", -1}}),
            "bad-arguments");
  std::filesystem::remove_all(folder);
}

// Without a source named for tests, the answer is the desktop's: yes with a capture device, else no and why.
TEST_F(Audio, PermissionIsWhetherThereIsAMicrophone) {
  ChannelHarness harness;
  harness.add("audio_recorder", tavrin_audio_recorder_plugin_register_with_registrar);
  g_unsetenv("TAVRIN_AUDIO_SOURCE");
  const json answer = harness.call("tavrin/audio_recorder", "hasPermission", {{"recorderId", "r"}});
  // Set back before the checks, because the skip below leaves the test at once.
  g_setenv("TAVRIN_AUDIO_SOURCE", "audiotestsrc", TRUE);
  // Both answers can be right, depending on the machine, so only the one without a microphone is
  // checked in full.
  if (answer == json{{"granted", true}}) GTEST_SKIP() << "this machine has a microphone";
  EXPECT_EQ(answer, (json{{"granted", false}, {"message", "No microphone was found on this computer."}}));
}

// An MP3 made here (LAME) plays from memory like a WAV.
TEST_F(Audio, PlaysAnMp3FromMemory) {
  ChannelHarness harness;
  harness.add("audio_player", tavrin_audio_player_plugin_register_with_registrar);
  // The test uses GStreamer itself before the player does, so it must start it here; starting it
  // again does nothing.
  ASSERT_TRUE(gst_init_check(nullptr, nullptr, nullptr));
  GError* error = nullptr;
  // The source ends after 20 buffers, which is what brings the end-of-stream message awaited
  // below. The sink is named so that it can be found and given its path.
  GstElement* encoder = gst_parse_launch(
      "audiotestsrc num-buffers=20 ! audioconvert ! lamemp3enc ! filesink name=out", &error);
  ASSERT_NE(encoder, nullptr) << (error ? error->message : "");
  gchar* dir = g_dir_make_tmp("tavrin-mp3-XXXXXX", nullptr);
  const std::string path = std::string(dir) + "/tone.mp3";
  g_free(dir);
  GstElement* out = gst_bin_get_by_name(GST_BIN(encoder), "out");
  g_object_set(out, "location", path.c_str(), nullptr);
  // The lookup returned a reference of its own, which is given back once the path is set.
  gst_object_unref(out);
  gst_element_set_state(encoder, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(encoder);
  // Blocks for up to 10 seconds without needing the GLib loop, and returns null on time-out. End
  // of stream means the sink has received the whole MP3, while an error would fail the type check.
  GstMessage* end = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(GST_MESSAGE_TYPE(end), GST_MESSAGE_EOS);
  gst_message_unref(end);
  gst_object_unref(bus);
  // An element must be back in the NULL state before its last reference goes. It also closes the
  // file, so the read below sees all of it.
  gst_element_set_state(encoder, GST_STATE_NULL);
  gst_object_unref(encoder);
  std::ifstream file(path, std::ios::binary);
  const std::string mp3{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // Guards against an empty or cut-off file, which would make the playback check meaningless.
  ASSERT_GT(mp3.size(), 1000u);

  EXPECT_EQ(harness.call("tavrin/audio_player", "play", {{"bytes", base64(mp3)}, {"mimeType", "audio/mpeg"}}),
            (json{{"started", true}}));
  harness.call("tavrin/audio_player", "stop");
  // The folder's own string was freed earlier, so it is found again as the parent of the file.
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

// With no sound device, the automatic sink would play into nothing: that is a failure the caller hears of.
TEST_F(Audio, NoSoundOutputIsAFailure) {
  ChannelHarness harness;
  harness.add("audio_player", tavrin_audio_player_plugin_register_with_registrar);
  // Removing the name leaves the choice of output to the player, as on a user's desktop.
  g_unsetenv("TAVRIN_AUDIO_SINK");
  auto play = harness.start("tavrin/audio_player", "play", {{"bytes", base64(silentWav(1600))}});
  std::string code;
  try {
    // Success is allowed too, so the outcome is only noted here: a ChannelFailure leaves its code,
    // and a sound that plays leaves the code empty.
    harness.wait(play);
  } catch (const engine::ChannelFailure& failure) {
    code = failure.code();
  }
  // Comes before the skip, which would otherwise leave the variable unset for later tests.
  g_setenv("TAVRIN_AUDIO_SINK", "fakesink", TRUE);
  harness.call("tavrin/audio_player", "stop");
  if (code.empty()) GTEST_SKIP() << "this machine has a sound output";
  EXPECT_EQ(code, "sound-unavailable");
}

}  // namespace
