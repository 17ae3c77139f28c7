/*
 * Replaces &NAME& tokens in a text with values from the print state, the printer definition, the
 * report and the directory block. replace() runs two passes: pass1() fills in everything but the
 * photo tokens and copies names it does not know, then pass2() resolves the photo tokens and fails
 * on any other '&' that is not doubled. Both write through append(), which enforces the length
 * limit. When either pass fails, the caller gets a failed result and a warning is issued, not a
 * partly replaced text.
 */
#include "print/tokens.h"

#include <cstdlib>

#include "text/ascii.h"
#include "dos/dos.h"
#include "dos/envblock.h"
#include "print/printer_config.h"
#include "screen/keys.h"

namespace ascii = platform::ascii;

namespace print {
namespace {

constexpr int kPhotoTitle = 0;
// First of three consecutive layout fields, 1 to 3; photo_foreground() adds 0 to 2 to this number,
// so they must stay together.
constexpr int kPhotoLayoutOne = 1;
constexpr int kPhotoStationery = 4;
constexpr int kPhotoSize35 = 5;
constexpr int kPhotoSize46 = 6;
constexpr int kFirstCaption = 7;
constexpr int kLastCaption = 42;
constexpr std::string_view kDefaults = "DEFAULTS";
constexpr std::string_view kFileToken = "&FILE&";

// Zero means no number and gives an empty text, so the tokens of a report whose header numbers are
// zero simply vanish.
std::string number_text(std::uint16_t n) { return n == 0 ? std::string() : std::to_string(n); }

// A text appended to the output; false once the output reaches its usable
// length, and the whole text is then given up.
bool append(std::string& out, std::string_view text, std::size_t usable) {
  for (char c : text) {
    out += c;
    if (out.size() >= usable) return false;
  }
  return true;
}

}  // namespace

std::uint16_t ReportTokenValues::header_number(HeaderNumber n) const {
  switch (n) {
    case HeaderNumber::kClient: return client;
    case HeaderNumber::kAppr: return appr;
    case HeaderNumber::kRappr: return rappr;
    case HeaderNumber::kRvwr1: return rvwr1;
    case HeaderNumber::kRvwr2: return rvwr2;
  }
  return 0;
}

// Pages count from 1 but are stored from 0. A page or field out of range reads as an empty field.
std::string ReportTokenValues::photo_field(int page, int field) const {
  if (page < 1 || page > 3 || field < 0 || field > kLastCaption) return {};
  return photo[page - 1][field];
}

// Writes no file: it counts the calls that succeed, and photo_writes_succeed makes them fail.
bool ReportTokenValues::write_photo_data(int) {
  if (!photo_writes_succeed) return false;
  ++photo_files_written;
  return true;
}

std::string TokenReplacer::directory(int entry) const {
  return platform::build_path(block_, entry, "");
}

// Compares only the first eight characters, ignoring case, so "defaults.dat" counts and so does
// "DEFAULTS2".
bool TokenReplacer::report_is_defaults() const {
  const std::string name = report_.report_name();
  if (name.size() < kDefaults.size()) return false;
  for (std::size_t i = 0; i < kDefaults.size(); ++i)
    if (ascii::upper(name[i]) != kDefaults[i]) return false;
  return true;
}

// For the template report, PIMPATH and ADDPATH point at DEFPATH when its
// companion file (the module extension with another last letter) is there.
std::string TokenReplacer::defaults_directory(int entry, char companion_letter) const {
  std::string ext = block_.module_extension();
  // An extension "XYZ" with the letter 'P' gives "DEFAULTS.XYP". back() must not be called on an
  // empty string, hence the test.
  if (!ext.empty()) ext.back() = companion_letter;
  const std::string companion = platform::build_path(block_, platform::DEFPATH, std::string(kDefaults) + "." + ext);
  return platform::dos::exists(companion) ? directory(platform::DEFPATH) : directory(entry);
}

// Stationery goes before size; a page with neither stationery nor the 35 size gets 102, even when
// nothing is filled in.
std::string TokenReplacer::photo_background(int page) const {
  if (!report_.photo_field(page, kPhotoStationery).empty()) return "100";
  if (!report_.photo_field(page, kPhotoSize35).empty()) return "101";
  return "102";
}

// Stationery gives 100 whatever the layout. Otherwise the size sets the base and the first filled
// layout is added: the 46 size with the second layout gives 104 + 1 = 105. Without a size or a
// layout the result is empty, which photo_page_used() takes as a page that cannot be printed.
std::string TokenReplacer::photo_foreground(int page) const {
  if (!report_.photo_field(page, kPhotoStationery).empty()) return "100";
  int base = 0;
  if (!report_.photo_field(page, kPhotoSize35).empty())
    base = 101;
  else if (!report_.photo_field(page, kPhotoSize46).empty())
    base = 104;
  else
    return {};
  for (int layout = 0; layout < 3; ++layout)
    if (!report_.photo_field(page, kPhotoLayoutOne + layout).empty()) return std::to_string(base + layout);
  return {};
}

// A page needs some text, the title or at least one caption, and also a foreground. The caption
// loop stops at the first filled field.
bool TokenReplacer::photo_page_used(int page) const {
  bool filled = !report_.photo_field(page, kPhotoTitle).empty();
  for (int f = kFirstCaption; !filled && f <= kLastCaption; ++f) filled = !report_.photo_field(page, f).empty();
  return filled && !photo_foreground(page).empty();
}

// Works from left to right and does not rescan the values it inserts, but pass2() reads them
// again, so an '&' inside a value is seen there as the start of a token.
bool TokenReplacer::pass1(std::string_view in, std::size_t usable, std::string& out) {
  struct PathToken {
    std::string_view name;
    int entry;
  };
  static constexpr PathToken kPaths[] = {
      {"MASPATH&", platform::MASPATH},   {"DEFPATH&", platform::DEFPATH},   {"DOCPATH&", platform::DOCPATH},
      {"TEXTPATH&", platform::TEXTPATH}, {"PAKPATH&", platform::PAKPATH},   {"COMPATH&", platform::COMPATH},
      {"COPYPATH&", platform::COPYPATH}, {"ARCPATH&", platform::ARCPATH},
  };
  std::size_t i = 0;
  while (i < in.size()) {
    const char c = in[i];
    if (c != '&') {
      if (!append(out, std::string_view(&c, 1), usable)) return false;
      ++i;
      continue;
    }
    // pass2() halves doubled ampersands once more, so one '&' in the final text takes four in the
    // input.
    if (i + 1 < in.size() && in[i + 1] == '&') {
      if (!append(out, "&", usable)) return false;
      i += 2;
      continue;
    }
    const std::string_view rest = in.substr(i + 1);
    // The names include their closing '&', so no name can match as the beginning of a longer one
    // and the order of the tests does not matter. Case counts.
    auto token = [&](std::string_view name) { return rest.substr(0, name.size()) == name; };
    // A following &FILE& is left in place: it is replaced by itself next.
    auto before_file = [&](std::string_view name) {
      // Valid only after token(name) has matched, because substr() throws when the rest is shorter
      // than the name. In "&DATPATH&&FILE&" the text after "DATPATH&" is "&FILE&".
      return rest.substr(name.size(), kFileToken.size()) == kFileToken && report_is_defaults();
    };
    std::string_view name;
    std::string value;
    if (token("OUTDEV&")) {
      name = "OUTDEV&";
      // A redirection in force replaces the device of the printer definition.
      value = st_.redirection.empty() ? printers_.definition().device : st_.redirection;
    } else if (token("FILE&")) {
      name = "FILE&";
      const std::string n = report_.report_name();
      // Cut at the first dot: "R12.DAT" gives "R12". Without a dot find() returns npos and the
      // whole name is taken.
      value = n.substr(0, n.find('.'));
    } else if (token("APPR&")) {
      name = "APPR&";
      value = number_text(report_.header_number(HeaderNumber::kAppr));
    } else if (token("RAPPR&")) {
      name = "RAPPR&";
      value = number_text(report_.header_number(HeaderNumber::kRappr));
    } else if (token("CLIENT&")) {
      name = "CLIENT&";
      value = number_text(report_.header_number(HeaderNumber::kClient));
    } else if (token("RVWR1&")) {
      name = "RVWR1&";
      value = number_text(report_.header_number(HeaderNumber::kRvwr1));
    } else if (token("RVWR2&")) {
      name = "RVWR2&";
      value = number_text(report_.header_number(HeaderNumber::kRvwr2));
    } else if (token("DATPATH&")) {
      name = "DATPATH&";
      value = directory(before_file(name) ? platform::DEFPATH : platform::DATPATH);
    } else if (token("PIMPATH&")) {
      name = "PIMPATH&";
      value = before_file(name) ? defaults_directory(platform::PIMPATH, 'P') : directory(platform::PIMPATH);
    } else if (token("ADDPATH&")) {
      name = "ADDPATH&";
      value = before_file(name) ? defaults_directory(platform::ADDPATH, 'A') : directory(platform::ADDPATH);
    } else if (token("ORDER&")) {
      name = "ORDER&";
      value = std::string(1, upper_flag(st_.order_f));
    } else if (token("TEMP&")) {
      name = "TEMP&";
      const char* temp = std::getenv("TEMP");
      // getenv() returns null for an unset variable, and a std::string must not be made from null.
      value = temp ? temp : "";
    } else if (token("LTYPE&")) {
      name = "LTYPE&";
      value = printers_.definition().ltype();
    } else if (token("INA&")) {
      name = "INA&";
      value = printers_.definition().ina();
    } else if (token("PRTLINE&")) {
      name = "PRTLINE&";
      value = std::to_string(st_.pair_second);
    } else if (token("PIC&")) {
      name = "PIC&";
      value = "N";
    } else if (token("APIC&")) {
      name = "APIC&";
      value = "N";
    } else if (token("PP3&")) {
      name = "PP3&";
      value = "FALSE";
    } else {
      for (const auto& p : kPaths) {
        if (token(p.name)) {
          name = p.name;
          value = directory(p.entry);
          break;
        }
      }
    }
    // The name, not the value, tells whether a token matched, since a value may rightly be empty.
    if (!name.empty()) {
      if (!append(out, value, usable)) return false;
      // Skips the opening '&' and the name with its closing '&'. In "&DATPATH&&FILE&" that is 1 +
      // 8 = 9 characters, so the next round starts at "&FILE&" and the two middle ampersands are
      // not taken for a doubled one.
      i += 1 + name.size();
      continue;
    }
    // Not a token of this pass: copied as it stands for the photo pass.
    const std::size_t close = in.find('&', i + 1);
    // An '&' with no partner later in the text, as in "A & B", fails the whole replacement.
    if (close == std::string_view::npos) return false;
    if (!append(out, in.substr(i, close - i + 1), usable)) return false;
    i = close + 1;
  }
  return true;
}

// Reads the output of pass1(), so it must run second. It knows nine tokens, three for each of the
// pages 1 to 3.
bool TokenReplacer::pass2(std::string_view in, std::size_t usable, std::string& out) {
  std::size_t i = 0;
  while (i < in.size()) {
    const char c = in[i];
    if (c != '&') {
      if (!append(out, std::string_view(&c, 1), usable)) return false;
      ++i;
      continue;
    }
    if (i + 1 < in.size() && in[i + 1] == '&') {
      if (!append(out, "&", usable)) return false;
      i += 2;
      continue;
    }
    const std::string_view rest = in.substr(i + 1);
    bool matched = false;
    for (int page = 1; page <= 3 && !matched; ++page) {
      const std::string n = std::to_string(page);
      const std::string photo = "PHOTO" + n + "&";
      const std::string bg = "PHOTOBG" + n + "&";
      const std::string fg = "PHOTOFG" + n + "&";
      std::string value;
      std::size_t length = 0;
      if (rest.substr(0, photo.size()) == photo) {
        length = photo.size();
        // The order matters: write_photo_data() is called only for a page in use, and "TRUE"
        // appears only when it succeeded. The call comes before the length test, so a replacement
        // that then fails for length has already made it, and a token that occurs twice makes it
        // twice.
        value = photo_page_used(page) && report_.write_photo_data(page) ? "TRUE" : "FALSE";
      } else if (rest.substr(0, bg.size()) == bg) {
        length = bg.size();
        value = photo_background(page);
      } else if (rest.substr(0, fg.size()) == fg) {
        length = fg.size();
        value = photo_foreground(page);
      } else {
        continue;
      }
      matched = true;
      if (!append(out, value, usable)) return false;
      i += 1 + length;
    }
    // Unlike pass1(), nothing is left for a later pass, so an unknown token is a failure here.
    if (!matched) return false;
  }
  return true;
}

Replacement TokenReplacer::replace(std::string_view input, std::size_t buffer_size) {
  if (buffer_size >= 128) messages_.error("replace() hstr[] to small");
  Replacement r;
  // A text without '&' is returned unchanged and is not held to the length limit; the result keeps
  // its initial value instead of becoming kReplaced.
  if (input.find('&') == std::string_view::npos) {
    r.text = std::string(input);
    return r;
  }
  // append() fails on reaching this length, so a buffer size of 80 gives 78 and lets at most 77
  // characters through. Sizes below 2 give 0, where the unsigned subtraction would wrap to a huge
  // limit.
  const std::size_t usable = buffer_size >= 2 ? buffer_size - 2 : 0;
  // Copied into a string because a string_view need not end in a null character, which the %s of
  // the warning relies on.
  const std::string first35(input.substr(0, 35));
  std::string work;
  if (!pass1(input, usable, work)) {
    messages_.warning("replace() block %d, com %d <%.35s>", st_.block, st_.command, first35.c_str());
    r.result = Replacement::Result::kFailed;
    return r;
  }
  std::string out;
  if (!pass2(work, usable, out)) {
    // Shows the text as pass1() left it, so the tokens of the first pass already appear as values
    // in this warning.
    const std::string text35 = work.substr(0, 35);
    messages_.warning("hard_replace() block %d, com %d <%.35s>", st_.block, st_.command, text35.c_str());
    r.result = Replacement::Result::kFailed;
    return r;
  }
  r.result = Replacement::Result::kReplaced;
  r.text = std::move(out);
  return r;
}

}  // namespace print
