#include "screens/shared/widgets/website_photo_button.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/utils/text.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "ui/images.hpp"
#include "ui/overlay.hpp"

namespace {

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Could not read the photo.");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

ui::Node WebsitePhotoButton::build(ui::BuildContext& context) {
  if (busy_) {
    return ui::SizedBox{.width = 40, .height = 40,
                        .child = ui::Center{.child = ui::CircularProgress{.size = 18, .strokeWidth = 2}}};
  }
  const auto& url = props().photoUrl;
  const bool hasPhoto = url && !trimView(*url).empty();
  if (!hasPhoto) {
    return ui::IconButton{.icon = "add_a_photo",
                          .onPressed = [this] { async::spawn(pick(), "website photo"); },
                          .tooltip = "Add a photo for your website"};
  }
  const ui::Theme& theme = context.theme();
  return ui::GestureDetector{
      .onTap = [this] { async::spawn(pick(), "website photo"); },
      .hoverColor = theme.colors.primary.withOpacity(0.08),
      .overlayRadius = ui::BorderRadius::all(6),
      .tooltip = "Change the photo",
      .child = ui::Box{.padding = ui::EdgeInsets::all(4),
                       .child = ui::NetworkImage{.url = *url, .width = 32, .height = 32, .fit = ui::ImageFit::cover,
                                                 .radius = 6,
                                                 .errorFace = ui::Icon{.name = "photo", .size = 20,
                                                                       .color = theme.colors.onSurfaceVariant}}}};
}

async::Task<void> WebsitePhotoButton::pick() {
  if (busy_) co_return;
  const auto alive = lifetime();
  OpenFileOptions options{.title = "Choose a photo",
                          .typeGroups = {{.label = "Images", .extensions = {"jpg", "jpeg", "png", "webp"},
                                          .mimeTypes = {"image/jpeg", "image/png", "image/webp"}}}};
  const std::optional<std::string> file = co_await FileDialogs::openFile(std::move(options));
  if (!file || !alive) co_return;

  setState([&] { busy_ = true; });
  std::string failure;
  // Copied before awaiting: the view (and its props) may be gone by the time the file is read.
  const auto onPicked = props().onPicked;
  if (!reader_) reader_ = std::make_shared<async::Worker>("photo reader");
  const auto reader = reader_;
  try {
    const std::string path = *file;
    auto read = [path] { return readFile(path); };
    std::vector<std::uint8_t> bytes = co_await reader->run(read);
    if (!alive) co_return;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (onPicked) co_await onPicked(std::move(bytes), name);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (!alive) co_return;
  setState([&] { busy_ = false; });
  if (failure.empty()) {
    ui::showSnackBar(context(), {.message = "Photo saved", .kind = ui::SnackBarKind::success});
  } else {
    ui::showSnackBar(context(), {.message = withoutExceptionPrefix(failure), .kind = ui::SnackBarKind::error});
  }
}
