#pragma once
// The signed-in user's own page: the account's details and access in the current business, the edit of
// the personal details, preferences and photo, the password change, sign-out and account deletion.

#include <optional>
#include <string>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/auth/user.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

class ProfileScreen : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // "User" without a user; the name, else the e-mail's part before its first "@", else "User".
  static std::string displayNameOf(const User* user);
  // "?" without a user; the first character of the name, else of the e-mail, upper-cased.
  static std::string initialsOf(const User* user);
  // What the user may do in the current business, in a few words.
  static std::string accessSummaryOf(const User* user);

 protected:
  void initState() override;

 private:
  ui::Node header(ui::BuildContext& context, const User* user);
  ui::Node photo(ui::BuildContext& context, const User* user);
  ui::Node detailsCard(ui::BuildContext& context, const User* user);
  ui::Node editForm(ui::BuildContext& context);
  ui::Node securityCard(ui::BuildContext& context);
  ui::Node card(ui::BuildContext& context, ui::Nodes rows);

  void syncUser(const User* user, bool force = false);
  void toggleEditing(const User* shown);
  async::Task<void> pickAvatar();
  async::Task<void> saveProfile();
  async::Task<void> changePassword();
  async::Task<void> signOut();
  async::Task<void> confirmDeleteAccount();
  void snack(const std::string& message, bool error);

  bool passwordFormOpen_ = false;
  ui::TextController currentPassword_;
  ui::TextController newPassword_;
  ui::TextController confirmPassword_;
  bool hideCurrent_ = true, hideNew_ = true, hideConfirm_ = true;
  bool saving_ = false;
  // The key of the profile being saved, tied to its fields and picture.
  WriteKey profileKey_{"profile"};
  bool editing_ = false;
  bool notificationsEnabled_ = true;
  std::string themePreference_ = "light";
  std::string language_ = "en";
  std::optional<std::int64_t> syncedUser_;
  ui::TextController fullName_;
  ui::TextController phone_;
  ui::TextController address_;
  std::string country_;
  std::optional<std::string> pickedPhoto_;
  bool picking_ = false;
};
