#pragma once
// The process's memory as the kernel counts it, for the benchmarks that
// report what a case costs in memory: the resident set now, its high-water
// mark (VmHWM) and the reset of that mark to the present resident set, so
// that a case can report the peak of its own part alone.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace benchmem {

inline double residentMB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

inline double highWaterMB() {
    double kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
        std::fclose(f);
    }
    return kb / 1024.0;
}

// False where the kernel does not let the mark be reset.
inline bool resetHighWater() {
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

} // namespace benchmem
