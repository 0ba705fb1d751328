/*
 * Draws the form for an address and its six-digit code, and sends both to the auth notifier.
 * Verifying checks the fields first, waits for the notifier and then picks the next page from the
 * session; resending needs only the address and starts a countdown that blocks the next request.
 * Loading and server errors live in the shared auth session, which build watches, while field
 * errors and the countdown belong to the screen. After each wait the lifetime token is tested
 * before the screen is touched again.
 */
#include "screens/auth/email_verification_screen.hpp"

#include <regex>

#include "core/utils/text.hpp"
#include "core/utils/validators.hpp"
#include "core/widgets/app_logo.hpp"
#include "providers/auth_provider.hpp"
#include "screens/auth/account_page.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

using namespace std::chrono_literals;

namespace {

// Surrounding blanks are ignored, so " 123456 " passes while "12345" and "12 3456" fail. verify()
// trims the code as well, so what is sent is what was tested. The pattern is static and therefore
// compiled only once.
bool isSixDigitCode(const std::string& text) {
  static const std::regex sixDigits(R"(^\d{6}$)");
  return std::regex_match(trimText(text), sixDigits);
}

}  // namespace

void EmailVerificationScreen::initState() {
  email_.setText(props().email);
  code_.setText(props().code.value_or(""));
  // Both parts are needed to verify without a press; an address alone only fills the field. The
  // call waits for the first frame because verify() goes through validate(), which calls setState.
  // A malformed code from a link stops there and shows as an ordinary field error.
  if (!props().email.empty() && props().code) {
    afterFrame([this] { async::spawn(verify(), "e-mail verification"); });
  }
}

// Stops a countdown still running when the page goes away.
void EmailVerificationScreen::dispose() { cooldownTimer_.cancel(); }

ui::Node EmailVerificationScreen::build(ui::BuildContext& context) {
  const AuthState& session = watch(authProvider);
  // The spinner replaces the form only for a page opened with address and code, and only while the
  // session loads. Once a failed attempt ends, the same build falls through to the form, with the
  // fields filled in and the error below them.
  if (props().code && !props().email.empty() && session.isLoading) return verifyingFace(context);

  const ui::Theme& theme = context.theme();
  const bool loading = session.isLoading;
  ui::Nodes items{
      AppLogo{},
      ui::SizedBox{.height = 20},
      ui::Text{.text = "Verify your email", .style = theme.text.headlineSmall.merge({.weight = 700}),
               .align = ui::TextAlign::center},
      ui::SizedBox{.height = 6},
      ui::Text{.text = "Enter the six-digit code sent to your inbox.", .style = {.color = theme.colors.onSurfaceVariant},
               .align = ui::TextAlign::center},
      ui::SizedBox{.height = 28},
      ui::TextField{.key = "verify-email", .controller = &email_, .label = "Email", .error = emailError_.value_or(""),
                    .prefixIcon = "mail_outline", .action = ui::TextInputAction::next},
      ui::SizedBox{.height = 16},
      ui::TextField{.key = "verify-code", .controller = &code_, .label = "Verification code",
                    .error = codeError_.value_or(""), .prefixIcon = "pin", .autofocus = !props().email.empty(),
                    .maxLength = 6,
                    .onSubmitted = [this](const std::string&) { async::spawn(verify(), "e-mail verification"); }},
  };
  if (session.error) {
    items.push_back(ui::SizedBox{.height = 12});
    items.push_back(ui::Text{.key = "verify-error", .text = *session.error, .style = {.color = theme.colors.error}});
  }
  // The label and the button's enabled flag both follow cooldown_: 30 reads "Resend in 30s" and
  // blocks the button, 0 reads "Resend code" and frees it.
  const std::string resendLabel = cooldown_ < 1 ? "Resend code" : "Resend in " + std::to_string(cooldown_) + "s";
  items.insert(items.end(), {
      ui::SizedBox{.height = 24},
      ui::Button{.key = "verify-submit", .label = loading ? "" : "Verify and continue",
                 .onPressed = [this] { async::spawn(verify(), "e-mail verification"); }, .enabled = !loading,
                 .loading = loading, .minHeight = 50, .expand = true},
      ui::SizedBox{.height = 12},
      ui::Center{.child = ui::Button{.key = "verify-resend", .label = resendLabel, .variant = ui::ButtonVariant::text,
                                     .onPressed = [this] { async::spawn(resend(), "verification code"); },
                                     .enabled = !loading && cooldown_ <= 0}},
      ui::Center{.child = ui::Button{.key = "verify-back", .label = "Back to sign in", .variant = ui::ButtonVariant::text,
                                     .onPressed = [this] { goFromPage(this->context(), "/auth/login"); }}},
  });
  return AccountCard{.maxWidth = 460, .children = std::move(items)};
}

ui::Node EmailVerificationScreen::verifyingFace(ui::BuildContext& context) {
  return ui::Box{.color = context.theme().scaffoldBackground,
                 .child = ui::Center{.child = ui::Column{
                                         .gap = 16,
                                         .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                         .mainAxisSize = ui::MainAxisSize::min,
                                         .children = {ui::CircularProgress{},
                                                      ui::Text{.text = "Verifying your email\u2026"}}}}};
}

// Sets both errors in one pass, so that two bad fields are marked together, and a field corrected
// since the last attempt loses its old message.
bool EmailVerificationScreen::validate() {
  setState([&] {
    emailError_ = Validators::validateEmail(email_.text());
    codeError_ = isSixDigitCode(code_.text()) ? std::nullopt : std::optional<std::string>("Enter the six-digit code");
  });
  return !emailError_ && !codeError_;
}

async::Task<void> EmailVerificationScreen::verify() {
  // The code field's submit action calls this too, without passing through the disabled button, so
  // the loading test has to be here. It comes first, so a repeated press does not even touch the
  // field errors.
  if (read(authProvider).isLoading || !validate()) co_return;
  // Taken before the wait, since the page may be closed while the server answers; context() and
  // setState must not be used after that.
  const auto alive = lifetime();
  AuthNotifier& auth = read(authProvider.notifier());
  const bool verified = co_await auth.verifyRegistration(lowerText(trimText(email_.text())), trimText(code_.text()));
  if (!verified || !alive) co_return;
  const AuthState& session = read(authProvider);
  // The order matters: a superuser goes to the platform page even without a tenant. For others, a
  // missing or empty tenant list leads to creating a business, and one tenant or more leads to the
  // selection page.
  std::string next = "/auth/tenant-selection";
  if (session.user && session.user->isSuperuser) {
    next = "/system/platform";
  } else if (!session.tenants || session.tenants->empty()) {
    next = "/business/create";
  }
  goFromPage(context(), next);
}

async::Task<void> EmailVerificationScreen::resend() {
  if (read(authProvider).isLoading || cooldown_ > 0) co_return;
  // Only the address is checked, because the code may well be empty at this point. The problem
  // goes to a snack bar and leaves the field errors alone.
  if (auto problem = Validators::validateEmail(email_.text())) {
    ui::showSnackBar(context(), {.message = *problem});
    co_return;
  }
  const auto alive = lifetime();
  const bool sent = co_await read(authProvider.notifier()).resendVerification(lowerText(trimText(email_.text())));
  if (!alive) co_return;
  // The countdown starts only after a successful send, so a failed request can be repeated at
  // once.
  if (sent) {
    ui::showSnackBar(context(), {.message = "A new verification code was sent."});
    startCooldown();
    co_return;
  }
  const auto& error = read(authProvider).error;
  ui::showSnackBar(context(), {.message = error && !error->empty() ? *error : "Could not resend the code."});
}

void EmailVerificationScreen::startCooldown() {
  // Ends an earlier countdown first, so that two timers never lower the same counter.
  cooldownTimer_.cancel();
  setState([&] { cooldown_ = kResendCooldownSeconds; });
  const auto alive = lifetime();
  cooldownTimer_ = async::Loop::current().startTimer(
      1s,
      [this, alive] {
        if (!alive) return;
        // Ticks 1 to 29 bring the counter from 30 to 1; tick 30 takes the other path, cancels the
        // repeating timer and sets 0, which frees the button after 30 seconds.
        if (cooldown_ > 1) {
          setState([&] { --cooldown_; });
          return;
        }
        cooldownTimer_.cancel();
        setState([&] { cooldown_ = 0; });
      },
      /*repeat=*/true);
}
