#pragma once
// A hold on the window's message area, the outermost snack bar host above a context: it stays usable
// after the element it was taken from is gone (a flow that outlives its page still reports), and shows
// nothing once that host itself is gone.

#include <memory>

#include "ui/element.hpp"
#include "ui/overlay.hpp"

namespace ui {

struct SnackBarChannel;

class SnackBarMessenger {
 public:
  void show(SnackBar bar) const;
  void hide() const;

 private:
  friend SnackBarMessenger windowSnackBars(BuildContext& context);
  std::shared_ptr<SnackBarChannel> channel_;
};

SnackBarMessenger windowSnackBars(BuildContext& context);

}  // namespace ui
