// Gallery pages of the widget market's parts: rows in each button style (and hovered), the detail page with
// three commands, the action and back buttons, the spinner, the scroll thumb and the copy-result-URL button;
// in English and in Chinese.
#include "Gallery.h"

#include "Core/Preferences.h"
#include "UI/HistoryStyle.h"
#include "Widgets/WidgetManifest.h"
#include "WidgetWindows/WidgetMarketActionButton.h"
#include "WidgetWindows/WidgetMarketBackButton.h"
#include "WidgetWindows/WidgetMarketDetailView.h"
#include "WidgetWindows/WidgetMarketLoadingIndicator.h"
#include "WidgetWindows/WidgetMarketRowView.h"
#include "WidgetWindows/WidgetMarketScrollIndicator.h"
#include "WidgetWindows/WidgetResultURLButton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPalette>
#include <QVBoxLayout>

namespace {

WidgetManifest sampleWidget(const QString &id, const QString &name, const QString &summary, int commands)
{
    QString commandList;
    const char *kinds[] = {"image", "video", "image"};
    for (int i = 0; i < commands; ++i) {
        commandList += QStringLiteral(R"(%1{"id":"c%2","name":"Command %2","description":"Runs step %2 on the )"
                                      R"(media you give it and returns the result as a new file.","inputTypes":["%3"],)"
                                      R"("inputMimeTypes":[],"outputs":["image"],"taskType":"t.v1",)"
                                      R"("requiresUpload":true,"parameterSchema":{}})")
                           .arg(i ? "," : "")
                           .arg(i + 1)
                           .arg(QLatin1String(kinds[i % 3]));
    }
    const QString json = QStringLiteral(
        R"({"schemaVersion":1,"id":"%1","version":"1.0","name":"%2","summary":"%3","author":"Tobrel",)"
        R"("official":true,"execution":{"mode":"remote"},"commands":[%4],)"
        R"("privacy":{"uploadsMedia":true,"notice":"Your media is uploaded to run the task and deleted after one )"
        R"(day. Results stay in your Downloads folder."},"minimumTobrelVersion":"1.0","updatedAt":"2026-01-01",)"
        R"("signature":{"algorithm":"Ed25519","keyID":"k","value":""},"creditCost":2})")
                             .arg(id, name, summary, commandList);
    return *WidgetManifest::fromJSON(json.toUtf8());
}

QWidget *backdrop(const QSize &size)
{
    auto *widget = new QWidget;
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, HistoryStyle::background());
    widget->setPalette(palette);
    widget->resize(size);
    return widget;
}

void inBothLanguages(const std::function<void(const QString &)> &render)
{
    const auto before = Preferences::shared().appLanguage();
    for (const auto language : {Preferences::AppLanguage::english, Preferences::AppLanguage::chinese}) {
        Preferences::shared().setAppLanguage(language);
        render(language == Preferences::AppLanguage::chinese ? QStringLiteral("-zh") : QString());
    }
    Preferences::shared().setAppLanguage(before);
}

void rows(GalleryContext &gallery)
{
    inBothLanguages([&](const QString &suffix) {
        std::unique_ptr<QWidget> list(backdrop(QSize(448, 4 * 92 + 16)));
        const WidgetManifest widgets[] = {
            sampleWidget("remove-bg", "Remove Background", "Cut the subject out of any photo, hair included.", 1),
            sampleWidget("upscale", "Upscale", "Sharper images, four times larger, with faces restored and a long "
                                               "summary that needs a second line to end.", 1),
            sampleWidget("4k", "4K Upscale", "Video frames to 4K.", 1),
            sampleWidget("magic", "Magic Eraser", "Paint over what should go.", 1),
        };
        const bool flags[4][3] = {{false, false, false}, {true, false, false}, {true, true, false}, {false, false, false}};
        QList<WidgetMarketRowView *> made;
        for (int i = 0; i < 4; ++i) {
            auto *row = new WidgetMarketRowView(widgets[i], flags[i][0], flags[i][1], flags[i][2], list.get());
            row->setGeometry(24, 8 + 92 * i, 400, 84);
            made.append(row);
        }
        made.last()->setHovering(true);
        gallery.grab(QStringLiteral("market-rows") + suffix, list.get());
    });
}

void detail(GalleryContext &gallery)
{
    inBothLanguages([&](const QString &suffix) {
        WidgetMarketDetailView page(sampleWidget("upscale", "Upscale", "Sharper images, four times larger.", 3), true,
                                    true, true);
        page.resize(448, 772);
        gallery.grab(QStringLiteral("market-detail") + suffix, &page);
    });
}

void controls(GalleryContext &gallery)
{
    inBothLanguages([&](const QString &suffix) {
        std::unique_ptr<QWidget> strip(backdrop(QSize(460, 150)));
        int x = 16;
        for (const auto style : {WidgetMarketActionButton::Style::install, WidgetMarketActionButton::Style::installed,
                                 WidgetMarketActionButton::Style::update, WidgetMarketActionButton::Style::remove}) {
            auto *button = new WidgetMarketActionButton(strip.get());
            button->setStyle(style);
            button->applyAppearance();
            const int width = WidgetMarketActionButton::rowWidth(style);
            button->setGeometry(x, 16, width, 32);
            x += width + 12;
        }
        auto *back = new WidgetMarketBackButton(strip.get());
        back->setGeometry(16, 60, 200, 32);
        auto *spinner = new WidgetMarketLoadingIndicator(strip.get());
        spinner->setGeometry(240, 66, 20, 20);
        auto *track = new WidgetMarketScrollIndicator(strip.get());
        track->setGeometry(440, 8, 3, 134);
        track->update(1000, 250, 375);
        auto *copy = new WidgetResultURLButton(strip.get());
        copy->setGeometry(300, 100, 34, 34);
        auto *copyHover = new WidgetResultURLButton(strip.get());
        copyHover->setGeometry(350, 100, 34, 34);
        strip->show();
        strip->activateWindow();
        gallery.settle(100);
        QEnterEvent enter(QPointF(17, 17), QPointF(17, 17), QPointF(17, 17));
        QApplication::sendEvent(copyHover, &enter);
        gallery.grab(QStringLiteral("market-controls") + suffix, strip.get());
    });
}

} // namespace

TOBREL_GALLERY_PAGE("WidgetMarketRows", rows);
TOBREL_GALLERY_PAGE("WidgetMarketDetail", detail);
TOBREL_GALLERY_PAGE("WidgetMarketControls", controls);
