#pragma once

#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

class QLabel;

// The header line above a code view, as the code page has it: the document's language upper-cased at the left
// ("TEXT" without one) and its count of user-perceived characters followed by " chars" at the right, in a rounded
// strip. The inspector names the language by the file's extension, the quick-preview pane by its identifier. A long
// text's count is made off the main thread and shows once it is known; a newer text drops it. Main thread.
class CodeHeaderLine : public QWidget {
    Q_OBJECT
public:
    explicit CodeHeaderLine(QWidget *parent = nullptr);
    ~CodeHeaderLine() override;

    // Shows the header of `text` (as the view shows it) in `language`.
    void showHeader(const std::optional<QString> &language, const QString &text);
    QString label() const;
    // The count's text ("1234 chars"), empty until it is known.
    QString count() const;

    // The strip's height, and where it and the code view below it stand in a document area.
    static constexpr int stripHeight = 24;
    static QRect stripIn(const QRect &area);
    static QRect codeBelow(const QRect &area);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label = nullptr;
    QLabel *m_count = nullptr;
    std::shared_ptr<std::atomic<int>> m_generation = std::make_shared<std::atomic<int>>(0);
};
