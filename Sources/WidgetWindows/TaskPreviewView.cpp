#include "WidgetWindows/TaskPreviewView.h"

#include "Core/LanguageService.h"
#include "Media/MediaThumbnailCache.h"
#include "UI/HistoryStyle.h"
#include "UI/ImageResources.h"
#include "UI/PanelStyle.h"
#include "UI/TaskRunningChip.h"
#include "UI/TextDrawing.h"
#include "WidgetWindows/WidgetTextResultReader.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>

namespace {

QString localized(const char *key)
{
    return LanguageService::tr(key);
}

void styleLabel(QLabel *label, const QFont &font, const QColor &color, Qt::Alignment alignment)
{
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAlignment(alignment);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The failure mark: a tinted disc with the warning glyph. Clicks pass through.
class TaskFailureBadge : public QWidget {
public:
    explicit TaskFailureBadge(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(PanelStyle::withAlpha(PanelStyle::failure(), 0.14));
        p.drawEllipse(QRectF(rect()));
        const qreal side = width() / 2.0;
        ImageResources::drawTinted(p, QStringLiteral("ToastWarning"),
                                   QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                                   PanelStyle::failure());
    }
};

// The "Result" pill over a result image. Clicks pass through.
class TaskResultPill : public QWidget {
public:
    explicit TaskResultPill(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    qreal uiScale = 1;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal u = uiScale;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11 * u, 11 * u);
        p.fillPath(path, PanelStyle::withAlpha(HistoryStyle::overlayFill(), 0.8));
        p.strokePath(path, QPen(PanelStyle::withAlpha(HistoryStyle::accent(), 0.5), std::max<qreal>(u, 1)));
        p.setPen(Qt::NoPen);
        p.setBrush(HistoryStyle::accent());
        p.drawEllipse(QRectF(10 * u, 8 * u, 6 * u, 6 * u));
        TextDrawing::drawLine(p, QRectF(22 * u, 4 * u, width() - 24 * u, 14 * u), localized("Result"),
                              PanelStyle::inspectFont(11 * u, QFont::DemiBold), HistoryStyle::accent());
    }
};

} // namespace

TaskPreviewView::TaskPreviewView(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_waiting(new QLabel(title, this))
    , m_text(new QPlainTextEdit(this))
    , m_chip(new TaskRunningChip(this))
    , m_failureBadge(new TaskFailureBadge(this))
    , m_failureTitle(new QLabel(this))
    , m_failureReason(new QLabel(this))
    , m_resultPill(new TaskResultPill(this))
    , m_caption(new QLabel(this))
{
    m_text->setReadOnly(true);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setFont(PanelStyle::inspectFont(13, QFont::Normal));
    m_text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }")
                              .arg(PanelStyle::textPrimary().name()));
    m_text->document()->setDocumentMargin(10);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->hide();
    styleLabel(m_waiting, PanelStyle::inspectFont(12, QFont::Medium), PanelStyle::textTertiary(), Qt::AlignCenter);
    m_chip->hide();
    m_failureBadge->hide();
    styleLabel(m_failureTitle, PanelStyle::inspectFont(16, QFont::DemiBold), PanelStyle::textPrimary(),
               Qt::AlignHCenter | Qt::AlignTop);
    m_failureTitle->hide();
    styleLabel(m_failureReason, PanelStyle::inspectFont(12, QFont::Normal), PanelStyle::textSecondary(),
               Qt::AlignHCenter | Qt::AlignTop);
    m_failureReason->setWordWrap(true);
    m_failureReason->hide();
    m_resultPill->hide();
    styleLabel(m_caption, PanelStyle::inspectFont(11, QFont::Medium), QColor::fromRgb(0xF3, 0xF3, 0xF3),
               Qt::AlignLeft | Qt::AlignVCenter);
    m_caption->hide();
    m_waiting->raise();
    m_chip->raise();
    m_failureBadge->raise();
    m_failureTitle->raise();
    m_failureReason->raise();
    m_resultPill->raise();
    m_caption->raise();
}

TaskPreviewView::~TaskPreviewView()
{
    m_doneWork.cancel();
}

std::optional<QString> TaskPreviewView::readTextResult(const QString &path)
{
    // Bytes that are not UTF-8 are no text the preview can show faithfully: it says it cannot read them.
    const WidgetTextResultReader::Result result = WidgetTextResultReader::read(path);
    if (result.invalidUTF8)
        return std::nullopt;
    return result.text;
}

void TaskPreviewView::setCaption(const std::optional<QString> &caption)
{
    m_captionText = caption;
    m_caption->setText(caption.value_or(QString()));
}

void TaskPreviewView::newGeneration()
{
    m_generation = QUuid::createUuid();
}

void TaskPreviewView::resetModes()
{
    m_doneWork.cancel();
    m_chip->hide();
    m_caption->hide();
    m_failureBadge->hide();
    m_failureTitle->hide();
    m_failureReason->hide();
    m_resultPill->hide();
}

void TaskPreviewView::setWaiting(const QString &text)
{
    m_waiting->setText(text);
    m_waiting->show();
}

void TaskPreviewView::configure(const std::optional<QUrl> &url, bool waiting, bool displaysText)
{
    newGeneration();
    const QUuid generation = m_generation;
    resetModes();
    m_image = QImage();
    m_text->clear();
    m_text->hide();
    const QString idle = waiting ? localized("Waiting for result") : localized("Preview unavailable");
    setWaiting(idle);
    update();
    if (!url)
        return;
    QPointer<TaskPreviewView> view(this);
    if (displaysText) {
        setWaiting(localized("Loading text…"));
        const QString path = url->isLocalFile() ? url->toLocalFile() : url->toString();
        Dispatch::background([view, generation, path] {
            std::optional<QString> text = readTextResult(path);
            Dispatch::main([view, generation, text = std::move(text)] {
                if (!view || view->m_generation != generation)
                    return;
                if (!text) {
                    view->setWaiting(localized("Unable to read text result"));
                    return;
                }
                view->m_text->setPlainText(text->isEmpty() ? localized("No text returned") : *text);
                view->m_text->verticalScrollBar()->setValue(0);
                view->m_text->show();
                view->m_waiting->hide();
            });
        });
        return;
    }
    if (!url->isLocalFile())
        return;
    setWaiting(localized("Loading preview…"));
    MediaThumbnailCache::shared().load(*url, 1600, [view, generation, idle](std::optional<QImage> image) {
        if (!view || view->m_generation != generation)
            return;
        if (!image) {
            view->setWaiting(idle);
            return;
        }
        view->m_image = *image;
        view->m_waiting->hide();
        view->m_resultPill->setVisible(view->showsResultPill);
        view->m_caption->setVisible(view->m_captionText.has_value());
        view->update();
    });
}

void TaskPreviewView::showRunning(const QString &detail)
{
    newGeneration();
    m_image = QImage();
    m_text->hide();
    m_waiting->hide();
    resetModes();
    m_chip->showRunning(detail);
    m_chip->show();
    layoutViews();
    update();
}

void TaskPreviewView::finishRunning(const QString &detail, std::function<void()> completion)
{
    if (m_chip->isHidden()) {
        if (completion)
            completion();
        return;
    }
    if (m_chip->isDone())
        return;
    m_chip->showDone(detail);
    QPointer<TaskPreviewView> view(this);
    m_doneWork = Dispatch::mainAfter(1.6, this, [view, completion = std::move(completion)] {
        if (!view)
            return;
        if (completion)
            completion();
    });
}

void TaskPreviewView::showFailure(const QString &title, const QString &reason)
{
    newGeneration();
    m_image = QImage();
    m_text->hide();
    m_waiting->hide();
    resetModes();
    m_failureTitle->setText(title);
    m_failureReason->setText(reason);
    m_failureBadge->show();
    m_failureTitle->show();
    m_failureReason->show();
    layoutViews();
    update();
}

TaskPreviewView::Mode TaskPreviewView::mode() const
{
    if (!m_chip->isHidden())
        return m_chip->isDone() ? Mode::done : Mode::running;
    if (!m_failureBadge->isHidden())
        return Mode::failure;
    if (!m_image.isNull())
        return Mode::image;
    if (!m_text->isHidden())
        return Mode::text;
    const QString shown = m_waiting->text();
    if (shown == localized("Loading text…") || shown == localized("Loading preview…"))
        return Mode::loading;
    return Mode::waiting;
}

QString TaskPreviewView::waitingText() const
{
    return m_waiting->text();
}

std::optional<QString> TaskPreviewView::shownText() const
{
    if (m_text->isHidden())
        return std::nullopt;
    return m_text->toPlainText();
}

bool TaskPreviewView::isResultPillShown() const
{
    return !m_resultPill->isHidden();
}

bool TaskPreviewView::isCaptionShown() const
{
    return !m_caption->isHidden();
}

bool TaskPreviewView::isRunningShown() const
{
    return !m_chip->isHidden();
}

bool TaskPreviewView::isFailureShown() const
{
    return !m_failureBadge->isHidden();
}

QString TaskPreviewView::failureTitle() const
{
    return m_failureTitle->text();
}

QString TaskPreviewView::failureReason() const
{
    return m_failureReason->text();
}

void TaskPreviewView::resizeEvent(QResizeEvent *)
{
    layoutViews();
}

// Frames from the design (556 wide, measured up from the bottom edge) turned top-down once, here.
void TaskPreviewView::layoutViews()
{
    const qreal W = width();
    const qreal H = height();
    if (W <= 0 || H <= 0)
        return;
    const qreal s = W / 556.0;
    auto fromBottom = [H](qreal x, qreal y, qreal w, qreal h) { return QRectF(x, H - y - h, w, h).toRect(); };
    m_text->setGeometry(QRectF(12 * s, 12 * s, W - 24 * s, H - 24 * s).toRect());
    m_text->setFont(PanelStyle::inspectFont(13 * s, QFont::Normal));
    m_waiting->setGeometry(QRectF(20, H / 2 - 9, W - 40, 18).toRect());
    m_caption->setFont(PanelStyle::inspectFont(11 * s, QFont::Medium));
    m_caption->setGeometry(fromBottom(18 * s, H - 336 * s, 300 * s, 14 * s));
    m_chip->setGeometry(QRectF((W - 360 * s) / 2, (H - 76 * s) / 2, 360 * s, 76 * s).toRect());
    m_failureBadge->setGeometry(fromBottom((W - 56 * s) / 2, H - 168 * s, 56 * s, 56 * s));
    m_failureTitle->setFont(PanelStyle::inspectFont(16 * s, QFont::DemiBold));
    m_failureTitle->setGeometry(fromBottom(0, H - 208 * s, W, 20 * s));
    m_failureReason->setFont(PanelStyle::inspectFont(12 * s, QFont::Normal));
    m_failureReason->setGeometry(fromBottom(78 * s, H - 264 * s, W - 156 * s, 46 * s));
    const qreal resultWidth = HistoryStyle::width(localized("Result"), 11, QFont::DemiBold);
    const qreal pillWidth = s * std::max<qreal>(resultWidth + 22 + 4, 58);
    m_resultPill->setGeometry(fromBottom(24 * s, H - 46 * s, pillWidth, 22 * s));
    static_cast<TaskResultPill *>(m_resultPill)->uiScale = s;
    m_resultPill->update();
}

void TaskPreviewView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(frame, PanelStyle::inspectCanvas());
    p.strokePath(frame, QPen(PanelStyle::inspectLine(), 1));
    if (m_image.isNull())
        return;
    const qreal s = width() / 556.0;
    const QRectF area(12 * s, 12 * s, width() - 24 * s, height() - 24 * s);
    const QSizeF fitted = QSizeF(m_image.size()).scaled(area.size(), Qt::KeepAspectRatio);
    const QRectF target(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    QPainterPath clip;
    clip.addRoundedRect(target, 8 * s, 8 * s);
    p.setClipPath(clip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_image);
}
