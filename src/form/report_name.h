#pragma once
// Report and queue file names as they may arrive on a command line. They
// are passed on into other programs' command lines (and through print
// scripts into commands a shell runs), so only plain DOS file names pass:
// one to eight letters, digits, '_' or '-', a period and an extension.
#include <string>
#include <string_view>

namespace form {

// With a required extension (the module extension), the name must carry
// exactly it; without one, any extension of one to three such characters.
// Case is ignored.
bool is_plain_file_name(std::string_view name, std::string_view required_extension = {});

// The base name alone (before the period): one to eight such characters,
// and not the name of a DOS device (PRN, NUL, CON, AUX, LPT1-LPT3, COM1,
// COM2), which DOS opens in place of a file whatever the extension.
bool is_plain_base_name(std::string_view base);
bool is_device_base_name(std::string_view base);
// What may still grow into a plain base name while it is typed: up to
// eight such characters, device names included.
bool could_begin_plain_base_name(std::string_view typed);

// The message for a name that is not a plain report name: the name as
// typed (printable, cut at 24), and why (a device's name, or the rule).
std::string bad_report_name(std::string_view name, std::string_view module_extension);

}  // namespace form
