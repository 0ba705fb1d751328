#pragma once
// The root view: the splash while the stored session is restored (at least 2 seconds), then the router's
// pages inside the back handler. Every build applies the appearance and the current business's brand
// colour to the themes (a change of theme glides over 200 ms) and configures money formatting from the
// business's default currency. It also ties the push channel to the session; on the desktop that channel
// never starts, so nothing of it runs past its start.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "async/stream.hpp"
#include "state/provider.hpp"
#include "ui/consumer_view.hpp"

struct TavrinAppProps {
  // A link in the program's own scheme the program was started with (a password reset link); opened
  // once the stored session is restored.
  std::optional<std::string> launchLink = {};
};

class TavrinApp final : public ui::ConsumerStatefulViewOf<TavrinAppProps> {
 public:
  // The first argument in the program's own scheme ("tavrin:..."), if any.
  static std::optional<std::string> launchLinkOf(const std::vector<std::string>& arguments);

  static constexpr async::Duration minimumSplash = std::chrono::seconds(2);
  static constexpr async::Duration themeAnimation = std::chrono::milliseconds(200);

  ui::Node build(ui::BuildContext& context) override;
  bool authReady() const { return authReady_; }

 protected:
  void initState() override;
  void dispose() override;

 private:
  async::Task<void> initializeAuth();
  std::optional<ui::Color> tenantPrimaryColor(const struct AuthState& auth);
  void loadTenantBrandingIfNeeded(const struct AuthState& auth);
  async::Task<void> loadTenantBranding(std::string schema);
  void syncTenantCurrency(const struct AuthState& auth);
  void endMessagesOfEndedSession(const struct AuthState& auth);
  async::Task<void> initializePush();
  void registerPush(std::optional<std::string> token = std::nullopt);
  async::Task<void> openPush(nlohmann::json message);
  void openLink(const std::string& link);
  std::string homeRoute();

  bool authReady_ = false;
  std::optional<std::string> brandingSchema_;
  std::optional<std::string> brandingLoadedSchema_;
  bool pushReady_ = false;
  bool pushRegistered_ = false;
  std::vector<async::Subscription> pushSubscriptions_;
  std::optional<async::Subscription> pushLifecycle_;
  state::ProviderSubscription sessionChanges_;
  // The user whose session the window shows (none while signed out).
  std::optional<std::int64_t> sessionUser_;
};
