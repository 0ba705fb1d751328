// The operator's actions on the follow-ups page: call, WhatsApp and e-mail a business, schedule, cancel or
// carry out a follow-up. Calls and chats leave through the desktop's link handlers (a refused link records
// nothing); e-mails go through the server under one key per composer, so a send whose answer was lost and
// is pressed again goes out once.

#include <memory>
#include <regex>

#include "async/log.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/share_links.hpp"
#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "data/services/write_outcome.hpp"
#include "data/services/native/url_launcher.hpp"
#include "providers/modules/console_providers.hpp"
#include "screens/platform/platform_follow_ups_screen.hpp"
#include "screens/platform/platform_kit.hpp"
#include "screens/shared/reason_dialog.hpp"
#include "ui/overlay.hpp"
#include "ui/view.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

// Both the refused second press and the send whose answer was lost show this sentence, so the
// operator reads the same instruction either way.
constexpr const char* kEmailMayHaveGone = "The email may have been sent. Check the Log before sending again.";

// `write` under the key `keys` hold for `decision` (the write and its content), settled by its outcome.
std::function<async::Task<void>()> keyedWrite(std::shared_ptr<DecisionKeys> keys, std::string decision,
                                              std::function<async::Task<void>(std::string key)> write) {
  // The returned function is itself a coroutine that reads its captures, so whoever runs it has to
  // keep the function object alive until the task finishes. writeThenReload does so by taking its
  // `call` by value.
  return [keys = std::move(keys), decision = std::move(decision), write = std::move(write)]() -> async::Task<void> {
    // The key is asked for when the write runs, not when it is built, and `decision` has to be the
    // same string here and in settle for the two to refer to one attempt.
    const std::string key = keys->attempt(decision);
    std::exception_ptr failure;
    try {
      co_await write(key);
    } catch (...) {
      failure = std::current_exception();
    }
    // Settling comes before the rethrow so that a failed write is settled too. A write that
    // returned normally counts as recorded; a thrown one is classified from its exception, and the
    // caller still receives that exception.
    keys->settle(decision, failure ? writeOutcomeOf(failure) : WriteOutcome::recorded);
    if (failure) std::rethrow_exception(failure);
  };
}

// No row and a row without a usable integer "id" both give nullopt, so callers can pass a
// follow-up that may not exist.
std::optional<std::int64_t> idOf(const std::optional<json>& row) {
  if (!row) return std::nullopt;
  return platformInt(platformField(*row, "id"));
}

// Sends one composed e-mail under the composer's key. A send whose answer never came reloads the page and
// fails with the sentence that asks to check the Log; pressing again with the same text goes under the same
// key, while changed text is refused until the composer is opened afresh.
async::Task<void> sendComposedEmail(std::shared_ptr<FollowUpsRepository> repository, std::shared_ptr<WriteKey> key,
                                    FollowUpEmail email, std::function<void()> onOutcomeUnknown) {
  // Everything the operator can change in the composer goes into this content, because it is what
  // the key compares between presses. It is built before `email` is moved into the repository
  // call.
  json content{{"tenant", email.tenant}, {"to", email.to}, {"subject", email.subject}, {"body", email.body}};
  // The time and channel travel as a pair: the channel is dereferenced without a check of its own,
  // so a caller that sets nextFollowUpAt must set nextChannel as well, as _email does.
  if (email.nextFollowUpAt) content["next"] = formatIsoTimestamp(*email.nextFollowUpAt) + *email.nextChannel;
  const WriteKey::Attempt attempt = key->attempt(content);
  // Thrown before anything is sent, so this press makes no request and the composer receives the
  // sentence as an ordinary failure.
  if (attempt.readBackFirst) throw ApiException(kEmailMayHaveGone);
  bool unknown = false;
  try {
    co_await repository->sendEmail(std::move(email), attempt.key);
    key->settle(WriteOutcome::recorded);
    co_return;
  } catch (const ConsoleOutcomeUnknown&) {
    // An unknown outcome is only noted here. The reload and the replacement exception follow after
    // the handler, so the composer sees the Log sentence instead of the original error.
    key->settle(WriteOutcome::unknown);
    unknown = true;
  } catch (...) {
    // Any other failure is settled by its own classification and passed on unchanged, which leaves
    // its text for the composer to show.
    key->settle(writeOutcomeOf(std::current_exception()));
    throw;
  }
  if (unknown) {
    // The reload is started before the throw, so the page behind the composer can already be
    // reading what the server holds while the operator sees the error. An empty callback is
    // allowed.
    if (onOutcomeUnknown) onOutcomeUnknown();
    throw ApiException(kEmailMayHaveGone);
  }
}

}  // namespace

// Turns a stored phone number into bare international digits, or nullopt when that cannot be done.
// Spaces, brackets and dashes drop out because digits alone are collected. With dial code "+254",
// "0712 345 678" gives "254712345678", and so do "+254 712 345 678" and "00254712345678".
std::optional<std::string> followUpWhatsAppNumber(std::string_view number, std::string_view dialCode) {
  const std::string trimmed = trimText(number);
  std::string digits;
  for (const char c : trimmed) {
    if (c >= '0' && c <= '9') digits += c;
  }
  std::string code;
  for (const char c : dialCode) {
    if (c >= '0' && c <= '9') code += c;
  }
  std::string international;
  // The prefix is tested on the trimmed text, because the plus sign is already gone from `digits`.
  // A leading "00" guarantees at least two digits, so the substr cannot go past the end.
  if (trimmed.rfind("00", 0) == 0) {
    international = digits.substr(2);
  } else if (trimmed.rfind('+', 0) == 0) {
    international = digits;
  } else {
    // A number without an international prefix is unusable when the business has no dial code, so
    // it is refused instead of being sent to some other country's subscriber.
    if (code.empty()) return std::nullopt;
    // One leading zero is dropped before the code goes in front. Without it, the code goes in
    // front unless the digits already begin with it, so "712345678" becomes "254712345678" while
    // "254712345678" stays as it is.
    if (!digits.empty() && digits.front() == '0') {
      international = code + digits.substr(1);
    } else if (digits.rfind(code, 0) != 0) {
      international = code + digits;
    } else {
      international = digits;
    }
  }
  // Seven to fifteen digits with no leading zero. This also rejects an empty result, such as text
  // without digits. The expression is static, so it is compiled once.
  static const std::regex valid(R"(^[1-9]\d{6,14}$)");
  if (!std::regex_match(international, valid)) return std::nullopt;
  return international;
}

// Runs one write and reports it: nullopt on success, otherwise the sentence to show. With
// `inDialog` the caller's dialog shows the failure, so no toast appears; without it the failure is
// toasted here. Success is toasted in both cases.
async::Task<std::optional<std::string>> PlatformFollowUpsScreen::writeThenReload(std::function<async::Task<void>()> call, std::string done,
                                                                               bool reloadAfter, bool inDialog) {
  const auto alive = lifetime();
  std::optional<std::string> failure;
  bool unknown = false;
  bool stale = false;
  try {
    co_await call();
  } catch (...) {
    // The exception is available only inside this handler, so the text, the outcome and the
    // staleness are all read from it now and acted on below.
    failure = followUpFailureText(std::current_exception());
    unknown = writeOutcomeOf(std::current_exception()) == WriteOutcome::unknown;
    stale = failureLeavesPageStale(std::current_exception());
  }
  // After the await the page may be gone. From here on members are used, so a dead page returns
  // the failure text alone, with no toast or reload.
  if (!alive) co_return failure;
  // For an unknown outcome the general sentence replaces the specific failure text, since the
  // write cannot be called refused.
  if (unknown) failure = kMayHaveBeenRecorded;
  // The server may have taken it, or refused it as the follow-up moved on meanwhile: the page reads what it holds.
  if (stale && reloadAfter) reload(true);
  if (failure) {
    if (!inDialog) _toast(*failure, true);
    co_return failure;
  }
  _toast(done);
  if (reloadAfter) reload(true);
  co_return std::nullopt;
}

// The busy state is looked up by card, so an action running on one card does not share its state
// with another card.
void PlatformFollowUpsScreen::act(const std::string& card, const char* name, std::function<async::Task<void>()> action) {
  platformRunAction(busyCards_[card], lifetime(), name, action);
}

async::Task<bool> PlatformFollowUpsScreen::_launch(std::string link) { co_return co_await UrlLauncher::launch(std::move(link)); }

// Settles which number or address to use: none gives a toast and nullopt, a single one is returned
// without a question, and several open a dialog. Closing that dialog without a choice also gives
// nullopt, which callers treat as giving up.
async::Task<std::optional<std::string>> PlatformFollowUpsScreen::_pickContact(std::vector<std::string> contacts,
                                                                               std::string noun) {
  if (contacts.empty()) {
    _toast("This business has no " + noun + " on record.", true);
    co_return std::nullopt;
  }
  if (contacts.size() == 1) co_return contacts.front();
  DialogOptions options{.maxWidth = 420};
  OverlayBuilder layer = [contacts, noun](BuildContext& c) -> Node {
    Nodes choices;
    for (std::size_t i = 0; i < contacts.size(); ++i) {
      // Keys use the position, not the text, so the same contact listed twice still yields two
      // distinct buttons. The chosen text is copied into the handler and becomes the dialog's
      // result.
      choices.push_back(Button{.key = "follow-up-contact-" + std::to_string(i), .label = contacts[i],
                               .variant = ButtonVariant::text, .onPressed = [&c, chosen = contacts[i]] { closePopup(c, chosen); }});
    }
    return AlertDialog{.title = "Which " + noun + "?",
                       .content = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .mainAxisSize = MainAxisSize::min, .children = std::move(choices)}};
  };
  co_return co_await showDialog<std::string>(context(), options, std::move(layer));
}

// Pick a number, open the dialler, then ask how it went. The lifetime token is taken before the
// first await and checked after each one, because the page can close while a dialog or the
// launcher is pending.
async::Task<void> PlatformFollowUpsScreen::_call(json business, std::optional<json> followUp) {
  const auto alive = lifetime();
  const std::optional<std::string> number = co_await _pickContact(followUpList(business, "phones"), "number");
  if (!number || !alive) co_return;
  const bool opened = co_await _launch(telephoneAddress(*number));
  if (!alive) co_return;
  if (!opened) {
    _toast("Could not open the dialler for " + *number + ".", true);
    co_return;
  }
  co_await _logOutcome(std::move(business), "call", *number, std::move(followUp));
}

// Pick a number, normalise it, compose the text, open the chat, then log. `business` is copied
// into the composer because the log step still needs it afterwards.
async::Task<void> PlatformFollowUpsScreen::_whatsApp(json business, std::optional<json> followUp) {
  const auto alive = lifetime();
  const std::optional<std::string> number = co_await _pickContact(followUpList(business, "phones"), "number");
  if (!number || !alive) co_return;
  const auto digits = followUpWhatsAppNumber(*number, platformRawText(platformField(business, "dial_code")));
  if (!digits) {
    _toast("Use a valid phone number with its international dialling code.", true);
    co_return;
  }
  // From here on the normalised form is used for the composer, the link and the log record, not
  // the number as the business stored it.
  const std::string contact = "+" + *digits;
  // Left empty on purpose: without a send function the composer closes and hands back the text,
  // and the message leaves through the link below.
  std::function<async::Task<void>(FollowUpComposed)> noSend;
  const std::optional<FollowUpComposed> composed = co_await _compose(business, "whatsapp", contact, std::move(noSend));
  if (!composed || !alive) co_return;
  const bool opened = co_await _launch(whatsAppShareAddress(contact, composed->body));
  if (!alive) co_return;
  if (!opened) {
    _toast("Could not open WhatsApp on this device.", true);
    co_return;
  }
  co_await _logOutcome(std::move(business), "whatsapp", contact, std::move(followUp), composed->body);
}

// Unlike a call or chat, an e-mail is sent while the composer is still open, and no log dialog
// follows. The composer returns a value only after a successful send, so the toast and reload at
// the end run for that case alone.
async::Task<void> PlatformFollowUpsScreen::_email(json business, std::optional<json> followUp) {
  const auto alive = lifetime();
  const std::optional<std::string> address = co_await _pickContact(followUpList(business, "emails"), "email address");
  if (!address || !alive) co_return;
  auto repository = read(followUpsRepositoryProvider);
  const std::int64_t tenant = platformInt(platformField(business, "id")).value_or(0);
  const std::optional<std::int64_t> followUpId = idOf(followUp);
  // Created once per opened composer and shared by every press of its send button. Creating it
  // inside `send` would give a repeated press a new key and lose the protection against a double
  // send.
  auto key = std::make_shared<WriteKey>("follow-up-email");
  // May run after the page has closed, since the send can outlast it, hence the check before
  // `this` is used.
  std::function<void()> reloadQuietly = [this, alive] {
    if (alive) reload(true);
  };
  // This lambda is not a coroutine: it hands its captures by value to sendComposedEmail, whose
  // task owns them from then on and does not depend on this object.
  std::function<async::Task<void>(FollowUpComposed)> send = [repository, key, tenant, followUpId,
                                                             reloadQuietly](FollowUpComposed composed) {
    FollowUpEmail email{.tenant = tenant, .to = composed.to, .subject = composed.subject, .body = composed.body,
                        .followUp = followUpId};
    if (composed.next) {
      email.nextFollowUpAt = composed.next->time;
      email.nextChannel = composed.next->channel;
    }
    return sendComposedEmail(repository, key, std::move(email), reloadQuietly);
  };
  const std::optional<FollowUpComposed> composed = co_await _compose(std::move(business), "email", *address, std::move(send));
  if (!composed || !alive) co_return;
  _toast("Email sent to " + composed->to);
  reload(true);
}

// Wraps _openComposer so that one composer at a time can be open. A second request gets nullopt,
// which looks like a cancelled composer to the callers.
async::Task<std::optional<FollowUpComposed>> PlatformFollowUpsScreen::_compose(
    json business, std::string channel, std::string contact, std::function<async::Task<void>(FollowUpComposed)> onSend) {
  if (composerOpen_) co_return std::nullopt;
  // Set before the first await, so a second press while the templates are still loading is turned
  // away too.
  composerOpen_ = true;
  const auto alive = lifetime();
  std::optional<FollowUpComposed> composed;
  std::exception_ptr failure;
  try {
    composed = co_await _openComposer(std::move(business), std::move(channel), std::move(contact), std::move(onSend));
  } catch (...) {
    failure = std::current_exception();
  }
  // The flag is a member, so it is touched only while the page lives, and it is cleared before the
  // rethrow. Left set after a failure, it would block every later composer on this page.
  if (alive) composerOpen_ = false;
  if (failure) std::rethrow_exception(failure);
  co_return composed;
}

// Loads the templates, keeps those that suit the business and the channel, and shows the dialog. A
// failed load does not stop the operator, who can still write the message by hand.
async::Task<std::optional<FollowUpComposed>> PlatformFollowUpsScreen::_openComposer(
    json business, std::string channel, std::string contact, std::function<async::Task<void>(FollowUpComposed)> onSend) {
  const auto alive = lifetime();
  const std::string vertical = platformRawText(platformField(business, "vertical"));
  auto repository = read(followUpsRepositoryProvider);
  std::vector<json> all;
  bool failed = false;
  try {
    all = co_await repository->templates(platformInt(platformField(business, "id")).value_or(0));
  } catch (...) {
    failed = true;
  }
  if (!alive) co_return std::nullopt;
  std::vector<json> kept;
  // An empty "vertical" fits every business and a filled one must match exactly; an entry where it
  // is not text is skipped. For a business in "salon", entries with "" and "salon" stay and one
  // with "pharmacy" goes. The value is copied out before the entry is moved.
  for (json& entry : all) {
    const json& limit = platformField(entry, "vertical");
    if (!limit.is_string()) continue;
    const std::string value = limit.get<std::string>();
    if (value.empty() || value == vertical) kept.push_back(std::move(entry));
  }
  // The break after a match keeps a template that names the channel twice from being offered
  // twice.
  std::vector<json> offered;
  for (const json& entry : kept) {
    const json& channels = platformField(entry, "channels");
    if (!channels.is_array()) continue;
    for (const json& value : channels) {
      if (value.is_string() && value.get<std::string>() == channel) {
        offered.push_back(entry);
        break;
      }
    }
  }
  // Suggestions count as unavailable when the load failed, or when templates came but none fits
  // the vertical. Templates that fit the vertical but not this channel do not set it. Moving
  // entries out left the size of `all` unchanged, so testing it for emptiness still works.
  FollowUpComposeRequest request{.businessName = platformText(platformField(business, "name")),
                                 .industryLabel = platformRawText(platformField(business, "vertical_label")),
                                 .channel = std::move(channel),
                                 .contact = std::move(contact),
                                 .templates = std::move(offered),
                                 .suggestionsUnavailable = failed || (!all.empty() && kept.empty()),
                                 .send = std::move(onSend)};
  co_return co_await showFollowUpComposeDialog(context(), std::move(request));
}

// `message` is the text handed to WhatsApp; _call leaves it out. Cancelling the dialog records
// nothing, even though the dialler or chat has already been opened.
async::Task<void> PlatformFollowUpsScreen::_logOutcome(json business, std::string channel, std::string contact,
                                                       std::optional<json> followUp, std::string message) {
  const auto alive = lifetime();
  const std::int64_t tenant = platformInt(platformField(business, "id")).value_or(0);
  // Sent with the dialog open: a refusal or an unknown outcome is said inside it, which keeps the input.
  SaveOf<FollowUpLogged> send = [this, alive, tenant, channel, contact, followUp,
                                 message](FollowUpLogged logged) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;  // the page has gone: the dialog goes with it
    // The message is left out for "wrong_contact", so text meant for the business is not recorded
    // as having reached it.
    FollowUpContact record{.tenant = tenant,
                           .channel = channel,
                           .outcome = logged.outcome,
                           .contact = contact,
                           .notes = logged.notes,
                           .message = logged.outcome == "wrong_contact" ? std::string() : message,
                           .durationMinutes = logged.duration,
                           .followUp = idOf(followUp)};
    if (logged.next) {
      record.nextFollowUpAt = logged.next->time;
      record.nextChannel = logged.next->channel;
    }
    json content{record.tenant, record.channel, record.outcome, record.contact, record.notes, record.message,
                 record.durationMinutes.value_or(-1), record.followUp.value_or(0),
                 record.nextFollowUpAt ? formatIsoTimestamp(*record.nextFollowUpAt) + record.nextChannel.value_or("") : ""};
    // The content is dumped from its own copy, so `record` can be moved into the write. The
    // repository is read here, after the check that the page is alive.
    std::function<async::Task<void>()> call =
        keyedWrite(writeKeys_, "log:" + content.dump(),
                   [repository = read(followUpsRepositoryProvider), record = std::move(record)](std::string key) -> async::Task<void> {
                     co_await repository->log(record, key);
                   });
    co_return co_await writeThenReload(std::move(call), "Follow-up logged", true, true);
  };
  co_await showFollowUpLogDialog(context(), platformText(platformField(business, "name")), channel, std::move(send));
}

async::Task<void> PlatformFollowUpsScreen::_schedule(json business) {
  const auto alive = lifetime();
  const std::int64_t tenant = platformInt(platformField(business, "id")).value_or(0);
  // Sent with the dialog open: a refusal or an unknown outcome is said inside it, which keeps the input.
  SaveOf<FollowUpScheduled> send = [this, alive, tenant](FollowUpScheduled scheduled) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;  // the page has gone: the dialog goes with it
    // These four values identify the decision: pressing again with the same channel, time and
    // notes repeats it, while moving the time makes another one.
    const json content{tenant, scheduled.next.channel, formatIsoTimestamp(scheduled.next.time), scheduled.notes};
    std::function<async::Task<void>()> call =
        keyedWrite(writeKeys_, "schedule:" + content.dump(),
                   [repository = read(followUpsRepositoryProvider), scheduled, tenant](std::string key) -> async::Task<void> {
                     co_await repository->schedule(tenant, scheduled.next.channel, scheduled.next.time, scheduled.notes, key);
                   });
    co_return co_await writeThenReload(std::move(call), "Follow-up scheduled for " + followUpWhen(scheduled.next.time), true, true);
  };
  co_await showFollowUpScheduleDialog(context(), platformText(platformField(business, "name")), std::move(send));
}

async::Task<void> PlatformFollowUpsScreen::_cancel(json followUp) {
  const auto id = platformInt(platformField(followUp, "id"));
  // A follow-up without an id cannot be addressed on the server, so not even the question is
  // opened.
  if (!id) co_return;
  // Sent with the dialog open, which keeps the reason through a refusal.
  SaveOf<std::string> send = [this, alive = lifetime(), id = *id](std::string reason) -> async::Task<std::optional<std::string>> {
    if (!alive) co_return std::nullopt;  // the page has gone: the dialog goes with it
    // The reason is part of the decision, so "cancel:42:" and "cancel:42:moved away" are separate
    // attempts on the same follow-up.
    std::function<async::Task<void>()> call =
        keyedWrite(writeKeys_, "cancel:" + std::to_string(id) + ":" + reason,
                   [repository = read(followUpsRepositoryProvider), id, reason](std::string key) -> async::Task<void> {
                     co_await repository->cancel(id, reason, key);
                   });
    co_return co_await writeThenReload(std::move(call), "Follow-up cancelled", true, true);
  };
  ReasonQuestion question{.keyPrefix = "follow-up-cancel", .title = "Cancel this follow-up?", .message = "",
                          .fieldLabel = "Why (optional)", .keep = "Keep it", .confirm = "Cancel follow-up",
                          .destructive = true, .send = std::move(send)};
  co_await askWithReason(context(), std::move(question));
}

// Finds the business behind a scheduled follow-up and starts the matching action. It tries the row
// embedded in the follow-up, then the page's own lookup, and asks the server last.
async::Task<void> PlatformFollowUpsScreen::_doFollowUp(json followUp) {
  const auto alive = lifetime();
  const std::optional<std::int64_t> tenant = platformInt(platformField(followUp, "tenant"));
  std::optional<json> business;
  if (const json& embedded = platformField(followUp, "business"); embedded.is_object()) {
    business = embedded;
  } else if (tenant) {
    business = _business(*tenant);
  }
  if (!business && tenant) {
    auto repository = read(followUpsRepositoryProvider);
    // A failed request has already been shown by the helper, so the return below adds no second
    // message.
    const std::optional<json> answer = co_await orShowFailure(repository->engagement("all", "", *tenant));
    if (!alive || !answer) co_return;
    // Only the follow-up's own business: a row of another one is never acted on in its name.
    for (const json& row : platformMapList(platformField(*answer, "results"))) {
      if (platformInt(platformField(row, "id")) == *tenant) {
        business = row;
        break;
      }
    }
  }
  if (!alive) co_return;
  // Reached when there is no tenant to look up, or when the answer held no row with that id.
  if (!business) {
    _toast("Could not find the business for this follow-up.", true);
    co_return;
  }
  // Anything other than "call" or "whatsapp", including a missing channel, goes to e-mail. The
  // follow-up is passed along so its id ends up on the record.
  const std::string channel = platformRawText(platformField(followUp, "channel"));
  if (channel == "call") {
    co_await _call(std::move(*business), std::move(followUp));
  } else if (channel == "whatsapp") {
    co_await _whatsApp(std::move(*business), std::move(followUp));
  } else {
    co_await _email(std::move(*business), std::move(followUp));
  }
}
