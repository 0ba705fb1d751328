#pragma once
// Opening a session at "/pos/session/open": the signed-in user, the register (proposed by the register
// rules the till's session gate uses, or the one the route names when it may be chosen), the opening cash
// and notes; opens a new session or continues the user's own one on that register, then leads to the till.

#include <cstdint>
#include <optional>

#include "async/task.hpp"
#include "data/models/pos_session/register.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

struct SessionOpenScreenProps {
  std::optional<std::int64_t> registerId = {};
};

class SessionOpenScreen final : public ui::ConsumerStatefulViewOf<SessionOpenScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _loadRegisters();
  async::Task<void> _openSession();

  const std::optional<Register>& selectedRegister() const { return selected_; }
  ui::TextController& openingCash() { return openingCash_; }
  ui::TextController& notes() { return notes_; }
  bool submitting() const { return submitting_; }

 protected:
  void initState() override;

 private:
  void handleBack();

  ui::TextController openingCash_{"0"};
  ui::TextController notes_;
  std::optional<Register> selected_;
  bool submitting_ = false;
};
