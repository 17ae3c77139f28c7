#pragma once
// A review as JSON: one object with the review's name, its dates, where it
// resumes, the release that wrote the export, every field in form order
// (code, section, page, label, type, width, the value exactly as stored and,
// for the number fields, its number), the invoice's totals, the addendum
// sections as paragraphs and section J's custom definition. Text is UTF-8,
// converted from the PC character set. docs/review.schema.json describes it;
// "schema_version" says which version of it an object follows.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "exchange/field_names.h"
#include "platform/dos.h"

namespace form {
struct FieldRecord;
}
namespace screen {
class Numbers;
}

namespace exchange {

class Workspace;

inline constexpr int kSchemaVersion = 1;
using Json = nlohmann::ordered_json;

// What the export says about the review beside its contents.
struct ReviewFacts {
  std::string name;     // "SMITH", without the extension
  std::string file;     // "SMITH.OWL"
  std::string release;  // the release text of the installation
  std::optional<platform::dos::Stamp> saved;          // the report file's date
  std::optional<platform::dos::Stamp> addenda_saved;  // the addendum file's, if there is one
};

// "2024-05-01T14:02:10" (a DOS date and time, to two seconds).
std::string stamp_text(const platform::dos::Stamp& stamp);

// The number of a number field's value (types 5, 6 and 9) read as the
// field editor reads it; none for an empty value, a text that is not a
// number, or a field of another type.
std::optional<double> field_number(screen::Numbers& numbers, const form::FieldRecord& record);

// The review loaded in the workspace (report and addenda). only: the fields
// to list (all when empty). The addendum store may grow the empty line a
// section gets when its last line is a ruler or default text, as its save
// does.
Json review_to_json(Workspace& workspace, const ReviewFacts& facts, const std::vector<FieldPlace>& only = {});

// One field as the export lists it.
Json field_to_json(Workspace& workspace, FieldPlace place);

}  // namespace exchange
