#pragma once
#include <sys/resource.h>

#include <cstdint>

// Peak resident memory of this process so far, in MiB.
inline double PeakRssMiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}
