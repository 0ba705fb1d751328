#include <gtest/gtest.h>

#include <cairo-pdf.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "testing/tester.hpp"
#include "ui/decoded_images.hpp"
#include "ui/images.hpp"

namespace {

using namespace ui;
using ui::testing::Tester;
namespace find = ui::testing::find;

// The smallest PNG the headless backend reads: the signature and an IHDR chunk of 3 x 2 pixels.
std::vector<std::uint8_t> tinyPng() {
  return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 3, 0, 0, 0, 2, 8, 6, 0, 0, 0};
}

std::string twoPagePdf() {
  std::string out;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out, 595, 842);
  cairo_t* cr = cairo_create(surface);
  cairo_show_page(cr);
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return out;
}

// The threads of this process that carry `name`.
int threadsNamed(const std::string& name) {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    count += comm == name ? 1 : 0;
  }
  return count;
}

class ImagesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ImageCache::instance().clear();
    DecodedImageCache::instance().clear();
  }
};

// A PNG header of `w` x `h` pixels (all the headless decoder reads).
ImageBytes pngOf(std::uint32_t w, std::uint32_t h) {
  auto bytes = tinyPng();
  for (int i = 0; i < 4; ++i) {
    bytes[16 + i] = std::uint8_t(w >> (24 - 8 * i));
    bytes[20 + i] = std::uint8_t(h >> (24 - 8 * i));
  }
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// A backend whose decoder waits for the test before it answers.
struct HeldDecoder final : Backend {
  struct Decoder final : ImageDecoder {
    std::shared_future<void> go;
    ImageData decode(const ImageSource&, const ImageTarget& target) override {
      go.wait();
      return {.width = target.width, .height = target.height};
    }
    Size size(const ImageSource&) override { return {1, 1}; }
  };
  explicit HeldDecoder(std::shared_future<void> go) : decoder(std::make_shared<Decoder>()) { decoder->go = std::move(go); }
  std::shared_ptr<Decoder> decoder;
  TextLayout layoutText(const ParagraphRequest&, double) override { return {}; }
  ImageData loadImageFile(const std::string&) override { return {}; }
  ImageData loadImageBytes(const std::vector<std::uint8_t>&) override { return {}; }
  std::shared_ptr<ImageDecoder> imageDecoder() override { return decoder; }
  void requestFrame() override {}
  void requestPaint() override {}
};

std::string stateOf(Tester& t, const Key& key) { return t.one(find::key(key)).describe(); }

// An image shows a placeholder while the worker decodes it, then its pixels at the size it is laid out at
// (the header first when the layout needs the image's own size); one decoding serves every image of the
// same source and size, and later frames paint from the cache.
TEST_F(ImagesTest, ImagesDecodeOnTheWorkerAtTheirLaidOutSizeOncePerSourceAndSize) {
  auto& cache = DecodedImageCache::instance();
  const auto photo = pngOf(800, 800);
  Tester t({1280, 720});
  t.pumpView(Row{.children = {Image{.key = "a", .bytes = photo, .width = 120, .height = 90, .fit = ImageFit::cover},
                              Image{.key = "b", .bytes = photo, .width = 120, .height = 90, .fit = ImageFit::cover},
                              Image{.key = "c", .bytes = photo, .width = 100, .height = 100, .fit = ImageFit::contain,
                                    .placeholder = Text{.text = "loading"}},
                              Image{.key = "natural", .bytes = pngOf(40, 20)}}});
  EXPECT_NE(stateOf(t, "a").find("decoding"), std::string::npos);
  EXPECT_TRUE(t.exists(find::text("loading")));
  t.pumpAndSettle();
  EXPECT_NE(stateOf(t, "a").find("decoded 120x120"), std::string::npos) << "cover: the box's width and height covered";
  EXPECT_NE(stateOf(t, "b").find("decoded 120x120"), std::string::npos);
  EXPECT_NE(stateOf(t, "c").find("decoded 100x100"), std::string::npos);
  EXPECT_NE(stateOf(t, "natural").find("decoded 40x20"), std::string::npos);
  EXPECT_EQ(t.rectOf(find::key("natural")).size(), (Size{40, 20})) << "laid out at the size its header gives";
  EXPECT_FALSE(t.exists(find::text("loading"))) << "the placeholder goes once the pixels are in";
  // a and b share one; c another; the natural image a header read and one decoding.
  EXPECT_EQ(cache.decodes(), 4);
  EXPECT_EQ(cache.bytes(), (120u * 120 + 100 * 100 + 40 * 20) * 4 + 4 * 64);

  // Repaints and rebuilds take the cached pixels; a new size is decoded anew.
  t.engine().requestPaint();
  t.pump();
  t.pumpView(Row{.children = {Image{.key = "a", .bytes = photo, .width = 60, .height = 45, .fit = ImageFit::cover}}});
  t.pumpAndSettle();
  EXPECT_NE(stateOf(t, "a").find("decoded 60x60"), std::string::npos);
  EXPECT_EQ(cache.decodes(), 5);
}

// Bytes that are no image and a missing file show the broken-image face (or the one given); an image that
// leaves before its turn on the worker is not decoded; the cache keeps no more than its limit.
TEST_F(ImagesTest, BrokenImagesShowTheirFaceAndTheCacheStaysWithinItsLimit) {
  auto& cache = DecodedImageCache::instance();
  Tester t({1280, 720});
  const auto junk = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'n', 'o', 'p', 'e'});
  t.pumpView(Column{.children = {Image{.key = "junk", .bytes = junk, .width = 50, .height = 50},
                                 Image{.key = "missing", .file = "/nonexistent/photo.png", .width = 50, .height = 50,
                                       .errorFace = Text{.text = "no photo"}},
                                 Image{.key = "unsized-junk", .bytes = junk}}});
  t.pumpAndSettle();
  EXPECT_NE(stateOf(t, "junk").find("error: Unsupported or damaged image"), std::string::npos);
  EXPECT_NE(stateOf(t, "missing").find("error: Could not open image /nonexistent/photo.png"), std::string::npos);
  EXPECT_NE(stateOf(t, "unsized-junk").find("error"), std::string::npos);
  EXPECT_EQ(t.count(find::icon("broken_image")), 2u);
  EXPECT_TRUE(t.exists(find::text("no photo")));

  // The worker is held busy while an image comes and goes.
  cache.clear();
  std::promise<void> release;
  HeldDecoder held{release.get_future().share()};
  auto ticket = cache.request({.bytes = pngOf(1, 1)}, {.width = 1, .height = 1}, held, [] {});
  t.pumpView(Image{.key = "gone", .bytes = pngOf(800, 800), .width = 100, .height = 100});
  t.pumpView(SizedBox{});
  release.set_value();
  t.pumpAndSettle();
  EXPECT_EQ(cache.decodes(), 1) << "only the one that held the worker";
  EXPECT_EQ(cache.entries(), 1u);

  cache.setLimit(3 * (100 * 100 * 4 + 64));
  Nodes row;
  for (int i = 0; i < 5; ++i) row.push_back(Image{.key = i, .bytes = pngOf(800, 800 + std::uint32_t(i)), .width = 100, .height = 100});
  t.pumpView(Row{.children = row});
  t.pumpAndSettle();
  EXPECT_EQ(cache.decodes(), 1 + 5);
  EXPECT_LE(cache.bytes(), cache.limit());
  EXPECT_EQ(cache.entries(), 3u);
}

TEST_F(ImagesTest, NetworkImageDownloadsOnceKeepsTheBytesOnDiskAndShowsAnErrorFaceOnFailure) {
  const auto folder = std::filesystem::temp_directory_path() / ("tavrin-images-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  int downloads = 0;
  ImageCache::instance().setDirectory(folder);
  ImageCache::instance().setFetcher([&](std::string url) -> async::Task<std::vector<std::uint8_t>> {
    ++downloads;
    if (url.ends_with("missing.png")) throw std::runtime_error("404");
    co_return tinyPng();
  });
  {
    Tester t;
    t.pumpView(Column{.children = {NetworkImage{.key = "a", .url = "https://cdn/a.png", .width = 30, .height = 20},
                                   NetworkImage{.key = "b", .url = "https://cdn/a.png", .width = 30, .height = 20},
                                   NetworkImage{.key = "c", .url = "https://cdn/missing.png", .width = 30, .height = 20}}});
    // Files and decoding are the worker's: the views show their faces once it answered.
    auto decoded = [&] {
      int n = 0;
      for (Element* e : t.findAll(find::type<Image>())) n += e->describe().find("decoded 3x2") != std::string::npos;
      return n;
    };
    t.loop().runUntil([&] {
      t.pumpAndSettle();
      return decoded() == 2 && t.count(find::icon("broken_image")) == 1;
    });
    EXPECT_EQ(downloads, 2) << "one download for the two views of one address";
    EXPECT_EQ(decoded(), 2);
    EXPECT_EQ(t.count(find::icon("broken_image")), 1u);
    t.loop().await(ImageCache::instance().whenIdle());
  }
  ImageCache::instance().clear();  // memory gone: the disk copy answers
  ImageCache::instance().setDirectory(folder);
  ImageCache::instance().setFetcher([&](std::string) -> async::Task<std::vector<std::uint8_t>> {
    ++downloads;
    co_return tinyPng();
  });
  {
    Tester t;
    EXPECT_EQ(*t.loop().await(ImageCache::instance().load("https://cdn/a.png")), tinyPng());
    EXPECT_EQ(downloads, 2);
    ImageCache::instance().evict("https://cdn/a.png");
    t.loop().await(ImageCache::instance().load("https://cdn/a.png"));
    EXPECT_EQ(downloads, 3) << "evicted: downloaded again";
    t.loop().await(ImageCache::instance().whenIdle());
  }
  std::filesystem::remove_all(folder);
}

// A session that shows no image runs no image thread: the cache starts its worker with the first job.
TEST_F(ImagesTest, TheCacheStartsItsThreadWithTheFirstJob) {
  const int before = threadsNamed("images");
  const auto folder = std::filesystem::temp_directory_path() / ("tavrin-image-thread-" + std::to_string(::getpid()));
  {
    ImageCache cache;
    cache.setDirectory(folder);
    cache.setFetcher([](std::string) -> async::Task<std::vector<std::uint8_t>> { co_return tinyPng(); });
    Tester t;
    t.loop().await(cache.whenIdle());
    EXPECT_EQ(threadsNamed("images"), before) << "configured, nothing loaded yet";
    EXPECT_EQ(*t.loop().await(cache.load("https://cdn/a.png")), tinyPng());
    t.loop().await(cache.whenIdle());
    EXPECT_EQ(threadsNamed("images"), before + 1);
  }
  EXPECT_EQ(threadsNamed("images"), before) << "joined with the cache";
  std::filesystem::remove_all(folder);
}

TEST_F(ImagesTest, PdfViewLaysOutPagesUpToItsWidthAndBadBytesGiveAnErrorFace) {
  Tester t({800, 600});
  t.pumpView(PdfView{.bytes = std::make_shared<const std::string>("not a pdf")});
  EXPECT_TRUE(t.exists(find::text("This document cannot be shown")));
  t.pumpView(PdfView{.bytes = std::make_shared<const std::string>(twoPagePdf()), .maxPageWidth = 500});
  // The pages are opened and drawn on their worker.
  ASSERT_TRUE(t.pumpUntil([&] { return t.exists(find::type<RawImage>()); }));
  const auto pages = t.findAll(find::type<RawImage>());
  ASSERT_GE(pages.size(), 1u);
  EXPECT_DOUBLE_EQ(pages[0]->globalRect().width, 500);
  EXPECT_NEAR(pages[0]->globalRect().height, 500 * 842.0 / 595, 0.01);

  t.pumpView(ZoomableImage{.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3})});
  EXPECT_TRUE(t.exists(find::text("This image cannot be shown")));
}

}  // namespace
