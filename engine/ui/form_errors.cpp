/*
 * Takes the user to a shown error by scrolling to it and moving the keyboard focus there. An
 * `ErrorMarkElement` lays out its child and reports its node's `showing` flag; `revealFirstError`
 * walks the tree for the first one that reports true and hands it to `revealError`, which scrolls
 * and focuses. `ActionErrorView` wraps its message in such a mark and reveals itself when the
 * message changes. Both wait in `afterLayout`, because scrolling needs the positions of the new
 * frame, and then schedule a layout so that there is one to wait for.
 */
#include "ui/form_errors.hpp"

#include "ui/controls.hpp"
#include "ui/engine.hpp"
#include "ui/focus.hpp"
#include "ui/layout.hpp"
#include "ui/scroll.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui {

std::unique_ptr<Element> createElement(const ErrorMark&) { return makeElement<ErrorMarkElement>(); }

bool ErrorMarkElement::showing() const { return node_.as<ErrorMark>().showing; }

void ErrorMarkElement::mount() { setSingleChild(node_.as<ErrorMark>().child); }

void ErrorMarkElement::didUpdate(const Node&) { setSingleChild(node_.as<ErrorMark>().child); }

namespace {

class ActionErrorView final : public StatefulViewOf<ActionError> {
 public:
  Node build(BuildContext& context) override {
    const ActionError& p = props();
    // An empty string counts as no message, here and in `revealWhenShown`, so it neither takes up
    // a row nor moves the focus.
    if (!p.message || p.message->empty()) return SizedBox{};
    const Theme& theme = context.theme();
    const Color color = theme.input.error.color.value_or(theme.colors.error);
    // The `Focus` around the row is what `revealError` finds to focus, since the icon and the text
    // are no controls.
    return ErrorMark{.showing = true,
                     .child = Focus{.skipTraversal = true,
                                    .debugLabel = *p.message,
                                    .ring = BorderRadius::all(6),
                                    .child = Row{.gap = 8,
                                                 .crossAxisAlignment = CrossAxisAlignment::start,
                                                 .children = {Icon{.name = "error_outline", .size = 18, .color = color},
                                                              Expanded{.child = Text{.text = *p.message,
                                                                                     .style = {.size = 13, .weight = 600, .color = color},
                                                                                     .maxLines = p.maxLines}}}}}};
  }

 protected:
  void initState() override { revealWhenShown(); }
  void didUpdateProps(const ActionError& old) override {
    // Setting the same text again moves nothing; it is revealed once more only after a build
    // without it.
    if (old.message != props().message) revealWhenShown();
  }

 private:
  // A new message is brought into view with the focus once it is laid out, with the row it shares with its
  // button.
  void revealWhenShown() {
    if (!props().message || props().message->empty()) return;
    Element& self = context().element();
    self.engine().afterLayout(self, [&self] {
      for (Element* up = self.parent(); up; up = up->parent()) {
        if (!up->node().tryAs<Row>()) continue;
        ensureVisible(*up);
        break;
      }
      revealError(self);
    });
    self.engine().scheduleLayout();
  }
};

}  // namespace

Node ActionError::build(BuildContext&) const { return view<ActionErrorView>(*this); }

bool revealError(Element& target) {
  if (!target.mounted()) return false;
  ensureVisible(target);
  FocusNode* first = nullptr;
  visitTree(target, [&](Element& e) {
    // The walk goes on after a match, so this keeps the first node found from being replaced by a
    // later one.
    if (first) return;
    auto* focus = dynamic_cast<FocusElement*>(&e);
    if (!focus || !focus->focusNodeOrNull()) return;
    FocusNode& node = focus->focusNode();
    if (node.isScope() || !node.canRequestFocus || FocusManager::excluded(e)) return;
    first = &node;
  });
  // The scroll has already happened by now: false says only that nothing took the focus.
  if (!first) return false;
  first->requestFocus();
  return true;
}

void revealFirstError(BuildContext& context) {
  Element& from = context.element();
  Engine& engine = from.engine();
  engine.afterLayout(from, [&from] {
    Element* found = nullptr;
    visitTree(from, [&](Element& e) {
      if (found) return;
      if (auto* mark = dynamic_cast<ErrorMarkElement*>(&e); mark && mark->showing()) found = mark;
    });
    if (found) revealError(*found);
  });
  engine.scheduleLayout();
}

}  // namespace ui
