#pragma once

#include <QWidget>

#include <functional>

class PanelButton;
class QLabel;
class TrafficLightButton;

// One permission of the onboarding window: a letter tile, the name and purpose, and a button that says whether it
// is allowed and, when it is not, opens the desktop's settings.
class PermissionStatusView : public QWidget {
    Q_OBJECT
public:
    PermissionStatusView(const QString &symbol, const QString &title, const QString &description, bool optional,
                         QWidget *parent = nullptr);

    std::function<void()> onOpenSettings;
    const QString symbol;
    const bool optional;

    void updateStatus(bool granted);
    bool granted() const { return m_granted; }
    PanelButton *statusButton() const { return m_statusButton; }
    QString title() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void statusTapped();

    QWidget *m_symbolBackground = nullptr;
    QLabel *m_symbolLabel = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_detailLabel = nullptr;
    PanelButton *m_statusButton = nullptr;
    QWidget *m_separator = nullptr;
    bool m_granted = false;
};

// "Welcome to Tobrel": what the program needs of the desktop, one row per permission with its live state. On X11
// reading the selection needs an X display and the hotkey needs XInput 2.1 and XTEST; nothing gates reading files.
// Continue works once both required ones are there. It floats above other windows, on every desktop, keeps
// 580 : 650 when resized, and re-checks whenever it is shown or activated. Every way of closing it posts
// "TobrelOnboardingDidClose".
class OnboardingWindow : public QWidget {
    Q_OBJECT
public:
    static inline const QString didClose = QStringLiteral("TobrelOnboardingDidClose");

    // Where the states come from and where "Open Settings" goes; the defaults ask the desktop.
    struct Checks {
        std::function<bool()> accessibility;
        std::function<bool()> inputMonitoring;
        std::function<bool()> fullDiskAccess; // runs off the main thread
        std::function<void()> openAccessibilitySettings;
        std::function<void()> openInputMonitoringSettings;
        std::function<void()> openFullDiskAccessSettings;
    };

    explicit OnboardingWindow(Checks checks = {}, QWidget *parent = nullptr);
    ~OnboardingWindow() override;

    void updatePermissionStatus();

    PermissionStatusView *accessibilityRow() const { return m_accessibilityRow; }
    PermissionStatusView *inputMonitoringRow() const { return m_inputMonitoringRow; }
    PermissionStatusView *fullDiskAccessRow() const { return m_fullDiskAccessRow; }
    PanelButton *continueButton() const { return m_continueButton; }
    quint64 permissionCheckGeneration() const { return m_permissionCheckGeneration; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildUI();
    void layoutContent();

    Checks m_checks;
    QWidget *m_titlebar = nullptr;
    QLabel *m_windowTitle = nullptr;
    QList<TrafficLightButton *> m_trafficLights;
    QWidget *m_body = nullptr;
    QWidget *m_appMark = nullptr;
    QWidget *m_markTile = nullptr;
    QLabel *m_markIcon = nullptr;
    QLabel *m_heading = nullptr;
    QLabel *m_explanation = nullptr;
    QWidget *m_permissionList = nullptr;
    PermissionStatusView *m_accessibilityRow = nullptr;
    PermissionStatusView *m_inputMonitoringRow = nullptr;
    PermissionStatusView *m_fullDiskAccessRow = nullptr;
    PanelButton *m_continueButton = nullptr;
    QLabel *m_footnote = nullptr;
    quint64 m_permissionCheckGeneration = 0;
};
