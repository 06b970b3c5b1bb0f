#include "WidgetWindows/WidgetFilePicker.h"

#include "Core/LanguageService.h"
#include "Detection/ImageFormatSupport.h"
#include "Detection/PathDetector.h"

#include <QFileDialog>
#include <QPointer>

#include <algorithm>

namespace WidgetFilePicker {
namespace {

Presenter &presenterSlot()
{
    static Presenter presenter;
    return presenter;
}

QString patterns(QSet<QString> extensions)
{
    QStringList words(extensions.begin(), extensions.end());
    std::sort(words.begin(), words.end());
    QStringList result;
    for (const QString &word : std::as_const(words)) {
        result.append(QStringLiteral("*.") + word.toLower());
        result.append(QStringLiteral("*.") + word.toUpper());
    }
    return result.join(QLatin1Char(' '));
}

void presentDialog(QWidget *panel, const Request &request, Completion completion)
{
    auto *dialog = new QFileDialog(panel);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setNameFilter(nameFilter(request.kind));
    QObject::connect(dialog, &QFileDialog::accepted, dialog, [dialog, completion] {
        const QList<QUrl> files = dialog->selectedUrls();
        if (!files.isEmpty() && completion)
            completion(files);
    });
    dialog->open();
}

} // namespace

void present(QWidget *panel, const Request &request, Completion completion)
{
    if (presenterSlot())
        presenterSlot()(panel, request, std::move(completion));
    else
        presentDialog(panel, request, std::move(completion));
}

void setPresenter(Presenter presenter)
{
    presenterSlot() = std::move(presenter);
}

QString nameFilter(Kind kind)
{
    switch (kind) {
    case Kind::images:
        return LanguageService::tr("Images") + QStringLiteral(" (") + patterns(ImageFormatSupport::extensions()) +
               QLatin1Char(')');
    case Kind::maskPNG:
        return QStringLiteral("PNG (*.png *.PNG)");
    case Kind::videos:
        return LanguageService::tr("Videos") + QStringLiteral(" (") + patterns(PathDetector().videoExtensions()) +
               QLatin1Char(')');
    }
    return {};
}

} // namespace WidgetFilePicker
