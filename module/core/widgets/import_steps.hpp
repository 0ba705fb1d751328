#pragma once
// The building blocks of the spreadsheet import screens: the upload step with its template button and
// column chips, the preview's header, the progress step, the list of row problems, the framing panel and
// the chip of a column name. They show what they are given and report taps; they hold no state.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/ui.hpp"

namespace import_colors {
inline constexpr ui::Color kAccent = ui::Color::rgb(0x2564EB);
inline constexpr ui::Color kProblem = ui::Color::rgb(0xEF4444);
}  // namespace import_colors

struct ImportFieldChip {
  std::string name{};
  bool required = false;
  ui::Node build(ui::BuildContext& context) const;
};

struct ImportUploadStep {
  std::string title{};
  std::string description{};
  std::vector<std::string> requiredColumns{};
  std::vector<std::string> optionalColumns{};
  std::function<void()> onPickFile{};
  std::function<void()> onDownloadTemplate{};
  bool savingTemplate = false;
  bool reading = false;
  ui::Node build(ui::BuildContext& context) const;
};

struct ImportPreviewHeader {
  std::string title{};
  std::string subtitle{};
  std::string buttonLabel{};
  std::function<void()> onImport{};  // none: the button is disabled
  std::function<void()> onBack{};
  ui::Node build(ui::BuildContext& context) const;
};

struct ImportProgressStep {
  std::string message{};
  int total = 0;  // 0: a bar without a value
  int processed = 0;
  ui::Node build(ui::BuildContext& context) const;
};

struct ImportPanel {
  ui::Node child{};
  std::optional<ui::Color> borderColor{};  // none: the theme's divider shade
  ui::Node build(ui::BuildContext& context) const;
};

// The first 20 problems, then "+ n more".
struct ImportIssues {
  std::vector<std::string> problems{};
  std::string title{};
  ui::Node build(ui::BuildContext& context) const;
};

// A tinted box with an icon and a sentence: a warning, a hint, a done state.
struct ImportNotice {
  ui::Key key{};
  std::string icon{};
  std::string text{};
  ui::Color color{};
  ui::Node build(ui::BuildContext& context) const;
};

// A header of the uploaded file and the field it was matched to: red for a required field, green for
// another, grey with a question mark when it matched none.
struct ImportMappingChip {
  std::string header{};
  std::optional<std::string> fieldLabel{};
  bool required = false;
  ui::Node build(ui::BuildContext& context) const;
};

// "Preview (first n rows)" over a horizontally scrolling table of the headers and the first `limit` rows
// (a missing cell is empty, a long one cut), then "... and n more rows"; nothing without rows. A screen
// that writes its own heading and count leaves out `heading` and `moreNote`.
struct ImportPreviewTable {
  std::vector<std::string> headers{};
  std::shared_ptr<const std::vector<std::vector<std::string>>> rows{};
  std::size_t limit = 5;
  bool heading = true;
  bool moreNote = true;
  ui::Node build(ui::BuildContext& context) const;
};
