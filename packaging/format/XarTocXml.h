#pragma once
// The XML text of a xar table of contents, written from and read into an XarToc. Internal
// to the package format library: XarWriter and XarReader are its users.

#include "packaging/format/XarEntry.h"

#include <QByteArray>
#include <QString>

namespace zuno::packaging::XarTocXml {

// Nesting deeper than this is refused: no real file system holds such paths.
inline constexpr int kMaxDepth = 1024;

QByteArray write(const XarToc &toc);

// false with the reason when the text is no well-formed TOC, has a document type declaration,
// nests deeper than the bound above, or a number in it is invalid.
// Sets each entry's path from the names above it.
bool read(const QByteArray &xml, XarToc *toc, QString *reason);

} // namespace zuno::packaging::XarTocXml
