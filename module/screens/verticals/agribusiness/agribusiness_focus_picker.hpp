#pragma once
// The first page of a business that keeps no farm records yet: "What does your business do?", eleven
// lines of farm business to tick, and "Continue", which switches the ticked agribusiness submodules on,
// one after the other in the order they were ticked. Only users who may change the business's settings
// may choose; the others read who must.

#include <string>
#include <vector>

#include "async/task.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

struct AgriFocusOption {
  std::string title;
  std::string subtitle;
  std::string icon;
  std::string key;
};

class AgriFocusPicker final : public ui::ConsumerStatefulView {
 public:
  // The eleven options, in the order shown.
  static const std::vector<AgriFocusOption>& options();

  ui::Node build(ui::BuildContext& context) override;

  const std::vector<std::string>& chosen() const { return chosen_; }
  bool saving() const { return saving_; }

 private:
  void toggle(const std::string& key);
  async::Task<void> _save();

  std::vector<std::string> chosen_;
  bool saving_ = false;
};
