// Gallery pages of the interface kit: controls, indicators, menus, toasts, the error tooltip, the character
// icon, the task-running views and the list-window kit.
#include "Gallery.h"

#include "Platform/NotificationCenter.h"
#include "UI/ActionMenuPanel.h"
#include "UI/ActionMenuRow.h"
#include "UI/CodeHighlighter.h"
#include "UI/CodeTextView.h"
#include "UI/ErrorTooltip.h"
#include "UI/FocusSweepLoadingView.h"
#include "UI/HistoryEmptyView.h"
#include "UI/HistoryStyle.h"
#include "UI/HistoryTextField.h"
#include "UI/InspectToastWindow.h"
#include "UI/LayerAnimation.h"
#include "UI/MenuBarCharacterIcon.h"
#include "UI/PanelButton.h"
#include "UI/PanelCenteredTextView.h"
#include "UI/PanelStyle.h"
#include "UI/PeekerView.h"
#include "UI/TaskRunningChip.h"
#include "UI/TextDrawing.h"
#include "UI/TrafficLightButton.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QScreen>

#include <memory>

namespace {

QColor hex(const char *text)
{
    return QColor(QString::fromLatin1(text));
}

// A widget painted as a plain backdrop with a caption strip, for pictures of several pieces side by side.
class Board : public QWidget {
public:
    Board(const QSize &size, QColor background)
        : m_background(background)
    {
        resize(size);
        setAttribute(Qt::WA_DontShowOnScreen);
    }
    void caption(const QPointF &at, const QString &text, const QColor &color = PanelStyle::textTertiary())
    {
        m_captions.append({at, text, color});
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_background);
        for (const auto &c : m_captions)
            TextDrawing::drawLine(p, QRectF(c.at, QSizeF(400, 16)), c.text, PanelStyle::inspectFont(11, QFont::Normal),
                                  c.color);
    }

private:
    struct Caption {
        QPointF at;
        QString text;
        QColor color;
    };
    QColor m_background;
    QList<Caption> m_captions;
};

QImage renderScaled(QWidget *widget, qreal scale)
{
    QImage image((QSizeF(widget->size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(scale, scale);
    widget->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

// Draws a cross-hair where an anchor point was, on a screen picture whose top-left is `origin`.
void markPoint(QImage &image, const QPoint &origin, const QPoint &point)
{
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF at = point - origin;
    p.setPen(QPen(hex("#61C554"), 1.5));
    p.drawLine(at + QPointF(-10, 0), at + QPointF(10, 0));
    p.drawLine(at + QPointF(0, -10), at + QPointF(0, 10));
    p.drawEllipse(at, 3, 3);
}

// Marks the screen's edges that a cropped screen picture touches with a dashed line.
void markScreenEdges(QImage &image, const QRect &region, const QRect &screen)
{
    QPainter p(&image);
    p.setPen(QPen(hex("#F18B86"), 1, Qt::DashLine));
    const int w = image.width() - 1, h = image.height() - 1;
    if (region.left() == screen.left())
        p.drawLine(0, 0, 0, h);
    if (region.right() == screen.right())
        p.drawLine(w, 0, w, h);
    if (region.top() == screen.top())
        p.drawLine(0, 0, w, 0);
    if (region.bottom() == screen.bottom())
        p.drawLine(0, h, w, h);
}

void palettePage(GalleryContext &gallery)
{
    struct Swatch {
        const char *name;
        QColor color;
    };
    const QList<Swatch> swatches = {
        {"canvas", PanelStyle::canvas()},
        {"surface", PanelStyle::surface()},
        {"overlay", PanelStyle::overlay()},
        {"surfaceElevated", PanelStyle::surfaceElevated()},
        {"inspectBackground", PanelStyle::inspectBackground()},
        {"inspectChrome", PanelStyle::inspectChrome()},
        {"inspectToolbar", PanelStyle::inspectToolbar()},
        {"inspectCanvas", PanelStyle::inspectCanvas()},
        {"inspectStatus", PanelStyle::inspectStatus()},
        {"inspectLine", PanelStyle::inspectLine()},
        {"textPrimary", PanelStyle::textPrimary()},
        {"textSecondary", PanelStyle::textSecondary()},
        {"textTertiary", PanelStyle::textTertiary()},
        {"warmCue", PanelStyle::warmCue()},
        {"accentInk", PanelStyle::accentInk()},
        {"accentHover", PanelStyle::accentHover()},
        {"success", PanelStyle::success()},
        {"failure", PanelStyle::failure()},
        {"accentSubtleFill", PanelStyle::accentSubtleFill()},
        {"hairline", PanelStyle::hairline()},
        {"rowHover", PanelStyle::rowHover()},
        {"controlFill", PanelStyle::controlFill()},
        {"controlFillHi", PanelStyle::controlFillHi()},
        {"glassCard", PanelStyle::glassCard()},
    };
    QImage image(6 * 150 + 20, 4 * 96 + 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(hex("#3A3A40"));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < swatches.size(); ++i) {
        const QRectF cell(10 + (i % 6) * 150, 10 + (i / 6) * 96, 140, 86);
        p.fillRect(cell, PanelStyle::canvas());
        p.fillRect(QRectF(cell.left() + 6, cell.top() + 6, 128, 40), swatches[i].color);
        const QColor c = swatches[i].color;
        TextDrawing::drawLine(p, QRectF(cell.left() + 6, cell.top() + 50, 128, 15), QString::fromLatin1(swatches[i].name),
                              PanelStyle::inspectFont(11, QFont::Medium), PanelStyle::textPrimary());
        const QString value = c.alpha() == 255 ? c.name().toUpper()
                                               : QStringLiteral("%1 @ %2").arg(QColor(c.rgb()).name().toUpper()).arg(c.alphaF(), 0, 'f', 2);
        TextDrawing::drawLine(p, QRectF(cell.left() + 6, cell.top() + 66, 128, 15), value,
                              PanelStyle::inspectFont(11, QFont::Normal), PanelStyle::textSecondary());
    }
    p.end();
    gallery.save(QStringLiteral("ui-palette"), image);
}

void controlsPage(GalleryContext &gallery)
{
    Board board(QSize(640, 420), PanelStyle::inspectChrome());
    struct Row {
        const char *label;
        PanelButton *(*make)(const QString &, std::function<void()>, QWidget *);
        const char *title;
    };
    const Row rows[] = {{"makePrimaryButton", &PanelStyle::makePrimaryButton, "Open in Inspector"},
                        {"makeQuietButton", &PanelStyle::makeQuietButton, "Cancel"},
                        {"makeSegmentButton", &PanelStyle::makeSegmentButton, "Compare"}};
    int y = 30;
    for (const Row &row : rows) {
        board.caption(QPointF(20, y - 18), QString::fromLatin1(row.label) + QStringLiteral(" — normal, hovered, disabled"));
        for (int state = 0; state < 3; ++state) {
            PanelButton *button = row.make(QString::fromUtf8(row.title), {}, &board);
            button->resize(button->sizeHint());
            button->move(20 + state * 200, y);
            if (state == 1)
                button->setHovering(true);
            if (state == 2) {
                button->setEnabled(false);
                button->refresh();
            }
        }
        y += 76;
    }
    board.caption(QPointF(20, y - 18), QStringLiteral("makeStatusDot — accent, success, failure, textTertiary"));
    const QColor dots[] = {PanelStyle::accent(), PanelStyle::success(), PanelStyle::failure(), PanelStyle::textTertiary()};
    for (int i = 0; i < 4; ++i)
        PanelStyle::makeStatusDot(dots[i], &board)->move(24 + i * 20, y + 4);
    y += 40;
    board.caption(QPointF(20, y - 18), QStringLiteral("PanelCenteredTextView — centred on its glyphs; cut with …"));
    auto *frameA = new QLabel(&board);
    frameA->setGeometry(20, y, 160, 26);
    frameA->setStyleSheet(QStringLiteral("border: 1px solid rgba(243,238,232,0.2); border-radius: 5px;"));
    auto *label = new PanelCenteredTextView(&board);
    label->setGeometry(20, y, 160, 26);
    label->setString(QStringLiteral("Free of charge"));
    label->setFont(PanelStyle::inspectFont(11, QFont::DemiBold));
    label->setTextColor(PanelStyle::success());
    auto *frameB = new QLabel(&board);
    frameB->setGeometry(200, y, 120, 26);
    frameB->setStyleSheet(frameA->styleSheet());
    auto *cut = new PanelCenteredTextView(&board);
    cut->setGeometry(200, y, 120, 26);
    cut->setString(QStringLiteral("A label far wider than its view"));
    cut->setTextColor(PanelStyle::textPrimary());
    y += 56;
    board.caption(QPointF(20, y - 18), QStringLiteral("makeBarBlur — the backdrop of tool and find bars"));
    QWidget *bar = PanelStyle::makeBarBlur(&board);
    bar->setGeometry(20, y, 600, 40);
    auto *barText = new QLabel(QStringLiteral("Bar title"), bar);
    barText->setGeometry(14, 0, 300, 40);
    barText->setFont(PanelStyle::inspectFont(13, QFont::Medium));
    barText->setStyleSheet(QStringLiteral("color: #F3EEE8;"));
    gallery.save(QStringLiteral("ui-controls"), renderScaled(&board, 1));
    gallery.save(QStringLiteral("ui-controls@2x"), renderScaled(&board, 2));
}

void trafficLightsPage(GalleryContext &gallery)
{
    Board board(QSize(300, 150), PanelStyle::inspectChrome());
    board.caption(QPointF(12, 8), QStringLiteral("idle"));
    board.caption(QPointF(12, 58), QStringLiteral("group hovered (glyphs)"));
    board.caption(QPointF(12, 108), QStringLiteral("20×14 and 8×10 buttons"));
    auto makeGroup = [&](int y, QSize size) {
        auto *container = new QWidget(&board);
        container->setGeometry(12, y, 200, 24);
        const char *colors[] = {"#ED6A5E", "#F4BF4F", "#61C554"};
        for (int i = 0; i < 3; ++i) {
            auto *button = new TrafficLightButton(hex(colors[i]), {}, container);
            button->setGeometry(i * (size.width() + 8), (24 - size.height()) / 2, size.width(), size.height());
        }
        return container;
    };
    makeGroup(26, QSize(14, 14));
    QWidget *hovered = makeGroup(76, QSize(14, 14));
    NotificationCenter::defaultCenter().post(TrafficLightButton::hoverNotification, hovered,
                                             {{QStringLiteral("hovering"), true}});
    QWidget *wide = makeGroup(126, QSize(20, 14));
    NotificationCenter::defaultCenter().post(TrafficLightButton::hoverNotification, wide,
                                             {{QStringLiteral("hovering"), true}});
    auto *small = new TrafficLightButton(hex("#ED6A5E"), {}, &board);
    small->setGeometry(120, 133, 8, 10);
    gallery.save(QStringLiteral("ui-traffic-lights@4x"), renderScaled(&board, 4));
}

const char *codeSample = R"(// Tobrel sample: a small C++ file with comments, strings and numbers.
#include <string>
#include <vector>

namespace demo {

/* Counts the words of a line. */
int countWords(const std::string &line)
{
    int words = 0;
    bool inWord = false;
    for (char c : line) {
        const bool space = c == ' ' || c == '\t';
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words; // 0 for an empty line
}

class Greeter {
public:
    explicit Greeter(std::string name) : m_name(std::move(name)) {}
    std::string greet() const { return "Hello, " + m_name + "!"; }
private:
    std::string m_name;
    static constexpr double ratio = 1.618;
};

} // namespace demo
)";

void codeViewPage(GalleryContext &gallery)
{
    CodeTextView *view = PanelStyle::makeCodeTextView();
    view->resize(760, 520);
    view->move(40, 40);
    view->setPlainText(QString::fromUtf8(codeSample));
    bool coloured = false;
    QObject::connect(view->highlighter(), &CodeHighlighter::coloured, [&] { coloured = true; });
    view->highlighter()->setLanguage(QStringLiteral("cpp"));
    view->show();
    QElapsedTimer timer;
    timer.start();
    while (!coloured && timer.elapsed() < 8000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    gallery.settle(200);
    gallery.grab(QStringLiteral("ui-code-view"), view);
    view->showFindBar();
    view->findField()->setText(QStringLiteral("words"));
    gallery.settle(200);
    gallery.grab(QStringLiteral("ui-code-view-find"), view);
    delete view;

    auto *xml = PanelStyle::makeCodeTextView();
    xml->resize(560, 200);
    xml->setPlainText(QStringLiteral("<?xml version=\"1.0\"?>\n<!-- settings -->\n<config theme=\"dark\">\n"
                                     "  <item key=\"zoom\" value=\"1.5\"/>\n</config>\n\n@echo off\nREM a batch file\n"));
    coloured = false;
    QObject::connect(xml->highlighter(), &CodeHighlighter::coloured, [&] { coloured = true; });
    xml->highlighter()->setLanguage(QStringLiteral("xml"));
    xml->show();
    timer.restart();
    while (!coloured && timer.elapsed() < 8000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    gallery.settle(100);
    gallery.grab(QStringLiteral("ui-code-view-xml"), xml);
    delete xml;
}

void loadingPage(GalleryContext &gallery)
{
    const double origin = 1000;
    Board board(QSize(6 * 180 + 20, 250), PanelStyle::inspectCanvas());
    QList<FocusSweepLoadingView *> views;
    const double times[] = {0.1, 0.35, 0.9, 1.5, 1.9};
    AnimationClock::setFixedTimeForTesting(origin);
    for (int i = 0; i < 6; ++i) {
        auto *view = new FocusSweepLoadingView(&board);
        view->move(20 + i * 180, 40);
        views.append(view);
    }
    // The rest look: shown without loading.
    views[0]->show();
    board.caption(QPointF(20, 14), QStringLiteral("rest look"));
    for (int i = 1; i < 6; ++i) {
        views[i]->setLoading(true);
        board.caption(QPointF(20 + i * 180, 14), QStringLiteral("sweeping, t = %1 s").arg(times[i - 1]));
    }
    QImage image(board.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    board.render(&p);
    // Each view drawn at its own moment of the 2.04 s loop.
    for (int i = 1; i < 6; ++i) {
        AnimationClock::setFixedTimeForTesting(origin + times[i - 1]);
        views[i]->render(&p, views[i]->pos());
    }
    p.end();
    AnimationClock::setFixedTimeForTesting(std::nullopt);
    gallery.save(QStringLiteral("ui-loading-sweep"), image);

    qputenv("TOBREL_REDUCE_MOTION", "1");
    Board still(QSize(540, 230), PanelStyle::inspectCanvas());
    still.caption(QPointF(20, 10), QStringLiteral("reduced motion: still look"));
    still.caption(QPointF(220, 10), QStringLiteral("load failed (LoadFailed.gif)"));
    auto *stillView = new FocusSweepLoadingView(&still);
    stillView->move(20, 36);
    stillView->setLoading(true);
    qputenv("TOBREL_REDUCE_MOTION", "0");
    // The failure animation at three moments: the picture, the crack, the badge.
    const int frames[] = {4, 8, 21};
    for (int i = 0; i < 3; ++i) {
        auto *failed = new LoadFailedAnimationView(&still);
        failed->setGeometry(220 + i * 100, 60 + (i % 2) * 0, 96, 80);
        if (auto *movie = failed->findChild<QMovie *>()) {
            movie->setPaused(true);
            while (movie->currentFrameNumber() < frames[i] && movie->jumpToNextFrame()) {
            }
        }
    }
    gallery.save(QStringLiteral("ui-loading-still-and-failed"), renderScaled(&still, 1));
}

QList<ActionMenuEntry> contextEntries()
{
    ActionMenuEntry reveal = ActionMenuEntry::item(QStringLiteral("Reveal in Files"), [] {});
    reveal.enabled = false;
    return {ActionMenuEntry::item(QStringLiteral("Copy Image"), [] {}, QStringLiteral("Ctrl+C")),
            ActionMenuEntry::item(QStringLiteral("Save"), [] {}, QStringLiteral("Ctrl+S")),
            ActionMenuEntry::separator(),
            ActionMenuEntry::parent(QStringLiteral("Rotate"),
                                    {ActionMenuEntry::item(QStringLiteral("Rotate Left"), [] {}, QStringLiteral("Ctrl+L")),
                                     ActionMenuEntry::item(QStringLiteral("Rotate Right"), [] {}, QStringLiteral("Ctrl+R"))}),
            ActionMenuEntry::parent(QStringLiteral("Flip"), {ActionMenuEntry::item(QStringLiteral("Horizontal"), [] {}),
                                                             ActionMenuEntry::item(QStringLiteral("Vertical"), [] {})}),
            reveal,
            ActionMenuEntry::separator(),
            ActionMenuEntry::item(QStringLiteral("Copy as Base64"), [] {})};
}

QList<ActionMenuEntry> widgetEntries()
{
    auto costed = [](const QString &title, int cost) {
        ActionMenuEntry entry = ActionMenuEntry::item(title, [] {});
        entry.creditCost = cost;
        return entry;
    };
    ActionMenuEntry remove = costed(QStringLiteral("Remove Background"), 2);
    remove.submenu = QList<ActionMenuEntry>{costed(QStringLiteral("Subject only"), 2),
                                            costed(QStringLiteral("Subject with shadow"), 3),
                                            costed(QStringLiteral("Preview (low resolution)"), 0)};
    ActionMenuEntry disabled = costed(QStringLiteral("Relight Portrait"), 5);
    disabled.enabled = false;
    ActionMenuEntry manage = ActionMenuEntry::item(QStringLiteral("Widget Market"), [] {});
    manage.showsDisclosure = true;
    return {remove,
            costed(QStringLiteral("Upscale 4×"), 12),
            costed(QStringLiteral("Colorize"), 0),
            costed(QStringLiteral("A widget command with a very long name that does not fit the menu"), 12345),
            disabled,
            ActionMenuEntry::separator(),
            ActionMenuEntry::item(QStringLiteral("Describe Image"), [] {}),
            manage};
}

void menusPage(GalleryContext &gallery)
{
    // Context menu with an open submenu and a highlighted row.
    QPointer<ActionMenuPanel> root = new ActionMenuPanel(contextEntries(), ActionMenuPanel::Style::Context);
    root->present(QPointF(60, 60));
    gallery.settle(150);
    root->hoverRow(root->rows()[2]);
    gallery.settle(350);
    if (root->childPanel())
        root->childPanel()->hoverRow(root->childPanel()->rows()[1]);
    gallery.settle(200);
    gallery.saveScreen(QStringLiteral("ui-menu-context-submenu"), QRect(40, 40, 500, 320));
    root->dismissChain();
    gallery.settle(150);

    // The toolbar's "more" menu, after its entrance, with the animated highlight.
    root = new ActionMenuPanel(contextEntries(), ActionMenuPanel::Style::More);
    root->presentBelowToolbar(QPointF(700, 52));
    gallery.settle(600);
    root->hoverRow(root->rows()[1]);
    gallery.settle(400);
    gallery.saveScreen(QStringLiteral("ui-menu-more"), QRect(460, 40, 260, 300));
    root->dismissChain();
    gallery.settle(400);

    // A widget menu with credit costs, its heading, a disabled row and a submenu of costed commands.
    root = new ActionMenuPanel(widgetEntries(), ActionMenuPanel::Style::Context);
    root->present(QPointF(60, 360));
    gallery.settle(150);
    root->hoverRow(root->rows()[0]);
    gallery.settle(350);
    if (root->childPanel())
        root->childPanel()->hoverRow(root->childPanel()->rows()[2]);
    gallery.settle(200);
    gallery.saveScreen(QStringLiteral("ui-menu-widgets"), QRect(40, 340, 760, 340));
    root->dismissChain();
    gallery.settle(150);

    // Near the right edge of the screen: the menu moves inside, its submenu opens to the left.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    root = new ActionMenuPanel(contextEntries(), ActionMenuPanel::Style::Context);
    root->present(QPointF(screen.right() - 10, 420));
    gallery.settle(150);
    root->chooseRow(root->rows()[3]);
    gallery.settle(200);
    gallery.saveScreen(QStringLiteral("ui-menu-right-edge"), QRect(screen.right() - 520, 400, 520, 300));
    root->dismissChain();
    gallery.settle(150);
}

class DemoWindow : public QWidget {
public:
    explicit DemoWindow(const QString &title)
    {
        setWindowTitle(title);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), PanelStyle::inspectBackground());
        p.fillRect(QRect(0, 0, width(), 44), PanelStyle::inspectChrome());
        TextDrawing::drawLine(p, QRectF(16, 14, 400, 18), windowTitle(), PanelStyle::inspectFont(13, QFont::Medium),
                              PanelStyle::textSecondary());
        p.fillRect(QRect(40, 80, width() - 80, height() - 120), PanelStyle::inspectCanvas());
    }
};

void toastsPage(GalleryContext &gallery)
{
    DemoWindow window(QStringLiteral("Image inspector"));
    window.setGeometry(60, 60, 760, 520);
    window.show();
    gallery.settle(400);
    InspectToastWindow toast;
    const QRect region = window.frameGeometry().adjusted(-4, -4, 4, 4);
    struct Case {
        const char *name;
        QString message;
        std::optional<ToastKind> kind;
    };
    const QList<Case> cases = {
        {"ui-toast-success", QStringLiteral("Capture saved ✓"), std::nullopt},
        {"ui-toast-info-copied", QStringLiteral("Base64 copied ✓"), std::nullopt},
        {"ui-toast-error-detail", QStringLiteral("Compression failed\nThe image could not be encoded as WebP."),
         ToastKind::Error},
        {"ui-toast-success-path", QStringLiteral("Capture saved ✓\n/home/user/Pictures/Tobrel/holiday-photo-capture-1280x720.png"),
         std::nullopt},
        {"ui-toast-long-detail",
         QStringLiteral("Export finished ✓\n") + QStringLiteral("A long detail that wraps across several lines and is cut at its allowance. ").repeated(8),
         std::nullopt},
    };
    for (const Case &c : cases) {
        toast.show(c.message, c.kind, &window, 30.0);
        gallery.settle(350);
        gallery.saveScreen(QString::fromLatin1(c.name), region);
    }
    toast.showShortcuts(&window);
    gallery.settle(350);
    gallery.saveScreen(QStringLiteral("ui-toast-shortcuts"), region);

    DemoWindow narrow(QStringLiteral("Narrow"));
    narrow.setGeometry(880, 60, 300, 200);
    narrow.show();
    gallery.settle(300);
    toast.show(QStringLiteral("Base64 copied ✓"), std::nullopt, &narrow, 30.0);
    gallery.settle(350);
    gallery.saveScreen(QStringLiteral("ui-toast-narrow-window"), narrow.frameGeometry().adjusted(-4, -4, 4, 4));

    // A notice read whole over the inspector at the size of a small first picture, in both languages.
    DemoWindow tiny(QStringLiteral("Image inspector"));
    tiny.setGeometry(520, 420, 240, 180);
    tiny.show();
    gallery.settle(300);
    const QList<std::pair<const char *, QString>> notices = {
        {"ui-toast-whole-notice", QStringLiteral("100 of 150 items shown\nOne selection opens at most 100 items, the "
                                                 "first ones in its text.\n16 of 20 names searched. One selection "
                                                 "searches at most 16 names on disk, the first ones in its text.")},
        {"ui-toast-whole-notice-chinese", QStringLiteral("已搜索 20 个名称中的 16 个\n一次选择最多在磁盘上搜索 16 "
                                                         "个名称，即文字中最前面的那些。")},
    };
    for (const auto &[name, message] : notices) {
        toast.showWhole(message, &tiny);
        gallery.settle(350);
        gallery.saveScreen(QString::fromLatin1(name), tiny.frameGeometry().adjusted(-220, -80, 220, 80));
    }
}

void tooltipPage(GalleryContext &gallery)
{
    ErrorTooltip tooltip;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        const char *name;
        QString message;
        QPoint anchor;
    };
    const QString longText = QStringLiteral("No image or video found in selection. ").repeated(3);
    const QList<Case> cases = {
        {"ui-tooltip-centre", QStringLiteral("No text selected"), screen.center()},
        {"ui-tooltip-right-edge", QStringLiteral("No image or video found in selection"),
         QPoint(screen.right() - 100, 300)},
        {"ui-tooltip-bottom-edge", QStringLiteral("No media to preview"), QPoint(400, screen.bottom())},
        {"ui-tooltip-top-left", QStringLiteral("No text selected"), QPoint(4, 4)},
        {"ui-tooltip-wrapping", longText, QPoint(300, 300)},
        {"ui-tooltip-cut", longText.repeated(8), QPoint(300, 400)},
        {"ui-tooltip-names-cut",
         QStringLiteral("16 of 17 names searched. One selection searches at most 16 names on disk, the first ones in "
                        "its text."),
         QPoint(300, 300)},
        {"ui-tooltip-names-cut-chinese",
         QStringLiteral("已搜索 17 个名称中的 16 个。一次选择最多在磁盘上搜索 16 个名称，即文字中最前面的那些。"),
         QPoint(300, 300)},
    };
    for (const Case &c : cases) {
        tooltip.show(c.message, c.anchor);
        gallery.settle(350);
        QRect region = QRect(c.anchor - QPoint(470, 230), QSize(940, 460)).intersected(screen);
        QImage image = gallery.grabScreen(region);
        markPoint(image, region.topLeft(), c.anchor);
        markScreenEdges(image, region, screen);
        gallery.save(QString::fromLatin1(c.name), image);
    }
    tooltip.hide();
    gallery.settle(300);
}

void characterIconPage(GalleryContext &gallery)
{
    using State = MenuBarCharacterIcon::State;
    const QList<std::pair<State, const char *>> states = {
        {State::Default, "default"}, {State::PeekOff, "peekOff"}, {State::LookLeft, "lookLeft"},
        {State::LookRight, "lookRight"}, {State::Blink, "blink"}};
    QImage image(5 * 150 + 20, 420, QImage::Format_ARGB32_Premultiplied);
    image.fill(hex("#2C2D31"));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(0, 210, image.width(), 210), hex("#ECE8E2"));
    for (int i = 0; i < states.size(); ++i) {
        const qreal x = 20 + i * 150;
        TextDrawing::drawLine(p, QRectF(x, 10, 140, 16), QString::fromLatin1(states[i].second),
                              PanelStyle::inspectFont(12, QFont::Medium), PanelStyle::textPrimary());
        // On a dark bar the template takes a light colour, on a light bar a dark one.
        p.drawImage(QPointF(x, 40), MenuBarCharacterIcon::render(states[i].first, 18, 1, Qt::white));
        p.drawImage(QRectF(x + 30, 40, 18, 18), MenuBarCharacterIcon::render(states[i].first, 18, 2, Qt::white));
        p.drawImage(QPointF(x, 72), MenuBarCharacterIcon::render(states[i].first, 126, 1, Qt::white));
        p.drawImage(QPointF(x, 220), MenuBarCharacterIcon::render(states[i].first, 18, 1, Qt::black));
        p.drawImage(QPointF(x, 252), MenuBarCharacterIcon::render(states[i].first, 126, 1, Qt::black));
    }
    p.end();
    gallery.save(QStringLiteral("ui-character-icon-states"), image);

    const QList<State> &sequence = MenuBarCharacterIcon::runningSequence();
    QImage strip(int(sequence.size()) * 44 + 16, 76, QImage::Format_ARGB32_Premultiplied);
    strip.fill(hex("#2C2D31"));
    QPainter s(&strip);
    for (int i = 0; i < sequence.size(); ++i) {
        s.drawImage(QPointF(8 + i * 44, 8), MenuBarCharacterIcon::render(sequence[i], 36, 1, Qt::white));
        TextDrawing::drawLine(s, QRectF(8 + i * 44, 50, 40, 14), QString::number(i + 1),
                              PanelStyle::inspectFont(10, QFont::Normal), PanelStyle::textTertiary(), Qt::AlignHCenter);
    }
    s.end();
    gallery.save(QStringLiteral("ui-character-icon-running-sequence"), strip);
}

void taskRunningPage(GalleryContext &gallery)
{
    const double origin = 5000;
    AnimationClock::setFixedTimeForTesting(origin);
    Board board(QSize(900, 560), HistoryStyle::background());
    board.setAttribute(Qt::WA_DontShowOnScreen);
    board.show();
    const double times[] = {0.0, 0.35, 0.7, 1.05, 1.4};
    QList<PeekerView *> running;
    for (int i = 0; i < 5; ++i) {
        auto *view = new PeekerView(&board);
        view->setShowsSparks(true);
        view->setContentMargin(30);
        view->setGeometry(20 + i * 150, 40, 148, 148);
        view->show();
        running.append(view);
        board.caption(QPointF(20 + i * 150, 14), QStringLiteral("running, t = %1 s").arg(times[i]));
    }
    auto *done = new PeekerView(&board);
    done->setShowsSparks(true);
    done->setContentMargin(30);
    done->setGeometry(20, 230, 148, 148);
    done->show();
    done->setDone(true);
    done->restartAnimations(false);
    board.caption(QPointF(20, 204), QStringLiteral("done"));
    qputenv("TOBREL_REDUCE_MOTION", "1");
    auto *still = new PeekerView(&board);
    still->setShowsSparks(true);
    still->setContentMargin(30);
    still->setGeometry(170, 230, 148, 148);
    still->show();
    qputenv("TOBREL_REDUCE_MOTION", "0");
    board.caption(QPointF(170, 204), QStringLiteral("reduced motion"));
    auto *plain = new PeekerView(&board);
    plain->setGeometry(350, 260, 88, 88);
    plain->show();
    board.caption(QPointF(330, 204), QStringLiteral("without sparks, 88 pt"));

    QImage image(board.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    board.render(&p);
    for (int i = 0; i < 5; ++i) {
        AnimationClock::setFixedTimeForTesting(origin + times[i]);
        running[i]->render(&p, running[i]->pos());
    }
    p.end();
    AnimationClock::setFixedTimeForTesting(std::nullopt);
    gallery.save(QStringLiteral("ui-peeker"), image);

    // The chip running (three moments) and done, at the design width and at half of it. Each moment is drawn
    // on its own board with the clock pinned, so every picture shows its own frame of the loops.
    const double chipTimes[] = {0.2, 0.9, 1.6};
    QImage chipImage(860, 420, QImage::Format_ARGB32_Premultiplied);
    chipImage.fill(HistoryStyle::background());
    QPainter c(&chipImage);
    auto drawChip = [&](const QRect &frame, const QString &caption, double time, const std::function<void(TaskRunningChip *)> &setUp) {
        AnimationClock::setFixedTimeForTesting(origin);
        Board cell(frame.size() + QSize(40, 60), HistoryStyle::background());
        cell.setAttribute(Qt::WA_DontShowOnScreen);
        cell.caption(QPointF(0, 4), caption);
        cell.show();
        auto *chip = new TaskRunningChip(&cell);
        chip->setGeometry(QRect(QPoint(0, 28), frame.size()));
        chip->show();
        setUp(chip);
        AnimationClock::setFixedTimeForTesting(origin + time);
        chip->update();
        chip->peeker()->update();
        cell.render(&c, frame.topLeft() - QPoint(0, 28));
    };
    for (int i = 0; i < 3; ++i) {
        drawChip(QRect(30 + (i % 2) * 420, 40 + (i / 2) * 130, 360, 80),
                 QStringLiteral("running, t = %1 s").arg(chipTimes[i]), chipTimes[i], [](TaskRunningChip *chip) {
                     chip->showRunning(QStringLiteral("Remove Background · queued, about 20 s"));
                 });
    }
    drawChip(QRect(450, 170, 360, 80), QStringLiteral("done"), 1.0, [](TaskRunningChip *chip) {
        chip->showRunning(QString());
        chip->showDone(QStringLiteral("Saved to Downloads/Tobrel"));
    });
    drawChip(QRect(30, 300, 180, 40), QStringLiteral("180 pt wide (k = 0.5)"), 0.9, [](TaskRunningChip *chip) {
        chip->showRunning(QStringLiteral("Upscale 4× · 42 %"));
    });
    drawChip(QRect(240, 300, 180, 40), QStringLiteral("done, k = 0.5"), 1.0, [](TaskRunningChip *chip) {
        chip->showDone(QStringLiteral("Finished"));
    });
    c.end();
    AnimationClock::setFixedTimeForTesting(std::nullopt);
    gallery.save(QStringLiteral("ui-task-running-chip"), chipImage);
}

void listKitPage(GalleryContext &gallery)
{
    Board board(QSize(1100, 520), HistoryStyle::background());
    auto *empty = new HistoryEmptyView(&board);
    empty->setGeometry(0, 0, 640, 520);
    empty->heading = QStringLiteral("No previews yet");
    empty->detail = QStringLiteral("Select a path, a file name or a link in any application and press the hotkey. "
                                   "What you preview shows up here.");
    auto *noMatch = new HistoryEmptyView(&board);
    noMatch->setGeometry(660, 0, 420, 300);
    noMatch->icon = QStringLiteral("HistorySearch");
    noMatch->heading = QStringLiteral("No matches");
    noMatch->detail = QStringLiteral("Nothing in the history matches “holiday”.");
    board.caption(QPointF(672, 320), QStringLiteral("glyphs, tinted muted and accent"));
    const char *icons[] = {"HistorySearch", "HistoryClose", "HistoryFocus", "HistoryFolder",
                           "HistoryClear",  "HistoryPlay",  "HistoryFile"};
    QImage glyphs(420, 120, QImage::Format_ARGB32_Premultiplied);
    glyphs.fill(Qt::transparent);
    QPainter g(&glyphs);
    for (int i = 0; i < 7; ++i) {
        if (auto icon = HistoryStyle::icon(QString::fromLatin1(icons[i]), HistoryStyle::muted(), 24, 2))
            g.drawImage(QRectF(12 + i * 56, 10, 24, 24), *icon);
        if (auto icon = HistoryStyle::icon(QString::fromLatin1(icons[i]), HistoryStyle::accent(), 40, 2))
            g.drawImage(QRectF(4 + i * 56, 48, 40, 40), *icon);
    }
    g.end();
    auto *glyphLabel = new QLabel(&board);
    glyphLabel->setGeometry(660, 340, 420, 120);
    glyphLabel->setPixmap(QPixmap::fromImage(glyphs));
    auto *field = new HistoryTextField(&board);
    field->setGeometry(672, 470, 300, 30);
    field->setFrame(false);
    field->setPlaceholderText(QStringLiteral("Search history"));
    field->setFont(PanelStyle::inspectFont(13, QFont::Normal));
    field->setStyleSheet(QStringLiteral("background: #14151A; color: #F3EEE8; border-radius: 8px; padding-left: 8px;"));
    gallery.save(QStringLiteral("ui-list-kit"), renderScaled(&board, 1));
}

} // namespace

TOBREL_GALLERY_PAGE("ui/palette", palettePage);
TOBREL_GALLERY_PAGE("ui/controls", controlsPage);
TOBREL_GALLERY_PAGE("ui/traffic-lights", trafficLightsPage);
TOBREL_GALLERY_PAGE("ui/code-view", codeViewPage);
TOBREL_GALLERY_PAGE("ui/loading", loadingPage);
TOBREL_GALLERY_PAGE("ui/menus", menusPage);
TOBREL_GALLERY_PAGE("ui/toasts", toastsPage);
TOBREL_GALLERY_PAGE("ui/tooltip", tooltipPage);
TOBREL_GALLERY_PAGE("ui/character-icon", characterIconPage);
TOBREL_GALLERY_PAGE("ui/task-running", taskRunningPage);
TOBREL_GALLERY_PAGE("ui/list-kit", listKitPage);
