#pragma once

#include <QWidget>

#include <functional>

class PanelButton;
class QLabel;

// Shows that a compression is still working, how far it is, and lets the user stop it: a small dark card centred
// over the inspector's content. The inspector shows it for compressions that last longer than a second and
// removes it when the work ends or is cancelled.
class CompressionProgressView : public QWidget {
    Q_OBJECT
public:
    // `cancel` runs when the user presses "Cancel"; the view then closes itself.
    CompressionProgressView(QWidget *parent, std::function<void()> cancel);

    // 0 to 1.
    void setFraction(double fraction);
    double fraction() const { return m_fraction; }

    static constexpr int cardWidth = 300;
    static constexpr int cardHeight = 108;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    std::function<void()> m_cancel;
    QLabel *m_title = nullptr;
    PanelButton *m_cancelButton = nullptr;
    double m_fraction = 0;
};
