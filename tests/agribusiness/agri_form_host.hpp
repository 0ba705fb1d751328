#pragma once
// A page that opens farm record forms and row actions over itself, for the screen tests: what the last
// form gave back stays readable after the sheet (or the page) has gone.
//
//   host().open(herdForm("poultry"));
//   ASSERT_TRUE(pumpUntil([&] { return host().outcome->closed; }));

#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "screens/verticals/agribusiness/agribusiness_kit.hpp"
#include "ui/consumer_view.hpp"
#include "ui/text.hpp"

class AgriFormHost final : public ui::ConsumerStatefulView {
 public:
  struct Outcome {
    std::optional<AgriRow> result;
    bool closed = false;
  };
  ui::Node build(ui::BuildContext&) override { return ui::Text{.text = "host"}; }
  void press(const AgriAction& action, const nlohmann::json& row) { async::spawn(action.run(*this, container(), row), "action"); }
  // Each form gets an outcome of its own.
  void open(AgriForm form, AgriValues initial = {}, std::optional<AgriRow> row = std::nullopt) {
    outcome = std::make_shared<Outcome>();
    async::spawn(keep(outcome, showAgriForm(*this, std::move(form), std::move(initial), std::move(row))), "form");
  }
  // Outlives the view: the form may still be open when the screen goes.
  std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();

 private:
  static async::Task<void> keep(std::shared_ptr<Outcome> outcome, async::Task<std::optional<AgriRow>> form) {
    outcome->result = co_await std::move(form);
    outcome->closed = true;
  }
};
