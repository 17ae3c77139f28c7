// Loaded into the programs a benchmark runs (LD_PRELOAD): as each process
// ends, its peak memory (VmHWM: that of the program it runs, whatever it
// was started from) is added to the file named by OWL_PEAK_FILE, one line
// of "name kB". Only the C library is used, so that it fits any program.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

__attribute__((destructor)) void note_peak() {
  const char* out = std::getenv("OWL_PEAK_FILE");
  if (!out || !*out) return;
  char status[8192];
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const ssize_t n = ::read(fd, status, sizeof status - 1);
  ::close(fd);
  if (n <= 0) return;
  status[n] = '\0';
  const char* hwm = std::strstr(status, "VmHWM:");
  const char* name = std::strstr(status, "Name:");
  if (!hwm || !name) return;
  char line[256];
  char comm[64] = {};
  std::sscanf(name, "Name: %63s", comm);
  const long kb = std::strtol(hwm + 6, nullptr, 10);
  const int len = std::snprintf(line, sizeof line, "%s %ld\n", comm, kb);
  const int o = ::open(out, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (o < 0) return;
  if (::write(o, line, static_cast<std::size_t>(len)) < 0) {
  }
  ::close(o);
}

}  // namespace
