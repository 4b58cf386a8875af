#pragma once
// The XML text of a xar table of contents, written from and read into an XarToc. Internal
// to the package format library: XarWriter and XarReader are its users.

#include "packaging/format/XarEntry.h"

#include <QByteArray>
#include <QString>

namespace zuno::packaging::XarTocXml {

// Nesting deeper than this is refused: no real file system holds such paths.
inline constexpr int kMaxDepth = 1024;
// So are more file elements than this: a package holds a few dozen, and each one read costs
// memory long before the 64 MiB of text are used up.
inline constexpr qsizetype kMaxEntries = 100000;

QByteArray write(const XarToc &toc);

// false with the reason when the text is no well-formed TOC, has a document type declaration,
// holds more entries or deeper nesting than the bounds above, or a number in it is invalid.
// Sets each entry's path from the names above it.
bool read(const QByteArray &xml, XarToc *toc, QString *reason);

} // namespace zuno::packaging::XarTocXml
