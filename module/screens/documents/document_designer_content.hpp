#pragma once
// The body of the document designer: one of the business's document templates at a time, its settings
// changed with grouped controls, a preview the server renders from the unsaved settings (asked for
// 700 ms after the last edit), and the actions to save the design or go back to the standard one.
// From 980 wide the controls and the preview stand side by side; narrower, a toggle switches them.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "async/loop.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/documents/document_template_info.hpp"
#include "ui/consumer_view.hpp"
#include "screens/documents/document_designer_controls.hpp"
#include "ui/controls.hpp"

// The delay between the last edit and the preview it asks for.
inline constexpr auto kDesignPreviewDelay = std::chrono::milliseconds(700);

// The texts edited in fields, each with a controller kept for the life of the designer.
inline constexpr std::string_view kDesignTextKeys[] = {"title",         "header_note",          "footer_note",
                                                       "terms",         "payment_instructions", "signature_left",
                                                       "signature_right", "watermark"};

// Whether the type is one of the till receipt's template types (the till reads the first of them).
bool isReceiptDesignerType(std::string_view docType);

class DocumentDesignerContent final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext& context) override;

  // The settings being edited differ from the ones last loaded or saved.
  bool dirty() const { return settings_.dump() != saved_; }
  async::Task<void> save();
  void load(const DocumentTemplateInfo& info);
  void refreshPreview(bool immediately = false);

 private:
  struct Preview {
    int request = 0;
    bool running = true;
    std::shared_ptr<const std::string> pdf;
    std::string failure;
  };

  // Side by side from 980 wide, else the Design/Preview toggle.
  ui::Node layout(const std::vector<DocumentTemplateInfo>& templates, double width);
  ui::Node previewPane();
  ui::Node controls(const std::vector<DocumentTemplateInfo>& templates);
  ui::Node actionBar(const DocumentTemplateInfo* current);

  // Every change of a control goes through `set`.
  void set(const std::string& key, nlohmann::json value);
  DesignControls designControls();

  void switchType(const std::string& type, const std::vector<DocumentTemplateInfo>& templates);
  async::Task<void> switchTypeAsync(std::string type, std::vector<DocumentTemplateInfo> templates);
  async::Task<void> reset();
  void chooseFirstTemplate(const std::vector<DocumentTemplateInfo>& templates);
  ui::TextController& controller(std::string_view key);
  std::optional<std::string> text(const std::string& key) const;

  std::string docType_ = "invoice";
  nlohmann::json settings_ = nlohmann::json::object();
  std::string saved_;
  std::map<std::string, std::unique_ptr<ui::TextController>, std::less<>> controllers_;
  DesignColourEntry customColour_;
  async::ScopedTimer previewTimer_;
  std::optional<Preview> preview_;
  int previewRequests_ = 0;
  bool saving_ = false;
  // The key of the design being saved, tied to the type and its settings.
  WriteKey saveKey_{"document-design"};
  bool showingPreview_ = false;
  bool initialised_ = false;
};
