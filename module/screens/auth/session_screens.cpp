#include "screens/auth/session_screens.hpp"

#include "screens/shared/placeholder_page.hpp"
#include "screens/auth/login_screen.hpp"
#include "screens/auth/tenant_selection_screen.hpp"
#include "screens/pos/widgets/business_switcher_screen.hpp"

ui::Node buildSessionScreen(const ScreenRequest& request) {
  if (request.screen == "LoginScreen") return ui::view<LoginScreen>();
  if (request.screen == "TenantSelectionScreen") return ui::view<TenantSelectionScreen>();
  if (request.screen == "BusinessSwitcherScreen") return ui::view<BusinessSwitcherScreen>();
  return placeholderPage(request);
}
