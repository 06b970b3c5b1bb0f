#pragma once

#include "UI/ActionMenuEntry.h"

#include <QFont>

// Measures of a widget menu (a menu of widget commands with their credit costs). Main thread.
namespace WidgetMenuMetrics {

// The one-line width of the text in the Inter face of that size and weight, rounded up.
qreal textWidth(const QString &text, qreal size, QFont::Weight weight);
// The badge text: the cost in digits, or "Free of charge" (translated) for 0.
QString badgeLabel(int cost);
// The width of the credit badge: at least 28.
qreal badgeWidth(int cost);
// The menu's width: 176…360, never more than the available width.
qreal width(const QList<ActionMenuEntry> &entries, const QString &heading, qreal availableWidth);

} // namespace WidgetMenuMetrics
