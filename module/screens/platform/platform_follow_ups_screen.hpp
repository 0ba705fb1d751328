#pragma once
// The console page for businesses that went quiet: an activity summary, the businesses that need
// attention (search, state filter, a card each with call, WhatsApp, e-mail, schedule and history), the
// follow-ups due (overdue, today, coming up; carried out or cancelled from their row) and the log of every
// follow-up done, with older pages on demand. Calls and WhatsApp messages leave through the desktop's link
// handlers and are then recorded; e-mails are sent by the server. Every load carries a generation: only the
// newest one's answer is shown.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/loop.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "screens/platform/follow_up_dialogs.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

// A stored phone number as the international digits of a chat link: "00" and "+" numbers keep their own
// code, a local number gets `dialCode` in front (its leading "0" dropped); none when the result is not 7 to
// 15 digits starting with 1-9, or when a local number has no dial code to go with.
std::optional<std::string> followUpWhatsAppNumber(std::string_view number, std::string_view dialCode);

// A failure's message as the page shows it: without a leading "Exception: ".
std::string followUpFailureText(std::exception_ptr failure);

// The list under `key` of a row, each item as text; empty when missing.
std::vector<std::string> followUpList(const nlohmann::json& row, const char* key);

class PlatformFollowUpsScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 protected:
  void initState() override;

 private:
  // ---- loading ----
  void reload(bool quiet);
  async::Task<void> _load(bool quiet);
  async::Task<void> _olderHistory();
  async::Task<void> _history(nlohmann::json business);
  async::Task<void> recount();
  void _toast(const std::string& text, bool error = false);
  std::optional<nlohmann::json> _business(std::int64_t id) const;
  void showView(const std::string& view);
  void searchChanged(const std::string& text);

  // ---- views ----
  ui::Node _businessesView();
  ui::Node _dueView();
  ui::Node _logView();
  ui::Node businessCard(const nlohmann::json& business);
  ui::Node dueSection(const std::string& key, const std::string& title, const std::vector<nlohmann::json>& rows,
                      const std::string& empty);

  // ---- actions ----
  // Runs one action of a card (`card`) at a time: a press while it runs is ignored.
  void act(const std::string& card, const char* name, std::function<async::Task<void>()> action);
  // The result of `call`, or none after its failure was shown as a red message (shown only while the page
  // is still there).
  template <typename T>
  async::Task<std::optional<T>> orShowFailure(async::Task<T> call) {
    const auto alive = lifetime();
    std::optional<std::string> failure;
    try {
      co_return co_await std::move(call);
    } catch (...) {
      failure = followUpFailureText(std::current_exception());
    }
    if (alive) _toast(*failure, true);
    co_return std::nullopt;
  }
  // Runs one write on the server: on success `done` in green and, when `reloadAfter`, a quiet reload.
  // Completes with its failure's message (none once written), shown as a red message unless a dialog asked
  // for it (the dialog says it).
  async::Task<std::optional<std::string>> writeThenReload(std::function<async::Task<void>()> call, std::string done,
                                                          bool reloadAfter = true, bool inDialog = false);
  async::Task<void> _call(nlohmann::json business, std::optional<nlohmann::json> followUp);
  async::Task<void> _whatsApp(nlohmann::json business, std::optional<nlohmann::json> followUp);
  async::Task<void> _email(nlohmann::json business, std::optional<nlohmann::json> followUp);
  async::Task<void> _schedule(nlohmann::json business);
  async::Task<void> _cancel(nlohmann::json followUp);
  async::Task<void> _doFollowUp(nlohmann::json followUp);
  async::Task<std::optional<std::string>> _pickContact(std::vector<std::string> contacts, std::string noun);
  async::Task<bool> _launch(std::string link);
  async::Task<std::optional<FollowUpComposed>> _compose(nlohmann::json business, std::string channel,
                                                        std::string contact,
                                                        std::function<async::Task<void>(FollowUpComposed)> onSend);
  async::Task<std::optional<FollowUpComposed>> _openComposer(nlohmann::json business, std::string channel,
                                                             std::string contact,
                                                             std::function<async::Task<void>(FollowUpComposed)> onSend);
  async::Task<void> _logOutcome(nlohmann::json business, std::string channel, std::string contact,
                                std::optional<nlohmann::json> followUp, std::string message = "");

  std::string view_ = "attention";
  std::string filter_ = "attention";
  std::string search_;
  nlohmann::json counts_ = nlohmann::json::object();
  std::int64_t dormantDays_ = 14;
  std::int64_t atRiskDays_ = 7;
  std::vector<nlohmann::json> businesses_;
  std::vector<nlohmann::json> overdue_;
  std::vector<nlohmann::json> today_;
  std::vector<nlohmann::json> upcoming_;
  std::vector<nlohmann::json> historyRows_;
  std::optional<std::int64_t> historyNext_;
  bool loading_ = true;
  std::optional<std::string> error_;
  bool loadingOlder_ = false;
  bool composerOpen_ = false;
  bool recounting_ = false;
  async::ScopedTimer searchTimer_;
  std::int64_t generation_ = 0;
  ui::TextController searchField_;
  std::map<std::string, bool> busyCards_;
  // The keys of the page's log, schedule and cancel writes, by their content, kept by the page past their
  // dialogs (the same write sent again after a lost answer, from the dialog or opened again, is a retry of it).
  std::shared_ptr<DecisionKeys> writeKeys_ =
      std::make_shared<DecisionKeys>([](const std::string& write) { return newClientKey("follow-up-" + write.substr(0, write.find(':'))); });
};
