// Branding (tab 1): the logo, banner and favicon, the three brand colours with their picker dialog, the two
// fonts, all saved together to the branding record; and the sidebar style of this device, applied and
// stored at once.

#include "screens/settings/settings_branding.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "core/utils/text.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/media_url.hpp"
#include "net/multipart.hpp"
#include "providers/tenant_config_provider.hpp"
#include "providers/theme_provider.hpp"
#include "screens/settings/settings_screen.hpp"
#include "screens/shared/widgets/app_network_image.hpp"
#include "screens/shared/dialog_text_field.hpp"
#include "ui/animation.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

using json = nlohmann::json;

namespace {

using namespace ui;

// Stands in for text that does not parse as a colour. It is an ordinary colour, so a caller cannot
// tell it from a real choice; where that matters, call _isValidHexColor first.
constexpr Color kInvalidBrandColor = Color::rgb(0xCBD5E1);

}  // namespace

// ---- rules ----

const std::array<BrandImageKind, 3>& brandImageKinds() {
  // Rows must stay in the numeric order of the _BrandImage enumerators, because brandImageKindOf
  // indexes this table by the enumerator's value. The short lower-case name serves twice: as the
  // form field name in the upload and as part of the widget keys, so changing it changes the
  // request as well.
  static const std::array<BrandImageKind, 3> kinds{{
      {_BrandImage::logo, "logo", "Logo", "storefront", ImagePickOptions{.title = "Choose logo"}, 1.7},
      {_BrandImage::banner, "banner", "Banner", "panorama",
       ImagePickOptions{.maxWidth = 1920, .maxHeight = 720, .quality = 88, .title = "Choose banner"}, 3.2},
      {_BrandImage::favicon, "favicon", "Website favicon", "tab",
       ImagePickOptions{.maxWidth = 256, .maxHeight = 256, .quality = 88, .title = "Choose favicon"}, 3.2},
  }};
  return kinds;
}

// The cast is a plain array index with no range check, so a new enumerator needs its own row in
// the table and a larger array size.
const BrandImageKind& brandImageKindOf(_BrandImage member) { return brandImageKinds()[static_cast<std::size_t>(member)]; }

// Prefers the URL field over the plain one and treats a blank string like a missing one. With
// logoUrl "  " and logo "a.png" the result is "a.png"; with both blank it is nullopt, and the
// picker shows its placeholder.
std::optional<std::string> brandImageCurrent(const TenantBranding& branding, _BrandImage member) {
  const auto pick = [](const std::optional<std::string>& url, const std::optional<std::string>& plain) -> std::optional<std::string> {
    if (url && !trimView(*url).empty()) return url;
    if (plain && !trimView(*plain).empty()) return plain;
    return std::nullopt;
  };
  switch (member) {
    case _BrandImage::logo: return pick(branding.logoUrl, branding.logo);
    case _BrandImage::banner: return pick(branding.bannerUrl, branding.banner);
    case _BrandImage::favicon: return pick(branding.faviconUrl, branding.favicon);
  }
  // Reached only when the value matches none of the cases above.
  return std::nullopt;
}

// Accepts 6 or 8 hex digits after trimming, with at most one leading '#'. " #2563eb " passes;
// "#fff" fails on length, and "##2563EB" fails because the second '#' is left among the digits.
bool _isValidHexColor(std::string_view text) {
  std::string_view digits = trimView(text);
  if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  if (digits.size() != 6 && digits.size() != 8) return false;
  // The cast to unsigned char is required: passing a negative char to std::isxdigit is undefined
  // behaviour, and non-ASCII text can produce one.
  return std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// Reads 8 digits as alpha first, then red, green and blue; 6 digits get an opaque "FF" in front. "
// #2563eb " becomes "2563EB", then "FF2563EB". Invalid text gives kInvalidBrandColor instead of an
// exception.
Color _parseColor(std::string_view text) {
  if (!_isValidHexColor(text)) return kInvalidBrandColor;
  std::string digits = upperAscii(trimView(text));
  std::erase(digits, '#');
  if (digits.size() == 6) digits = "FF" + digits;
  // The check at the top leaves exactly 8 hex digits here, so std::stoul cannot throw and the
  // largest value, FFFFFFFF, still fits in 32 bits.
  return Color::argb(static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16)));
}

// Writes two digits per channel with a leading zero, so a red of 5 becomes "05" and the text is
// always '#' plus six digits. Alpha is not written.
std::string _formatHexColor(Color color) { return fmt::format("#{:02X}{:02X}{:02X}", color.r, color.g, color.b); }

// Brings accepted spellings to one form by parsing and formatting again. "2563eb" becomes
// "#2563EB", "80FF0000" loses its alpha and becomes "#FF0000", and invalid text becomes "#CBD5E1",
// so the result is always a valid colour.
std::string _normalizeHexColor(std::string_view text) { return _formatHexColor(_parseColor(text)); }

// The fonts on offer, in the order the dropdown lists them. "Inter" must stay in the list because
// _buildFontDropdown falls back to it.
const std::vector<std::string>& brandFonts() {
  static const std::vector<std::string> fonts{"Inter", "Roboto", "Open Sans", "Lato", "Montserrat", "Courier New"};
  return fonts;
}

// The order here is the order of the cards in the sidebar section; each entry pairs a style value
// with its title and description.
const std::vector<SidebarStyleChoice>& sidebarStyleChoices() {
  static const std::vector<SidebarStyleChoice> choices{
      {SidebarBackgroundStyle::system, "Follow theme", "Uses the current light or dark theme."},
      {SidebarBackgroundStyle::cleanSurface, "Clean surface", "Crisp, minimal sidebar surface."},
      {SidebarBackgroundStyle::softNeutral, "Soft neutral", "Gentle neutral contrast for long work sessions."},
      {SidebarBackgroundStyle::deepSlate, "Deep slate", "Always dark, focused navigation."},
      {SidebarBackgroundStyle::brandTint, "Brand tint", "Subtle primary color tint."},
  };
  return choices;
}

// Chooses the body format: JSON when no image was picked, multipart when at least one was. The
// picked vector is indexed by the numeric value of _BrandImage. Both arguments are taken by value
// so that they live in the coroutine frame across the awaits below.
async::Task<RequestBody> _buildBrandingPayload(json fields, std::vector<std::optional<PickedBrandImage>> picked) {
  const bool anyPicked = std::any_of(picked.begin(), picked.end(), [](const auto& image) { return image.has_value(); });
  if (!anyPicked) co_return RequestBody(std::move(fields));
  net::Multipart form;
  for (auto item = fields.begin(); item != fields.end(); ++item) {
    // Strings are added raw because dump() would wrap them in JSON quotes, sending "Inter" with
    // the quote marks as part of the font name. Other JSON types have no plain text form and go
    // through dump().
    form.field(item.key(), item->is_string() ? item->get<std::string>() : item->dump());
  }
  for (const BrandImageKind& kind : brandImageKinds()) {
    const std::size_t index = static_cast<std::size_t>(kind.member);
    // Skips images without a new pick, so the request carries no part for them. The size test also
    // lets a caller pass a vector shorter than the table.
    if (index >= picked.size() || !picked[index]) continue;
    const PickedBrandImage& image = *picked[index];
    // The file is read again now, with the same limits as when it was picked.
    std::vector<std::string> files{image.path};
    std::vector<PickedImage> prepared = co_await ImagePicker::prepare(std::move(files), kind.limits);
    // Throwing abandons the whole body, so one unreadable file stops the save before anything is
    // sent, and the message names the file concerned.
    if (prepared.empty()) throw std::runtime_error("Could not read " + image.name);
    form.fileBytes(kind.name, image.name, std::move(prepared.front().bytes), prepared.front().mimeType);
  }
  co_return RequestBody(std::move(form));
}

// ---- the colour dialog ----

struct BrandColorPickerDialogProps {
  std::string title;
  std::string initial;
};

// Edits one colour through three sliders and a hex field that are kept in step. _selectedHsv
// drives the preview and the sliders, while the hex text is what Apply returns. Apply closes the
// popup with a normalized string; Cancel closes it without a value, which the caller treats as no
// change.
class _BrandColorPickerDialog final : public StatefulViewOf<BrandColorPickerDialogProps> {
 public:
  // Both halves of the state start from the same text, so the field and the sliders agree on the
  // first build. Invalid initial text opens the dialog on kInvalidBrandColor.
  void initState() override {
    _hexController.setText(_normalizeHexColor(props().initial));
    _selectedHsv = toHsv(_parseColor(props().initial));
  }

  Node build(BuildContext& context) override {
    const Color current = fromHsv(_selectedHsv);
    // Builds one labelled slider. The replace function writes one component of an Hsv and is
    // captured by value in onChanged, because that callback runs after build has returned and this
    // helper's locals are gone.
    const auto slider = [&](const std::string& key, const std::string& label, double value, double max, auto replace,
                            std::optional<Color> tint = std::nullopt) -> Node {
      Node track = Slider{.key = "brand-color-" + key, .value = value, .min = 0, .max = max,
                          .onChanged = [this, replace](double next) {
                            // Starts from the selection at the time of the drag, not the one at
                            // build time, so the other two components keep their latest values.
                            Hsv hsv = _selectedHsv;
                            replace(hsv, next);
                            _updateFromHsv(hsv);
                          },
                          .label = label};
      if (tint) {
        // Recolours a copy of the theme and scopes it to the track, leaving the label and the rest
        // of the dialog unchanged. The hue slider passes its hue at full saturation and
        // brightness, so its tint stays vivid even when the chosen colour is dark or grey.
        Theme tinted = context.theme();
        tinted.colors.primary = *tint;
        track = ThemeScope{.theme = tinted, .child = std::move(track)};
      }
      return Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = {Text{.text = label, .style = {.size = 13, .weight = 600}},
                                 std::move(track)}};
    };
    return AlertDialog{
        .key = "brand-color-dialog",
        .title = props().title,
        .content = Box{.maxWidth = 420,
                       .child = Scroll{.child = Form{.controller = &form_,
                                                     .child = Column{
                                                         .gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                         .mainAxisSize = MainAxisSize::min,
                                                         .children = {
                                                             Box{.key = "brand-color-preview", .height = 84, .color = current,
                                                                 .border = Border{.color = context.theme().colors.outline, .width = 1},
                                                                 .radius = BorderRadius::all(12)},
                                                             slider("hue", "Hue", _selectedHsv.hue, 360, [](Hsv& hsv, double v) { hsv.hue = v; },
                                                                    fromHsv(Hsv{.hue = _selectedHsv.hue, .saturation = 1, .value = 1})),
                                                             slider("saturation", "Saturation", _selectedHsv.saturation, 1,
                                                                    [](Hsv& hsv, double v) { hsv.saturation = v; }),
                                                             slider("brightness", "Brightness", _selectedHsv.value, 1,
                                                                    [](Hsv& hsv, double v) { hsv.value = v; }),
                                                             DialogTextField{.key = "brand-color-hex", .controller = &_hexController,
                                                                              .label = "Hex value", .icon = "tag",
                                                                              .validator = [](const std::string& value) -> std::optional<std::string> {
                                                                                // Tested before the format, since empty text would
                                                                                // also fail the hex check and get the less helpful
                                                                                // message.
                                                                                if (trimView(value).empty()) return std::string("Hex value is required");
                                                                                if (!_isValidHexColor(value)) return std::string("Enter a valid hex color");
                                                                                return std::nullopt;
                                                                              },
                                                                              .onChanged = [this](const std::string& text) {
                                                                                // Half-typed text such as "#25" is ignored, so the
                                                                                // preview and sliders hold the last valid colour
                                                                                // until the text is complete. The field's text is
                                                                                // not rewritten here, which leaves what the user is
                                                                                // typing untouched.
                                                                                if (_isValidHexColor(text)) setState([&] { _selectedHsv = toHsv(_parseColor(text)); });
                                                                              }},
                                                         }}}}},
        .actions = {Button{.key = "brand-color-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }},
                    Button{.key = "brand-color-apply", .label = "Apply", .onPressed = [this] {
                             // Validation runs the hex field's validator, so the dialog stays open
                             // on bad text. Normalizing then means the caller receives '#' plus
                             // six upper-case digits, whatever spelling was typed.
                             if (form_.validate()) closePopup(this->context(), _normalizeHexColor(_hexController.text()));
                           }}}};
  }

 private:
  // The path from slider to text. The Hsv is stored as given instead of being derived again from
  // the hex text, because a grey has no hue of its own: at saturation 0 a round trip through RGB
  // would lose the hue slider's position.
  void _updateFromHsv(Hsv hsv) {
    setState([&] {
      _selectedHsv = hsv;
      _hexController.setText(_formatHexColor(fromHsv(hsv)));
    });
  }

  FormController form_;
  TextController _hexController;
  Hsv _selectedHsv;
};

// ---- the tab ----

async::Task<void> SettingsScreen::_pickBrandImage(_BrandImage member) {
  // Taken before the first await, because the screen may be closed while the picker is open.
  // Members may be touched after the await only once alive() has been checked, in the catch block
  // too.
  const auto alive = lifetime();
  try {
    std::optional<PickedImage> picked = co_await ImagePicker::pickImage(brandImageKindOf(member).limits);
    // A cancelled pick leaves an earlier selection in place.
    if (!picked || !alive.alive()) co_return;
    // Held as a shared, constant buffer, so copies of the pick, such as the ones made for saving,
    // refer to the same bytes instead of duplicating the image.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(picked->bytes.begin(), picked->bytes.end());
    setState([&] { pickedImages_[static_cast<std::size_t>(member)] = PickedBrandImage{picked->path, picked->name, std::move(bytes)}; });
  } catch (const std::exception& error) {
    if (!alive.alive()) co_return;
    _showError(std::string("Could not select image: ") + failureText(error));
  }
}

// Drops the pending pick and nothing else: no request is sent, and the preview goes back to the
// stored image or the placeholder.
void SettingsScreen::_clearSelectedBrandImage(_BrandImage member) {
  setState([&] { pickedImages_[static_cast<std::size_t>(member)].reset(); });
}

Node SettingsScreen::_buildBrandImagePicker(BuildContext& context, _BrandImage member) {
  const Theme& theme = context.theme();
  const BrandImageKind& kind = brandImageKindOf(member);
  // A reference into the member array, good for this build only. The callbacks below capture
  // member instead and look the slot up again when they run.
  const std::optional<PickedBrandImage>& picked = pickedImages_[static_cast<std::size_t>(member)];
  const std::optional<std::string> current = branding_ ? brandImageCurrent(*branding_, member) : std::nullopt;
  const std::string key = std::string("brand-") + kind.name;
  Node placeholder = Center{.child = Icon{.name = "image", .size = 40, .color = theme.colors.onSurfaceVariant.withOpacity(0.6)}};
  Node preview;
  // A new pick takes precedence over the stored image, so the user sees what the next save would
  // upload. The placeholder is copied, not moved, because the network image uses it in two roles.
  if (picked) {
    preview = Image{.key = key + "-picked", .bytes = picked->bytes, .fit = ImageFit::cover};
  } else if (current) {
    preview = AppNetworkImage{.key = key + "-current", .path = MediaUrl::toDisplayUrl(*current), .placeholder = placeholder,
                              .fallback = placeholder};
  } else {
    preview = placeholder;
  }
  Nodes title{Icon{.name = kind.icon, .size = 18, .color = theme.colors.primary},
              Expanded{.child = Text{.text = kind.title, .style = {.size = 14, .weight = 600}}}};
  // Clear is offered only for a pending pick; a stored image cannot be removed from here.
  if (picked) {
    title.push_back(Button{.key = key + "-clear", .label = "Clear", .variant = ButtonVariant::text,
                           .onPressed = [this, member] { _clearSelectedBrandImage(member); }});
  }
  const std::string caption = picked ? picked->name : current ? "Current image" : "No image selected";
  return Box{.key = key, .padding = EdgeInsets::all(12), .border = Border{.color = theme.colors.outline.withOpacity(0.5), .width = 1},
             .radius = BorderRadius::all(10),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = {Row{.gap = 8, .children = std::move(title)},
                                          AspectRatio{.ratio = kind.ratio,
                                                      .child = Box{.color = theme.colors.surfaceContainerHighest.withOpacity(0.5),
                                                                   .radius = BorderRadius::all(8), .clip = true, .child = std::move(preview)}},
                                          Row{.gap = 8,
                                              .children = {Expanded{.child = Text{.key = key + "-caption", .text = caption,
                                                                                  .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                                                  .maxLines = 1}},
                                                           Button{.key = key + "-choose", .label = "Choose", .icon = "upload",
                                                                  .variant = ButtonVariant::outlined,
                                                                  .onPressed = [this, member] { ui::spawnFor(*this, _pickBrandImage(member), "picking a brand image"); }}}}}}};
}

// The controller is held by reference across the await, so it must belong to this screen. That is
// why the lifetime check comes before setText: once the screen is gone, the reference would
// dangle.
async::Task<void> SettingsScreen::_showColorPickerDialog(std::string label, TextController& controller) {
  const auto alive = lifetime();
  // Normalized first, so the dialog opens with a usable colour even when the stored text is empty
  // or malformed.
  const BrandColorPickerDialogProps dialog{.title = label, .initial = _normalizeHexColor(controller.text())};
  const OverlayBuilder content = [dialog](BuildContext&) -> Node { return view<_BrandColorPickerDialog>(dialog); };
  const ResponsiveDialogOptions options{};
  const std::optional<std::string> chosen = co_await showResponsiveDialog<std::string>(context(), options, content);
  if (!chosen || !alive.alive()) co_return;
  setState([&] { controller.setText(*chosen); });
}

// Shows the controller's raw text beside a swatch parsed from it; text that does not parse still
// appears, with the fallback colour in the swatch. The tap handler keeps a reference to the
// controller, so pass a member of the screen and not a local. The label is part of the widget keys
// and must differ between pickers.
Node SettingsScreen::_buildColorPicker(BuildContext& context, const std::string& label, TextController& controller,
                                       const std::string& hint) {
  const Theme& theme = context.theme();
  Node swatch = Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
                    .children = {Box{.key = "brand-swatch-" + label, .width = 38, .height = 38, .color = _parseColor(controller.text()),
                                     .border = Border{.color = theme.colors.outline, .width = 1}, .radius = BorderRadius::all(8)},
                                 Icon{.name = "arrow_drop_down", .color = theme.colors.onSurfaceVariant}}};
  // Read-only: the text changes only through the dialog.
  return Tappable{.key = "brand-color-" + label, .onTap = [this, label, &controller] {
                    ui::spawnFor(*this, _showColorPickerDialog(label, controller), "picking a brand colour");
                  },
                  .label = label,
                  .child = Box{.padding = EdgeInsets::symmetric(12, 8), .border = Border{.color = theme.colors.outline, .width = 1},
                               .radius = BorderRadius::all(10),
                               .child = Row{.gap = 12,
                                            .children = {Icon{.name = "palette", .color = theme.colors.onSurfaceVariant},
                                                         Expanded{.child = Column{
                                                                      .gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                      .children = {Text{.text = label, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}},
                                                                                   Text{.key = "brand-color-text-" + label, .text = controller.text(),
                                                                                        .style = {.size = 15}},
                                                                                   Text{.text = hint, .style = {.size = 11, .color = theme.colors.onSurfaceVariant}}}}},
                                                         std::move(swatch)}}}};
}

Node SettingsScreen::_buildFontDropdown(const std::string& label, const std::string& icon, const std::string& current,
                                        std::function<void(const std::string&)> onChanged) {
  std::vector<DropdownOption> options;
  for (const std::string& font : brandFonts()) options.push_back({.value = font, .label = font});
  // A stored font may be missing from the list. The dropdown then displays "Inter", so that its
  // value is always one of its options.
  const bool offered = std::find(brandFonts().begin(), brandFonts().end(), current) != brandFonts().end();
  return Row{.gap = 10,
             .children = {Icon{.name = icon, .size = 20},
                          Expanded{.child = Dropdown{.key = "brand-font-" + label, .value = offered ? current : std::string("Inter"),
                                                     .options = std::move(options),
                                                     .onChanged = [onChanged = std::move(onChanged)](const std::optional<std::string>& font) {
                                                       if (font) onChanged(*font);
                                                     },
                                                     .label = label}}}};
}

Node SettingsScreen::_buildSidebarBackgroundPreferences(BuildContext&, bool dark) {
  // Watched here, outside the layout builder, and captured by value, so a change of style rebuilds
  // this section with the new selection.
  const SidebarBackgroundStyle chosen = watch(sidebarBackgroundStyleProvider);
  return LayoutBuilder{.key = "sidebar-styles", .builder = [this, chosen, dark](BuildContext& inner, const Constraints& constraints) -> Node {
    const Theme& theme = inner.theme();
    const double width = constraints.maxWidth;
    // Three, two or one card per row, after subtracting the 12-pixel gaps of the Wrap below. At
    // 800 wide a card gets (800 - 24) / 3, about 258.7; at 600 it gets (600 - 12) / 2 = 294; under
    // 520 it takes the full width.
    const double cardWidth = width >= 760 ? (width - 24) / 3 : width >= 520 ? (width - 12) / 2 : width;
    Nodes cards;
    for (const SidebarStyleChoice& choice : sidebarStyleChoices()) {
      const bool selected = choice.style == chosen;
      const Color primary = theme.colors.primary;
      Node swatch = Box{.padding = EdgeInsets::only(0, 8, 30, 8), .width = 44, .height = 32,
                        .color = sidebarBackgroundColor(inner, choice.style, dark),
                        .border = Border{.color = theme.colors.outline.withOpacity(0.5), .width = 1}, .radius = BorderRadius::all(6),
                        .child = Box{.width = 4, .color = primary, .radius = BorderRadius::all(2)}};
      Node mark = AnimatedBox{.duration = std::chrono::milliseconds(180),
                              .child = Icon{.name = selected ? "check_circle" : "radio_button_unchecked", .size = 20,
                                            .color = selected ? primary : theme.colors.onSurfaceVariant}};
      // The key gains "-selected" on the chosen card, so the selection can be read from the key
      // alone.
      const std::string key = "sidebar-style-" + std::string(sidebarBackgroundStyleText(choice.style)) + (selected ? "-selected" : "");
      const SidebarBackgroundStyle style = choice.style;
      cards.push_back(Box{
          .width = cardWidth,
          .child = Tappable{.key = key, .onTap = [this, style] {
                              // Takes effect on the tap and does not wait for the save button,
                              // which covers the branding record and not this preference.
                              read(sidebarBackgroundStyleProvider.notifier()).setStyle(style);
                              _showSuccess("Sidebar background updated");
                            },
                            .label = choice.title,
                            .child = Box{.padding = EdgeInsets::all(12), .color = selected ? primary.withOpacity(0.08) : Color{},
                                         .border = Border{.color = selected ? primary : theme.colors.outline.withOpacity(0.5), .width = 1},
                                         .radius = BorderRadius::all(10),
                                         .child = Column{.gap = 8, .mainAxisSize = MainAxisSize::min,
                                                         .children = {Row{.children = {std::move(swatch), Spacer{}, std::move(mark)}},
                                                                      Text{.text = choice.title, .style = {.size = 14, .weight = 800}},
                                                                      Text{.text = choice.text,
                                                                           .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}}}});
    }
    return Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(cards)};
  }};
}

Node SettingsScreen::_buildBrandingSection(BuildContext& context) {
  const bool dark = context.theme().isDark();
  const auto column = [](Nodes children, double gap = 14) {
    return Column{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(children)};
  };
  Nodes children;
  // The form is still drawn after a failed load, with the failure on top. The save button receives
  // the same brandingLoaded_ flag, and the save itself checks it again.
  if (!brandingLoaded_) children.push_back(_buildLoadFailure(context, "settings-branding-failure", brandingFailure_));
  children.push_back(_buildSectionHeader(context, "Brand Media", "Logo, banner, and browser tab icon. Use a square image for the favicon."));
  // Built here, where the screen's build context is at hand, and captured by value. The layout
  // builder may run again when the width changes, so it copies the cards and does not move them
  // out.
  Node logo = _buildBrandImagePicker(context, _BrandImage::logo);
  Node banner = _buildBrandImagePicker(context, _BrandImage::banner);
  Node favicon = _buildBrandImagePicker(context, _BrandImage::favicon);
  children.push_back(_buildCardDecoration(
      context, LayoutBuilder{.builder = [logo, banner, favicon](BuildContext&, const Constraints& constraints) -> Node {
        const double width = constraints.maxWidth;
        // Two cards per row from 720 up, with one 16-pixel gap between them: (720 - 16) / 2 = 352.
        // The third card wraps onto the next row at the same width.
        const double each = width >= 720 ? (width - 16) / 2 : width;
        Nodes cards;
        for (const Node& card : {logo, banner, favicon}) cards.push_back(Box{.width = each, .child = card});
        return Wrap{.spacing = 16, .runSpacing = 16, .children = std::move(cards)};
      }}));
  children.push_back(_buildSectionHeader(context, "Brand Colors", "Customize your business appearance"));
  children.push_back(_buildCardDecoration(context, column({
      _buildColorPicker(context, "Primary Color", _primaryColorController, "Main brand color"),
      _buildColorPicker(context, "Secondary Color", _secondaryColorController, "Complementary color"),
      _buildColorPicker(context, "Accent Color", _accentColorController, "Call-to-action color"),
  })));
  children.push_back(_buildSectionHeader(context, "Typography", "Font settings for your business"));
  children.push_back(_buildCardDecoration(context, column({
      _buildFontDropdown("UI Font", "font_download", uiFont_, [this](const std::string& font) { setState([&] { uiFont_ = font; }); }),
      Divider{},
      _buildFontDropdown("Receipt Font", "text_fields", receiptFont_,
                         [this](const std::string& font) { setState([&] { receiptFont_ = font; }); }),
  })));
  children.push_back(_buildSectionHeader(context, "App Appearance", "Personal preferences for navigation surfaces"));
  children.push_back(_buildCardDecoration(context, _buildSidebarBackgroundPreferences(context, dark)));
  children.push_back(_buildSaveButton("settings-branding-save",
                                      [this] { ui::spawnFor(*this, _saveBrandingSettings(), "saving the branding"); },
                                      "Save Branding Settings", brandingLoaded_));
  return column(std::move(children), 16);
}

async::Task<void> SettingsScreen::_saveBrandingSettings() {
  // Ignores a press while a save is running, and refuses to save before the record has loaded,
  // when the form does not hold the stored values and would overwrite them.
  if (saving_ || !brandingLoaded_) co_return;
  // All three colours are checked before any work starts. The first bad one ends the save with a
  // message, so no partial set of colours is sent.
  for (const TextController* colour : {&_primaryColorController, &_secondaryColorController, &_accentColorController}) {
    if (!_isValidHexColor(colour->text())) {
      _showError("Brand colors must be valid hex values, like #2563EB");
      co_return;
    }
  }
  // A coroutine lambda keeps its captures in the closure, not in the coroutine frame, so this
  // function object must stay alive until the task it returns has finished.
  std::function<async::Task<bool>()> write = [this, alive = lifetime()]() -> async::Task<bool> {
    TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
    // Holds the notifier alive through both awaits below, even if its provider lets go of it
    // meanwhile; config is a bare reference and would not do that.
    const auto keep = config.shared_from_this();
    json fields = json::object();
    // Sent trimmed but not normalized: a valid "2563eb" goes out as typed, without '#' or upper
    // case.
    fields["color_primary"] = trimText(_primaryColorController.text());
    fields["color_secondary"] = trimText(_secondaryColorController.text());
    fields["color_accent"] = trimText(_accentColorController.text());
    fields["font_family_ui"] = uiFont_;
    fields["font_family_receipt"] = receiptFont_;
    // A copy, so picking or clearing an image while the files are being read does not alter this
    // request.
    std::vector<std::optional<PickedBrandImage>> picked(pickedImages_.begin(), pickedImages_.end());
    RequestBody body = co_await _buildBrandingPayload(std::move(fields), std::move(picked));
    // Reading the files can outlast the screen. In that case the update is not started.
    if (!alive.alive()) co_return false;
    co_return co_await config.updateTenantBranding(std::move(body));
  };
  // Forgets the pending picks so that the previews return to the stored images and the next save
  // does not upload the same files again.
  std::function<void()> afterSync = [this] { setState([&] { pickedImages_ = {}; }); };
  co_await _runSettingsWrite(std::move(write), "Branding settings could not be saved", "Branding saved", std::move(afterSync));
}
