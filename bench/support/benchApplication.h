#pragma once
// The one application object of a benchmark executable of the windows.
//
// Made on first use and never destroyed. A QApplication held in a static
// is destroyed after main returns, when Qt's own global objects that were
// made after it are already gone: among them the list of input devices,
// which the application's pointing device leaves when it is deleted with
// the application, so every run that had shown a window crashed at exit.
// The benchmarks of one executable share it, as Qt allows only one.
#include <QApplication>

#include <cstdlib>

inline QApplication& benchApplication() {
    // The arguments outlive the application, which keeps references to them.
    static int argc = 1;
    static char name[] = "bench_ui";
    static char* argv[] = {name, nullptr};
    if (auto* running = qobject_cast<QApplication*>(QCoreApplication::instance())) return *running;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return *new QApplication(argc, argv);
}
