#pragma once
// A review made from JSON (an export, or an order from another system).
// Only the fields the object names are set; every other field stays as a
// new review has it. Each value goes through the rules of typing it: the
// field's width, its type (a number is read and formatted as the field
// editor does, a right-aligned text is moved to the end), the box groups'
// marks, and the field rules run as when the field is left with RETURN, in
// form order, so that the invoice adds itself up. The addendum sections the
// object names replace their text; the others keep their default text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "form/report_file.h"

namespace exchange {

class Workspace;

// Parses JSON text. A syntax error gives none, and in why the line and
// column where it was found (from 1) and what was wrong.
std::optional<nlohmann::json> parse_json(std::string_view text, std::string& why);

// The review name the object gives ("review"), or empty.
std::string review_name_in(const nlohmann::json& object);

struct ImportResult {
  // What was refused, each naming the field (code and label) or the part
  // of the object and saying why. When there is any, the workspace holds
  // a half-made review that must not be written.
  std::vector<std::string> refusals;
  // Where the review resumes: the object's "resume", else page 1 of
  // section A, so that it opens there.
  form::ReportPosition position{'A', 0, -1};
};

// Applies the object to the new review set up in the workspace
// (Workspace::start_new).
ImportResult apply_review(Workspace& workspace, const nlohmann::json& object);

}  // namespace exchange
