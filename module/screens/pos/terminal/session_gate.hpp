#pragma once
// What the till shows while it has no open session of the signed-in cashier: the session gate (pick a
// register, state the opening cash, open a session or continue the one already open there), the
// no-registers view, and the dialog of a register whose fiscal terminal the revenue authority blocked.
// None holds business state: the till passes the registers, the user, the flags and the actions.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/auth/user.hpp"
#include "data/models/pos_session/register.hpp"
#include "state/container.hpp"
#include "ui/controls.hpp"
#include "ui/view.hpp"

using SessionOpenAction =
    std::function<async::Task<void>(std::int64_t registerId, double openingCash, std::string notes)>;

struct SessionGateProps {
  std::vector<Register> registers = {};
  std::optional<User> user = {};
  bool isDark = false;
  bool isLoading = false;  // the register list or the current session is loading
  std::optional<std::string> error = {};
  SessionOpenAction onOpen = {};
  std::function<void()> onRetry = {};
  std::function<void()> onLeave = {};
};

class SessionGateScreen final : public ui::StatefulViewOf<SessionGateProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  const Register* _selectedRegister() const;
  void _prefillFloat();
  async::Task<void> _submit();

  std::optional<std::int64_t> selectedId() const { return selectedId_; }
  ui::TextController& openingCash() { return openingCash_; }
  ui::TextController& notes() { return notes_; }
  bool busy() const { return busy_; }

 protected:
  void initState() override;
  void didUpdateProps(const SessionGateProps& old) override;

 private:
  void propose();
  ui::Node emptyCard(ui::BuildContext& context);
  ui::Node registerCard(ui::BuildContext& context, const Register& selected);

  std::optional<std::int64_t> selectedId_;
  ui::TextController openingCash_{"0"};
  ui::TextController notes_;
  bool busy_ = false;
};

struct NoRegistersScreen {
  ui::Key key = {};
  bool isDark = false;
  std::optional<std::string> error = {};
  std::function<void()> onRetry = {};
  ui::Node build(ui::BuildContext& context) const;
};

// Asks the server about a blocked register; none when it could not be asked.
using MraRecheck = std::function<async::Task<std::optional<Register>>()>;

struct MraBlockedDialogProps {
  Register blockedRegister = {};
  MraRecheck onRecheck = {};
};

class MraBlockedDialog final : public ui::StatefulViewOf<MraBlockedDialogProps> {
 public:
  static constexpr const char* kCouldNotCheck = "Could not check - connect to the internet and try again.";
  static constexpr const char* kStillBlocked = "Still blocked by MRA.";
  static constexpr const char* kUnblocked = "Unblocked - you can sell again.";

  ui::Node build(ui::BuildContext& context) override;
  async::Task<void> _check();

  bool checking() const { return checking_; }
  bool unblocked() const { return unblocked_; }

 private:
  bool checking_ = false;
  std::optional<std::string> message_;
  bool unblocked_ = false;
};

// Asks the server again about a blocked register (its unblock status, then the register itself, which
// refreshes the register list and the register's local copy); none offline, without an id, or when the
// register cannot be read.
async::Task<std::optional<Register>> recheckMraBlock(state::Container& providers, Register blocked);

// Shows the block dialog over `context` until the cashier closes it.
async::Task<void> showMraBlockedDialog(ui::BuildContext& context, Register blockedRegister, MraRecheck onRecheck);
