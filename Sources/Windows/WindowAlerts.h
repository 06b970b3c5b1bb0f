#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// How the windows of this library ask the user: a question shown as a sheet on a window (the answer comes later),
// or a modal alert (the call returns after it). Both go through replaceable presenters, so tests answer them.
namespace WindowAlerts {

struct Alert {
    QMessageBox::Icon icon = QMessageBox::Information;
    QString text;
    QString informativeText;
    QStringList buttons; // the first is the default
};

// The answer is the index of the chosen button (-1: dismissed).
using SheetPresenter = std::function<void(QWidget *window, const Alert &alert, std::function<void(int)> answer)>;
using ModalPresenter = std::function<int(QWidget *window, const Alert &alert)>;

// QMessageBox::open() on the window.
void showSheet(QWidget *window, const Alert &alert, std::function<void(int)> answer);
// QMessageBox::exec().
int runModal(QWidget *window, const Alert &alert);

// Empty presenters restore the real alerts.
void setSheetPresenter(SheetPresenter presenter);
void setModalPresenter(ModalPresenter presenter);

} // namespace WindowAlerts
