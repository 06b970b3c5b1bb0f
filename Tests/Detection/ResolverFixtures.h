#pragma once

#include "Detection/FileNameResolver.h"
#include "Detection/FileNameSearch.h"

#include <QList>
#include <QString>
#include <QStringList>

// A home folder of one test's own (with Desktop, Documents and Downloads) beside an "outside" folder, both under
// a fresh folder of the test process's temporary HOME. Files are made on demand with a chosen age; the searches
// and the resolver are pointed at it; the real updatedb indexes it for plocate.
class FixtureHome {
public:
    explicit FixtureHome(const QString &homeName = QStringLiteral("home"));

    QString base; // holds home/, outside/ and the index
    QString home;

    QString path(const QString &relative) const { return home + QLatin1Char('/') + relative; }
    // A file below the home folder (or anywhere, for an absolute path), parents made; `ageSeconds` back-dates it.
    QString file(const QString &relative, int ageSeconds = 0) const;
    QString folder(const QString &relative, int ageSeconds = 0) const;
    static void setAge(const QString &path, int ageSeconds);

    // The process's current directory is "/" here unless a test says otherwise, so no walk leaves the fixture.
    FileNameSearch::Places places(const QString &currentDirectory = QStringLiteral("/")) const;
    FileNameResolver::Options options() const;

    // Indexes `base` with updatedb into a database beside it and returns the database's path.
    QString index() const;
};

// A fresh folder steering Tests/Detection/fake-plocate (see the script for the files it reads).
QString fakeLocateFolder();
QString fakeLocateProgram();
void writeLines(const QString &path, const QStringList &lines);
QStringList readLines(const QString &path);
// Whether a process is alive (a zombie counts as gone).
bool isRunning(qint64 pid);
