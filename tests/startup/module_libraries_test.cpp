// Opening the application module, as the engine view does at start, brings in neither the HTTP library
// (libcurl and what it links load with the first request) nor libzip (with the first archive read).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Whether the library at `path` gives `symbol`, asked in a child process so that this one never holds the
// module's code twice.
bool exportsInChild(const std::string& path, const char* symbol) {
  const pid_t child = fork();
  if (child == 0) {
    void* library = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    _exit(library == nullptr ? 2 : dlsym(library, symbol) != nullptr ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The program's module exports its entry but not its own functions, which the library the tests link
// exports (a module function picked for being plain and stable: the screen registry's lookup).
TEST(ModuleLibraries, TheProgramsModuleExportsItsEntryButNotItsOwnFunctions) {
  const std::string folder = std::string(std::getenv("TAVRIN_BIN_DIR")) + "/lib/";
  const char* registryLookup = "_Z20findRegisteredScreenRK13ScreenRequest";
  EXPECT_TRUE(exportsInChild(folder + "libtavrin_app_dev.so", registryLookup));
  EXPECT_TRUE(exportsInChild(folder + "libtavrin_app.so", "tavrin_app_main"));
  EXPECT_FALSE(exportsInChild(folder + "libtavrin_app.so", registryLookup));
}

}  // namespace
