#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

class CodeTextView;
class PanelButton;
class QWidget;

// The program's dark look: the palette of named colour roles, the UI font, and the factories of the standard
// controls every window is built from. Never instantiated; colours are made once, on first use. Main thread.
//
// Sizes throughout the interface kit are in device-independent pixels ("points"); fonts are sized in the same
// unit through pointSize(), so a 13-point font is 13 pixels tall at scale 1, as on the designs.
class PanelStyle {
public:
    PanelStyle() = delete;

    static const QColor &canvas();
    static const QColor &surface();
    static const QColor &overlay();
    static const QColor &surfaceElevated();
    static const QColor &inspectBackground();
    static const QColor &inspectChrome();
    static const QColor &inspectToolbar();
    static const QColor &inspectCanvas();
    static const QColor &inspectStatus();
    static const QColor &inspectLine();
    static const QColor &textPrimary();
    static const QColor &textSecondary();
    static const QColor &textTertiary();
    static const QColor &warmCue();
    static const QColor &accentInk();
    static const QColor &accentHover();
    static const QColor &success();
    static const QColor &failure();

    static const QColor &accent();
    static const QColor &imageCanvas();
    static const QColor &accentSubtleFill();
    static const QColor &hairline();
    static const QColor &rowHover();
    static const QColor &controlFill();
    static const QColor &controlFillHi();
    static const QColor &glassCard();

    // `color` with its alpha replaced (not multiplied) by `alpha`.
    static QColor withAlpha(const QColor &color, qreal alpha);

    // "Inter-SemiBold" for semibold and heavier, "Inter-Medium" for medium, else "Inter-Regular"; the system font
    // of the same size and weight when the face is not installed.
    static QFont inspectFont(qreal size, QFont::Weight weight);
    static QString inspectFaceName(QFont::Weight weight);
    // The font of a named face ("Inter-Medium"), or the system font of that size and weight when the face is
    // not available.
    static QFont fontForFace(const QString &face, qreal size, QFont::Weight weight);
    static QFont systemFont(qreal size, QFont::Weight weight);
    static QFont monospacedFont(qreal size);
    // A size in points as Qt's point size (fonts are laid out at the screen's logical DPI).
    static qreal pointSize(qreal points);

    // Colours are the same under every appearance, so resolving one gives it back unchanged.
    static QColor resolvedCG(const QColor &color);

    static PanelButton *makePrimaryButton(const QString &title, std::function<void()> action = {},
                                          QWidget *parent = nullptr);
    static PanelButton *makeQuietButton(const QString &title, std::function<void()> action = {},
                                        QWidget *parent = nullptr);
    static PanelButton *makeSegmentButton(const QString &title, std::function<void()> action = {},
                                          QWidget *parent = nullptr);
    // A 6 × 6 disc of the colour.
    static QWidget *makeStatusDot(const QColor &color, QWidget *parent = nullptr);
    // The dark backdrop of tool and find bars. Without a compositor there is nothing to blur, so it is a
    // near-opaque dark fill.
    static QWidget *makeBarBlur(QWidget *parent = nullptr);
    // The editable code view: monospaced 13-point text coloured by the syntax highlighter (theme
    // "tomorrow-night"), undo, a find bar with incremental search.
    static CodeTextView *makeCodeTextView(QWidget *parent = nullptr);
};
