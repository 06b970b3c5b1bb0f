#include "App/TrayPopoverPanel.h"

#include "Account/AuthManager.h"
#include "Core/LanguageService.h"
#include "Core/PermissionManager.h"
#include "Core/Preferences.h"
#include "Platform/Compositor.h"
#include "Platform/HotkeyAvailability.h"
#include "UI/AccessiblePress.h"
#include "UI/MenuBarCharacterIcon.h"
#include "UI/PanelCenteredTextView.h"
#include "UI/PanelStyle.h"
#include "Windows/KeyNames.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Through the translation tables; inside a QObject a bare tr() would be Qt's own, which knows none of them.
QString localized(const char *key)
{
    return LanguageService::translation(QString::fromUtf8(key));
}

// The row and button glyphs, drawn in an 18 × 18 box.
void drawSymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color)
{
    painter.save();
    painter.translate(box.topLeft());
    painter.scale(box.width() / 18.0, box.height() / 18.0);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (name == QLatin1String("house.fill")) {
        QPainterPath house;
        house.moveTo(9, 2);
        house.lineTo(16.5, 8.5);
        house.lineTo(14.5, 8.5);
        house.lineTo(14.5, 16);
        house.lineTo(3.5, 16);
        house.lineTo(3.5, 8.5);
        house.lineTo(1.5, 8.5);
        house.closeSubpath();
        painter.setBrush(color);
        painter.drawPath(house);
    } else if (name == QLatin1String("checklist")) {
        for (int i = 0; i < 3; ++i) {
            const qreal y = 4 + i * 5;
            painter.drawLine(QPointF(2, y), QPointF(3.5, y + 1.5));
            painter.drawLine(QPointF(3.5, y + 1.5), QPointF(5.5, y - 1.5));
            painter.drawLine(QPointF(8, y), QPointF(16, y));
        }
    } else if (name == QLatin1String("clock.arrow.circlepath")) {
        painter.drawArc(QRectF(2, 2, 14, 14), 120 * 16, 300 * 16);
        painter.drawLine(QPointF(9, 5), QPointF(9, 9));
        painter.drawLine(QPointF(9, 9), QPointF(12, 11));
        painter.drawLine(QPointF(2.5, 3), QPointF(3.2, 6.2));
        painter.drawLine(QPointF(3.2, 6.2), QPointF(6.2, 5.5));
    } else if (name == QLatin1String("gearshape")) {
        painter.drawEllipse(QRectF(5.5, 5.5, 7, 7));
        for (int i = 0; i < 8; ++i) {
            painter.save();
            painter.translate(9, 9);
            painter.rotate(i * 45);
            painter.drawLine(QPointF(0, -5.5), QPointF(0, -7.5));
            painter.restore();
        }
    } else if (name == QLatin1String("checkmark.shield")) {
        QPainterPath shield;
        shield.moveTo(9, 1.5);
        shield.lineTo(15.5, 4);
        shield.cubicTo(15.5, 11, 12.5, 14.5, 9, 16.5);
        shield.cubicTo(5.5, 14.5, 2.5, 11, 2.5, 4);
        shield.closeSubpath();
        painter.drawPath(shield);
        painter.drawLine(QPointF(6, 9), QPointF(8.2, 11.2));
        painter.drawLine(QPointF(8.2, 11.2), QPointF(12, 6.8));
    } else if (name == QLatin1String("person.crop.circle")) {
        painter.drawEllipse(QRectF(1.5, 1.5, 15, 15));
        painter.drawEllipse(QRectF(6.5, 4.5, 5, 5));
        painter.drawArc(QRectF(4, 10.5, 10, 8), 30 * 16, 120 * 16);
    }
    painter.restore();
}

// A view that runs its action when the mouse goes down (no pressed look, no wait for the release).
class PressableView : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && onClick)
            onClick();
    }
};

PanelCenteredTextView *makeLabel(QWidget *parent, const QString &text, qreal size, QFont::Weight weight,
                                 const QColor &color, Qt::Alignment alignment = Qt::AlignLeft)
{
    auto *label = new PanelCenteredTextView(parent);
    label->setString(text);
    label->setFont(PanelStyle::inspectFont(size, weight));
    label->setTextColor(color);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

class TrayRow : public PressableView {
public:
    TrayRow(QWidget *parent, const QString &symbol, const QString &title, const QString &trailing = {})
        : PressableView(parent)
        , m_symbol(symbol)
    {
        setAttribute(Qt::WA_Hover);
        m_title = makeLabel(this, title, 13, QFont::Medium, PanelStyle::textPrimary());
        m_trailing = makeLabel(this, trailing, 11, QFont::Normal, PanelStyle::textTertiary(), Qt::AlignRight);
        m_badge = makeLabel(this, {}, 10, QFont::DemiBold, PanelStyle::accentInk(), Qt::AlignHCenter);
        m_badge->hide();
    }
    void setTitle(const QString &title)
    {
        m_title->setString(title);
        m_titleText = title;
        setAccessibleName(title);
    }
    void setBadge(const QString &text)
    {
        m_badgeText = text;
        m_badge->setString(text);
        m_badge->setVisible(!text.isEmpty());
        update();
    }
    void setTrailing(const QString &text, const QColor &color)
    {
        m_trailingText = text;
        m_trailing->setString(text);
        m_trailing->setTextColor(color);
        setAccessibleDescription(text);
    }
    QString badgeText() const { return m_badgeText; }
    QString trailingText() const { return m_trailingText; }
    QString titleText() const { return m_titleText; }
    void initTexts(const QString &title, const QString &trailing) { m_titleText = title, m_trailingText = trailing; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int w = width(), h = height();
        m_title->setGeometry(42, (h - 16) / 2, w - 140, 16);
        m_trailing->setGeometry(w - 126, (h - 14) / 2, 114, 14);
        m_badge->setGeometry(w - 44, (h - 20) / 2, 32, 20);
    }
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) {
            m_hovering = event->type() == QEvent::HoverEnter;
            update();
        }
        return PressableView::event(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        if (m_hovering) {
            painter.setBrush(PanelStyle::controlFill());
            painter.drawRoundedRect(rect(), 8, 8);
        }
        if (!m_badgeText.isEmpty()) {
            painter.setBrush(PanelStyle::accent());
            painter.drawRoundedRect(QRectF(width() - 44, (height() - 20) / 2.0, 32, 20), 9, 9);
        }
        drawSymbol(painter, m_symbol, QRectF(12, (height() - 18) / 2.0, 18, 18), PanelStyle::textSecondary());
    }

private:
    QString m_symbol;
    PanelCenteredTextView *m_title = nullptr;
    PanelCenteredTextView *m_trailing = nullptr;
    PanelCenteredTextView *m_badge = nullptr;
    QString m_titleText;
    QString m_trailingText;
    QString m_badgeText;
    bool m_hovering = false;
};

class TrayPrimaryButton : public PressableView {
public:
    TrayPrimaryButton(QWidget *parent, const QString &title, const QString &symbol)
        : PressableView(parent)
        , m_symbol(symbol)
    {
        auto *label = makeLabel(this, title, 13, QFont::DemiBold, PanelStyle::accentInk());
        label->setGeometry(44, 0, 200, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(PanelStyle::accent());
        painter.drawRoundedRect(rect(), 10, 10);
        drawSymbol(painter, m_symbol, QRectF(16, 13, 18, 18), PanelStyle::accentInk());
    }

private:
    QString m_symbol;
};

class TrayTextButton : public PressableView {
public:
    TrayTextButton(QWidget *parent, const QString &title, Qt::Alignment alignment)
        : PressableView(parent)
        , m_label(makeLabel(this, title, 12, QFont::Normal, PanelStyle::textTertiary(), alignment))
    {
    }

protected:
    void resizeEvent(QResizeEvent *) override { m_label->setGeometry(rect()); }

private:
    PanelCenteredTextView *m_label = nullptr;
};

// A line of text in the accent colour that does what it says when pressed.
class TrayLinkButton : public PressableView {
public:
    explicit TrayLinkButton(QWidget *parent)
        : PressableView(parent)
        , m_label(makeLabel(this, {}, 10, QFont::DemiBold, PanelStyle::accent()))
    {
        setCursor(Qt::PointingHandCursor);
    }
    PanelCenteredTextView *label() const { return m_label; }

protected:
    void resizeEvent(QResizeEvent *) override { m_label->setGeometry(rect()); }

private:
    PanelCenteredTextView *m_label = nullptr;
};

class TrayToggle : public PressableView {
public:
    using PressableView::PressableView;
    void setOn(bool on)
    {
        m_isOn = on;
        update();
    }
    bool isOn() const { return m_isOn; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_isOn ? PanelStyle::accent() : PanelStyle::controlFill());
        painter.drawRoundedRect(rect(), 10.5, 10.5);
        painter.setBrush(m_isOn ? PanelStyle::accentInk() : PanelStyle::textSecondary());
        painter.drawRoundedRect(QRectF(m_isOn ? width() - 19 : 2, 2, 17, 17), 8.5, 8.5);
    }

private:
    bool m_isOn = false;
};

class CharacterTile : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(PanelStyle::accentSubtleFill());
        painter.drawRoundedRect(rect(), 9, 9);
        painter.drawImage(QRectF(8, 8, 18, 18),
                          MenuBarCharacterIcon::render(MenuBarCharacterIcon::State::Default, 18, devicePixelRatioF(),
                                                       PanelStyle::accent()));
    }
};

class Hairline : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), PanelStyle::inspectLine()); }
};

} // namespace

TrayPopoverPanel::TrayPopoverPanel(TrayPopoverDelegate *delegate, QObject *delegateObject,
                                   std::function<int()> activeRuns)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_delegate(delegate)
    , m_delegateObject(delegateObject)
    , m_activeRuns(std::move(activeRuns))
    , m_translucent(Compositor::isRunning())
{
    setObjectName(QStringLiteral("TrayPopoverPanel"));
    setWindowTitle(localized("Tobrel"));
    setFixedSize(panelWidth, panelHeight);
    setFocusPolicy(Qt::StrongFocus);
    if (m_translucent)
        setAttribute(Qt::WA_TranslucentBackground);
    buildUI();
}

TrayPopoverPanel::~TrayPopoverPanel() = default;

QRect TrayPopoverPanel::frameOf(TrayElement element)
{
    switch (element) {
    case TrayElement::characterTile:
        return {16, 16, 34, 34};
    case TrayElement::title:
        return {60, 14, 150, 20};
    case TrayElement::subLabel:
        return {60, 36, 170, 14};
    case TrayElement::toggle:
        return {250, 22, 38, 21};
    case TrayElement::homeButton:
        return {12, 80, 276, 44};
    case TrayElement::tasksRow:
        return {12, 138, 276, 40};
    case TrayElement::historyRow:
        return {12, 182, 276, 40};
    case TrayElement::preferencesRow:
        return {12, 226, 276, 40};
    case TrayElement::permissionsRow:
        return {12, 282, 276, 40};
    case TrayElement::accountRow:
        return {12, 326, 276, 40};
    case TrayElement::aboutButton:
        return {24, 394, 140, 18};
    case TrayElement::quitButton:
        return {176, 394, 100, 18};
    case TrayElement::hotkeyOffer:
        return {60, 46, 185, 16};
    }
    return {};
}

void TrayPopoverPanel::run(void (TrayPopoverDelegate::*action)(), bool closes)
{
    if (m_delegateObject)
        (m_delegate->*action)();
    if (closes)
        close();
}

void TrayPopoverPanel::buildUI()
{
    const auto place = [this](TrayElement element, QWidget *widget) {
        widget->setGeometry(frameOf(element));
        m_elements.insert(element, widget);
    };
    // Screen readers read each control by its title and press it as a click does; the switch reads on or off.
    const auto pressable = [](PressableView *view, const QString &name, QAccessible::Role role,
                              std::function<bool()> isOn = {}) {
        view->setAccessibleName(name);
        AccessiblePress::make(view, {role, [view] {
                                         if (view->onClick)
                                             view->onClick();
                                     },
                                     std::move(isOn)});
    };
    place(TrayElement::characterTile, new CharacterTile(this));
    place(TrayElement::title, makeLabel(this, localized("Tobrel"), 15, QFont::DemiBold, PanelStyle::textPrimary()));
    m_subLabel = makeLabel(this, {}, 10, QFont::Medium, PanelStyle::textTertiary());
    place(TrayElement::subLabel, m_subLabel);

    auto *offer = new TrayLinkButton(this);
    offer->onClick = [this] { takeHotkeyOffer(); };
    // Named by refreshState(), with the offer it makes.
    AccessiblePress::make(offer, {QAccessible::Button, [this] { takeHotkeyOffer(); }, {}});
    offer->hide();
    m_offerLabel = offer->label();
    place(TrayElement::hotkeyOffer, offer);

    auto *toggle = new TrayToggle(this);
    toggle->onClick = [this] { run(&TrayPopoverDelegate::toggleEnable, false); };
    place(TrayElement::toggle, toggle);
    pressable(toggle, localized("Vova"), QAccessible::CheckBox, [toggle] { return toggle->isOn(); });

    for (int y : {65, 277, 377})
        (new Hairline(this))->setGeometry(12, y, 276, 1);

    auto *home = new TrayPrimaryButton(this, localized("Open Tobrel Home"), QStringLiteral("house.fill"));
    home->onClick = [this] { run(&TrayPopoverDelegate::openHome, true); };
    place(TrayElement::homeButton, home);
    pressable(home, localized("Open Tobrel Home"), QAccessible::Button);

    const auto row = [&](TrayElement element, const QString &symbol, const char *title, const QString &trailing,
                         void (TrayPopoverDelegate::*action)()) {
        auto *r = new TrayRow(this, symbol, localized(title), trailing);
        r->initTexts(localized(title), trailing);
        r->onClick = [this, action] { run(action, true); };
        place(element, r);
        pressable(r, localized(title), QAccessible::Button);
    };
    row(TrayElement::tasksRow, QStringLiteral("checklist"), "Tasks", {}, &TrayPopoverDelegate::openTasks);
    row(TrayElement::historyRow, QStringLiteral("clock.arrow.circlepath"), "Preview History", {},
        &TrayPopoverDelegate::openHistory);
    // The shortcut text is the desktop's own spelling of the preferences key.
    row(TrayElement::preferencesRow, QStringLiteral("gearshape"), "Preferences", QStringLiteral("Ctrl+,"),
        &TrayPopoverDelegate::openPreferences);
    row(TrayElement::permissionsRow, QStringLiteral("checkmark.shield"), "Permissions", {},
        &TrayPopoverDelegate::openPermissions);
    row(TrayElement::accountRow, QStringLiteral("person.crop.circle"), "Account", {}, &TrayPopoverDelegate::openLogin);

    auto *about = new TrayTextButton(this, localized("About Tobrel"), Qt::AlignLeft);
    about->onClick = [this] { run(&TrayPopoverDelegate::showAbout, true); };
    place(TrayElement::aboutButton, about);
    pressable(about, localized("About Tobrel"), QAccessible::Button);
    auto *quit = new TrayTextButton(this, localized("Quit"), Qt::AlignRight);
    quit->onClick = [this] { run(&TrayPopoverDelegate::quitApp, true); };
    place(TrayElement::quitButton, quit);
    pressable(quit, localized("Quit"), QAccessible::Button);
}

QWidget *TrayPopoverPanel::element(TrayElement element) const
{
    return m_elements.value(element);
}

void TrayPopoverPanel::refreshState()
{
    const bool peek = Preferences::shared().peekEnabled();
    static_cast<TrayToggle *>(element(TrayElement::toggle))->setOn(peek);
    refreshHotkeyState(peek);

    const int runs = m_activeRuns ? m_activeRuns() : 0;
    static_cast<TrayRow *>(element(TrayElement::tasksRow))->setBadge(runs > 0 ? QString::number(runs) : QString());

    const auto &permissions = PermissionManager::shared();
    const bool allSet = permissions.isInputMonitoringGranted() && permissions.isAccessibilityGranted();
    static_cast<TrayRow *>(element(TrayElement::permissionsRow))
        ->setTrailing(allSet ? localized("All set") : localized("Action needed"), allSet ? PanelStyle::success() : PanelStyle::failure());

    auto *account = static_cast<TrayRow *>(element(TrayElement::accountRow));
    // Reading the session signs an expired one out, which announces the change and refreshes this panel again.
    account->setTitle(AuthManager::shared().currentSession() ? localized("Account") : localized("Sign in"));
    const std::optional<AuthSession> session = AuthManager::shared().currentSession();
    QString credits;
    if (session && session->user.credits)
        credits = localized("%d credits").replace(QStringLiteral("%d"), QString::number(*session->user.credits));
    account->setTrailing(credits, PanelStyle::textSecondary());
}

void TrayPopoverPanel::refreshHotkeyState(bool peek)
{
    const HotkeyAvailability &availability = HotkeyAvailability::shared();
    const bool refused = peek && availability.isRefused();
    const auto named = [](const char *key, const Hotkey &hotkey) {
        return localized(key).replace(QStringLiteral("%@"),
                                      KeyNames::hotkeyDisplayString(hotkey.modifiers, hotkey.keyCode));
    };
    if (refused) {
        m_subLabelText = availability.state() == HotkeyAvailability::State::notOnKeyboard
            ? named("%@ is not on this keyboard", availability.hotkey())
            : named("%@ is taken", availability.hotkey());
        const std::optional<Hotkey> offer = availability.offer();
        m_offerText = offer ? named("Use %@", *offer) : localized("Choose another hotkey");
    } else {
        m_subLabelText = peek ? localized("Vova is on") : localized("Vova is off");
        m_offerText.clear();
    }
    m_subLabel->setString(m_subLabelText);
    m_subLabel->setTextColor(refused ? PanelStyle::failure() : peek ? PanelStyle::success() : PanelStyle::textTertiary());
    m_subLabel->setAccessibleName(m_subLabelText);
    m_offerLabel->setString(m_offerText);
    QWidget *offer = element(TrayElement::hotkeyOffer);
    offer->setAccessibleName(m_offerText);
    offer->setVisible(refused);
    element(TrayElement::toggle)->setAccessibleDescription(refused ? m_subLabelText : QString());
    // The offer needs a line of its own under the status: the name and the status move up to make room.
    const QRect title = frameOf(TrayElement::title);
    const QRect status = frameOf(TrayElement::subLabel);
    element(TrayElement::title)->setGeometry(refused ? title.translated(0, -6) : title);
    m_subLabel->setGeometry(refused ? QRect(status.x(), status.y() - 7, 185, status.height()) : status);
}

void TrayPopoverPanel::takeHotkeyOffer()
{
    const HotkeyAvailability &availability = HotkeyAvailability::shared();
    if (!availability.isRefused())
        return;
    // No free combination: the settings are where another one is chosen.
    const std::optional<Hotkey> offer = availability.offer();
    if (!offer) {
        run(&TrayPopoverDelegate::openPreferences, true);
        return;
    }
    // The panel stays open and says "Vova is on" once the new hotkey is held.
    if (m_delegateObject)
        m_delegate->useHotkey(*offer);
}

QString TrayPopoverPanel::hotkeyOfferText() const
{
    return m_offerText;
}

QString TrayPopoverPanel::subLabelText() const
{
    return m_subLabelText;
}

QString TrayPopoverPanel::tasksBadgeText() const
{
    return static_cast<TrayRow *>(element(TrayElement::tasksRow))->badgeText();
}

QString TrayPopoverPanel::permissionsText() const
{
    return static_cast<TrayRow *>(element(TrayElement::permissionsRow))->trailingText();
}

QString TrayPopoverPanel::accountTitle() const
{
    return static_cast<TrayRow *>(element(TrayElement::accountRow))->titleText();
}

bool TrayPopoverPanel::toggleIsOn() const
{
    return static_cast<TrayToggle *>(element(TrayElement::toggle))->isOn();
}

bool TrayPopoverPanel::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate && isVisible()) {
        close();
        Q_EMIT closedByDeactivation();
    }
    return QWidget::event(event);
}

void TrayPopoverPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(PanelStyle::inspectLine(), 1));
    painter.setBrush(PanelStyle::inspectChrome());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

void TrayPopoverPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_translucent)
        return;
    // Without a compositor the panel is opaque; its shape gives the rounded corners.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 16, 16);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}
