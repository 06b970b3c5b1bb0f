#include "Preview/CodeHeaderLine.h"

#include "Platform/Dispatch.h"
#include "Preview/ContentPages.h"
#include "UI/PanelStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

// Counted at once up to this many characters (well under a millisecond); a longer text off the main thread.
constexpr qsizetype countAtOnceChars = 64 * 1024;
// The strip's insets in the document area: as the code page places its header inside the body's padding.
constexpr int sideInset = 16;
constexpr int topInset = 12;
constexpr int gapBelow = 8;

QString countText(qsizetype characters)
{
    // The word is the page's own and not translated.
    return QString::number(characters) + QStringLiteral(" chars");
}

} // namespace

CodeHeaderLine::CodeHeaderLine(QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
    , m_count(new QLabel(this))
{
    QFont font = PanelStyle::inspectFont(11, QFont::DemiBold);
    font.setLetterSpacing(QFont::PercentageSpacing, 102);
    for (QLabel *label : {m_label, m_count}) {
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: #a7a8aa; background: transparent"));
    }
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->addWidget(m_label);
    layout->addStretch(1);
    layout->addWidget(m_count);
    setAttribute(Qt::WA_TranslucentBackground);
}

CodeHeaderLine::~CodeHeaderLine() = default;

void CodeHeaderLine::showHeader(const std::optional<QString> &language, const QString &text)
{
    m_label->setText(language && !language->isEmpty() ? language->toUpper() : QStringLiteral("TEXT"));
    const int generation = ++*m_generation;
    if (text.size() <= countAtOnceChars) {
        m_count->setText(countText(ContentPages::characterCount(text)));
        return;
    }
    m_count->clear();
    const QPointer<CodeHeaderLine> guard(this);
    Dispatch::background([guard, current = m_generation, generation, text] {
        if (*current != generation)
            return;
        const qsizetype count = ContentPages::characterCount(text);
        Dispatch::main([guard, current, generation, count] {
            if (guard && *current == generation)
                guard->m_count->setText(countText(count));
        });
    });
}

QString CodeHeaderLine::label() const
{
    return m_label->text();
}

QString CodeHeaderLine::count() const
{
    return m_count->text();
}

QRect CodeHeaderLine::stripIn(const QRect &area)
{
    return QRect(area.left() + sideInset, area.top() + topInset, std::max(0, area.width() - 2 * sideInset),
                 stripHeight);
}

QRect CodeHeaderLine::codeBelow(const QRect &area)
{
    return area.adjusted(0, topInset + stripHeight + gapBelow, 0, 0);
}

void CodeHeaderLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath strip;
    strip.addRoundedRect(QRectF(rect()), 7, 7);
    painter.fillPath(strip, QColor(0x20, 0x23, 0x29));
}
