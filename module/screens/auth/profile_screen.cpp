/*
 * Shows the user's account and lets them edit it, change the password, sign out or delete the
 * account. build watches authProvider and fills the form through syncUser only when the user's id
 * changes, so a refreshed session redraws the header and details without overwriting typed text.
 * Each action that awaits takes lifetime() first and tests it afterwards, because the page may be
 * gone by then. saving_ is shared by the profile save and the password change, so one blocks the
 * other. A write whose answer was lost is kept apart from a refusal, and its input stays for a
 * repeat.
 */
#include "screens/auth/profile_screen.hpp"

#include <glib.h>

#include "core/utils/countries.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/country_dropdown_field.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/native/profile_photo_picker.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "screens/auth/account_page.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/widgets/app_network_image.hpp"
#include "ui/focus.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"
#include "ui/view.hpp"

namespace {

using tones::kGreen;
using tones::kRed;
using tones::kDeepBlue;

// An empty string is treated like an absent value, so a cleared phone or address also shows as a
// dash.
std::string orDash(const std::optional<std::string>& value) { return value && !value->empty() ? *value : "-"; }

// The first character of `text`, upper-cased.
std::string firstCharacterUpper(const std::string& text) {
  // Works on a whole character and not on a byte, since names can hold UTF-8: "élan" gives "É".
  // Upper-casing can lengthen the text, as "ß" becomes "SS". The buffer from GLib belongs to the
  // caller and is released with g_free after the copy.
  const std::string first = firstCharacters(text, 1);
  gchar* upper = g_utf8_strup(first.c_str(), -1);
  std::string result = upper ? upper : first;
  g_free(upper);
  return result;
}

// One line of the details card: an icon beside a small label with the value under it. color tints
// the value alone and is left unset for rows without a status to signal.
struct InfoRow {
  std::string icon;
  std::string label;
  std::string value;
  std::optional<ui::Color> color = {};
  ui::Node build(ui::BuildContext& context) const {
    const ui::Theme& theme = context.theme();
    return ui::Box{.padding = ui::EdgeInsets::symmetric(12, 16),
                   .child = ui::Row{.gap = 14,
                                    .children = {ui::Icon{.name = icon, .size = 20, .color = kDeepBlue},
                                                 ui::Expanded{.child = ui::Column{
                                                                  .gap = 2,
                                                                  .crossAxisAlignment = ui::CrossAxisAlignment::start,
                                                                  .mainAxisSize = ui::MainAxisSize::min,
                                                                  .children = {ui::Text{.text = label,
                                                                                        .style = {.size = 12, .color = theme.colors.onSurfaceVariant}},
                                                                               ui::Text{.text = value,
                                                                                        .style = {.weight = 600, .color = color}}}}}}}};
  }
};

// The password field of the deletion dialog, with the dialog's own state.
struct DeleteAccountDialogProps {
  // Answers no value when the account was deleted, else the text to show under the password field.
  std::function<async::Task<std::optional<std::string>>(std::string password)> deleteAccount = {};
};

// Asks for the password and runs the deletion while staying open, so a refusal can be shown in
// place and tried again. It closes with true after a successful deletion and with false on cancel.
class DeleteAccountDialog final : public ui::StatefulViewOf<DeleteAccountDialogProps> {
 public:
  ui::Node build(ui::BuildContext&) override {
    // While deleting_ is set, the field and both buttons are disabled, so the dialog can't be
    // cancelled by button with a deletion under way.
    ui::Node dialog = ui::AlertDialog{
        .title = "Delete your account?",
        .content = ui::Column{
            .gap = 16,
            .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
            .mainAxisSize = ui::MainAxisSize::min,
            .children = {ui::Text{.text = "This permanently removes your name, email, phone, address and photo, and you "
                                          "will no longer be able to sign in. Sales and accounting records that a "
                                          "business must keep stay in its books without your personal details.\n\n"
                                          "If you own a business, transfer ownership first."},
                         HiddenTextField{.key = "delete-password", .controller = &password_, .label = "Password",
                                         .helper = "Signed up with Google? Type your email address instead.",
                                         .error = error_.value_or(""), .hidden = hidden_, .enabled = !deleting_,
                                         .onToggle = [this] { setState([&] { hidden_ = !hidden_; }); },
                                         .onSubmitted = [this](const std::string&) { async::spawn(confirm(), "account deletion"); }}}},
        .actions = {ui::Button{.key = "delete-cancel", .label = "Cancel", .variant = ui::ButtonVariant::text,
                               .onPressed = [this] { ui::closePopup(context(), false); }, .enabled = !deleting_},
                    ui::Button{.key = "delete-confirm", .label = deleting_ ? "" : "Delete permanently",
                               .onPressed = [this] { async::spawn(confirm(), "account deletion"); },
                               .enabled = !deleting_, .loading = deleting_, .background = kRed,
                               .foreground = ui::Color::rgb(0xFFFFFF)}}};
    // Escape gives the same answer as the Cancel button, and deleting_ is passed along so that the
    // key can follow the same state as the buttons.
    return escapeCancels(std::move(dialog), deleting_, [this] { ui::closePopup(context(), false); });
  }

 private:
  async::Task<void> confirm() {
    // A local of the coroutine, so it lives across the await below and is released on whichever
    // co_return ends the run. It has to be created before the first suspension to cover the whole
    // deletion.
    const ui::PopupHold heldOpen(context());
    // Enter in the field and the button both lead here; a second call made before the disabled
    // controls are drawn stops at this test.
    if (deleting_) co_return;
    const std::string password = trimText(password_.text());
    // Input of spaces alone is empty after trimming and is refused here without a request.
    if (password.empty()) {
      setState([&] { error_ = "Enter your password to confirm."; });
      co_return;
    }
    const auto alive = lifetime();
    // A copy kept in the coroutine's frame, so the callable stays valid through the await even if
    // the dialog and its props go away meanwhile.
    const auto deleteAccount = props().deleteAccount;
    setState([&] {
      deleting_ = true;
      // The earlier refusal is cleared at the start, so its text does not stand under the field
      // during a new attempt.
      error_.reset();
    });
    const std::optional<std::string> problem = co_await deleteAccount(password);
    if (!alive) co_return;
    // No problem means success. The true given to closePopup is what confirmDeleteAccount waits
    // for before it leaves the page.
    if (!problem) {
      ui::closePopup(context(), true);
      co_return;
    }
    // The dialog stays open with the password still in its field, and the controls work again for
    // another try.
    setState([&] {
      deleting_ = false;
      error_ = *problem;
    });
  }

  ui::TextController password_;
  bool hidden_ = true;
  bool deleting_ = false;
  std::optional<std::string> error_;
};

}  // namespace

// ---- the rules of the header ----

std::string ProfileScreen::displayNameOf(const User* user) {
  if (user == nullptr) return "User";
  if (!user->name.empty()) return user->name;
  if (!user->email.empty()) return user->email.substr(0, user->email.find('@'));
  return "User";
}

std::string ProfileScreen::initialsOf(const User* user) {
  if (user == nullptr) return "?";
  // Follows the same order as displayNameOf, name first and then e-mail, so the initial matches
  // the name shown under it.
  if (!user->name.empty()) return firstCharacterUpper(user->name);
  if (!user->email.empty()) return firstCharacterUpper(user->email);
  return "?";
}

std::string ProfileScreen::accessSummaryOf(const User* user) {
  if (user == nullptr) return "-";
  const auto& rights = user->tenantPermissions;
  // Ownership is tested first and hides any groups, whose names would understate what an owner may
  // do.
  if (rights && rights->isSuperuser) return "Business owner";
  std::string names;
  if (rights) {
    for (const auto& group : rights->groups) {
      // Names that are blank after trimming are skipped before the separator is added, so no stray
      // comma appears: "Sales", " " and "Stock" give "Sales, Stock".
      const std::string name = trimText(group.name);
      if (name.empty()) continue;
      if (!names.empty()) names += ", ";
      names += name;
    }
  }
  // Group names win over directly granted permissions; those are counted only when no group has a
  // usable name. A user with one named group and three direct permissions sees just the group.
  if (!names.empty()) return names;
  // Absent rights count as zero, so they read the same as rights with an empty permission list.
  const std::size_t count = rights ? rights->permissions.size() : 0;
  if (count < 1) return "No access assigned";
  return countText(static_cast<double>(count), "direct permission");
}

// ---- the page ----

void ProfileScreen::initState() {
  // The refresh is posted to the loop, so it starts after initState has returned and not in the
  // middle of setting up the page. The page may be closed before the task runs, hence the test of
  // alive before read.
  async::Loop::current().post([alive = lifetime(), this] {
    if (alive) async::spawn(read(authProvider.notifier()).getUserProfile(), "profile refresh");
  });
}

ui::Node ProfileScreen::build(ui::BuildContext& context) {
  const AuthState& session = watch(authProvider);
  // Points into the session's state, so it serves this build only; a callback that runs later
  // needs its own copy.
  const User* user = session.user ? &*session.user : nullptr;
  // Has to run before the widgets are made, since the edit form reads the synced members. It is
  // called without force and outside setState: on later builds with the same user it does nothing.
  syncUser(user);

  ui::Nodes items{
      header(context, user),
      ui::SizedBox{.height = 24},
      detailsCard(context, user),
      ui::SizedBox{.height = 24},
      ui::Text{.text = "Security", .style = context.theme().text.titleMedium.merge({.weight = 700})},
      ui::SizedBox{.height = 8},
      securityCard(context),
      ui::SizedBox{.height = 24},
      ui::Button{.key = "profile-sign-out", .label = "Sign Out", .icon = "logout", .variant = ui::ButtonVariant::outlined,
                 .onPressed = [this] { async::spawn(signOut(), "sign-out"); }, .foreground = kRed, .minHeight = 48,
                 .expand = true},
      ui::SizedBox{.height = 8},
      ui::Center{.child = ui::Button{.key = "profile-delete", .label = "Delete account", .variant = ui::ButtonVariant::text,
                                     .onPressed = [this] { async::spawn(confirmDeleteAccount(), "account deletion"); },
                                     .foreground = kRed}},
  };
  // Leaving is held back while saving_ is set: if the page were destroyed during a write, the
  // resumed method would stop at its lifetime test and the user would never see the result.
  return heldWhileSaving(saving_, TitledPage{.title = "My Profile",
                                             .onBack = [this] { closePage(this->context()); },
                                             .body = ui::Scroll{.padding = ui::EdgeInsets::all(16),
                                                                .child = ui::Center{.child = ui::Box{
                                                                    .maxWidth = 640,
                                                                    .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                                                        .mainAxisSize = ui::MainAxisSize::min,
                                                                                        .children = std::move(items)}}}},
                                             .backEnabled = !saving_});
}

ui::Node ProfileScreen::header(ui::BuildContext& context, const User* user) {
  const ui::Theme& theme = context.theme();
  return ui::Column{
      .gap = 10,
      .crossAxisAlignment = ui::CrossAxisAlignment::center,
      .mainAxisSize = ui::MainAxisSize::min,
      .children = {
          photo(context, user),
          ui::Text{.key = "profile-display-name", .text = displayNameOf(user), .style = {.size = 22, .weight = 700},
                   .align = ui::TextAlign::center},
          ui::Box{.key = "profile-access-chip",
                  .padding = ui::EdgeInsets::symmetric(4, 12),
                  .color = kDeepBlue.withOpacity(theme.isDark() ? 0.25 : 0.1),
                  .radius = ui::BorderRadius::all(12),
                  .child = ui::Text{.text = accessSummaryOf(user),
                                    .style = {.size = 12, .weight = 600, .color = theme.isDark() ? ui::Color::rgb(0x93C5FD) : kDeepBlue}}},
          ui::Button{.key = "profile-edit-toggle",
                     .label = editing_ ? "Cancel editing" : "Edit profile",
                     .icon = editing_ ? "close" : "edit",
                     .variant = ui::ButtonVariant::outlined,
                     .onPressed = [this, shown = user ? std::optional<User>(*user) : std::nullopt] {
                       // Uses the copy of the user captured when the header was built, because the
                       // session may have replaced its own user by the time the button is pressed.
                       // Without a user the form is toggled but not refilled.
                       toggleEditing(shown ? &*shown : nullptr);
                     },
                     .enabled = !saving_},
      }};
}

ui::Node ProfileScreen::photo(ui::BuildContext& context, const User* user) {
  const ui::Theme& theme = context.theme();
  ui::Node initials = ui::Box{.width = 96, .height = 96, .alignment = ui::alignment::center, .color = theme.colors.primary,
                              .circle = true,
                              .child = ui::Text{.key = "profile-initials", .text = initialsOf(user),
                                                .style = {.size = 36, .weight = 700, .color = ui::Color::rgb(0xFFFFFF)}}};
  // A newly picked photo takes precedence over the stored avatar, which gives a preview before
  // saving. A blank avatar counts as none, leaving the initials.
  std::optional<std::string> path = pickedPhoto_;
  if (!path && user && user->avatar && !trimView(*user->avatar).empty()) path = user->avatar;
  // The initials are used twice: as the whole circle when there is no path, and as the image's
  // fallback when there is one.
  ui::Node circle = initials;
  if (path) {
    circle = ui::Box{.width = 96, .height = 96, .circle = true, .clip = true,
                     .child = AppNetworkImage{.key = "profile-photo", .path = path, .fit = ui::ImageFit::cover,
                                              .width = 96, .height = 96, .fallback = initials}};
  }
  ui::Nodes layers{circle};
  // The camera button exists only in edit mode, as saveProfile, reached from the edit form, is
  // what sends the picked photo.
  if (editing_) {
    layers.push_back(ui::Positioned{
        .right = 0,
        .bottom = 0,
        .child = ui::IconButton{.key = "profile-pick-photo", .icon = "photo_camera",
                                .onPressed = [this] { async::spawn(pickAvatar(), "profile photo"); },
                                .enabled = !picking_ && !saving_, .tooltip = "Choose profile image", .size = 34,
                                .iconSize = 18, .color = theme.colors.onPrimary, .background = theme.colors.primary}});
  }
  return ui::SizedBox{.width = 100, .height = 100, .child = ui::Stack{.children = std::move(layers)}};
}

ui::Node ProfileScreen::card(ui::BuildContext& context, ui::Nodes rows) {
  const ui::Theme& theme = context.theme();
  ui::Nodes separated;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // A divider goes before every row but the first, so none is left at the edges: three rows
    // become five children, and a single form gets no line at all.
    if (i > 0) separated.push_back(ui::Box{.height = 1, .color = theme.dividerColor});
    separated.push_back(std::move(rows[i]));
  }
  return ui::Box{.color = theme.cardColor,
                 .border = {.color = theme.dividerColor, .width = 0.5},
                 .radius = ui::BorderRadius::all(12),
                 .clip = true,
                 .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                     .mainAxisSize = ui::MainAxisSize::min,
                                     .children = std::move(separated)}};
}

ui::Node ProfileScreen::detailsCard(ui::BuildContext& context, const User* user) {
  // The form takes the place of the rows inside the same card, so the two are never shown
  // together.
  if (editing_) return card(context, {editForm(context)});
  // countryOf may answer null, for which the row shows a dash. A user who is not loaded counts as
  // inactive.
  const Country* country = user ? countryOf(user->country) : nullptr;
  const bool active = user && user->isActive;
  return card(context,
              {InfoRow{.icon = "mail_outline", .label = "Email", .value = user ? user->email : "-"},
               InfoRow{.icon = "public", .label = "Country", .value = country ? std::string(country->name) : "-"},
               InfoRow{.icon = "phone", .label = "Phone", .value = user ? orDash(user->phone) : "-"},
               InfoRow{.icon = "home", .label = "Address", .value = user ? orDash(user->address) : "-"},
               InfoRow{.icon = "admin_panel_settings", .label = "Access", .value = accessSummaryOf(user)},
               InfoRow{.icon = "verified_user", .label = "Status", .value = active ? "Active" : "Inactive",
                       .color = active ? kGreen : kRed}});
}

ui::Node ProfileScreen::editForm(ui::BuildContext&) {
  // Looked up on each build from the form's own country_, not the saved user, so the phone hint
  // follows a new choice at once.
  const Country* country = countryOf(country_);
  return ui::Box{
      .padding = ui::EdgeInsets::all(16),
      .child = ui::Column{
          .gap = 14,
          .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
          .mainAxisSize = ui::MainAxisSize::min,
          .children = {
              ui::TextField{.key = "profile-full-name", .controller = &fullName_, .label = "Full name",
                            .prefixIcon = "person_outline", .autofocus = true, .action = ui::TextInputAction::next},
              CountryDropdownField{.key = "profile-country", .value = country_.empty() ? std::nullopt : std::optional(country_),
                                   .onChanged = [this](const std::string& code) { setState([&] { country_ = code; }); },
                                   .labelText = "Country"},
              ui::TextField{.key = "profile-phone", .controller = &phone_, .label = "Phone",
                            .hint = country ? country->phoneHint() : std::string(), .prefixIcon = "phone",
                            .action = ui::TextInputAction::next},
              ui::TextField{.key = "profile-address", .controller = &address_, .label = "Address", .prefixIcon = "home",
                            .multiline = true, .minLines = 2, .maxLines = 2, .action = ui::TextInputAction::newline},
              ui::Dropdown{.key = "profile-theme", .value = themePreference_,
                           .options = {{.value = "light", .label = "Light"}, {.value = "dark", .label = "Dark"},
                                       {.value = "system", .label = "Use device setting"}},
                           .onChanged = [this](const std::optional<std::string>& value) {
                             // An empty choice is ignored, so the preference keeps its last value
                             // and the save does not send an empty one.
                             if (value) setState([&] { themePreference_ = *value; });
                           },
                           .label = "Theme preference"},
              ui::Dropdown{.key = "profile-language", .value = language_, .options = {{.value = "en", .label = "English"}},
                           .onChanged = [this](const std::optional<std::string>& value) {
                             if (value) setState([&] { language_ = *value; });
                           },
                           .label = "Language"},
              ui::Switch{.key = "profile-notifications", .value = notificationsEnabled_,
                         .onChanged = [this](bool on) { setState([&] { notificationsEnabled_ = on; }); },
                         .label = "Notifications enabled"},
              ui::Button{.key = "profile-save", .label = saving_ ? "" : "Save profile", .icon = saving_ ? "" : "save",
                         .onPressed = [this] { async::spawn(saveProfile(), "profile save"); }, .enabled = !saving_,
                         .loading = saving_, .minHeight = 48, .expand = true},
          }}};
}

ui::Node ProfileScreen::securityCard(ui::BuildContext& context) {
  // passwordFormOpen_ switches the card between a single tappable row and the form with three
  // separately masked fields.
  if (!passwordFormOpen_) {
    return card(context,
                {ui::Tappable{.key = "profile-change-password",
                              .onTap = [this] { setState([&] { passwordFormOpen_ = true; }); },
                              .label = "Change Password",
                              .child = ui::Box{.padding = ui::EdgeInsets::symmetric(14, 16),
                                               .child = ui::Row{.gap = 14,
                                                                .children = {ui::Icon{.name = "lock_outline", .size = 20, .color = kDeepBlue},
                                                                             ui::Expanded{.child = ui::Text{.text = "Change Password"}},
                                                                             ui::Icon{.name = "chevron_right", .size = 20}}}}}});
  }
  return card(context,
              {ui::Box{.padding = ui::EdgeInsets::all(16),
                       .child = ui::Column{
                           .gap = 14,
                           .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                           .mainAxisSize = ui::MainAxisSize::min,
                           .children = {
                               HiddenTextField{.key = "profile-current-password", .controller = &currentPassword_,
                                               .label = "Current Password", .hidden = hideCurrent_,
                                               .onToggle = [this] { setState([&] { hideCurrent_ = !hideCurrent_; }); }},
                               HiddenTextField{.key = "profile-new-password", .controller = &newPassword_,
                                               .label = "New Password", .hidden = hideNew_,
                                               .onToggle = [this] { setState([&] { hideNew_ = !hideNew_; }); }},
                               HiddenTextField{.key = "profile-confirm-password", .controller = &confirmPassword_,
                                               .label = "Confirm New Password", .hidden = hideConfirm_,
                                               .onToggle = [this] { setState([&] { hideConfirm_ = !hideConfirm_; }); }},
                               ui::Row{.gap = 8,
                                       .mainAxisAlignment = ui::MainAxisAlignment::end,
                                       .children = {ui::Button{.key = "profile-password-cancel", .label = "Cancel",
                                                               .variant = ui::ButtonVariant::text,
                                                               .onPressed = [this] { setState([&] { passwordFormOpen_ = false; }); }},
                                                    ui::Button{.key = "profile-password-update", .label = saving_ ? "" : "Update",
                                                               .onPressed = [this] { async::spawn(changePassword(), "password change"); },
                                                               .enabled = !saving_, .loading = saving_}}},
                           }}}});
}

// ---- the edit form ----

void ProfileScreen::syncUser(const User* user, bool force) {
  if (user == nullptr) return;
  // The same user arriving again, as after the refresh on opening, leaves the fields alone so that
  // typing isn't lost. force is for the moments when the form must drop its contents: a cancelled
  // edit and a successful save.
  if (!force && syncedUser_ == user->id) return;
  syncedUser_ = user->id;
  fullName_.setText(user->name);
  // Absent values become empty text, so moving to a user without a phone also clears what the
  // field held before.
  phone_.setText(user->phone.value_or(""));
  address_.setText(user->address.value_or(""));
  country_ = user->country.value_or("");
  notificationsEnabled_ = user->notificationsEnabled;
  themePreference_ = user->themePreference;
  language_ = user->language;
}

void ProfileScreen::toggleEditing(const User* shown) {
  // Cancelling during a save would refill the fields while their old contents are on their way to
  // the server.
  if (saving_) return;
  setState([&] {
    editing_ = !editing_;
    // Leaving edit mode throws the changes away. force is needed because the user's id is already
    // synced, and without it the edited text would reappear the next time the form opens.
    if (!editing_) {
      pickedPhoto_.reset();
      syncUser(shown, /*force=*/true);
    }
  });
}

async::Task<void> ProfileScreen::pickAvatar() {
  // picking_ is separate from saving_: it bars a second picker and disables the camera button, but
  // not the rest of the form.
  if (picking_) co_return;
  const auto alive = lifetime();
  setState([&] { picking_ = true; });
  std::optional<std::string> photo;
  std::string failure;
  try {
    const PhotoPickOptions options{.maxWidth = 1200, .quality = 88};
    photo = co_await ProfilePhotoPicker::pick(options);
  } catch (const std::exception& error) {
    // The message is only kept here, so success and failure share the lifetime test and the reset
    // of picking_ below; otherwise a failed pick would leave the button disabled.
    failure = failureText(error);
  }
  if (!alive) co_return;
  setState([&] {
    picking_ = false;
    // An empty answer keeps the photo picked earlier instead of removing it.
    if (photo) pickedPhoto_ = photo;
  });
  if (!failure.empty()) snack(failure, /*error=*/true);
}

async::Task<void> ProfileScreen::saveProfile() {
  if (saving_) co_return;
  const std::string name = trimText(fullName_.text());
  // Tested after trimming, so a name made of spaces is refused before a key is taken or a request
  // made.
  if (name.empty()) {
    snack("Name is required", true);
    co_return;
  }
  const auto alive = lifetime();
  nlohmann::json fields{{"name", name},
                        {"phone", trimText(phone_.text())},
                        {"address", trimText(address_.text())},
                        {"country", country_},
                        {"notifications_enabled", notificationsEnabled_},
                        {"theme_preference", themePreference_},
                        {"language", language_}};
  // Copied out of the member, so the key and the request are built from the same photo whatever
  // happens to pickedPhoto_ during the await.
  const std::optional<std::string> photo = pickedPhoto_;
  // Saved again after a lost answer, the same profile goes under the first attempt's key.
  const KeyedCreate keyed = keyedCreate(profileKey_, nlohmann::json{{"fields", fields}, {"photo", photo ? nlohmann::json(*photo) : nlohmann::json(nullptr)}});
  // Without a key nothing is sent: the user is told that an earlier attempt may have been
  // recorded, and saving_ has not been set yet, so the form stays usable.
  if (!keyed.key) {
    snack(kCreateMayHaveBeenRecorded, true);
    co_return;
  }
  setState([&] { saving_ = true; });
  AuthNotifier& auth = read(authProvider.notifier());
  // fields is moved from here and must not be read afterwards; the key has already been worked out
  // from it above.
  const bool saved = co_await auth.updateProfile(std::move(fields), photo, *keyed.key);
  if (!alive) co_return;
  // Comes before the test below, which asks profileKey_ whether the outcome is still unknown. A
  // success is reported as a null failure, so a failure left from an earlier call is not taken for
  // this one's.
  settleCreate(profileKey_, saved ? nullptr : auth.lastFailure(), "/api/auth/profile/");
  if (!saved && profileKey_.outcomeUnknown()) {
    // The form keeps what was entered and its key; the profile is read again, as the page does when it
    // opens, to show what the server holds (the fields typed stay as they are).
    async::spawn(auth.getUserProfile(), "profile after a lost answer");
    setState([&] { saving_ = false; });
    snack(kMayHaveBeenRecorded, true);
    co_return;
  }
  // Read after the await, so it holds the user as the session has it after the update, or the
  // error of the refusal.
  const AuthState& session = read(authProvider);
  setState([&] {
    saving_ = false;
    if (saved) {
      // The id has not changed, so only a forced sync brings the session's values into the form.
      // After a refusal this block is skipped: the form stays open with its text and the picked
      // photo.
      syncUser(session.user ? &*session.user : nullptr, /*force=*/true);
      editing_ = false;
      pickedPhoto_.reset();
    }
  });
  if (saved) {
    snack("Profile updated", false);
  } else {
    snack(session.error && !session.error->empty() ? *session.error : "Could not update profile", true);
  }
}

async::Task<void> ProfileScreen::changePassword() {
  if (saving_) co_return;
  // Copies taken before the await, so later typing can't change what is sent. The passwords are
  // used exactly as typed, without trimming.
  const std::string current = currentPassword_.text(), next = newPassword_.text(), confirmation = confirmPassword_.text();
  const char* problem = nullptr;
  // The first failing rule is the one reported, and none of these cases reaches the server. A new
  // password of 7 characters is refused and one of 8 passes; a mismatch is reported before its
  // length.
  if (current.empty()) problem = "Enter your current password";
  else if (next != confirmation) problem = "New passwords do not match";
  else if (characterCount(next) < 8) problem = "Password must be at least 8 characters";
  else if (next == current) problem = "Choose a password different from the current one";
  if (problem) {
    snack(problem, true);
    co_return;
  }
  const auto alive = lifetime();
  setState([&] { saving_ = true; });
  AuthNotifier& auth = read(authProvider.notifier());
  const bool changed = co_await auth.changePassword(current, next);
  if (!alive) co_return;
  // lastFailure is consulted only when the change did not succeed. An unknown outcome gets its own
  // message, because calling it failed could mislead a user whose password has in fact changed.
  if (!changed && writeOutcomeOf(auth.lastFailure()) == WriteOutcome::unknown) {
    // The fields keep what was typed: changed again, the same passwords go under the first press's key.
    setState([&] { saving_ = false; });
    snack(kMayHaveBeenRecorded, true);
    co_return;
  }
  setState([&] {
    saving_ = false;
    // Only a success closes the form and wipes the three passwords from memory held by the fields;
    // after a refusal they stay, so that one mistyped entry can be corrected.
    if (changed) {
      passwordFormOpen_ = false;
      currentPassword_.clear();
      newPassword_.clear();
      confirmPassword_.clear();
    }
  });
  if (changed) {
    snack("Password changed successfully", false);
  } else {
    const auto& error = read(authProvider).error;
    snack(error && !error->empty() ? *error : "Failed to change password", true);
  }
}

async::Task<void> ProfileScreen::signOut() {
  const auto alive = lifetime();
  // The notifier clears up first and the page leaves afterwards; if the page has closed in the
  // meantime, there is nothing to navigate from.
  co_await read(authProvider.notifier()).logout();
  if (alive) goFromPage(context(), "/auth/login");
}

async::Task<void> ProfileScreen::confirmDeleteAccount() {
  const auto alive = lifetime();
  // Found before the dialog opens and kept for use after it. The lookup can give null, in which
  // case no navigation follows the deletion.
  auto* page = context().find<ui::RoutePageInfo>();
  ui::AppRouter* router = page ? page->router : nullptr;
  // Shared ownership, captured by the callback below, keeps the notifier alive for as long as the
  // dialog can call it. shared_from_this yields a pointer to a base type, hence the cast.
  auto auth = std::static_pointer_cast<AuthNotifier>(read(authProvider.notifier()).shared_from_this());
  DeleteAccountDialogProps props{.deleteAccount = [auth](std::string password) { return auth->deleteAccount(std::move(password)); }};
  // A tap outside does not dismiss the dialog, so a deletion in progress can't be hidden that way.
  ui::DialogOptions options{.barrierDismissible = false, .maxWidth = 480};
  // The builder holds props by value, as it may be called again for later rebuilds of the dialog.
  const ui::OverlayBuilder dialog = [props](ui::BuildContext&) { return ui::view<DeleteAccountDialog>(props); };
  const std::optional<bool> answer = co_await ui::showDialog<bool>(context(), options, dialog);
  // A dialog closed without an answer counts as a refusal. Only a confirmed deletion, with the
  // page still there and a router found, leads to the sign-in route.
  if (answer.value_or(false) && alive && router) router->go("/auth/login");
}

void ProfileScreen::snack(const std::string& message, bool error) {
  // The colour is the only difference between the two kinds of message: red for a problem, green
  // for a success.
  ui::showSnackBar(context(), {.message = message, .background = error ? kRed : kGreen});
}
