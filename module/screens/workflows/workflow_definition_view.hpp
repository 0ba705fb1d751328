#pragma once
// One workflow definition as the editor shows it, beside the list on a wide window or on a page of its
// own: the header with its chips and buttons, five switches that each save one flag at once, the stages in
// display order with the actions out of each (narrowed by the editor's search), and the advanced details
// with the steps. The definition is found by its identifier in the loaded list of every definition, so
// two definitions of one workflow type are never mixed up. Also the boxes and chips the editor's list
// shares with it.

#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <string>

#include "async/task.hpp"
#include "core/widgets/tones.hpp"
#include "data/models/workflows/workflow_records.hpp"
#include "data/services/write_outcome.hpp"
#include "ui/consumer_view.hpp"
#include "ui/snack_bar_messenger.hpp"
#include "ui/ui.hpp"

// The editor's own names: other areas have boxes and chips of the same names.
namespace workflow_editor {

// The colours that carry meaning in the list and the view.
using tones::kAmber;
using tones::kBlue;
using tones::kGreen;
using tones::kSlate;
using tones::kViolet;
inline constexpr ui::Color kAccent = tones::kPrimaryBlue;

// A full-width rounded box with a thin border (white on light themes, slate on dark ones) and `padding`
// inside it.
struct _Panel {
  ui::Key key = {};
  double padding = 16;
  ui::Node child = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A small pill: the label in bold in the colour on a 12 % tint of it.
struct _StatusChip {
  ui::Key key = {};
  std::string label = {};
  ui::Color color = {};
  ui::Node build(ui::BuildContext& context) const;
};

// Hides the snack bar shown and shows the message on green, or on red (#EF4444) for an error.
void _showSnack(ui::BuildContext& context, std::string message, bool isError = false);
// The same in the window's messages, for an outcome that arrives after the view that asked for it went.
void _showSnack(const ui::SnackBarMessenger& snacks, std::string message, bool isError = false);
// The failure's text with its first "Exception: " taken out.
std::string _failureText(std::string message);

// Waits for a write whose answer is not used: none when it succeeded, else its failure's text (that it may
// have been recorded when its answer was lost) and outcome.
template <typename T>
async::Task<std::optional<WriteFailure>> _failureOf(async::Task<T> request) {
  try {
    co_await std::move(request);
  } catch (const std::exception& error) {
    std::exception_ptr failure = std::current_exception();
    co_return WriteFailure{.message = writeFailureText(error), .outcome = writeOutcomeOf(failure), .failure = std::move(failure)};
  }
  co_return std::nullopt;
}

}  // namespace workflow_editor

struct _WorkflowDetail {
  std::int64_t definitionId = 0;
  std::string query = {};  // the editor's search, trimmed
  bool onPage = false;     // on its own page: "Open inbox" closes the page first
};

class _WorkflowDetailState final : public ui::ConsumerStatefulViewOf<_WorkflowDetail> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // Saves one flag of the definition; the switch shows the loaded value, with a progress circle while it
  // saves.
  async::Task<void> _toggle(WorkflowDefinition definition, std::string key, bool value);
  // Opens the step editor and sends what it closes with.
  async::Task<void> _edit(WorkflowDefinition definition);

 private:
  std::set<std::string> saving_;
};

// The definition on a page of its own with the definition's name as its title; closed by its back button
// or Escape.
struct _WorkflowDetailPage {
  std::int64_t definitionId = 0;
  std::string title = {};
  std::string query = {};
  ui::Node build(ui::BuildContext& context) const;
};
