// Pictures chosen through the file dialog service (a fake here) and made ready to send: turned upright,
// fitted to the limits, saved again as JPEG on a worker.
#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "async/manual_loop.hpp"
#include "data/services/native/image_picker.hpp"
#include "docs/image.hpp"
#include "embedding/channel_registry.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::string readFile(const fs::path& path) {
  // Binary mode and the stream buffer iterators hand over the bytes unchanged, with no white space
  // skipped. A file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) {
  // The temporary stream is closed at the end of the statement, so the file is complete before a
  // caller goes on to read it.
  std::ofstream(path, std::ios::binary) << bytes;
}

// A PNG of `width` x `height`, half transparent.
fs::path png(const fs::path& folder, const std::string& name, int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  // The 0.5 is the alpha. JPEG has no transparency, so preparing such a picture also has to cope
  // with losing it.
  cairo_set_source_rgba(cr, 0.9, 0.3, 0.1, 0.5);
  cairo_paint(cr);
  cairo_destroy(cr);
  const fs::path file = folder / name;
  cairo_surface_write_to_png(surface, file.c_str());
  cairo_surface_destroy(surface);
  return file;
}

// The JPEG with an EXIF block that says "turn 90 degrees clockwise to show" (orientation 6), as a camera
// writes a portrait photo.
std::string withSidewaysExif(const std::string& jpeg) {
  // The lengths are given because the pieces contain zero bytes, at which a plain C string would
  // end.
  const std::string tiff = std::string("MM\0*\0\0\0\x08", 8) + std::string("\0\x01", 2) +  // one entry
                           std::string("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12) +          // orientation 6
                           std::string("\0\0\0\0", 4);
  const std::string body = std::string("Exif\0\0", 6) + tiff;
  // A JPEG segment's length counts its own two bytes but not the marker. Here the body is 6 + 26 =
  // 32 bytes, so the length is 34, written below with the high byte first.
  const std::size_t length = body.size() + 2;
  const std::string segment = std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) +
                              static_cast<char>(length & 0xFF) + body;
  // The first two bytes are the JPEG's start marker, which has to stay in front; the new segment
  // goes directly after it.
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

struct Size {
  int width, height;
  bool operator==(const Size&) const = default;
};

// Decodes the picture and measures it, so the checks rest on the bytes that would be sent.
Size sizeOf(const std::string& bytes) {
  const auto image = docs::ImageData::decode(bytes);
  return {image.width(), image.height()};
}

class ImagePickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry is shared by the whole process. Resetting it before and after each test keeps
    // out foreign handlers and drops the one below, which refers to a test's local variables.
    engine::ChannelRegistry::instance().reset();
    gchar* dir = g_dir_make_tmp("tavrin-picker-XXXXXX", nullptr);
    folder_ = dir;
    // g_dir_make_tmp hands over a string the caller must free; the path has its own copy by then.
    g_free(dir);
  }
  void TearDown() override {
    engine::ChannelRegistry::instance().reset();
    fs::remove_all(folder_);
  }

  async::ManualLoop loop_;
  fs::path folder_;
};

TEST_F(ImagePickerTest, FitsPicturesToTheLimitsAndTurnsThemUpright) {
  // Stored as 400 x 100 and tagged as lying on its side, so shown upright it is 100 x 400.
  const std::string sideways = withSidewaysExif(docs::scaledJpeg(readFile(png(folder_, "raw.png", 400, 100)), {}));
  writeFile(folder_ / "portrait.jpeg", sideways);
  // One factor scales both sides, and the tighter limit sets it. The banner could shrink by
  // 1920/3840 = 0.5 or 720/1080 = 0.67, so 0.5 gives 1920 x 540. The icon's 256/1000 turns 300
  // into 76.8, rounded to 77. The tall picture has no height limit and is narrow enough, so it
  // keeps its size.
  const struct {
    fs::path file;
    ImagePickOptions options;
    Size size;
    const char* name;
  } cases[] = {
      {png(folder_, "wide.png", 3200, 1000), {.maxWidth = 1600, .quality = 85}, {1600, 500}, "wide.jpg"},
      {png(folder_, "small.png", 640, 480), {.maxWidth = 1600, .quality = 85}, {640, 480}, "small.jpg"},  // never enlarged
      {png(folder_, "tall.png", 1000, 3000), {.maxWidth = 1600, .quality = 85}, {1000, 3000}, "tall.jpg"},
      {png(folder_, "banner.png", 3840, 1080), {.maxWidth = 1920, .maxHeight = 720, .quality = 88}, {1920, 540}, "banner.jpg"},
      {png(folder_, "icon.png", 300, 1000), {.maxWidth = 256, .maxHeight = 256, .quality = 88}, {77, 256}, "icon.jpg"},
      // Upright it is 100 x 400; read as stored it would be 50 x 13.
      {folder_ / "portrait.jpeg", {.maxWidth = 50, .quality = 85}, {50, 200}, "portrait.jpg"},
  };
  for (const auto& c : cases) {
    const auto pictures = loop_.await(ImagePicker::prepare({c.file.string()}, c.options));
    ASSERT_EQ(pictures.size(), 1u);
    const PickedImage& picture = pictures.front();
    EXPECT_EQ(static_cast<unsigned char>(picture.bytes[0]), 0xFF) << c.name;  // a JPEG
    EXPECT_EQ(sizeOf(picture.bytes), c.size) << c.name;
    EXPECT_EQ(picture.name, c.name);
    EXPECT_EQ(picture.mimeType, "image/jpeg");
    // The name takes the new .jpg ending, while the path still points to the file that was chosen.
    EXPECT_EQ(picture.path, c.file.string());
  }

  // The decoding is a worker's: the loop's thread goes on at once.
  const std::string small = (folder_ / "small.png").string();
  auto pending = ImagePicker::prepare({(folder_ / "wide.png").string()}, cases[0].options);
  EXPECT_FALSE(pending.ready());
  // Waits for the worker before going on, so it is not still reading when the folder is removed.
  loop_.await(pending);

  // A higher quality makes a larger file of the same picture.
  const ImagePickOptions low{.quality = 20}, high{.quality = 95};
  // A quality without any size limit is enough to have the picture saved again, unlike the default
  // options further down.
  const auto cheap = loop_.await(ImagePicker::prepare({small}, low));
  const auto fine = loop_.await(ImagePicker::prepare({small}, high));
  EXPECT_LT(cheap.front().bytes.size(), fine.front().bytes.size());

  // No limit at all: the file as it is.
  const auto original = loop_.await(ImagePicker::prepare({small}, ImagePickOptions{}));
  EXPECT_EQ(original.front().bytes, readFile(small));
  EXPECT_EQ(original.front().name, "small.png");
  EXPECT_EQ(original.front().mimeType, "image/png");
}

TEST_F(ImagePickerTest, PicksSeveralThroughTheDialogAndNamesABrokenFile) {
  // The fake dialog captures this variable by reference, so each later assignment changes what the
  // next pick is given.
  json answer = json::array({png(folder_, "a.png", 2000, 2000).string(), png(folder_, "b.png", 10, 20).string()});
  json sent;
  engine::ChannelRegistry::instance().registerHandler(
      "tavrin/file_selector", [&](const std::string& method, const json& arguments) -> async::Task<json> {
        sent = {{"method", method}, {"arguments", arguments}};
        co_return answer;
      });
  const ImagePickOptions options{.maxWidth = 1600, .quality = 85};
  const auto pictures = loop_.await(ImagePicker::pickImages(options));
  EXPECT_EQ(sent["method"], "openFiles");
  EXPECT_EQ(sent["arguments"]["title"], "Choose a photo");
  EXPECT_EQ(sent["arguments"]["acceptedTypeGroups"][0]["extensions"], json::array({"jpg", "jpeg", "png", "webp"}));
  ASSERT_EQ(pictures.size(), 2u);
  // The first picture shrinks by 1600/2000 = 0.8 on both sides; the second is within the limit and
  // stays as it is.
  EXPECT_EQ(sizeOf(pictures[0].bytes), (Size{1600, 1600}));
  EXPECT_EQ(sizeOf(pictures[1].bytes), (Size{10, 20}));

  answer = json::array();  // cancelled
  EXPECT_TRUE(loop_.await(ImagePicker::pickImages(options)).empty());
  // For a single picture a cancelled dialog answers null, which becomes an empty optional and not
  // an error.
  answer = nullptr;
  EXPECT_EQ(loop_.await(ImagePicker::pickImage(options)), std::nullopt);

  writeFile(folder_ / "notes.png", "not a picture at all");
  const struct {
    std::string file;
    const char* message;
  } broken[] = {
      {(folder_ / "notes.png").string(), "notes.png: The image could not be read"},
      {(folder_ / "gone.png").string(), "Could not read the photo."},
  };
  for (const auto& c : broken) {
    // A single pick is answered with a plain path string, where several come as an array.
    answer = c.file;
    try {
      loop_.await(ImagePicker::pickImage(options));
      ADD_FAILURE() << c.file << " was read";
    } catch (const std::runtime_error& error) {
      // rfind from position 0 matches only at the start, so this checks the beginning of the
      // message and lets further detail follow.
      EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << error.what();
    }
  }
}

}  // namespace
