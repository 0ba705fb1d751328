#pragma once
// The page on which a new account proves its e-mail address with a six-digit code, asks for a new code
// (then waits 30 seconds before the next), and, once verified, enters the program. A link that carries
// both the address and the code verifies at once.

#include <optional>
#include <string>

#include "async/loop.hpp"
#include "async/task.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

struct EmailVerificationProps {
  std::string email = {};
  std::optional<std::string> code = {};
};

class EmailVerificationScreen : public ui::ConsumerStatefulViewOf<EmailVerificationProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  static constexpr int kResendCooldownSeconds = 30;

 protected:
  void initState() override;
  void dispose() override;

 private:
  ui::Node verifyingFace(ui::BuildContext& context);
  bool validate();
  async::Task<void> verify();
  async::Task<void> resend();
  void startCooldown();

  ui::TextController email_;
  ui::TextController code_;
  std::optional<std::string> emailError_, codeError_;
  int cooldown_ = 0;
  async::ScopedTimer cooldownTimer_;
};
