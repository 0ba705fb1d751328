#pragma once
// The root view: the splash while the stored session is restored (at least 2 seconds), then the router's
// pages inside the back handler. Every build applies the appearance and the current business's brand
// colour to the themes and configures money formatting from the business's default currency.

#include <optional>
#include <string>

#include "state/provider.hpp"
#include "ui/consumer_view.hpp"

class TavrinApp final : public ui::ConsumerStatefulView {
 public:
  static constexpr async::Duration minimumSplash = std::chrono::seconds(2);

  ui::Node build(ui::BuildContext& context) override;
  bool authReady() const { return authReady_; }

 protected:
  void initState() override;

 private:
  async::Task<void> initializeAuth();
  std::optional<ui::Color> tenantPrimaryColor(const struct AuthState& auth);
  void loadTenantBrandingIfNeeded(const struct AuthState& auth);
  void syncTenantCurrency(const struct AuthState& auth);
  void openLink(const std::string& link);
  std::string homeRoute();

  bool authReady_ = false;
  std::optional<std::string> brandingSchema_;
  std::optional<std::string> brandingLoadedSchema_;
};
