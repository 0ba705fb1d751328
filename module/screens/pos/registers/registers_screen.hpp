#pragma once
// The business's registers at "/settings/registers": each register's state (open, ready, inactive), where
// it stands, who is at it and, with the e-invoicing integration on, its fiscal link; the way to create,
// edit, open and remove one. Reloads after a business switch, after change notices of registers, sessions
// and the business configuration (quietly), and when the device comes back online.

#include <cstdint>
#include <optional>

#include "async/coordination.hpp"
#include "async/stream.hpp"
#include "async/task.hpp"
#include "data/models/pos_session/register.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "state/container.hpp"
#include "ui/consumer_view.hpp"

class RegistersScreen final : public ui::ConsumerStatefulView {
 public:
  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _loadRegisters(bool quiet = false);
  async::Task<void> _loadTenantIntegrations();
  async::Task<void> _openRegisterForm(std::optional<Register> value);
  async::Task<void> _deleteRegister(Register value);
  void _viewRegisterDetails(const Register& value);

 private:
  ui::Node body(ui::BuildContext& context);
  ui::Node registerCard(ui::BuildContext& context, const Register& value, bool fiscal);

  bool loading_ = false;
  bool showInactive_ = false;
  ServerReturnReload serverReturn_;
  async::Subscription changes_;
  async::BurstMerger changeBurst_{std::chrono::milliseconds(400)};
  state::ProviderSubscription epoch_;
};
