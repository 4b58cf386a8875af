#include "packaging/format/ArchiveFileOutput.h"

#include "packaging/format/LibArchive.h"
#include "packaging/format/PackageFormatError.h"

namespace zuno::packaging {

bool ArchiveFileOutput::open(archive *writer, const QString &path, ZUNOError *error)
{
    m_failure = ZUNOError();
    if (!m_file.open(path, platform::OutputFile::Creation::Replace, 0644, &m_failure))
        return outputFileError(error, m_failure);
    // As for a regular file that libarchive opens itself: the last block is not padded.
    archive_write_set_bytes_in_last_block(writer, 1);
    if (archive_write_open2(writer, this, nullptr, &ArchiveFileOutput::write, nullptr, nullptr) == ARCHIVE_OK)
        return true;
    m_file.discard();
    return failed(writer, error);
}

bool ArchiveFileOutput::close(ZUNOError *error)
{
    return m_file.close(&m_failure) || outputFileError(error, m_failure);
}

bool ArchiveFileOutput::failed(archive *writer, ZUNOError *error) const
{
    if (!m_failure.isNull())
        return outputFileError(error, m_failure);
    return formatError(error, PackageFormatFileError,
                       m_file.path() + QStringLiteral(": ") + archiveErrorText(writer));
}

// A write the file refused is libarchive's error too, in the file's words, for whatever reports
// libarchive's message.
la_ssize_t ArchiveFileOutput::write(archive *writer, void *self, const void *buffer, size_t length)
{
    auto *output = static_cast<ArchiveFileOutput *>(self);
    const QByteArray data = QByteArray::fromRawData(static_cast<const char *>(buffer), qsizetype(length));
    if (output->m_file.write(data, &output->m_failure))
        return la_ssize_t(length);
    archive_set_error(writer, int(output->m_failure.code()), "%s",
                      output->m_failure.localizedDescription().toUtf8().constData());
    return -1;
}

} // namespace zuno::packaging
