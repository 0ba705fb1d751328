#pragma once
// The business's document templates on the server: the list, saving one template's settings, and a
// preview PDF of unsaved settings rendered by the server.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/task.hpp"
#include "data/models/documents/document_template_info.hpp"
#include "data/repositories/base_repository.hpp"

class DocumentsRepository : public BaseRepository {
 public:
  using BaseRepository::BaseRepository;

  static constexpr const char* kTemplatesPath = "/api/tenant-config/document-templates/";
  static constexpr const char* kPreviewPath = "/api/tenant-config/document-templates/preview/";

  async::Task<std::vector<DocumentTemplateInfo>> listTemplates();
  async::Task<DocumentTemplateInfo> saveTemplate(std::string docType, nlohmann::json settings);
  async::Task<std::string> previewPdf(std::string docType, nlohmann::json settings);
  // Removes the business's own design of the type; answers the template as the server now holds it.
  async::Task<DocumentTemplateInfo> resetTemplate(std::string docType);

  // The rows of a list answer: a list, or the "results", "data" or "items" of an object (one level deeper
  // too); anything else gives none.
  static std::vector<nlohmann::json> templateRows(const nlohmann::json& body);
  // The PDF of a binary answer, or the failure text it carries.
  static std::string pdfOrFailure(int status, const nlohmann::json& body);

 private:
  async::Task<std::string> bytes(std::string path, std::string method, nlohmann::json data);
};
