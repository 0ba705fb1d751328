#pragma once
// Any stored media path shown as a picture: a file the program picked or saved from the disk, anything
// else from the server through the image cache. Never fails visibly: `fallback` stands in for nothing to
// show and for a picture that cannot be loaded; `placeholder` shows while a file is read and decoded on the
// image worker or the server's picture downloads.

#include <optional>
#include <string>

#include "ui/images.hpp"
#include "ui/ui.hpp"

struct AppNetworkImage {
  ui::Key key = {};
  std::optional<std::string> path = {};
  ui::ImageFit fit = ui::ImageFit::cover;
  std::optional<double> width = {};
  std::optional<double> height = {};
  ui::Node placeholder = {};  // none: a light grey box with a small spinner
  ui::Node fallback = {};

  ui::Node build(ui::BuildContext& context) const;
};

// The grey box with a broken-image icon that image tiles show for what cannot be shown.
struct BrokenImagePlaceholder {
  ui::Key key = {};
  double width = 100;
  double height = 100;

  ui::Node build(ui::BuildContext& context) const;
};

// Whether a picture file can be read from the disk.
bool readableImageFile(const std::string& path);
