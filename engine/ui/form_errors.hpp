#pragma once
// Where a form shows what stops it: a field with its error, or a message beside the button that failed.
// After a failed submit the first of them shown comes into view and takes the keyboard focus, so a press
// that found a problem never looks like a press that did nothing.
//
//   setState([&] { nameError_ = "Enter a name."; });
//   ui::revealFirstError(context());  // after this frame: scrolled to the name field, focus in it
//
//   Row{.children = {Expanded{.child = ui::ActionError{.key = "save-error", .message = failure_}},
//                    Button{.label = "Save", ...}}}
//
// Text fields and the picker fields mark themselves while they show an error; `ErrorMark` marks any other
// field that shows one of its own.

#include <optional>
#include <string>

#include "ui/element.hpp"

namespace ui {

// Marks a field (its whole box, the error line included) as showing an error while `showing`.
struct ErrorMark {
  Key key = {};
  bool showing = false;
  Node child = {};
};

// The message of a failed action, beside or above the button that failed: an error icon and the text, in
// the error colour; nothing while there is no message. Each new message is brought into view and takes
// the focus (Tab passes it by), so the screen need not reveal it.
struct ActionError {
  Key key = {};
  std::optional<std::string> message = {};
  int maxLines = 4;
  Node build(BuildContext& context) const;
};

std::unique_ptr<Element> createElement(const ErrorMark&);

class ErrorMarkElement final : public Element {
 public:
  bool showing() const;

 protected:
  void mount() override;
  void didUpdate(const Node& old) override;
  Size performLayout(const Constraints& c) override { return layoutSingleChild(c); }
};

// At the end of the next frame's layout: the first error mark showing below `context` (in the order of the
// tree, which is the reading order of a form) is scrolled into view and the first control in it that takes
// the focus gets it. Nothing happens when none shows.
void revealFirstError(BuildContext& context);
// The same for one element at once: scrolls it into view and focuses the first control in it; false when
// it holds none.
bool revealError(Element& target);

}  // namespace ui
