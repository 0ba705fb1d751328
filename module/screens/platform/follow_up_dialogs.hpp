#pragma once
// The questions of the console's follow-up actions: the next follow-up's time and channel (`NextPicker`),
// planning a follow-up, recording how a call or WhatsApp contact went, and writing a message or an e-mail,
// from a template or from scratch. The planning, log and compose dialogs run the caller's send action
// themselves, so that a failure keeps them open with its text.
//
//   const bool logged = co_await showFollowUpLogDialog(context(), "Acme Bakery", "call", send);

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "screens/shared/save_sheet.hpp"
#include "ui/ui.hpp"

// The time and channel ("call", "whatsapp" or "email") of the next follow-up.
struct FollowUpNext {
  Timestamp time;
  std::string channel;
  bool operator==(const FollowUpNext&) const = default;
};

struct FollowUpComposed {
  std::string to;
  std::string subject;
  std::string body;
  std::optional<FollowUpNext> next = std::nullopt;
};

struct FollowUpLogged {
  std::string outcome;  // a wire value of the channel's outcomes
  std::string notes;
  std::optional<std::int64_t> duration = std::nullopt;  // whole minutes
  std::optional<FollowUpNext> next = std::nullopt;
};

struct FollowUpScheduled {
  FollowUpNext next;
  std::string notes;
};

// A wire value and its label.
struct FollowUpChoice {
  std::string value;
  std::string label;
};
// "call", "whatsapp", "email", in the order the picker offers them.
const std::vector<FollowUpChoice>& followUpChannels();
// The outcomes of a call for "call", of a WhatsApp contact for any other channel.
const std::vector<FollowUpChoice>& followUpOutcomes(std::string_view channel);

struct FollowUpQuickChoice {
  std::string label;
  int days;
};
// "Tomorrow", "In 3 days", "Next week".
const std::vector<FollowUpQuickChoice>& followUpQuickChoices();

// The local date `days` × 24 hours after `now`, at 09:00 local time.
Timestamp followUpMorning(int days, Timestamp now);
// Whether `time` lies less than one whole minute (either way) from the quick choice of `days` at `now`.
bool followUpQuickChoiceSelected(std::optional<Timestamp> time, int days, Timestamp now);
// The trimmed text as a whole number of minutes; none when it is empty or no whole number.
std::optional<std::int64_t> followUpMinutes(std::string_view text);
// What is wrong with a composed message for the channel: none when it may be sent.
std::optional<std::string> followUpComposeProblem(std::string_view channel, const FollowUpComposed& composed);
// "Thu 6 Mar, 09:00" in local time.
std::string followUpPickerText(Timestamp time);
// A date-time value (a time stamp or ISO 8601 text) as "5 Mar 2025, 09:00" in local time; "-" when it is
// missing or does not read.
std::string followUpWhen(const nlohmann::json& value);
std::string followUpWhen(Timestamp time);

// Asks for a date (today to 365 days ahead) and a time, starting at `initial`; the moment only when it lies
// in the future ("Choose a time in the future." otherwise), none when either picker was cancelled or the
// view `alive` belongs to (the one `context` is of) went meanwhile.
async::Task<std::optional<Timestamp>> pickFollowUpDateTime(ui::BuildContext& context, async::LifetimeToken alive,
                                                           Timestamp initial);

// The next follow-up's picker: a switch "Follow up again" unless `mandatory`, the quick choices, the
// date-time chip and the "Contact method" drop-down. `onChanged` gets the next follow-up, or none while no
// time is set or the switch is off.
struct NextPickerProps {
  std::string initialChannel = "call";
  bool mandatory = false;
  bool enabled = true;  // off: input is ignored
  std::function<void(std::optional<FollowUpNext>)> onChanged = {};
};
ui::Node followUpNextPicker(NextPickerProps props);

// Planning a follow-up and recording how a contact went: each sends what was chosen by `send` while it stays
// open (a refusal or an unknown outcome is said inside it and keeps the input); true once sent, false when
// cancelled.
async::Task<bool> showFollowUpScheduleDialog(ui::BuildContext& context, std::string businessName, SaveOf<FollowUpScheduled> send);
async::Task<bool> showFollowUpLogDialog(ui::BuildContext& context, std::string businessName, std::string channel,
                                        SaveOf<FollowUpLogged> send);

// What the compose dialog is opened with. `send` (may be empty) runs on "Send email" / "Open WhatsApp"; when
// it fails the dialog stays open with the failure's text.
struct FollowUpComposeRequest {
  std::string businessName;
  std::string industryLabel;
  std::string channel;  // "email" or "whatsapp"
  std::string contact;
  std::vector<nlohmann::json> templates;
  bool suggestionsUnavailable = false;
  std::function<async::Task<void>(FollowUpComposed)> send = {};
};
async::Task<std::optional<FollowUpComposed>> showFollowUpComposeDialog(ui::BuildContext& context,
                                                                       FollowUpComposeRequest request);
