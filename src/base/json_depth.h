#pragma once

#include <QByteArray>

namespace base {

// How deeply the arrays and objects of a JSON text nest, counted on the raw bytes before
// any parser sees them: a parser recurses per level, and a file anyone can write must not
// be able to exhaust its stack. Brackets inside strings do not count.
int json_nesting_depth(const QByteArray& bytes);

}  // namespace base
