/*
 * Drives image uploads end to end: the upload service and its notifier send real HTTP requests
 * through the curl client to a server on this machine, and the tests check what the server
 * received and what the caller got back. The fixture sets up process-wide state (base address, API
 * client, storage channel), so its destructor undoes the client and the channel before the next
 * test. Network work advances only while await turns the manual loop, so a task that is merely
 * created may make no progress. The wall time is fixed, which makes uploaded file names
 * predictable.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "core/config/api_endpoints.hpp"
#include "data/services/api_service.hpp"
#include "data/services/image_upload_service.hpp"
#include "data/services/native/secure_storage_channel.hpp"
#include "data/services/storage_service.hpp"
#include "embedding/channel_registry.hpp"
#include "net/curl_transport.hpp"
#include "providers/image_upload_provider.hpp"
#include "support/loopback_server.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The 12 must agree with the product number the tests pass to uploadProductImage.
constexpr const char* kUploadPath = "/api/products/image-upload/product/12/";

// The server on 127.0.0.1, the API client over curl, and image files in a temporary folder.
class ImageUploadTest : public ::testing::Test {
 protected:
  ImageUploadTest() {
    // The process id keeps the folders of test programs running side by side apart.
    folder_ = std::filesystem::temp_directory_path() / ("image-upload-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    ApiEndpoints::setBaseUrl(server_.url());
    // Uploaded names carry this time in milliseconds, hence the prefix product_1700000000123_ in
    // the expectations.
    loop_.setWallTime(async::WallTime(1'700'000'000'123ms));
    api_.setTenantSchema("acme");
    // A keyring that holds a signed-in session's token.
    engine::ChannelRegistry::instance().registerHandler(
        SecureStorageChannel::kChannel,
        [keys = keyring_](const std::string& method, const engine::json& arguments) -> async::Task<engine::json> {
          // Both methods take their argument with at, so a call without a key throws. Methods
          // other than read and write answer an empty value.
          if (method == "write") (*keys)[arguments.at("key")] = arguments.at("value");
          // The contains check comes first because operator[] on a map would insert an entry for
          // an unknown key.
          if (method == "read") co_return keys->contains(arguments.at("key")) ? (*keys)[arguments.at("key")] : engine::json();
          co_return engine::json();
        });
    // Has to follow the handler's registration, and is awaited so that the token is stored before
    // a test body sends its first request. The first test sees it again as "Bearer signed-in".
    await(StorageService::saveToken("signed-in"));
  }
  // The body runs before the members are destroyed, so the client is reset while loop_, which its
  // transport was given, still exists.
  ~ImageUploadTest() override {
    ApiService::reset();
    engine::ChannelRegistry::instance().reset();
    std::filesystem::remove_all(folder_);
  }

  std::string imageFile(const std::string& name, const std::string& bytes) {
    const auto path = folder_ / name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before an upload can read it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // Turns the loop in slices of 5 ms until the task is ready or 10 s have passed, then takes the
  // result. A failed task throws from here, which failureOf relies on.
  template <typename T>
  T await(async::Task<T> task) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!task.ready() && std::chrono::steady_clock::now() < deadline) loop_.runUntil([&] { return task.ready(); }, 5ms);
    return std::move(task).take();
  }
  // Turns a task's exception into its text. A task that succeeds gives "no failure", so an
  // unexpected success shows up as an ordinary mismatch.
  std::string failureOf(async::Task<std::string> task) {
    try {
      await(std::move(task));
    } catch (const std::exception& error) {
      return error.what();
    }
    return "no failure";
  }

  // Members are initialised in the order they are declared: loop_ must come before api_, whose
  // transport uses it, and api_ before service_.
  async::ManualLoop loop_;
  std::shared_ptr<std::map<std::string, engine::json>> keyring_ = std::make_shared<std::map<std::string, engine::json>>();
  testsupport::LoopbackServer server_;
  // The program's client (an upload takes its key from the business the program is in).
  ApiService& api_ = [this]() -> ApiService& {
    // The client has to be replaced before instance() is called, so that the reference names the
    // one over curl.
    ApiService::reset(std::make_shared<net::CurlTransport>(net::CurlTransportOptions{}, loop_));
    return ApiService::instance();
  }();
  ImageUploadService service_{api_};
  std::filesystem::path folder_;
};

TEST_F(ImageUploadTest, SendsTheFileAsAMultipartFormAndAnswersItsDisplayAddress) {
  server_.post(kUploadPath, [](const httplib::Request&, httplib::Response& res) {
    res.status = 201;
    res.set_content(R"({"url":"media/products/x.jpg"})", "application/json");
  });
  // The length is given because the ninth byte is a zero: without it the string would end after 8
  // bytes, and the test could not tell whether an upload survives a zero byte.
  const auto file = imageFile("shelf photo.png", std::string("\x89PNG\r\n\x1a\n\0pixels", 15));

  EXPECT_EQ(await(service_.uploadProductImage(12, file)), server_.url("/media/products/x.jpg"));

  const auto requests = server_.requestsTo(kUploadPath);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer signed-in");
  EXPECT_TRUE(requests[0].header("Content-Type").starts_with("multipart/form-data; boundary="));
  ASSERT_EQ(requests[0].files.size(), 1u);
  const auto& part = requests[0].files[0];
  EXPECT_EQ(part.name, "image");
  EXPECT_EQ(part.filename, "product_1700000000123_shelf photo.png");
  EXPECT_EQ(part.content_type, "image/png");
  EXPECT_EQ(part.content, std::string("\x89PNG\r\n\x1a\n\0pixels", 15));
}

TEST_F(ImageUploadTest, AnswersThatCannotBeUsedFailWithTheirReason) {
  struct Case {
    int status;
    std::string body;
    std::string failure;
  };
  // A 202 fails even though its body holds an address, and the message then carries the status. A
  // blank address counts as a missing one, and a refusal with a detail reports that detail.
  const std::vector<Case> cases = {
      {202, R"({"url":"products/x.jpg"})", "Error uploading image: Failed to upload image: 202"},
      {200, R"({"path":"products/x.jpg"})", "Error uploading image: Upload response did not include an image URL"},
      {200, R"({"url":"  "})", "Error uploading image: Upload response did not include an image URL"},
      {400, R"({"detail":"Image too large."})", "Error uploading image: Image too large."},
  };
  // Atomic because the handler may read it on a server thread while the test sets it.
  std::atomic<std::size_t> current{0};
  server_.post(kUploadPath, [&](const httplib::Request&, httplib::Response& res) {
    const auto& c = cases[current];
    res.status = c.status;
    res.set_content(c.body, "application/json");
  });
  const auto file = imageFile("a.jpg", "jpeg");
  for (const auto& c : cases) {
    // The index comes from the element's distance to the start of the vector, so c must stay a
    // reference; a copy would have an unrelated address. For the third case this gives 2.
    current = static_cast<std::size_t>(&c - cases.data());
    EXPECT_EQ(failureOf(service_.uploadProductImage(12, file)), c.failure) << c.body;
  }
  // A product made on this device and not synced yet is refused before anything is sent.
  const auto sent = server_.requestCount();
  EXPECT_EQ(failureOf(service_.uploadProductImage(-5, file)), ImageUploadService::kNotSynced);
  // Comparing with the count taken just before leaves the earlier cases' requests out of it.
  EXPECT_EQ(server_.requestCount(), sent);
}

// An upload answered with a success that holds no address may have stored the image: the same image sent
// again goes under the first attempt's key, so the server keeps one copy of it.
TEST_F(ImageUploadTest, AnUploadAnsweredWithoutItsAddressGoesAgainUnderItsKey) {
  std::atomic<bool> answered{false};
  server_.post(kUploadPath, [&](const httplib::Request&, httplib::Response& res) {
    res.status = 201;
    // The first answer is a 201 with a detail, yet the failure expected below is the missing
    // address, not that detail.
    res.set_content(answered ? R"({"url":"media/products/x.jpg"})" : R"({"detail":"Uploaded."})", "application/json");
  });
  const auto file = imageFile("a.jpg", "jpeg");
  EXPECT_EQ(failureOf(service_.uploadProductImage(12, file)), "Error uploading image: Upload response did not include an image URL");
  answered = true;
  EXPECT_EQ(await(service_.uploadProductImage(12, file)), server_.url("/media/products/x.jpg"));
  const auto sent = server_.requestsTo(kUploadPath);
  ASSERT_EQ(sent.size(), 2u);
  // Checked first, because two empty keys would also compare equal.
  EXPECT_FALSE(sent[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key"));
}

TEST_F(ImageUploadTest, ABatchStopsAtItsFirstFailureAndKeepsWhatWasUploaded) {
  server_.post(kUploadPath, [](const httplib::Request& req, httplib::Response& res) {
    const auto& part = req.get_file_value("image");
    // The suffix is tested since the sent name has the time in front, as in
    // product_1700000000123_b.jpg.
    if (part.filename.ends_with("_b.jpg")) {
      res.status = 500;
      res.set_content(R"({"detail":"Disk full"})", "application/json");
      return;
    }
    res.set_content(json{{"url", "products/" + part.filename}}.dump(), "application/json");
  });
  auto notifier = std::make_shared<ImageUploadNotifier>(std::make_unique<ImageUploadService>(api_));
  const auto a = imageFile("a.jpg", "a");

  // The failed batch answers an empty list although a.jpg was stored; its address is found in the
  // notifier's state instead.
  EXPECT_TRUE(await(notifier->uploadProductImages(12, {a, imageFile("b.jpg", "b"), imageFile("c.jpg", "c")})).empty());
  const std::string first = server_.url("/media/products/product_1700000000123_a.jpg");
  EXPECT_EQ(notifier->state(), (ImageUploadState{.isUploading = false,
                                                 .uploadedUrls = {first},
                                                 .error = "Error uploading image: Disk full"}));
  // One request each for a.jpg and b.jpg. The server would have accepted c.jpg, so the count shows
  // that it was never sent.
  EXPECT_EQ(server_.requestsTo(kUploadPath).size(), 2u);

  // The next batch starts without the old failure.
  EXPECT_EQ(await(notifier->uploadProductImages(12, {a})), std::vector<std::string>{first});
  // Same file name and same fixed time give the same address, and the state keeps both entries,
  // while the call above answers just its own batch.
  EXPECT_EQ(notifier->state(), (ImageUploadState{.uploadedUrls = {first, first}, .error = std::nullopt}));

  // Deleting removes every entry of the address; a failure keeps the list.
  server_.post("/api/products/delete-image/", [&](const httplib::Request& req, httplib::Response& res) {
    res.status = json::parse(req.body).at("url") == first ? 200 : 404;
    res.set_content(R"({"detail":"No such image."})", "application/json");
  });
  // The failure arrives in the state's error, not as an exception, which would end the test here.
  await(notifier->deleteImage("https://elsewhere.example/x.jpg"));
  EXPECT_EQ(notifier->state().error, "Error deleting image: No such image.");
  EXPECT_EQ(notifier->state().uploadedUrls.size(), 2u);
  // One call removes both equal entries.
  await(notifier->deleteImage(first));
  EXPECT_TRUE(notifier->state().uploadedUrls.empty());
}

}  // namespace
