#pragma once
// Document libraries and the scrap file. A library keeps reusable texts for
// one form field, or for a group of neighbouring fields filled together; it
// is named after the field's section code ("A-1-7.OWD"). The scraps are one
// more library ("SCRAP.OWD") holding pieces cut from fields and addenda.
//
// File format (little-endian):
//   0  version, always 511 (01FFh)      2  number of documents
//   4  the documents, one after the other: up to ten NUL-terminated
//      strings, then the byte 1Ah
// Documents are numbered from 1 by their position; there is no index. A
// deleted document is four empty strings until the library is renumbered
// or sorted. A library holds at most 512 documents.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_locks.h"

namespace platform {
class EnvironmentBlock;
}
namespace screen {
class Screen;
}

namespace documents {

inline constexpr std::uint16_t kDocumentVersion = 511;
inline constexpr int kHeaderBytes = 4;
inline constexpr int kMostDocuments = 512;
inline constexpr int kMostStrings = 10;
inline constexpr char kDocumentEnd = '\x1A';
// The largest library read: 512 documents of ten strings, each string with
// its NUL shorter than the 4096-byte read buffer, and the 1Ah.
inline constexpr std::uint64_t kMostLibraryBytes =
    kHeaderBytes + std::uint64_t{kMostDocuments} * (kMostStrings * 4095 + 1);

inline constexpr std::string_view kBadVersionMessage = "Error...Bad Document Version Number.";

// A document: its strings, one per field of its field group.
using Document = std::vector<std::string>;

// What a deleted document is replaced by.
Document deleted_document();
// True when every string is empty (a deleted document).
bool is_blank(const Document& document);

// ---- names and places -----------------------------------------------------

// The module extension with its last letter replaced by D ("OWL" -> "OWD").
std::string documents_extension(std::string_view module_extension);
// "A-1-7.OWD"; an empty field code (the addendum's first and last
// sections) gives ".OWD".
std::string document_file_name(std::string_view field_code, std::string_view module_extension);
std::string scrap_file_name(std::string_view module_extension);
// Full paths in the documents directory (DOCPATH) of the block.
std::string document_path(const platform::EnvironmentBlock& block, std::string_view field_code);
std::string scrap_path(const platform::EnvironmentBlock& block);

// ---- field groups -----------------------------------------------------------

// Consecutive fields that are saved and filled as one document: the group
// that starts at (letter, page within the letter, first field), all from 0.
// Every other field is a group of one.
struct FieldGroup {
  char letter;
  int page;
  int first_field;
  int fields;
};
extern const std::array<FieldGroup, 5> kFieldGroups;

// The group that starts at the field: its row of kFieldGroups, or -1 when
// the field forms a group of one.
int field_group_row(char letter, int page_in_section, int field);
// The number of fields of the group starting at the field (1 for none).
int field_group_size(char letter, int page_in_section, int field);
// The row whose entries show as "City", "County", "State" and "Zip".
inline constexpr int kLocationGroupRow = 0;

// ---- the bytes of a library ---------------------------------------------------

// A document as stored: each string (at most ten) with its NUL, then 1Ah.
std::string document_bytes(const Document& document);
// The header (511, count).
std::string header_bytes(int count);
// The offset of the document with the 0-based index: counting 1Ah bytes
// from offset 4. Null when the file ends first.
std::optional<std::size_t> locate_document(std::string_view image, int index);
// Bytes from the offset through the next 1Ah; 0 when the file ends first.
std::size_t document_size(std::string_view image, std::size_t offset);
// The strings of the document at the offset: up to ten, each ended by a
// NUL; a 1Ah ends the document, a string cut off by it or by the end of
// the file is not taken.
Document parse_document(std::string_view image, std::size_t offset);

// The network check: true when the drive is a network drive on which
// record locks work (a temporary file in the drive's current directory is
// locked and unlocked). A library created on such a drive is created
// hidden, which is the in-use mark of a station that holds it.
bool network_drive_with_locks(char drive_letter);

// ---- operations ---------------------------------------------------------------

// A whole library in memory, as the browser's passes read it.
struct Library {
  enum class Status { kRead, kCannotOpen, kShortHeader, kBadVersion };
  Status status = Status::kCannotOpen;
  int count = 0;      // the header's count
  std::string image;  // every byte of the file
  int error = 0;      // kCannotOpen: the DOS error (file not found, or why it could not be read)
  std::string why;    // kCannotOpen: that error in words ("Permission denied")
};

// The documents the header counts, each as stored through its 1Ah, for a
// pass that writes the library anew. The last one of a file cut short
// before its 1Ah runs to the end of the file (its 1Ah put back), as the
// browser shows it; a count beyond the documents there gives fewer. What
// the file holds after the counted documents stays in rest, unchanged.
struct StoredDocuments {
  std::vector<std::string> documents;
  std::string rest;
};
StoredDocuments stored_documents(const Library& library);

// The document file operations. Each call opens the file and closes it
// before it returns. Messages go to the bottom line of the screen. Every
// change is a read-change-write under the library's change lock: when
// another program holds it longer than the lock wait, "NAME.OWD is in use,
// try again" is shown and nothing changes.
class DocumentFiles {
 public:
  explicit DocumentFiles(screen::Screen& screen) : screen_(screen) {}

  // Document n (from 1); null when the file cannot be read, its header is
  // short or of another version ("Error...Bad Document Version Number."),
  // or n is below 1 or beyond the count.
  std::optional<Document> read(std::string_view path, int n);
  // Replaces document n when 1 <= n <= count, otherwise appends (at most
  // ten strings). Returns the 0-based index of the written document; -1
  // when the header is short or of another version, the library already
  // holds 512 documents, n is 513 or more, or the file cannot be opened or
  // written; -2 when a missing file cannot be created. The library is
  // rewritten through a temporary file, so a failed write leaves it as it
  // was.
  int write_doc(std::string_view path, const Document& strings, int n);
  // The header's count; 0 when the file cannot be read or is not a library.
  int count(std::string_view path);

  // Every byte of the library and its header's count.
  Library load(std::string_view path);
  // Writes the documents as the whole library, then rest (deleting the
  // library when both are empty), through a temporary file. False when it
  // could not be written.
  bool store(std::string_view path, const std::vector<std::string>& documents_as_bytes, std::string_view rest = {});
  // False when the library is there but could not be read whole: a pass
  // that rewrites it must not write over it. "A-1-7.OWD cannot be read:
  // Access denied" is shown. A missing library is left to the caller.
  bool read_whole(const Library& library, std::string_view path);

  // The change lock for a read-change-write that spans several calls (the
  // browser's passes); null, with the message shown, when it is in use.
  std::optional<platform::dos::ChangeLock> change(std::string_view path);

 private:
  void show(std::string_view message);

  screen::Screen& screen_;
};

}  // namespace documents
