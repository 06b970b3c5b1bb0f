#include "Inspect/OCRResultWindow.h"

#include "Core/LanguageService.h"
#include "UI/PanelButton.h"
#include "UI/PanelCenteredTextView.h"
#include "UI/PanelStyle.h"
#include "UI/ResizeEdges.h"
#include "UI/TitlebarMover.h"
#include "UI/TrafficLightButton.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextEdit>
#include <QWindow>

namespace {

// How far inside the panel's edge a press resizes it.
constexpr int resizeMargin = 5;

} // namespace

// Frameless: a decorated tool window would get the desktop theme's (often light) title bar, and window managers
// place such windows where they see fit instead of beside the inspector.
OCRResultWindow::OCRResultWindow(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setWindowTitle(LanguageService::tr("Recognize Text"));
    resize(320, 480);
    setMinimumSize(240, 200);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);

    m_closeButton = new TrafficLightButton(QColor(0xED, 0x6A, 0x5E), [this] { hide(); }, this);
    m_closeButton->setAccessibleName(LanguageService::tr("Close"));
    m_titleLabel = new PanelCenteredTextView(this);
    m_titleLabel->setFont(PanelStyle::systemFont(13, QFont::DemiBold));
    m_titleLabel->setTextColor(PanelStyle::textSecondary());
    setTitle(LanguageService::tr("Recognize Text"));

    m_textView = new QTextEdit(this);
    m_textView->setReadOnly(true);
    m_textView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setLineWrapMode(QTextEdit::WidgetWidth);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setFont(PanelStyle::systemFont(13, QFont::Normal));
    m_textView->viewport()->setAutoFillBackground(false);
    m_textView->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    m_textView->document()->setDocumentMargin(12);

    m_copyButton = new PanelButton(LanguageService::tr("Copy All"), [this] { copyAll(); }, this);
    m_copyButton->normalBackground = PanelStyle::controlFill();
    m_copyButton->hoverBackground = PanelStyle::controlFillHi();
    m_copyButton->setBorder(Qt::transparent, 0);
    updateCopyButtonTitle(LanguageService::tr("Copy All"));
    m_copyButton->setEnabled(false);
    setShownText(QString(), PanelStyle::textPrimary());
}

QString OCRResultWindow::title() const
{
    return m_titleLabel->string();
}

void OCRResultWindow::setTitle(const QString &title)
{
    setWindowTitle(title);
    m_titleLabel->setString(title);
    m_titleLabel->setAccessibleName(title);
}

void OCRResultWindow::updateCopyButtonTitle(const QString &title)
{
    m_copyButton->setText(title);
    m_copyButton->titleColor = PanelStyle::textPrimary();
    m_copyButton->titleFont = PanelStyle::systemFont(12, QFont::Medium);
    m_copyButton->refresh();
}

QString OCRResultWindow::shownText() const
{
    return m_textView->toPlainText();
}

void OCRResultWindow::setShownText(const QString &text, const QColor &color)
{
    QPalette palette = m_textView->palette();
    palette.setColor(QPalette::Text, color);
    m_textView->setPalette(palette);
    m_textView->setPlainText(text);
    m_textView->verticalScrollBar()->setValue(0);
}

void OCRResultWindow::showRecognizing()
{
    m_recognizedText.clear();
    m_failed = false;
    setShownText(LanguageService::tr("Recognizing…"), PanelStyle::textPrimary());
    m_copyButton->setEnabled(false);
}

void OCRResultWindow::showResult(const QString &text)
{
    m_recognizedText = text;
    m_failed = false;
    setShownText(text.isEmpty() ? LanguageService::tr("No text found") : text, PanelStyle::textPrimary());
    m_copyButton->setEnabled(!text.isEmpty());
}

void OCRResultWindow::showFailure()
{
    m_recognizedText.clear();
    m_failed = true;
    setShownText(LanguageService::tr("Text recognition failed"), PanelStyle::failure());
    m_copyButton->setEnabled(false);
}

void OCRResultWindow::copyAll()
{
    if (m_recognizedText.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(m_recognizedText);
    updateCopyButtonTitle(LanguageService::tr("Copied ✓"));
    m_revert.cancel();
    m_revert = Dispatch::mainAfter(1.2, this, [this] { updateCopyButtonTitle(LanguageService::tr("Copy All")); });
}

void OCRResultWindow::resizeEvent(QResizeEvent *)
{
    m_closeButton->setGeometry(10, (titleHeight - 12) / 2, 12, 12);
    m_titleLabel->setGeometry(32, 0, std::max(0, width() - 64), titleHeight);
    m_textView->setGeometry(0, titleHeight, width(), std::max(0, height() - titleHeight - 48));
    m_copyButton->setGeometry((width() - 120) / 2, height() - 38, 120, 28);
}

void OCRResultWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), PanelStyle::inspectBackground());
    painter.fillRect(rect(), PanelStyle::withAlpha(PanelStyle::canvas(), 0.58));
    painter.fillRect(QRect(0, 0, width(), titleHeight), PanelStyle::inspectChrome());
    painter.fillRect(QRect(0, titleHeight - 1, width(), 1), PanelStyle::inspectLine());
    // A hairline round the panel separates it from the inspector beside it.
    painter.setPen(PanelStyle::withAlpha(PanelStyle::textPrimary(), 0.12));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

Qt::Edges OCRResultWindow::edgesAt(const QPoint &p) const
{
    return ResizeEdges::at(size(), p, resizeMargin);
}

void OCRResultWindow::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    if (const Qt::Edges edges = edgesAt(p); edges && windowHandle() && windowHandle()->startSystemResize(edges))
        return;
    // The move waits for the pointer to move: a tap on the strip never leaves the window stuck to the pointer.
    if (p.y() < titleHeight)
        m_titlePressedAt = event->position();
}

void OCRResultWindow::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!(event->buttons() & Qt::LeftButton)) {
        if (const Qt::Edges edges = edgesAt(event->position().toPoint()))
            setCursor(ResizeEdges::cursor(edges));
        else
            unsetCursor();
        return;
    }
    if (!m_titlePressedAt || (event->position() - *m_titlePressedAt).manhattanLength() < TitlebarMover::dragThreshold)
        return;
    m_titlePressedAt.reset();
    if (windowHandle())
        windowHandle()->startSystemMove();
}

void OCRResultWindow::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    m_titlePressedAt.reset();
}
