/*
 * Builds, reads and rewrites document libraries, treating a library as one byte string in memory.
 * Free functions make names and paths and find, cut and join documents inside that string;
 * DocumentFiles adds the disk access and the messages. Reading goes from load, which checks the
 * header, through locate_document to parse_document. A change takes the library's change lock
 * before it loads or writes, builds the complete new image, and replaces the file through a
 * SafeWriter. Documents are found by counting 1Ah bytes, so positions hold only for the image they
 * were computed from.
 */
#include "documents/document_file.h"

#include <cstdio>

#include "platform/ascii.h"
#include "platform/dos.h"
#include "platform/envblock.h"
#include "screen/messages.h"

namespace documents {
namespace dos = platform::dos;

namespace {

// Low byte first; FF 01 gives 511. The caller must make sure that offset + 1 lies inside the
// image, as load does by checking the length of the header first.
std::uint16_t word_at(std::string_view image, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(image[offset]) |
                                    (static_cast<std::uint8_t>(image[offset + 1]) << 8));
}

// Overwrites two bytes in place, so the string must already reach offset + 1. Only the low 16 bits
// of the value are kept.
void put_word(std::string& out, std::size_t offset, int value) {
  out[offset] = static_cast<char>(value & 0xFF);
  out[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// A path without a drive prefix is taken to lie on the current drive.
char drive_of(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return path[0];
  return dos::current_drive();
}

}  // namespace

Document deleted_document() { return Document(4); }

// Also true for a document with no strings at all, such as one stored as a lone 1Ah.
bool is_blank(const Document& document) {
  for (const auto& s : document)
    if (!s.empty()) return false;
  return true;
}

// ---- names and places -----------------------------------------------------

std::string documents_extension(std::string_view module_extension) {
  std::string ext(module_extension);
  if (ext.empty()) return "D";
  ext.back() = 'D';
  return ext;
}

std::string document_file_name(std::string_view field_code, std::string_view module_extension) {
  return std::string(field_code) + "." + documents_extension(module_extension);
}

std::string scrap_file_name(std::string_view module_extension) {
  return "SCRAP." + documents_extension(module_extension);
}

std::string document_path(const platform::EnvironmentBlock& block, std::string_view field_code) {
  return platform::build_path(block, platform::DOCPATH, document_file_name(field_code, block.module_extension()));
}

std::string scrap_path(const platform::EnvironmentBlock& block) {
  return platform::build_path(block, platform::DOCPATH, scrap_file_name(block.module_extension()));
}

// ---- field groups -----------------------------------------------------------

// Letter, page within the letter, first field, number of fields (all from 0).
const std::array<FieldGroup, 5> kFieldGroups = {{
    {'!', 0, 3, 4},  // the location group: City, County, State, Zip (no section of this form)
    {'A', 0, 3, 3},  // City, State, Zip
    {'F', 0, 2, 2},  // the review appraiser's name and certification
    {'H', 0, 1, 6},  // attention, client name and address, salutation
    {'H', 0, 2, 4},  // client name and address
}};

// Matches only the first field of a group: ('A', 0, 3) gives row 1, while ('A', 0, 4), inside the
// same group, gives -1 and so a group size of 1.
int field_group_row(char letter, int page_in_section, int field) {
  for (std::size_t i = 0; i < kFieldGroups.size(); ++i) {
    const FieldGroup& g = kFieldGroups[i];
    if (g.letter == letter && g.page == page_in_section && g.first_field == field) return static_cast<int>(i);
  }
  return -1;
}

int field_group_size(char letter, int page_in_section, int field) {
  const int row = field_group_row(letter, page_in_section, field);
  return row < 0 ? 1 : kFieldGroups[static_cast<std::size_t>(row)].fields;
}

// ---- the bytes of a library ---------------------------------------------------

std::string document_bytes(const Document& document) {
  std::string out;
  int n = 0;
  for (const auto& s : document) {
    // Lets ten strings through and drops the rest, because parse_document stops at ten as well.
    if (n++ == kMostStrings) break;
    // A string ends at its first NUL, as it would in the file.
    out += std::string_view(s).substr(0, s.find('\0'));
    out += '\0';
  }
  out += kDocumentEnd;
  return out;
}

std::string header_bytes(int count) {
  std::string out(kHeaderBytes, '\0');
  put_word(out, 0, kDocumentVersion);
  put_word(out, 2, count);
  return out;
}

// Skips one 1Ah per earlier document: if document 0 is "A", NUL, 1Ah, index 1 gives 4 + 3 = 7. An
// offset returned is no proof that a document is there; it can equal the image size, as for index
// 0 of a library that is only a header.
std::optional<std::size_t> locate_document(std::string_view image, int index) {
  std::size_t pos = kHeaderBytes;
  if (image.size() < pos) return std::nullopt;
  for (int seen = 0; seen < index; ++seen) {
    const auto end = image.find(kDocumentEnd, pos);
    if (end == std::string_view::npos) return std::nullopt;
    pos = end + 1;
  }
  return pos;
}

// Zero is free to mean "no end mark", since a stored document takes at least the one byte of its
// 1Ah.
std::size_t document_size(std::string_view image, std::size_t offset) {
  if (offset > image.size()) return 0;
  const auto end = image.find(kDocumentEnd, offset);
  return end == std::string_view::npos ? 0 : end + 1 - offset;
}

StoredDocuments stored_documents(const Library& library) {
  StoredDocuments out;
  const std::string_view image = library.image;
  std::size_t pos = kHeaderBytes;
  for (int n = 0; n < library.count && pos < image.size(); ++n) {
    const auto end = image.find(kDocumentEnd, pos);
    if (end == std::string_view::npos) {
      out.documents.push_back(std::string(image.substr(pos)) + kDocumentEnd);
      pos = image.size();
      break;
    }
    out.documents.emplace_back(image.substr(pos, end + 1 - pos));
    pos = end + 1;
  }
  // With a count of 2 and three documents in the file, the third lands here, so that a pass
  // handing rest back to store does not lose it.
  if (pos < image.size()) out.rest = image.substr(pos);
  return out;
}

Document parse_document(std::string_view image, std::size_t offset) {
  Document d;
  std::size_t pos = offset;
  while (static_cast<int>(d.size()) < kMostStrings && pos < image.size()) {
    const auto nul = image.find('\0', pos);
    const auto end = image.find(kDocumentEnd, pos);
    // Without the comparison of the two positions, the last string of one document would be
    // followed by the strings of the next: the NUL found may lie beyond this document's 1Ah.
    if (nul == std::string_view::npos || (end != std::string_view::npos && end < nul)) break;
    d.emplace_back(image.substr(pos, nul - pos));
    pos = nul + 1;
  }
  return d;
}

bool network_drive_with_locks(char drive_letter) { return dos::network_drive_with_locks(drive_letter); }

// ---- operations ---------------------------------------------------------------

void DocumentFiles::show(std::string_view message) { screen::message_and_wait(screen_, message); }

Library DocumentFiles::load(std::string_view path) {
  Library lib;
  auto bytes = dos::read_file(path, kMostLibraryBytes);
  if (!bytes) {
    // The read can fail with no DOS error set; a read fault is put in its place so that error and
    // why still describe a failure. The status stays at its initial kCannotOpen.
    lib.error = dos::last_error() == dos::kOk ? dos::kReadFault : dos::last_error();
    lib.why = dos::last_error() == dos::kOk ? dos::error_text(dos::kReadFault) : dos::last_error_words();
    if (lib.error == dos::kFileTooLarge) show(dos::too_large_message(path, kMostLibraryBytes));
    return lib;
  }
  lib.image = std::move(*bytes);
  // The length is tested before word_at looks at offsets 0 and 2.
  if (lib.image.size() < static_cast<std::size_t>(kHeaderBytes)) {
    lib.status = Library::Status::kShortHeader;
  } else if (word_at(lib.image, 0) != kDocumentVersion) {
    lib.status = Library::Status::kBadVersion;
  } else {
    lib.status = Library::Status::kRead;
    lib.count = word_at(lib.image, 2);
  }
  return lib;
}

// Only a wrong version is reported here; a missing file, a short header or a number out of range
// gives null without a message from this method.
std::optional<Document> DocumentFiles::read(std::string_view path, int n) {
  const Library lib = load(path);
  if (lib.status == Library::Status::kBadVersion) show(kBadVersionMessage);
  if (lib.status != Library::Status::kRead || n < 1 || n > lib.count) return std::nullopt;
  const auto at = locate_document(lib.image, n - 1);
  if (!at) return std::nullopt;
  return parse_document(lib.image, *at);
}

int DocumentFiles::count(std::string_view path) {
  const Library lib = load(path);
  return lib.status == Library::Status::kRead ? lib.count : 0;
}

std::optional<dos::ChangeLock> DocumentFiles::change(std::string_view path) {
  std::optional<dos::ChangeLock> lock(std::in_place, path);
  if (lock->acquired()) return lock;
  show(dos::in_use_message(path));
  return std::nullopt;
}

// The lock is taken before the load and kept in a local until the return, so no other holder of
// the lock can change the library between reading and replacing it. The result may differ from n -
// 1: n = 5 on a library of two documents appends and returns 2.
int DocumentFiles::write_doc(std::string_view path, const Document& strings, int n) {
  if (n > kMostDocuments) return -1;
  const auto lock = change(path);
  if (!lock) return -1;
  bool created = false;
  Library lib = load(path);
  if (lib.status == Library::Status::kCannotOpen) {
    const int error = dos::last_error();
    if (error != dos::kFileNotFound) {
      // A library that is there but cannot be read (or a documents
      // directory that is missing) refuses the save; the run goes on.
      char text[40];
      std::snprintf(text, sizeof text, "write_doc - ERROR #%d", error);
      show(text);
      return -1;
    }
    created = true;
    lib.image = header_bytes(0);
    lib.count = 0;
  } else if (lib.status == Library::Status::kShortHeader) {
    return -1;
  } else if (lib.status == Library::Status::kBadVersion) {
    show(kBadVersionMessage);
    return -1;
  }

  const std::string doc = document_bytes(strings);
  const int index = n - 1;
  int result = 0;
  std::string out;
  if (index >= 0 && index < lib.count) {
    const auto at = locate_document(lib.image, index);
    if (!at) return -1;  // the count promises more documents than the file holds
    // Zero here means that no 1Ah follows the document.
    std::size_t old_size = document_size(lib.image, *at);
    // The last document of a file cut short before its 1Ah: through the end.
    if (old_size == 0) old_size = lib.image.size() - *at;
    // The offset is the end of the file: the header counts this document, but no byte of it
    // exists.
    if (old_size == 0) return -1;
    out = lib.image.substr(0, *at) + doc + lib.image.substr(*at + old_size);
    result = index;
  } else {
    // Reached with a full library only when n is below 1, because an n from 1 to 512 then falls
    // into the replacing branch.
    if (lib.count >= kMostDocuments) return -1;
    out = lib.image + doc;
    // The count is raised in the new image only, so document and count reach the disk together.
    put_word(out, 2, lib.count + 1);
    result = lib.count;
  }

  // The commit comes last, and a failure at any of the three steps ends the save. For a library
  // that did not exist the caller gets -2 and no message from here.
  dos::SafeWriter writer(path);
  if (!writer.ok() || !writer.file().write(out) || !writer.commit()) {
    if (created) return -2;
    char text[40];
    std::snprintf(text, sizeof text, "write_doc - ERROR #%d", dos::last_error());
    show(text);
    return -1;
  }
  if (created && network_drive_with_locks(drive_of(path))) {
    // Created in use: the mark of this station, held as a claim would hold it.
    dos::take_claim(path);
    // The hidden bit is added to the attributes already set; if they cannot be read, it is set
    // alone.
    const auto attributes = dos::get_attributes(path).value_or(0);
    dos::set_attributes(path, static_cast<std::uint8_t>(attributes | dos::kHidden));
  }
  return result;
}

// A short header or wrong version also gives true, since those bytes were read; callers must check
// the status themselves.
bool DocumentFiles::read_whole(const Library& library, std::string_view path) {
  if (library.status != Library::Status::kCannotOpen) return true;
  if (library.error == dos::kFileNotFound || library.error == dos::kPathNotFound) return true;
  if (library.error == dos::kFileTooLarge) return false;  // the load has said so
  show(std::string(platform::ascii::file_name_of(path)) + " cannot be read: " + library.why);
  return false;
}

bool DocumentFiles::store(std::string_view path, const std::vector<std::string>& documents_as_bytes,
                          std::string_view rest) {
  const auto lock = change(path);
  if (!lock) return false;
  // A library that is already gone counts as success, even though the removal itself fails.
  if (documents_as_bytes.empty() && rest.empty()) return dos::remove(path) || !dos::exists(path);
  // The count covers the listed documents only; what is in rest is written after them but stays
  // uncounted, as it was when stored_documents split it off.
  std::string out = header_bytes(static_cast<int>(documents_as_bytes.size()));
  for (const auto& d : documents_as_bytes) out += d;
  out += rest;
  dos::SafeWriter writer(path);
  return writer.ok() && writer.file().write(out) && writer.commit();
}

}  // namespace documents
