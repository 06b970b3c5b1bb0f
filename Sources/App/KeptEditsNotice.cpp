#include "App/KeptEditsNotice.h"

#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Core/Preferences.h"
#include "Platform/Dispatch.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

KeptEditsNotice::KeptEditsNotice(Post post, OpenPath open, OpenPath reveal, QObject *parent)
    : QObject(parent)
    , m_post(std::move(post))
    , m_open(std::move(open))
    , m_reveal(std::move(reveal))
{
}

KeptEditsNotice::~KeptEditsNotice() = default;

QStringList KeptEditsNotice::untoldCopies(const QString &folder, const QStringList &told)
{
    if (folder.isEmpty())
        return {};
    // The names begin with the time they were kept, so their order is the order they were kept in.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    QStringList names;
    for (const QFileInfo &entry : entries) {
        if (!entry.isHidden() && !told.contains(entry.fileName()))
            names.append(entry.fileName());
    }
    return names;
}

void KeptEditsNotice::tellLostEdits()
{
    const QStringList lost = Preferences::shared().lostEdits();
    if (lost.isEmpty() || !m_post)
        return;
    const QString summary = LanguageService::tr("Unsaved edits lost");
    QStringList untold;
    for (const QString &entry : lost) {
        const QString name = entry.section(QLatin1Char('\n'), 0, 0);
        const QString reason = entry.section(QLatin1Char('\n'), 1);
        const QString body = LanguageService::tr("The edits of “%1” not saved when the last session ended could not be "
                                                 "kept: %2. They are lost.")
                                 .arg(name, LanguageService::translation(reason));
        if (m_post(summary, body, {}, {}) == 0)
            untold.append(entry);
    }
    Logger::info(QStringLiteral("KeptEditsNotice: told of %1 of %2 lost unsaved edits")
                     .arg(lost.size() - untold.size())
                     .arg(lost.size()));
    Preferences::shared().setLostEdits(untold);
}

void KeptEditsNotice::tellNewCopies(const QString &folder)
{
    tellLostEdits();
    if (folder.isEmpty() || !m_post)
        return;
    m_folder = folder;
    QPointer<KeptEditsNotice> self(this);
    const QStringList told = Preferences::shared().toldKeptEdits();
    Dispatch::background([self, folder, told] {
        if (!QFileInfo(folder).isDir()) {
            Dispatch::main(self.data(), [self] {
                if (self)
                    Q_EMIT self->checked();
            });
            return;
        }
        QStringList present;
        for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
            present.append(entry.fileName());
        const QStringList untold = untoldCopies(folder, told);
        Dispatch::main(self.data(), [self, folder, told, present, untold] {
            if (!self)
                return;
            // Names of copies the user has since removed are forgotten.
            QStringList kept;
            for (const QString &name : told) {
                if (present.contains(name))
                    kept.append(name);
            }
            if (kept != told)
                Preferences::shared().setToldKeptEdits(kept);
            if (!untold.isEmpty())
                self->tell(folder, untold);
            Q_EMIT self->checked();
        });
    });
}

void KeptEditsNotice::tell(const QString &folder, const QStringList &names)
{
    const QString summary = LanguageService::tr("Unsaved edits kept");
    const QString open = LanguageService::tr("Open");
    const QString reveal = LanguageService::tr("Reveal in Finder");
    QStringList told;
    for (qsizetype i = 0; i < names.size() && i < singlyTold; ++i) {
        const QString &name = names.at(i);
        const QString body =
            LanguageService::tr("Edits not saved when the last session ended were kept as “%1” in the Unsaved Edits "
                                "folder.")
                .arg(name);
        const quint32 id = m_post(summary, body, {{kindKey, kind}, {pathKey, QDir(folder).filePath(name)}},
                                  {{openAction, open}, {revealAction, reveal}});
        if (id != 0)
            told.append(name);
    }
    if (names.size() > singlyTold) {
        const QStringList rest = names.mid(singlyTold);
        const QString body =
            LanguageService::tr("%1 more copies of edits not saved when a session ended are in the Unsaved Edits "
                                "folder:")
                .arg(rest.size()) +
            QLatin1Char('\n') + rest.join(QLatin1Char('\n'));
        const quint32 id = m_post(summary, body, {{kindKey, kind}, {pathKey, folder}}, {{revealAction, reveal}});
        if (id != 0)
            told += rest;
    }
    Logger::info(QStringLiteral("KeptEditsNotice: told of %1 of %2 kept copies of unsaved edits")
                     .arg(told.size())
                     .arg(names.size()));
    if (!told.isEmpty())
        Preferences::shared().setToldKeptEdits(Preferences::shared().toldKeptEdits() + told);
}

bool KeptEditsNotice::handleClick(const QVariantMap &userInfo)
{
    if (userInfo.value(kindKey).toString() != kind)
        return false;
    const QString path = QDir::cleanPath(userInfo.value(pathKey).toString());
    if (m_folder.isEmpty() || path.isEmpty())
        return true;
    const QString folder = QDir::cleanPath(m_folder);
    const QFileInfo info(path);
    // Only what this notice named: the folder, or a file directly in it.
    const bool isFolder = path == folder;
    if (!isFolder && QDir::cleanPath(info.absolutePath()) != folder)
        return true;
    const QString action = userInfo.value(DesktopNotifications::actionKey).toString();
    if (isFolder || action == revealAction || !info.isFile()) {
        // A copy removed since is no longer there to show: its folder is.
        const QString shown = isFolder || info.exists() ? path : folder;
        Logger::info(QStringLiteral("KeptEditsNotice: showing kept edits in the file manager"));
        if (m_reveal)
            m_reveal(shown);
        return true;
    }
    Logger::info(QStringLiteral("KeptEditsNotice: opening kept edits ") + Logger::redact(info.fileName()));
    if (m_open)
        m_open(path);
    return true;
}
