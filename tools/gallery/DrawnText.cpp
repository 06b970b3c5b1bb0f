#include "DrawnText.h"

#include "Core/LanguageService.h"

#include <QFile>
#include <QPaintEngine>
#include <QPaintDevice>
#include <QRegularExpression>
#include <QTextItem>
#include <QWidget>

namespace {

class TextEngine : public QPaintEngine {
public:
    TextEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    QStringList texts;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawTextItem(const QPointF &, const QTextItem &item) override
    {
        const QString text = item.text().trimmed();
        if (!text.isEmpty())
            texts.append(text);
    }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawRects(const QRectF *, int) override {}
    void drawLines(const QLineF *, int) override {}
    void drawEllipse(const QRectF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    Type type() const override { return QPaintEngine::User; }
};

class TextDevice : public QPaintDevice {
public:
    explicit TextDevice(const QSize &size)
        : m_size(size)
    {
    }

    TextEngine engine;

    QPaintEngine *paintEngine() const override { return const_cast<TextEngine *>(&engine); }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return 1 << 24;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
};

QMap<QString, QString> table(const QString &code)
{
    for (const QString &path : LanguageService::candidatePaths(code)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return LanguageService::parseStrings(file.readAll()).value_or(QMap<QString, QString>());
    }
    return {};
}

bool hasLetters(const QString &text)
{
    static const QRegularExpression letters(QStringLiteral("[A-Za-z]{2,}"));
    return letters.match(text).hasMatch();
}

} // namespace

QStringList drawnTexts(QWidget *widget)
{
    TextDevice device(widget->size().expandedTo(QSize(1, 1)));
    widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return device.engine.texts;
}

UntranslatedTexts::UntranslatedTexts()
{
    const QMap<QString, QString> english = table(QStringLiteral("en"));
    const QMap<QString, QString> chinese = table(QStringLiteral("zh-Hans"));
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        const QString translated = chinese.value(it.key());
        if (!translated.isEmpty() && translated == it.value())
            continue; // the same in both: a name, a format, a number
        for (const QString &text : {it.key(), it.value()}) {
            // The fixed parts of a text with placeholders ("Press %@ to show or hide Vova.").
            for (const QString &part : text.split(QRegularExpression(QStringLiteral("%(@|d|ld|lld|\\.\\d+f|f)")))) {
                const QString trimmed = part.trimmed();
                if (!hasLetters(trimmed))
                    continue;
                m_whole.insert(trimmed);
                if (trimmed.contains(QLatin1Char(' ')))
                    m_sentences.append(trimmed);
            }
        }
    }
}

bool UntranslatedTexts::isUntranslated(const QString &drawn) const
{
    const QString text = drawn.simplified();
    if (!hasLetters(text))
        return false;
    if (m_whole.contains(text))
        return true;
    // A line of a wrapped text: two words or more, only Latin letters and punctuation.
    static const QRegularExpression englishRun(QStringLiteral("^[A-Za-z][A-Za-z'’,.!?:;()-]*( [A-Za-z'’,.!?:;()-]+)+$"));
    if (!englishRun.match(text).hasMatch())
        return false;
    for (const QString &sentence : m_sentences)
        if (sentence.contains(text))
            return true;
    return false;
}
