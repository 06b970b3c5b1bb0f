#pragma once

#include <QObject>

#include <optional>

struct DesktopPorts;

// Making Tobrel the desktop's default viewer for images and videos: asked for from the menu at any time, or
// offered once, 0.8 s after the first batch of opened media, unless Tobrel already opens every image type.
// The offer is decided at that first batch for good, shown or not. AppDelegate makes one. Main thread.
class DefaultViewerOffer : public QObject {
    Q_OBJECT
public:
    explicit DefaultViewerOffer(DesktopPorts &desktop, QObject *parent = nullptr);

    static constexpr double offerDelay = 0.8;

    void offerDefaultViewerIfNeeded();
    // The menu item: asks, then registers, without looking at the current default first.
    void setAsDefaultViewer();
    // Registers and reports the outcome in an alert.
    void applyDefaultViewer();

private:
    void showOffer();

    DesktopPorts &m_desktop;
};
