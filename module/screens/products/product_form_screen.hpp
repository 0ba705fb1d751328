#pragma once
// The product form: a five-step wizard that creates a product (details, price, stock, photos, review)
// and seven freely chosen sections that edit one. Both save one payload through the catalogue's state
// holder (queued when offline), then add and remove the variants changed in the form.

#include <cstdint>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/models/tenant/tax_configuration.hpp"
#include "screens/products/catalogue_editing_rules.hpp"
#include "screens/products/product_form_rules.hpp"
#include "screens/shared/form_text_fields.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"

struct ProductFormProps {
  std::optional<std::int64_t> productId = {};  // none: a new product
};

class ProductFormScreen final : public ui::ConsumerStatefulViewOf<ProductFormProps> {
 public:
  ProductFormScreen();
  ui::Node build(ui::BuildContext& context) override;

  // The form's values with the texts as typed (for tests and the rules).
  ProductFormValues values() const;

 protected:
  void initState() override;

 private:
  bool editing() const { return props().productId.has_value(); }
  async::Task<void> loadProduct();
  void fillFrom(const ProductFormValues& form);

  ui::Node topBar(ui::BuildContext& context);
  ui::Node wizard(ui::BuildContext& context, const std::vector<TaxConfiguration>& rates,
                  const std::optional<TaxConfiguration>& tax);
  ui::Node stepBar(ui::BuildContext& context, bool narrow);
  ui::Node editLayout(ui::BuildContext& context, ui::Node body);
  ui::Node sectionBody(ui::BuildContext& context, ProductSection section,
                       const std::vector<TaxConfiguration>& rates, const std::optional<TaxConfiguration>& tax);
  ui::Node basics(ui::BuildContext& context);
  ui::Node pricing(ui::BuildContext& context, const std::vector<TaxConfiguration>& rates,
                   const std::optional<TaxConfiguration>& tax);
  ui::Node inventory(ui::BuildContext& context);
  ui::Node images(ui::BuildContext& context);
  ui::Node variants(ui::BuildContext& context);
  ui::Node dimensions(ui::BuildContext& context);
  ui::Node seo(ui::BuildContext& context);
  ui::Node review(ui::BuildContext& context, const std::optional<TaxConfiguration>& tax);
  // The opening stock's warehouse (create mode): the default, or one of the active warehouses.
  ui::Node openingWarehousePicker();
  // The unit pickers: `only` limits the units offered to one category, whose first option (`noneLabel`)
  // stands for no unit; a chosen unit of another category shows as that first option.
  ui::Node unitPicker(const std::string& key, const std::optional<UnitOfMeasurement>& chosen,
                      std::optional<UnitCategory> only, const std::string& noneLabel, const std::string& hint,
                      const std::string& searchHint, std::function<void(std::optional<UnitOfMeasurement>)> onChosen,
                      std::string addLabel, std::function<void()> onAdd);
  // A number field checked as optional once errors show; a read-only one is not checked.
  ui::Node numberField(const char* key, ui::TextController* controller, const char* hint, bool readOnly = false);
  async::Task<void> showVariantSheet();
  void setRawMaterial(bool on);
  void setTaxable(bool on);
  // Keeps the typed selling price meaning what it meant when the taxable switch changes to `taxable`.
  void keepTypedPriceMeaning(bool taxable);
  void chooseTax(const std::optional<TaxConfiguration>& rate);
  // The field's error once autovalidation is on.
  std::string shownError(const std::optional<std::string>& error) const;

  void goToStep(int target);
  void showStepProblem(int step, const std::string& message);
  // The field checks of one section, and the first section that fails them.
  bool sectionFieldsValid(ProductSection section) const;
  std::optional<ProductSection> firstInvalidSection() const;
  async::Task<void> save();
  async::Task<std::optional<std::string>> syncVariantsForSavedProduct(const Product& saved);
  async::Task<void> lookUpBarcode(std::string code);
  async::Task<void> quickCreateTaxRate();
  async::Task<void> quickCreateUnit(UnitCategory category, bool lockCategory, int target);
  async::Task<void> quickCreateCategory();
  async::Task<void> handleNewImages(std::vector<std::string> files);
  void snack(const std::string& message, AppSnackBarType type, int millis);

  // Texts.
  ui::TextController name_, sku_, barcode_, hsCode_, description_, shortDescription_, costPrice_, sellingPrice_,
      wholesalePrice_, taxRate_{"0"}, openingStock_{"0"}, lowStockAlert_{"10"}, reorderPoint_{"5"}, reorderQuantity_,
      location_, weight_, length_, width_, height_, metaTitle_, metaDescription_, tagInput_;
  // The text boxes and the members of the values they edit.
  const FormTextFields<ProductFormValues> textFields_{
      {&name_, &ProductFormValues::name}, {&sku_, &ProductFormValues::sku}, {&barcode_, &ProductFormValues::barcode},
      {&hsCode_, &ProductFormValues::hsCode}, {&description_, &ProductFormValues::description},
      {&shortDescription_, &ProductFormValues::shortDescription}, {&costPrice_, &ProductFormValues::costPrice},
      {&sellingPrice_, &ProductFormValues::sellingPrice}, {&wholesalePrice_, &ProductFormValues::wholesalePrice},
      {&taxRate_, &ProductFormValues::taxRate}, {&openingStock_, &ProductFormValues::openingStock},
      {&lowStockAlert_, &ProductFormValues::lowStockAlert}, {&reorderPoint_, &ProductFormValues::reorderPoint},
      {&reorderQuantity_, &ProductFormValues::reorderQuantity}, {&location_, &ProductFormValues::location},
      {&weight_, &ProductFormValues::weight}, {&length_, &ProductFormValues::length},
      {&width_, &ProductFormValues::width}, {&height_, &ProductFormValues::height},
      {&metaTitle_, &ProductFormValues::metaTitle}, {&metaDescription_, &ProductFormValues::metaDescription}};
  // Everything else the form holds (its texts are ignored: the controllers hold them).
  ProductFormValues state_;
  // Edit mode: the product as it was loaded; an edit sends only what differs from it.
  ProductFormValues loaded_;
  std::unique_ptr<ProductImagesModel> images_;
  bool uploading_ = false;

  ProductSection section_ = ProductSection::basics;
  int step_ = 0;
  int furthestStep_ = 0;
  std::optional<ProductSection> openedFromReview_;
  std::optional<std::string> stepProblem_;
  bool autovalidate_ = false;
  bool saving_ = false;
  // One new product, one key: created again after an answer that never came, the same product goes under it.
  WriteKey createKey_;
  // The create key of each new variant row, by its local number.
  std::map<std::int64_t, WriteKey> variantKeys_;
  // One edit, one key: saved again after an answer that never came, the same change goes under it.
  WriteKey editKey_{"update_product"};
  std::size_t newVariantRows_ = 0;
  bool loading_ = false;
  bool defaultTaxPosted_ = false;
  bool hsCodeShown_ = false;  // the business's fiscal integration, as the last build read it
};
