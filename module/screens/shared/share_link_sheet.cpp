/*
 * Shows one link in a popup and offers to copy it, open it as a page, or pass it on through
 * WhatsApp, SMS or mail. The entry function packs its strings into the props and awaits the
 * dialog; the content view reads everything from those props and holds no state of its own. The
 * three sending tiles and the page button end in the same launch step, which reports a refused
 * address in the snack bar. Copying goes straight to the clipboard.
 */
#include "screens/shared/share_link_sheet.hpp"

#include "core/utils/share_links.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/native/url_launcher.hpp"
#include "ui/clipboard.hpp"
#include "screens/shared/dialog_body.hpp"
#include "ui/focus.hpp"
#include "ui/overlay.hpp"

namespace {

// Shared by two refusals: an address that is not a web page, and a launch that no handler took.
constexpr const char* kNoApp = "No app on this device can open that.";

struct ShareLinkProps {
  std::string url;
  std::string title;
  std::string message;
  std::string phone;
  std::string email;
};

class ShareLinkContent final : public ui::StatefulViewOf<ShareLinkProps> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    using namespace ui;
    const auto& p = props();
    const Theme& theme = context.theme();
    // Built once, so the three channels send the same words. The title goes to the mail address
    // alone.
    const std::string text = shareText(p.message, p.url);
    Nodes tiles{
        tile("WhatsApp", "chat", Color::rgb(0x25D366), whatsAppShareAddress(p.phone, text)),
        tile("SMS", "sms", Color::rgb(0x3B82F6), smsShareAddress(p.phone, text)),
        tile("Email", "email", Color::rgb(0xF59E0B), mailShareAddress(p.email, p.title, text)),
    };
    return dialogBody(14, {
                Row{.gap = 12,
                    .children = {Box{.padding = EdgeInsets::all(8), .color = theme.colors.primary.withOpacity(0.12),
                                     .radius = BorderRadius::all(10),
                                     .child = Icon{.name = "link", .size = 20, .color = theme.colors.primary}},
                                 Expanded{.child = Text{.text = p.title, .style = theme.text.titleMedium.merge({.weight = 700}),
                                                        .maxLines = 1}},
                                 IconButton{.icon = "close", .onPressed = [this] { closePopup(this->context()); },
                                            .tooltip = "Close"}}},
                Text{.text = "Your customer opens this link to see it on your website - no app or account needed.",
                     .style = {.color = theme.colors.onSurfaceVariant}},
                Row{.gap = 12,
                    .children = {Expanded{.child = Text{.text = p.url, .maxLines = 2, .selectable = true}},
                                 Button{.label = "Copy", .icon = "content_copy", .onPressed = [this] { copy(); }}}},
                Text{.text = "Send it by", .style = {.weight = 600}},
                Row{.gap = 10, .children = std::move(tiles)},
                Button{.label = "Open the page", .icon = "open_in_new", .variant = ButtonVariant::text,
                       .onPressed = [this] { openPage(); }},
            });
  }

 private:
  // The address is complete before the tap. The handler captures a copy because it runs long after
  // this call has returned.
  ui::Node tile(std::string label, std::string icon, ui::Color tone, std::string address) {
    using namespace ui;
    // Copied first because `label` is moved into the visible text below, while the tappable needs
    // the same words for its own label.
    const std::string name = label;
    return Expanded{.child = Tappable{
                        .onTap = [this, address] { open(address); },
                        .label = name,
                        .radius = BorderRadius::all(12),
                        .child = Box{.padding = EdgeInsets::symmetric(8, 12),
                                     .color = tone.withOpacity(0.12),
                                     .radius = BorderRadius::all(12),
                                     .child = Column{.gap = 6,
                                                     .crossAxisAlignment = CrossAxisAlignment::center,
                                                     .mainAxisSize = MainAxisSize::min,
                                                     .children = {Icon{.name = std::move(icon), .size = 24, .color = tone},
                                                                  Text{.text = std::move(label)}}}}}};
  }

  void copy() {
    ui::Clipboard::setText(props().url);
    AppSnackBar::showSuccess(context(), "Link copied");
  }

  // Only web addresses open as a page; anything else is refused as if no app took it.
  void openPage() {
    if (!isWebPageAddress(props().url)) {
      AppSnackBar::showError(context(), kNoApp);
      return;
    }
    // The check above sees the url as given; the surrounding blanks come off just for the launch.
    open(trimText(props().url));
  }

  // The launch is asynchronous and its answer arrives in the callback. A launch that was taken
  // stays silent, so a message appears on refusal alone.
  void open(const std::string& address) {
    ui::spawnFor(*this, UrlLauncher::launch(address), [this](bool taken) {
      if (!taken) AppSnackBar::showError(context(), kNoApp);
    });
  }
};

}  // namespace

// The strings are taken by value, so they live in the coroutine while the dialog is open.
// `context` is a reference and must stay valid across the await.
async::Task<void> showShareLinkSheet(ui::BuildContext& context, std::string email, std::string message,
                                     std::string phone, std::string title, std::string url) {
  // Filled by position, and the field order differs from the parameter order. All five are
  // strings, so a swapped pair would still compile.
  ShareLinkProps props{std::move(url), std::move(title), std::move(message), std::move(phone), std::move(email)};
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 480};
  // The sheet lies above the opener's snack bar host, so it carries its own for its messages.
  auto content = [props](ui::BuildContext&) -> ui::Node {
    return ui::SnackBarHost{.child = ui::Scroll{.child = ui::view<ShareLinkContent>(props)}};
  };
  // The sheet has no result to give, so the dialog's answer is dropped.
  co_await ui::showResponsiveDialog<bool>(context, options, content);
}
