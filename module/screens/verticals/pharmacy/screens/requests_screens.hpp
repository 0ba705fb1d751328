#pragma once
// The requests the server holds for the pharmacy to answer: prior authorisations (submitted to the insurer,
// approved with an optional number, denied with a reason) and refill requests (approved at once, denied
// with a reason). A request whose write waits in the outbox reads "Waiting to sync" and offers nothing.

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "core/utils/write_key.hpp"
#include "data/models/pharmacy/pharmacy.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

namespace pharmacy {

struct PriorAuthCard {
  ui::Key key = {};
  PriorAuthorization request = {};
  bool dark = false;
  // The card's actions are off while one of them runs.
  bool busy = false;
  std::function<void()> onSubmit = {};
  std::function<void()> onApprove = {};
  std::function<void()> onDeny = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct RefillCard {
  ui::Key key = {};
  RefillRequest request = {};
  bool dark = false;
  bool busy = false;
  std::function<void()> onApprove = {};
  std::function<void()> onDeny = {};
  ui::Node build(ui::BuildContext& context) const;
};

}  // namespace pharmacy

class PriorAuthorizationsScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node body(ui::BuildContext& context);
  void submit(PriorAuthorization request);
  void updateStatus(PriorAuthorization request, std::string status);

  // The requests whose submission is on its way: a second press sends nothing.
  std::set<std::int64_t> sending_;
  bool sheetOpen_ = false;
  // The keys of the submissions ("submit:<id>"): pressed again after a lost answer, one goes under its first key.
  DecisionKeys decisions_{[](const std::string& decision) { return WriteKey::fresh("rx-auth-" + decision.substr(0, decision.find(':'))); }};
};

class RefillRequestsScreen final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

 private:
  ui::Node body(ui::BuildContext& context);
  void approve(RefillRequest request);
  void deny(RefillRequest request);

  std::set<std::int64_t> sending_;
  bool sheetOpen_ = false;
  // The keys of the approvals ("approve:<id>"): pressed again after a lost answer, one goes under its first key.
  DecisionKeys decisions_{[](const std::string& decision) { return WriteKey::fresh("rx-refill-" + decision.substr(0, decision.find(':'))); }};
};
