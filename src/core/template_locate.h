#pragma once

#include <QString>
#include <array>
#include <optional>

namespace photobook_core {

inline constexpr const char* TEMPLATE_NAME = "写真帳テンプレート.xlsx";
inline constexpr std::array<const char*, 1> TEMPLATE_FALLBACKS{"ムツギ.xlsm"};

// The folder of the running executable (works without an application object too).
QString app_dir();
// The read-only data files installed with the executable: "resources" beside it.
QString resource_dir();
// The installed template when it exists, else TEMPLATE_NAME beside the executable.
QString resolve_template();
// The installed template, else the first TEMPLATE_NAME or fallback found beside the
// executable or up to three levels above start_dir (each with its "Excel" sub-folder).
std::optional<QString> find_template(const QString& start_dir);
// The search of find_template with the installed template and the program folder given.
std::optional<QString> find_template_in(const QString& installed, const QString& program_dir,
                                        const QString& start_dir);

}  // namespace photobook_core
