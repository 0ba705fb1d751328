#pragma once
// Where a scrolled list asks for its next page: once it is shown and scrolled to within a distance of its
// end.
//
//   ui::ScrollController scroll_;
//   NextPageOnScroll nextPage_{scroll_, [this] { loadNextPage(); }};  // declared after the controller

#include <functional>
#include <utility>

#include "core/widgets/controller_listener.hpp"
#include "ui/scroll.hpp"

inline constexpr double kNextPageDistance = 200;

inline bool nearListEnd(const ui::ScrollController& scroll, double distance = kNextPageDistance) {
  return scroll.attached() && scroll.offset() >= scroll.maxExtent() - distance;
}

// Calls `nextPage` on each move of `scroll` that leaves it near its end. The listener lives as long as this
// object, which the view holds beside its controller.
class NextPageOnScroll {
 public:
  NextPageOnScroll(ui::ScrollController& scroll, std::function<void()> nextPage, double distance = kNextPageDistance)
      : listener_(scroll, [&scroll, nextPage = std::move(nextPage), distance] {
          if (nearListEnd(scroll, distance)) nextPage();
        }) {}

 private:
  ControllerListener<ui::ScrollController> listener_;
};
