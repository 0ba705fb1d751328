#pragma once
// The screens reached through the route table, each registered from its own file with its builder under
// its class, for the module and name the routes describe it by:
//
//   const ScreenRegistration<LoginScreen> kLoginScreen{ScreenModule::session, "LoginScreen"};
//   const ScreenRegistration<ProductDetailScreen> kDetail{ScreenModule::productLists, "ProductDetailScreen",
//       [](const ScreenRequest& r) { return ui::view<ProductDetailScreen>(r.id("productId").value_or(0)); }};
//
// Without a builder the registration builds `ui::view<S>()`. A request no screen is registered for goes to
// its module's builder (module_screens.hpp), the placeholder page until the module has screens.

#include <functional>
#include <string_view>

#include "screens/shared/screen_request.hpp"
#include "ui/node.hpp"
#include "ui/view.hpp"

using ScreenBuilder = std::function<ui::Node(const ScreenRequest&)>;

// The builder registered for the request's module and screen, or null.
const ScreenBuilder* findRegisteredScreen(const ScreenRequest& request);

class ScreenRegistrationBase {
 public:
  ScreenRegistrationBase(const ScreenRegistrationBase&) = delete;
  ScreenRegistrationBase& operator=(const ScreenRegistrationBase&) = delete;

 protected:
  ScreenRegistrationBase(ScreenModule module, std::string_view name, ScreenBuilder build);
  ~ScreenRegistrationBase();

 private:
  const void* entry_;
};

template <typename S>
class ScreenRegistration final : public ScreenRegistrationBase {
 public:
  ScreenRegistration(ScreenModule module, std::string_view name,
                     ScreenBuilder build = [](const ScreenRequest&) { return ui::view<S>(); })
      : ScreenRegistrationBase(module, name, std::move(build)) {}
};
