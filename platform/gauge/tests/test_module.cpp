// A module as small as a host can load. It leaves its traces where they outlive it: in the
// host's named variables, through the table it was given ("gauge-test started" when it
// started with a table, "gauge-test stopped" when stopped), and, when QEL_GAUGE_TEST_MARKS
// names a file, one appended line for each ("DLLStart EFIS Mode 2", "DLLStop").
// GAUGE_TEST_OMIT_<export> leaves that export out.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gauge/gauge.h"

namespace gauge = platform::gauge;

#define GAUGE_TEST_EXPORT __attribute__((visibility("default")))

#ifdef GAUGE_TEST_OMIT_Panels
static const gauge::GaugeFn* Panels = nullptr;
#endif

extern "C" {
#ifndef GAUGE_TEST_OMIT_Panels
GAUGE_TEST_EXPORT const gauge::GaugeFn* Panels = nullptr;
#endif
#ifndef GAUGE_TEST_OMIT_ImportTable
GAUGE_TEST_EXPORT int ImportTable = 0;
#endif
}

namespace {

// One write of a whole line, so a reader never sees half of it.
void Mark(const char* line) {
  const char* path = std::getenv("QEL_GAUGE_TEST_MARKS");
  if (!path || !*path) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!write(fd, line, std::strlen(line));
  close(fd);
}

}  // namespace

extern "C" {
#ifndef GAUGE_TEST_OMIT_DLLStart
GAUGE_TEST_EXPORT void DLLStart() {
  gauge::SetVar(Panels, gauge::RegisterVar(Panels, "gauge-test started"), 1);
  const int32_t mode = gauge::LookupVar(Panels, "EFIS Mode");
  char line[64];
  if (mode < 0)
    std::snprintf(line, sizeof line, "DLLStart EFIS Mode none\n");
  else
    std::snprintf(line, sizeof line, "DLLStart EFIS Mode %g\n", gauge::GetVar(Panels, mode));
  Mark(line);
}
#endif

#ifndef GAUGE_TEST_OMIT_DLLStop
GAUGE_TEST_EXPORT void DLLStop() {
  gauge::SetVar(Panels, gauge::RegisterVar(Panels, "gauge-test stopped"), 1);
  Mark("DLLStop\n");
}
#endif
}
