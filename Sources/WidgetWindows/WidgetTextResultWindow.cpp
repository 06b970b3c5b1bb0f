#include "WidgetWindows/WidgetTextResultWindow.h"

#include "Core/LanguageService.h"
#include "Core/ScreenManager.h"
#include "Media/MediaInfo.h"
#include "Platform/WorkArea.h"
#include "UI/TextDrawing.h"
#include "UI/ChildWindowFollower.h"
#include "UI/PanelCenteredTextView.h"
#include "UI/PanelStyle.h"
#include "UI/RoundedWindowShape.h"
#include "UI/TrafficLightButton.h"
#include "Widgets/WidgetTaskRecord.h"
#include "WidgetWindows/WidgetPanelParts.h"
#include "WidgetWindows/WidgetTextResultViews.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <cmath>

namespace {

constexpr int kWidth = 456;
constexpr int kHeight = 720;

QWidget *makeLine(const QColor &color, QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, color);
    line->setPalette(palette);
    return line;
}

} // namespace

WidgetTextResultWindow::WidgetTextResultWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
    , m_shape(new RoundedWindowShape(this, 16))
    , m_follower(new ChildWindowFollower(this))
{
    setWindowTitle(LanguageService::tr("Widget Result"));
    resize(kWidth, kHeight);
    setMinimumSize(360, 520);

    m_rootView = new WidgetTextResultRootView(this);
    m_titlebar = new WidgetTextResultTitlebar(m_rootView);
    m_titlebar->onDoubleClick = [this] { zoom(); };
    const QColor lightColors[3] = {QColor(0xED, 0x6A, 0x5E), QColor(0xF4, 0xBF, 0x4F), QColor(0x61, 0xC5, 0x54)};
    const std::function<void()> lightActions[3] = {[this] { dismiss(); }, [this] { showMinimized(); },
                                                   [this] { zoom(); }};
    for (int i = 0; i < 3; ++i)
        m_lights[i] = new TrafficLightButton(lightColors[i], lightActions[i], m_titlebar);
    m_titleLabel = new PanelCenteredTextView(m_titlebar);
    m_titleLabel->setString(LanguageService::tr("Widget Result"));
    m_titleLabel->setAccessibleName(m_titleLabel->string());
    m_titleLabel->setFont(PanelStyle::inspectFont(13, QFont::DemiBold));
    m_titleLabel->setTextColor(PanelStyle::textPrimary());
    m_titlebarDivider = makeLine(PanelStyle::withAlpha(Qt::black, 0.5), m_titlebar);
    m_copyButton = new WidgetTextCopyButton(m_titlebar);
    m_copyButton->onPress = [this] { copyResult(); };

    auto label = [this](const QString &text, qreal size, QFont::Weight weight, const QColor &color) {
        auto *l = new WidgetPanelLabel(text, color, m_rootView);
        l->setFont(PanelStyle::inspectFont(size, weight));
        return l;
    };
    m_widgetNameLabel = label(QString(), 17, QFont::DemiBold, PanelStyle::textPrimary());
    m_statusDot = PanelStyle::makeStatusDot(PanelStyle::success(), m_rootView);
    m_statusLabel = label(QStringLiteral("TEXT RESULT"), 10, QFont::DemiBold, PanelStyle::success());
    m_statusLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_inputPreview = new WidgetTextInputPreviewView(m_rootView);
    m_inputLabel = label(LanguageService::tr("INPUT IMAGE"), 10, QFont::DemiBold, PanelStyle::textTertiary());
    m_filenameLabel = label(QString(), 13, QFont::Medium, PanelStyle::textPrimary());
    m_filenameLabel->setElideMode(Qt::ElideMiddle);
    m_metadataLabel = label(QString(), 11, QFont::Normal, PanelStyle::textSecondary());
    m_contentDivider = makeLine(PanelStyle::inspectLine(), m_rootView);

    m_resultTextView = new QTextEdit(m_rootView);
    m_resultTextView->setReadOnly(true);
    m_resultTextView->setAcceptRichText(false);
    m_resultTextView->setFrameShape(QFrame::NoFrame);
    m_resultTextView->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    m_resultTextView->viewport()->setAutoFillBackground(false);
    m_resultTextView->document()->setDocumentMargin(0);
    m_resultTextView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_resultTextView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_resultTextView->setLineWrapMode(QTextEdit::WidgetWidth);
    m_resultTextView->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Selectable, never editable: no caret.
    m_resultTextView->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_footerDivider = makeLine(PanelStyle::inspectLine(), m_rootView);
    m_typeLabel = label(LanguageService::tr("Plain text"), 11, QFont::Normal, PanelStyle::textTertiary());
    m_characterCountLabel = label(LanguageService::tr("0 characters"), 11, QFont::Normal, PanelStyle::textTertiary());
    m_characterCountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_rootView->onLayout = [this](const QRect &bounds) { layoutContent(bounds); };
    m_rootView->setGeometry(rect());
    layoutContent(m_rootView->rect());
    m_copyButton->setEnabled(false);
    setResultText(LanguageService::tr("Waiting for Widget result…"), PanelStyle::textTertiary(), std::nullopt);
}

WidgetTextResultWindow::~WidgetTextResultWindow()
{
    m_copyRevert.cancel();
}

void WidgetTextResultWindow::layoutContent(const QRect &bounds)
{
    const int w = bounds.width(), h = bounds.height();
    m_titlebar->setGeometry(0, 0, w, 58);
    for (int i = 0; i < 3; ++i)
        m_lights[i]->setGeometry(14 + 20 * i, 19, 20, 20);
    m_titleLabel->setGeometry(0, 20, w, 18);
    m_titlebarDivider->setGeometry(0, 57, w, 1);
    m_copyButton->setGeometry(w - 102, 13, 82, 32);

    m_widgetNameLabel->setGeometry(28, 82, std::max(w - 176, 0), 22);
    m_statusDot->setGeometry(w - 105, 88, 8, 8);
    // Right-aligned with its right edge 28 from the side; wide enough for the caption in this face, whose capitals
    // run wider than 61 points.
    m_statusLabel->setGeometry(w - 97, 84, 69, 14);
    m_inputPreview->setGeometry(28, 126, 128, 96);
    m_inputLabel->setGeometry(176, 132, std::max(w - 204, 0), 14);
    m_filenameLabel->setGeometry(176, 157, std::max(w - 204, 0), 18);
    m_metadataLabel->setGeometry(176, 183, std::max(w - 204, 0), 16);
    m_contentDivider->setGeometry(28, 250, std::max(w - 56, 0), 1);
    m_resultTextView->setGeometry(28, 280, std::max(w - 56, 0), std::max(h - 360, 0));
    m_footerDivider->setGeometry(28, h - 67, std::max(w - 56, 0), 1);
    m_typeLabel->setGeometry(28, h - 40, 120, 16);
    m_characterCountLabel->setGeometry(std::max(w - 178, 148), h - 40, 150, 16);
    layoutResultText();
}

void WidgetTextResultWindow::setResultText(const QString &text, const QColor &color, std::optional<qsizetype> count)
{
    m_shownColor = color;
    m_resultTextView->setPlainText(text);
    QTextCursor cursor(m_resultTextView->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat block;
    block.setLineHeight(24, QTextBlockFormat::FixedHeight);
    cursor.setBlockFormat(block);
    QTextCharFormat format;
    format.setFont(PanelStyle::inspectFont(15, QFont::Normal));
    format.setForeground(color);
    cursor.setCharFormat(format);
    if (count)
        m_characterCountLabel->setText(
            LanguageService::tr("%d characters").replace(QLatin1String("%d"), QString::number(*count)));
    layoutResultText();
}

void WidgetTextResultWindow::layoutResultText()
{
    // The text view itself keeps its document as wide as the visible area and scrolls a longer text.
    m_resultTextView->document()->setTextWidth(m_resultTextView->viewport()->width());
}

void WidgetTextResultWindow::showLoading(const WidgetTaskRecord &task, const MediaInfo &source,
                                         const std::optional<QImage> &sourceImage)
{
    m_copyRevert.cancel();
    m_resultText.clear();
    m_copyButton->setEnabled(false);
    m_copyButton->setCopied(false);
    m_widgetNameLabel->setText(task.widgetName);
    m_filenameLabel->setText(QFileInfo(source.url().path()).fileName());
    m_metadataLabel->setText(metadataText(source));
    setSourceImage(sourceImage);
    m_characterCountLabel->setText(LanguageService::tr("0 characters"));
    setResultText(LanguageService::tr("Waiting for Widget result…"), PanelStyle::textTertiary(), std::nullopt);
}

void WidgetTextResultWindow::showResult(const QString &text)
{
    m_resultText = text;
    setResultText(text.isEmpty() ? LanguageService::tr("No text returned") : text, PanelStyle::textPrimary(),
                  characterCount(text));
    m_copyButton->setEnabled(!text.isEmpty());
    m_resultTextView->verticalScrollBar()->setValue(0);
    m_resultTextView->moveCursor(QTextCursor::Start);
}

void WidgetTextResultWindow::showError(const QString &message)
{
    m_resultText.clear();
    m_copyButton->setEnabled(false);
    setResultText(message, PanelStyle::failure(), 0);
}

void WidgetTextResultWindow::setSourceImage(const std::optional<QImage> &image)
{
    m_inputPreview->setImage(image.value_or(QImage()));
}

void WidgetTextResultWindow::copyResult()
{
    if (m_resultText.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(m_resultText);
    m_copyButton->setCopied(true);
    m_copyRevert.cancel();
    m_copyRevert = Dispatch::mainAfter(1.2, this, [this] { m_copyButton->setCopied(false); });
}

QRectF WidgetTextResultWindow::stackedFrame(const QRectF &anchor, const QRectF &visibleFrame, int stackIndex,
                                            int stackCount)
{
    const QRectF &V = visibleFrame;
    const qreal W = std::min<qreal>(V.width(), kWidth);
    const qreal H = std::min<qreal>(V.height(), kHeight);
    const int n = std::max(stackCount - 1, 0);
    const qreal step = std::min(std::max<qreal>(V.width() - W, 0) / std::max(n, 1), 20.0);
    // The first panel sits 2 points right of the anchor unless the stack would run past the visible frame.
    const qreal x0 = std::max(std::min(V.right() - W - step * n, anchor.right() + 2), V.left());
    // Top level with the anchor's top, kept inside the visible frame.
    const qreal y = std::min(std::max(V.top(), anchor.top()), V.bottom() - H);
    return QRectF(x0 + step * stackIndex, std::max(y, V.top()), W, H);
}

void WidgetTextResultWindow::position(QWidget *anchor, int stackIndex, int stackCount)
{
    if (!anchor)
        return;
    const QRectF A = anchor->frameGeometry();
    QScreen *screen = anchor->screen();
    if (!screen)
        screen = ScreenManager::screenForMouseLocation(A.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRectF V = screen ? QRectF(WorkArea::of(screen)) : A;
    const QRect frame = stackedFrame(A, V, stackIndex, stackCount).toRect();
    if (frame != geometry())
        setGeometry(frame);
}

void WidgetTextResultWindow::attachTo(QWidget *anchor)
{
    m_follower->attachTo(anchor);
    show();
    raise();
    activateWindow();
}

void WidgetTextResultWindow::dismiss()
{
    m_copyRevert.cancel();
    m_follower->detach();
    hide();
    onBecomeKey = nullptr;
    const auto dismissed = std::exchange(onDismiss, nullptr);
    if (dismissed)
        dismissed();
}

void WidgetTextResultWindow::zoom()
{
    WidgetPanelLook::toggleZoom(this, m_restoredFrame);
}

bool WidgetTextResultWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && onBecomeKey)
        onBecomeKey();
    if (event->type() == QEvent::Resize)
        m_rootView->setGeometry(rect());
    return QWidget::event(event);
}

void WidgetTextResultWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    dismiss();
}

QString WidgetTextResultWindow::metadataText(const MediaInfo &info)
{
    QString format = QFileInfo(QFileInfo(info.url().path()).fileName()).suffix().toUpper();
    if (format.isEmpty())
        format = QFileInfo(info.url().path()).suffix().toUpper();
    if (info.dimensions && info.dimensions->width() > 0 && info.dimensions->height() > 0)
        return QString::number(std::lround(info.dimensions->width())) + QStringLiteral(" × ") +
               QString::number(std::lround(info.dimensions->height())) + QStringLiteral("  ·  ") + format;
    return format;
}

qsizetype WidgetTextResultWindow::characterCount(const QString &text)
{
    return TextDrawing::characterCount(text);
}

QString WidgetTextResultWindow::shownText() const
{
    return m_resultTextView->toPlainText();
}

QColor WidgetTextResultWindow::shownTextColor() const
{
    return m_shownColor;
}

QString WidgetTextResultWindow::countText() const
{
    return m_characterCountLabel->text();
}

QString WidgetTextResultWindow::widgetNameText() const
{
    return m_widgetNameLabel->text();
}

QString WidgetTextResultWindow::fileNameText() const
{
    return m_filenameLabel->text();
}

QString WidgetTextResultWindow::metadataLabelText() const
{
    return m_metadataLabel->text();
}
