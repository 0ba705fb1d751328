// The real executable under Xvfb, started from a copy of the build output whose application module is
// the probe (probe_module.cpp), so the test sees what the module received and what the window looked like.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib defines macros (None, Status) that clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// bin/tavrin with bin/lib and bin/data beside it, the module swapped for the probe (or, for a module that
// cannot be loaded, for a file that is no library).
class HostCopy {
 public:
  explicit HostCopy(bool brokenModule = false, bool withHost = true) {
    const char* binDir = std::getenv("TAVRIN_BIN_DIR");
    if (binDir == nullptr) throw std::runtime_error("TAVRIN_BIN_DIR names the build output");
    const fs::path probe = fs::path(binDir).parent_path() / "tests" / "libtavrin_host_probe_module.so";
    gchar* dir = g_dir_make_tmp("tavrin-host-XXXXXX", nullptr);
    root_ = dir;
    g_free(dir);
    const fs::path bin(binDir);
    fs::copy_file(bin / "tavrin", root_ / "tavrin");
    fs::create_directory(root_ / "lib");
    for (const auto& entry : fs::directory_iterator(bin / "lib")) {
      if (entry.path().filename() == "libtavrin_app.so") continue;
      if (!withHost && entry.path().filename() == "libtavrin_host.so") continue;
      fs::create_symlink(entry.path(), root_ / "lib" / entry.path().filename());
    }
    if (brokenModule) {
      std::ofstream(root_ / "lib" / "libtavrin_app.so") << "not a library\n";
    } else {
      fs::create_symlink(probe, root_ / "lib" / "libtavrin_app.so");
    }
    if (fs::exists(bin / "data")) fs::create_directory_symlink(bin / "data", root_ / "data");
  }
  ~HostCopy() { fs::remove_all(root_); }

  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

// An X server of the test's own: what a test sets on its root window reaches no other test.
class PrivateDisplay {
 public:
  PrivateDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The server writes the number and the line break separately: read up to the line break, so the
    // pipe stays open until it has written both.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~PrivateDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The display name (":N"), or empty when the server did not start.
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// One run of the executable with its output captured.
class HostRun {
 public:
  HostRun(const HostCopy& copy, const std::string& name, std::vector<std::string> arguments, int holdMs = 0,
          const std::string& display = "", const std::map<std::string, std::string>& environment = {})
      : report_(copy.root() / (name + ".json")), output_(copy.root() / (name + ".out")) {
    std::vector<std::string> argv{(copy.root() / "tavrin").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_ = fork();
    if (pid_ == 0) {
      setenv("TAVRIN_HOST_PROBE", report_.c_str(), 1);
      setenv("TAVRIN_HOST_PROBE_HOLD_MS", std::to_string(holdMs).c_str(), 1);
      if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
      unsetenv("G_SLICE");
      for (const auto& [key, value] : environment) setenv(key.c_str(), value.c_str(), 1);
      FILE* out = std::fopen(output_.c_str(), "w");
      dup2(fileno(out), 1);
      dup2(fileno(out), 2);
      std::vector<char*> raw;
      for (auto& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      execv(raw[0], raw.data());
      _exit(127);
    }
  }
  ~HostRun() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The report once it holds `key` (empty when the run ended or 60 s passed without it).
  json waitForReport(const std::string& key) {
    for (int i = 0; i < 6000; ++i) {
      const std::string text = readFile(report_);
      if (!text.empty()) {
        json report = json::parse(text, nullptr, false);
        if (report.is_object() && report.contains(key)) return report;
      }
      if (!running()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return json::object();
  }

  bool running() {
    if (exited_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return !exited_;
  }

  int waitForExit() {
    for (int i = 0; i < 6000 && running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return exited_ ? status_ : -1;
  }

  std::string output() const { return readFile(output_); }

 private:
  fs::path report_;
  fs::path output_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
};

TEST(HostProcess, HandsEveryArgumentToTheModuleUnchanged) {
  HostCopy copy;
  {
    HostRun run(copy, "plain", {});
    auto report = run.waitForReport("shown");
    EXPECT_EQ(report["arguments"], json::array());
    // The module reaches the ten services the host registered, in their fixed order.
    EXPECT_EQ(report["channels"],
              (json{"tavrin/audio_player", "tavrin/charset_converter", "tavrin/file_selector", "tavrin/secure_storage",
                    "tavrin/printing", "tavrin/audio_recorder", "tavrin/screen_info", "tavrin/sqlite_libs",
                    "tavrin/url_launcher", "tavrin/window_manager"}));
    EXPECT_EQ(run.waitForExit(), 0);
  }
  {
    HostRun run(copy, "options", {"--help", "-x", "foo"});
    auto report = run.waitForReport("shown");
    EXPECT_EQ(report["arguments"], (json{"--help", "-x", "foo"}));
    EXPECT_EQ(run.waitForExit(), 0);
    EXPECT_EQ(run.output().find("Usage"), std::string::npos) << run.output();
    EXPECT_EQ(run.output().find("--help-all"), std::string::npos) << run.output();
  }
}

// GLib takes its small blocks from malloc; the program does not pass that setting on to what it starts,
// and a setting the user made is theirs.
TEST(HostProcess, TakesGlibsSmallBlocksFromMallocAndLeavesTheUsersEnvironmentAsItWas) {
  HostCopy copy;
  for (const char* users : {static_cast<const char*>(nullptr), "always-malloc"}) {
    std::map<std::string, std::string> environment;
    if (users != nullptr) environment["G_SLICE"] = users;
    HostRun run(copy, users != nullptr ? "users-slices" : "slices", {}, 0, "", environment);
    auto report = run.waitForReport("shown");
    const json& slices = report["slices"];
    // Only a build with the address checker can tell where a block came from.
    if (!slices["fromMalloc"].is_null()) {
      EXPECT_EQ(slices["fromMalloc"], true) << run.output();
    }
    EXPECT_EQ(slices["setting"], users != nullptr ? json(users) : json(nullptr)) << run.output();
    EXPECT_EQ(run.waitForExit(), 0);
  }
}

TEST(HostProcess, AProgramWithoutItsHostLibrarySaysSoAndFails) {
  HostCopy copy(false, false);
  HostRun run(copy, "no-host", {});
  EXPECT_EQ(run.waitForExit(), 127);
  const std::string output = run.output();
  EXPECT_EQ(output.rfind("tavrin: the desktop host could not be loaded: ", 0), 0u) << output;
  EXPECT_NE(output.find((copy.root() / "lib" / "libtavrin_host.so").string()), std::string::npos) << output;
}

// Poses as a window manager on a display: the check window of the EWMH convention, with its name.
class FakeWindowManager {
 public:
  FakeWindowManager(const std::string& displayName, const std::string& name)
      : display_(XOpenDisplay(displayName.c_str())) {
    if (display_ == nullptr) return;
    const Window root = DefaultRootWindow(display_);
    check_ = XCreateSimpleWindow(display_, root, -10, -10, 1, 1, 0, 0, 0);
    const Atom supporting = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    XChangeProperty(display_, check_, supporting, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check_), 1);
    XChangeProperty(display_, root, supporting, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check_), 1);
    XChangeProperty(display_, check_, XInternAtom(display_, "_NET_WM_NAME", False),
                    XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(name.data()), static_cast<int>(name.size()));
    XSync(display_, False);
  }
  ~FakeWindowManager() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, check_);
    XCloseDisplay(display_);
  }
  bool ready() const { return display_ != nullptr; }

 private:
  Display* display_;
  Window check_ = 0;
};

// Hidden until the first frame, then 1280×720 with a header bar only under GNOME Shell: each case on
// a display of its own.
TEST(HostProcess, ShowsItsWindowAfterTheFirstFrameTitledForTheWindowManager) {
  struct Case {
    std::optional<std::string> windowManager;
    bool headerBar;
  };
  const Case cases[] = {{std::nullopt, false}, {"Openbox", false}, {"GNOME Shell", true}};
  HostCopy copy;
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windowManager.value_or("no window manager"));
    PrivateDisplay display;
    ASSERT_FALSE(display.name().empty());
    std::optional<FakeWindowManager> manager;
    if (c.windowManager) {
      manager.emplace(display.name(), *c.windowManager);
      ASSERT_TRUE(manager->ready());
    }
    HostRun run(copy, "window" + std::to_string(index++), {}, 0, display.name());
    auto report = run.waitForReport("shown");
    ASSERT_TRUE(report.contains("shown")) << run.output();
    EXPECT_EQ(report["visibleAtEntry"], false);
    const json& shown = report["shown"];
    EXPECT_EQ(shown["width"], 1280);
    EXPECT_EQ(shown["height"], 720);
    EXPECT_EQ(shown["headerBar"], c.headerBar);
    if (c.headerBar) {
      EXPECT_EQ(shown["headerTitle"], "tavrin");
      EXPECT_EQ(shown["closeButton"], true);
    } else {
      EXPECT_EQ(shown["title"], "tavrin");
    }
    EXPECT_EQ(run.waitForExit(), 0);
  }
}

TEST(HostProcess, TwoStartsAreTwoIndependentInstances) {
  HostCopy copy;
  HostRun first(copy, "first", {"one"}, 8000);
  ASSERT_TRUE(first.waitForReport("shown").contains("shown")) << first.output();
  HostRun second(copy, "second", {"two"});
  auto report = second.waitForReport("shown");
  // The second start shows its own window while the first still runs; it is not handed to the first.
  EXPECT_EQ(report["arguments"], json{"two"});
  EXPECT_TRUE(first.running());
  EXPECT_EQ(second.waitForExit(), 0);
  EXPECT_EQ(first.waitForExit(), 0);
}

// Whether the display shows a top-level window of that title (mapped and viewable).
bool showsWindowTitled(Display* display, const std::string& title) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  bool shown = false;
  for (unsigned int i = 0; i < count && !shown; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* name = nullptr;
    if (XGetWindowProperty(display, children[i], netName, 0, 1024, False, utf8, &type, &format, &items, &after, &name) ==
            Success &&
        name != nullptr) {
      shown = std::string(reinterpret_cast<const char*>(name), items) == title;
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return shown;
}

TEST(HostProcess, AModuleThatCannotBeLoadedLeavesTheWindowOpenSayingSo) {
  PrivateDisplay display;
  ASSERT_FALSE(display.name().empty());
  Display* viewer = XOpenDisplay(display.name().c_str());
  ASSERT_NE(viewer, nullptr);
  HostCopy copy(true);
  HostRun run(copy, "broken", {}, 0, display.name());
  // The window is shown once its first frame, the failure, is drawn: then the program is in its main loop.
  bool shown = false;
  for (int i = 0; i < 6000 && run.running() && !(shown = showsWindowTitled(viewer, "tavrin")); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  XCloseDisplay(viewer);
  EXPECT_TRUE(shown) << run.output();
  EXPECT_NE(run.output().find("Could not load the application module"), std::string::npos) << run.output();
  // The window stays open with the failure on it; the program neither ends nor crashes.
  EXPECT_TRUE(run.running()) << run.output();
}

}  // namespace
