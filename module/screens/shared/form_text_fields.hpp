#pragma once
// The text boxes of a form bound to the text members of its values, in one table: the form fills every box
// from its member and reads every member back from its box, in the table's order. The table points at
// boxes of the view that holds it, so it is declared after them and never copied.
//
//   const FormTextFields<ProductFormValues> textFields_{{&name_, &ProductFormValues::name},
//                                                       {&sku_, &ProductFormValues::sku}};
//   textFields_.fill(values);      // name_.setText(values.name), then sku_.setText(values.sku)
//   textFields_.readInto(values);  // values.name = name_.text(), values.sku = sku_.text()
//
// A box may also name the key its text is sent under: `{&city_, &Warehouse::city, "city"}`;
// `writeTrimmed(body)` then sets body["city"] to the trimmed text (boxes without a key are not sent).

#include <initializer_list>
#include <string>
#include <vector>

#include "core/utils/json.hpp"
#include "core/utils/text.hpp"
#include "ui/controls.hpp"

template <typename Values>
class FormTextFields {
 public:
  struct Field {
    ui::TextController* box;
    std::string Values::*member;
    const char* key = nullptr;
  };

  FormTextFields(std::initializer_list<Field> fields) : fields_(fields) {}
  FormTextFields(const FormTextFields&) = delete;
  FormTextFields& operator=(const FormTextFields&) = delete;

  void fill(const Values& values) const {
    for (const Field& field : fields_) field.box->setText(values.*field.member);
  }
  void readInto(Values& values) const {
    for (const Field& field : fields_) values.*field.member = field.box->text();
  }
  void writeTrimmed(nlohmann::json& body) const {
    for (const Field& field : fields_) {
      if (field.key) body[field.key] = trimText(field.box->text());
    }
  }

 private:
  std::vector<Field> fields_;
};
