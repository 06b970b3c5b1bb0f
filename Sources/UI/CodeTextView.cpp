#include "UI/CodeTextView.h"

#include "Core/LanguageService.h"
#include "UI/CodeHighlighter.h"
#include "UI/PanelStyle.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int findBarHeight = 34;
// How long the rest of a text shown in two waits for its first screen to be painted, and how much of it comes at
// each turn after that (about, ended at a line break): a few tens of milliseconds' work on a busy machine.
constexpr int restWaitMs = 100;
constexpr qsizetype restSliceChars = 256 * 1024;

// A text the highlighter can colour is never shown from its pieces for the length of a line.
static_assert(TextPieces::editableLineChars >= CodeHighlighter::colouredTextLimit);

class FindBar : public QWidget {
public:
    explicit FindBar(QWidget *parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgb(30, 31, 35));
        p.fillRect(QRect(0, height() - 1, width(), 1), PanelStyle::hairline());
    }
};

} // namespace

CodeTextView::CodeTextView(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_highlighter(new CodeHighlighter(document()))
{
    m_ownDocument = document();
    // The rest of a text shown in two comes once its first screen is painted, or after a moment when nothing is.
    m_restTimer = new QTimer(this);
    m_restTimer->setSingleShot(true);
    connect(m_restTimer, &QTimer::timeout, this, [this] {
        appendRest(restSliceChars);
        // The next slice at the next turn, after whatever came meanwhile.
        m_restTimer->setInterval(isRestToCome() ? 0 : restWaitMs);
        if (isRestToCome())
            m_restTimer->start();
    });
    m_restTimer->setInterval(restWaitMs);
    setUndoRedoEnabled(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setFrameShape(QFrame::NoFrame);
    setCodeFont(PanelStyle::monospacedFont(13));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, CodeHighlighter::backgroundColor());
    // The caret is drawn in the text colour; the characters themselves take the theme's colours from the
    // highlighter, so the caret can be white.
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(0x37, 0x3b, 0x41));
    palette.setColor(QPalette::HighlightedText, CodeHighlighter::textColor());
    setPalette(palette);
    setBackgroundVisible(false);

    m_findBar = new FindBar(this);
    auto *layout = new QHBoxLayout(m_findBar);
    layout->setContentsMargins(10, 5, 10, 6);
    layout->setSpacing(6);
    m_findField = new QLineEdit(m_findBar);
    m_findField->setPlaceholderText(LanguageService::tr("Find"));
    m_findField->setClearButtonEnabled(true);
    m_findField->setFont(PanelStyle::inspectFont(12, QFont::Normal));
    m_matchLabel = new QLabel(m_findBar);
    m_matchLabel->setFont(PanelStyle::inspectFont(11, QFont::Normal));
    m_matchLabel->setStyleSheet(QStringLiteral("color: %1").arg(PanelStyle::textSecondary().name()));
    auto makeButton = [this](const QString &text, const QString &tip, std::function<void()> action) {
        auto *button = new QToolButton(m_findBar);
        button->setText(text);
        button->setToolTip(tip);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, action);
        return button;
    };
    layout->addWidget(m_findField, 1);
    layout->addWidget(m_matchLabel);
    layout->addWidget(makeButton(QStringLiteral("‹"), LanguageService::tr("Previous"), [this] { findPrevious(); }));
    layout->addWidget(makeButton(QStringLiteral("›"), LanguageService::tr("Next"), [this] { findNext(); }));
    layout->addWidget(makeButton(LanguageService::tr("Done"), {}, [this] { hideFindBar(); }));
    connect(m_findField, &QLineEdit::textChanged, this, &CodeTextView::queryChanged);
    connect(m_findField, &QLineEdit::returnPressed, this, [this] {
        if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)
            findPrevious();
        else
            findNext();
    });
    m_findField->installEventFilter(this);
    m_findBar->hide();
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (isFindBarVisible())
            markMatches();
    });
}

void CodeTextView::setCodeFont(const QFont &font)
{
    // A zoom lays the whole text out again and colours it again in its language: both wait for the whole. The
    // same font again (an owner setting it before each text) changes nothing.
    if (font != this->font())
        finishShowing();
    setFont(font);
    m_highlighter->setCodeFont(font);
    setTabStopDistance(QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) * 4);
}

CodeTextView::~CodeTextView()
{
    // The pieces' document goes before the view's parts that know it.
    showOwnDocument();
}

std::shared_ptr<CodeTextView::Pieces> CodeTextView::makePieces(const QString &text)
{
    if (TextPieces::fitsEditing(text))
        return nullptr;
    auto pieces = std::make_shared<Pieces>();
    pieces->cuts = TextPieces::of(text);
    const QString shown = pieces->cuts.takeShown();
    pieces->document = std::make_unique<QTextDocument>();
    QTextDocument *document = pieces->document.get();
    document->setUndoRedoEnabled(false);
    // The plain layout before the text: a document without a layout of its own would be given one that lays the
    // whole text out for its first cursor.
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    QTextCharFormat format;
    format.setForeground(CodeHighlighter::textColor());
    QTextCursor(document).insertText(shown, format);
    document->setModified(false);
    if (QCoreApplication *application = QCoreApplication::instance())
        document->moveToThread(application->thread());
    return pieces;
}

void CodeTextView::showOwnDocument()
{
    if (!m_pieces)
        return;
    QTextDocument *pieces = document();
    m_ownDocument->setDefaultFont(pieces->defaultFont());
    m_ownDocument->setDefaultTextOption(pieces->defaultTextOption());
    setDocument(m_ownDocument);
    m_pieces.reset();
}

void CodeTextView::showText(const QString &text, std::shared_ptr<Pieces> pieces)
{
    // A rest still to come belongs to the text before.
    m_rest.clear();
    m_restAt = 0;
    m_waitingLanguage.reset();
    m_restTimer->stop();
    if (!pieces)
        pieces = makePieces(text);
    if (pieces && pieces->document) {
        // The view's own document gives its text up and stays the highlighter's; the pieces' document takes the
        // view's look and shows.
        const bool detached = QObject::disconnect(m_ownDocument, SIGNAL(contentsChange(int, int, int)),
                                                  m_highlighter, SLOT(_q_reformatBlocks(int, int, int)));
        m_ownDocument->clear();
        if (detached)
            QObject::connect(m_ownDocument, SIGNAL(contentsChange(int, int, int)), m_highlighter,
                             SLOT(_q_reformatBlocks(int, int, int)));
        m_highlighter->setLanguage(std::nullopt);
        QTextDocument *shown = pieces->document.get();
        shown->setDocumentMargin(m_ownDocument->documentMargin());
        shown->setDefaultFont(document()->defaultFont());
        shown->setDefaultTextOption(document()->defaultTextOption());
        // Kept from the control's end: a document parented to it goes with the next one set.
        m_ownDocument->setParent(this);
        // Pieces shown before go once the new ones show.
        const std::shared_ptr<Pieces> before = std::exchange(m_pieces, pieces);
        setDocument(shown);
        setReadOnly(true);
        document()->setModified(false);
        return;
    }
    showOwnDocument();
    // The theme's text colour is the text's own format, given with the text in one pass: no line waits for the
    // highlighter to be shown in it.
    if (QTextCursor cursor = textCursor(); cursor.hasSelection()) {
        cursor.clearSelection();
        setTextCursor(cursor);
    }
    QTextCharFormat format;
    format.setForeground(CodeHighlighter::textColor());
    setCurrentCharFormat(format);
    // A text just set has no colours yet: the highlighter's pass over every block (a layout made for each, a
    // large part of the time and memory a long text takes) is left out, and its own connection for edits comes
    // back after the text. The language set next colours the text; edits are formatted as they come.
    // A long text: its first screen now, the rest once that is painted.
    qsizetype cut = text.size();
    if (text.size() > 4 * firstScreenChars) {
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), firstScreenChars);
        if (lineEnd >= 0 && lineEnd < 2 * firstScreenChars)
            cut = lineEnd + 1;
    }
    const bool detached = QObject::disconnect(document(), SIGNAL(contentsChange(int, int, int)), m_highlighter,
                                              SLOT(_q_reformatBlocks(int, int, int)));
    setPlainText(cut < text.size() ? text.first(cut) : text);
    if (detached)
        QObject::connect(document(), SIGNAL(contentsChange(int, int, int)), m_highlighter,
                         SLOT(_q_reformatBlocks(int, int, int)));
    document()->setModified(false);
    if (cut < text.size()) {
        m_rest = text.sliced(cut);
        m_restTimer->start();
    }
}

void CodeTextView::finishShowing() const
{
    appendRest(-1);
}

void CodeTextView::appendRest(qsizetype most) const
{
    if (!isRestToCome())
        return;
    qsizetype end = m_rest.size();
    if (most >= 0 && m_restAt + most < end) {
        const qsizetype lineEnd = m_rest.indexOf(QLatin1Char('\n'), m_restAt + most);
        if (lineEnd >= 0)
            end = lineEnd + 1;
    }
    const QString rest = m_rest.sliced(m_restAt, end - m_restAt);
    m_restAt = end;
    if (!isRestToCome()) {
        m_rest.clear();
        m_restAt = 0;
        m_restTimer->stop();
    }
    QTextDocument *shown = document();
    const bool modified = shown->isModified();
    const bool undo = shown->isUndoRedoEnabled();
    // No edit: nothing hears of it as one (the highlighter's pass, the owner's notion of a change, the
    // accessibility's copy of the text), it cannot be undone, and the text is as modified as it was. The layout
    // hears of it all the same.
    shown->setUndoRedoEnabled(false);
    {
        const QSignalBlocker quiet(shown);
        QTextCharFormat format;
        format.setForeground(CodeHighlighter::textColor());
        QTextCursor end(shown);
        end.movePosition(QTextCursor::End);
        end.insertText(rest, format);
    }
    shown->setUndoRedoEnabled(undo);
    shown->setModified(modified);
    if (!isRestToCome() && m_waitingLanguage)
        m_highlighter->setLanguage(*std::exchange(m_waitingLanguage, std::nullopt));
}

void CodeTextView::setLanguage(const std::optional<QString> &language)
{
    if (isRestToCome()) {
        m_waitingLanguage = language;
        return;
    }
    m_highlighter->setLanguage(language);
}

void CodeTextView::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    // The first screen is drawn: the rest comes at the next turn.
    if (isRestToCome() && m_restTimer->interval() != 0) {
        m_restTimer->setInterval(0);
        m_restTimer->start();
    }
}

void CodeTextView::contextMenuEvent(QContextMenuEvent *event)
{
    finishShowing();
    QPlainTextEdit::contextMenuEvent(event);
}

void CodeTextView::inputMethodEvent(QInputMethodEvent *event)
{
    finishShowing();
    QPlainTextEdit::inputMethodEvent(event);
}

void CodeTextView::insertFromMimeData(const QMimeData *source)
{
    finishShowing();
    QPlainTextEdit::insertFromMimeData(source);
}

QMimeData *CodeTextView::createMimeDataFromSelection() const
{
    if (!m_pieces)
        return QPlainTextEdit::createMimeDataFromSelection();
    const QTextCursor cursor = textCursor();
    auto *data = new QMimeData;
    const int firstBlock = document()->findBlock(cursor.selectionStart()).blockNumber();
    data->setText(m_pieces->cuts.copied(cursor.selectedText(), firstBlock));
    return data;
}

bool CodeTextView::isFindBarVisible() const
{
    return !m_findBar->isHidden();
}

void CodeTextView::showFindBar()
{
    if (!isFindBarVisible()) {
        setViewportMargins(0, findBarHeight, 0, 0);
        m_findBar->show();
        placeFindBar();
    }
    // Start from the selected text, as find bars do.
    const QString selected = textCursor().selectedText();
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
        m_findField->setText(selected);
    m_findField->setFocus();
    m_findField->selectAll();
    markMatches();
}

void CodeTextView::hideFindBar()
{
    m_findBar->hide();
    setViewportMargins(0, 0, 0, 0);
    setExtraSelections({});
    setFocus();
}

void CodeTextView::placeFindBar()
{
    m_findBar->setGeometry(0, 0, width(), findBarHeight);
}

void CodeTextView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    placeFindBar();
}

void CodeTextView::queryChanged()
{
    // Incremental search: each keystroke searches again from where the current match starts.
    find(false, true);
    markMatches();
}

bool CodeTextView::findNext()
{
    return find(false, false);
}

bool CodeTextView::findPrevious()
{
    return find(true, false);
}

bool CodeTextView::find(bool backwards, bool fromSelectionStart)
{
    finishShowing();
    const QString query = m_findField->text();
    if (query.isEmpty())
        return false;
    QTextCursor start = textCursor();
    if (fromSelectionStart)
        start.setPosition(start.selectionStart());
    QTextDocument::FindFlags flags;
    if (backwards)
        flags |= QTextDocument::FindBackward;
    QTextCursor match = document()->find(query, start, flags);
    if (match.isNull()) {
        QTextCursor wrap(document());
        wrap.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
        match = document()->find(query, wrap, flags);
    }
    if (match.isNull())
        return false;
    setTextCursor(match);
    centerCursor();
    return true;
}

void CodeTextView::markMatches()
{
    finishShowing();
    QList<QTextEdit::ExtraSelection> selections;
    const QString query = m_findField->text();
    m_matchCount = 0;
    if (!query.isEmpty()) {
        QTextCharFormat format;
        format.setBackground(PanelStyle::withAlpha(PanelStyle::warmCue(), 0.28));
        for (QTextCursor c = document()->find(query, 0); !c.isNull(); c = document()->find(query, c)) {
            ++m_matchCount;
            // Marking stops at a few thousand; the count goes on.
            if (selections.size() < 5000)
                selections.append({c, format});
        }
    }
    setExtraSelections(selections);
    m_matchLabel->setText(query.isEmpty() ? QString()
                          : m_matchCount == 1
                              ? LanguageService::tr("1 match")
                              : LanguageService::tr("%1 matches").arg(m_matchCount));
}

bool CodeTextView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_findField && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        hideFindBar();
        return true;
    }
    return QPlainTextEdit::eventFilter(watched, event);
}

void CodeTextView::keyPressEvent(QKeyEvent *event)
{
    finishShowing();
    if (event->matches(QKeySequence::Find)) {
        showFindBar();
        return;
    }
    if (event->matches(QKeySequence::FindNext)) {
        findNext();
        return;
    }
    if (event->matches(QKeySequence::FindPrevious)) {
        findPrevious();
        return;
    }
    if (event->key() == Qt::Key_Escape && isFindBarVisible()) {
        hideFindBar();
        return;
    }
    // Shift+Return would put a line separator (U+2028) inside the line, which a file keeps as a character: a new
    // line typed here is a line break like any other.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ShiftModifier)) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
