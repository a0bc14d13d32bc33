#pragma once

#include <QString>

// Path pieces as the engine needs them. Paths may arrive in Windows form, so "\" and "/"
// both separate components; joined paths use the platform's own separator.
namespace base::path_text {

// The last component; trailing separators are ignored.
QString file_name(const QString& path);
// The name without its extension: up to the last ".", unless only dots precede it.
QString stem(const QString& name);
QString join(const QString& dir, const QString& name);
// Absolute and cleaned, in the platform's separators, without a trailing separator
// except for a root ("/", "E:\").
QString absolute(const QString& path);
// The folder holding path (absolute form), or empty for a root. A folder at the top of a
// drive or of the file system has the root as its parent, with its separator: "E:\DCIM"
// gives "E:\" (the bare "E:" would name the drive's current folder), "/a" gives "/". Both
// separators are understood whatever the platform; a UNC share "\\server\share" is a root.
QString parent(const QString& absolute_path);
// The path written plainly, by its text alone, the same on every platform: "\" and "/" both
// separate, so that a Windows path read on Linux is cleaned as Windows would read it.
// Doubled separators become one, "." components go, ".." takes away the component before
// it (never the root), and trailing separators go except after a root ("E:\", "/",
// "\\server\share"). The separator the path uses first is kept throughout. "D:\現場A\.\"
// gives "D:\現場A", "/home//a/./" gives "/home/a".
QString clean(const QString& path);
// The one form in which two paths are compared for naming the same file or folder: the
// absolute cleaned path, on Windows also lower-cased with "\" as separator, since its
// file systems ignore letter case; elsewhere names are case-sensitive and stay as they are.
QString same_path_key(const QString& path);

}  // namespace base::path_text
