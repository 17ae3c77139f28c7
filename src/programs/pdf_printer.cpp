/*
 * Passes a print job to the PDF module through a C function pointer and copies the results back
 * into C++ strings. The module is looked up once per process and never unloaded.
 */
#include "programs/pdf_printer.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace programs {
namespace {

using Render = int (*)(const char*, std::size_t, const char*, int, char**, std::size_t*, char**);

// The module beside the program's own file (its links followed), never
// from a search path.
Render load(std::string& why) {
  char self[PATH_MAX];
  // readlink writes no terminator, so the path below is built from n.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    why = "the PDF printer's module cannot be found";
    return nullptr;
  }
  std::string path(self, static_cast<std::size_t>(n));
  path = path.substr(0, path.rfind('/') + 1) + "libowl_pdf_printer.so";
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* e = ::dlerror();
    why = "the PDF printer cannot be loaded (" + std::string(e ? e : path) + ")";
    return nullptr;
  }
  auto render = reinterpret_cast<Render>(::dlsym(module, "owl_pdf_render"));
  if (!render) why = "the PDF printer's module is not one";
  return render;
}

}  // namespace

bool render_with_pdf_module(const platform::devices::DocumentJob& job, std::string& document, std::string& why) {
  static std::string load_error;
  // Runs once, and a failed load is not tried again: later jobs report the reason kept in
  // load_error, which must therefore be declared first.
  static const Render render = load(load_error);
  if (!render) {
    why = load_error;
    return false;
  }
  char* out = nullptr;
  char* reason = nullptr;
  std::size_t size = 0;
  const bool ok = render(job.bytes.data(), job.bytes.size(), job.title.c_str(),
                         job.paper == platform::devices::Paper::kA4 ? 1 : 0, &out, &size, &reason) == 1;
  // Copied by size, because a PDF can contain zero bytes.
  if (ok) document.assign(out, size);
  if (reason) why = reason;
  // The module allocates both with malloc; free accepts the one left null.
  std::free(out);
  std::free(reason);
  return ok;
}

}  // namespace programs
