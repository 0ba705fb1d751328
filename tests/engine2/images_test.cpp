#include <gtest/gtest.h>

#include <cairo-pdf.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testing/tester.hpp"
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
  void TearDown() override { ImageCache::instance().clear(); }
};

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
    t.loop().runUntil([&] {
      t.pumpAndSettle();
      return t.count(find::type<RawImage>()) == 2 && t.count(find::icon("broken_image")) == 1;
    });
    EXPECT_EQ(downloads, 2) << "one download for the two views of one address";
    EXPECT_EQ(t.count(find::type<RawImage>()), 2u);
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
  t.pumpAndSettle();
  const auto pages = t.findAll(find::type<RawImage>());
  ASSERT_GE(pages.size(), 1u);
  EXPECT_DOUBLE_EQ(pages[0]->globalRect().width, 500);
  EXPECT_NEAR(pages[0]->globalRect().height, 500 * 842.0 / 595, 0.01);

  t.pumpView(ZoomableImage{.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3})});
  EXPECT_TRUE(t.exists(find::text("This image cannot be shown")));
}

}  // namespace
