#include <gtest/gtest.h>

#include <QGuiApplication>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

// For tests that draw text (the PDF): fonts come with a GUI application, which runs
// without a display on the offscreen platform.
int main(int argc, char** argv) {
#ifdef _WIN32
    // CTest reads the test list line by line: "\r\n" would end up in every test name.
    _setmode(_fileno(stdout), _O_BINARY);
#else
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
