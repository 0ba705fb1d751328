/*
 * Signs a user in by password, through Google or from a callback link that carries tokens, and
 * then opens the landing page worked out from the session. The auth notifier does the actual
 * sign-in; this screen watches its session for loading and errors, and keeps the field errors, the
 * code-sending flag and the last handled link itself. An error that speaks of verification leads
 * on to the e-mail verification page. Work that waits takes a lifetime token first and tests it
 * before using the screen again. Page changes go through the router found in the context, and are
 * skipped when there is none.
 */
#include "screens/auth/login_screen.hpp"

#include <chrono>

#include "async/log.hpp"
#include "core/utils/text.hpp"
#include "core/utils/validators.hpp"
#include "core/widgets/app_logo.hpp"
#include "providers/auth_provider.hpp"
#include "screens/auth/account_page.hpp"
#include "screens/auth/google_mark.hpp"
#include "screens/shared/landing_route.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

using namespace std::chrono_literals;

namespace {

constexpr const char* kCodeSent = "A verification code has been sent to your email.";

// Folds an absent parameter and a blank one into the same empty string, so that callers need a
// single test.
std::string trimmedOr(const std::optional<std::string>& value) { return value ? trimText(*value) : std::string(); }

}  // namespace

// Works on the wording of the message, as the session's error is plain text here. Case does not
// matter: "Please Verify your email" matches through "verify". Changing these words changes both
// the automatic move to the verification page and the extra button in the error box.
bool LoginScreen::asksForVerification(const std::string& error) {
  return containsAny(lowerText(error), {"verify", "verification", "unverified"});
}

// A callback link may already be in the address when the screen is first created.
void LoginScreen::initState() { scheduleCallbackCheck(); }

// The same screen can stay alive while its surroundings change, so the link is looked at again.
// Repeated checks cost nothing, because handleCallbackLink() remembers the link it last dealt
// with.
void LoginScreen::didChangeDependencies() { scheduleCallbackCheck(); }

// ---- drawing ----

ui::Node LoginScreen::build(ui::BuildContext& context) {
  // Watched, not just read, so that a change in loading or error redraws the form.
  const AuthState& session = watch(authProvider);
  const bool compact = context.metrics().size.width < kCompactWidth;
  const ui::Theme& theme = context.theme();

  ui::Nodes items{
      AppLogo{.height = compact ? 54.0 : 64.0, .width = compact ? 162.0 : 192.0},
      ui::SizedBox{.height = 20},
      ui::Text{.text = "Welcome Back", .style = theme.text.headlineSmall.merge({.weight = 700}),
               .align = ui::TextAlign::center},
      ui::SizedBox{.height = 6},
      ui::Text{.text = "Sign in to continue", .style = {.color = theme.colors.onSurfaceVariant},
               .align = ui::TextAlign::center},
      ui::SizedBox{.height = 28},
      form(context, compact),
  };
  // The error comes from the session, so failures of the password, Google and callback paths all
  // show in this one box.
  if (session.error) {
    items.push_back(ui::SizedBox{.height = 16});
    items.push_back(errorBox(context, *session.error));
  }

  return AccountCard{.maxWidth = 400, .children = std::move(items)};
}

ui::Node LoginScreen::form(ui::BuildContext& context, bool compact) {
  const AuthState& session = watch(authProvider);
  // Sending a verification code blocks the sign-in button as well, since both use the address in
  // the same field.
  const bool busy = session.isLoading || sendingCode_;
  const ui::Theme& theme = context.theme();
  // The Google mark lies over the button in a stack, so the numbers depend on each other: it
  // starts at 12 and is 19 wide, ending at 31, and the button's left padding of 43 keeps the label
  // 12 clear of it. The top of 13.5 centres it in the height of 46, as (46 - 19) / 2. A new mark
  // size or button height means working these out again.
  return ui::Column{
      .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
      .mainAxisSize = ui::MainAxisSize::min,
      .children = {
          ui::TextField{.key = "login-email",
                        .controller = &email_,
                        .focusNode = &emailFocus_,
                        .label = "Email",
                        .error = emailError_.value_or(""),
                        .prefixIcon = "mail_outline",
                        .autofocus = true,
                        .action = ui::TextInputAction::next},
          ui::SizedBox{.height = 16},
          ui::TextField{.key = "login-password",
                        .controller = &password_,
                        .focusNode = &passwordFocus_,
                        .label = "Password",
                        .error = passwordError_.value_or(""),
                        .suffix = ui::IconButton{.icon = obscurePassword_ ? "visibility_off" : "visibility",
                                                 .onPressed = [this] { setState([&] { obscurePassword_ = !obscurePassword_; }); },
                                                 .tooltip = obscurePassword_ ? "Show password" : "Hide password",
                                                 .size = 36},
                        .prefixIcon = "lock_outline",
                        .obscured = obscurePassword_,
                        .onSubmitted = [this](const std::string&) { submit(); }},
          ui::SizedBox{.height = 8},
          rememberAndForgotRow(compact),
          ui::SizedBox{.height = 16},
          ui::Button{.key = "login-submit",
                     .label = busy ? "" : "Sign In",
                     .onPressed = [this] { submit(); },
                     .enabled = !busy,
                     .loading = busy,
                     .minHeight = 50,
                     .expand = true},
          ui::SizedBox{.height = 20},
          ui::Row{.gap = 12,
                  .children = {ui::Expanded{.child = ui::Divider{}},
                               ui::Text{.text = "or continue with",
                                        .style = {.size = 13, .color = theme.colors.onSurfaceVariant}},
                               ui::Expanded{.child = ui::Divider{}}}},
          ui::SizedBox{.height = 20},
          ui::Box{.minHeight = 46,
                  .child = ui::Stack{
                      .alignment = ui::alignment::center,
                      .children = {
                          ui::Button{.key = "login-google",
                                     .label = "Continue with Google",
                                     .variant = ui::ButtonVariant::outlined,
                                     .onPressed = [this] { async::spawn(signInWithGoogle(), "Google sign-in"); },
                                     .enabled = !session.isLoading,
                                     .padding = ui::EdgeInsets::only(43, 12, 12, 12),
                                     .minHeight = 46,
                                     .expand = true},
                          ui::Positioned{.left = 12, .top = 13.5, .child = GoogleMark{.size = 19}},
                      }}},
          ui::SizedBox{.height = 20},
          ui::Row{.mainAxisAlignment = ui::MainAxisAlignment::center,
                  .children = {ui::Text{.text = "Don't have an account? "},
                               ui::Button{.label = "Sign Up",
                                          .variant = ui::ButtonVariant::text,
                                          .onPressed = [this] { push("/auth/register"); }}}},
      }};
}

ui::Node LoginScreen::rememberAndForgotRow(bool compact) {
  ui::Node remember = ui::Checkbox{.value = rememberMe_,
                                   .onChanged = [this](bool value) { setState([&] { rememberMe_ = value; }); },
                                   .label = "Remember me"};
  ui::Node forgot = ui::Button{.label = "Forgot Password?",
                               .variant = ui::ButtonVariant::text,
                               .onPressed = [this] { push("/auth/forgot-password"); }};
  // `compact` speaks of the whole screen, while the constraints give the room inside the card, so
  // either can force the stacked form. At 319 the two controls stand one above the other, at 320
  // on a wide screen side by side. The nodes are captured by value because the builder may run
  // after this function has returned.
  return ui::LayoutBuilder{.builder = [remember, forgot, compact](ui::BuildContext&, const ui::Constraints& constraints) -> ui::Node {
    if (compact || constraints.maxWidth < 320) {
      return ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                        .mainAxisSize = ui::MainAxisSize::min,
                        .children = {remember,
                                     ui::Box{.padding = ui::EdgeInsets::symmetric(4, 6),
                                             .alignment = ui::alignment::centerRight,
                                             .child = forgot}}};
    }
    return ui::Row{.mainAxisAlignment = ui::MainAxisAlignment::spaceBetween,
                   .children = {remember, ui::Flexible{.child = forgot}}};
  }};
}

ui::Node LoginScreen::errorBox(ui::BuildContext& context, const std::string& error) {
  const ui::Color red = context.theme().colors.error;
  ui::Nodes rows{ui::Row{.gap = 10,
                         .crossAxisAlignment = ui::CrossAxisAlignment::start,
                         .children = {ui::Icon{.name = "error_outline", .size = 20, .color = red},
                                      ui::Expanded{.child = ui::Text{.text = error, .style = {.color = red}}}}}};
  // The offer to send a code appears only for errors about verification; other errors show just
  // their text.
  if (asksForVerification(error)) {
    // Matches the busy state of the form, so a code cannot be requested during a sign-in, nor a
    // second one while the first is on its way.
    const bool disabled = watch(authProvider).isLoading || sendingCode_;
    rows.push_back(ui::Align{
        .alignment = ui::alignment::centerLeft,
        .child = ui::Button{.key = "login-send-code",
                            .label = sendingCode_ ? "Sending verification code..." : "Send code and verify this email",
                            .variant = ui::ButtonVariant::text,
                            .onPressed = [this] { async::spawn(sendCodeAndVerify(), "verification code"); },
                            .enabled = !disabled}});
  }
  return ui::Box{.key = "login-error",
                 .padding = ui::EdgeInsets::all(12),
                 .color = red.withOpacity(0.08),
                 .border = {.color = red.withOpacity(0.3), .width = 1},
                 .radius = ui::BorderRadius::all(8),
                 .child = ui::Column{.gap = 6, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(rows)}};
}

// ---- signing in ----

void LoginScreen::submit() {
  // Enter in the password field arrives here without passing through the disabled button, so the
  // busy test is repeated.
  const AuthState& session = read(authProvider);
  if (session.isLoading || sendingCode_) return;
  // Both fields are checked before returning, so that both messages can show at once. The address
  // is only required here; its format is checked in verifiableEmail(), when a code is to be sent
  // to it.
  setState([&] {
    emailError_ = Validators::validateRequired(email_.text());
    passwordError_ = Validators::validatePassword(password_.text());
  });
  if (emailError_ || passwordError_) return;
  async::spawn(signIn(), "sign-in");
}

// Started by submit() after the fields have passed. The address is trimmed, but the password goes
// out exactly as typed, because blanks may be part of it.
async::Task<void> LoginScreen::signIn() {
  const auto alive = lifetime();
  AuthNotifier& auth = read(authProvider.notifier());
  const bool signedIn = co_await auth.login(trimText(email_.text()), password_.text());
  // The screen may have been closed during the request; reading its providers or context comes
  // only after this test.
  if (!alive) co_return;
  if (signedIn) {
    co_await goAfterSignIn();
    co_return;
  }
  // A failed sign-in normally needs nothing more, as build() shows the session's error. Only an
  // error about verification also opens the verification page.
  const auto& error = read(authProvider).error;
  if (error && asksForVerification(*error)) openVerification();
}

async::Task<void> LoginScreen::signInWithGoogle() {
  const auto alive = lifetime();
  const bool signedIn = co_await read(authProvider.notifier()).socialLogin();
  // A failure or a closed screen ends quietly here; any error the session carries is drawn by
  // build().
  if (signedIn && alive) co_await goAfterSignIn();
}

async::Task<void> LoginScreen::goAfterSignIn() {
  const auto alive = lifetime();
  // A copy, not a reference: it has to stay unchanged through the wait below, even if the shared
  // session is replaced meanwhile.
  const AuthState session = read(authProvider);
  // The landing route may need the business modules first, so working it out is a wait of its own,
  // and the token is tested again before navigating.
  const std::string route = co_await signedInLandingRoute(
      session, businessModulesLanding(container(), "Could not preload business modules after login: "));
  if (alive) go(route);
}

// ---- unverified addresses ----

std::optional<std::string> LoginScreen::verifiableEmail() {
  // Lower-cased and trimmed before the check, so the address that was checked is the one sent and
  // passed on. An invalid one is reported in a snack bar, and the empty result tells the caller to
  // stop.
  std::string email = lowerText(trimText(email_.text()));
  if (auto message = Validators::validateEmail(email)) {
    snack(*message);
    return std::nullopt;
  }
  return email;
}

void LoginScreen::openVerification() {
  const auto email = verifiableEmail();
  if (!email) return;
  ui::showSnackBar(context(), {.message = kCodeSent, .duration = 4s});
  // The address is encoded because it becomes part of a query: a plus sign turns into %2B, and an
  // ampersand cannot start a new parameter.
  push("/auth/verify-email?email=" + encodeUriComponent(*email));
}

async::Task<void> LoginScreen::sendCodeAndVerify() {
  // A second press while a request runs does nothing.
  if (sendingCode_) co_return;
  const auto email = verifiableEmail();
  if (!email) co_return;
  const auto alive = lifetime();
  // Set only after the address has passed, so an invalid one never leaves the buttons blocked.
  // While it is true, submit() returns early and the form shows as busy.
  setState([&] { sendingCode_ = true; });
  const bool sent = co_await read(authProvider.notifier()).resendVerification(*email);
  if (!alive) co_return;
  // Cleared before the result is looked at, so that success and failure both free the form.
  setState([&] { sendingCode_ = false; });
  if (sent) {
    ui::showSnackBar(context(), {.message = kCodeSent, .duration = 4s});
    push("/auth/verify-email?email=" + encodeUriComponent(*email));
    co_return;
  }
  // The session's own message is preferred; an absent or empty one is replaced, so the snack bar
  // is never blank.
  const auto& error = read(authProvider).error;
  snack(error && !error->empty() ? *error : "Could not send the verification code. Please try again.");
}

// ---- social sign-in callback links ----

void LoginScreen::scheduleCallbackCheck() {
  // Waits for the frame to finish, because handling a link can change the session and the route,
  // which must not happen while the page is being built.
  afterFrame([this] { handleCallbackLink(); });
}

void LoginScreen::handleCallbackLink() {
  auto* page = context().find<ui::RoutePageInfo>();
  if (!page || !page->router) return;
  const router::RouteState& route = page->router->currentState();
  const auto linkError = route.query("error"), linkAccess = route.query("access"), linkRefresh = route.query("refresh");
  const std::string error = trimmedOr(linkError);
  const std::string access = trimmedOr(linkAccess);
  const std::string refresh = trimmedOr(linkRefresh);
  // An ordinary visit, or a link already cleared: all three are empty and nothing is remembered.
  if (error.empty() && access.empty() && refresh.empty()) return;

  // Unlike trimmedOr(), this keeps an absent parameter apart from a blank one. A link with access
  // A and refresh B and no error gives "null|A|B", while one with a blank error gives "|A|B".
  const auto part = [](const std::optional<std::string>& value) { return value ? trimText(*value) : std::string("null"); };
  const std::string signature = part(linkError) + "|" + part(linkAccess) + "|" + part(linkRefresh);
  if (signature == lastCallbackSignature_) return;
  // Stored before any work starts, so that another check during the delay in
  // completeSocialSignIn() finds the same signature and does not start a second sign-in.
  lastCallbackSignature_ = signature;

  AuthNotifier& auth = read(authProvider.notifier());
  // An error wins even when tokens came with it. Tokens count only as a pair; one without the
  // other ends in the last branch with a message of its own.
  if (!error.empty()) {
    auth.setAuthError(error);
    clearCallbackLink();
  } else if (!access.empty() && !refresh.empty()) {
    async::spawn(completeSocialSignIn(access, refresh), "social sign-in callback");
  } else {
    auth.setAuthError("Social sign-in did not return a valid session. Please try again.");
    clearCallbackLink();
  }
}

// The tokens are taken by value: the caller's strings are locals that are gone before this task
// resumes from its first wait.
async::Task<void> LoginScreen::completeSocialSignIn(std::string access, std::string refresh) {
  const auto alive = lifetime();
  co_await async::sleep(800ms);
  // Tested after the pause, not before it, since the user may have left or the session may have
  // been signed in by then; in either case the tokens are not used.
  if (!alive || read(authProvider).isLoggedIn) co_return;
  const bool signedIn = co_await read(authProvider.notifier()).completeSocialLogin(access, refresh);
  if (!alive) co_return;
  // Landing replaces the whole stack, callback link included.
  if (signedIn) {
    co_await goAfterSignIn();
  } else {
    // On failure the tokens are taken out of the address, and the login form stays with the
    // session's error.
    clearCallbackLink();
  }
}

void LoginScreen::clearCallbackLink() {
  auto* page = context().find<ui::RoutePageInfo>();
  if (!page || !page->router) return;
  const auto& query = page->router->currentState().queryParameters;
  // Navigates only while a callback parameter is still present, so clearing an already clean
  // address causes no further route change.
  if (query.contains("access") || query.contains("refresh") || query.contains("error")) go("/auth/login");
}

// ---- navigation ----

void LoginScreen::go(const std::string& location) {
  // In a frame of its own, after the one that shows the session's change: the page that asked is then
  // no longer waiting to be rebuilt when the router replaces it.
  afterFrame([this, location] {
    // The page is looked up when the frame runs, not when go() is called, so the router used is
    // the one in place at that moment.
    if (auto* page = context().find<ui::RoutePageInfo>(); page && page->router) page->router->go(location);
  });
}

void LoginScreen::push(const std::string& location) {
  // Pushing gives a task that may last as long as the opened page, so it is spawned and not
  // awaited; the caller carries on at once.
  if (auto* page = context().find<ui::RoutePageInfo>(); page && page->router) async::spawn(page->router->push(location), "push");
}

void LoginScreen::snack(const std::string& message) { ui::showSnackBar(context(), {.message = message}); }
