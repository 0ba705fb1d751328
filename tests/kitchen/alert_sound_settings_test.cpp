// The alert sound settings on the headless tester, with the recorder, the file picker and the player faked
// on their service channels and the sound files in a temporary folder: a recording stored as the
// business's kitchen sound and previewed, the 8-second stop, the failures each raise on the status line,
// picked files by size and name, mute and the default chime, and a choice kept by an older installation.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/services/native/native_bytes.hpp"
#include "data/services/storage_service.hpp"
#include "embedding/channel_registry.hpp"
#include "screens/verticals/restaurant/shared/restaurant_alerts.hpp"
#include "support/loopback_screen_test.hpp"
#include "ui/gesture.hpp"
#include "ui/keys.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;

// Expected while nothing is registered on the recorder channel; the failures test meets it by
// tapping Record before its first call to fakeRecorder().
constexpr const char* kRecordingUnavailable =
    "Recording is unavailable in this installation. You can still choose an audio file or use the default chime.";

// Drives the real settings dialog from the button on /sounds. What the dialog asks of the platform
// lands in the fields at the end of the class, and what it saves is read back from disk with
// stored(). No recorder is registered here, so a test that needs one calls fakeRecorder() first.
class AlertSoundSettingsTest : public LoopbackScreenTest {
 protected:
  // The folder and the handlers are in place before startRouter(), so nothing the screen does can
  // reach a real folder or device. The handlers capture this, which is why the destructor has to
  // take them out again.
  AlertSoundSettingsTest() : LoopbackScreenTest({}) {
    RestaurantSoundStore::setBaseFolder([dir = folder.path().string()] { return dir; });
    auto& channels = engine::ChannelRegistry::instance();
    channels.registerHandler("tavrin/audio_player", [this](const std::string& method, const json& arguments) -> async::Task<json> {
      if (method == "play") played.push_back(arguments);
      co_return json(nullptr);
    });
    // The picker answers with a path as a JSON string, or with null when picked is empty, which
    // the dialog takes as nothing chosen. The value is read at the time of the call, so a test
    // sets picked before it taps.
    channels.registerHandler("tavrin/file_selector", [this](const std::string& method, const json&) -> async::Task<json> {
      if (method == "openFile") co_return picked ? json(*picked) : json(nullptr);
      co_return json(nullptr);
    });
    startRouter({{.path = "/sounds",
                  .builder = [](const router::RouteState&) -> ui::Node {
                    // Business 7 and the kitchen channel decide both names used below: the file
                    // 7-kitchen.txt and the older storage key restaurant-alert:7:kitchen. Change
                    // them together.
                    return RestaurantSoundButton{.businessId = 7, .channel = RestaurantAlertChannel::kitchen};
                  }}},
                "/sounds");
  }
  // The screen ends first, while the handlers it may still call exist. The registry and the base
  // folder outlive the test object, so leaving them set would hand the next test handlers with a
  // dangling this.
  ~AlertSoundSettingsTest() override {
    endScreen();
    auto& channels = engine::ChannelRegistry::instance();
    for (const char* channel : {"tavrin/audio_player", "tavrin/file_selector", "tavrin/audio_recorder"}) channels.unregisterHandler(channel);
    RestaurantSoundStore::setBaseFolder({});
  }

  // A recorder that grants the microphone unless told not to, and remembers the recorder it started.
  void fakeRecorder(bool granted = true) {
    // A second call replaces the recorder of the first, even with the dialog open; the failures
    // test turns a refusal into a grant this way. The flag is captured by value, so it belongs to
    // the handler and not to the fixture.
    engine::ChannelRegistry::instance().registerHandler(
        "tavrin/audio_recorder", [this, granted](const std::string& method, const json& arguments) -> async::Task<json> {
          recorderCalls.push_back(method);
          if (method == "hasPermission") co_return json{{"granted", granted}};
          if (method == "start") recorderId = arguments.value("recorderId", "");
          co_return json(nullptr);
        });
  }
  // Plays the device's part: the event goes from the test to the app, addressed with the id that
  // the last start call carried. A recording must therefore have started, or the id is still
  // empty.
  void sendChunk(const std::string& bytes) {
    tester.loop().await(engine::ChannelRegistry::instance().invoke(
        "tavrin/audio_recorder/events", "data", json{{"recorderId", recorderId}, {"bytes", encodeNativeBytes(bytes)}}));
  }
  // The wait for the loading text to go lets the kept choice arrive before a test taps anything. A
  // failed ASSERT leaves just this helper, and the calling test runs on.
  void openSettings() {
    tester.tap(find::tooltip("Alert sounds"));
    ASSERT_TRUE(waitFor(find::text("Play when a new ticket reaches this kitchen display.")));
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Loading…")); }));
  }
  // Gives the file's exact text, or none when it was never written. The forms met here are
  // "default", a type and encoded bytes as in "audio/wav;...", and either of them behind "muted|".
  // Binary mode keeps line-end conversion out of the comparison.
  std::optional<std::string> stored() {
    const auto file = folder.path() / "restaurant_alert_sounds" / "7-kitchen.txt";
    if (!std::filesystem::exists(file)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool showsStatus(const std::string& text) { return waitFor(find::text(text)); }
  // Whether "Done" takes a press: no action runs.
  bool idle() {
    // The enabled flag sits on the gesture detector within the button, so that element is looked
    // up by type. No match, as after the dialog has closed, or more than one counts as not idle.
    const auto found = tester.findAll(find::type<ui::GestureDetector>().inside(find::key("alert-sound-done")));
    if (found.size() != 1) return false;
    const auto* detector = dynamic_cast<const ui::ElementOf<ui::GestureDetector>*>(found.front());
    return detector && detector->props().enabled;
  }
  // A status text or a call to the player can be seen before the action behind it has finished, so
  // tests wait here before the next tap.
  bool settled() { return pumpUntil([&] { return idle(); }); }
  // Until the sound file holds `text` and the dialog is free for the next action.
  bool savedAs(const std::string& text) { return pumpUntil([&] { return stored() == text && idle(); }); }
  std::string writeFile(const std::string& name, std::size_t size) {
    const auto path = folder.path() / name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the path is returned. Size 0 still creates the file, which the empty.mp3 case needs.
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    return path.string();
  }

  std::vector<json> played;
  std::optional<std::string> picked;
  // Method names in the order of the calls; the first test counts "create" and "dispose" in it to
  // follow the recorder's life.
  std::vector<std::string> recorderCalls;
  std::string recorderId;
};

// The steps build on one another: the sound recorded first is previewed, muted, and then replaced
// by the chime, and the second recording starts from that muted state. Moving a step changes the
// texts expected after it.
TEST_F(AlertSoundSettingsTest, ARecordingIsStoredAsTheKitchenSoundAndPreviews) {
  fakeRecorder();
  openSettings();
  tester.tap(find::text("Record a sound"));
  ASSERT_TRUE(showsStatus("Recording. Tap Stop and save when done.")) << shownTexts();
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the rest of the id open.
  EXPECT_EQ(recorderId.rfind("tavrin-alert-", 0), 0u) << recorderId;
  EXPECT_TRUE(tester.exists(find::text("Stop and save")));
  // Two chunks, so that the check on "abcdefgh" below also proves they are joined in the order
  // they came.
  sendChunk("abcd");
  sendChunk("efgh");
  tester.tap(find::text("Stop and save"));
  ASSERT_TRUE(showsStatus("Saved on this device.")) << shownTexts();
  ASSERT_TRUE(settled());

  const auto text = stored();
  ASSERT_TRUE(text);
  ASSERT_EQ(text->rfind("audio/wav;", 0), 0u);
  // "audio/wav;" is 10 characters long; the encoded sound follows it.
  const std::string wav = decodeNativeBytes(text->substr(10));
  // A 44-byte WAV header and the 8 bytes of the two chunks make 52.
  ASSERT_EQ(wav.size(), 52u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  // The sample rate is stored low byte first: 16000 is 0x3E80, so byte 24 holds 0x80 and byte 25
  // holds 0x3E. The casts keep 0x80 from turning negative, and the shift binds tighter than the
  // "or".
  EXPECT_EQ(static_cast<unsigned char>(wav[24]) | static_cast<unsigned char>(wav[25]) << 8, 16000 & 0xFFFF);
  EXPECT_EQ(wav.substr(36, 4), "data");
  // The low byte of the data length, which has to match the 8 sample bytes after the header.
  EXPECT_EQ(static_cast<unsigned char>(wav[40]), 8);
  EXPECT_EQ(wav.substr(44), "abcdefgh");

  tester.tap(find::text("Preview sound"));
  ASSERT_TRUE(pumpUntil([&] { return !played.empty(); }));
  ASSERT_TRUE(settled());
  EXPECT_EQ(played.back().value("mimeType", ""), "audio/wav");
  EXPECT_EQ(decodeNativeBytes(played.back().value("bytes", "")), wav);

  // Muting keeps the sound, and a muted channel still previews it.
  tester.tap(find::key("alert-sound-enabled"));
  // Muting puts "muted|" before the unchanged text, so switching the sound on again needs no new
  // recording.
  ASSERT_TRUE(savedAs("muted|" + *text)) << stored().value_or("none");
  EXPECT_TRUE(tester.exists(find::text("Muted"))) << shownTexts();
  // Emptied so that the wait below sees the second preview and not the one from before.
  played.clear();
  tester.tap(find::text("Preview sound"));
  ASSERT_TRUE(pumpUntil([&] { return !played.empty(); }));
  ASSERT_TRUE(settled());
  EXPECT_EQ(decodeNativeBytes(played.back().value("bytes", "")), wav);
  // The default chime while muted stays muted.
  tester.tap(find::text("Use default chime"));
  ASSERT_TRUE(savedAs("muted|default")) << stored().value_or("none");

  // A second recording stops by itself after 8 seconds; the recorder made for the first is used again.
  tester.tap(find::text("Record a sound"));
  ASSERT_TRUE(showsStatus("Recording. Tap Stop and save when done."));
  sendChunk("zz");
  // Stop is not tapped here; the passing of 8 seconds alone ends the recording and saves it.
  tester.pump(std::chrono::seconds(8));
  ASSERT_TRUE(showsStatus("Saved on this device.")) << shownTexts();
  ASSERT_TRUE(settled());
  EXPECT_TRUE(tester.exists(find::text("Record a sound")));
  // The channel is still muted, so the prefix to cut is "muted|audio/wav;". After decoding, the 44
  // header bytes are cut as well, which leaves the two bytes sent.
  EXPECT_EQ(decodeNativeBytes(stored()->substr(std::string("muted|audio/wav;").size())).substr(44), "zz");
  EXPECT_EQ(std::count(recorderCalls.begin(), recorderCalls.end(), "create"), 1);

  tester.tap(find::text("Done"));
  // Closing the dialog releases the recorder once, though it served two recordings. The call comes
  // after the tap, hence the wait.
  ASSERT_TRUE(pumpUntil([&] { return std::count(recorderCalls.begin(), recorderCalls.end(), "dispose") == 1; }));
}

TEST_F(AlertSoundSettingsTest, RecordingFailuresShowOnTheStatusLineAndKeepTheOldSound) {
  // Gives the last check a known text to find unchanged. The key is the file name without its
  // folder and extension.
  RestaurantSoundStore::write("7-kitchen", "default");
  openSettings();
  tester.tap(find::text("Record a sound"));
  EXPECT_TRUE(showsStatus(kRecordingUnavailable)) << shownTexts();

  // The same dialog stays open throughout, so this also shows that an earlier failure does not
  // block the next try.
  fakeRecorder(false);
  tester.tap(find::text("Record a sound"));
  EXPECT_TRUE(showsStatus("Microphone permission is required to record a sound.")) << shownTexts();

  fakeRecorder(true);
  tester.tap(find::text("Record a sound"));
  ASSERT_TRUE(showsStatus("Recording. Tap Stop and save when done."));
  // Stopped without a single chunk: an empty recording is reported and not saved as a bare header.
  tester.tap(find::text("Stop and save"));
  EXPECT_TRUE(showsStatus("No audio was recorded.")) << shownTexts();

  tester.tap(find::text("Record a sound"));
  ASSERT_TRUE(showsStatus("Recording. Tap Stop and save when done."));
  tester.loop().await(engine::ChannelRegistry::instance().invoke("tavrin/audio_recorder/events", "error",
                                                                 json{{"recorderId", recorderId}, {"message", "unplugged"}}));
  EXPECT_TRUE(showsStatus("The microphone stopped recording. Try again or choose an audio file.")) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Record a sound")));
  // One second longer than the automatic stop, so a timer left over from the broken recording
  // would have fired by now and changed the file.
  tester.pump(std::chrono::seconds(9));
  EXPECT_EQ(stored(), "default") << "nothing was saved";
}

TEST_F(AlertSoundSettingsTest, PickedFilesAreStoredByTheirNameUpToTheLimit) {
  openSettings();
  struct Case {
    std::string name;
    std::size_t size;
    std::optional<std::string> mime;  // none: refused
  };
  // The limit is inclusive: 512 x 1024 = 524288 bytes pass and one more is refused. The contents
  // are just the letter x, so the type must come from the name, and ALERT.MP3 shows that its case
  // does not matter. An empty file is refused in spite of its good name.
  const Case cases[] = {{"ALERT.MP3", 524288, "audio/mpeg"},
                        {"alert.wav", 10, "audio/wav"},
                        {"big.wav", 524289, std::nullopt},
                        {"empty.mp3", 0, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For the first case there is no file yet, so "none" is a real answer; the later cases start
    // from "default", written at the end of the round before.
    const std::string before = stored().value_or("none");
    picked = writeFile(c.name, c.size);
    tester.tap(find::text("Choose audio file"));
    if (c.mime) {
      ASSERT_TRUE(savedAs(*c.mime + ";" + encodeNativeBytes(std::string(c.size, 'x'))));
    } else {
      EXPECT_TRUE(showsStatus("Choose a WAV or MP3 file up to 512 KB.")) << shownTexts();
      ASSERT_TRUE(settled());
      EXPECT_EQ(stored().value_or("none"), before);
    }
    tester.tap(find::text("Use default chime"));
    ASSERT_TRUE(savedAs("default"));
  }
  // Nothing picked: nothing changes.
  picked.reset();
  tester.tap(find::text("Choose audio file"));
  // There is no event to wait for when nothing should happen, so a fixed time passes before the
  // check.
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(stored(), "default");
}

TEST_F(AlertSoundSettingsTest, AChoiceOfAnOlderInstallationIsShownAndSavingWritesTheFile) {
  // Written before the dialog opens, because that is when the choice is read. At this point the
  // sound file does not exist, so "Muted" can come only from this key.
  tester.loop().await(StorageService::saveString("restaurant-alert:7:kitchen", "muted"));
  openSettings();
  EXPECT_TRUE(tester.exists(find::text("Muted"))) << shownTexts();
  tester.tap(find::key("alert-sound-enabled"));
  // The old value names no sound, so switching it on leaves the default chime, and the result goes
  // to the file.
  ASSERT_TRUE(savedAs("default")) << stored().value_or("none");
  EXPECT_TRUE(tester.exists(find::text("On")));
}

}  // namespace
