#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;

// Every piece of text a widget and its children draw, as their painters hand it over: labels, buttons and
// self-drawn views alike. The widget is rendered into a device that keeps only the text.
QStringList drawnTexts(QWidget *widget);

// Which drawn texts are English that should have been translated: the texts of the English table whose Chinese
// translation differs, whole or (for wrapped lines) a run of two or more words from one of them.
class UntranslatedTexts {
public:
    // From the application's two tables; texts with placeholders are matched by their fixed parts.
    UntranslatedTexts();
    bool isUntranslated(const QString &drawn) const;

private:
    QSet<QString> m_whole;
    QStringList m_sentences;
};
