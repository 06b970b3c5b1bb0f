#include "Windows/PreferencesWindow.h"

#include "Core/LanguageService.h"
#include "Core/ModifierFlags.h"
#include "Core/ScreenManager.h"
#include "Platform/Autostart.h"
#include "Platform/HotkeyAvailability.h"
#include "Platform/NotificationCenter.h"
#include "UI/HistoryStyle.h"
#include "UI/PanelStyle.h"
#include "UI/StyledLabel.h"
#include "UI/TrafficLightButton.h"
#include "Windows/KeyNames.h"
#include "Windows/WindowAlerts.h"
#include "Windows/WindowChrome.h"

#include <QCoreApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace {

constexpr QSize designSize(780, 640);
constexpr qreal cornerRadius = 16;

void configurePanel(QWidget *panel, const QColor &color)
{
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setObjectName(QStringLiteral("panel"));
    panel->setStyleSheet(QStringLiteral("#panel { background: %1; border: 1px solid %2; }")
                             .arg(color.name(), PanelStyle::inspectLine().name()));
}

QLabel *makeLabel(QWidget *parent, qreal size, QFont::Weight weight, const QColor &color,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    QLabel *label = StyledLabel::make(parent, PanelStyle::inspectFont(size, weight), color);
    label->setAlignment(alignment);
    return label;
}

// The title bar: it moves the window, a double click zooms it; its labels let the clicks through.
class PreferencesTitlebar : public QWidget {
public:
    explicit PreferencesTitlebar(QWidget *parent)
        : QWidget(parent)
    {
        WindowChrome::makeTitlebar(this);
    }
};

template <typename T>
int indexOf(const QList<T> &list, T value)
{
    const qsizetype index = list.indexOf(value);
    return index < 0 ? 0 : int(index);
}

} // namespace

PreferencesWindow::PreferencesWindow(Preferences &preferences, std::function<void()> showOnboarding, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_preferences(preferences)
    , m_showOnboarding(std::move(showOnboarding))
{
    setWindowTitle(LanguageService::tr("Preferences"));
    setMinimumSize(720, 480);
    WindowChrome::fillBackground(this, PanelStyle::inspectBackground());
    setGeometry(ScreenManager::centeredFrame(QSizeF(designSize), QCursor::pos()).toRect());
    buildUI();
    WindowChrome::roundCorners(this, [] { return cornerRadius; });
    loadSettings();
    // Whether the desktop let us have the hotkey is known only once the keyboard tap tried.
    NotificationCenter::defaultCenter().addObserver(HotkeyAvailability::didChange, this,
                                                    [this](const Notification &) { updateHotkeyRow(); });
}

PreferencesWindow::~PreferencesWindow()
{
    NotificationCenter::defaultCenter().removeObservers(this);
    if (m_shortcutRow && m_shortcutRow->shortcutField()->isRecording())
        announceRecording(false);
}

void PreferencesWindow::announceRecording(bool recording)
{
    NotificationCenter::defaultCenter().post(shortcutRecordingDidChange, this,
                                             {{QStringLiteral("recording"), recording}});
}

void PreferencesWindow::buildUI()
{
    m_root = new PreferencesFlippedView(this);
    QPointer<PreferencesWindow> window(this);
    m_root->onLayout = [window] {
        if (window)
            window->layoutContent();
    };

    m_titlebar = new PreferencesTitlebar(m_root);
    WindowChrome::fillBackground(m_titlebar, PanelStyle::inspectChrome());
    m_titleLabel = makeLabel(m_titlebar, 15, QFont::DemiBold, PanelStyle::textPrimary(), Qt::AlignCenter);
    m_titleLabel->setText(LanguageService::tr("Tobrel Preferences"));
    m_subtitleLabel = makeLabel(m_titlebar, 11, QFont::Normal, PanelStyle::textTertiary(), Qt::AlignCenter);
    m_subtitleLabel->setText(LanguageService::tr("General"));
    for (QLabel *label : {m_titleLabel, m_subtitleLabel})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_closeTraffic = new TrafficLightButton(QColor(0xED, 0x6A, 0x5E), [this] { close(); }, m_titlebar);
    m_minimizeTraffic =
        new TrafficLightButton(QColor(0xF4, 0xBF, 0x4F), [this] { WindowChrome::minimize(this); }, m_titlebar);
    m_zoomTraffic = new TrafficLightButton(QColor(0x61, 0xC5, 0x54), [this] { WindowChrome::zoom(this); }, m_titlebar);

    m_iconToolbar = new QWidget(m_root);
    configurePanel(m_iconToolbar, PanelStyle::inspectToolbar());
    m_generalButton = new PreferencesIconButton(QStringLiteral("PrefsIconSettings"), LanguageService::tr("General"),
                                                {}, m_iconToolbar);
    m_generalButton->isActive = true;
    m_appearanceButton = new PreferencesIconButton(QStringLiteral("PrefsIconGrid"), LanguageService::tr("Appearance"),
                                                   [this] { scrollToAppearance(); }, m_iconToolbar);
    m_privacyButton = new PreferencesIconButton(QStringLiteral("PrefsIconShield"), LanguageService::tr("Privacy"),
                                                [this] { m_showOnboarding(); },
                                                m_iconToolbar);
    m_infoButton = new PreferencesIconButton(QStringLiteral("PrefsIconInfo"), LanguageService::tr("Information"),
                                             [this] { showAbout(); }, m_iconToolbar);

    m_navigation = new QWidget(m_root);
    configurePanel(m_navigation, QColor(17, 18, 23));
    m_tabs.append(new PreferencesTab(LanguageService::tr("General"), QStringLiteral("PrefsIconSettings"), m_navigation));

    m_form = new QWidget(m_root);
    WindowChrome::fillBackground(m_form, PanelStyle::inspectChrome());
    m_formScroll = new QScrollArea(m_form);
    m_formScroll->setFrameShape(QFrame::NoFrame);
    m_formScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_formScroll->setWidgetResizable(false);
    m_formScroll->viewport()->setAutoFillBackground(false);
    m_formDocument = new QWidget;
    m_formDocument->setAutoFillBackground(false);
    m_formScroll->setWidget(m_formDocument);
    m_formScroll->viewport()->installEventFilter(this);
    WindowChrome::styleScrollBars(m_formScroll);
    m_heading = makeLabel(m_formDocument, 22, QFont::DemiBold, PanelStyle::textPrimary());
    m_heading->setText(LanguageService::tr("General"));
    m_pageDescription = makeLabel(m_formDocument, 12, QFont::Normal, PanelStyle::textSecondary(),
                                  Qt::AlignLeft | Qt::AlignTop);
    m_pageDescription->setWordWrap(true);
    m_pageDescription->setText(
        LanguageService::tr("Control startup, language, previews, and the way Tobrel works in the background."));

    using Control = PreferencesRow::Control;
    const auto row = [this](const char *title, const char *explanation, Control control) {
        return new PreferencesRow(LanguageService::tr(title), explanation ? LanguageService::tr(explanation) : QString(),
                                  control, m_formDocument);
    };
    m_launchRow = row("Launch Tobrel at login", "Keep the menu bar companion ready when macOS starts.", Control::toggle);
    m_peekRow = row("Enable Vova", "Preview the selected text with the activation hotkey.", Control::toggle);
    m_hotkeyRow = row("Activation hotkey", nullptr, Control::selection);
    m_shortcutRow = row("Custom shortcut", "Click the field, then press up to three keys.", Control::shortcut);
    m_languageRow = row("Interface language", "Reopen windows to apply the new language.", Control::selection);
    m_themeRow = row("Theme", "Follow the system, or pin Tobrel to light or dark.", Control::selection);
    m_clipboardRow = row("Read clipboard when nothing is selected",
                         "Vova shows the clipboard when no text is selected.", Control::toggle);

    const auto addGroup = [this](const char *name, const QList<PreferencesRow *> &rows) {
        QLabel *label = groupLabel(LanguageService::tr(name), m_formDocument);
        m_groups.append(std::make_pair(label, rows));
        return label;
    };
    addGroup("Startup", {m_launchRow});
    addGroup("Vova", {m_peekRow, m_hotkeyRow, m_shortcutRow});
    m_languageAppearanceLabel = addGroup("Language & Appearance", {m_languageRow, m_themeRow});
    addGroup("Clipboard", {m_clipboardRow});

    m_launchRow->toggle()->onChange = [this](bool on) { launchAtLoginChanged(on); };
    m_peekRow->toggle()->onChange = [this](bool on) {
        m_preferences.setPeekEnabled(on);
        updateHotkeyRow();
        postPreferencesDidChange();
    };
    m_clipboardRow->toggle()->onChange = [this](bool on) {
        m_preferences.setReadClipboard(on);
        postPreferencesDidChange();
    };
    m_hotkeyRow->selection()->options = {KeyNames::hotkeyDisplayString(ModifierFlag::option, VirtualKey::space),
                                         KeyNames::modifierString(ModifierFlag::option), LanguageService::tr("Custom")};
    m_hotkeyRow->selection()->onSelect = [this](int index) {
        modeChanged(Preferences::allActivationModes().value(index));
    };
    // The language names are shown in their own language.
    m_languageRow->selection()->options = {QStringLiteral("English"), QStringLiteral("简体中文")};
    m_languageRow->selection()->onSelect = [this](int index) {
        languageChanged(Preferences::allLanguages().value(index));
    };
    m_themeRow->selection()->options = {LanguageService::tr("System"), LanguageService::tr("Light"),
                                        LanguageService::tr("Dark")};
    m_themeRow->selection()->onSelect = [this](int index) { themeChanged(Preferences::allThemes().value(index)); };

    ShortcutRecorderField *field = m_shortcutRow->shortcutField();
    field->setPlaceholder(LanguageService::tr("Click to record shortcut"));
    field->onStart = [this] {
        announceRecording(true);
        startRecording();
    };
    field->onEvent = [this](quint64 modifiers, std::optional<quint16> keyCode) { recorderEvent(modifiers, keyCode); };
    field->onEnd = [this] {
        announceRecording(false);
        storeRecording();
    };
    field->onCancel = [this] {
        announceRecording(false);
        m_shortcutRow->shortcutField()->setTextColor(PanelStyle::textPrimary());
        updateHotkeyRow();
    };

    m_statusbar = new QWidget(m_root);
    configurePanel(m_statusbar, QColor(26, 27, 32));
    m_statusLeft = makeLabel(m_statusbar, 12, QFont::Normal, PanelStyle::textSecondary());
    m_statusLeft->setText(LanguageService::tr("Tobrel Preferences"));
    m_statusCenter = makeLabel(m_statusbar, 12, QFont::Normal, PanelStyle::textSecondary(), Qt::AlignCenter);
    m_statusCenter->setText(LanguageService::tr("Changes are saved automatically"));
    m_resetButton =
        new PreferencesTextButton(LanguageService::tr("Reset to Defaults"), [this] { resetToDefaults(); }, m_statusbar);
    m_root->setGeometry(rect());
    layoutContent();
}

QLabel *PreferencesWindow::groupLabel(const QString &text, QWidget *parent)
{
    QLabel *label = makeLabel(parent, 11, QFont::DemiBold, PanelStyle::textSecondary());
    label->setText(text.toUpper());
    return label;
}

void PreferencesWindow::paintEvent(QPaintEvent *)
{
    // The window's outline, over the regions' edges.
    WindowChrome::strokeRoundedOutline(this, cornerRadius, PanelStyle::inspectLine(), 1);
}

bool PreferencesWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The form follows the pane's visible width, known once the scroll view has laid itself out.
    if (watched == m_formScroll->viewport() && event->type() == QEvent::Resize)
        layoutForm();
    return QWidget::eventFilter(watched, event);
}

void PreferencesWindow::resizeEvent(QResizeEvent *)
{
    layoutContent();
}

void PreferencesWindow::hideEvent(QHideEvent *event)
{
    m_shortcutRow->shortcutField()->cancelRecording();
    QWidget::hideEvent(event);
}

void PreferencesWindow::layoutContent()
{
    m_root->setGeometry(rect());
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0)
        return;
    const int content = std::max(0, h - 112 - 37);
    m_titlebar->setGeometry(0, 0, w, 58);
    m_closeTraffic->setGeometry(20, 23, 12, 12);
    m_minimizeTraffic->setGeometry(40, 23, 12, 12);
    m_zoomTraffic->setGeometry(60, 23, 12, 12);
    m_titleLabel->setGeometry(100, 12, w - 200, 18);
    m_subtitleLabel->setGeometry(100, 34, w - 200, 14);
    m_iconToolbar->setGeometry(0, 58, w, 54);
    m_generalButton->setGeometry(20, 8, 38, 38);
    m_appearanceButton->setGeometry(68, 8, 38, 38);
    m_privacyButton->setGeometry(w - 106, 8, 38, 38);
    m_infoButton->setGeometry(w - 58, 8, 38, 38);
    m_navigation->setGeometry(0, 112, 156, content);
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->setGeometry(12, 20 + 54 * i, 132, 44);
    m_form->setGeometry(156, 112, w - 156, content);
    m_formScroll->setGeometry(m_form->rect());
    m_statusbar->setGeometry(0, h - 37, w, 37);
    m_statusLeft->setGeometry(20, 11, 136, 15);
    const int resetWidth = int(HistoryStyle::width(m_resetButton->title, 12, QFont::Medium) + 8);
    m_resetButton->setGeometry(w - 20 - resetWidth, 8, resetWidth, 21);
    m_statusCenter->setGeometry(168, 11, std::max(0, m_resetButton->x() - 180), 15);
    layoutForm();
}

void PreferencesWindow::layoutForm()
{
    const int visibleHeight = m_formScroll->viewport()->height();
    // The vertical scroller takes room only when the form is taller than the pane.
    int contentWidth = std::max(0, m_formScroll->viewport()->width());
    const int innerWidth = std::max(0, contentWidth - 56);
    m_heading->setGeometry(28, 24, innerWidth, 27);
    m_pageDescription->setGeometry(28, 62, innerWidth, 32);
    int y = 116;
    for (const auto &[label, rows] : m_groups) {
        label->setGeometry(28, y, innerWidth, 15);
        y += 30;
        for (PreferencesRow *row : rows) {
            if (row->isHidden())
                continue;
            row->setGeometry(28, y, innerWidth, 73);
            y += 85;
        }
        y += 12;
    }
    m_formDocument->resize(contentWidth, std::max(visibleHeight, y + 12));
}

void PreferencesWindow::loadSettings()
{
    m_launchRow->toggle()->setOn(m_preferences.launchAtLogin());
    m_peekRow->toggle()->setOn(m_preferences.peekEnabled());
    m_clipboardRow->toggle()->setOn(m_preferences.readClipboard());
    m_hotkeyRow->selection()->selectedIndex =
        indexOf(Preferences::allActivationModes(), m_preferences.activationMode());
    m_languageRow->selection()->selectedIndex = indexOf(Preferences::allLanguages(), m_preferences.appLanguage());
    m_themeRow->selection()->selectedIndex = indexOf(Preferences::allThemes(), m_preferences.theme());
    for (PreferencesRow *row : {m_hotkeyRow, m_languageRow, m_themeRow})
        row->selection()->update();
    updateHotkeyRow();
}

void PreferencesWindow::updateHotkeyRow()
{
    const Preferences::ActivationMode mode = m_preferences.activationMode();
    quint64 modifiers = ModifierFlag::option;
    std::optional<quint16> keyCode;
    if (mode == Preferences::ActivationMode::custom) {
        modifiers = m_preferences.customHotkeyModifiers();
        keyCode = m_preferences.customHotkeyKeyCode();
    } else if (mode == Preferences::ActivationMode::optionSpace) {
        keyCode = VirtualKey::space;
    }
    const QString hotkey = KeyNames::hotkeyDisplayString(modifiers, keyCode);
    if (!m_preferences.peekEnabled())
        m_hotkeyRow->setExplanation(LanguageService::tr("No hotkey while Vova is disabled."));
    else if (!hotkey.isEmpty())
        m_hotkeyRow->setExplanation(
            LanguageService::tr("Press %@ to show or hide Vova.").replace(QLatin1String("%@"), hotkey));
    else
        m_hotkeyRow->setExplanation(LanguageService::tr("(no hotkey — preview disabled)"));
    showHotkeyAvailability(Hotkey{modifiers, keyCode});

    const bool custom = mode == Preferences::ActivationMode::custom;
    m_shortcutRow->setVisible(custom);
    if (custom && !m_shortcutRow->shortcutField()->isRecording()) {
        ShortcutRecorderField *field = m_shortcutRow->shortcutField();
        field->setText(KeyNames::hotkeyDisplayString(m_preferences.customHotkeyModifiers(),
                                                     m_preferences.customHotkeyKeyCode()));
        field->setPlaceholder(LanguageService::tr("Click to record shortcut"));
    }
    layoutContent();
}

void PreferencesWindow::showHotkeyAvailability(const Hotkey &hotkey)
{
    // Only a refusal of the hotkey set here is said: a report about an earlier one is already out of date.
    const HotkeyAvailability &availability = HotkeyAvailability::shared();
    if (!m_preferences.peekEnabled() || !availability.isRefused() || !(availability.hotkey() == hotkey)) {
        m_hotkeyRow->setWarning(QString());
        return;
    }
    const QString name = KeyNames::hotkeyDisplayString(hotkey.modifiers, hotkey.keyCode);
    const QString warning =
        availability.state() == HotkeyAvailability::State::notOnKeyboard
            ? LanguageService::tr("%@ does not exist on this keyboard.").replace(QLatin1String("%@"), name)
            : LanguageService::tr("%@ is taken by another program.").replace(QLatin1String("%@"), name);
    const std::optional<Hotkey> offer = availability.offer();
    if (!offer) {
        m_hotkeyRow->setWarning(warning + QLatin1Char(' ') + LanguageService::tr("Record another shortcut."));
        return;
    }
    const QString offered = KeyNames::hotkeyDisplayString(offer->modifiers, offer->keyCode);
    m_hotkeyRow->setWarning(warning, LanguageService::tr("Use %@ instead").replace(QLatin1String("%@"), offered),
                            [this, offer = *offer] { useHotkey(offer); });
}

void PreferencesWindow::useHotkey(const Hotkey &hotkey)
{
    m_preferences.setCustomHotkeyModifiers(hotkey.modifiers);
    m_preferences.setCustomHotkeyKeyCode(hotkey.keyCode);
    m_preferences.setActivationMode(Preferences::ActivationMode::custom);
    m_hotkeyRow->selection()->selectedIndex =
        indexOf(Preferences::allActivationModes(), Preferences::ActivationMode::custom);
    m_hotkeyRow->selection()->update();
    updateHotkeyRow();
    postPreferencesDidChange();
}

void PreferencesWindow::postPreferencesDidChange()
{
    NotificationCenter::defaultCenter().post(Preferences::preferencesDidChange);
}

void PreferencesWindow::launchAtLoginChanged(bool enabled)
{
    // The setting says what the desktop will do, so it follows the autostart entry actually written or removed.
    const bool done = Autostart::setEnabled(enabled);
    const bool state = done ? enabled : Autostart::isEnabled();
    if (state != enabled)
        m_launchRow->toggle()->setOn(state);
    if (state == m_preferences.launchAtLogin())
        return;
    m_preferences.setLaunchAtLogin(state);
    postPreferencesDidChange();
}

void PreferencesWindow::modeChanged(Preferences::ActivationMode mode)
{
    if (mode == m_preferences.activationMode())
        return;
    m_preferences.setActivationMode(mode);
    updateHotkeyRow();
    postPreferencesDidChange();
}

void PreferencesWindow::themeChanged(Preferences::Theme theme)
{
    if (theme == m_preferences.theme())
        return;
    m_preferences.setTheme(theme);
    postPreferencesDidChange();
}

void PreferencesWindow::languageChanged(Preferences::AppLanguage language)
{
    if (language == m_preferences.appLanguage())
        return;
    m_preferences.setAppLanguage(language);
    // The translation tables follow the stored language on their next lookup, so the alert is in the new one.
    WindowAlerts::Alert alert;
    alert.icon = QMessageBox::Information;
    alert.text = LanguageService::tr("Language Changed");
    alert.informativeText = LanguageService::tr("The language has been updated.");
    alert.buttons = {LanguageService::tr("OK")};
    QPointer<PreferencesWindow> window(this);
    WindowAlerts::runModal(this, alert);
    if (window)
        NotificationCenter::defaultCenter().post(Preferences::languageDidChange, this);
}

void PreferencesWindow::resetToDefaults()
{
    m_shortcutRow->shortcutField()->cancelRecording();
    m_preferences.resetToDefaults();
    Autostart::setEnabled(false);
    m_recording = ShortcutRecording();
    loadSettings();
    postPreferencesDidChange();
}

void PreferencesWindow::showAbout()
{
    WindowAlerts::Alert alert;
    alert.icon = QMessageBox::Information;
    alert.text = LanguageService::tr("Tobrel");
    alert.informativeText = LanguageService::tr("Version %@\n\nView images and videos, fix them with AI in place, and "
                                                "compare the result.")
                                .replace(QLatin1String("%@"), QCoreApplication::applicationVersion());
    alert.buttons = {LanguageService::tr("OK")};
    WindowAlerts::runModal(this, alert);
}

void PreferencesWindow::scrollToAppearance()
{
    const int top = std::max(0, m_languageAppearanceLabel->y() - 24);
    m_formScroll->verticalScrollBar()->setValue(top);
}

void PreferencesWindow::startRecording()
{
    m_recording = ShortcutRecording();
    ShortcutRecorderField *field = m_shortcutRow->shortcutField();
    field->setText(QString());
    field->setPlaceholder(LanguageService::tr("Press shortcut..."));
    field->setTextColor(PanelStyle::warmCue());
}

void PreferencesWindow::recorderEvent(quint64 modifiers, std::optional<quint16> keyCode)
{
    ShortcutRecorderField *field = m_shortcutRow->shortcutField();
    switch (m_recording.handle(modifiers, keyCode)) {
    case ShortcutRecording::Outcome::continues:
        field->setText(m_recording.displayText());
        return;
    case ShortcutRecording::Outcome::completed:
        field->setText(m_recording.displayText());
        field->endRecording();
        return;
    case ShortcutRecording::Outcome::cancelled:
        field->cancelRecording();
        return;
    }
}

void PreferencesWindow::storeRecording()
{
    m_preferences.setCustomHotkeyModifiers(m_recording.modifiers());
    m_preferences.setCustomHotkeyKeyCode(m_recording.keyCode());
    m_shortcutRow->shortcutField()->setTextColor(PanelStyle::textPrimary());
    updateHotkeyRow();
    postPreferencesDidChange();
}
