// Stored media pictures and the product image editor on the headless tester, with the file dialog
// answered by a fake service.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "screens/shared/widgets/app_network_image.hpp"
#include "screens/shared/widgets/image_picker_widget.hpp"
#include "data/services/media_url.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "database/temp_folder.hpp"
#include "embedding/channel_registry.hpp"
#include "testing/tester.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;

// Gives each test a clean channel registry and local file list, a temporary folder, and a file
// dialog that answers with `picked` and notes each call in `dialogs`.
class ImagesTest : public ::testing::Test {
 protected:
  ImagesTest() {
    // Both are shared by the whole process, so anything left by an earlier test is dropped before
    // the fake dialog is registered.
    engine::ChannelRegistry::instance().reset();
    MediaUrl::resetLocalFiles();
    engine::ChannelRegistry::instance().registerHandler(
        FileDialogs::kChannel, [this](const std::string& method, const json&) -> async::Task<json> {
          dialogs.push_back(method);
          // The answer is built when the dialog is called, so a test can change `picked` up to the
          // moment it opens the gallery.
          co_return json(picked);
        });
  }
  ~ImagesTest() override {
    // The handler holds a pointer to this fixture and must be gone before the fixture's members
    // are.
    engine::ChannelRegistry::instance().reset();
    MediaUrl::resetLocalFiles();
  }

  // A PNG header of 3 x 2 pixels (all the headless decoder reads).
  std::string imageFile(const std::string& name) {
    const auto path = folder / name;
    // The bytes after IHDR hold the width and height as four-byte big-endian numbers: 0 0 0 3 and
    // 0 0 0 2.
    const char header[] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                           0,      0,   0,   3,   0,    0,    0,      2,    8, 6, 0, 0,  0};
    std::ofstream(path, std::ios::binary).write(header, sizeof header);
    return path.string();
  }

  ui::Node fallback() { return ui::Text{.text = "no picture"}; }

  ui::testing::Tester tester{{900, 700}};
  TempFolder folder;
  std::vector<std::string> picked;
  std::vector<std::string> dialogs;
};

TEST_F(ImagesTest, StoredPathsShowFromTheDiskOnlyForTheProgramsOwnFiles) {
  tester.pumpView(AppNetworkImage{.path = "", .fallback = fallback()});
  EXPECT_TRUE(tester.exists(find::text("no picture")));
  EXPECT_FALSE(tester.exists(find::type<ui::CircularProgress>()));  // no spinner for nothing to load

  tester.pumpView(AppNetworkImage{.path = "products/a.jpg", .width = 100, .height = 100, .fallback = fallback()});
  ASSERT_TRUE(tester.exists(find::type<ui::NetworkImage>()));
  EXPECT_EQ(tester.one(find::type<ui::NetworkImage>()).node().as<ui::NetworkImage>().url,
            MediaUrl::toDisplayUrl("products/a.jpg"));

  // The program's own files are read on the image worker, not while the view builds: the picture once it
  // answers, or the fallback for a file that is missing or empty.
  const std::string own = imageFile("own.png");
  const std::string empty = (folder / "empty.png").string();
  // Opening the stream is enough to create the file, which stays at zero bytes.
  std::ofstream(empty).flush();
  MediaUrl::rememberLocalFile(own);
  MediaUrl::rememberLocalFile(empty);
  tester.pumpView(AppNetworkImage{.path = "file://" + own, .width = 30, .height = 20, .fallback = fallback()});
  ASSERT_TRUE(tester.exists(find::type<ui::Image>()));
  EXPECT_EQ(tester.one(find::type<ui::Image>()).node().as<ui::Image>().file, own);
  tester.pumpAndSettle();
  EXPECT_NE(tester.one(find::type<ui::Image>()).describe().find("decoded"), std::string::npos);
  EXPECT_FALSE(tester.exists(find::type<ui::CircularProgress>()));

  const std::string missing = (folder / "missing.png").string();
  // The missing file is registered too, so the fallback comes from the failed read and not from an
  // unknown path.
  MediaUrl::rememberLocalFile(missing);
  for (const std::string& gone : {missing, empty}) {
    SCOPED_TRACE(gone);
    // A key for each file makes the second round start a new picture instead of keeping the first
    // one's failed state.
    tester.pumpView(AppNetworkImage{.key = gone, .path = gone, .width = 30, .height = 20, .fallback = fallback()});
    EXPECT_EQ(tester.one(find::type<ui::Image>()).node().as<ui::Image>().file, gone);
    tester.pumpAndSettle();
    EXPECT_TRUE(tester.exists(find::text("no picture")));
  }
}

TEST_F(ImagesTest, GalleryPicksStopAtTheImageLimit) {
  struct Case {
    int gallery;
    std::size_t pickedFiles;
    std::size_t handedOver;
    std::string message;
  };
  // The primary picture counts towards the limit. With 8 in the gallery, 10 - 9 leaves room for 1
  // of the 3 picks; with 9 there is no room; with 2 there is room for 7, so both picks pass
  // without a message.
  const Case cases[] = {
      {8, 3, 1, "Only 1 more image can be added"},  // 8 + the primary = 9 of 10
      {9, 3, 0, "Maximum 10 images allowed"},
      {2, 2, 2, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> gallery;
    for (int i = 0; i < c.gallery; ++i) gallery.push_back("products/" + std::to_string(i) + ".jpg");
    picked.clear();
    for (std::size_t i = 0; i < c.pickedFiles; ++i) picked.push_back(imageFile("new" + std::to_string(i) + ".png"));
    dialogs.clear();
    std::vector<std::vector<std::string>> handed;
    // The gallery size differs in each row, so as a key it gives each row a new picker without
    // state from the one before.
    tester.pumpView(ui::Box{.key = c.gallery, .child = ui::Scroll{.child = ui::view<ImagePickerWidget>({
        .primaryImageUrl = "products/main.jpg",
        .imageUrls = gallery,
        .onNewImages = [&handed](std::vector<std::string> files) -> async::Task<void> {
          handed.push_back(std::move(files));
          co_return;
        },
        .maxImages = 10})}});
    tester.tap(find::key("image-picker-add"));
    tester.pumpAndSettle();
    tester.tap(find::text("Choose from Gallery"));
    // Short pumps instead of a settle, so that a message that closes by itself is still on screen
    // for the checks.
    tester.pump(std::chrono::milliseconds(100));
    tester.pump(std::chrono::milliseconds(100));
    if (c.message.empty()) {
      // The two fragments cover both limit messages, whatever number they contain.
      EXPECT_FALSE(tester.exists(find::textContaining("allowed")) || tester.exists(find::textContaining("can be added")));
    } else {
      EXPECT_TRUE(tester.exists(find::text(c.message))) << c.gallery;
    }
    // A full gallery is refused before the file dialog opens, so the user does not choose files in
    // vain.
    if (c.handedOver == 0) {
      EXPECT_TRUE(dialogs.empty()) << c.gallery;
      EXPECT_TRUE(handed.empty());
    } else {
      ASSERT_EQ(handed.size(), 1u) << c.gallery;
      // The picks are cut from the end: the first ones are handed over, in the order chosen and in
      // a single call.
      EXPECT_EQ(handed[0], std::vector<std::string>(picked.begin(), picked.begin() + static_cast<long>(c.handedOver)));
    }
    // Lets this row's message disappear, since the last row checks that none is shown.
    tester.pumpAndSettle();
  }
}

TEST_F(ImagesTest, PrimaryTileWithoutAnAddressRemovesNothing) {
  std::vector<std::string> removed;
  picked = {imageFile("pending.png")};
  // The upload never ends while the test looks, so the file stays pending.
  async::Completer<void> upload;
  tester.pumpView(ui::Scroll{.child = ui::view<ImagePickerWidget>({
      .onNewImages = [&upload](std::vector<std::string>) -> async::Task<void> { co_await upload.task(); },
      .onImageRemoved = [&removed](const std::string& address) { removed.push_back(address); }})});
  tester.tap(find::key("image-picker-add"));
  tester.pumpAndSettle();
  tester.tap(find::text("Choose from Gallery"));
  tester.pump(std::chrono::milliseconds(100));
  tester.pump(std::chrono::milliseconds(100));
  // The pending file already takes the primary place and counts as used, though its upload has not
  // ended.
  EXPECT_TRUE(tester.exists(find::text("Primary Image")));
  EXPECT_TRUE(tester.exists(find::text("1/10 images used")));
  tester.tap(find::tooltip("Remove").first());
  tester.pump(std::chrono::milliseconds(100));
  // The file has no stored address yet, so there is nothing to report to the callback.
  EXPECT_TRUE(removed.empty());
  // The upload handler still waits on this local completer; finishing it here lets the handler end
  // before the completer goes out of scope.
  upload.complete();
  tester.pumpAndSettle();
}

}  // namespace
