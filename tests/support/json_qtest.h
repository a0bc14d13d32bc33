#pragma once

#include <QtTest/qtestcase.h>
#include <nlohmann/json.hpp>

// QCOMPARE prints the values it compares. Without a toString of its own a json value is
// offered to every operator<< of QDebug, and its converting template then looks at types
// Windows' headers leave incomplete (MSG), which does not compile there. Found through the
// json's own namespace, these print it as its text.
namespace nlohmann {

inline char* toString(const json& value) {
    return qstrdup(value.dump().c_str());
}

inline char* toString(const ordered_json& value) {
    return qstrdup(value.dump().c_str());
}

}  // namespace nlohmann

namespace test_support {

// text as it stands inside a JSON string literal: Windows paths carry backslashes.
inline QString json_escaped(const QString& text) {
    const std::string quoted = nlohmann::json(text.toStdString()).dump();
    return QString::fromStdString(quoted.substr(1, quoted.size() - 2));
}

}  // namespace test_support
