/*
 * Shows an add area, a primary tile and a gallery of uploaded and pending pictures, and reports
 * changes to the owner through the props' callbacks. Picking runs as a chain of tasks:
 * `chooseSource` asks for the source, `pickFromGallery` applies the limit, and `addFiles` puts the
 * files in `pending_` and waits for the owner's upload. The uploaded addresses belong to the owner
 * and are not altered here; `pending_` is the widget's own state. It is changed inside `setState`,
 * so the tiles are rebuilt to match.
 */
#include "screens/shared/widgets/image_picker_widget.hpp"

#include <fmt/format.h>

#include "core/utils/screen_text.hpp"
#include "core/widgets/tones.hpp"
#include "screens/shared/widgets/app_network_image.hpp"
#include "data/services/media_url.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "ui/focus.hpp"
#include "ui/overlay.hpp"

using namespace std::chrono_literals;

namespace {

constexpr double kTile = 100;
using tones::kDeepBlue;

// The extensions and MIME types describe the same formats and must be changed together; `jpg` and
// `jpeg` share `image/jpeg`, hence five extensions and four types.
OpenFileOptions imageFileOptions(std::string title) {
  return {.title = std::move(title),
          .typeGroups = {{.label = "Images",
                          .extensions = {"jpg", "jpeg", "png", "webp", "gif"},
                          .mimeTypes = {"image/jpeg", "image/png", "image/webp", "image/gif"}}}};
}

}  // namespace

// With 3 gallery addresses, 2 pending files and a primary image this gives 3 + 2 + 1 = 6. The
// limit checks and the counter in the add area both use it, so they agree.
int ImagePickerWidget::imagesInUse() const {
  const auto& p = props();
  return static_cast<int>(p.imageUrls.size() + pending_.size()) + (p.primaryImageUrl ? 1 : 0);
}

ui::Node ImagePickerWidget::build(ui::BuildContext& context) {
  const auto& p = props();
  const ui::Theme& theme = context.theme();
  ui::Nodes sections{addArea(context)};
  if (imagesInUse() == 0) return ui::Column{.gap = 16, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = std::move(sections)};

  const ui::TextStyle heading = theme.text.titleMedium.merge({.weight = 600});
  sections.push_back(ui::Text{.text = "Product Images", .style = heading});
  // Pending files alone also open this section: with no primary address the tile shows the grey
  // picture from `addressPicture`.
  if (p.primaryImageUrl || !pending_.empty()) {
    // Copied, because the tile's callback is pressed after this build has returned; the callback
    // looks up `props()` at the press and so reaches the owner's current handler.
    const auto primary = p.primaryImageUrl;
    sections.push_back(ui::Text{.text = "Primary Image", .style = {.weight = 600}});
    sections.push_back(ui::Align{
        .alignment = ui::alignment::centerLeft,
        .child = tile(context, addressPicture(primary),
                      [this, primary] {
                        if (primary && props().onImageRemoved) props().onImageRemoved(*primary);
                      },
                      {}, true)});
  }
  if (!p.imageUrls.empty() || !pending_.empty()) {
    ui::Nodes tiles;
    for (const std::string& address : p.imageUrls) {
      tiles.push_back(tile(
          context, addressPicture(address),
          [this, address] {
            if (props().onImageRemoved) props().onImageRemoved(address);
          },
          [this, address] {
            if (props().onPrimaryImageChanged) props().onPrimaryImageChanged(address);
          },
          false));
    }
    // Each callback holds the position of its file in the list as built, so the tiles must be
    // rebuilt whenever `pending_` changes. No star is offered, since a pending file has no
    // uploaded address to pass to `onPrimaryImageChanged`.
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      const std::string& file = pending_[i];
      // Looks at the disk on each build, so a file deleted after it was picked turns into the
      // broken-image tile at the next rebuild.
      ui::Node picture = readableImageFile(file)
                             ? ui::Node(ui::Image{.file = file, .width = kTile, .height = kTile, .fit = ui::ImageFit::cover})
                             : ui::Node(BrokenImagePlaceholder{});
      tiles.push_back(tile(context, picture, [this, i] { removePending(i); }, {}, false));
    }
    sections.push_back(ui::Text{.text = "Gallery Images", .style = {.weight = 600}});
    sections.push_back(ui::Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(tiles)});
  }
  return ui::Column{.gap = 12, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = std::move(sections)};
}

// Stays tappable when the limit is reached; the refusal comes later, from the method for the
// chosen source.
ui::Node ImagePickerWidget::addArea(ui::BuildContext& context) {
  const ui::Theme& theme = context.theme();
  const ui::Color border = props().isDark ? ui::Color::argb(0xFF475569) : ui::Color::argb(0xFFCBD5E1);
  return ui::Tappable{
      .key = "image-picker-add",
      .onTap = [this] { async::spawn(chooseSource(), "image source"); },
      .label = "Add Product Images",
      .hoverColor = theme.colors.primary.withOpacity(0.05),
      .radius = ui::BorderRadius::all(12),
      .child = ui::Box{.padding = ui::EdgeInsets::all(20),
                       .width = ui::infinity,
                       .border = {.color = border, .width = 1.5},
                       .radius = ui::BorderRadius::all(12),
                       .child = ui::Column{.gap = 6,
                                           .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                           .mainAxisSize = ui::MainAxisSize::min,
                                           .children = {
                                               ui::Icon{.name = "add_photo_alternate", .size = 36, .color = theme.colors.primary},
                                               ui::Text{.text = "Add Product Images", .style = {.weight = 600}},
                                               ui::Text{.text = fmt::format("{}/{} images used", imagesInUse(), props().maxImages),
                                                        .style = {.size = 12, .color = theme.colors.onSurfaceVariant}},
                                           }}}};
}

ui::Node ImagePickerWidget::addressPicture(const std::optional<std::string>& address) const {
  if (!address) {
    return ui::Box{.width = kTile, .height = kTile, .alignment = ui::alignment::center,
                   .color = ui::Color::argb(0xFFE5E7EB),
                   .child = ui::Icon{.name = "image", .size = 32, .color = ui::Color::argb(0xFF9CA3AF)}};
  }
  // The fallback keeps its default 100 by 100, which equals `kTile`; changing one means changing
  // the other.
  return AppNetworkImage{.path = address, .fit = ui::ImageFit::cover, .width = kTile, .height = kTile,
                         .fallback = BrokenImagePlaceholder{}};
}

// The layers are stacked in order, so the controls lie over the picture. An empty `onStar` leaves
// the star out, while the remove control is drawn on each tile. The star sits top left and the
// primary badge bottom left, clear of each other.
ui::Node ImagePickerWidget::tile(ui::BuildContext& context, ui::Node picture, std::function<void()> onRemove,
                                 std::function<void()> onStar, bool primary) {
  const ui::Color white = ui::Color::argb(0xFFFFFFFF);
  const auto control = [&](const char* icon, const char* tooltip, std::function<void()> onPressed, ui::Color background) {
    return ui::IconButton{.icon = icon, .onPressed = std::move(onPressed), .tooltip = tooltip, .size = 24,
                          .iconSize = 14, .color = white, .background = background, .radius = 12};
  };
  ui::Nodes layers{ui::Box{.width = kTile, .height = kTile,
                           .border = {.color = primary ? kDeepBlue : context.theme().dividerColor, .width = primary ? 3.0 : 1.0},
                           .radius = ui::BorderRadius::all(10), .clip = true, .child = picture},
                   ui::Positioned{.top = 4, .right = 4,
                                  .child = control("close", "Remove", std::move(onRemove), ui::Color::argb(0xCCDC2626))}};
  if (onStar) {
    layers.push_back(ui::Positioned{.left = 4, .top = 4,
                                    .child = control("star_border", "Make primary", std::move(onStar), ui::Color::argb(0x99000000))});
  }
  if (primary) {
    layers.push_back(ui::Positioned{
        .left = 4, .bottom = 4,
        .child = ui::Box{.padding = ui::EdgeInsets::symmetric(6, 2), .color = kDeepBlue, .radius = ui::BorderRadius::all(6),
                         .child = ui::Text{.text = "Primary", .style = {.size = 10, .weight = 700, .color = white}}}});
  }
  return ui::SizedBox{.width = kTile, .height = kTile, .child = ui::Stack{.children = std::move(layers)}};
}

// The sheet closes with the value of the chosen entry; dismissing it gives no choice and ends the
// task. Any value other than `gallery` goes to the camera branch, so a third source needs its own
// test here.
async::Task<void> ImagePickerWidget::chooseSource() {
  const auto alive = lifetime();
  ui::SheetOptions options{};
  auto sheet = [](ui::BuildContext&) -> ui::Node {
    return ui::Builder{.builder = [](ui::BuildContext& sheet) -> ui::Node {
      const auto entry = [&sheet](const char* icon, const char* label, const char* value) {
        return ui::Button{.label = label, .icon = icon, .variant = ui::ButtonVariant::text,
                          .onPressed = [&sheet, value] { ui::closePopup(sheet, std::string(value)); }, .expand = true};
      };
      return ui::Box{.padding = ui::EdgeInsets::all(16),
                     .child = ui::Column{.gap = 4, .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                         .mainAxisSize = ui::MainAxisSize::min,
                                         .children = {entry("photo_library", "Choose from Gallery", "gallery"),
                                                      entry("photo_camera", "Take a Photo", "camera")}}};
    }};
  };
  const auto choice = co_await ui::showBottomSheet<std::string>(context(), options, sheet);
  if (!choice || !alive) co_return;
  if (*choice == "gallery") {
    co_await pickFromGallery();
  } else {
    pickFromCamera();
  }
}

async::Task<void> ImagePickerWidget::pickFromGallery() {
  const auto alive = lifetime();
  // With a limit of 10 and 6 in use, 4 may be added: picking 7 files keeps the first 4 and says
  // so, picking 4 keeps them all without a message. At 0 or below the dialog is not opened.
  const int remaining = props().maxImages - imagesInUse();
  if (remaining <= 0) {
    snack("Maximum " + countText(props().maxImages, "image") + " allowed");
    co_return;
  }
  std::vector<std::string> files = co_await FileDialogs::openFiles(imageFileOptions("Choose from Gallery"));
  if (files.empty() || !alive) co_return;
  if (static_cast<int>(files.size()) > remaining) {
    files.resize(static_cast<std::size_t>(remaining));
    snack("Only " + countText(remaining, "more image") + " can be added");
  }
  co_await addFiles(std::move(files));
}

void ImagePickerWidget::pickFromCamera() {
  // The desktop has no camera capture: nothing is added, and only the limit is reported.
  if (imagesInUse() >= props().maxImages) snack("Maximum " + countText(props().maxImages, "image") + " allowed");
}

// Files kept from a failed upload go out again with the next pick: 2 left over and 1 new make a
// call with 3. The list is emptied once the owner's task ends without an exception, if the widget
// still exists.
async::Task<void> ImagePickerWidget::addFiles(std::vector<std::string> files) {
  if (files.empty()) co_return;
  const auto alive = lifetime();
  for (const std::string& file : files) MediaUrl::rememberLocalFile(file);
  setState([&] { pending_.insert(pending_.end(), files.begin(), files.end()); });
  const auto onNewImages = props().onNewImages;  // the props may change while the upload runs
  if (!onNewImages) co_return;
  try {
    // The callback takes the list by value, so the owner works on its own copy. The local
    // `onNewImages` stays in this coroutine's frame until the upload ends, which keeps a lambda's
    // captures alive meanwhile.
    co_await onNewImages(pending_);
  } catch (...) {
    co_return;  // the owner shows its upload failure; the files stay pending
  }
  if (alive) setState([&] { pending_.clear(); });
}

// An index past the end is ignored. After a removal the owner is handed what is left, which may be
// an empty list.
void ImagePickerWidget::removePending(std::size_t index) {
  if (index >= pending_.size()) return;
  setState([&] { pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index)); });
  if (props().onNewImages) async::spawn(props().onNewImages(pending_), "pending images");
}

void ImagePickerWidget::snack(const std::string& message) {
  ui::showSnackBar(context(), {.message = message, .duration = 2s});
}
