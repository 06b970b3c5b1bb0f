#pragma once

#include "Platform/DesktopNotifications.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// Tells the user, at the start after a session that ended with unsaved edits, where those edits went, or that they
// could not be kept and why. The session's
// end keeps them in the Unsaved Edits folder (ContentChrome::keepIfSessionEnds); here each copy in that folder is
// named once in a desktop notification whose click (or "Open") opens the copy and whose "Show in Files" shows it in
// its folder. Past a few copies, the rest are named together in one notification that shows the folder. The names
// told are kept in the settings, so each copy is told once; a copy no notification server took is told at the next
// start. AppDelegate makes one at launch. Main thread.
class KeptEditsNotice : public QObject {
    Q_OBJECT
public:
    // Posts a notification; answers the server's id, 0 when no server took it.
    using Post = std::function<quint32(const QString &summary, const QString &body, const QVariantMap &userInfo,
                                       const QList<DesktopNotifications::Action> &actions)>;
    using OpenPath = std::function<void(const QString &path)>;

    static inline const QString kindKey = QStringLiteral("kind");
    static inline const QString kind = QStringLiteral("keptEdits");
    static inline const QString pathKey = QStringLiteral("path");
    static inline const QString openAction = QStringLiteral("open-kept-edits");
    static inline const QString revealAction = QStringLiteral("reveal-kept-edits");
    // Copies told one by one; more are told together.
    static constexpr int singlyTold = 3;

    // `open` shows a copy in a viewer; `reveal` shows a file (or the folder) in the file manager.
    KeptEditsNotice(Post post, OpenPath open, OpenPath reveal, QObject *parent = nullptr);
    ~KeptEditsNotice() override;

    // Tells of the edits an earlier end could not keep (Preferences::lostEdits), then reads `folder` off the main
    // thread and tells of every copy there not told before.
    void tellNewCopies(const QString &folder);
    // Tells of the edits an earlier end could not keep, each once, with why.
    void tellLostEdits();
    // A click on one of our notifications; true when it was one of this notice's (then it is handled).
    bool handleClick(const QVariantMap &userInfo);

    // The copies in `folder` whose names are not in `told`, oldest first: regular files, not hidden, no links.
    static QStringList untoldCopies(const QString &folder, const QStringList &told);

Q_SIGNALS:
    // A look at the folder has ended, whether or not it told of anything.
    void checked();

private:
    void tell(const QString &folder, const QStringList &names);

    Post m_post;
    OpenPath m_open;
    OpenPath m_reveal;
    QString m_folder;
};
