#include "core/widgets/app_logo.hpp"

#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The assets folder beside the running program (bin/data).
fs::path assetsFolder() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return program.parent_path() / "data";
}

bool readableFile(const fs::path& path) {
  std::error_code error;
  return !path.empty() && fs::is_regular_file(path, error) && fs::file_size(path, error) > 0 && !error;
}

}  // namespace

std::string AppLogo::imageFile(bool dark) {
  const fs::path images = assetsFolder() / "images";
  if (dark && readableFile(images / "logo_dark.png")) return (images / "logo_dark.png").string();
  if (readableFile(images / "logo.png")) return (images / "logo.png").string();
  return {};
}

ui::Node AppLogo::build(ui::BuildContext& context) const {
  const std::string file = imageFile(forceDarkVariant || context.theme().isDark());
  ui::Node image = file.empty()
                       ? ui::Node(LogoFallback{.width = width, .height = height, .borderRadius = borderRadius})
                       : ui::Node(ui::Image{.file = file, .width = width, .height = height,
                                            .fit = ui::ImageFit::contain, .semanticLabel = "Tavrin"});
  return ui::Box{.padding = padding,
                 .child = ui::Align{.alignment = alignment,
                                    .widthFactor = 1.0,
                                    .heightFactor = 1.0,
                                    .child = ui::SizedBox{.width = width, .height = height,
                                                          .child = ui::Center{.child = image}}}};
}

ui::Node LogoFallback::build(ui::BuildContext&) const {
  const ui::Color white = ui::Color::argb(0xFFFFFFFF);
  return ui::Box{
      .width = width,
      .height = height,
      .alignment = ui::alignment::center,
      .radius = ui::BorderRadius::all(borderRadius),
      .gradient = {.colors = {ui::Color::argb(0xFF2564EB), ui::Color::argb(0xFF7C3AED)},
                   .begin = {0, 0.5},
                   .end = {1, 0.5}},
      .clip = true,
      .child = ui::Box{
          .padding = ui::EdgeInsets::symmetric(0.2 * height, 0),
          .child = ui::Row{
              .gap = 0.14 * height,
              .mainAxisAlignment = ui::MainAxisAlignment::center,
              .mainAxisSize = ui::MainAxisSize::min,
              .children = {
                  ui::Icon{.name = "store", .size = 0.58 * height, .color = white},
                  ui::Text{.text = "Tavrin",
                           .style = {.size = 0.45 * height, .weight = 700, .color = white},
                           .maxLines = 1,
                           .softWrap = false},
              }}}};
}
