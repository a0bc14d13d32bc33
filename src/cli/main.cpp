#include <QCoreApplication>
#include <iostream>

#include "cli/command_line.h"

#ifdef _WIN32
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
#ifdef _WIN32
    // The messages are Japanese UTF-8; the console shows them only in the UTF-8 code page.
    // The console outlives this program, so its own code page is given back afterwards.
    const UINT console_cp = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
#endif
    const int code = photobook_cli::run_command_line(QCoreApplication::arguments(), std::cout);
#ifdef _WIN32
    if (console_cp != 0)
        SetConsoleOutputCP(console_cp);
#endif
    return code;
}
