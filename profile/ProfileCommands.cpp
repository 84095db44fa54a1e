// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProfileCommands.h"

#include "IniOper.h"
#include "ProfileFile.h"
#include "WindowServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tonvara {

namespace {

FileDialogRequest dialogRequest(const char *title, bool promptOverwrite)
{
    // Both dialogs share the filter and start folder; only saving asks before replacing a file.
    FileDialogRequest request;
    request.title = QString::fromLatin1(title);
    request.filter = QString::fromLatin1(kProfileFilter);
    request.startFolder = profileStartFolder();
    request.promptOverwrite = promptOverwrite;
    return request;
}

QString shownName(const QString &path)
{
    // Shows the path as the platform writes it, with backslashes on Windows.
    return QDir::toNativeSeparators(path);
}

} // namespace

QString profileStartFolder(const QString &programFolder)
{
    const QFileInfo info(programFolder);
    // The program folder is used only when it is named, is a directory and can be written to.
    if (!programFolder.isEmpty() && info.isDir() && info.isWritable())
        return programFolder;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString profileStartFolder()
{
#ifdef Q_OS_WIN
    // Windows programs live in Program Files, where nobody keeps their own files.
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
#else
    return profileStartFolder(QCoreApplication::applicationDirPath());
#endif
}

QString withProfileExtension(const QString &path)
{
    const QString extension = QString::fromLatin1(kProfileExtension);
    // With ".Lumaroch", "x.LUMAROCH" stays as it is, and "x.txt" becomes "x.txt.Lumaroch".
    if (path.endsWith(extension, Qt::CaseInsensitive))
        return path;
    return path + extension;
}

void saveProfile(WindowServices &services, const ProfileData &profile)
{
    const QString chosen = services.saveFileDialog(dialogRequest(kSaveDialogTitle, true));
    // An empty name means the dialog was cancelled; nothing is written.
    if (chosen.isEmpty())
        return;
    const QString path = withProfileExtension(chosen);
    // The dialog asked about the name as typed; the extended name is another file.
    if (path != chosen && QFileInfo::exists(path)) {
        const QString question =
            QStringLiteral("%1 already exists.\nDo you want to replace its settings?")
                .arg(shownName(path));
        // Any answer but Yes leaves the file alone and ends the command without a message.
        if (services.messageBox(question, MessageIcon::Warning, MessageButtons::YesNo) !=
            MessageAnswer::Yes)
            return;
    }
    // The single-entry operations point at the chosen file from here on, even if the save below
    // fails.
    iniFileName = path;
    iniSection = QString::fromLatin1(kProfileSection);
    // The profile is merged into the document already in the file, so its other lines stay; the
    // write replaces the file in one step.
    const SaveResult result = saveProfileFile(path, profile);
    if (!result.ok) {
        services.messageBox(QStringLiteral("The profile was not saved to %1: %2.")
                                .arg(shownName(path), result.reason),
                            MessageIcon::Critical, MessageButtons::Ok);
    }
}

std::optional<ProfileData> importProfile(WindowServices &services)
{
    // The path is dropped; only the data is applied.
    if (std::optional<OpenedProfile> opened = openProfile(services))
        return std::move(opened->data);
    return std::nullopt;
}

std::optional<OpenedProfile> openProfile(WindowServices &services)
{
    const QString path = services.openFileDialog(dialogRequest(kOpenDialogTitle, false));
    // A cancelled dialog or a name that no longer exists returns without a message.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    return readProfileAt(services, path);
}

std::optional<ProfileData> importProfileFile(WindowServices &services, const QString &path)
{
    // A dialog offers only names that exist; a name typed on a command line may not.
    if (!QFileInfo::exists(path)) {
        services.messageBox(QStringLiteral("The profile %1 does not exist.").arg(shownName(path)),
                            MessageIcon::Critical, MessageButtons::Ok);
        return std::nullopt;
    }
    if (std::optional<OpenedProfile> opened = readProfileAt(services, path))
        return std::move(opened->data);
    return std::nullopt;
}

std::optional<OpenedProfile> readProfileAt(WindowServices &services, const QString &path)
{
    // Set before loading, so they name this file even when it is refused.
    iniFileName = path;
    iniSection = QString::fromLatin1(kProfileSection);
    const ProfileCheck check = loadProfileFile(path);
    switch (check.status) {
    case ProfileStatus::Ok:
        return OpenedProfile{path, check.data};
    // A file of another model gets its own message; a data error falls through to the general one
    // below.
    case ProfileStatus::ModelMismatch:
        services.messageBox(QString::fromLatin1(kModelMismatchMessage), MessageIcon::Critical,
                            MessageButtons::Ok);
        return std::nullopt;
    case ProfileStatus::DataError:
        break;
    }
    // This message names neither the file nor the failing key.
    services.messageBox(QString::fromLatin1(kImportErrorMessage), MessageIcon::Critical,
                        MessageButtons::Ok);
    return std::nullopt;
}

} // namespace tonvara
