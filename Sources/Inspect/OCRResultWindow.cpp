#include "Inspect/OCRResultWindow.h"

#include "Core/LanguageService.h"
#include "UI/PanelButton.h"
#include "UI/PanelStyle.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTextEdit>

OCRResultWindow::OCRResultWindow(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    setWindowTitle(LanguageService::tr("Recognize Text"));
    resize(320, 480);
    setMinimumSize(240, 200);
    setAttribute(Qt::WA_ShowWithoutActivating);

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
    m_textView->setGeometry(0, 0, width(), std::max(0, height() - 48));
    m_copyButton->setGeometry((width() - 120) / 2, height() - 38, 120, 28);
}

void OCRResultWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), PanelStyle::inspectBackground());
    painter.fillRect(rect(), PanelStyle::withAlpha(PanelStyle::canvas(), 0.58));
}
