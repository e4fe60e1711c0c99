// The widget tests of the controls need one QApplication for the whole run;
// they run on the offscreen platform unless the environment names another.
#include <QApplication>

#include <gtest/gtest.h>

#include "controls/Appearance.h"

#include <cstdlib>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    createAppearanceManager();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    freeAppearanceManager();
    return rc;
}
