#pragma once

class QColor;
class QFont;
class QLabel;
class QWidget;

// The plain labels windows build in code: a QLabel in a font and a text colour (its palette's WindowText), which
// each window then aligns, elides or lets clicks through as it needs. Main thread.
namespace StyledLabel {

QLabel *make(QWidget *parent, const QFont &font, const QColor &color);

} // namespace StyledLabel
