// gtest main for UI tests: an offscreen QApplication lives for the whole run.

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The offscreen platform has no fonts of its own; Qt's lookup is quiet this way.
    setenv("QT_LOGGING_RULES", "qt.qpa.fonts=false", 0);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
