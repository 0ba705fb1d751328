#pragma once
// The two pages of a forgotten password: asking for the reset link by e-mail, and setting the new password
// from that link's user identifier and token.

#include <optional>
#include <string>

#include "async/task.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

class ForgotPasswordScreen : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node form(ui::BuildContext& context);
  async::Task<void> handleResetPassword();

  ui::TextController email_;
  std::optional<std::string> emailError_;
  bool busy_ = false;
  bool sent_ = false;
};

struct ResetPasswordProps {
  std::string uid = {};
  std::string token = {};
};

class ResetPasswordScreen : public ui::ConsumerStatefulViewOf<ResetPasswordProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node form(ui::BuildContext& context);
  async::Task<void> handleResetPassword();

  ui::TextController password_;
  ui::TextController confirmation_;
  std::optional<std::string> passwordError_, confirmationError_;
  bool hidePassword_ = true;
  bool hideConfirmation_ = true;
  bool busy_ = false;
  bool done_ = false;
};
