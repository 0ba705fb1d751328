#pragma once
// The sign-in page: e-mail and password, Google, the way out of a refused sign-in of an unverified
// address, the end of a social sign-in whose callback link carries the tokens, and the landing after it.

#include <memory>
#include <optional>
#include <string>

#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/focus.hpp"

// A social sign-in's callback link opens this page with "access" and "refresh" (or "error") in the query.
class LoginScreen : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // Below this width the page tightens its margins and its logo.
  static constexpr double kCompactWidth = 390;
  // Whether an error text asks the user to verify the address.
  static bool asksForVerification(const std::string& error);

 protected:
  void initState() override;
  void didChangeDependencies() override;

 private:
  ui::Node form(ui::BuildContext& context, bool compact);
  ui::Node rememberAndForgotRow(bool compact);
  ui::Node errorBox(ui::BuildContext& context, const std::string& error);

  void submit();
  async::Task<void> signIn();
  async::Task<void> signInWithGoogle();
  async::Task<void> sendCodeAndVerify();
  async::Task<void> goAfterSignIn();
  // Opens the verification of the typed address, or says why the address is not usable.
  void openVerification();
  // The typed address when it is valid; else shows the validator's message and answers none.
  std::optional<std::string> verifiableEmail();

  void scheduleCallbackCheck();
  void handleCallbackLink();
  async::Task<void> completeSocialSignIn(std::string access, std::string refresh);
  void clearCallbackLink();

  void go(const std::string& location);
  void push(const std::string& location);
  void snack(const std::string& message);

  ui::TextController email_;
  ui::TextController password_;
  ui::FocusNode emailFocus_{"email"};
  ui::FocusNode passwordFocus_{"password"};
  bool obscurePassword_ = true;
  bool rememberMe_ = false;  // kept by the page only
  bool sendingCode_ = false;
  std::optional<std::string> emailError_;
  std::optional<std::string> passwordError_;
  std::optional<std::string> lastCallbackSignature_;
};
