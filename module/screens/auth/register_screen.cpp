/*
 * Shows the registration form and carries one sign-up attempt from the typed fields to the
 * repository. The form starts with a country taken from the device's locale, and each build reads
 * the text controllers, error strings and flags held by the screen. Submitting runs the field
 * checks first, then the request, with busy_ blocking a second attempt in between. The outcome is
 * one of three: accepted, which moves on to e-mail verification; unknown, which may have made the
 * account; or failed. The last two leave the user on the form.
 */
#include "screens/auth/register_screen.hpp"

#include <glib.h>

#include "core/utils/countries.hpp"
#include "core/utils/text.hpp"
#include "core/utils/validators.hpp"
#include "core/widgets/app_logo.hpp"
#include "core/widgets/country_dropdown_field.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "screens/auth/account_page.hpp"
#include "ui/overlay.hpp"
#include "ui/ui.hpp"

namespace {

constexpr ui::Color kRed700 = ui::Color::rgb(0xD32F2F);
constexpr ui::Color kRed50 = ui::Color::rgb(0xFFEBEE);

}  // namespace

// GLib owns the returned null-terminated array, so the first name is copied out. The list is in
// order of preference, and under a plain "C" locale the result is "C", which initialCountry turns
// into "MW".
std::optional<std::string> RegisterScreen::deviceLocaleName() {
  const gchar* const* names = g_get_language_names();
  if (names == nullptr || names[0] == nullptr) return std::nullopt;
  return std::string(names[0]);
}

// Cuts the name down step by step: "en_US.UTF-8" loses its codeset to give "en_US", then "US" is
// left after the separator. A name without a region, such as "en" or "C", gives "MW".
std::string RegisterScreen::initialCountry(const std::optional<std::string>& localeName) {
  if (!localeName) return "MW";
  // language[_-]REGION[.codeset][@modifier]
  std::string name = *localeName;
  name = name.substr(0, name.find_first_of(".@"));
  const auto separator = name.find_first_of("_-");
  if (separator == std::string::npos) return "MW";
  std::string region = name.substr(separator + 1);
  // A further subtag ends the region: "ca_ES-valencia" gives "ES". With a script in second place,
  // as in "zh-Hant-TW", the part kept is "Hant", whose four letters fail the length test below, so
  // the result is "MW".
  region = region.substr(0, region.find_first_of("_-"));
  if (region.size() != 2) return "MW";
  // The ASCII version ignores the process locale; under Turkish rules a plain toupper could treat
  // "i" differently, and the comparison with the list's code would suffer.
  for (char& c : region) c = static_cast<char>(g_ascii_toupper(c));
  // Only a code of the list: a region that happens to read as a country's name or alias is not one.
  const auto code = countryCodeOf(region);
  return code && *code == region ? *code : "MW";
}

void RegisterScreen::initState() { country_ = initialCountry(deviceLocaleName()); }

// Watching authProvider rebuilds the page when the session state changes, which is how a session
// error appears under the form. The fields get pointers to the screen's own controllers, so typed
// text outlives a rebuild.
ui::Node RegisterScreen::build(ui::BuildContext& context) {
  const AuthState& session = watch(authProvider);
  const ui::Theme& theme = context.theme();
  // May be null when the code is not in the list; the phone field then has an empty hint.
  const Country* country = countryOf(country_);

  ui::Nodes items{
      AppLogo{},
      ui::SizedBox{.height = 20},
      ui::Text{.text = "Create Account", .style = theme.text.headlineSmall.merge({.weight = 700}),
               .align = ui::TextAlign::center},
      ui::SizedBox{.height = 6},
      ui::Text{.text = "Sign up to get started", .style = {.color = theme.colors.onSurfaceVariant},
               .align = ui::TextAlign::center},
      ui::SizedBox{.height = 28},
      nameRow(),
      ui::SizedBox{.height = 16},
      ui::TextField{.key = "register-email", .controller = &email_, .label = "Email", .error = emailError_.value_or(""),
                    .prefixIcon = "mail_outline", .action = ui::TextInputAction::next},
      ui::SizedBox{.height = 16},
      CountryDropdownField{.key = "register-country",
                           .value = country_,
                           .onChanged = [this](const std::string& code) { setState([&] { country_ = code; }); },
                           .labelText = "Country"},
      ui::SizedBox{.height = 16},
      ui::TextField{.key = "register-phone", .controller = &phone_, .label = "Phone (Optional)",
                    .hint = country ? country->phoneHint() : std::string(), .error = phoneError_.value_or(""),
                    .prefixIcon = "phone", .action = ui::TextInputAction::next},
      ui::SizedBox{.height = 16},
      HiddenTextField{.key = "register-password", .controller = &password_, .label = "Password",
                      .error = passwordError_.value_or(""), .hidden = hidePassword_,
                      .onToggle = [this] { setState([&] { hidePassword_ = !hidePassword_; }); }},
      ui::SizedBox{.height = 16},
      HiddenTextField{.key = "register-confirmation", .controller = &confirmation_, .label = "Confirm Password",
                      .error = confirmationError_.value_or(""), .hidden = hideConfirmation_,
                      .onToggle = [this] { setState([&] { hideConfirmation_ = !hideConfirmation_; }); },
                      .onSubmitted = [this](const std::string&) { async::spawn(handleRegister(), "registration"); }},
      ui::SizedBox{.height = 24},
      ui::Button{.key = "register-submit", .label = busy_ ? "" : "Create Account",
                 .onPressed = [this] { async::spawn(handleRegister(), "registration"); }, .enabled = !busy_,
                 .loading = busy_, .minHeight = 50, .expand = true},
      ui::SizedBox{.height = 16},
      ui::Wrap{.alignment = ui::WrapAlignment::center,
               .crossAxisAlignment = ui::CrossAxisAlignment::center,
               .children = {ui::Text{.text = "Already have an account? "},
                            ui::Button{.key = "register-sign-in", .label = "Sign In", .variant = ui::ButtonVariant::text,
                                       .onPressed = [this] { goFromPage(this->context(), "/auth/login"); }}}},
  };
  if (session.error) {
    items.push_back(ui::SizedBox{.height = 16});
    items.push_back(sessionError(*session.error));
  }
  return AccountCard{.maxWidth = 500, .children = std::move(items)};
}

// Two fields of equal width, aligned at the top: when one grows by an error line, the other input
// stays level with it.
ui::Node RegisterScreen::nameRow() {
  return ui::Row{.gap = 12,
                 .crossAxisAlignment = ui::CrossAxisAlignment::start,
                 .children = {ui::Expanded{.child = ui::TextField{.key = "register-first-name", .controller = &firstName_,
                                                                  .label = "First Name",
                                                                  .error = firstNameError_.value_or(""),
                                                                  .autofocus = true,
                                                                  .action = ui::TextInputAction::next}},
                              ui::Expanded{.child = ui::TextField{.key = "register-last-name", .controller = &lastName_,
                                                                  .label = "Last Name",
                                                                  .error = lastNameError_.value_or(""),
                                                                  .action = ui::TextInputAction::next}}}};
}

ui::Node RegisterScreen::sessionError(const std::string& error) {
  return ui::Box{.key = "register-session-error",
                 .padding = ui::EdgeInsets::all(12),
                 .color = kRed50,
                 .radius = ui::BorderRadius::all(8),
                 .child = ui::Text{.text = error, .style = {.color = kRed700}}};
}

// Runs all six checks before returning, so the user sees every wrong field at once. An empty
// optional means the field passed, which also clears the error of an earlier attempt. The
// confirmation is compared untrimmed: "secret" and "secret " do not match.
bool RegisterScreen::validate() {
  setState([&] {
    firstNameError_ = Validators::validateRequired(firstName_.text());
    lastNameError_ = Validators::validateRequired(lastName_.text());
    emailError_ = Validators::validateEmail(email_.text());
    phoneError_ = Validators::validatePhone(phone_.text());
    passwordError_ = Validators::validatePassword(password_.text());
    confirmationError_ = confirmation_.text() == password_.text() ? std::nullopt
                                                                   : std::optional<std::string>("Passwords do not match");
  });
  return !firstNameError_ && !lastNameError_ && !emailError_ && !phoneError_ && !passwordError_ && !confirmationError_;
}

async::Task<void> RegisterScreen::handleRegister() {
  // The submit button is disabled while busy, but Enter in the confirmation field also leads here,
  // so the flag is tested again.
  if (busy_ || !validate()) co_return;
  // Taken before the first suspension, because the page can be closed while the request runs.
  const auto alive = lifetime();
  setState([&] { busy_ = true; });
  const std::string email = lowerText(trimText(email_.text()));
  // Names and phone are trimmed, so " Ann " and "Lee" are sent as "Ann Lee"; both passwords go
  // exactly as typed.
  nlohmann::json fields{{"email", email},
                        {"password", password_.text()},
                        {"confirm_password", confirmation_.text()},
                        {"name", trimText(firstName_.text()) + " " + trimText(lastName_.text())},
                        {"phone", trimText(phone_.text())},
                        {"country", country_}};
  std::shared_ptr<AuthRepository> repository = read(authRepositoryProvider);
  std::optional<RegisterResponse> answer;
  std::string failure;
  bool unknown = false;  // the answer never came, or was a 5xx: the account may be there
  try {
    answer = co_await repository->register_(std::move(fields));
  } catch (const std::exception& error) {
    failure = failureText(error);
    // The exception has to be classified inside the handler, since std::current_exception() is
    // null once it ends.
    unknown = writeOutcomeOf(std::current_exception()) == WriteOutcome::unknown;
  }
  // Must come before any use of the context or setState, which belong to a page that may be gone.
  // The locals above remain valid in the coroutine frame.
  if (!alive) co_return;
  if (answer) {
    std::string message = answer->message;
    if (answer->debugCode) message += " Development code: " + *answer->debugCode;
    ui::showSnackBar(context(), {.message = message});
    goFromPage(context(), "/auth/verify-email?email=" + encodeUriComponent(email));
  } else if (unknown) {
    // Not a failure: the form keeps what was typed, and the user finds out by signing in or by the mail.
    ui::showSnackBar(context(), {.message = kRegistrationMayHaveBeenMade});
  } else {
    ui::showSnackBar(context(), {.message = "Registration failed: " + failure});
  }
  // Reached after each of the three outcomes, so a failed or unknown attempt unlocks the form with
  // its text kept.
  setState([&] { busy_ = false; });
}
