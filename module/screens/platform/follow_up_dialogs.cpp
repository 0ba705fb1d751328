/*
 * Builds the dialogs in which an operator schedules a follow-up, logs a call or chat, or composes
 * a message, together with the text, time and validation helpers they share. Each `show…` function
 * copies its input into a view and returns what that view closes with. The picker for the next
 * follow-up is embedded in all three and reports through a callback, so the enclosing dialog holds
 * the latest choice. Saving and sending run while the dialog stays open: controls are locked, a
 * failure is shown inside, and the typed input survives for another try.
 */
#include "screens/platform/follow_up_dialogs.hpp"

#include <chrono>
#include <regex>

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/utils/text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/platform/platform_kit.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/scroll.hpp"
#include "ui/view.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

// Starts on Sunday because it is indexed by the C encoding of a weekday, where Sunday is 0.
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

std::vector<DropdownOption> dropdownOf(const std::vector<FollowUpChoice>& choices) {
  std::vector<DropdownOption> options;
  for (const FollowUpChoice& choice : choices) options.push_back({.value = choice.value, .label = choice.label});
  return options;
}

// A dialog's content: `width` wide on a desktop (the whole width in a sheet), scrolling.
Node dialogBody(BuildContext& context, double width, Nodes children) {
  return Box{.width = isPlatformCompact(context) ? infinity : width,
             .child = Scroll{.child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min, .children = std::move(children)}}};
}

// The frame is 48 wider than the content passed to dialogBody, so content of 480 gets a dialog of
// 528. The two widths have to be changed together.
ResponsiveDialogOptions dialogOptions(double width, bool dismissible) {
  return ResponsiveDialogOptions{.barrierDismissible = dismissible, .desktopMaxWidth = width + 48,
                                 .desktopHeightFactor = 0.8, .mobileHeightFactor = 0.8};
}

// ---- next follow-up ----

class NextPicker final : public StatefulViewOf<NextPickerProps> {
 public:
  Node build(BuildContext&) override {
    const NextPickerProps& p = props();
    // The starting values are taken from the props on the first build only. Doing this on each
    // build would undo the operator's switch and channel whenever the parent redraws.
    if (!started_) {
      on_ = p.mandatory;
      channel_ = p.initialChannel;
      started_ = true;
    }
    // Read once per build, so all the chips are compared against the same moment.
    const Timestamp now = wallClockNow();
    Nodes children;
    if (!p.mandatory) {
      children.push_back(Switch{.key = "follow-up-next-switch", .value = on_, .onChanged = [this](bool value) { toggle(value); },
                                .enabled = p.enabled, .label = "Follow up again"});
    }
    if (on_) {
      Nodes chips;
      for (const FollowUpQuickChoice& choice : followUpQuickChoices()) {
        const int days = choice.days;
        // The chip itself is not given an enabled state, so its handler checks the current props
        // when pressed. It also reads the clock again: a dialog left open past midnight counts
        // from the new day.
        chips.push_back(Chip{.key = "follow-up-quick-" + std::to_string(days), .label = choice.label,
                             .selected = followUpQuickChoiceSelected(time_, days, now),
                             .onPressed = [this, days] {
                               if (props().enabled) set(followUpMorning(days, wallClockNow()));
                             }});
      }
      // After any choice, including a quick one, this chip shows the chosen time as its label.
      chips.push_back(Chip{.key = "follow-up-pick", .label = time_ ? followUpPickerText(*time_) : "Pick date & time",
                           .icon = "calendar_today", .onPressed = [this] {
                             if (props().enabled) spawnFor(*this, pick(), "follow-up time");
                           }});
      children.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)});
      children.push_back(Dropdown{.key = "follow-up-channel", .value = channel_, .options = dropdownOf(followUpChannels()),
                                  .onChanged = [this](const std::optional<std::string>& value) {
                                    if (value && props().enabled) choose(*value);
                                  },
                                  .label = "Contact method", .enabled = p.enabled});
    }
    return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(children)};
  }

 private:
  // Tells the parent the complete current choice. A pair is sent only when the picker is on and
  // has a time; otherwise nullopt, which withdraws whatever was reported before. Each change
  // handler ends here, so the parent never holds an outdated value.
  void report() {
    // The callback may make the parent rebuild and replace these props, so a copy is held while it
    // runs.
    const auto onChanged = props().onChanged;
    if (!onChanged) return;
    if (on_ && time_) {
      onChanged(FollowUpNext{*time_, channel_});
    } else {
      onChanged(std::nullopt);
    }
  }
  void toggle(bool value) {
    setState([&] { on_ = value; });
    // Switching on without a time proposes nine o'clock three days ahead, so an enabled picker
    // reports something straight away. A time chosen earlier survives switching off and is
    // reported again when the switch returns.
    if (value && !time_) {
      set(followUpMorning(3, wallClockNow()));
    } else {
      report();
    }
  }
  void set(Timestamp time) {
    setState([&] { time_ = time; });
    report();
  }
  void choose(const std::string& channel) {
    setState([&] { channel_ = channel; });
    report();
  }
  async::Task<void> pick() {
    // The token is passed into the date and time dialogs and checked again here, since this view
    // can disappear while either is open. A cancelled or refused pick leaves the earlier time in
    // place.
    const auto alive = lifetime();
    const Timestamp initial = time_ ? *time_ : followUpMorning(1, wallClockNow());
    const std::optional<Timestamp> picked = co_await pickFollowUpDateTime(context(), alive, initial);
    if (!alive || !picked) co_return;
    set(*picked);
  }

  bool started_ = false;
  bool on_ = false;
  std::optional<Timestamp> time_;
  std::string channel_;
};

// ---- schedule ----

struct ScheduleProps {
  std::string businessName;
  SaveOf<FollowUpScheduled> send;
};

// The time is compulsory here, so the picker has no switch and starts without a time. The saving
// flag, the failure text and the save routine come from SaveSheet.
class ScheduleDialog final : public SaveSheet<ScheduleProps> {
 public:
  Node build(BuildContext& context) override {
    // The choice is stored through setState because the Schedule button depends on it and must be
    // redrawn once a time exists.
    Nodes children{followUpNextPicker({.initialChannel = "call", .mandatory = true, .enabled = !saving_,
                                       .onChanged = [this](std::optional<FollowUpNext> next) { setState([&] { next_ = next; }); }}),
                   TextField{.key = "follow-up-schedule-notes", .controller = &notes_, .label = "What to follow up on (optional)",
                             .enabled = !saving_, .multiline = true, .minLines = 2, .maxLines = 4}};
    if (failure_) children.push_back(dialogFailure(context.theme(), "follow-up-schedule-failure", *failure_));
    std::function<void()> onSchedule;
    // An empty handler until a time has been chosen, so there is nothing to press before that.
    if (next_) {
      onSchedule = [this] {
        // Checked again at the press, because the state may have changed since the handler was
        // built.
        if (!next_ || saving_) return;
        spawnFor(*this, saveWhileOpen(props().send, FollowUpScheduled{*next_, trimText(notes_.text())}, true),
                 "scheduling a follow-up");
      };
    }
    return AlertDialog{.title = "Follow up " + props().businessName,
                       .content = dialogBody(context, 480, std::move(children)),
                       .actions = {Button{.key = "follow-up-schedule-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                                   Button{.key = "follow-up-schedule-submit", .label = "Schedule", .icon = "event",
                                          .onPressed = std::move(onSchedule), .loading = saving_}}};
  }

 private:
  std::optional<FollowUpNext> next_;
  TextController notes_;
};

// ---- log ----

struct LogProps {
  std::string businessName;
  std::string channel;
  SaveOf<FollowUpLogged> send;
};

// Serves both calls and chats; the channel selects the outcomes, the title and whether minutes are
// asked for. An outcome must be chosen before anything can be logged, while notes, minutes and a
// next follow-up are optional.
class LogDialog final : public SaveSheet<LogProps> {
 public:
  Node build(BuildContext& context) override {
    const LogProps& p = props();
    const bool call = p.channel == "call";
    Nodes children{Dropdown{.key = "follow-up-log-outcome", .value = outcome_, .options = dropdownOf(followUpOutcomes(p.channel)),
                            .onChanged = [this](const std::optional<std::string>& value) { setState([&] { outcome_ = value; }); },
                            .label = "What happened", .hint = "Choose what happened"}};
    if (call) {
      children.push_back(TextField{.key = "follow-up-log-minutes", .controller = &minutes_, .label = "How long (minutes)",
                                   .filters = {filters::digitsOnly()}});
    }
    children.push_back(TextField{.key = "follow-up-log-notes", .controller = &notes_, .label = "Notes",
                                 .hint = "What they said, what they need", .multiline = true, .minLines = 2, .maxLines = 5});
    // The callback stores the choice without setState: nothing else in this dialog is drawn from
    // it, and it is read when "Log it" is pressed. The picker redraws itself.
    children.push_back(followUpNextPicker({.initialChannel = p.channel, .mandatory = false, .enabled = !saving_,
                                           .onChanged = [this](std::optional<FollowUpNext> next) { next_ = next; }}));
    if (failure_) children.push_back(dialogFailure(context.theme(), "follow-up-log-failure", *failure_));
    std::function<void()> onLog;
    if (outcome_) {
      onLog = [this] {
        if (!outcome_ || saving_) return;
        // For a chat the minutes field is never shown, so its controller stays empty and the
        // duration becomes nullopt.
        FollowUpLogged logged{.outcome = *outcome_, .notes = trimText(notes_.text()), .duration = followUpMinutes(minutes_.text()),
                              .next = next_};
        spawnFor(*this, saveWhileOpen(props().send, std::move(logged), true), "logging a follow-up");
      };
    }
    Node dialog = AlertDialog{.title = call ? "How did the call with " + p.businessName + " go?" : "WhatsApp to " + p.businessName,
                       .content = dialogBody(context, 480, std::move(children)),
                       .actions = {Button{.key = "follow-up-log-cancel", .label = "Don't log", .variant = ButtonVariant::text,
                                          .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                                   Button{.key = "follow-up-log-submit", .label = "Log it", .icon = "check",
                                          .onPressed = std::move(onLog), .loading = saving_}}};
    // The barrier does not dismiss this dialog, so Escape is given the same closing action as
    // "Don't log", along with the saving state.
    return escapeCancels(std::move(dialog), saving_, [this] { closePopup(this->context()); });
  }

 private:
  std::optional<std::string> outcome_;
  std::optional<FollowUpNext> next_;
  TextController minutes_;
  TextController notes_;
};

// ---- compose ----

std::string textOf(const json& row, const char* key) {
  const json& value = platformField(row, key);
  // Text is returned without quotes and null becomes empty. Any other value appears as its JSON
  // form, so a key stored as the number 12 reads "12" and can still be matched against the
  // drop-down's value.
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return {};
  return value.dump();
}

// Used in two ways, decided by whether the request carries a send function. With one, the message
// is sent from here and the dialog closes on success; without one, it closes at once and returns
// the text to the caller.
class ComposeDialog final : public StatefulViewOf<FollowUpComposeRequest> {
 public:
  Node build(BuildContext& context) override {
    const FollowUpComposeRequest& p = props();
    // The fields are filled on the first build only, since a later build would overwrite what the
    // operator has typed. The first template marked as suggested is applied; with none, subject
    // and message start empty.
    if (!started_) {
      started_ = true;
      to_.setText(p.contact);
      for (const json& entry : p.templates) {
        if (platformBool(platformField(entry, "suggested"))) {
          use(entry);
          break;
        }
      }
    }
    const bool email = p.channel == "email";
    Nodes children;
    if (!p.industryLabel.empty()) children.push_back(Text{.text = p.industryLabel, .style = {.size = 12, .weight = 600}});
    if (p.suggestionsUnavailable) {
      children.push_back(Text{.text = "Suggestions are unavailable. You can still write your message.", .style = {.size = 12}});
    }
    if (!p.templates.empty()) {
      // The empty value stands for "no template" and matches `selected_` being unset, so the
      // drop-down always has an entry for the current state.
      std::vector<DropdownOption> options{{.value = std::string(), .label = "Write my own"}};
      for (const json& entry : p.templates) {
        options.push_back({.value = textOf(entry, "key"), .label = textOf(entry, "name")});
      }
      children.push_back(Dropdown{.key = "follow-up-compose-template", .value = selected_.value_or(std::string()),
                                  .options = std::move(options),
                                  .onChanged = [this](const std::optional<std::string>& value) { chooseTemplate(value.value_or("")); },
                                  .label = "Start from", .enabled = !sending_});
    }
    if (email) {
      children.push_back(TextField{.key = "follow-up-compose-to", .controller = &to_, .label = "To", .readOnly = sending_});
      children.push_back(TextField{.key = "follow-up-compose-subject", .controller = &subject_, .label = "Subject",
                                   .readOnly = sending_, .maxLength = 200});
    } else {
      children.push_back(Text{.text = "To " + p.contact});
    }
    children.push_back(TextField{.key = "follow-up-compose-message", .controller = &message_, .label = "Message",
                                 .readOnly = sending_, .multiline = true, .minLines = 6, .maxLines = 12});
    // A next follow-up can be planned here only for e-mail. For WhatsApp it is asked in the log
    // dialog, after the chat has been opened.
    if (email) {
      children.push_back(followUpNextPicker({.initialChannel = "email", .mandatory = false, .enabled = !sending_,
                                             .onChanged = [this](std::optional<FollowUpNext> next) { next_ = next; }}));
    } else {
      children.push_back(Text{.text = "WhatsApp opens with this message. Send it there, then come back to log what happened.",
                              .style = {.size = 12}});
    }
    Nodes actions;
    if (error_) {
      actions.push_back(Text{.key = "follow-up-compose-error", .text = *error_,
                             .style = {.color = context.theme().colors.error}});
    }
    actions.push_back(Button{.key = "follow-up-compose-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                             .onPressed = [this] { closePopup(this->context()); }, .enabled = !sending_});
    actions.push_back(Button{.key = "follow-up-compose-send",
                             .label = sending_ ? "Sending…" : (email ? "Send email" : "Open WhatsApp"),
                             .icon = email ? "send" : "chat", .onPressed = [this] { submit(); }, .enabled = !sending_});
    Node dialog = AlertDialog{.title = (email ? "Email " : "WhatsApp ") + p.businessName,
                       .content = dialogBody(context, 520, std::move(children)),
                       .actions = std::move(actions)};
    return escapeCancels(std::move(dialog), sending_, [this] { closePopup(this->context()); });
  }

 private:
  // Replaces subject and message but leaves the recipient alone. It does not call setState itself,
  // because it runs either during the first build or inside chooseTemplate's setState.
  void use(const json& entry) {
    selected_ = textOf(entry, "key");
    subject_.setText(textOf(entry, "subject"));
    message_.setText(textOf(entry, "body"));
  }
  void chooseTemplate(const std::string& key) {
    if (sending_) return;
    setState([&] {
      // Going back to "Write my own" empties both fields, and picking a template overwrites them,
      // so earlier typing is lost in either case. A key that matches no template changes nothing.
      if (key.empty()) {
        selected_.reset();
        subject_.clear();
        message_.clear();
        return;
      }
      for (const json& entry : props().templates) {
        if (textOf(entry, "key") == key) {
          use(entry);
          return;
        }
      }
    });
  }
  void submit() {
    if (sending_) return;
    // The trimmed copy is what gets checked, sent and returned, so a message of spaces counts as
    // empty. The fields keep the text as typed.
    FollowUpComposed composed{.to = trimText(to_.text()), .subject = trimText(subject_.text()),
                              .body = trimText(message_.text()), .next = next_};
    if (props().channel != "email") composed.next.reset();
    // A problem is shown and the dialog stays open, with nothing sent.
    if (auto problem = followUpComposeProblem(props().channel, composed)) {
      setState([&] { error_ = std::move(problem); });
      return;
    }
    if (!props().send) {
      closePopup(context(), std::move(composed));
      return;
    }
    // Set before the send starts, so that a second press while it runs does nothing.
    setState([&] {
      sending_ = true;
      error_.reset();
    });
    spawnFor(*this, send(std::move(composed)), "follow-up message");
  }
  async::Task<void> send(FollowUpComposed composed) {
    const ui::PopupHold heldOpen(context());
    const auto alive = lifetime();
    // The send function and the popup handle are fetched before the await, so neither has to be
    // looked up through the view afterwards. The copy also keeps the function's captures alive
    // while its task runs.
    const auto action = props().send;
    const PopupHandle popup = popupOf(context());
    std::optional<std::string> failure;
    try {
      // Passed as a copy, because the same text is the dialog's result after a successful send.
      co_await action(composed);
    } catch (...) {
      failure = writeFailureText(std::current_exception());
    }
    if (!alive) co_return;
    // Clearing the flag unlocks the fields and buttons with the text intact, so the operator can
    // correct it or press again.
    if (failure) {
      setState([&] {
        sending_ = false;
        error_ = std::move(failure);
      });
      co_return;
    }
    // Closing with the message is how the caller learns that the send succeeded; Cancel closes
    // without a value.
    popup.close(std::move(composed));
  }

  bool started_ = false;
  bool sending_ = false;
  std::optional<std::string> selected_;
  std::optional<std::string> error_;
  std::optional<FollowUpNext> next_;
  TextController to_;
  TextController subject_;
  TextController message_;
};

}  // namespace

// The first string is the value stored and compared in code, the second is the label shown.
// _doFollowUp branches on these values, so a new channel needs handling there as well.
const std::vector<FollowUpChoice>& followUpChannels() {
  static const std::vector<FollowUpChoice> channels{{"call", "Call"}, {"whatsapp", "WhatsApp"}, {"email", "Email"}};
  return channels;
}

// Both lists are static, so the returned reference stays valid. The value "wrong_contact" has a
// meaning beyond its label: _logOutcome drops the message text for it.
const std::vector<FollowUpChoice>& followUpOutcomes(std::string_view channel) {
  static const std::vector<FollowUpChoice> call{
      {"reached", "Spoke to them"},         {"no_answer", "No answer"},
      {"left_message", "Left a message"},   {"call_back", "Asked to be called back"},
      {"will_return", "Will start using it again"}, {"needs_help", "Needs help or training"},
      {"not_interested", "Not interested"}, {"closed", "Business closed"},
      {"wrong_contact", "Wrong number"},    {"other", "Other"}};
  static const std::vector<FollowUpChoice> whatsapp{
      {"sent", "Message sent"},           {"replied", "They replied"},
      {"will_return", "Will start using it again"}, {"needs_help", "Needs help or training"},
      {"not_interested", "Not interested"}, {"closed", "Business closed"},
      {"wrong_contact", "Wrong number"},  {"other", "Other"}};
  // Any channel other than "call" gets the chat outcomes, so there is no empty result for an
  // unfamiliar one.
  return channel == "call" ? call : whatsapp;
}

// The day count serves both as the offset given to followUpMorning and as part of the chip's key,
// so each count should appear once.
const std::vector<FollowUpQuickChoice>& followUpQuickChoices() {
  static const std::vector<FollowUpQuickChoice> choices{{"Tomorrow", 1}, {"In 3 days", 3}, {"Next week", 7}};
  return choices;
}

// Moves `days` times 24 hours ahead, keeps only the local date and sets the time to 09:00. At
// 16:20 on a Monday, 3 gives Thursday 09:00, not 16:20.
Timestamp followUpMorning(int days, Timestamp now) {
  const Date date = localDateOf(now + std::chrono::hours(24 * days));
  return localDateTime(date, ui::TimeOfDay{9, 0});
}

// Compares by time, not by which chip was pressed, so a time picked by hand marks a chip as well
// when it falls on that morning. The gap must be under one minute: 09:00:30 matches and 09:01:00
// does not.
bool followUpQuickChoiceSelected(std::optional<Timestamp> time, int days, Timestamp now) {
  if (!time) return false;
  const auto gap = *time - followUpMorning(days, now);
  return std::chrono::abs(gap) < std::chrono::minutes(1);
}

// Empty text and anything but digits give nullopt, so a duration left blank differs from "0",
// which gives 0. "45" is built up as 4, then 4 * 10 + 5.
std::optional<std::int64_t> followUpMinutes(std::string_view text) {
  const std::string trimmed = trimText(text);
  // At most nine digits are accepted, so the largest result is 999,999,999 and the multiplication
  // below cannot overflow.
  if (trimmed.empty() || trimmed.size() > 9) return std::nullopt;
  std::int64_t minutes = 0;
  for (const char c : trimmed) {
    if (c < '0' || c > '9') return std::nullopt;
    minutes = minutes * 10 + (c - '0');
  }
  return minutes;
}

// Returns the sentence to show, or nullopt when the message may go. It does not trim, so callers
// should pass trimmed text, as submit does.
std::optional<std::string> followUpComposeProblem(std::string_view channel, const FollowUpComposed& composed) {
  if (channel == "email") {
    // Requires exactly one @, no whitespace, and a dot with something on both sides after the @.
    // It tests the shape only, not whether the mailbox exists.
    static const std::regex address(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)");
    if (composed.body.empty() || composed.subject.empty() || !std::regex_match(composed.to, address)) {
      return "Enter a valid email address, subject, and message.";
    }
    return std::nullopt;
  }
  if (composed.body.empty()) return "Write a message first.";
  return std::nullopt;
}

// A short form for the chip, with the weekday and without the year, such as "Thu 5 Mar, 09:00".
std::string followUpPickerText(Timestamp time) {
  const Date date = localDateOf(time);
  const ui::TimeOfDay at = localTimeOfDay(time);
  const unsigned weekday = std::chrono::weekday(std::chrono::sys_days(date)).c_encoding();
  // Months count from 1 in the date but from 0 in monthAbbreviation, hence the subtraction: March
  // is 3 and is looked up as 2.
  return fmt::format("{} {} {}, {:02}:{:02}", kWeekdays[weekday], static_cast<unsigned>(date.day()),
                     monthAbbreviation(static_cast<int>(static_cast<unsigned>(date.month())) - 1), at.hour, at.minute);
}

// The longer form names the year and leaves out the weekday, as in "5 Mar 2026, 09:00". It is used
// in the confirmation after scheduling.
std::string followUpWhen(Timestamp time) {
  const Date date = localDateOf(time);
  const ui::TimeOfDay at = localTimeOfDay(time);
  return fmt::format("{} {} {}, {:02}:{:02}", static_cast<unsigned>(date.day()),
                     monthAbbreviation(static_cast<int>(static_cast<unsigned>(date.month())) - 1),
                     static_cast<int>(date.year()), at.hour, at.minute);
}

// For values straight from the server: one that cannot be read as a date shows as a dash.
std::string followUpWhen(const json& value) {
  const auto instant = platformDate(value);
  return instant ? followUpWhen(*instant) : "-";
}

// Asks for a day and then a time of day, and returns nullopt if either is cancelled, the view goes
// away, or the result is not in the future. `context` belongs to the calling view, so `alive` is
// checked after each dialog before it is used again.
async::Task<std::optional<Timestamp>> pickFollowUpDateTime(BuildContext& context, async::LifetimeToken alive,
                                                           Timestamp initial) {
  const Timestamp now = wallClockNow();
  // The days on offer run from today to 365 days ahead, as 31,536,000 seconds is 365 * 86,400.
  DatePickerOptions dates{.initial = localDateOf(initial), .first = localDateOf(now),
                          .last = localDateOf(now + std::chrono::seconds(31'536'000))};
  // A time that has already passed would open the calendar before its first allowed day, so the
  // start is moved up to today.
  if (dates.initial < dates.first) dates.initial = dates.first;
  const std::optional<Date> day = co_await showDatePicker(context, dates);
  if (!day || !alive) co_return std::nullopt;
  TimePickerOptions times{.initial = localTimeOfDay(initial)};
  const std::optional<ui::TimeOfDay> hour = co_await showTimePicker(context, times);
  if (!hour || !alive) co_return std::nullopt;
  const Timestamp chosen = localDateTime(*day, *hour);
  // Today is a valid day, so an hour that has gone by can still be picked and has to be caught
  // here. The clock is read again because the dialogs may have been open for a while; the present
  // moment itself is refused.
  if (chosen <= wallClockNow()) {
    showPlatformSnack(context, "Choose a time in the future.", true);
    co_return std::nullopt;
  }
  co_return chosen;
}

Node followUpNextPicker(NextPickerProps props) { return view<NextPicker>(std::move(props)); }

// A dialog closed without a result counts as false, so cancelling and dismissing look the same to
// the caller. Of the three dialogs, this is the one whose barrier may dismiss it.
async::Task<bool> showFollowUpScheduleDialog(BuildContext& context, std::string businessName, SaveOf<FollowUpScheduled> send) {
  const ResponsiveDialogOptions options = dialogOptions(480, true);
  ScheduleProps props{std::move(businessName), std::move(send)};
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<ScheduleDialog>(props, Key("follow-up-schedule-dialog")); };
  co_return (co_await showResponsiveDialog<bool>(context, options, std::move(builder))).value_or(false);
}

async::Task<bool> showFollowUpLogDialog(BuildContext& context, std::string businessName, std::string channel,
                                        SaveOf<FollowUpLogged> send) {
  const ResponsiveDialogOptions options = dialogOptions(480, false);
  LogProps props{std::move(businessName), std::move(channel), std::move(send)};
  // The builder keeps its own copy of the props and copies them again for each view, so it can run
  // more than once.
  OverlayBuilder builder = [props](BuildContext&) -> Node { return view<LogDialog>(props, Key("follow-up-log-dialog")); };
  co_return (co_await showResponsiveDialog<bool>(context, options, std::move(builder))).value_or(false);
}

// Returns the message after a successful send or, without a send function, once it passes the
// checks. Cancelling gives nullopt.
async::Task<std::optional<FollowUpComposed>> showFollowUpComposeDialog(BuildContext& context, FollowUpComposeRequest request) {
  const ResponsiveDialogOptions options = dialogOptions(520, false);
  OverlayBuilder builder = [request = std::move(request)](BuildContext&) -> Node {
    return view<ComposeDialog>(request, Key("follow-up-compose-dialog"));
  };
  co_return co_await showResponsiveDialog<FollowUpComposed>(context, options, std::move(builder));
}
