// The image cache's downloads over libcurl against the loopback server, with its memory and disk bounds.
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>

#include "data/services/image_downloads.hpp"
#include "net/curl_transport.hpp"
#include "services/services_fixture.hpp"
#include "support/loopback_server.hpp"

namespace {

// Serves three images of 400 bytes each and limits memory and disk to 1000 bytes. Two images fit
// (800), a third makes 1200, so each further image pushes one out.
class ImageDownloadsTest : public ServicesTest {
 protected:
  ImageDownloadsTest() {
    for (const char* name : {"a", "b", "c"}) {
      server.get(std::string("/media/") + name + ".png", [this, name](const httplib::Request& request, httplib::Response& response) {
        {
          // The handlers run on the server's threads while the test reads the counters, hence the
          // lock. It is released before the answer is built.
          std::lock_guard lock(mutex);
          ++hits[name];
          if (request.has_header("Authorization") || request.has_header("X-Tenant-Schema")) ++leaked;
        }
        response.set_content(std::string(400, name[0]), "image/png");
      });
    }
    installImageDownloads(std::make_shared<net::CurlTransport>(), cacheFolder);
    ui::ImageCache::instance().setLimits({.memoryBytes = 1000, .diskBytes = 1000});
  }
  // The cache is a singleton that outlives the test. Waiting first lets its pending work end while
  // the loop, the server and the folder still exist; clearing then keeps the images from the next
  // test.
  ~ImageDownloadsTest() override {
    loop.await(ui::ImageCache::instance().whenIdle());
    ui::ImageCache::instance().clear();
  }

  std::string load(const std::string& name) {
    auto bytes = loop.await(ui::ImageCache::instance().load(url(name)));
    return std::string(bytes->begin(), bytes->end());
  }
  std::string url(const std::string& name) { return server.url("/media/" + name + ".png"); }
  // A name that was never requested counts as 0, because the map's operator[] inserts an empty
  // entry.
  int hitsOf(const std::string& name) {
    std::lock_guard lock(mutex);
    return hits[name];
  }
  // The error_code overload makes a missing folder count as 0 bytes instead of throwing, which
  // matters where nothing was ever stored.
  std::uintmax_t diskBytes() {
    std::uintmax_t total = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(cacheFolder, error)) total += entry.file_size();
    return total;
  }

  testsupport::LoopbackServer server;
  std::filesystem::path cacheFolder = folder / "image_cache";
  std::mutex mutex;
  std::map<std::string, int> hits;
  int leaked = 0;
};

TEST_F(ImageDownloadsTest, DownloadsOnceAndKeepsTheMostRecentlyUsedWithinTheBounds) {
  auto& cache = ui::ImageCache::instance();
  EXPECT_EQ(load("a"), std::string(400, 'a'));
  load("b");
  load("a");  // a is now used more recently than b
  load("c");  // 1200 bytes: the least recently used (b) goes from memory and from disk
  EXPECT_EQ(hitsOf("a"), 1);
  EXPECT_LE(cache.memoryBytes(), 1000u);
  EXPECT_TRUE(cache.inMemory(url("a")));
  EXPECT_FALSE(cache.inMemory(url("b")));
  // The disk is measured once the cache is idle, since its work there may still be running when a
  // load returns.
  loop.await(cache.whenIdle());
  EXPECT_LE(diskBytes(), 1000u);

  // Again 1200 bytes: a was used before c, so a goes and c and b remain. These are the two images
  // that the restart below must find without another download.
  load("b");
  EXPECT_EQ(hitsOf("b"), 2) << "trimmed from both caches: downloaded again";

  // A new process (the memory cache empty) finds what the disk kept, in its order of use.
  cache.clear();
  installImageDownloads(std::make_shared<net::CurlTransport>(), cacheFolder);
  cache.setLimits({.memoryBytes = 1000, .diskBytes = 1000});
  load("b");
  load("c");
  EXPECT_EQ(hitsOf("b"), 2);
  EXPECT_EQ(hitsOf("c"), 1);
  EXPECT_EQ(leaked, 0) << "no token or business header goes to the image host";
}

TEST_F(ImageDownloadsTest, AFailedDownloadFailsTheLoadAndKeepsNothing) {
  server.get("/media/gone.png", [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
  auto& cache = ui::ImageCache::instance();
  // The 404 reaches the caller as an HttpFailure, and neither memory nor disk may keep anything
  // under that address.
  EXPECT_THROW(loop.await(cache.load(server.url("/media/gone.png"))), net::HttpFailure);
  loop.await(cache.whenIdle());
  EXPECT_FALSE(cache.inMemory(server.url("/media/gone.png")));
  EXPECT_EQ(diskBytes(), 0u);
}

}  // namespace
