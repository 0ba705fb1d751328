/*
 * Runs the browser sign-in flow end to end inside one process. A fixture handler stands in for the
 * URL launcher and records the address that the flow opens; the tests read the callback port out
 * of that address and play the browser with real HTTP requests to it. Requests run on a second
 * thread while the test thread drives both the GLib loop and a manually advanced loop, so a test
 * must pump until an answer or a result is ready. Raw sockets check when the callback port is held
 * and when it is given up.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <glib.h>

#include <atomic>
#include <future>
#include <thread>

#include <httplib.h>

#include "async/manual_loop.hpp"
#include "core/config/api_endpoints.hpp"
#include "data/services/native/url_launcher.hpp"
#include "data/services/social_auth_service.hpp"
#include "embedding/channel_registry.hpp"
#include "router/location.hpp"
#include "support/wait.hpp"

namespace {

using namespace std::chrono_literals;

// An IPv4 address of this machine other than the loopback's, if it has one.
std::optional<in_addr> outsideAddress() {
  ifaddrs* interfaces = nullptr;
  if (::getifaddrs(&interfaces) != 0) return std::nullopt;
  std::optional<in_addr> found;
  // Stops at the first match. The address is copied by value, so it stays valid once the interface
  // list is freed.
  for (ifaddrs* it = interfaces; it && !found; it = it->ifa_next) {
    // An interface without an address has a null ifa_addr, so that is tested before the family is
    // read.
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    const in_addr address = reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr;
    if ((ntohl(address.s_addr) >> 24) != 127) found = address;
  }
  ::freeifaddrs(interfaces);
  return found;
}

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Whether something accepts connections on 127.0.0.1:`port` (or on `host`).
bool listening(int port, std::optional<in_addr> host = std::nullopt) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopback(port);
  if (host) address.sin_addr = *host;
  // The kernel completes the handshake for a listening socket by itself, so this works without
  // running either loop.
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// Whether 127.0.0.1:`port` can be bound again.
bool portIsFree(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = loopback(port);
  // SO_REUSEADDR is not set, so the bind fails while a listener still holds the port.
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

// The browser: the launching service records the address it was asked to open.
class SocialAuthTest : public ::testing::Test {
 protected:
  SocialAuthTest() {
    ApiEndpoints::setBaseUrl("https://api.example.com");
    // The handler captures this fixture, so the destructor has to clear the registry before the
    // members go away.
    engine::ChannelRegistry::instance().registerHandler(
        UrlLauncher::kChannel, [this](const std::string& method, const engine::json& arguments) -> async::Task<engine::json> {
          if (method == "launch") opened_ = arguments.at("url").get<std::string>();
          // Every method gets the same reply; launches_ = false plays a browser that could not be
          // opened.
          co_return engine::json(launches_);
        });
  }
  ~SocialAuthTest() override { engine::ChannelRegistry::instance().reset(); }

  // The callback address the sign-in handed to the browser.
  std::string callbackUrl() const {
    for (const auto& [key, value] : router::parseUri(opened_).queryParameters()) {
      if (key == "callback") return value;
    }
    return {};
  }
  // "http://127.0.0.1:<port>/tavrin-social-auth"
  int callbackPort() const {
    const std::string url = callbackUrl();
    constexpr std::string_view prefix = "http://127.0.0.1:";
    return url.starts_with(prefix) ? std::atoi(url.c_str() + prefix.size()) : 0;
  }

  // A request from the browser, on its own thread; the loops run until it has its answer.
  httplib::Result browse(const std::string& pathAndQuery) {
    // The port is worked out here on the test thread, so the request thread never touches the
    // fixture.
    auto answer = std::async(std::launch::async, [port = callbackPort(), pathAndQuery] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(5, 0);
      return client.Get(pathAndQuery);
    });
    // Waiting on the future directly would block the thread that has to run the callback listener,
    // and the request would go unanswered.
    pumpUntil([&] { return answer.wait_for(0s) == std::future_status::ready; });
    return answer.get();
  }
  // The GLib loop (the browser launch, the callback listener) and the test loop (the flow's tasks) together.
  void pumpUntil(const std::function<bool()>& done) {
    testsupport::waitOnLoop([&] {
      loop_.runUntilIdle();
      return done();
    });
  }
  std::string failureOf(async::Task<SocialAuthCallback>& signIn) {
    // get() rethrows what ended the flow, so it is called only once the task is ready. A sign-in
    // that succeeds yields "no failure", which makes the caller's comparison fail readably.
    pumpUntil([&] { return signIn.ready(); });
    try {
      signIn.get();
    } catch (const std::exception& error) {
      return error.what();
    }
    return "no failure";
  }

  async::ManualLoop loop_;
  SocialAuthService service_;
  std::string opened_;
  bool launches_ = true;
};

TEST_F(SocialAuthTest, TheCallbackPathEndsTheSignInAndOtherPathsAreTurnedAway) {
  auto signIn = service_.signIn();
  // Brings the flow as far as the launch, which fills opened_; callbackPort() depends on it.
  loop_.runUntilIdle();
  ASSERT_TRUE(opened_.starts_with("https://api.example.com/api/auth/social/google/start/?callback=http%3A%2F%2F127.0.0.1%3A"))
      << opened_;
  EXPECT_TRUE(opened_.ends_with("%2Ftavrin-social-auth&app_link=tavrin%3A%2F%2Flogin")) << opened_;

  // Carries both tokens, so only the path can be the reason for the 404 and the still pending
  // sign-in.
  auto other = browse("/favicon.ico?access=a&refresh=r");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 404);
  EXPECT_FALSE(signIn.ready());

  // The error decodes to a single blank, which does not count as a failure, while the blanks
  // around the access token are kept.
  auto callback = browse("/tavrin-social-auth?access=%20a1%20&refresh=r1&error=%20");
  ASSERT_TRUE(callback);
  EXPECT_EQ(callback->status, 200);
  EXPECT_EQ(callback->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(callback->body.find("Signed in successfully"), std::string::npos);
  pumpUntil([&] { return signIn.ready(); });
  // Tokens come back exactly as the redirect carried them.
  EXPECT_EQ(signIn.get(), (SocialAuthCallback{.access = " a1 ", .refresh = "r1"}));
  EXPECT_FALSE(listening(callbackPort()));
}

TEST_F(SocialAuthTest, AnErrorReachesTheBrowserBeforeTheSignInFails) {
  auto signIn = service_.signIn();
  loop_.runUntilIdle();
  auto callback = browse("/tavrin-social-auth?error=%3Cb%3EAccount%20disabled%3C%2Fb%3E%20");
  ASSERT_TRUE(callback);
  EXPECT_EQ(callback->status, 200);
  EXPECT_NE(callback->body.find("Sign-in could not be completed"), std::string::npos);
  // The page shows the message escaped and without its trailing blank; the exception below carries
  // it raw, blank included.
  EXPECT_NE(callback->body.find("&lt;b&gt;Account disabled&lt;/b&gt;</p>"), std::string::npos);
  EXPECT_EQ(failureOf(signIn), "<b>Account disabled</b> ");
}

TEST_F(SocialAuthTest, ACallbackWithoutBothTokensIsNoSession) {
  auto signIn = service_.signIn();
  loop_.runUntilIdle();
  // A refresh token that decodes to a blank counts as missing.
  browse("/tavrin-social-auth?access=a&refresh=%20");
  EXPECT_EQ(failureOf(signIn), SocialAuthService::kNoSession);
}

TEST_F(SocialAuthTest, GivesUpAfterThreeMinutesAndFreesThePort) {
  auto signIn = service_.signIn();
  loop_.runUntilIdle();
  const int port = callbackPort();
  // Port 0 would mean no callback address was recorded, leaving the socket checks below without a
  // subject.
  ASSERT_GT(port, 0);
  // Time moves only on the manual loop: 179 s is one second short of the limit, and the further 1
  // s reaches 180 s.
  loop_.advance(179s);
  EXPECT_FALSE(signIn.ready());
  EXPECT_TRUE(listening(port));
  // Only the loopback interface is listened on.
  if (const auto outside = outsideAddress()) {
    EXPECT_FALSE(listening(port, outside));
  }
  loop_.advance(1s);
  EXPECT_EQ(failureOf(signIn), SocialAuthService::kTimedOut);
  EXPECT_TRUE(portIsFree(port));
}

TEST_F(SocialAuthTest, ABrowserThatCannotBeOpenedEndsTheSignIn) {
  launches_ = false;
  auto signIn = service_.signIn();
  EXPECT_EQ(failureOf(signIn), "Could not open google sign-in.");
  // With no handler registered at all, the sign-in fails with the same message as when the
  // launcher answers false.
  engine::ChannelRegistry::instance().reset();
  auto missing = service_.signIn();
  EXPECT_EQ(failureOf(missing), "Could not open google sign-in.");
}

}  // namespace
