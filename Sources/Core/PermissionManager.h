#pragma once

// Tests the three permissions the hotkey flow asks about and opens the desktop settings that grant each.
// Tests are evaluated at every read, never cached, and never prompt; any thread. Settings links: main thread.
class PermissionManager {
public:
    static PermissionManager &shared();

    bool isInputMonitoringGranted() const;
    bool isAccessibilityGranted() const;
    // No such gate exists on Linux: always granted, so nothing is blocked by it.
    bool isFullDiskAccessGranted() const;

    void openInputMonitoringSettings();
    void openAccessibilitySettings();
    void openFullDiskAccessSettings();

private:
    PermissionManager() = default;
};
