#pragma once

#include "App/AppDelegate.h"
#include "App/ControllerContext.h"
#include "App/RequestRoad.h"
#include "App/WindowOpeners.h"
#include "Core/Logger.h"
#include "Core/Preferences.h"
#include "FakeKeyboardEventTap.h"
#include "FakeSelectionServices.h"
#include "FakeWindows.h"
#include "Support/TestEnvironment.h"
#include "UI/ErrorTooltip.h"
#include "UI/ToastPanelContent.h"

#include <QFile>

#include <gtest/gtest.h>

// A launched controller with window doubles, an in-memory desktop, a fake selection and a fake keyboard.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Preferences::shared().setPeekEnabled(true);
        Preferences::shared().setReadClipboard(false);
        Preferences::shared().setHasOfferedDefaultViewer(false);
        Preferences::shared().setAppLanguage(Preferences::AppLanguage::english);
        services = std::make_shared<FakeSelectionServices>();
        // Nothing answers a copy: an empty accessibility answer is the end of the read.
        services->active.reset();
        auto record = std::make_shared<FakeKeyboardEventTap::Record>();
        delegate = std::make_unique<AppDelegate>(windows.factory(), desktop.ports(), services, [record] {
            return std::make_unique<FakeKeyboardEventTap>(record);
        });
        delegate->applicationDidFinishLaunching();
    }
    void TearDown() override { delegate.reset(); }

    RequestRoad &road() { return delegate->road(); }
    WindowOpeners &openers() { return delegate->openers(); }
    FakePreviewPanel &panel() { return *windows.previewPanel; }
    ErrorTooltip &tooltip() { return *delegate->context().errorTooltip; }

    void select(const QString &text, int delayMs = 0)
    {
        services->accessibility = {AccessibleSelection::Status::found, text, {}};
        services->accessibilityDelayMs = delayMs;
    }
    void selectNothing() { services->accessibility = {AccessibleSelection::Status::found, QString(), {}}; }
    // A press of the hotkey, as the monitor announces it.
    void press() { road().previewModeActivated(); }
    bool settle(const std::function<bool()> &condition, int ms = 3000) { return TestEnvironment::waitFor(condition, ms); }
    void pause(int ms) { TestEnvironment::waitFor([] { return false; }, ms); }
    QString tooltipMessage() { return tooltip().isVisible() ? tooltip().content()->card()->title : QString(); }
    static QString logText()
    {
        Logger::shared().flush();
        QFile file(Logger::shared().logFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    FakeWindows windows;
    FakeDesktop desktop;
    std::shared_ptr<FakeSelectionServices> services;
    std::unique_ptr<AppDelegate> delegate;
};
