// libmypaint renders on OpenMP threads, and OpenMP's threads spin on their
// cores for a while after each parallel region by default. Between the
// anchor's turns they would take the cores that our own threads are being
// timed on (and that libmypaint's next serial part runs on), so this
// benchmark runs with passive waiting: the variable is read when the OpenMP
// library loads, before any code of ours, so the process starts itself again
// with it set.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

[[gnu::constructor]] void restartWithPassiveOpenMpWaits() {
    if (std::getenv("OMP_WAIT_POLICY") != nullptr) return;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<char*> argv;
    std::vector<std::string> args;
    for (size_t at = 0; at < all.size();) {
        const size_t end = all.find('\0', at);
        args.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (args.empty()) return;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("OMP_WAIT_POLICY", "PASSIVE", 1);
    execv("/proc/self/exe", argv.data());
    // Not restarted: the run goes on with spinning waits.
    std::perror("bench_anchors: restart with OMP_WAIT_POLICY=PASSIVE");
}

} // namespace
