/*
 * Runs one browser sign-in from start to finish. A loopback listener is opened first, because its
 * address goes into the start URL the browser is sent to; the coroutine then waits for the
 * redirect, answers it with a small HTML page and turns its query into a token pair or an
 * exception. The listener lives for a single sign-in and no state is kept between calls.
 */
#include "data/services/social_auth_service.hpp"

#include <stdexcept>

#include <fmt/format.h>

#include "async/combinators.hpp"
#include "core/config/api_endpoints.hpp"
#include "core/utils/text.hpp"
#include "data/services/loopback_callback_listener.hpp"
#include "data/services/native/url_launcher.hpp"

namespace {

// Replaces in a single pass, so the ampersands it adds are not escaped again: a<b&c becomes
// a&lt;b&amp;c. Bytes of multi-byte UTF-8 characters pass through unchanged.
std::string escapeHtml(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// The value of `key`, when present and not blank after trimming.
std::optional<std::string> filled(const LoopbackCallbackListener::Query& query, const std::string& key) {
  auto it = query.find(key);
  if (it == query.end() || trimView(it->second).empty()) return std::nullopt;
  // Trimming only decides whether the value is blank; the value itself is returned with its
  // spaces, as a token must not be altered.
  return it->second;
}

}  // namespace

async::Task<SocialAuthCallback> SocialAuthService::signIn() {
  return signInWithLoopback(lowerText(trimView("google")));
}

std::string SocialAuthService::buildStartUrl(std::string_view provider, std::string_view callbackUrl) {
  // Both values are URLs themselves, so they are encoded: a bare & or # inside one would cut the
  // parameter short.
  return fmt::format("{}?callback={}&app_link={}", ApiEndpoints::getUrl(ApiEndpoints::socialAuthStart(provider)),
                     encodeUriComponent(callbackUrl), encodeUriComponent(kAppLink));
}

async::Task<void> SocialAuthService::launchProviderSignIn(std::string provider, std::string url) {
  // The desktop opens links one way, in the default browser.
  bool launched = false;
  // A launch that returns false and one that throws a standard exception end in the same message,
  // for example "Could not open google sign-in."
  try {
    launched = co_await UrlLauncher::launch(url);
  } catch (const std::exception&) {
    launched = false;
  }
  if (!launched) throw std::runtime_error("Could not open " + provider + " sign-in.");
}

async::Task<SocialAuthCallback> SocialAuthService::signInWithLoopback(std::string provider) {
  // Constructed outside the try block: if this throws there is no listener to close. From here on
  // each way out closes it explicitly.
  LoopbackCallbackListener listener(kCallbackPath);
  LoopbackCallbackListener::Query query;
  try {
    co_await launchProviderSignIn(provider, buildStartUrl(provider, listener.callbackUrl()));
    auto callback = listener.waitForCallback([](const LoopbackCallbackListener::Query& received) {
      auto error = received.find("error");
      // The error text is passed on even when blank; callbackHtml treats blank as no error, by the
      // same trimming rule `filled` applies below.
      return callbackHtml(error == received.end() ? std::nullopt : std::optional<std::string_view>(error->second));
    });
    // The 180 seconds start once the browser has been launched, so a slow launch does not shorten
    // the user's time to sign in.
    query = co_await async::timeout(std::move(callback), kWaitLimit, kTimedOut);
  } catch (const async::TimeoutError&) {
    listener.close();
    throw std::runtime_error(kTimedOut);
  } catch (...) {
    listener.close();
    throw;
  }
  listener.close();
  // The error is tested before the tokens, so a redirect carrying both fails with the error's
  // text. A blank error is ignored, and both tokens must then be present.
  if (auto error = filled(query, "error")) throw std::runtime_error(*error);
  auto access = filled(query, "access");
  auto refresh = filled(query, "refresh");
  if (!access || !refresh) throw std::runtime_error(kNoSession);
  co_return SocialAuthCallback{.access = std::move(*access), .refresh = std::move(*refresh)};
}

std::string SocialAuthService::callbackHtml(std::optional<std::string_view> error) {
  const bool failed = error && !trimView(*error).empty();
  const std::string heading = failed ? "Sign-in could not be completed" : "Signed in successfully";
  const std::string paragraph = failed ? trimText(*error)
                                       : "You are signed in to Tavrin. You can close this tab and go back to the app.";
  // The badge is inserted without escaping, since the check mark is an HTML entity that would
  // otherwise show as plain text. It must stay a fixed string; the paragraph can hold text from
  // the redirect and is escaped.
  const char* badge = failed ? "!" : "&#10003;";
  const char* badgeClass = failed ? "badge failure" : "badge success";
  // A fmt format string: literal braces in the CSS and the script are doubled, and a single one
  // would be read as a placeholder. The four {} take badge class, badge, heading and paragraph in
  // that order. The script asks the browser to close the tab after 1.5 seconds.
  return fmt::format(R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<title>Tavrin sign-in</title>
<style>
  :root {{ color-scheme: light dark; --bg: #f4f5f7; --card: #ffffff; --text: #1f2430; --muted: #5b6272; }}
  @media (prefers-color-scheme: dark) {{ :root {{ --bg: #12141a; --card: #1d2029; --text: #eef0f4; --muted: #a8aebb; }} }}
  body {{ margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
         background: var(--bg); color: var(--text); font-family: Inter, system-ui, sans-serif; }}
  .card {{ background: var(--card); border-radius: 16px; padding: 32px 28px; max-width: 420px; margin: 16px;
          text-align: center; box-shadow: 0 8px 30px rgba(0, 0, 0, 0.12); }}
  .logo {{ height: 40px; margin-bottom: 24px; }}
  .badge {{ width: 56px; height: 56px; border-radius: 50%; margin: 0 auto 16px; display: flex;
           align-items: center; justify-content: center; font-size: 30px; font-weight: 700; color: #ffffff; }}
  .success {{ background: #16a34a; }}
  .failure {{ background: #dc2626; }}
  h1 {{ font-size: 20px; margin: 0 0 8px; }}
  p {{ margin: 0; color: var(--muted); line-height: 1.5; }}
</style>
</head>
<body>
<main class="card">
  <picture>
    <source srcset="https://tavrin.app/brand/logo-dark.png" media="(prefers-color-scheme: dark)">
    <img class="logo" src="https://tavrin.app/brand/logo-light.png" alt="Tavrin">
  </picture>
  <div class="{}">{}</div>
  <h1>{}</h1>
  <p>{}</p>
</main>
<script>setTimeout(function () {{ window.close(); }}, 1500);</script>
</body>
</html>
)html",
                     badgeClass, badge, escapeHtml(heading), escapeHtml(paragraph));
}
