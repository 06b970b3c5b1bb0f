#include "Windows/PreferencesControls.h"

#include "Core/ModifierFlags.h"
#include "Platform/VirtualKeyMap.h"
#include "UI/AccessiblePress.h"
#include "UI/HistoryStyle.h"
#include "UI/PanelStyle.h"
#include "UI/StyledLabel.h"
#include "UI/TextDrawing.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVariantAnimation>

namespace {

QColor blend(const QColor &from, const QColor &to, qreal amount)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
                            float(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            float(from.blueF() + (to.blueF() - from.blueF()) * amount));
}

void drawTinted(QPainter &p, const QWidget *view, const QString &icon, const QColor &color, const QRectF &rect)
{
    if (const auto image = HistoryStyle::icon(icon, color, rect.width(), view->devicePixelRatioF()))
        p.drawImage(rect, *image);
}


} // namespace

PreferencesToggle::PreferencesToggle(QWidget *parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    m_animation->setDuration(180);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_knobX = value.toReal();
        update();
    });
    // A switch to screen readers: named by its row, on or off, and pressed as a click flips it.
    AccessiblePress::make(this, {QAccessible::CheckBox, [this] { flip(); }, [this] { return m_on; }});
}

void PreferencesToggle::setOn(bool on)
{
    m_animation->stop();
    m_on = on;
    m_knobX = on ? 19 : 2;
    setAccessibleDescription(on ? QStringLiteral("1") : QStringLiteral("0"));
    update();
}

void PreferencesToggle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = rect();
    p.setPen(Qt::NoPen);
    p.setBrush(m_on ? PanelStyle::accent() : PanelStyle::inspectToolbar());
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    p.setBrush(m_on ? PanelStyle::accentInk() : PanelStyle::textSecondary());
    p.drawRoundedRect(QRectF(m_knobX, 2, 17, 17), 8.5, 8.5);
}

void PreferencesToggle::mousePressEvent(QMouseEvent *)
{
    flip();
}

void PreferencesToggle::flip()
{
    const qreal from = m_knobX;
    m_on = !m_on;
    setAccessibleDescription(m_on ? QStringLiteral("1") : QStringLiteral("0"));
    m_animation->stop();
    m_animation->setStartValue(from);
    m_animation->setEndValue(m_on ? 19.0 : 2.0);
    m_animation->start();
    update();
    if (onChange)
        onChange(m_on);
}

PreferencesSelection::PreferencesSelection(QWidget *parent)
    : QWidget(parent)
{
    // A pop-up button to screen readers, named by its row and read with the chosen option; its press opens the menu
    // of options, as a click does.
    AccessiblePress::make(this, {QAccessible::ComboBox, [this] { openMenu(); }, {}, {},
                                 [this] { return options.value(selectedIndex); }});
}

void PreferencesSelection::choose(int index)
{
    if (index == selectedIndex || index < 0 || index >= options.size())
        return;
    selectedIndex = index;
    update();
    if (onSelect)
        onSelect(index);
}

void PreferencesSelection::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(PanelStyle::inspectToolbar());
    p.drawRoundedRect(rect(), 8, 8);
    const QString title = selectedIndex >= 0 && selectedIndex < options.size() ? options[selectedIndex] : QString();
    TextDrawing::drawLine(p, QRectF(12, 9, width() - 24, 14), title, PanelStyle::inspectFont(12, QFont::Medium),
                          PanelStyle::textPrimary());
    // The pop-up mark.
    p.setPen(QPen(PanelStyle::textSecondary(), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal x = width() - 16;
    p.drawPolyline(QPolygonF({QPointF(x - 3, 13), QPointF(x, 10), QPointF(x + 3, 13)}));
    p.drawPolyline(QPolygonF({QPointF(x - 3, 19), QPointF(x, 22), QPointF(x + 3, 19)}));
}

void PreferencesSelection::mousePressEvent(QMouseEvent *)
{
    openMenu();
}

void PreferencesSelection::openMenu()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *selected = nullptr;
    for (int i = 0; i < options.size(); ++i) {
        QAction *action = menu->addAction(options[i]);
        action->setCheckable(true);
        action->setChecked(i == selectedIndex);
        connect(action, &QAction::triggered, this, [this, i] { choose(i); });
        if (i == selectedIndex)
            selected = action;
    }
    menu->popup(mapToGlobal(QPoint(0, height())), selected);
}

PreferencesIconButton::PreferencesIconButton(const QString &icon, const QString &tooltip,
                                             std::function<void()> onClick, QWidget *parent)
    : HoverWidget(parent)
    , icon(icon)
    , onClick(std::move(onClick))
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    AccessiblePress::make(this, {QAccessible::Button, [this] {
                                     if (this->onClick)
                                         this->onClick();
                                 }});
}

void PreferencesIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor fill = isHovering() ? blend(PanelStyle::inspectToolbar(), PanelStyle::textPrimary(), 0.06)
                                     : PanelStyle::inspectToolbar();
    p.setPen(QPen(isActive ? PanelStyle::withAlpha(PanelStyle::accent(), 0.58) : PanelStyle::inspectLine(), 1));
    p.setBrush(fill);
    p.drawRoundedRect(bounds, 8, 8);
    drawTinted(p, this, icon, isActive ? PanelStyle::accent() : PanelStyle::textPrimary(), QRectF(10, 10, 18, 18));
}

void PreferencesIconButton::mousePressEvent(QMouseEvent *)
{
    if (onClick)
        onClick();
}

PreferencesTextButton::PreferencesTextButton(const QString &title, std::function<void()> onClick, QWidget *parent)
    : HoverWidget(parent)
    , title(title)
    , onClick(std::move(onClick))
{
    setAccessibleName(title);
    AccessiblePress::make(this, {QAccessible::Button, [this] {
                                     if (this->onClick)
                                         this->onClick();
                                 }});
}

void PreferencesTextButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    TextDrawing::drawLine(p, QRectF(4, 3, width() - 8, 15), title, PanelStyle::inspectFont(12, QFont::Medium),
                          isHovering() || emphasized ? PanelStyle::accent() : PanelStyle::textSecondary(), Qt::AlignRight);
}

void PreferencesTextButton::mousePressEvent(QMouseEvent *)
{
    if (onClick)
        onClick();
}

PreferencesTab::PreferencesTab(const QString &title, const QString &icon, QWidget *parent)
    : QWidget(parent)
    , title(title)
    , icon(icon)
{
    setAccessibleName(title);
}

void PreferencesTab::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(PanelStyle::withAlpha(PanelStyle::accent(), 0.45), 1));
    p.setBrush(QColor(0x3A, 0x2C, 0x26));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    drawTinted(p, this, icon, PanelStyle::accent(), QRectF(13, 13, 18, 18));
    TextDrawing::drawLine(p, QRectF(43, 13, width() - 50, 16), title, PanelStyle::inspectFont(12, QFont::DemiBold),
                          PanelStyle::accent());
}

ShortcutRecorderField::ShortcutRecorderField(QWidget *parent)
    : QWidget(parent)
    , m_textColor(PanelStyle::textPrimary())
{
    setFocusPolicy(Qt::NoFocus);
    // Its press starts the recording, as a click does; it reads the recorded shortcut (or the placeholder).
    AccessiblePress::make(this, {QAccessible::Button, [this] { startRecording(); }});
}

void ShortcutRecorderField::setText(const QString &text)
{
    m_text = text;
    setAccessibleName(text.isEmpty() ? m_placeholder : text);
    update();
}

void ShortcutRecorderField::setPlaceholder(const QString &placeholder)
{
    m_placeholder = placeholder;
    if (m_text.isEmpty())
        setAccessibleName(placeholder);
    update();
}

void ShortcutRecorderField::setTextColor(const QColor &color)
{
    m_textColor = color;
    update();
}

quint64 ShortcutRecorderField::modifierFlags(Qt::KeyboardModifiers modifiers)
{
    quint64 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= ModifierFlag::shift;
    if (modifiers & Qt::ControlModifier)
        flags |= ModifierFlag::control;
    if (modifiers & Qt::AltModifier)
        flags |= ModifierFlag::option;
    if (modifiers & Qt::MetaModifier)
        flags |= ModifierFlag::command;
    return flags;
}

void ShortcutRecorderField::startRecording()
{
    if (m_recording)
        return;
    m_recording = true;
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::MouseFocusReason);
    grabKeyboard();
    if (onStart)
        onStart();
}

void ShortcutRecorderField::finish()
{
    m_recording = false;
    releaseKeyboard();
    clearFocus();
    setFocusPolicy(Qt::NoFocus);
}

void ShortcutRecorderField::endRecording()
{
    if (!m_recording)
        return;
    finish();
    if (onEnd)
        onEnd();
}

void ShortcutRecorderField::cancelRecording()
{
    if (!m_recording)
        return;
    finish();
    if (onCancel)
        onCancel();
}

bool ShortcutRecorderField::event(QEvent *event)
{
    if (m_recording) {
        // While recording every key is ours: no menu shortcut, no focus move by Tab.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            keyPressEvent(static_cast<QKeyEvent *>(event));
            return true;
        }
    }
    return QWidget::event(event);
}

void ShortcutRecorderField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool empty = m_text.isEmpty();
    TextDrawing::drawLine(p, QRectF(rect()), empty ? m_placeholder : m_text, PanelStyle::inspectFont(12, QFont::Medium),
                          empty ? PanelStyle::textTertiary() : m_textColor);
}

void ShortcutRecorderField::mousePressEvent(QMouseEvent *)
{
    startRecording();
}

void ShortcutRecorderField::keyPressEvent(QKeyEvent *event)
{
    if (!m_recording || event->isAutoRepeat())
        return;
    const quint32 keysym = event->nativeVirtualKey();
    quint64 flags = modifierFlags(event->modifiers());
    const VirtualKeyMap::Modifier modifier = VirtualKeyMap::modifier(keysym);
    if (modifier != VirtualKeyMap::Modifier::none) {
        // X reports a modifier's own press without its bit.
        flags |= VirtualKeyMap::flag(modifier);
        if (onEvent)
            onEvent(flags, std::nullopt);
        return;
    }
    const std::optional<quint16> code = VirtualKeyMap::virtualKey(keysym);
    if (!code)
        return; // a key no hotkey can use
    if (onEvent)
        onEvent(flags, code);
}

void ShortcutRecorderField::keyReleaseEvent(QKeyEvent *event)
{
    if (!m_recording || event->isAutoRepeat())
        return;
    const VirtualKeyMap::Modifier modifier = VirtualKeyMap::modifier(event->nativeVirtualKey());
    if (modifier == VirtualKeyMap::Modifier::none)
        return;
    // ... and its release still with it.
    const quint64 flags = modifierFlags(event->modifiers()) & ~VirtualKeyMap::flag(modifier);
    if (onEvent)
        onEvent(flags, std::nullopt);
}

PreferencesRow::PreferencesRow(const QString &title, const QString &explanation, Control control, QWidget *parent)
    : QWidget(parent)
    , control(control)
{
    m_titleLabel = StyledLabel::make(this, PanelStyle::inspectFont(13, QFont::Medium), PanelStyle::textPrimary());
    m_titleLabel->setText(title);
    m_explanationLabel = StyledLabel::make(this, PanelStyle::inspectFont(12, QFont::Normal), PanelStyle::textSecondary());
    m_explanationLabel->setWordWrap(true);
    m_explanationLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_explanationLabel->setText(explanation);
    m_explanation = explanation;
    m_divider = new QWidget(this);
    m_divider->setAutoFillBackground(true);
    QPalette palette = m_divider->palette();
    palette.setColor(QPalette::Window, PanelStyle::inspectLine());
    m_divider->setPalette(palette);
    switch (control) {
    case Control::toggle:
        m_toggle = new PreferencesToggle(this);
        m_toggle->setAccessibleName(title);
        break;
    case Control::selection:
        m_selection = new PreferencesSelection(this);
        m_selection->setAccessibleName(title);
        break;
    case Control::shortcut: {
        m_shortcutBox = new QWidget(this);
        m_shortcutBox->setAttribute(Qt::WA_StyledBackground);
        m_shortcutBox->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                                         .arg(PanelStyle::inspectToolbar().name()));
        m_shortcutField = new ShortcutRecorderField(m_shortcutBox);
        m_shortcutField->setGeometry(10, 8, 115, 16);
        break;
    }
    }
}

QString PreferencesRow::explanation() const
{
    return m_explanation;
}

void PreferencesRow::setExplanation(const QString &text)
{
    m_explanation = text;
    if (m_warning.isEmpty())
        m_explanationLabel->setText(text);
}

void PreferencesRow::setWarning(const QString &warning, const QString &actionTitle, std::function<void()> action)
{
    m_warning = warning;
    QPalette palette = m_explanationLabel->palette();
    palette.setColor(QPalette::WindowText, warning.isEmpty() ? PanelStyle::textSecondary() : PanelStyle::failure());
    m_explanationLabel->setPalette(palette);
    m_explanationLabel->setText(warning.isEmpty() ? m_explanation : warning);
    // The button may be the one whose click got here: it goes at the next turn of the loop.
    if (m_actionButton) {
        m_actionButton->hide();
        m_actionButton->deleteLater();
    }
    m_actionButton = nullptr;
    if (!warning.isEmpty() && !actionTitle.isEmpty() && action) {
        m_actionButton = new PreferencesTextButton(actionTitle, std::move(action), this);
        m_actionButton->setAccessibleName(actionTitle);
        m_actionButton->emphasized = true;
        m_actionButton->show();
    }
    resizeEvent(nullptr);
}

void PreferencesRow::resizeEvent(QResizeEvent *)
{
    const int w = width();
    const int cx = std::max(0, w - (control == Control::toggle ? 38 : 135));
    m_titleLabel->setGeometry(0, 5, std::max(0, cx - 16), 18);
    m_explanationLabel->setGeometry(0, 32, w, m_actionButton ? 16 : 30);
    if (m_actionButton) {
        const int actionWidth = int(HistoryStyle::width(m_actionButton->title, 12, QFont::Medium) + 8);
        m_actionButton->setGeometry(-4, 50, actionWidth, 21);
    }
    m_divider->setGeometry(0, 72, w, 1);
    if (m_toggle)
        m_toggle->setGeometry(cx, 4, 38, 21);
    if (m_selection)
        m_selection->setGeometry(cx, 0, 135, 32);
    if (m_shortcutBox)
        m_shortcutBox->setGeometry(cx, 0, 135, 32);
}

PreferencesFlippedView::PreferencesFlippedView(QWidget *parent)
    : QWidget(parent)
{
}

void PreferencesFlippedView::resizeEvent(QResizeEvent *)
{
    if (onLayout)
        onLayout();
}
