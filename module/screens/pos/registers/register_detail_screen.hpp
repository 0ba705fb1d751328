#pragma once
// One register at "/settings/registers/:registerId": the page finds the register in the register list
// (loading the list once when it lacks it) and shows `RegisterDetailsSheet`: the register's facts, its
// current cash session with the emergency force close and, with the e-invoicing integration on, its fiscal
// link: the status and terminal identifiers, the terminal activation card, the certification checks with
// the device's offline queue against the authority's limits, and the fiscal tools
// (register_fiscal_panel.cpp).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "async/stream.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/pos_session/pos_session.hpp"
#include "data/models/pos_session/register.hpp"
#include "data/models/pos_session/register_fiscal_view.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

class RegistersNotifier;

struct RegisterDetailScreenProps {
  std::int64_t registerId = 0;
};

class RegisterDetailScreen final : public ui::ConsumerStatefulViewOf<RegisterDetailScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  bool requested_ = false;
};

struct RegisterDetailsSheetProps {
  Register value = {};
  std::function<void()> onChanged = {};
};

class RegisterDetailsSheet final : public ui::ConsumerStatefulViewOf<RegisterDetailsSheetProps> {
 public:
  static constexpr const char* kForceCloseReason = "Force closed by administrator from register management";
  static constexpr const char* kForceCloseNote = "closed without a count";

  void initState() override;
  void dispose() override;
  ui::Node build(ui::BuildContext& context) override;

  // The remembered register, else the one the page gave.
  const Register& _register() const { return remembered_ ? *remembered_ : props().value; }
  void _rememberRegister(Register value);

  async::Task<void> _loadRegisterDetails();
  async::Task<void> _loadCurrentSession();
  async::Task<void> _refreshMetrics();
  async::Task<void> _refreshMetricsUntilQueueClears();
  async::Task<void> _forceCloseSession();

  // The fiscal panel (register_fiscal_panel.cpp).
  async::Task<std::optional<bool>> _ensureMraEisIntegrationActive();
  async::Task<void> _activateMraTerminal();
  async::Task<void> _syncMraConfig();
  async::Task<void> _refreshMraToken();
  async::Task<void> _disconnectMraTerminal(bool clearCredentials);
  async::Task<void> _confirmResetMraTerminal();
  // A fiscal tool's call on register `id`; its failure goes to the pointer given.
  using ToolCall = std::function<async::Task<std::optional<nlohmann::json>>(RegistersNotifier&, std::int64_t, std::exception_ptr*)>;
  async::Task<void> _runMraTool(ToolCall operation, std::string fallback, std::string evidenceTitle = {});
  // The same, completing with why the tool did not run or failed (none once it ran). A tool that `changesRegister`
  // is a write: after a failure it says so as a write's, and reads the register again when that leaves it stale.
  async::Task<std::optional<std::string>> _sendMraTool(ToolCall operation, std::string fallback, std::string evidenceTitle = {},
                                                       bool changesRegister = false);
  async::Task<std::optional<std::string>> _promptMraText(std::string hint, std::string label, std::string title);
  async::Task<void> _runPromptedTool(std::string title, std::string label, std::string hint,
                                     std::function<ToolCall(std::string)> operation, std::string fallback);
  async::Task<void> _cancelFiscalReceipt();
  async::Task<void> _showMraEvidence(std::string title, nlohmann::json reply);

 private:
  bool linkActionRunning() const { return activating_ || syncing_ || refreshingToken_ || disconnecting_; }
  void changed();
  void showSnack(std::string message, bool error = false, bool warning = false);
  // The failure text of a fiscal read that failed with `failure`: its message, else `fallback`.
  static std::string failureOf(const std::exception_ptr& failure, const std::string& fallback);
  // The same for a fiscal write: after a failure whose outcome is unknown, that it may have been recorded.
  // When the failure leaves the register out of date (an unknown outcome, a 409), it is read again.
  std::string writeFailureOf(const std::exception_ptr& failure, const std::string& fallback);

  ui::Node statusCard(ui::BuildContext& context);
  ui::Node factsCard(ui::BuildContext& context);
  ui::Node fiscalSection(ui::BuildContext& context);
  ui::Node fiscalStatusBox(ui::BuildContext& context);
  ui::Node activationCard(ui::BuildContext& context);
  ui::Node certificationCard(ui::BuildContext& context);
  ui::Node toolsCard(ui::BuildContext& context);

  std::optional<Register> remembered_ = {};
  std::optional<POSSession> session_ = {};
  bool sessionBusy_ = true;
  bool toolRunning_ = false;
  bool activating_ = false;
  bool syncing_ = false;
  bool refreshingToken_ = false;
  bool disconnecting_ = false;
  std::optional<register_fiscal::QueueFigures> metrics_ = {};
  int metricsGeneration_ = 0;
  ui::TextController mraActivationCode_;
  ServerReturnReload serverReturn_;
};
