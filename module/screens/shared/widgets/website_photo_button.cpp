/*
 * Lets the user pick a picture file, prepares it and hands its bytes to the owner's upload
 * callback. The button opens the file dialog, and busy_ swaps it for a spinner from the choice of
 * a file until the upload ends. Each await may outlast the view, so the lifetime token is checked
 * before the view is touched again.
 */
#include "screens/shared/widgets/website_photo_button.hpp"


#include "core/utils/text.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/native/image_picker.hpp"
#include "ui/focus.hpp"
#include "ui/images.hpp"
#include "ui/overlay.hpp"

ui::Node WebsitePhotoButton::build(ui::BuildContext& context) {
  if (busy_) {
    return ui::SizedBox{.width = 40, .height = 40,
                        .child = ui::Center{.child = ui::CircularProgress{.size = 18, .strokeWidth = 2}}};
  }
  const auto& url = props().photoUrl;
  // A url of nothing but spaces counts as no photo and shows the add button.
  const bool hasPhoto = url && !trimView(*url).empty();
  if (!hasPhoto) {
    return ui::IconButton{.icon = "add_a_photo",
                          .onPressed = [this] { async::spawn(pick(), "website photo"); },
                          .tooltip = "Add a photo for your website"};
  }
  const ui::Theme& theme = context.theme();
  return ui::Tappable{
      .onTap = [this] { async::spawn(pick(), "website photo"); },
      .label = "Change the photo",
      .tooltip = "Change the photo",
      .hoverColor = theme.colors.primary.withOpacity(0.08),
      .radius = ui::BorderRadius::all(6),
      .child = ui::Box{.padding = ui::EdgeInsets::all(4),
                       .child = ui::NetworkImage{.url = *url, .width = 32, .height = 32, .fit = ui::ImageFit::cover,
                                                 .radius = 6,
                                                 .errorFace = ui::Icon{.name = "photo", .size = 20,
                                                                       .color = theme.colors.onSurfaceVariant}}}};
}

async::Task<void> WebsitePhotoButton::pick() {
  if (busy_) co_return;
  // Taken before the first await, while the view is certain to exist.
  const auto alive = lifetime();
  ImagePickOptions options{.maxWidth = 1600, .quality = 85};
  OpenFileOptions dialog = ImagePicker::dialogOptions(options);
  const std::optional<std::string> file = co_await FileDialogs::openFile(std::move(dialog));
  // Cancelling the dialog ends here without a message, and busy_ has not been set yet.
  if (!file || !alive) co_return;

  setState([&] { busy_ = true; });
  std::string failure;
  // Copied before awaiting: the view (and its props) may be gone by the time the picture is ready.
  const auto onPicked = props().onPicked;
  try {
    std::vector<std::string> files{*file};
    std::vector<PickedImage> pictures = co_await ImagePicker::prepare(std::move(files), std::move(options));
    if (!alive) co_return;
    // One path went in, so the first picture is the one chosen.
    PickedImage& picture = pictures.front();
    std::vector<std::uint8_t> bytes(picture.bytes.begin(), picture.bytes.end());
    // Awaited, so the spinner covers the upload too and an exception from it lands in the catch
    // below.
    if (onPicked) co_await onPicked(std::move(bytes), std::move(picture.name));
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive) co_return;
  // Reached after success and failure alike, which brings the button back for another try.
  setState([&] { busy_ = false; });
  if (failure.empty()) {
    ui::showSnackBar(context(), {.message = "Photo saved", .kind = ui::SnackBarKind::success});
  } else {
    ui::showSnackBar(context(), {.message = withoutExceptionPrefix(failure), .kind = ui::SnackBarKind::error});
  }
}
