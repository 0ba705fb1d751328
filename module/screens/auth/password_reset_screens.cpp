/*
 * Draws the two pages of a forgotten password and runs the request behind each. On every build a
 * page picks its body from its flags: the form at first, a DoneFace once the request has
 * succeeded, and on the second page a plain notice when the link's uid or token is absent.
 * Submitting, by the button or from the keyboard, spawns handleResetPassword, which validates,
 * sets busy_, awaits the auth notifier and stores the outcome. A failed request keeps the form
 * with its text and reports the session's error in a snack bar.
 */
#include "screens/auth/password_reset_screens.hpp"

#include "core/utils/text.hpp"
#include "core/utils/validators.hpp"
#include "core/widgets/app_logo.hpp"
#include "providers/auth_provider.hpp"
#include "screens/auth/account_page.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

// The logo, a title and a centred line under it.
ui::Nodes heading(ui::BuildContext& context, const std::string& title, const std::string& text) {
  const ui::Theme& theme = context.theme();
  return {AppLogo{},
          ui::SizedBox{.height = 20},
          ui::Text{.text = title, .style = theme.text.headlineSmall.merge({.weight = 700}), .align = ui::TextAlign::center},
          ui::SizedBox{.height = 6},
          ui::Text{.text = text, .style = {.color = theme.colors.onSurfaceVariant}, .align = ui::TextAlign::center},
          ui::SizedBox{.height = 28}};
}

// An error that is present but empty counts as none, so the snack bar is not shown without words.
// The text is returned as a copy and stays valid when the session changes.
std::string sessionErrorOr(const AuthState& session, const char* fallback) {
  return session.error && !session.error->empty() ? *session.error : fallback;
}

}  // namespace

// ---- asking for the link ----

ui::Node ForgotPasswordScreen::build(ui::BuildContext& context) {
  ui::Node body;
  // sent_ is set only by an accepted request, and nothing here resets it: another request needs a
  // newly opened page.
  if (sent_) {
    // The controller belongs to the page and not to the text field, so the address can still be
    // read after the form has been replaced.
    body = DoneFace{.title = "Check your email",
                    .text = "We've sent a password reset link to " + email_.text(),
                    .buttonLabel = "Back to Login",
                    .onPressed = [this] { closePage(this->context()); }};
  } else {
    body = form(context);
  }
  return TitledPage{.title = "Forgot Password", .onBack = [this] { closePage(this->context()); }, .body = std::move(body)};
}

ui::Node ForgotPasswordScreen::form(ui::BuildContext& context) {
  ui::Nodes items = heading(context, "Reset your password",
                            "Enter your email address and we'll send you a link to reset your password.");
  // The button loses its label and is disabled while busy_, but the text field stays enabled and
  // can still submit; the test at the top of handleResetPassword covers that path.
  items.insert(items.end(), {
      ui::TextField{.key = "forgot-email", .controller = &email_, .label = "Email", .error = emailError_.value_or(""),
                    .prefixIcon = "mail_outline", .autofocus = true,
                    .onSubmitted = [this](const std::string&) { async::spawn(handleResetPassword(), "reset request"); }},
      ui::SizedBox{.height = 24},
      ui::Button{.key = "forgot-submit", .label = busy_ ? "" : "Send Reset Link",
                 .onPressed = [this] { async::spawn(handleResetPassword(), "reset request"); }, .enabled = !busy_,
                 .loading = busy_, .minHeight = 50, .expand = true},
      ui::SizedBox{.height = 12},
      ui::Center{.child = ui::Button{.key = "forgot-back", .label = "Back to Login", .variant = ui::ButtonVariant::text,
                                     .onPressed = [this] { closePage(this->context()); }}},
  });
  return AccountCard{.children = std::move(items)};
}

async::Task<void> ForgotPasswordScreen::handleResetPassword() {
  if (busy_) co_return;
  // A valid address yields no value, which also clears the message of an earlier attempt.
  setState([&] { emailError_ = Validators::validateEmail(email_.text()); });
  if (emailError_) co_return;
  // Taken before the await: the page can be closed while the request runs, and touching its
  // members after that would use a destroyed object.
  const auto alive = lifetime();
  setState([&] { busy_ = true; });
  const bool accepted = co_await read(authProvider.notifier()).requestPasswordReset(trimText(email_.text()));
  if (!alive) co_return;
  // Both flags change in one setState, so no build shows the idle form between the end of the
  // request and the confirmation.
  setState([&] {
    busy_ = false;
    sent_ = accepted;
  });
  if (!accepted) ui::showSnackBar(context(), {.message = sessionErrorOr(read(authProvider), "Unable to send the reset email.")});
}

// ---- setting the new password ----

ui::Node ResetPasswordScreen::build(ui::BuildContext& context) {
  ui::Node body;
  // Tested before anything else, so no password can be typed for a link that cannot work. One
  // absent part is enough: a uid of "7" with an empty token shows the notice.
  if (props().uid.empty() || props().token.empty()) {
    body = ui::Center{.child = ui::Box{
                          .padding = ui::EdgeInsets::all(24),
                          .maxWidth = 460,
                          .child = ui::Text{.key = "reset-invalid-link",
                                            .text = "This password setup link is invalid or incomplete. Request a new "
                                                    "one from the sign-in page.",
                                            .align = ui::TextAlign::center}}};
  } else if (done_) {
    // Unlike the back button, which closes the page, this one goes to the sign-in route.
    body = DoneFace{.title = "Password Reset Successful",
                    .text = "Your password has been reset successfully. You can now login with your new password.",
                    .buttonLabel = "Go to Login",
                    .onPressed = [this] { goFromPage(this->context(), "/auth/login"); }};
  } else {
    body = form(context);
  }
  return TitledPage{.title = "Reset Password", .onBack = [this] { closePage(this->context()); }, .body = std::move(body)};
}

ui::Node ResetPasswordScreen::form(ui::BuildContext& context) {
  ui::Nodes items = heading(context, "Create new password", "Your new password must be different from previous passwords.");
  // Each field has its own hidden flag, so revealing one password leaves the other masked.
  // Pressing enter submits from the confirmation field only.
  items.insert(items.end(), {
      HiddenTextField{.key = "reset-password", .controller = &password_, .label = "New Password",
                      .error = passwordError_.value_or(""), .hidden = hidePassword_,
                      .onToggle = [this] { setState([&] { hidePassword_ = !hidePassword_; }); }},
      ui::SizedBox{.height = 16},
      HiddenTextField{.key = "reset-confirmation", .controller = &confirmation_, .label = "Confirm Password",
                      .error = confirmationError_.value_or(""), .hidden = hideConfirmation_,
                      .onToggle = [this] { setState([&] { hideConfirmation_ = !hideConfirmation_; }); },
                      .onSubmitted = [this](const std::string&) { async::spawn(handleResetPassword(), "password reset"); }},
      ui::SizedBox{.height = 24},
      ui::Button{.key = "reset-submit", .label = busy_ ? "" : "Reset Password",
                 .onPressed = [this] { async::spawn(handleResetPassword(), "password reset"); }, .enabled = !busy_,
                 .loading = busy_, .minHeight = 50, .expand = true},
  });
  return AccountCard{.children = std::move(items)};
}

async::Task<void> ResetPasswordScreen::handleResetPassword() {
  if (busy_) co_return;
  // Both checks run before either result is acted on, so the user sees both messages at once. Two
  // empty fields count as matching, which leaves an empty form to validatePassword alone.
  setState([&] {
    passwordError_ = Validators::validatePassword(password_.text());
    confirmationError_ = confirmation_.text() == password_.text() ? std::nullopt
                                                                   : std::optional<std::string>("Passwords do not match");
  });
  if (passwordError_ || confirmationError_) co_return;
  const auto alive = lifetime();
  setState([&] { busy_ = true; });
  // props() supplies the link's token and uid again here; build shows the form only when both are
  // non-empty.
  const bool reset = co_await read(authProvider.notifier())
                         .confirmPasswordReset(confirmation_.text(), password_.text(), props().token, props().uid);
  if (!alive) co_return;
  // A refusal leaves done_ false and the typed passwords in place, so the user can try again from
  // the same form.
  setState([&] {
    busy_ = false;
    done_ = reset;
  });
  if (!reset) ui::showSnackBar(context(), {.message = sessionErrorOr(read(authProvider), "Unable to reset the password.")});
}
