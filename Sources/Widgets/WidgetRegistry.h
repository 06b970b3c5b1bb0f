#pragma once

#include "Widgets/WidgetManifest.h"

#include <QList>
#include <QString>

class UserDefaults;

// The widgets the user installed, in installation order, kept as a JSON array of manifests in the user defaults
// ("tobrel.widgets.installed.v2"; lists of earlier versions are read from "tobrel.widgets.installed.v1" and
// migrated). Manifests arrive here only after the catalog client verified them, or from the stored list; the
// registry itself never checks signatures. Every change is saved and announced with `didChange`
// ("TobrelWidgetRegistryDidChange", no object). `shared()` loads on first use. Main thread only.
class WidgetRegistry {
public:
    static inline const QString didChange = QStringLiteral("TobrelWidgetRegistryDidChange");
    static inline const QString storageKey = QStringLiteral("tobrel.widgets.installed.v2");
    static inline const QString legacyStorageKey = QStringLiteral("tobrel.widgets.installed.v1");
    // A stored list that does not decode is copied here before anything can overwrite it.
    static inline const QString corruptStorageKey = QStringLiteral("tobrel.widgets.installed.v2.corrupt");

    static WidgetRegistry &shared();
    // A registry over other defaults (tests).
    explicit WidgetRegistry(UserDefaults &defaults);

    const QList<WidgetManifest> &installed() const { return m_installed; }

    // Adds the widget, or replaces the one with its id; either way it becomes the last entry.
    void install(const WidgetManifest &manifest);
    void uninstall(const QString &id);
    // The installed widgets with a command whose inputTypes holds `kind` exactly ("image", "video").
    QList<WidgetManifest> compatible(const QString &kind) const;

    static QByteArray encode(const QList<WidgetManifest> &list);
    static std::optional<QList<WidgetManifest>> decode(const QByteArray &data);

private:
    void load();
    void save();
    static WidgetManifest canonicalManifest(const WidgetManifest &manifest, const QString &id);
    static WidgetManifest migrateResultURLPreference(const WidgetManifest &manifest);

    UserDefaults &m_defaults;
    QList<WidgetManifest> m_installed;
};
