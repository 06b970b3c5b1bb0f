#include "Preview/GitDiffWindow.h"

#include "UI/PanelStyle.h"
#include "UI/StyledLabel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

const QColor deletedTint(255, 59, 48);
const QColor insertedTint(52, 199, 89);

void setBackground(QWidget *widget, const QColor &color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

QLabel *makeLabel(const QFont &font, const QColor &color, QWidget *parent)
{
    QLabel *label = StyledLabel::make(parent, font, color);
    label->setMinimumWidth(1);
    return label;
}

// A label that cuts its one line in the middle to fit.
void setElided(QLabel *label, const QString &text, int width)
{
    label->setToolTip(text);
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, width));
}

} // namespace

GitDiffWindow::GitDiffWindow(const GitDiffService::Snapshot &snapshot, const QList<DiffRow> &rows)
    : QWidget(nullptr, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Git Diff - ") + snapshot.fileURL.fileName());
    setBackground(this, PanelStyle::canvas());

    QList<DiffCell> leftCells;
    QList<DiffCell> rightCells;
    leftCells.reserve(rows.size());
    rightCells.reserve(rows.size());
    for (const DiffRow &row : rows) {
        leftCells.append(row.left);
        rightCells.append(row.right);
    }
    m_left = makeCodeColumn(leftCells, this);
    m_right = makeCodeColumn(rightCells, this);

    auto *header = new QWidget(this);
    setBackground(header, PanelStyle::surface());
    header->setFixedHeight(56);
    m_pathLabel = makeLabel(PanelStyle::systemFont(12, QFont::Medium), PanelStyle::textPrimary(), header);
    m_pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_summaryLabel = makeLabel(PanelStyle::systemFont(11, QFont::Normal), PanelStyle::textSecondary(), header);
    m_pathLabel->setGeometry(14, 9, initialSize.width() - 28, 18);
    m_summaryLabel->setGeometry(14, 29, initialSize.width() - 28, 16);
    const QString path = snapshot.fileURL.isLocalFile() ? snapshot.fileURL.toLocalFile() : snapshot.fileURL.toString();
    const QString summary = snapshot.summary + QStringLiteral("  \u2022  ") + snapshot.relativePath;
    m_pathLabel->setProperty("fullText", path);
    m_summaryLabel->setProperty("fullText", summary);
    setElided(m_pathLabel, path, m_pathLabel->width());
    setElided(m_summaryLabel, summary, m_summaryLabel->width());

    auto *columns = new QHBoxLayout;
    columns->setContentsMargins(0, 0, 0, 0);
    // The canvas between the columns shows as a one-point rule.
    columns->setSpacing(1);
    columns->addWidget(makeColumn(snapshot.beforeTitle, m_left), 1);
    columns->addWidget(makeColumn(snapshot.afterTitle, m_right), 1);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(header);
    root->addLayout(columns, 1);

    resize(initialSize);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), initialSize);
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    connect(m_left->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { syncScroll(m_left, m_right); });
    connect(m_right->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { syncScroll(m_right, m_left); });
}

QList<DiffRow> GitDiffWindow::rowsFor(const GitDiffService::Snapshot &snapshot)
{
    return LineDiff::diffRows(LineDiff::splitLines(snapshot.beforeText), LineDiff::splitLines(snapshot.afterText));
}

QWidget *GitDiffWindow::makeColumn(const QString &title, QPlainTextEdit *text)
{
    auto *column = new QWidget(this);
    auto *label = new QLabel(title, column);
    label->setFont(PanelStyle::systemFont(12, QFont::DemiBold));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedHeight(32);
    setBackground(label, PanelStyle::surface());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, PanelStyle::textPrimary());
    label->setPalette(palette);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(label);
    layout->addWidget(text, 1);
    text->setParent(column);
    return column;
}

QPlainTextEdit *GitDiffWindow::makeCodeColumn(const QList<DiffCell> &cells, QWidget *parent)
{
    auto *view = new QPlainTextEdit(parent);
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFrameShape(QFrame::NoFrame);
    view->setUndoRedoEnabled(false);
    // Read-only columns: no caret, but text can still be selected and copied.
    view->setCursorWidth(0);
    const QFont font = PanelStyle::monospacedFont(12);
    view->setFont(font);
    view->document()->setDefaultFont(font);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, PanelStyle::canvas());
    palette.setColor(QPalette::Text, PanelStyle::textPrimary());
    view->setPalette(palette);

    QTextCharFormat plain;
    plain.setFont(font);
    plain.setForeground(PanelStyle::textPrimary());
    QTextCharFormat number = plain;
    number.setForeground(PanelStyle::textSecondary());
    QTextCharFormat hidden = plain;
    hidden.setForeground(Qt::transparent);

    QTextCursor cursor(view->document());
    cursor.beginEditBlock();
    bool first = true;
    for (const DiffCell &cell : cells) {
        QTextBlockFormat block;
        block.setLineHeight(1, QTextBlockFormat::LineDistanceHeight);
        if (cell.kind == DiffKind::deleted)
            block.setBackground(PanelStyle::withAlpha(deletedTint, 0.18));
        else if (cell.kind == DiffKind::inserted)
            block.setBackground(PanelStyle::withAlpha(insertedTint, 0.2));
        if (first)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block);
        first = false;
        QString line = LineDiff::cellLine(cell);
        line.chop(1);
        if (cell.kind == DiffKind::placeholder) {
            cursor.insertText(line, hidden);
            continue;
        }
        cursor.insertText(line.left(5), number);
        cursor.insertText(line.mid(5, 1), plain);
        if (cell.kind == DiffKind::deleted || cell.kind == DiffKind::inserted) {
            QTextCharFormat marker = plain;
            marker.setForeground(cell.kind == DiffKind::deleted ? deletedTint : insertedTint);
            cursor.insertText(line.mid(6, 1), marker);
        } else {
            cursor.insertText(line.mid(6, 1), plain);
        }
        cursor.insertText(line.mid(7), plain);
    }
    cursor.endEditBlock();
    view->moveCursor(QTextCursor::Start);
    return view;
}

void GitDiffWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int labelWidth = qMax(1, width() - 28);
    for (QLabel *label : {m_pathLabel, m_summaryLabel}) {
        label->resize(labelWidth, label->height());
        setElided(label, label->property("fullText").toString(), labelWidth);
    }
}

void GitDiffWindow::syncScroll(QPlainTextEdit *from, QPlainTextEdit *to)
{
    if (m_isSyncingScroll)
        return;
    m_isSyncingScroll = true;
    // Only the vertical offset follows; each column keeps its own horizontal one.
    to->verticalScrollBar()->setValue(from->verticalScrollBar()->value());
    m_isSyncingScroll = false;
}
