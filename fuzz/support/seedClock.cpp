// The processor time of each input, for scripts/seed-times: with
// ZUL_SEED_TIMES set in the environment, every run of the target's entry
// point prints the user and system time it took (all threads of the
// process) after libFuzzer's "Running: <file>" line. The libFuzzer targets
// are linked with --wrap of the entry point, so libFuzzer calls this and
// this calls the target's own; without the variable it only passes through.
#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int __real_LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

double processorSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

} // namespace

extern "C" int __wrap_LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool report = std::getenv("ZUL_SEED_TIMES") != nullptr;
    if (!report) return __real_LLVMFuzzerTestOneInput(data, size);
    const double before = processorSeconds();
    const int r = __real_LLVMFuzzerTestOneInput(data, size);
    std::fprintf(stderr, "seed processor time: %.3f s\n", processorSeconds() - before);
    return r;
}
