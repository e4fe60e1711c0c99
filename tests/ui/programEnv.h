// The environment of the program run as a second process by the tests: its
// runtime, settings and home folders inside a test's temporary folder, on
// the offscreen platform.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>

#include "support/TempDir.h"

inline void setProgramEnvironment(QProcess& p, const TempDir& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(home.file("run")));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(home.file("cfg")));
    env.insert("HOME", QString::fromStdString(home.path().string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
}
