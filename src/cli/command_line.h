#pragma once

#include <QStringList>
#include <ostream>

namespace photobook_cli {

// Set to anything, this makes the command line tell on standard error what each PDF took,
// as "pdf: 1.234 s, 5.678 s cpu" (processor time of the whole process meanwhile), for the
// benchmark; its lines on standard output stay the same.
inline constexpr char PDF_TIME_VARIABLE[] = "KANAMIRU_PDF_TIME";

// The engine's command line: args holds the program name followed by one or more photo
// folders; each gets a workbook in the folder "Excel" beside it, with linked pictures, or
// embedded ones when "--embed" is among the arguments, and with "--pdf" its printed pages
// as a PDF beside it (which needs a QGuiApplication). Everything is printed to
// out in UTF-8. Returns the exit code.
int run_command_line(const QStringList& args, std::ostream& out);

}  // namespace photobook_cli
