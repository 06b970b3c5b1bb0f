// Gallery pages of the task center: its controls in every state, each in English and in Chinese.
#include "Gallery.h"

#include "Core/LanguageService.h"
#include "Core/Preferences.h"
#include "UI/HistoryStyle.h"
#include "UI/HistoryTextField.h"
#include "UI/PanelStyle.h"
#include "WidgetWindows/TaskActionButton.h"
#include "WidgetWindows/TaskGhostButton.h"
#include "WidgetWindows/TaskPillBar.h"
#include "WidgetWindows/TaskSearchBox.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>

#include <memory>

namespace {

// Runs `draw` once in each language, naming the pictures "<name>-en" and "<name>-zh".
void eachLanguage(const std::function<void(const QString &suffix)> &draw)
{
    const Preferences::AppLanguage before = Preferences::shared().appLanguage();
    for (auto [language, suffix] : {std::pair{Preferences::AppLanguage::english, QStringLiteral("-en")},
                                    std::pair{Preferences::AppLanguage::chinese, QStringLiteral("-zh")}}) {
        Preferences::shared().setAppLanguage(language);
        draw(suffix);
    }
    Preferences::shared().setAppLanguage(before);
}

void hoverOver(QWidget *widget)
{
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(widget, &enter);
}

QLabel *caption(QWidget *parent, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #8a8a90; font-size: 11px;"));
    label->move(x, y);
    return label;
}

// Every control state at scale 1 (top) and at the window's minimum-size scale (bottom).
void controlsPage(GalleryContext &gallery)
{
    eachLanguage([&](const QString &suffix) {
        auto tr = [](const char *key) { return LanguageService::tr(key); };
        auto host = std::make_unique<QWidget>();
        host->setAutoFillBackground(true);
        QPalette palette = host->palette();
        palette.setColor(QPalette::Window, HistoryStyle::background());
        host->setPalette(palette);
        host->resize(980, 560);
        for (qreal scale : {1.0, 0.579}) {
            const int top = scale == 1.0 ? 20 : 300;
            caption(host.get(), QStringLiteral("uiScale %1").arg(scale), 20, top);
            // Ghost buttons: plain, hovered, active (a chosen sort order), danger, disabled.
            struct Ghost {
                const char *icon;
                QColor tint;
                bool danger, hovered, active, enabled;
            } ghosts[] = {
                {"TaskIconRefresh", PanelStyle::textPrimary(), false, false, false, true},
                {"TaskIconRefresh", PanelStyle::textPrimary(), false, true, false, true},
                {"MarketIconSort", PanelStyle::textSecondary(), false, false, true, true},
                {"HistoryClear", PanelStyle::failure(), true, false, false, true},
                {"HistoryClear", PanelStyle::failure(), true, false, false, false},
                {"HistoryClose", PanelStyle::textPrimary(), false, false, false, true},
            };
            int x = 20;
            for (const Ghost &ghost : ghosts) {
                auto *button = new TaskGhostButton(QString::fromLatin1(ghost.icon), ghost.tint, ghost.danger, {},
                                                   host.get());
                button->setGeometry(x, top + 24, int(32 * scale), int(32 * scale));
                button->setUiScale(scale);
                button->setActive(ghost.active);
                button->setButtonEnabled(ghost.enabled);
                if (ghost.hovered)
                    hoverOver(button);
                x += 48;
            }
            // Action buttons: the detail pane's seven, one hovered and one disabled.
            struct Action {
                const char *label;
                const char *icon;
                TaskActionButton::Style style;
            } actions[] = {
                {"Show Source", "HistoryFocus", TaskActionButton::Style::ghost},
                {"Cancel", "TaskIconCancel", TaskActionButton::Style::danger},
                {"Show in Image Inspect", "HistoryFocus", TaskActionButton::Style::ghost},
                {"Copy URL", "ToastCopy", TaskActionButton::Style::ghost},
                {"Reveal in Finder", "HistoryFolder", TaskActionButton::Style::ghost},
                {"Retry", "TaskIconRetry", TaskActionButton::Style::primary},
                {nullptr, "HistoryClear", TaskActionButton::Style::danger},
            };
            x = 20;
            int row = top + 72;
            for (int i = 0; i < 9; ++i) {
                const Action &action = actions[std::min(i, 6)];
                auto *button = new TaskActionButton(
                    action.label ? std::optional<QString>(tr(action.label)) : std::nullopt,
                    QString::fromLatin1(action.icon), i == 8 ? TaskActionButton::Style::primary : action.style, {},
                    host.get());
                const int width = int(std::ceil(button->designWidth() * scale));
                if (x + width > 960) {
                    x = 20;
                    row += int(48 * scale);
                }
                button->setGeometry(x, row, width, int(36 * scale));
                button->setUiScale(scale);
                if (i == 7)
                    hoverOver(button);
                if (i == 8)
                    button->setButtonEnabled(false);
                x += width + 8;
            }
            // Search boxes: empty, with text and focus.
            row += int(56 * scale);
            auto *empty = new TaskSearchBox(host.get());
            empty->setGeometry(20, row, int(312 * scale), int(36 * scale));
            empty->setUiScale(scale);
            auto *typed = new TaskSearchBox(host.get());
            typed->setGeometry(40 + int(312 * scale), row, int(312 * scale), int(36 * scale));
            typed->setUiScale(scale);
            typed->setText(QStringLiteral("upscale"));
            // Pill bars: counts with "All" selected, "Done" selected, and without counts.
            row += int(52 * scale);
            const QStringList titles{tr("All"), tr("Running"), tr("Done"), tr("Failed")};
            for (int i = 0; i < 3; ++i) {
                auto *pills = new TaskPillBar(titles, host.get());
                pills->setGeometry(20 + i * 320, row, 312, int(30 * scale));
                pills->setUiScale(scale);
                pills->setCounts({12, 3, 7, 2});
                pills->setSelectedSegment(i == 1 ? 2 : 0);
                pills->setShowsCounts(i != 2);
            }
            if (scale == 1.0)
                typed->field()->setFocus();
        }
        host->show();
        gallery.settle(300);
        gallery.grab(QStringLiteral("task-center/controls") + suffix, host.get());
    });
}

} // namespace

TOBREL_GALLERY_PAGE("task-center/controls", controlsPage);
