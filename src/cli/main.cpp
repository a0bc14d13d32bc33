#include <QCoreApplication>
#include <iostream>

#include "cli/command_line.h"

#include "base/windows_api.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
#ifdef _WIN32
    // The messages are Japanese UTF-8; the console shows them only in the UTF-8 code page.
    SetConsoleOutputCP(CP_UTF8);
#endif
    return photobook_cli::run_command_line(QCoreApplication::arguments(), std::cout);
}
