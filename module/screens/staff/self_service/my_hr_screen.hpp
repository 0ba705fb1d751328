#pragma once
// "My HR" at "/me": the signed-in employee's own page, with six tabs (Home, Leave, Payslips, Claims,
// Advances & loans, Attendance) over the self-service values (providers/modules/self_service_provider.hpp).
// Every write of the page goes through `perform`: one at a time (a second press while one runs is
// ignored), then every value reloads and a snack bar tells the outcome.
//
//   ui::view<MyHrScreen>(MyHrScreenProps{.tab = 4})   // opens on "Advances & loans"

#include <any>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "async/task.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/staff/self_service.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"

class SelfServiceRepository;

struct MyHrScreenProps {
  int tab = 0;  // 0 to 5
  bool operator==(const MyHrScreenProps&) const = default;
};

class MyHrScreen final : public ui::ConsumerStatefulViewOf<MyHrScreenProps> {
 public:
  using Write = std::function<async::Task<void>()>;
  using KeyedWrite = std::function<async::Task<void>(std::string key)>;

  ui::Node build(ui::BuildContext& context) override;

  // Runs `write` unless one runs; on success every value reloads and `success` shows, on failure its text.
  void perform(Write write, std::string success);
  // `perform` for a request of the employee's (`decision` names it with its content, "leave:<...>"): it goes
  // under the page's key for that content, so the same request sent again after a lost answer is a retry of
  // it; after an outcome that is not known every value reloads and the request "may have been recorded".
  // A recorded request lets the draft of its kind (the decision's name before ":") go.
  void request(std::string decision, KeyedWrite write, std::string success);
  // What was typed into a request's dialog ("leave", "claim", "money") and is not recorded yet: kept over a
  // lost answer or a refusal, so that the dialog opened again brings it back; none when there is none.
  const std::any* draft(const std::string& kind) const;
  void keepDraft(std::string kind, std::any typed) { drafts_[std::move(kind)] = std::move(typed); }
  bool busy() const { return busy_; }
  std::shared_ptr<SelfServiceRepository> repository();
  // Marks every value of the page for reload.
  void refreshAll();
  // A press of a clock button: "in", "out", "break_start" or "break_end".
  void clock(std::string action, std::string success, std::string decision);
  void editContact(const MySummary& me);

 protected:
  // Every value reads again when the server is reached again (a clock-in whose answer was lost shows the
  // server's state, not the saved copy's) or the writes that waited on the device are sent.
  void initState() override;

 private:
  async::Task<void> _do(Write write, std::string success, std::string decision);
  async::Task<void> _editContact(MySummary me);

  bool busy_ = false;
  std::map<std::string, std::any> drafts_;
  // One key per request and clock decision (the action and the open record it is taken on), kept while its
  // outcome is unknown.
  ServerReturnReload serverReturn_;
  DecisionKeys keys_{[](const std::string& decision) { return newClientKey("my-" + decision.substr(0, decision.find(':'))); }};
};

// The view of a tab whose value failed: "No staff record yet" for a user without a staff record, else
// "Could not load this", with the failure's text.
ui::Node myHrLoadError(std::exception_ptr failure, const std::string& message);
// A tab's first load: six skeleton rows.
ui::Node myHrLoading(ui::BuildContext& context);
