#include <QCoreApplication>
#include <iostream>

#include "cli/command_line.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
#ifdef _WIN32
    // The messages are Japanese UTF-8; the console shows them only in the UTF-8 code page.
    SetConsoleOutputCP(CP_UTF8);
#endif
    return photobook_cli::run_command_line(QCoreApplication::arguments(), std::cout);
}
