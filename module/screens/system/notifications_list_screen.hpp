#pragma once
// "Notifications" at "/notifications/all": the signed-in user's notifications in the business, by read
// state and search text; opening one marks it read and, when its link passes the allow-list, opens the
// page it points to. Marking one or all read makes the shell's bell reload its count.

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/json.hpp"
#include "screens/system/notification_pages.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

namespace notifications_list {

using Item = nlohmann::json;

// Exactly true / exactly false; any other value is neither (shown unread, not counted).
bool isRead(const Item& item);
bool isUnread(const Item& item);
// The visible items for a read-state tab ("all", "unread", "read") and a search text over `title`,
// `message` and `category`, in the server's order.
std::vector<Item> visible(const std::vector<Item>& items, const std::string& tab, const std::string& search);

}  // namespace notifications_list

class NotificationsListScreen final : public notification_pages::PageView {
 public:
  void initState() override;
  ui::Node build(ui::BuildContext& context) override;

 private:
  async::Task<void> _load();
  // Reads the list again without the skeleton; a failure keeps what it shows.
  async::Task<void> _readAgain();
  async::Task<void> readAgainAfter(std::exception_ptr failure);
  // The items of a load, and the unread counter they give.
  void keepItems(std::vector<notifications_list::Item> items);
  async::Task<void> _openNotification(notifications_list::Item item);
  async::Task<void> _markRead(notifications_list::Item item);
  async::Task<void> _markAllRead();
  void _open(std::string path);
  void _openAnnouncements();
  ui::Node actions(ui::BuildContext& context, bool wide);
  ui::Node body(ui::BuildContext& context);
  ui::Node card(ui::BuildContext& context, const notifications_list::Item& item);

  std::vector<notifications_list::Item> items_;
  std::string search_;
  std::string tab_ = "all";
  int unread_ = 0;
  bool opening_ = false;
  bool markingAll_ = false;
  ui::TextController searchField_;
};
