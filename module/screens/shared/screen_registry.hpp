#pragma once
// The screens reached through the route table, each registered from its own file with its builder under
// its class, for the module the routes describe it by; the name it is asked for is its class name:
//
//   const ScreenRegistration<LoginScreen> kLoginScreen{ScreenModule::session};
//   const ScreenRegistration<ProductDetailScreen> kDetail{ScreenModule::productLists,
//       [](const ScreenRequest& r) { return ui::view<ProductDetailScreen>(r.id("productId").value_or(0)); }};
//
// The route table names a built screen by its class too (`screen<LoginScreen>(ScreenModule::session)`), so
// a renamed or removed screen fails to compile. Without a builder the registration builds `ui::view<S>()`.
// A request no screen is registered for goes to its module's builder (module_screens.hpp), the placeholder
// page until the module has screens.

#include <functional>
#include <string>
#include <string_view>

#include "screens/shared/screen_request.hpp"
#include "ui/node.hpp"
#include "ui/view.hpp"

using ScreenBuilder = std::function<ui::Node(const ScreenRequest&)>;

// The name screen class S is registered and asked for under: its unqualified class name ("LoginScreen" for
// `LoginScreen`, also inside a namespace), read by the compiler from its own spelling of this function
// ("... screenName() [with S = LoginScreen; ...]"), so nothing is worked out while the module loads. S must
// be complete, so a screen named by a class that is gone does not compile.
template <typename S>
consteval std::string_view screenName() {
  static_assert(sizeof(S) > 0);
  constexpr std::string_view spelling = __PRETTY_FUNCTION__;
  constexpr auto from = spelling.find("S = ") + 4;
  constexpr std::string_view qualified = spelling.substr(from, spelling.find_first_of(";]", from) - from);
  constexpr auto scope = qualified.rfind("::");
  return scope == std::string_view::npos ? qualified : qualified.substr(scope + 2);
}

// Whether a registered screen still shows the placeholder page for a request: a hub whose section named
// by the request's arguments is not built yet.
using ScreenPlaceholderCheck = std::function<bool(const ScreenRequest&)>;

// The builder registered for the request's module and screen, or null.
const ScreenBuilder* findRegisteredScreen(const ScreenRequest& request);
// True when no screen is registered for the request, or the registered one shows the placeholder for it.
bool showsPlaceholderPage(const ScreenRequest& request);

class ScreenRegistrationBase {
 public:
  ScreenRegistrationBase(const ScreenRegistrationBase&) = delete;
  ScreenRegistrationBase& operator=(const ScreenRegistrationBase&) = delete;

 protected:
  using BuildView = ui::Node (*)(const ScreenRequest&);
  ScreenRegistrationBase(ScreenModule module, std::string_view name, BuildView build);
  ScreenRegistrationBase(ScreenModule module, std::string_view name, ScreenBuilder&& build,
                         ScreenPlaceholderCheck&& placeholder);
  ~ScreenRegistrationBase();

 private:
  const void* entry_;
};

// The registrations are made while the module loads. Their constructors only hand over what they were
// given: each one then compiles into its file's start-up code, where an out-of-line copy per screen class
// would be one more place of the module's code touched at every start.
template <typename S>
class ScreenRegistration final : public ScreenRegistrationBase {
 public:
  [[gnu::always_inline]] explicit ScreenRegistration(ScreenModule module)
      : ScreenRegistrationBase(module, screenName<S>(), &buildView) {}
  [[gnu::always_inline]] ScreenRegistration(ScreenModule module, ScreenBuilder build,
                                            ScreenPlaceholderCheck placeholder = {})
      : ScreenRegistrationBase(module, screenName<S>(), std::move(build), std::move(placeholder)) {}

 private:
  static ui::Node buildView(const ScreenRequest&) { return ui::view<S>(); }
};
