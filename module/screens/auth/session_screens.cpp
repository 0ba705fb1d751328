/*
 * Ties the account and session screens to the session module and builds the one a request asks
 * for. Most registrations name just the screen type; two add a builder that takes the screen's
 * arguments from the request.
 */
#include "screens/auth/session_screens.hpp"

#include "screens/shared/placeholder_page.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/auth/login_screen.hpp"
#include "screens/auth/tenant_selection_screen.hpp"
#include "screens/pos/widgets/business_switcher_screen.hpp"
#include "screens/auth/email_verification_screen.hpp"
#include "screens/auth/password_reset_screens.hpp"
#include "screens/auth/profile_screen.hpp"
#include "screens/auth/register_screen.hpp"

namespace {

const ScreenRegistration<LoginScreen> kLoginScreen{ScreenModule::session};
const ScreenRegistration<TenantSelectionScreen> kTenantSelectionScreen{ScreenModule::session};
const ScreenRegistration<BusinessSwitcherScreen> kBusinessSwitcherScreen{ScreenModule::session};
const ScreenRegistration<RegisterScreen> kRegisterScreen{ScreenModule::session};
// A missing e-mail becomes an empty string, while the code stays optional, so the screen can tell
// a request without a code from one that has it.
const ScreenRegistration<EmailVerificationScreen> kEmailVerificationScreen{
    ScreenModule::session, [](const ScreenRequest& request) {
      return ui::view<EmailVerificationScreen>({.email = request.text("email").value_or(""), .code = request.text("code")});
    }};
const ScreenRegistration<ForgotPasswordScreen> kForgotPasswordScreen{ScreenModule::session};
const ScreenRegistration<ResetPasswordScreen> kResetPasswordScreen{
    ScreenModule::session, [](const ScreenRequest& request) {
      return ui::view<ResetPasswordScreen>({.uid = request.text("uid").value_or(""), .token = request.text("token").value_or("")});
    }};
const ScreenRegistration<ProfileScreen> kProfileScreen{ScreenModule::session};

}  // namespace

// The lookup gives a pointer to a builder, null when nothing matches; the request then gets the
// placeholder page instead of failing.
ui::Node buildSessionScreen(const ScreenRequest& request) {
  if (const auto* build = findRegisteredScreen(request)) return (*build)(request);
  return placeholderPage(request);
}
