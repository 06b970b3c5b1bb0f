// The inspector's image tools: the filmstrip, the information panel, the copy, quick save, export, Base64,
// compression and text-recognition commands, and the action menu that reaches them.
#include "Inspect/ImageInspectWindow.h"

#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Core/Preferences.h"
#include "Inspect/CompressionDialogPanel.h"
#include "Inspect/CompressionProgressView.h"
#include "Inspect/ImageCompression.h"
#include "Inspect/ImageFilmstripView.h"
#include "Inspect/ImageInfoPanel.h"
#include "Inspect/InspectChrome.h"
#include "Inspect/InspectImageViewport.h"
#include "Inspect/ImageRevealView.h"
#include "Inspect/InspectLayout.h"
#include "Inspect/OCRResultWindow.h"
#include "Inspect/TextRecognizer.h"
#include "Media/ImageDecoder.h"
#include "Platform/NotificationCenter.h"
#include "Platform/StandardPaths.h"
#include "Platform/Theme.h"
#include "UI/ActionMenuPanel.h"
#include "UI/ChildWindowFollower.h"
#include "UI/FloatingPanel.h"
#include "UI/InspectToastWindow.h"
#include "UI/MediaDropCanvasView.h"
#include "UI/PanelStyle.h"

#include <atomic>
#include <memory>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTimer>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Shows and hides one widget with another (the filmstrip with its band).
class VisibilityFollower : public QObject {
public:
    VisibilityFollower(QWidget *leader, QWidget *follower) : QObject(follower), m_follower(follower)
    {
        leader->installEventFilter(this);
        follower->setVisible(leader->isVisible() || !leader->isHidden());
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::ShowToParent)
            m_follower->show();
        else if (event->type() == QEvent::Hide || event->type() == QEvent::HideToParent)
            m_follower->hide();
        return false;
    }

private:
    QWidget *m_follower;
};

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "png") ? bytes : QByteArray();
}

QRect visibleFrameFor(const QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : window->frameGeometry();
}

// Back on the main thread after a file was written for the window (or not): the path, or "Export failed".
void reportWritten(QPointer<ImageInspectWindow> window, bool ok, const char *done, const QString &path)
{
    Dispatch::main([window, ok, done, path] {
        if (!window)
            return;
        if (ok)
            window->toastWindow()->show(LanguageService::tr(done) + u'\n' + path, std::nullopt, window);
        else
            window->toastWindow()->show(LanguageService::tr("Export failed"), ToastKind::Error, window);
    });
}

} // namespace

// MARK: views

void ImageInspectWindow::buildToolViews()
{
    m_filmstrip = new ImageFilmstripView(m_canvas);
    auto *stripOpacity = new QGraphicsOpacityEffect(m_filmstrip);
    m_filmstrip->setGraphicsEffect(stripOpacity);
    // The strip fades and hides with its band, whose opacity the chrome animations drive.
    QGraphicsOpacityEffect *band = opacityEffect(m_taskOverlayShade);
    connect(band, &QGraphicsOpacityEffect::opacityChanged, m_filmstrip, [this, stripOpacity](qreal opacity) {
        stripOpacity->setOpacity(opacity);
        m_filmstrip->setAlpha(opacity);
    });
    new VisibilityFollower(m_taskOverlayShade, m_filmstrip);
    m_filmstrip->onSelect = [this](int index) { focus(index); };
    m_filmstrip->onCompare = [this](int index) { compareFocusedWith(index); };

    m_infoView = new VexlaImageInspectorView();
    m_infoView->onClose = [this] { setInfoVisible(false); };

    m_primaryViewport->onActionMenu = [this](const QPoint &p) { presentContextMenu(p, 0); };
    m_secondaryViewport->onActionMenu = [this](const QPoint &p) { presentContextMenu(p, 1); };
    m_sliderViewport->onActionMenu = [this](const QPoint &p) { presentContextMenu(p, std::nullopt); };

    chooseExportPath = [this](const QString &proposedName, ImageExportFormat format) -> std::optional<QString> {
        const QString extension = ImageExporter::standardExtension(format);
        QFileDialog dialog(this, QString(), QDir(StandardPaths::documents()).filePath(proposedName),
                           QStringLiteral("%1 (*.%2)").arg(extension.toUpper(), extension));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // A name typed without an extension gets the format's, one typed with its own keeps it. The dialog adds it
        // itself, so its question before replacing a file is asked about the name that is written.
        dialog.setDefaultSuffix(extension);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    };
    askBase64Text = [this](std::function<void(const QString &)> convert) {
        auto *dialog = new QDialog(this, Qt::Sheet);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setWindowTitle(LanguageService::tr("Base64 to Image"));
        auto *layout = new QVBoxLayout(dialog);
        auto *title = new QLabel(LanguageService::tr("Base64 to Image"), dialog);
        title->setFont(PanelStyle::systemFont(13, QFont::DemiBold));
        layout->addWidget(title);
        layout->addWidget(new QLabel(LanguageService::tr("Paste a Base64 image string below"), dialog));
        auto *text = new QPlainTextEdit(dialog);
        text->setFixedSize(520, 180);
        text->setFont(PanelStyle::monospacedFont(12));
        text->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; padding: 10px; }")
                                .arg(PanelStyle::controlFill().name(QColor::HexArgb),
                                     PanelStyle::textPrimary().name(QColor::HexArgb)));
        layout->addWidget(text);
        auto *buttons = new QDialogButtonBox(dialog);
        QPushButton *convertButton = buttons->addButton(LanguageService::tr("Convert"), QDialogButtonBox::AcceptRole);
        buttons->addButton(LanguageService::tr("Cancel"), QDialogButtonBox::RejectRole);
        convertButton->setDefault(true);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        connect(dialog, &QDialog::accepted, this, [text, convert] { convert(text->toPlainText()); });
        dialog->open();
        text->setFocus();
    };

    NotificationCenter::defaultCenter().addObserver(Preferences::languageDidChange, this, [this](const auto &) {
        if (m_ocrWindow) {
            m_ocrWindow->setTitle(LanguageService::tr("Recognize Text"));
            m_ocrWindow->updateCopyButtonTitle(LanguageService::tr("Copy All"));
        }
    });
}

void ImageInspectWindow::layoutToolViews()
{
    // The window lays itself out once while it is being built, before these views exist.
    if (!m_filmstrip)
        return;
    const InspectLayoutFrames &f = *m_frames;
    m_filmstrip->setGeometry(f.filmstrip ? f.filmstrip->toRect() : QRect());
    const qreal s = f.contentScale;
    m_filmstrip->setTileGeometry(61.44 * s, 8 * s);
}

void ImageInspectWindow::renderToolViews()
{
    if (!m_session || !m_filmstrip)
        return;
    const ImageInspectSession &session = *m_session;
    m_filmstrip->configure(session.infos, session.images, session.focusedIndex,
                           session.isCompareWithPair() ? session.compareIndices : std::nullopt,
                           session.generatedResultPaths);

    auto item = [&session](int index) {
        return VexlaImageInspectorView::Item {index, session.infos[index], session.metadata.value(index)};
    };
    QList<VexlaImageInspectorView::Item> items;
    if (session.isCompareWithPair()) {
        const auto [a, b] = *session.compareIndices;
        if (a >= 0 && a < session.infos.size())
            items << item(a);
        if (b >= 0 && b < session.infos.size())
            items << item(b);
    } else {
        items << item(session.focusedIndex);
    }
    m_infoView->show(items);
    m_infoView->highlight(session.currentActionIndex());
}

void ImageInspectWindow::setInfoVisible(bool visible)
{
    m_infoVisible = visible;
    if (!visible) {
        if (m_infoPanel) {
            m_infoPanel->detach();
            m_infoPanel->hide();
        }
        return;
    }
    if (!m_infoPanel)
        m_infoPanel = ImageInfoPanel::make(m_infoView);
    renderSession();
    m_infoPanel->setGeometry(ImageInfoPanel::placement(frameGeometry(), visibleFrameFor(this)));
    m_infoPanel->attachTo(this);
    m_infoPanel->show();
}

void ImageInspectWindow::showToast(const QString &message, bool error)
{
    toastWindow()->show(message, error ? std::optional<ToastKind>(ToastKind::Error) : std::nullopt, this);
}

// MARK: copy, quick save, export, Base64

void ImageInspectWindow::copyActiveImage()
{
    const std::optional<QImage> image = currentActionImage();
    if (!image)
        return;
    auto *data = new QMimeData;
    const QByteArray png = pngBytes(*image);
    if (!png.isEmpty())
        data->setData(QStringLiteral("image/png"), png);
    data->setImageData(*image);
    QGuiApplication::clipboard()->setMimeData(data);
    showToast(LanguageService::tr("Copied ✓"));
}

void ImageInspectWindow::copyActiveImageAsBase64()
{
    const std::optional<QImage> image = currentActionImage();
    if (!image)
        return;
    const QByteArray png = pngBytes(*image);
    if (png.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(QString::fromLatin1(png.toBase64()));
    showToast(LanguageService::tr("Base64 copied ✓"));
}

std::optional<QuickSaveSource> ImageInspectWindow::quickSaveSource() const
{
    if (!m_session)
        return std::nullopt;
    const ImageInspectSession &session = *m_session;
    if (session.mode != ImageInspectSession::Mode::compare) {
        const std::optional<int> index = session.currentActionIndex();
        const std::optional<QImage> image = index ? session.imageAt(*index) : std::nullopt;
        if (!image)
            return std::nullopt;
        return QuickSaveSource {QuickSaveSource::Kind::single, *image, m_primaryViewport->rotationQuarters()};
    }
    if (!session.compareIndices)
        return std::nullopt;
    const auto [i, j] = *session.compareIndices;
    const std::optional<QImage> a = session.imageAt(i), b = session.imageAt(j);
    if (!a || !b)
        return std::nullopt;
    if (session.comparisonStyle == ImageInspectSession::ComparisonStyle::slider) {
        const int quarters = m_sliderViewport->viewport()->rotationQuarters();
        return QuickSaveSource {QuickSaveSource::Kind::slider, *a, quarters, *b, quarters, m_sliderViewport->fraction()};
    }
    return QuickSaveSource {QuickSaveSource::Kind::sideBySide, *a, m_primaryViewport->rotationQuarters(), *b,
                            m_secondaryViewport->rotationQuarters()};
}

void ImageInspectWindow::quickSaveActiveImage()
{
    const std::optional<QuickSaveSource> source = quickSaveSource();
    if (!source)
        return;
    // The name is taken here, by creating the file: a name already in use draws another.
    const std::optional<QString> path = InspectOutputFiles::reserveQuickSavePath();
    if (!path) {
        showToast(LanguageService::tr("Export failed"), true);
        return;
    }
    QPointer<ImageInspectWindow> guard(this);
    Dispatch::background([source = *source, path = *path, guard] {
        const std::optional<QImage> picture = source.render();
        const std::optional<QByteArray> data =
            picture ? ImageExporter::encodedData(*picture, ImageExportFormat::png, 0.9) : std::nullopt;
        const bool ok = data && ImageExporter::write(*data, path);
        if (!ok)
            QFile::remove(path);
        reportWritten(guard, ok, "Saved ✓", path);
    });
}

void ImageInspectWindow::exportActive(ImageExportFormat format)
{
    const std::optional<int> index = currentActionIndex();
    if (!m_session || !index)
        return;
    const std::optional<QImage> image = m_session->imageAt(*index);
    if (!image)
        return;
    const int quarters = currentActionViewport()->rotationQuarters();
    const QString proposed = QFileInfo(QFileInfo(m_session->infos[*index].url().path()).fileName()).completeBaseName() +
                             u'.' + ImageExporter::standardExtension(format);
    const std::optional<QString> path = chooseExportPath ? chooseExportPath(proposed, format) : std::nullopt;
    if (!path)
        return;
    QPointer<ImageInspectWindow> guard(this);
    Dispatch::background([image = *image, quarters, format, path = *path, guard] {
        const std::optional<QImage> turned = ImageExporter::rotate(image, quarters);
        const std::optional<QByteArray> data =
            turned ? ImageExporter::encodedData(*turned, format, 0.9) : std::nullopt;
        const bool ok = data && ImageExporter::write(*data, path);
        reportWritten(guard, ok, "Exported ✓", path);
    });
}

void ImageInspectWindow::presentBase64ImageInput()
{
    if (!askBase64Text)
        return;
    QPointer<ImageInspectWindow> guard(this);
    askBase64Text([guard](const QString &text) {
        const QString trimmed = text.trimmed();
        if (guard && !trimmed.isEmpty())
            guard->decodeBase64Image(trimmed);
    });
}

void ImageInspectWindow::decodeBase64Image(const QString &text)
{
    QString payload = text;
    const qsizetype comma = text.indexOf(u',');
    if (comma >= 0 && text.left(comma).toLower().contains(QStringLiteral("base64")))
        payload = text.mid(comma + 1);
    payload.removeIf([](QChar c) { return c.isSpace(); });
    // Characters outside the Base64 alphabet are skipped, as a lenient decoder does.
    const QByteArray bytes = QByteArray::fromBase64(payload.toLatin1());
    const std::optional<QImage> image =
        bytes.isEmpty() ? std::nullopt : ImageDecoder::decodeWhole(ImageDecoder::Source::bytes(bytes));
    const QByteArray png = image ? pngBytes(*image) : QByteArray();
    if (png.isEmpty()) {
        showToast(LanguageService::tr("Invalid Base64 image"), true);
        return;
    }
    const std::optional<QString> path = InspectOutputFiles::reserveBase64ImagePath();
    if (!path || !ImageExporter::write(png, *path)) {
        if (path)
            QFile::remove(*path);
        // The image was good; the user is told that it could not be kept rather than left without an answer.
        showToast(LanguageService::tr("Export failed"), true);
        return;
    }
    appendOrFocusImage(MediaInfo(QUrl::fromLocalFile(*path), true, MediaInfo::Kind::image));
}

// MARK: compression

void ImageInspectWindow::compressImageTapped()
{
    const std::optional<int> index = currentActionIndex();
    if (!m_session || !index || !m_session->isImage(*index))
        return;
    const std::optional<QImage> image = m_session->imageAt(*index);
    if (!image)
        return;
    if (m_compressionDialog)
        return;
    auto *dimmer = new CompressionDimmerView(this);
    dimmer->setGeometry(rect());
    dimmer->show();
    dimmer->raise();
    m_compressionDimmer = dimmer;

    const qint64 source = CompressionSizeEstimate::sourceByteCount(m_session->infos[*index].fileSize, image->size());
    auto *dialog = new CompressionDialogPanel(source, this);
    m_compressionDialog = dialog;
    const int sourceIndex = *index;
    QPointer<ImageInspectWindow> guard(this);
    auto finish = [guard] {
        if (!guard)
            return;
        // Closed at once; deleted later, as this runs inside one of the dialog's own callbacks.
        if (CompressionDialogPanel *dialog = guard->m_compressionDialog.data()) {
            guard->m_compressionDialog = nullptr;
            dialog->closePanel();
            dialog->deleteLater();
        }
        if (CompressionDimmerView *dimmer = guard->m_compressionDimmer.data()) {
            guard->m_compressionDimmer = nullptr;
            dimmer->hide();
            dimmer->deleteLater();
        }
    };
    dialog->onConfirm = [guard, finish, sourceIndex](double quality, qint64 target, bool keep) {
        finish();
        if (guard)
            guard->compressImage(sourceIndex, quality, target, keep);
    };
    dialog->onCancel = finish;
    dialog->present(this);
}

void ImageInspectWindow::compressImage(int index, double quality, qint64 targetByteCount, bool keepOriginalDimensions)
{
    if (!m_session || index < 0 || index >= m_session->infos.size())
        return;
    const std::optional<QImage> image = m_session->imageAt(index);
    if (!image)
        return;
    const QUrl url = m_session->infos[index].url();
    const std::optional<ImageExportFormat> format = ImageCompressionFormat::exportFormat(url.path());
    // The copy's name is reserved here, so a second compression started before this one ends gets its own file.
    const std::optional<QString> path = format ? ImageCompression::reserveCopyPath(url) : std::nullopt;
    if (!path) {
        showToast(LanguageService::tr("Compression failed"), true);
        return;
    }
    QPointer<ImageInspectWindow> guard(this);
    const QString sourceKey = ImageInspectSession::mediaKey(url);
    const QUuid generation = m_loadGeneration;
    // The work reports how far it is into `fraction`; a compression still running after a second shows it in a
    // card with "Cancel", which stops the work between two encodes (its reserved file is removed).
    struct Job {
        CompressionControl control;
        std::atomic<double> fraction {0};
        bool finished = false; // main thread
        QPointer<CompressionProgressView> view;
        QPointer<QTimer> poll;
    };
    auto job = std::make_shared<Job>();
    job->control.progressed = [job = std::weak_ptr<Job>(job)](double fraction) {
        if (const auto held = job.lock())
            held->fraction = fraction;
    };
    QTimer::singleShot(compressionProgressDelayMs, this, [this, job] {
        if (job->finished || job->control.isCancelled())
            return;
        job->view = new CompressionProgressView(this, [job] { job->control.cancelled = true; });
        job->view->setFraction(job->fraction);
        job->view->show();
        auto *poll = new QTimer(job->view);
        poll->setInterval(100);
        connect(poll, &QTimer::timeout, job->view, [job] {
            if (job->view)
                job->view->setFraction(job->fraction);
        });
        poll->start();
        job->poll = poll;
    });
    Dispatch::background([image = *image, format = *format, quality, targetByteCount, keepOriginalDimensions,
                          path = *path, guard, sourceKey, generation, job] {
        const bool ok = ImageCompression::writeCopy(image, format, quality, targetByteCount, keepOriginalDimensions,
                                                    path, &job->control);
        Dispatch::main([guard, ok, path, sourceKey, generation, job] {
            job->finished = true;
            if (job->view) {
                job->view->close();
                job->view->deleteLater();
            }
            if (!guard || job->control.isCancelled())
                return;
            if (!ok)
                guard->showToast(LanguageService::tr("Compression failed"), true);
            else
                guard->insertCompressedImage(sourceKey, generation, path);
        });
    });
}

void ImageInspectWindow::insertCompressedImage(const QString &sourceKey, const QUuid &generation, const QString &path)
{
    const QString toast = LanguageService::tr("Compressed ✓") + u'\n' + path;
    std::optional<int> source;
    if (m_session && generation == m_loadGeneration) {
        for (int i = 0; i < m_session->infos.size(); ++i) {
            if (ImageInspectSession::mediaKey(m_session->infos[i].url()) == sourceKey) {
                source = i;
                break;
            }
        }
    }
    // A copy joins only the session it was made from, after its source; otherwise the file stays and the toast
    // names it.
    if (!source) {
        showToast(toast);
        return;
    }
    const int n = m_session->insertDerivedItem(MediaInfo(QUrl::fromLocalFile(path), true, MediaInfo::Kind::image), *source);
    m_session->mode = ImageInspectSession::Mode::compare;
    m_session->compareIndices = std::make_pair(*source, n);
    m_session->comparisonStyle = ImageInspectSession::ComparisonStyle::sideBySide;
    m_session->activeCompareSlot = 1;
    m_session->focusedIndex = *source;
    renderSession();
    loadDroppedItem(n, m_loadGeneration);
    showToast(toast);
}

// MARK: text recognition

void ImageInspectWindow::recognizeTextTapped()
{
    const std::optional<QImage> image = currentActionImage();
    if (!image)
        return;
    presentOCRWindow();
    m_ocrWindow->showRecognizing();
    const QUuid token = QUuid::createUuid();
    m_ocrGeneration = token;
    QPointer<ImageInspectWindow> guard(this);
    TextRecognizer::shared().recognize(*image, this, [guard, token](const TextRecognizer::Result &result) {
        if (!guard || guard->m_ocrGeneration != token || !guard->m_ocrVisible)
            return;
        if (result.ok) {
            guard->m_ocrWindow->showResult(result.text);
        } else {
            Logger::error(QStringLiteral("OCR failed: ") + result.error);
            guard->m_ocrWindow->showFailure();
        }
    });
}

void ImageInspectWindow::presentOCRWindow()
{
    if (!m_ocrWindow) {
        m_ocrWindow = new OCRResultWindow(this);
        new ChildWindowFollower(m_ocrWindow);
    }
    // It moves with the inspector while shown.
    m_ocrWindow->findChild<ChildWindowFollower *>()->attachTo(this);
    const QRect f = frameGeometry();
    const QRect v = visibleFrameFor(this);
    const int width = 320;
    const int height = f.height();
    int x = f.x() + f.width() + 2;
    if (v.x() + v.width() < x + width)
        x = std::max(v.x(), f.x() - width - 2);
    const int y = std::max(v.y(), std::min(f.y(), v.y() + v.height() - height));
    const QRect target(x, y, width, height);
    if (m_ocrVisible && m_ocrWindow->isVisible()) {
        m_ocrWindow->setGeometry(target);
        return;
    }
    m_ocrVisible = true;
    if (Theme::reduceMotion()) {
        m_ocrWindow->setGeometry(target);
        m_ocrWindow->setWindowOpacity(1);
        m_ocrWindow->show();
        return;
    }
    m_ocrWindow->setGeometry(target.translated(48, 0));
    m_ocrWindow->setWindowOpacity(0);
    m_ocrWindow->show();
    auto *slide = new QVariantAnimation(m_ocrWindow);
    slide->setStartValue(0.0);
    slide->setEndValue(1.0);
    slide->setDuration(250);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<OCRResultWindow> window(m_ocrWindow);
    connect(slide, &QVariantAnimation::valueChanged, m_ocrWindow, [window, target](const QVariant &value) {
        const qreal t = value.toReal();
        window->move(target.topLeft() + QPoint(int(std::round(48 * (1 - t))), 0));
        window->setWindowOpacity(t);
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void ImageInspectWindow::dismissOCRWindow()
{
    if (m_ocrWindow) {
        m_ocrWindow->findChild<ChildWindowFollower *>()->detach();
        m_ocrWindow->hide();
    }
    m_ocrVisible = false;
    m_ocrGeneration = QUuid::createUuid();
    // Nobody waits for the text any more: the recognition stops rather than running on in the background.
    TextRecognizer::shared().cancel(this);
}

// MARK: action menu

void ImageInspectWindow::revealInFinderTapped()
{
    const std::optional<MediaInfo> item = currentRevealInfo();
    if (item && item->isLocal() && revealFiles)
        revealFiles({item->url().toLocalFile()});
}

QList<ActionMenuEntry> ImageInspectWindow::buildActionEntries(bool includeWindowSettings)
{
    const std::optional<int> index = currentActionIndex();
    const std::optional<MediaInfo> item = currentRevealInfo();
    const bool imageReady = m_session && index && m_session->isImage(*index) && m_session->imageAt(*index).has_value();
    const bool busy = item && widgetMenu.itemBusy && widgetMenu.itemBusy(*item);
    const bool local = item && item->isLocal();
    const bool isImage = item && item->kind() == MediaInfo::Kind::image;
    QPointer<ImageInspectWindow> guard(this);
    auto run = [guard](void (ImageInspectWindow::*command)()) {
        return [guard, command] {
            if (guard)
                (guard.data()->*command)();
        };
    };
    auto entry = [](const char *title, std::function<void()> action, bool enabled = true,
                    std::optional<QString> shortcut = std::nullopt) {
        ActionMenuEntry e = ActionMenuEntry::item(LanguageService::tr(title), std::move(action), std::move(shortcut));
        e.enabled = enabled;
        return e;
    };

    QList<ActionMenuEntry> entries;
    const QList<ActionMenuEntry> cancels = item && widgetMenu.cancelEntries ? widgetMenu.cancelEntries(*item)
                                                                            : QList<ActionMenuEntry>();
    if (!cancels.isEmpty())
        entries << cancels << ActionMenuEntry::separator();
    std::optional<ActionMenuEntry> widgets = widgetMenu.widgetBlock ? widgetMenu.widgetBlock(item, imageReady) : std::nullopt;
    if (!widgets) {
        ActionMenuEntry market = ActionMenuEntry::item(LanguageService::tr("Widget Market…"), [guard] {
            if (guard && guard->widgetMenu.toggleMarket)
                guard->widgetMenu.toggleMarket();
        });
        market.showsDisclosure = true;
        widgets = market;
    }
    entries << *widgets << ActionMenuEntry::separator();

    auto turn = [guard](int quarters) {
        return [guard, quarters] {
            if (guard)
                guard->rotateActive(quarters);
        };
    };
    auto flip = [guard](bool horizontal) {
        return [guard, horizontal] {
            if (guard)
                guard->flipActive(horizontal);
        };
    };
    ActionMenuEntry edit = ActionMenuEntry::parent(
        LanguageService::tr("Edit"), {entry("Rotate Left", turn(-1), true, LanguageService::tr("⌘L")),
                                      entry("Rotate Right", turn(1), true, LanguageService::tr("⌘R")),
                                      entry("Flip Horizontally", flip(true)), entry("Flip Vertically", flip(false))});
    edit.enabled = imageReady && !busy;
    auto exportAs = [guard](ImageExportFormat format) {
        return [guard, format] {
            if (guard)
                guard->exportActive(format);
        };
    };
    ActionMenuEntry exportMenu = ActionMenuEntry::parent(
        LanguageService::tr("Export"), {entry("Save as PNG…", exportAs(ImageExportFormat::png)),
                                        entry("Save as JPG…", exportAs(ImageExportFormat::jpeg)),
                                        entry("Save as WebP…", exportAs(ImageExportFormat::webP)),
                                        entry("Save as Icon…", exportAs(ImageExportFormat::icns))});
    exportMenu.enabled = imageReady;
    const ActionMenuEntry tools = ActionMenuEntry::parent(
        LanguageService::tr("Tools"),
        {entry("Capture…",
               [guard] {
                   if (guard)
                       guard->beginCapture();
               },
               imageReady, LanguageService::tr("⌘⇧X")),
         ActionMenuEntry::separator(), entry("Recognize Text", run(&ImageInspectWindow::recognizeTextTapped), imageReady),
         entry("Compress…", run(&ImageInspectWindow::compressImageTapped), imageReady), ActionMenuEntry::separator(),
         entry("Copy as Base64", run(&ImageInspectWindow::copyActiveImageAsBase64), imageReady),
         entry("Base64 → Image…", run(&ImageInspectWindow::presentBase64ImageInput))});

    entries << entry("Copy Image", run(&ImageInspectWindow::copyActiveImage), imageReady, LanguageService::tr("⌘C")) << edit
            << exportMenu << tools << ActionMenuEntry::separator()
            << entry("Reveal in Finder", run(&ImageInspectWindow::revealInFinderTapped), local)
            << entry("Image information", run(&ImageInspectWindow::toggleInfo), isImage, LanguageService::tr("⌘I"));
    if (includeWindowSettings) {
        QString title = LanguageService::tr("Automatic hide");
        if (m_autoHideChromeEnabled)
            title += QStringLiteral(" ✓");
        entries << ActionMenuEntry::separator() << ActionMenuEntry::item(title, [guard] {
            if (guard)
                guard->setAutoHideChromeEnabled(!guard->autoHideChromeEnabled());
        });
    }
    return entries;
}

void ImageInspectWindow::showActionsPanel(ActionMenuPanel *panel)
{
    if (m_actionsPanel)
        m_actionsPanel->dismissChain();
    m_autoHide.cancel();
    showChrome(true);
    QPointer<ImageInspectWindow> guard(this);
    panel->onDismiss = [guard, panel] {
        panel->deleteLater();
        Dispatch::main([guard] {
            if (!guard || !guard->m_autoHideChromeEnabled || !guard->isVisible())
                return;
            guard->handleAutoHideMouse(guard->m_canvas->mapFromGlobal(QCursor::pos()));
        });
    };
    m_actionsPanel = panel;
}

void ImageInspectWindow::actionsTapped()
{
    m_autoHide.cancel();
    showChrome(true);
    const QPoint anchor = m_toolbarBar->mapToGlobal(QPoint(m_toolbarBar->width(), m_toolbarBar->height()));
    auto *panel = new ActionMenuPanel(buildActionEntries(true), ActionMenuPanel::Style::More);
    showActionsPanel(panel);
    activateWindow();
    panel->presentBelowToolbar(anchor);
}

void ImageInspectWindow::presentContextMenu(const QPoint &globalPosition, std::optional<int> slot)
{
    if (slot && m_session && m_session->isCompareWithPair())
        selectCompareSlot(*slot);
    auto *panel = new ActionMenuPanel(buildActionEntries(false), ActionMenuPanel::Style::Context);
    showActionsPanel(panel);
    activateWindow();
    panel->present(globalPosition);
}
