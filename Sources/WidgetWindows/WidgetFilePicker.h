#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// How the widget panels ask the user for files: a window-modal open dialog on the panel. The completion runs
// only when the user confirmed a choice, with the chosen files in the dialog's order; a cancelled dialog calls
// nothing. Tests replace the dialog with setPresenter().
namespace WidgetFilePicker {

enum class Kind { images, maskPNG, videos };

struct Request {
    Kind kind = Kind::images;
    bool multiple = false;
};

using Completion = std::function<void(const QList<QUrl> &files)>;
using Presenter = std::function<void(QWidget *panel, const Request &request, Completion completion)>;

void present(QWidget *panel, const Request &request, Completion completion);
// An empty presenter brings the dialog back.
void setPresenter(Presenter presenter);
// The dialog's name filter: the image extensions the program reads, PNG alone, or the video extensions.
QString nameFilter(Kind kind);

} // namespace WidgetFilePicker
