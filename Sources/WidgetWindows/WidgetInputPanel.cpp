#include "WidgetWindows/WidgetInputPanel.h"

#include "Core/LanguageService.h"
#include "Media/ImageDecoder.h"
#include "Platform/Dispatch.h"
#include "UI/DesignCanvas.h"
#include "UI/PanelButton.h"
#include "UI/PanelStyle.h"
#include "WidgetWindows/WidgetFilePicker.h"
#include "WidgetWindows/WidgetMaskEditorPanel.h"
#include "WidgetWindows/WidgetPanelParts.h"

#include <QCloseEvent>
#include <QFileInfo>

namespace {

constexpr qreal kHeight = 788;

// Decodes `url` off the main thread and hands the image to `apply` on the main thread while `context` lives.
// `whole` keeps the full pixels (the base image a mask is painted over); otherwise a preview-sized image.
void decodeAsync(const QUrl &url, bool whole, QObject *context, std::function<void(const QImage &)> apply)
{
    const QString path = url.toLocalFile();
    Dispatch::background([path, whole, context = QPointer<QObject>(context), apply = std::move(apply)] {
        std::optional<QImage> image = whole ? ImageDecoder::decodeWhole(ImageDecoder::Source::file(path))
                                            : ImageDecoder::thumbnail(path, 1024);
        if (!image)
            return;
        Dispatch::main(context, [apply, image = *image] { apply(image); });
    });
}

QString fileName(const QUrl &url)
{
    return QFileInfo(url.path()).fileName();
}

} // namespace

WidgetInputPanel::Layout WidgetInputPanel::layoutFor(const WidgetInputCapabilities &capabilities)
{
    if (capabilities.maxImages > 1)
        return Layout::multipleImages;
    return capabilities.acceptsMask ? Layout::imageMask : Layout::imageText;
}

QSizeF WidgetInputPanel::designSize(Layout layout)
{
    switch (layout) {
    case Layout::imageText:
        return {854, kHeight};
    case Layout::imageMask:
        return {1054, kHeight};
    case Layout::multipleImages:
        return {1066, kHeight};
    }
    return {854, kHeight};
}

bool WidgetInputPanel::canRun(const WidgetInputCapabilities &capabilities, qsizetype imageCount, bool hasMask)
{
    if (imageCount < capabilities.minImages || imageCount > capabilities.maxImages)
        return false;
    // Only the mask layout offers a way to choose a mask; asking for one elsewhere would keep Run off for good.
    return layoutFor(capabilities) != Layout::imageMask || hasMask;
}

WidgetTaskInput WidgetInputPanel::makeInput(const WidgetInputCapabilities &capabilities,
                                            const QList<QUrl> &mediaURLs, const QString &promptText,
                                            const std::optional<QUrl> &maskURL)
{
    WidgetTaskInput input;
    input.mediaURLs = mediaURLs;
    if (capabilities.acceptsPrompt)
        input.prompt = promptText.trimmed();
    input.maskURL = maskURL;
    input.usesMultipleImages = layoutFor(capabilities) == Layout::multipleImages;
    return input;
}

WidgetInputPanel::WidgetInputPanel(const QString &widgetName, const QUrl &sourceURL,
                                   const std::optional<QImage> &sourceImage,
                                   const WidgetInputCapabilities &capabilities, QWidget *parent)
    : WidgetPanelWindow(designSize(layoutFor(capabilities)), parent)
    , m_capabilities(capabilities)
    , m_layout(layoutFor(capabilities))
    , m_initialURL(sourceURL)
    , m_initialImage(sourceImage)
    , m_mediaURLs{sourceURL}
{
    buildUI(widgetName);
    fitDesignRoot();
}

WidgetInputPanel::~WidgetInputPanel() = default;

void WidgetInputPanel::buildUI(const QString &widgetName)
{
    DesignCanvas *root = designRoot();
    const qreal W = designSize(m_layout).width();

    addTitleBar(widgetName, 740, [this] { cancelTapped(); });

    m_body = new WidgetPanelBox(PanelStyle::inspectChrome(), 0, QColor(), root);
    placeFromBottom(m_body, QRectF(0, 0, W, 740));

    QString heading, subtitle;
    const QString multipleSubtitle =
        m_capabilities.minImages == 2 && m_capabilities.maxImages == 2
            ? LanguageService::tr("Use two images. The first image is the base.")
            : LanguageService::tr("Use up to four images. The first image is the base.");
    switch (m_layout) {
    case Layout::imageText:
        heading = LanguageService::tr("Image and prompt");
        subtitle = LanguageService::tr("The prompt tells the Widget what to make or change.");
        break;
    case Layout::imageMask:
        heading = m_capabilities.acceptsPrompt ? LanguageService::tr("Image, prompt and mask")
                                               : LanguageService::tr("Image and mask");
        subtitle = m_capabilities.acceptsPrompt
                       ? LanguageService::tr("Choose the image, describe the edit, then add a mask.")
                       : LanguageService::tr("Choose an image, then mark the area to change.");
        break;
    case Layout::multipleImages:
        heading = m_capabilities.acceptsPrompt ? LanguageService::tr("Images and prompt")
                                               : LanguageService::tr("Images");
        subtitle = multipleSubtitle;
        break;
    }
    m_heading = addLabel(m_body, heading, QRectF(32, 677, W - 64, 30), 24, QFont::DemiBold, PanelStyle::textPrimary());
    m_subtitle =
        addLabel(m_body, subtitle, QRectF(32, 660, W - 64, 16), 12, QFont::Normal, PanelStyle::textSecondary());
    auto *divider = new WidgetPanelBox(PanelStyle::inspectLine(), 0, QColor(), m_body);
    placeFromBottom(divider, QRectF(32, 645, W - 64, 1));

    m_imageSection = new QWidget(m_body);
    placeFromBottom(m_imageSection, QRectF(0, 0, W, 645));

    struct PromptPlace {
        qreal x, labelY, width, fieldY, height;
    };
    const PromptPlace place = m_layout == Layout::imageText   ? PromptPlace{32, 228, 790, 102, 117}
                              : m_layout == Layout::imageMask ? PromptPlace{526, 608, 496, 459, 145}
                                                              : PromptPlace{32, 252, 1002, 109, 134};
    addLabel(m_body, QStringLiteral("PROMPT"), QRectF(place.x, place.labelY, place.width, 15), 11, QFont::DemiBold,
             m_capabilities.acceptsPrompt ? PanelStyle::textSecondary() : PanelStyle::textTertiary());
    m_prompt = new WidgetPromptField(root, m_capabilities.acceptsPrompt, QSizeF(17, 13),
                                     QRectF(19, 18, place.width - 38, 18), m_body);
    placeFromBottom(m_prompt, QRectF(place.x, place.fieldY, place.width, place.height));
    if (m_layout == Layout::imageMask)
        configureMask(m_body);

    m_errorLabel = addLabel(m_body, QString(), QRectF(32, 75, W - 280, 16), 11, QFont::Normal, PanelStyle::failure());
    addToolButton(m_body, LanguageService::tr("Cancel"), QRectF(W - 390, 33, 140, 36), [this] { cancelTapped(); });
    m_runButton = addRunButton(m_body, LanguageService::tr("Run Widget"), QRectF(W - 238, 33, 206, 36),
                               [this] { runTapped(); });
    renderImages();
    updateRunState();
}

void WidgetInputPanel::configureMask(QWidget *body)
{
    addLabel(body, QStringLiteral("MASK"), QRectF(526, 407, 496, 15), 11, QFont::DemiBold,
             PanelStyle::textSecondary());
    auto *card = new WidgetPanelBox(PanelStyle::inspectCanvas(), 9, PanelStyle::inspectLine(), body);
    placeFromBottom(card, QRectF(526, 175, 496, 223));
    m_maskPreview = new WidgetImagePreview(PanelStyle::inspectToolbar(), 8, card);
    placeFromBottom(m_maskPreview, QRectF(17, 61, 169, 145));
    addLabel(card, LanguageService::tr("Select the area to change"), QRectF(204, 177, 274, 18), 13, QFont::Medium,
             PanelStyle::textPrimary());
    m_maskStatus = addLabel(card, LanguageService::tr("No mask selected"), QRectF(204, 150, 274, 16), 11,
                            QFont::Normal, PanelStyle::textSecondary());
    m_maskStatus->setElideMode(Qt::ElideMiddle);
    addToolButton(card, LanguageService::tr("Upload mask"), QRectF(17, 9, 220, 36), [this] { uploadMaskTapped(); });
    addToolButton(card, LanguageService::tr("Draw mask"), QRectF(254, 9, 225, 36), [this] { drawMaskTapped(); });
}

void WidgetInputPanel::addImagePreview(const QUrl &url, const QRectF &rect, QWidget *parent, bool isBase)
{
    auto *preview = new WidgetImagePreview(PanelStyle::inspectCanvas(), 8, parent);
    placeFromBottom(preview, rect);
    if (isBase)
        m_basePreview = preview;
    if (url == m_initialURL && m_initialImage) {
        preview->setImage(*m_initialImage);
        return;
    }
    // The base image of the mask layout keeps its full pixels: the painter's mask must have the source's size.
    decodeAsync(url, isBase && m_layout == Layout::imageMask, preview,
                [preview](const QImage &image) { preview->setImage(image); });
}

void WidgetInputPanel::renderImages()
{
    // The rebuild may run inside a click of one of the section's own buttons, so old views go later.
    const QList<QWidget *> old = m_imageSection->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : old) {
        child->hide();
        child->deleteLater();
    }
    m_basePreview = nullptr;
    m_addSlot = nullptr;
    m_removeButtons.clear();
    m_badges.clear();
    m_countLabel = nullptr;
    m_hintLabel = nullptr;
    QWidget *section = m_imageSection;
    const QUrl base = m_mediaURLs.value(0);

    if (m_layout != Layout::multipleImages) {
        const bool text = m_layout == Layout::imageText;
        addImagePreview(base, text ? QRectF(32, 288, 790, 339) : QRectF(32, 139, 470, 488), section, true);
        addLabel(section, fileName(base), text ? QRectF(32, 260, 790, 17) : QRectF(32, 110, 470, 17), 12,
                 QFont::Normal, PanelStyle::textSecondary());
        addToolButton(section, LanguageService::tr("Change image"), QRectF(32, 33, 150, 36),
                      [this] { changeImageTapped(); });
    } else {
        const qsizetype count = m_mediaURLs.size();
        const qint64 maxImages = m_capabilities.maxImages;
        addLabel(section, QStringLiteral("IMAGES"), QRectF(32, 609, 300, 15), 11, QFont::DemiBold,
                 PanelStyle::textSecondary());
        m_countLabel = addLabel(section, QString::number(count) + QStringLiteral(" / ") + QString::number(maxImages),
                                QRectF(956, 609, 76, 17), 13, QFont::DemiBold,
                                count == maxImages ? PanelStyle::accent() : PanelStyle::textPrimary());
        m_countLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        for (qsizetype i = 0; i < count; ++i) {
            auto *card = new WidgetPanelBox(PanelStyle::inspectCanvas(), 10, PanelStyle::inspectLine(), section);
            placeFromBottom(card, QRectF(32 + 254 * i, 298, 238, 296));
            addImagePreview(m_mediaURLs[i], QRectF(8, 64, 222, 224), card, i == 0);
            if (i == 0) {
                WidgetPanelLabel *badge = addLabel(card, QStringLiteral("BASE"), QRectF(18, 258, 56, 18), 10,
                                                   QFont::DemiBold, PanelStyle::accent());
                badge->setAlignment(Qt::AlignCenter);
                badge->setBackground(PanelStyle::inspectChrome(), 6);
                m_badges.append(badge);
            }
            PanelButton *remove = addToolButton(card, QStringLiteral("×"), QRectF(194, 252, 28, 36),
                                                [this, i] { removeImageTapped(int(i)); });
            remove->setEnabled(count >= 2);
            remove->refresh();
            m_removeButtons.append(remove);
            addLabel(card, fileName(m_mediaURLs[i]), QRectF(12, 32, 214, 17), 12, QFont::Medium,
                     PanelStyle::textPrimary())
                ->setElideMode(Qt::ElideMiddle);
            addLabel(card, QStringLiteral("IMAGE ") + QString::number(i + 1), QRectF(12, 11, 214, 14), 10,
                     QFont::Normal, PanelStyle::textTertiary());
        }
        if (count < maxImages)
            m_addSlot = addToolButton(section, LanguageService::tr("＋  Add image"),
                                      QRectF(32 + 254 * count, 298, 238, 296), [this] { addImagesTapped(); });
        QString hint;
        if (maxImages == 2)
            hint = LanguageService::tr("This Widget requires exactly two images.");
        else if (count == 4)
            hint = LanguageService::tr("4 images maximum · remove one to add another");
        else
            hint = LanguageService::tr("Images are sent from left to right · up to 4");
        m_hintLabel = addLabel(section, hint, QRectF(32, 278, 900, 15), 11, QFont::Normal, PanelStyle::textSecondary());
    }
    // Views made after the panel was shown need showing by hand.
    for (QWidget *child : m_imageSection->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!old.contains(child))
            child->show();
}

void WidgetInputPanel::updateRunState()
{
    m_runButton->setEnabled(canRun(m_capabilities, m_mediaURLs.size(), m_maskURL.has_value()));
    m_runButton->refresh();
}

void WidgetInputPanel::setError(const QString &text)
{
    m_errorLabel->setText(text);
}

QString WidgetInputPanel::errorText() const
{
    return m_errorLabel->text();
}

QString WidgetInputPanel::countText() const
{
    return m_countLabel ? m_countLabel->text() : QString();
}

QString WidgetInputPanel::maskStatusText() const
{
    return m_maskStatus ? m_maskStatus->text() : QString();
}

QString WidgetInputPanel::headingText() const
{
    return m_heading->text();
}

QString WidgetInputPanel::subtitleText() const
{
    return m_subtitle->text();
}

QString WidgetInputPanel::hintText() const
{
    return m_hintLabel ? m_hintLabel->text() : QString();
}

QImage WidgetInputPanel::baseImage() const
{
    return m_basePreview ? m_basePreview->image() : QImage();
}

QImage WidgetInputPanel::maskPreviewImage() const
{
    return m_maskPreview ? m_maskPreview->image() : QImage();
}

void WidgetInputPanel::changeImageTapped()
{
    WidgetFilePicker::present(this, {WidgetFilePicker::Kind::images, false},
                              [self = QPointer<WidgetInputPanel>(this)](const QList<QUrl> &files) {
                                  if (!self || files.isEmpty())
                                      return;
                                  self->m_mediaURLs = {files.first()};
                                  self->setMask(std::nullopt);
                                  self->renderImages();
                                  self->updateRunState();
                              });
}

void WidgetInputPanel::addImagesTapped()
{
    WidgetFilePicker::present(this, {WidgetFilePicker::Kind::images, true},
                              [self = QPointer<WidgetInputPanel>(this)](const QList<QUrl> &files) {
                                  if (!self)
                                      return;
                                  QList<QUrl> fresh;
                                  for (const QUrl &file : files)
                                      if (!self->m_mediaURLs.contains(file) && !fresh.contains(file))
                                          fresh.append(file);
                                  const qsizetype room =
                                      std::max<qsizetype>(self->m_capabilities.maxImages - self->m_mediaURLs.size(), 0);
                                  if (fresh.size() > room)
                                      self->setError(self->m_capabilities.maxImages == 2
                                                         ? LanguageService::tr("This Widget accepts at most two images.")
                                                         : LanguageService::tr("A Widget accepts at most four images."));
                                  else
                                      self->setError(QString());
                                  self->m_mediaURLs.append(fresh.mid(0, room));
                                  self->renderImages();
                                  self->updateRunState();
                              });
}

void WidgetInputPanel::removeImageTapped(int index)
{
    if (m_mediaURLs.size() < 2 || index < 0 || index >= m_mediaURLs.size())
        return;
    m_mediaURLs.removeAt(index);
    setMask(std::nullopt);
    renderImages();
    updateRunState();
}

void WidgetInputPanel::uploadMaskTapped()
{
    WidgetFilePicker::present(this, {WidgetFilePicker::Kind::maskPNG, false},
                              [self = QPointer<WidgetInputPanel>(this)](const QList<QUrl> &files) {
                                  if (self && !files.isEmpty())
                                      self->setMask(files.first());
                              });
}

void WidgetInputPanel::drawMaskTapped()
{
    // A painter still open is brought forward: a second one would be forgotten and outlive this panel's close.
    if (m_maskEditor && m_maskEditor->isVisible()) {
        m_maskEditor->raise();
        m_maskEditor->activateWindow();
        return;
    }
    const QImage source = baseImage();
    if (source.isNull()) {
        setError(LanguageService::tr("The source image is still loading."));
        return;
    }
    if (m_maskEditor)
        m_maskEditor->deleteLater();
    m_maskEditor = new WidgetMaskEditorPanel(source, this);
    m_maskEditor->onUse = [self = QPointer<WidgetInputPanel>(this)](const QUrl &url) {
        if (self)
            self->setMask(url);
    };
    m_maskEditor->present(this);
}

void WidgetInputPanel::setMask(const std::optional<QUrl> &url)
{
    if (m_layout != Layout::imageMask)
        return;
    m_maskURL = url;
    m_maskStatus->setText(url ? fileName(*url) : LanguageService::tr("No mask selected"));
    m_maskPreview->setImage(QImage());
    if (url)
        loadMaskPreview(*url);
    updateRunState();
}

void WidgetInputPanel::loadMaskPreview(const QUrl &url)
{
    decodeAsync(url, false, this, [this, url](const QImage &image) {
        // A late result for a mask that has been replaced since is dropped.
        if (m_maskURL == url)
            m_maskPreview->setImage(image);
    });
}

void WidgetInputPanel::runTapped()
{
    if (!m_runButton->isEnabled())
        return;
    const WidgetTaskInput input = makeInput(m_capabilities, m_mediaURLs, m_prompt->text(), m_maskURL);
    const auto submit = onSubmit;
    close();
    if (submit)
        submit(input);
}

void WidgetInputPanel::cancelTapped()
{
    close();
}

void WidgetInputPanel::closeEvent(QCloseEvent *event)
{
    if (m_maskEditor) {
        m_maskEditor->detach();
        m_maskEditor->hide();
        m_maskEditor->deleteLater();
        m_maskEditor = nullptr;
    }
    finishClose(event, onDismiss, [this] { onSubmit = nullptr; });
}
