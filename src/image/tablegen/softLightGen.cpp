// Writes the soft-light table as the body of a C array, 256 rows of 256
// entries, to the file named by its one argument.
#include <cstdio>

#include "image/softLightCurve.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s output\n", argv[0]);
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "w");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    for (int s = 0; s < 256; ++s) {
        for (int d = 0; d < 256; ++d)
            std::fprintf(f, "%d,%s", softLightCurveEntry(s, d), d % 32 == 31 ? "\n" : "");
    }
    return std::fclose(f) == 0 ? 0 : 1;
}
