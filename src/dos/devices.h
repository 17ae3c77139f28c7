#pragma once
// DOS character devices as outputs. The launcher's settings map each name to
// the screen (CON), nothing (NUL), a host device, a file in the
// installation, the system print queue command, or a directory that
// receives each job as a PDF. A print command and a PDF get the whole job
// when the output is closed, so a failure can be retried like a printer
// that was out of paper.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/cp437.h"

namespace platform::devices {

inline constexpr std::string_view kDeviceNames[] = {"CON", "PRN", "LPT1", "LPT2", "LPT3",
                                                   "AUX", "COM1", "COM2", "NUL"};

enum class Kind {
  kScreen,        // CON: the console teletype
  kNull,          // NUL: discarded
  kHostDevice,    // a host device node, opened for writing
  kFile,          // a host file, appended to
  kPrintCommand,  // a command (program and arguments, no shell) fed the job on its standard input
  kPdf,           // a directory: each job becomes a PDF file there, made by the installed renderer
};

struct Target {
  Kind kind = Kind::kNull;
  std::string where;  // device path, file path, the command line, or the directory
};

// "print:lp -s", "file:/home/u/owl/PRN.TXT", "device:/dev/usb/lp0", "pdf:/home/u/owl/OUTPUT",
// "screen", "null".
std::optional<Target> parse_target(std::string_view text);
std::string format_target(const Target& t);

void set_device_map(const std::map<std::string, Target>& map);
const std::map<std::string, Target>& device_map();
// The device name of a DOS path ("PRN", from "prn", "C:\X\LPT1.TXT" ...), if it names one.
std::optional<std::string> device_of(std::string_view dos_path);
// Where a device goes: the map's entry; CON and NUL have built-in defaults;
// an unmapped printer or port name is an error (null).
std::optional<Target> target_of(std::string_view device_name);

// The character set a printer or port takes (TROVE.INI [device_charsets]):
// what the programs write in the PC character set goes out in it. A device
// without a setting of its own takes UTF-8 when it is print: or file: (the
// host's text), and the PC's bytes as they are when it is device: (a
// printer of the PC's kind); pdf: and the screen draw the PC's characters
// themselves.
void set_device_charsets(const std::map<std::string, Charset>& sets);
const std::map<std::string, Charset>& device_charsets();
Charset charset_of(std::string_view device_name);
// Characters that went to a device as their plain forms, because its set
// lacks them (a box line to an ASCII printer): how many, since the last
// call, and the last device that had some. Null when there were none.
struct PlainCharacters {
  std::string device;
  Charset set = Charset::kPc;
  std::size_t count = 0;
};
std::optional<PlainCharacters> take_plain_characters();
// What the programs say of them: "LPT1 takes ascii: 12 characters printed
// as plain letters".
std::string plain_characters_note(const PlainCharacters& plain);

// Before it opens an output, the program labels the jobs it sends. The
// label's name is the job's name in a print queue ({job} in a print
// command, below); a pdf: target takes the name without its directory and
// extension as the document's title and, in plain letters, as its file name
// (document_base_name). A document also takes the label's paper.
enum class Paper { kLetter, kA4 };
struct JobLabel {
  std::string name;  // what is printed: "SMITH.OWL" (the review's file); empty: none
  Paper paper = Paper::kLetter;
};
void set_job_label(JobLabel label);

// pdf: targets. This layer links no PDF library: the program's main installs
// the renderer that turns a job's bytes into a document, which is written
// into the target's directory as NAME.PDF, then NAME-2.PDF ..., never
// replacing a file that is there. A job that cannot be rendered or written
// asks the critical-error handler like a printer that is not ready.
struct DocumentJob {
  std::string_view bytes;  // what the program wrote, control bytes and all
  std::string title;
  Paper paper = Paper::kLetter;
};
// Fills document with the file's bytes; false with the reason when it cannot.
using DocumentRenderer = std::function<bool(const DocumentJob& job, std::string& document, std::string& why)>;
void set_document_renderer(DocumentRenderer renderer);
// The host path of the file the last job to a pdf: target was written to,
// once; null when none was written since the last call.
std::optional<std::string> take_delivered_file();
// The title of the document of a job of that label: the name without a DOS
// directory or extension, in upper case; "PRINT" when nothing is left.
std::string document_title(std::string_view label_name);
// Its file name: the title's letters, digits, '-' and '_'.
std::string document_base_name(std::string_view label_name);

// DOS critical errors (INT 24h): a device write or close that fails asks the
// installed handler, which answers retry or fail; a handler that wants the
// program aborted throws ProgramExit itself. Without a handler the
// operation fails.
enum class Answer { kRetry, kFail };
struct CriticalError {
  int code = 2;              // 0 write-protected, 2 device not ready, 9 out of paper, 10 write fault ...
  std::string device;        // device name for character devices, empty for drives
  char drive = 0;            // drive letter for disk errors
  std::uint16_t attribute_word = 0x8000;  // bit 15 set: character device
  std::string detail;        // the host's explanation (what a print command said), for messages
};
void set_critical_error_handler(std::function<Answer(const CriticalError&)> handler);
// Called by the file layer; returns the handler's answer (kFail without one).
Answer raise_critical_error(const CriticalError& e);

// In a print command, {job} stands for the name the job goes by in the print
// queue: the label's name; "OWL" for a job without a label.
inline constexpr std::string_view kJobPlaceholder = "{job}";
inline constexpr const char* kDefaultJobName = "OWL";

// What a printer or port name really goes to, for a menu line, when that is
// not a printer: "file C:\OUTPUT\PRN.PRN" (the DOS path where the file lies
// on a drive, else the host path), "discarded" for null; empty for a print
// command, a host device, the screen or a name that is not mapped.
std::string target_note(std::string_view device_name);

}  // namespace platform::devices
