// Writes the bundled sample event file (resources/samples/sample.fze, or the
// path given) from the recorded session of tests/support/SampleEvents.cpp.
// Run it after a change to the recorder or the session; the sample test
// says when the kept copy no longer matches.
#include <cstdio>
#include <string>

#include "support/SampleEvents.h"

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : bundledSampleEventPath();
    if (!writeSampleEventFile(path)) {
        std::fprintf(stderr, "the sample could not be written to %s\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}
