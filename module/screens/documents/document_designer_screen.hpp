#pragma once
// The document designer's screen at "/documents/designer": its title above the designer.

#include "ui/view.hpp"

class DocumentDesignerScreen final : public ui::StatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;
};
