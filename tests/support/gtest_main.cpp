#include <gtest/gtest.h>

#include <QCoreApplication>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

// The engine asks Qt for the program folder, which needs an application object.
int main(int argc, char** argv) {
#ifdef _WIN32
    // CTest reads the test list (--gtest_list_tests) line by line: text mode's "\r\n" would
    // end up in every test name and make each filter match nothing.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
