#pragma once

class QCoreApplication;

namespace theme {

// Qt's own texts (standard buttons such as Yes/No/Cancel, the file dialog) in Japanese,
// whatever language the system runs in, so that they match the rest of the interface.
// Looks in the program folder's "translations" first, then where Qt keeps its own.
// Returns false when no Japanese texts were found; Qt then shows its English ones.
bool install_japanese_qt_texts(QCoreApplication& app);

}  // namespace theme
