#include "Windows/WindowAlerts.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QPointer>

namespace WindowAlerts {

namespace {

SheetPresenter &sheetPresenter()
{
    static SheetPresenter presenter;
    return presenter;
}

ModalPresenter &modalPresenter()
{
    static ModalPresenter presenter;
    return presenter;
}

QMessageBox *makeBox(QWidget *window, const Alert &alert, QList<QAbstractButton *> &buttons)
{
    auto *box = new QMessageBox(alert.icon, QString(), alert.text, QMessageBox::NoButton, window);
    box->setInformativeText(alert.informativeText);
    for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
        QAbstractButton *button =
            box->addButton(alert.buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        buttons.append(button);
    }
    if (!buttons.isEmpty())
        box->setDefaultButton(qobject_cast<QPushButton *>(buttons.first()));
    return box;
}

} // namespace

void showSheet(QWidget *window, const Alert &alert, std::function<void(int)> answer)
{
    if (sheetPresenter()) {
        sheetPresenter()(window, alert, std::move(answer));
        return;
    }
    QList<QAbstractButton *> buttons;
    QMessageBox *box = makeBox(window, alert, buttons);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QObject::connect(box, &QMessageBox::buttonClicked, box, [buttons, answer](QAbstractButton *clicked) {
        if (answer)
            answer(int(buttons.indexOf(clicked)));
    });
    box->open();
}

int runModal(QWidget *window, const Alert &alert)
{
    if (modalPresenter())
        return modalPresenter()(window, alert);
    QList<QAbstractButton *> buttons;
    QPointer<QMessageBox> box = makeBox(window, alert, buttons);
    box->exec();
    const int index = box ? int(buttons.indexOf(box->clickedButton())) : -1;
    delete box;
    return index;
}

void setSheetPresenter(SheetPresenter presenter)
{
    sheetPresenter() = std::move(presenter);
}

void setModalPresenter(ModalPresenter presenter)
{
    modalPresenter() = std::move(presenter);
}

} // namespace WindowAlerts
