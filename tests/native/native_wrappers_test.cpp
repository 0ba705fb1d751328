// The module's typed wrappers of the native-service channels: what they send, how they read the
// answers, and that failures reach the caller. Fake handlers stand in for the services.
#include <gtest/gtest.h>

#include <vector>

#include "async/manual_loop.hpp"
#include "data/services/native/audio_player.hpp"
#include "data/services/native/audio_recorder.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "data/services/native/native_bytes.hpp"
#include "data/services/native/printing.hpp"
#include "data/services/native/secure_storage_channel.hpp"
#include "data/services/native/url_launcher.hpp"
#include "embedding/channel_registry.hpp"

namespace {

using json = nlohmann::json;

// One call as the handler received it, copied so that a test can look at it after the call has
// ended.
struct Call {
  std::string method;
  json arguments;
};

// Each test begins with an empty registry, installs the fakes it needs with fake(), runs the
// wrapper's task on loop_ and then inspects calls_.
class NativeWrappers : public ::testing::Test {
 protected:
  // The registry is a singleton and the handlers hold a pointer to this fixture, so it is emptied
  // on both sides: a handler left behind would write into a destroyed calls_.
  void SetUp() override { engine::ChannelRegistry::instance().reset(); }
  void TearDown() override { engine::ChannelRegistry::instance().reset(); }

  // A fake service on `channel` that records its calls and answers `answer(method, arguments)`.
  void fake(const std::string& channel, std::function<json(const std::string&, const json&)> answer) {
    engine::ChannelRegistry::instance().registerHandler(
        channel, [this, answer](const std::string& method, const json& arguments) -> async::Task<json> {
          // Recorded before the answer is worked out, so a call shows up even if answer throws.
          // The captures live in the lambda and not in the coroutine's frame, so the handler must
          // stay registered until its task has finished.
          calls_.push_back({method, arguments});
          co_return answer(method, arguments);
        });
  }

  // await runs a task to its end and either returns its value or throws its failure, which lets
  // the tests use plain expectations.
  async::ManualLoop loop_;
  std::vector<Call> calls_;
};

TEST_F(NativeWrappers, NativeBytesRoundTripAndRefuseWhatIsNotBase64) {
  const std::string all = [] {
    std::string bytes;
    // Covers each byte value once, zero included, which would cut the text short if it were
    // handled as a C string.
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
  }();
  // Lengths 0 to 3 cover the padding cases: one byte over a group of three gives two "=", two
  // bytes give one, three give none.
  for (const std::string& bytes : {std::string(), std::string("a"), std::string("ab"), std::string("abc"), all}) {
    EXPECT_EQ(decodeNativeBytes(encodeNativeBytes(bytes)), bytes);
  }
  EXPECT_EQ(encodeNativeBytes("Man"), "TWFu");
  // In order: a length that is no multiple of four, padding inside a group, a character outside
  // the alphabet, one character too many, padding with no data, and data after the padding.
  for (const char* bad : {"TWF", "TW=u", "T!Fu", "TWFu=", "====", "TQ==TQ=="}) {
    EXPECT_THROW(decodeNativeBytes(bad), std::invalid_argument) << bad;
  }
}

TEST_F(NativeWrappers, SecureStorageSendsKeysAndReadsAnswersTolerantly) {
  fake(SecureStorageChannel::kChannel, [](const std::string& method, const json& arguments) -> json {
    if (method == "read") return arguments["key"] == "auth_token" ? json("token-1") : json(nullptr);
    if (method == "containsKey") return arguments["key"] == "auth_token";
    // The second entry is not a string; readAll leaves it out and still returns the good one.
    if (method == "readAll") return {{"auth_token", "token-1"}, {"broken", 7}};
    return nullptr;
  });
  SecureStorageChannel storage;
  EXPECT_EQ(loop_.await(storage.read("auth_token")), "token-1");
  EXPECT_EQ(loop_.await(storage.read("user_data")), std::nullopt);
  EXPECT_TRUE(loop_.await(storage.containsKey("auth_token")));
  loop_.await(storage.write("tenant_schema", "acme"));
  loop_.await(storage.remove("tenant_schema"));
  loop_.await(storage.removeAll());
  EXPECT_EQ(loop_.await(storage.readAll()), (std::map<std::string, std::string>{{"auth_token", "token-1"}}));

  // Two reads, containsKey, write, remove, removeAll and readAll make seven, which puts the write
  // at index 3. The size has to hold before the indexing below.
  ASSERT_EQ(calls_.size(), 7u);
  EXPECT_EQ(calls_[3].method, "write");
  EXPECT_EQ(calls_[3].arguments, (json{{"key", "tenant_schema"}, {"value", "acme"}}));
  // The names on the channel differ from the wrapper's: remove goes out as "delete" and removeAll
  // as "deleteAll".
  EXPECT_EQ(calls_[4].method, "delete");
  EXPECT_EQ(calls_[5].method, "deleteAll");
}

TEST_F(NativeWrappers, FailuresReachTheCaller) {
  SecureStorageChannel storage;
  // SetUp left the registry empty, so no handler answers this channel.
  EXPECT_THROW(loop_.await(storage.read("auth_token")), engine::MissingPlugin);
  engine::ChannelRegistry::instance().registerHandler(
      SecureStorageChannel::kChannel, [](const std::string&, const json&) -> async::Task<json> {
        throw engine::ChannelFailure("keyring-unavailable", "The keyring is locked");
        // Never reached, but it makes the lambda a coroutine; without it the throw would leave the
        // handler directly instead of travelling through the task.
        co_return nullptr;
      });
  // Caught by hand because the code inside the failure is checked, not just its type.
  try {
    loop_.await(storage.write("auth_token", "x"));
    FAIL() << "the write did not fail";
  } catch (const engine::ChannelFailure& failure) {
    EXPECT_EQ(failure.code(), "keyring-unavailable");
  }
  EXPECT_FALSE(loop_.await(Printing::info()).canPrint);  // a missing printing service offers nothing
}

TEST_F(NativeWrappers, FileDialogsSendTheirOptionsAndReadCancelAsNone) {
  // The handler reads this by reference, so assigning to it sets the answer for the calls that
  // follow.
  json nextAnswer;
  fake(FileDialogs::kChannel, [&](const std::string&, const json&) { return nextAnswer; });

  nextAnswer = "/home/ana/products.xlsx";
  OpenFileOptions open{.title = "",
                       .typeGroups = {{.label = "Product import files", .extensions = {"csv", "xlsx", "xls"}}}};
  EXPECT_EQ(loop_.await(FileDialogs::openFile(open)), "/home/ana/products.xlsx");
  EXPECT_EQ(calls_.back().method, "openFile");
  // The MIME list was never set and still goes out, as an empty array.
  EXPECT_EQ(
      calls_.back().arguments["acceptedTypeGroups"][0],
      (json{{"label", "Product import files"}, {"extensions", {"csv", "xlsx", "xls"}}, {"mimeTypes", json::array()}}));
  // An empty title is left out of the arguments instead of being sent as "".
  EXPECT_FALSE(calls_.back().arguments.contains("title"));

  nextAnswer = nullptr;
  EXPECT_EQ(loop_.await(FileDialogs::openFile(open)), std::nullopt);
  nextAnswer = json::array({"/a.wav", "/b.mp3"});
  EXPECT_EQ(loop_.await(FileDialogs::openFiles(open)), (std::vector<std::string>{"/a.wav", "/b.mp3"}));

  nextAnswer = "/home/ana/customers.xlsx";
  SaveFileOptions save{.title = "Save customers.xlsx", .suggestedName = "customers.xlsx"};
  // The length is passed explicitly so that exactly these four bytes are sent; four bytes make two
  // base64 groups, the second ending in "==".
  EXPECT_EQ(loop_.await(FileDialogs::saveBytes(std::string("PK\x03\x04", 4), save)), "/home/ana/customers.xlsx");
  EXPECT_EQ(calls_.back().method, "saveFile");
  EXPECT_EQ(calls_.back().arguments["bytes"], "UEsDBA==");
  EXPECT_EQ(calls_.back().arguments["title"], "Save customers.xlsx");
  EXPECT_EQ(calls_.back().arguments["suggestedName"], "customers.xlsx");
  nextAnswer = nullptr;
  EXPECT_EQ(loop_.await(FileDialogs::saveLocation(save)), std::nullopt);
  EXPECT_EQ(calls_.back().method, "getSavePath");
}

TEST_F(NativeWrappers, PrintingSendsTheJobOnItsPaper) {
  fake(Printing::kChannel, [](const std::string& method, const json&) -> json {
    if (method == "printPdf") return {{"printed", true}};
    if (method == "sharePdf") return nullptr;
    return {{"canPrint", true}, {"canShare", true}};
  });
  const auto receipt = docs::PageFormat::receipt(docs::ReceiptRoll::mm80);
  EXPECT_TRUE(loop_.await(Printing::printPdf("%PDF", "receipt-R-7", receipt)));
  // A reference into calls_: the next call may move the vector's contents, so it must not be used
  // after the share below.
  const json& sent = calls_.back().arguments;
  EXPECT_EQ(sent["jobName"], "receipt-R-7");
  EXPECT_EQ(sent["bytes"], encodeNativeBytes("%PDF"));
  // The format is read back and compared as a value, which leaves the keys of its JSON form open.
  EXPECT_EQ(docs::PageFormat::fromJson(sent["format"]), receipt);

  // A null answer is read as no result, not as a failure.
  EXPECT_EQ(loop_.await(Printing::sharePdf("%PDF", "receipt.pdf")), std::nullopt);
  EXPECT_EQ(calls_.back().arguments["filename"], "receipt.pdf");
  EXPECT_TRUE(loop_.await(Printing::info()).canShare);
}

TEST_F(NativeWrappers, UrlLauncherAndPlayerAnswerWhatTheServiceSays) {
  EXPECT_FALSE(loop_.await(UrlLauncher::launch("tel:+265991234567")));  // no service: not opened
  fake(UrlLauncher::kChannel, [](const std::string&, const json& arguments) {
    // rfind with position 0 can match only at the start, so this asks whether the address begins
    // with "https:".
    return json(arguments["url"].get<std::string>().rfind("https:", 0) == 0);
  });
  EXPECT_TRUE(loop_.await(UrlLauncher::launch("https://wa.me/265991234567")));
  EXPECT_FALSE(loop_.await(UrlLauncher::canLaunch("file:///etc/passwd")));

  fake(AudioPlayer::kChannel, [](const std::string&, const json&) { return json{{"started", true}}; });
  loop_.await(AudioPlayer::stop());
  loop_.await(AudioPlayer::play("RIFF", "audio/wav"));
  EXPECT_EQ(calls_.back().arguments, (json{{"bytes", encodeNativeBytes("RIFF")}, {"mimeType", "audio/wav"}}));
  EXPECT_EQ(calls_[calls_.size() - 2].method, "stop");
}

// A sound that cannot be played gives way to the alert sound; nothing reaches the caller as a failure.
TEST_F(NativeWrappers, PlayOrAlertFallsBackToTheAlertSound) {
  const struct {
    // Points to a literal, so the handler's copy of the pointer stays valid.
    const char* playFailure;  // none: the sound plays
    std::vector<std::string> methods;
  } cases[] = {
      {nullptr, {"stop", "play"}},
      {"playback-failed", {"stop", "play", "playAlertSound"}},
      {"sound-unavailable", {"stop", "play", "playAlertSound"}},
  };
  for (const auto& c : cases) {
    // Without this, the methods of the rows before would be counted in this row's list.
    calls_.clear();
    engine::ChannelRegistry::instance().registerHandler(
        AudioPlayer::kChannel, [this, failure = c.playFailure](const std::string& method, const json& arguments) -> async::Task<json> {
          calls_.push_back({method, arguments});
          // Only "play" fails; the stop before it and the alert sound after it are still answered.
          if (method == "play" && failure != nullptr) throw engine::ChannelFailure(failure, "no");
          co_return json{{"started", true}};
        });
    loop_.await(AudioPlayer::playOrAlert("ID3", "audio/mpeg"));
    std::vector<std::string> methods;
    for (const auto& call : calls_) methods.push_back(call.method);
    EXPECT_EQ(methods, c.methods) << (c.playFailure ? c.playFailure : "plays");
  }
  // Now the alert sound finds no service either, and that second failure has to be swallowed as
  // well.
  engine::ChannelRegistry::instance().reset();  // no playback service at all
  EXPECT_NO_THROW(loop_.await(AudioPlayer::playOrAlert("ID3", "audio/mpeg")));
}

// The answer may be an object with a boolean "granted" or a bare boolean. Anything else, such as
// "yes" or null, counts as refused, and a refusal without a text of its own gets the standard
// message.
TEST_F(NativeWrappers, RecorderReadsThePermissionAnswer) {
  json answer;
  fake(AudioRecorder::kChannel, [&](const std::string&, const json&) { return answer; });
  AudioRecorder recorder("tavrin-alert-1");
  const struct {
    json answer;
    bool granted;
    const char* message;
  } cases[] = {
      {{{"granted", true}}, true, ""},
      {{{"granted", false}, {"message", "No microphone was found on this computer."}}, false,
       "No microphone was found on this computer."},
      {{{"granted", "yes"}}, false, "Recording is not allowed."},
      {true, true, ""},
      {nullptr, false, "Recording is not allowed."},
  };
  for (const auto& c : cases) {
    answer = c.answer;
    const MicrophoneAccess access = loop_.await(recorder.hasPermission());
    EXPECT_EQ(access.granted, c.granted) << c.answer.dump();
    EXPECT_EQ(access.message, c.message) << c.answer.dump();
  }
  EXPECT_EQ(calls_.back().method, "hasPermission");
}

// Both recorders share one event channel, so each event has to be matched by its recorderId before
// it reaches a callback.
TEST_F(NativeWrappers, RecorderDeliversItsOwnChunksAndErrors) {
  fake(AudioRecorder::kChannel, [](const std::string&, const json&) { return json(nullptr); });
  AudioRecorder recorder("tavrin-alert-1");
  AudioRecorder other("tavrin-alert-2");
  std::string received;
  std::vector<std::string> errors;
  loop_.await(recorder.create());
  loop_.await(recorder.startStream(
      {}, [&](const std::string& chunk) { received += chunk; },
      [&](const std::string& message) { errors.push_back(message); }));
  // The whole object is compared: a default format means 16000 Hz and one channel, and no
  // maxDurationMs key is sent when no limit was set.
  EXPECT_EQ(calls_.back().arguments,
            (json{{"recorderId", "tavrin-alert-1"}, {"sampleRate", 16000}, {"numChannels", 1}}));

  // Plays the service's part by calling the event channel in the other direction. It waits for the
  // delivery, so the callbacks have run when it returns.
  auto send = [&](const std::string& method, json arguments) {
    loop_.await(engine::ChannelRegistry::instance().invoke(AudioRecorder::kEventChannel, method, std::move(arguments)));
  };
  send("data", {{"recorderId", "tavrin-alert-1"}, {"bytes", encodeNativeBytes("ab")}});
  send("data", {{"recorderId", "tavrin-alert-2"}, {"bytes", encodeNativeBytes("zz")}});  // not ours
  send("data", {{"recorderId", "tavrin-alert-1"}, {"bytes", "%%%"}});                    // malformed: dropped
  send("data", {{"bytes", encodeNativeBytes("zz")}});                                    // no recorder
  send("data", {{"recorderId", "tavrin-alert-1"}, {"bytes", encodeNativeBytes("cd")}});
  send("error", {{"recorderId", "tavrin-alert-1"}, {"message", "device lost"}});
  // Of the five data events only the first and the last belong to this recorder and can be
  // decoded; a bad chunk does not end the stream.
  EXPECT_EQ(received, "abcd");
  EXPECT_EQ(errors, std::vector<std::string>{"device lost"});

  EXPECT_EQ(loop_.await(recorder.stop()), std::nullopt);
  // A late chunk is dropped quietly; the send itself does not fail.
  send("data", {{"recorderId", "tavrin-alert-1"}, {"bytes", encodeNativeBytes("ef")}});  // after the stop
  EXPECT_EQ(received, "abcd");

  // A capped recording says when it ended itself.
  int limits = 0;
  const RecordFormat capped{.maxDuration = std::chrono::seconds(8)};
  // The same recorder can start again after a stop, and the new callbacks take the place of the
  // old ones.
  loop_.await(recorder.startStream(
      capped, [](const std::string&) {}, [](const std::string&) {}, [&] { ++limits; }));
  EXPECT_EQ(calls_.back().arguments["maxDurationMs"], 8000);
  send("limit", {{"recorderId", "tavrin-alert-2"}});
  send("limit", {{"recorderId", "tavrin-alert-1"}});
  // The limit event of the other recorder is ignored, so one of the two events counts.
  EXPECT_EQ(limits, 1);
}

}  // namespace
