// Opening the application module, as the engine view does at start, brings in neither the HTTP library
// (libcurl and what it links load with the first request) nor libzip (with the first archive read).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

bool mapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

TEST(ModuleLibraries, OpeningTheModuleLoadsNeitherTheHttpNorTheZipLibrary) {
  const std::string folder = std::string(std::getenv("TAVRIN_BIN_DIR")) + "/lib/";
  ASSERT_FALSE(mapped("libcurl"));
  ASSERT_FALSE(mapped("libzip"));
  void* module = dlopen((folder + "libtavrin_app.so").c_str(), RTLD_LAZY | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  EXPECT_TRUE(mapped("libtavrin_app.so"));
  EXPECT_FALSE(mapped("libcurl"));
  EXPECT_FALSE(mapped("libtavrin_net_curl.so"));
  EXPECT_FALSE(mapped("libzip"));
  EXPECT_FALSE(mapped("libcrypto"));
}

}  // namespace
