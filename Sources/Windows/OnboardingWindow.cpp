#include "Windows/OnboardingWindow.h"

#include "Core/LanguageService.h"
#include "Core/PermissionManager.h"
#include "Core/ScreenManager.h"
#include "Platform/Dispatch.h"
#include "Platform/NotificationCenter.h"
#include "Platform/WindowHints.h"
#include "UI/HistoryStyle.h"
#include "UI/PanelButton.h"
#include "UI/PanelStyle.h"
#include "UI/TrafficLightButton.h"
#include "Windows/WindowChrome.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace {

constexpr QSizeF designSize(580, 650);

// A rounded, optionally outlined tile (style sheets round a plain widget's background).
void tile(QWidget *view, const QColor &color, qreal radius, const QColor &border = QColor(), qreal borderWidth = 0)
{
    view->setAttribute(Qt::WA_StyledBackground);
    QString style = QStringLiteral("background: %1; border-radius: %2px;").arg(color.name(QColor::HexArgb)).arg(radius);
    if (border.isValid())
        style += QStringLiteral("border: %1px solid %2;").arg(borderWidth).arg(border.name(QColor::HexArgb));
    view->setStyleSheet(style);
}

QLabel *makeLabel(QWidget *parent, const QColor &color, Qt::Alignment alignment)
{
    auto *label = new QLabel(parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAlignment(alignment);
    label->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    return label;
}

QRect scaled(qreal x, qreal y, qreal w, qreal h, qreal sx, qreal sy)
{
    return QRectF(x * sx, y * sy, w * sx, h * sy).toRect();
}

// The title bar moves the window; a double click zooms it.
class OnboardingTitlebar : public QWidget {
public:
    explicit OnboardingTitlebar(QWidget *parent)
        : QWidget(parent)
    {
        WindowChrome::makeTitlebar(this);
    }
};

} // namespace

PermissionStatusView::PermissionStatusView(const QString &symbol, const QString &title, const QString &description,
                                           bool optional, QWidget *parent)
    : QWidget(parent)
    , symbol(symbol)
    , optional(optional)
{
    WindowChrome::fillBackground(this, PanelStyle::inspectChrome());
    m_symbolBackground = new QWidget(this);
    m_symbolLabel = makeLabel(m_symbolBackground, PanelStyle::textSecondary(), Qt::AlignCenter);
    m_symbolLabel->setText(symbol);
    m_titleLabel = makeLabel(this, PanelStyle::textPrimary(), Qt::AlignLeft | Qt::AlignVCenter);
    m_titleLabel->setText(title);
    m_detailLabel = makeLabel(this, PanelStyle::textTertiary(), Qt::AlignLeft | Qt::AlignVCenter);
    m_detailLabel->setText(description);
    m_statusButton = PanelStyle::makeQuietButton(QString(), [this] { statusTapped(); }, this);
    m_statusButton->setAccessibleName(title);
    m_separator = new QWidget(this);
    WindowChrome::fillBackground(m_separator, PanelStyle::inspectLine());
    updateStatus(false);
}

QString PermissionStatusView::title() const
{
    return m_titleLabel->text();
}

void PermissionStatusView::updateStatus(bool granted)
{
    m_granted = granted;
    QString key;
    if (granted) {
        key = QStringLiteral("Allowed");
        m_statusButton->titleColor = PanelStyle::success();
        m_statusButton->normalBackground = QColor(0x17, 0x30, 0x27);
        m_statusButton->hoverBackground = QColor(0x17, 0x30, 0x27);
        m_statusButton->setToolTip(QString());
    } else {
        key = optional ? QStringLiteral("Optional") : QStringLiteral("Open Settings");
        m_statusButton->titleColor = PanelStyle::accent();
        m_statusButton->normalBackground = PanelStyle::inspectToolbar();
        m_statusButton->hoverBackground = PanelStyle::surfaceElevated();
        m_statusButton->setToolTip(LanguageService::tr("Open Settings"));
    }
    const QString buttonTitle = LanguageService::translation(key);
    m_statusButton->setText(buttonTitle);
    m_statusButton->refresh();
    m_statusButton->setAccessibleName(title() + QStringLiteral(", ") + buttonTitle);
}

void PermissionStatusView::statusTapped()
{
    if (!m_granted && onOpenSettings)
        onOpenSettings();
}

void PermissionStatusView::resizeEvent(QResizeEvent *)
{
    const qreal w = width();
    const qreal h = height();
    if (w <= 0 || h <= 0)
        return;
    const qreal sx = w / 468;
    const qreal sy = h / 70;
    const qreal s = std::min(sx, sy);
    m_symbolBackground->setGeometry(scaled(0, 15, 40, 40, sx, sy));
    tile(m_symbolBackground, PanelStyle::inspectToolbar(), 10 * s);
    m_symbolLabel->setFont(PanelStyle::inspectFont(13 * s, QFont::DemiBold));
    m_symbolLabel->setGeometry(scaled(0, 12, 40, 16, sx, sy));
    m_titleLabel->setFont(PanelStyle::inspectFont(13 * s, QFont::DemiBold));
    m_titleLabel->setGeometry(scaled(54, 12, 284, 16, sx, sy));
    m_detailLabel->setFont(PanelStyle::inspectFont(11 * s, QFont::Normal));
    m_detailLabel->setGeometry(scaled(54, 37, 284, 13, sx, sy));
    m_statusButton->titleFont = PanelStyle::inspectFont(11 * s, QFont::Medium);
    m_statusButton->refresh();
    m_statusButton->setGeometry(scaled(354, 18, 114, 34, sx, sy));
    const int line = int(std::round(std::max(sy, 1.0)));
    m_separator->setGeometry(0, int(h) - line, int(w), line);
}

OnboardingWindow::OnboardingWindow(Checks checks, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_checks(std::move(checks))
{
    PermissionManager &permissions = PermissionManager::shared();
    if (!m_checks.accessibility)
        m_checks.accessibility = [&permissions] { return permissions.isAccessibilityGranted(); };
    if (!m_checks.inputMonitoring)
        m_checks.inputMonitoring = [&permissions] { return permissions.isInputMonitoringGranted(); };
    if (!m_checks.fullDiskAccess)
        m_checks.fullDiskAccess = [&permissions] { return permissions.isFullDiskAccessGranted(); };
    if (!m_checks.openAccessibilitySettings)
        m_checks.openAccessibilitySettings = [&permissions] { permissions.openAccessibilitySettings(); };
    if (!m_checks.openInputMonitoringSettings)
        m_checks.openInputMonitoringSettings = [&permissions] { permissions.openInputMonitoringSettings(); };
    if (!m_checks.openFullDiskAccessSettings)
        m_checks.openFullDiskAccessSettings = [&permissions] { permissions.openFullDiskAccessSettings(); };

    setWindowTitle(LanguageService::tr("Welcome to Tobrel"));
    WindowChrome::fillBackground(this, PanelStyle::inspectBackground());
    const QRectF frame = ScreenManager::centeredFrame(designSize, QCursor::pos());
    setMinimumSize(QSizeF(std::min<qreal>(frame.width(), 480), std::min<qreal>(frame.height(), 538)).toSize());
    setGeometry(frame.toRect());
    buildUI();
    // Corners of 16 points at the design size, scaled with the window.
    WindowChrome::roundCorners(this, [this] {
        return 16 * std::min(width() / designSize.width(), height() / designSize.height());
    });
    WindowHints::setAspectRatio(this, designSize);
    WindowHints::setOnAllDesktops(this, true);
    updatePermissionStatus();
}

OnboardingWindow::~OnboardingWindow() = default;

void OnboardingWindow::buildUI()
{
    m_titlebar = new OnboardingTitlebar(this);
    WindowChrome::fillBackground(m_titlebar, PanelStyle::inspectChrome());
    m_windowTitle = makeLabel(m_titlebar, PanelStyle::textPrimary(), Qt::AlignCenter);
    m_windowTitle->setText(LanguageService::tr("Welcome to Tobrel"));
    m_windowTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_trafficLights = {
        new TrafficLightButton(QColor(0xED, 0x6A, 0x5E), [this] { close(); }, m_titlebar),
        new TrafficLightButton(QColor(0xF4, 0xBF, 0x4F), [this] { WindowChrome::minimize(this); }, m_titlebar),
        new TrafficLightButton(QColor(0x61, 0xC5, 0x54), [this] { WindowChrome::zoom(this); }, m_titlebar),
    };

    m_body = new QWidget(this);
    WindowChrome::fillBackground(m_body, QColor(0x0B, 0x0C, 0x0F));
    m_appMark = new QWidget(m_body);
    m_markTile = new QWidget(m_appMark);
    m_markIcon = new QLabel(m_markTile);
    m_markIcon->setAccessibleDescription(QStringLiteral("Tobrel"));
    m_markIcon->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    m_heading = makeLabel(m_body, PanelStyle::textPrimary(), Qt::AlignCenter);
    m_heading->setText(LanguageService::tr("Set up essential permissions"));
    m_explanation = makeLabel(m_body, PanelStyle::textSecondary(), Qt::AlignHCenter | Qt::AlignTop);
    m_explanation->setWordWrap(true);
    m_explanation->setText(LanguageService::tr("Tobrel needs permission to read the current selection and respond to "
                                               "your keyboard shortcut. You can change these settings later."));

    m_permissionList = new QWidget(m_body);
    WindowChrome::fillBackground(m_permissionList, PanelStyle::inspectChrome());
    m_accessibilityRow =
        new PermissionStatusView(QStringLiteral("A"), LanguageService::tr("Accessibility"),
                                 LanguageService::tr("Read the current selection"), false, m_permissionList);
    m_inputMonitoringRow =
        new PermissionStatusView(QStringLiteral("I"), LanguageService::tr("Input Monitoring"),
                                 LanguageService::tr("Recognize the global shortcut"), false, m_permissionList);
    m_fullDiskAccessRow =
        new PermissionStatusView(QStringLiteral("F"), LanguageService::tr("Full Disk Access"),
                                 LanguageService::tr("Preview files in protected locations"), true, m_permissionList);
    m_accessibilityRow->onOpenSettings = m_checks.openAccessibilitySettings;
    m_inputMonitoringRow->onOpenSettings = m_checks.openInputMonitoringSettings;
    m_fullDiskAccessRow->onOpenSettings = m_checks.openFullDiskAccessSettings;

    m_continueButton = PanelStyle::makePrimaryButton(LanguageService::tr("Continue"), [this] { close(); }, m_body);
    m_continueButton->setEnabled(false);
    m_footnote = makeLabel(m_body, PanelStyle::textTertiary(), Qt::AlignCenter);
    m_footnote->setText(LanguageService::tr("Permissions stay under your control in macOS System Settings."));
    layoutContent();
}

void OnboardingWindow::layoutContent()
{
    const qreal w = width();
    const qreal h = height();
    if (w <= 0 || h <= 0)
        return;
    const qreal sx = w / designSize.width();
    const qreal sy = h / designSize.height();
    const qreal s = std::min(sx, sy);

    m_titlebar->setGeometry(0, 0, int(w), int(std::round(44 * sy)));
    m_windowTitle->setFont(PanelStyle::inspectFont(12 * s, QFont::DemiBold));
    m_windowTitle->setGeometry(QRectF(0, 13 * sy, w, 15 * sy).toRect());
    for (int i = 0; i < m_trafficLights.size(); ++i)
        m_trafficLights[i]->setGeometry(scaled(16 + 18 * i, 17, 11, 11, sx, sy));

    const qreal bodyTop = h - 606 * sy;
    m_body->setGeometry(QRectF(0, bodyTop, w, 606 * sy).toRect());
    m_appMark->setGeometry(scaled(256, 32, 68, 68, sx, sy));
    tile(m_appMark, QColor(0x3A, 0x2C, 0x26), 16 * s);
    m_markTile->setGeometry(scaled(15, 15, 38, 38, sx, sy));
    tile(m_markTile, PanelStyle::inspectToolbar(), 8 * s, PanelStyle::withAlpha(PanelStyle::accent(), 0.58),
         std::max(1.0, std::round(s)));
    m_markIcon->setGeometry(scaled(10, 10, 18, 18, sx, sy));
    const int iconSide = std::max(1, m_markIcon->width());
    if (const auto image = HistoryStyle::icon(QStringLiteral("photo"), PanelStyle::accent(), iconSide,
                                              devicePixelRatioF())) {
        QPixmap pixmap = QPixmap::fromImage(*image);
        m_markIcon->setPixmap(pixmap.scaled(m_markIcon->size() * devicePixelRatioF(), Qt::KeepAspectRatio,
                                            Qt::SmoothTransformation));
        m_markIcon->setScaledContents(true);
    }
    m_heading->setFont(PanelStyle::inspectFont(20 * s, QFont::DemiBold));
    m_heading->setGeometry(scaled(0, 125, 580, 24, sx, sy));
    m_explanation->setFont(PanelStyle::inspectFont(12 * s, QFont::Normal));
    // Two lines of any script: CJK fonts set taller lines than Latin ones.
    m_explanation->setGeometry(scaled(75, 164, 430, 48, sx, sy));
    m_permissionList->setGeometry(scaled(39, 227, 502, 243, sx, sy));
    m_accessibilityRow->setGeometry(scaled(17, 0, 468, 70, sx, sy));
    m_inputMonitoringRow->setGeometry(scaled(17, 80, 468, 70, sx, sy));
    m_fullDiskAccessRow->setGeometry(scaled(17, 160, 468, 70, sx, sy));
    m_continueButton->titleFont = PanelStyle::inspectFont(12 * s, QFont::DemiBold);
    m_continueButton->refresh();
    m_continueButton->setGeometry(scaled(76, 512, 428, 38, sx, sy));
    m_footnote->setFont(PanelStyle::inspectFont(10 * s, QFont::Normal));
    m_footnote->setGeometry(scaled(0, 565, 580, 12, sx, sy));
    update();
}

void OnboardingWindow::paintEvent(QPaintEvent *)
{
    // The outline, at least one pixel wide at any scale.
    const qreal s = std::min(width() / designSize.width(), height() / designSize.height());
    WindowChrome::strokeRoundedOutline(this, 16 * s, PanelStyle::inspectLine(), std::max(s, 1.0));
}

void OnboardingWindow::resizeEvent(QResizeEvent *)
{
    layoutContent();
}

void OnboardingWindow::updatePermissionStatus()
{
    const bool accessibility = m_checks.accessibility();
    const bool input = m_checks.inputMonitoring();
    m_accessibilityRow->updateStatus(accessibility);
    m_inputMonitoringRow->updateStatus(input);
    const bool ready = accessibility && input;
    m_continueButton->setEnabled(ready);
    m_continueButton->refresh();
    // Disabled, the button shows through its alpha alone.
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_continueButton->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_continueButton);
        m_continueButton->setGraphicsEffect(effect);
    }
    effect->setOpacity(ready ? 1.0 : 0.45);

    const quint64 generation = ++m_permissionCheckGeneration;
    QPointer<OnboardingWindow> window(this);
    const std::function<bool()> probe = m_checks.fullDiskAccess;
    Dispatch::background([window, generation, probe] {
        const bool granted = probe();
        Dispatch::main([window, generation, granted] {
            if (window && window->m_permissionCheckGeneration == generation)
                window->m_fullDiskAccessRow->updateStatus(granted);
        });
    });
}

bool OnboardingWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && isVisible())
        updatePermissionStatus();
    return QWidget::event(event);
}

void OnboardingWindow::closeEvent(QCloseEvent *event)
{
    // A check still running belongs to a window that is gone for the user.
    ++m_permissionCheckGeneration;
    QWidget::closeEvent(event);
    if (event->isAccepted())
        NotificationCenter::defaultCenter().post(didClose);
}
