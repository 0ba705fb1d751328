/*
 * Chooses how a stored media path is drawn: no usable address gives the fallback at once, a local
 * path a file image, anything else a network image. Both kinds of image get the same loading and
 * failure faces, prepared before the choice. The disk check `readableImageFile` stands apart:
 * `build` does not call it.
 */
#include "screens/shared/widgets/app_network_image.hpp"

#include <filesystem>
#include <system_error>

#include "data/services/media_url.hpp"

// The error-code overloads report a failure without throwing. `file_size` returns the largest
// unsigned value when it fails, which passes `> 0`, so the last `!error` is what rejects it; a
// file of 0 bytes fails on the size itself.
bool readableImageFile(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error) && !error &&
         std::filesystem::file_size(path, error) > 0 && !error;
}

ui::Node AppNetworkImage::build(ui::BuildContext& context) const {
  const std::optional<std::string> display = path ? MediaUrl::toDisplayUrl(*path) : std::nullopt;
  if (!display || display->empty()) return fallback;

  ui::Node loading = placeholder;
  if (!loading) {
    loading = ui::Box{.width = width,
                      .height = height,
                      .alignment = ui::alignment::center,
                      .color = context.theme().colors.surfaceContainerHighest,
                      .child = ui::CircularProgress{.size = 18, .strokeWidth = 2}};
  }
  // Without a fallback an empty box of the requested size stands in, so a failed picture does not
  // collapse the space laid out for it.
  ui::Node failed = fallback ? fallback : ui::Node(ui::SizedBox{.width = width, .height = height});
  // A file on the disk is opened by the image's decoding on the image worker, never here: a missing, empty or
  // unreadable file shows the fallback once the worker answers, the placeholder until then.
  if (MediaUrl::isLocalFilePath(*display)) {
    return ui::Image{.file = MediaUrl::toLocalFilePath(*display).value_or(*display),
                     .width = width,
                     .height = height,
                     .fit = fit,
                     .placeholder = std::move(loading),
                     .errorFace = std::move(failed)};
  }
  return ui::NetworkImage{.url = *display,
                          .width = width,
                          .height = height,
                          .fit = fit,
                          .placeholder = std::move(loading),
                          .errorFace = std::move(failed)};
}

ui::Node BrokenImagePlaceholder::build(ui::BuildContext& context) const {
  const ui::Theme& theme = context.theme();
  return ui::Box{.width = width,
                 .height = height,
                 .alignment = ui::alignment::center,
                 .color = theme.colors.surfaceContainerHighest,
                 .radius = ui::BorderRadius::all(8),
                 .child = ui::Icon{.name = "broken_image", .size = 32, .color = theme.colors.onSurfaceVariant}};
}
