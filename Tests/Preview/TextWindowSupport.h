#pragma once

#include "Preview/ContentViewerWindow.h"
#include "Support/TestEnvironment.h"
#include "Support/WindowTestActions.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include <memory>

// What the text window tests share: a file's bytes, and a viewer window on a file, shown with its text in place.
namespace TextWindowSupport {

inline QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline std::unique_ptr<ContentViewerWindow> openText(const QString &path)
{
    auto window = std::make_unique<ContentViewerWindow>(WindowTestActions::documents());
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy shown(window.get(), &ContentViewerWindow::textShown);
    window->loadText(QUrl::fromLocalFile(path));
    window->show();
    // Waited for without an event loop of its own: once a quit went through, none would run.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return shown.count() > 0; }));
    return window;
}

} // namespace TextWindowSupport
