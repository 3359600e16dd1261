// The main of every test executable: a QApplication on the offscreen platform (also while CTest
// lists the cases, when no environment is set), then GoogleTest.
#include "rtl/LocalTime.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    PinLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
