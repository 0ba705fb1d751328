#pragma once
// Business selection: a signed-in user without a current business picks the business to work in,
// creates one, or signs out.

#include <cstdint>
#include <memory>

#include "ui/consumer_view.hpp"

struct Tenant;

class TenantSelectionScreen : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;

 private:
  ui::Node titleBar(ui::BuildContext& context);
  ui::Node businessList(ui::BuildContext& context, const std::vector<Tenant>& tenants);
  ui::Node businessCard(ui::BuildContext& context, const Tenant& tenant);

  async::Task<void> select(std::int64_t tenantId);
  async::Task<void> logout();
  void go(const std::string& location);

  // A switch or a sign-out runs: the list is replaced by a placeholder, so nothing else can be tapped.
  bool busy_ = false;
};
