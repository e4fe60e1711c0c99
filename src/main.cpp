/*
 * Hands the command line to runApplication and exits with its result.
 */
#include "app/Main_run.h"

int main(int argc, char** argv) {
    return runApplication(argc, argv);
}
