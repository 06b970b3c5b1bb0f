#include "WidgetWindows/WidgetMaskEditorPanel.h"

#include "Core/LanguageService.h"
#include "Platform/Dispatch.h"
#include "UI/DesignCanvas.h"
#include "UI/PanelButton.h"
#include "UI/PanelStyle.h"
#include "WidgetWindows/WidgetMaskCanvas.h"
#include "WidgetWindows/WidgetMaskFile.h"
#include "WidgetWindows/WidgetPanelParts.h"

#include <QCloseEvent>
#include <QSlider>

QString localizedDescription(WidgetMaskError)
{
    return LanguageService::tr("Could not export the mask PNG.");
}

WidgetMaskEditorPanel::WidgetMaskEditorPanel(const QImage &sourceImage, QWidget *parent)
    : WidgetPanelWindow(kDesignSize, parent)
    , m_canvas(new WidgetMaskCanvas(sourceImage))
{
    setWindowTitle(LanguageService::tr("Draw mask"));
    buildUI();
    fitDesignRoot();
}

WidgetMaskEditorPanel::~WidgetMaskEditorPanel() = default;

void WidgetMaskEditorPanel::buildUI()
{
    DesignCanvas *root = designRoot();
    addWindowDots(root, QPointF(18, 729), [this] { cancelTapped(); });
    addLabel(root, LanguageService::tr("Draw mask"), QRectF(120, 705, 600, 32), 24, QFont::DemiBold,
             PanelStyle::textPrimary());
    addLabel(root, LanguageService::tr("Paint the area the Widget should change."), QRectF(32, 682, 800, 16), 12,
             QFont::Normal, PanelStyle::textSecondary());

    m_canvas->setParent(root);
    placeFromBottom(m_canvas, QRectF(32, 113, 811, 537));

    auto *side = new WidgetPanelBox(PanelStyle::inspectCanvas(), 9, PanelStyle::inspectLine(), root);
    placeFromBottom(side, QRectF(877, 113, 301, 537));
    addLabel(side, QStringLiteral("TOOLS"), QRectF(20, 498, 261, 15), 11, QFont::DemiBold,
             PanelStyle::textTertiary());
    addToolButton(side, LanguageService::tr("Brush"), QRectF(20, 441, 124, 36), [this] { brushTapped(); });
    addToolButton(side, LanguageService::tr("Erase"), QRectF(157, 441, 124, 36), [this] { eraseTapped(); });
    addLabel(side, QStringLiteral("BRUSH SIZE"), QRectF(20, 395, 261, 15), 11, QFont::DemiBold,
             PanelStyle::textTertiary());
    m_slider = new QSlider(Qt::Horizontal, side);
    m_slider->setRange(8, 128);
    m_slider->setValue(32);
    placeFromBottom(m_slider, QRectF(20, 357, 261, 24));
    connect(m_slider, &QSlider::valueChanged, this, &WidgetMaskEditorPanel::sizeChanged);
    m_sizeLabel = addLabel(side, QStringLiteral("32 px"), QRectF(20, 333, 261, 15), 11, QFont::Normal,
                           PanelStyle::textSecondary());
    addToolButton(side, LanguageService::tr("Undo"), QRectF(20, 269, 124, 36), [this] { undoTapped(); });
    addToolButton(side, LanguageService::tr("Clear mask"), QRectF(157, 269, 124, 36), [this] { clearTapped(); });
    addLabel(side, LanguageService::tr("Orange shows the selected area."), QRectF(20, 220, 261, 30), 12,
             QFont::Normal, PanelStyle::textSecondary());

    m_errorLabel = addLabel(root, QString(), QRectF(32, 75, 700, 16), 11, QFont::Normal, PanelStyle::failure());
    addToolButton(root, LanguageService::tr("Cancel"), QRectF(902, 32, 124, 36), [this] { cancelTapped(); });
    m_useButton = addRunButton(root, LanguageService::tr("Use mask"), QRectF(1038, 32, 140, 36), [this] { useTapped(); });
}

QString WidgetMaskEditorPanel::sizeText() const
{
    return m_sizeLabel->text();
}

QString WidgetMaskEditorPanel::errorText() const
{
    return m_errorLabel->text();
}

void WidgetMaskEditorPanel::brushTapped()
{
    m_canvas->setErases(false);
}

void WidgetMaskEditorPanel::eraseTapped()
{
    m_canvas->setErases(true);
}

void WidgetMaskEditorPanel::undoTapped()
{
    m_canvas->undo();
}

void WidgetMaskEditorPanel::clearTapped()
{
    m_canvas->clear();
}

void WidgetMaskEditorPanel::sizeChanged(int value)
{
    m_canvas->setBrushSize(value);
    m_sizeLabel->setText(QString::number(value) + QStringLiteral(" px"));
}

void WidgetMaskEditorPanel::showError(const QString &text)
{
    m_errorLabel->setText(text);
}

void WidgetMaskEditorPanel::useTapped()
{
    if (!m_canvas->hasPaintingStroke()) {
        showError(LanguageService::tr("Draw a mask before using it."));
        return;
    }
    std::optional<WidgetMaskCanvas::Exporter> exporter = m_canvas->maskExporter();
    if (!exporter) {
        showError(localizedDescription(WidgetMaskError::exportFailed));
        return;
    }
    m_useButton->setEnabled(false);
    m_useButton->refresh();
    // The job owns its copy of the strokes and the size: painting, undo or clear meanwhile do not change the file.
    Dispatch::background([this, job = *exporter, context = QPointer<QObject>(this)] {
        std::optional<QByteArray> png = job();
        WidgetMaskFile::WriteResult result;
        if (png)
            result = WidgetMaskFile::write(*png);
        else
            result.error = localizedDescription(WidgetMaskError::exportFailed);
        Dispatch::main(context, [this, result] {
            if (result.url) {
                if (onUse)
                    onUse(*result.url);
                detach();
                hide();
            } else {
                showError(result.error);
                m_useButton->setEnabled(true);
                m_useButton->refresh();
            }
        });
    });
}

void WidgetMaskEditorPanel::cancelTapped()
{
    detach();
    hide();
}

void WidgetMaskEditorPanel::closeEvent(QCloseEvent *event)
{
    detach();
    QWidget::closeEvent(event);
}
