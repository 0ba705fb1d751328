#pragma once
// Signing in with an outside identity provider through the desktop's browser.
//
// The server runs the provider's sign-in and at its end redirects the browser to a listener the program
// opens on 127.0.0.1 for this one sign-in; the redirect carries the session's token pair, or an error.
// The browser gets a page telling the user to go back to the program. Nothing is stored here: the session
// takes the tokens.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "async/task.hpp"

struct SocialAuthCallback {
  std::string access;   // the access token, exactly as the redirect carried it
  std::string refresh;  // the refresh token, likewise
  bool operator==(const SocialAuthCallback&) const = default;
};

class SocialAuthService {
 public:
  static constexpr const char* kCallbackPath = "/tavrin-social-auth";
  static constexpr const char* kAppLink = "tavrin://login";
  static constexpr std::chrono::seconds kWaitLimit{180};
  static constexpr const char* kTimedOut = "Social sign-in timed out. Please try again.";
  static constexpr const char* kNoSession = "Social sign-in did not return a valid session.";

  // Signs in with Google. Fails with the message to show.
  async::Task<SocialAuthCallback> signIn();

  // The server's start address for `provider`, with exactly the two query parameters "callback" and
  // "app_link".
  static std::string buildStartUrl(std::string_view provider, std::string_view callbackUrl);
  // The page answered to the browser: success when `error` is none or blank.
  static std::string callbackHtml(std::optional<std::string_view> error);

 private:
  async::Task<SocialAuthCallback> signInWithLoopback(std::string provider);
  static async::Task<void> launchProviderSignIn(std::string provider, std::string url);
};
