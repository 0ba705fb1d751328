#pragma once
// One customer's page at "/customers/:id": the profile with links to the customer's orders, invoices and
// quotations, six sections (overview, addresses, contacts, loyalty, interactions, notes) in a side list on
// wide content and a drop-down on narrow, and the actions on the customer — edit, delete (a deactivation),
// add points, add a note, log an interaction, blacklist or lift it — each by the user's rights. Every
// write goes through the customer list state; the page keeps only the section chosen.
//
// The overview lays out the record in titled panels with the customer's segments and groups (for users
// who may see them); the notes, interactions and loyalty sections list those records as cards; the
// contacts and addresses sections list the customer's sub-records with their form dialogs. Their
// builders live in customer_detail_sections.cpp.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "data/models/customers/customer.hpp"
#include "ui/consumer_view.hpp"
#include "ui/snack_bar_messenger.hpp"

namespace customer_provider {
class CustomersNotifier;
}

// What the customer list state says of its last failed write (without "Exception: "), else `fallback`.
std::string customerWriteFailure(const customer_provider::CustomersNotifier& notifier, const std::string& fallback);

struct CustomerDetailsScreenProps {
  std::int64_t customerId = 0;
};

class CustomerDetailsScreen final : public ui::ConsumerStatefulViewOf<CustomerDetailsScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  void _editCustomer();
  async::Task<void> _confirmDelete();
  async::Task<void> _showAddPointsDialog();
  async::Task<void> _showAddNoteDialog();
  async::Task<void> _showAddInteractionDialog();
  async::Task<void> _showBlacklistDialog();

  const std::string& selectedTab() const { return selectedTab_; }

 private:
  ui::Node _buildBody(ui::BuildContext& context);
  ui::Node _buildErrorWidget(ui::BuildContext& context, const std::string& message);
  // The loaded customer, read without waiting; none while it loads or failed.
  std::optional<Customer> loadedCustomer();
  // After a change of the customer itself: the record is read again and the list refreshed.
  void refreshCustomer();
  void leave();

  std::string selectedTab_ = "overview";
};

// The content view of a loaded customer.
struct _CustomerDetailContent {
  Customer customer;
  std::string selectedTab = "overview";
  std::int64_t customerId = 0;
  std::function<void(const std::string&)> onTabChanged = {};
};

class _CustomerDetailContentState final : public ui::ConsumerStatefulViewOf<_CustomerDetailContent> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  async::Task<void> _showContactForm(std::optional<CustomerContact> contact);
  async::Task<void> _deleteContact(CustomerContact contact);
  async::Task<void> _showAddressForm(std::optional<CustomerAddress> address);
  async::Task<void> _deleteAddress(CustomerAddress address);

 private:
  ui::Node _profile(ui::BuildContext& context);
  ui::Node _buildTabContent(ui::BuildContext& context);
  ui::Node _buildTabActionHeader(ui::BuildContext& context, const std::string& title, const std::string& label,
                                 const std::string& icon, std::function<void()> onPressed);
  ui::Node _buildContactsTab(ui::BuildContext& context);
  ui::Node _buildAddressesTab(ui::BuildContext& context);
  ui::Node _buildOverviewTab(ui::BuildContext& context);
  ui::Node _buildNotesTab(ui::BuildContext& context);
  ui::Node _buildInteractionsTab(ui::BuildContext& context);
  ui::Node _buildLoyaltyTab(ui::BuildContext& context);
  void _showError(const std::string& message);
  void _showSuccess(const std::string& message);
  // After a write of a sub-record: its list and the customer are read again.
  void reloadAfterWrite(bool contacts);
};

// The sections, in their order (key, label, icon).
struct CustomerDetailSection {
  const char* key;
  const char* label;
  const char* icon;
};
extern const CustomerDetailSection kCustomerDetailSections[6];
// From this content width the page shows two columns.
inline constexpr double kCustomerDetailTwoColumns = 850;
