#include "Core/PermissionManager.h"

#include "Platform/PermissionProbe.h"

PermissionManager &PermissionManager::shared()
{
    static PermissionManager instance;
    return instance;
}

bool PermissionManager::isInputMonitoringGranted() const
{
    return PermissionProbe::canMonitorInput();
}

bool PermissionManager::isAccessibilityGranted() const
{
    return PermissionProbe::canReadSelection();
}

bool PermissionManager::isFullDiskAccessGranted() const
{
    return PermissionProbe::canReadAllFiles();
}

void PermissionManager::openInputMonitoringSettings()
{
    PermissionProbe::openSettings(PermissionProbe::SettingsPane::InputMonitoring);
}

void PermissionManager::openAccessibilitySettings()
{
    PermissionProbe::openSettings(PermissionProbe::SettingsPane::Accessibility);
}

void PermissionManager::openFullDiskAccessSettings()
{
    PermissionProbe::openSettings(PermissionProbe::SettingsPane::FullDiskAccess);
}
