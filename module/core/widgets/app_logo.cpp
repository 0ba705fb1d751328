/*
 * Chooses between an image file and a drawn logo and lays the choice out at the requested size.
 * The file paths are found on first use and kept for the rest of the run, and an empty path stands
 * for a missing image throughout. `AppLogo::build` asks `imageFile` for a path and falls back to
 * LogoFallback when it is empty.
 */
#include "core/widgets/app_logo.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

namespace {

struct LogoFiles {
  std::string standard;
  std::string dark;
};

// A non-empty regular file, as a path; empty when there is none.
std::string readableFile(const char* folder, const char* name) {
  gchar* path = g_build_filename(folder, name, nullptr);
  GStatBuf info;
  // The conditional applies to the whole && chain, and `info` is read only after g_stat has
  // succeeded and filled it. The path is copied into the string here, before g_free releases it.
  std::string file = g_stat(path, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 ? path : "";
  g_free(path);
  return file;
}

// The logo images of the assets folder beside the running program (bin/data/images), looked up once: the
// splash builds the logo on every frame of its animation.
const LogoFiles& logoFiles() {
  // A function-local static is initialised once, even when threads race for it. An image added
  // while the program runs is therefore not noticed until the next start.
  static const LogoFiles files = [] {
    LogoFiles found;
    gchar* program = g_file_read_link("/proc/self/exe", nullptr);
    // Without the program's own path both names stay empty, which leads to the drawn logo.
    if (!program) return found;
    gchar* programFolder = g_path_get_dirname(program);
    gchar* images = g_build_filename(programFolder, "data", "images", nullptr);
    found.standard = readableFile(images, "logo.png");
    found.dark = readableFile(images, "logo_dark.png");
    // GLib allocated these three strings, and the paths in `found` are copies, so all can be
    // released here.
    g_free(images);
    g_free(programFolder);
    g_free(program);
    return found;
  }();
  return files;
}

}  // namespace

std::string AppLogo::imageFile(bool dark) {
  const LogoFiles& files = logoFiles();
  // The preference runs one way: a missing dark image gives the standard one, but a missing
  // standard image is not replaced by the dark one on a light theme.
  return dark && !files.dark.empty() ? files.dark : files.standard;
}

ui::Node AppLogo::build(ui::BuildContext& context) const {
  const std::string file = imageFile(forceDarkVariant || context.theme().isDark());
  // Both branches are wrapped in ui::Node because a conditional expression needs one common type.
  ui::Node image = file.empty()
                       ? ui::Node(LogoFallback{.width = width, .height = height, .borderRadius = borderRadius})
                       : ui::Node(ui::Image{.file = file, .width = width, .height = height,
                                            .fit = ui::ImageFit::contain, .semanticLabel = "Tavrin"});
  // The padding belongs to the outer box, while width and height fix the inner one, so padding
  // comes on top of the requested size.
  return ui::Box{.padding = padding,
                 .child = ui::Align{.alignment = alignment,
                                    .widthFactor = 1.0,
                                    .heightFactor = 1.0,
                                    .child = ui::SizedBox{.width = width, .height = height,
                                                          .child = ui::Center{.child = image}}}};
}

ui::Node LogoFallback::build(ui::BuildContext&) const {
  const ui::Color white = ui::Color::argb(0xFFFFFFFF);
  // Inset, gap, icon and lettering are all fractions of the height, so the drawing scales with it.
  // At height 64 they are 12.8, 8.96, 37.12 and 28.8.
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
