// SPDX-License-Identifier: GPL-3.0-or-later
#include "IniOper.h"

#include "ProfileFile.h"

namespace tonvara {

// Both are set by the profile commands; each call rereads the file, so nothing is cached between
// calls.
QString iniFileName;
QString iniSection;

namespace {

QByteArray sectionOrDefault(const QString &section)
{
    // An empty section falls back to iniSection.
    return (section.isEmpty() ? iniSection : section).toUtf8();
}

} // namespace

QString readIniValue(const QString &key, const QString &section, const QString &defaultValue)
{
    // A missing file, a folder or a file over the size limit all give defaultValue.
    const FileBytes file = readSmallFile(iniFileName);
    if (!file.ok)
        return defaultValue;
    const std::optional<QByteArray> value =
        IniDocument::parse(file.bytes).value(sectionOrDefault(section), key.toUtf8());
    return value ? QString::fromUtf8(*value) : defaultValue;
}

bool writeIniValue(const QString &key, const QString &value, const QString &section)
{
    // A missing file gives an empty document, so the first write creates it; a non-text file is
    // refused.
    ExistingDocument existing = readExistingDocument(iniFileName);
    if (!existing.ok)
        return false;
    existing.doc.setValue(sectionOrDefault(section), key.toUtf8(), value.toUtf8());
    return writeDocumentFile(iniFileName, existing.doc).ok;
}

// The number is written as decimal text.
bool writeIniValue(const QString &key, int value, const QString &section)
{
    return writeIniValue(key, QString::number(value), section);
}

} // namespace tonvara
