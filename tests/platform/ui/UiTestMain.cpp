// Runs the toolkit tests inside the platform's own Qt application, which hands errors escaping
// event handlers to the application object as a running host does; offscreen also while CTest
// lists the cases.
#include "rtl/LocalTime.h"
#include "ui/Forms.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    PinLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TQtApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
