#pragma once
// The page on which a visitor creates an account; a successful registration always leads to the e-mail
// verification.

#include <optional>
#include <string>

#include "async/task.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

// What the page says when the registration's answer never came (or was a server error): the account may
// have been made, so the form is kept and nothing is said to have failed.
inline constexpr const char* kRegistrationMayHaveBeenMade =
    "Your account may have been created - try signing in, or check your email for the code, before trying again";

class RegisterScreen : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // The country a locale name ("en_US.UTF-8", "pt-BR") starts the form with: its region's code when the
  // country list knows it, else "MW".
  static std::string initialCountry(const std::optional<std::string>& localeName);
  // The locale name of the device (the first of the user's languages).
  static std::optional<std::string> deviceLocaleName();

 protected:
  void initState() override;

 private:
  ui::Node nameRow();
  ui::Node sessionError(const std::string& error);
  bool validate();
  async::Task<void> handleRegister();

  ui::TextController email_;
  ui::TextController password_;
  ui::TextController confirmation_;
  ui::TextController phone_;
  ui::TextController firstName_;
  ui::TextController lastName_;
  std::string country_ = "MW";
  bool hidePassword_ = true;
  bool hideConfirmation_ = true;
  bool busy_ = false;
  std::optional<std::string> firstNameError_, lastNameError_, emailError_, phoneError_, passwordError_,
      confirmationError_;
};
