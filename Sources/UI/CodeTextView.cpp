#include "UI/CodeTextView.h"

#include "Core/LanguageService.h"
#include "Core/Logger.h"
#include "Platform/Dispatch.h"
#include "UI/CodeHighlighter.h"
#include "UI/PanelStyle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <mutex>

namespace {

constexpr int findBarHeight = 34;
// How long the rest of a text shown in two waits for its first screen to be painted, and how much of it comes at
// each turn after that (about, ended at a line break): a few tens of milliseconds' work on a busy machine.
constexpr int restWaitMs = 100;
constexpr qsizetype restSliceChars = 256 * 1024;
// A paste longer than a slice is taken in slices, as many at a turn of the event loop as fit in its share of the
// turn: a slice is a few milliseconds' work (its lines laid out, coloured and searched) on a busy machine.
constexpr qsizetype pasteSliceChars = 16 * 1024;
constexpr qint64 pasteTurnNs = 12 * 1000 * 1000;

// Where a slice of `text` from `from` of about `most` characters ends: after its last line break when it has one,
// and never inside a CRLF (two breaks if parted) or a surrogate pair.
qsizetype sliceEnd(const QString &text, qsizetype from, qsizetype most)
{
    if (text.size() - from <= most)
        return text.size();
    const qsizetype lastBreak = text.lastIndexOf(QLatin1Char('\n'), from + most - 1);
    if (lastBreak >= from)
        return lastBreak + 1;
    qsizetype end = from + most;
    if (text.at(end - 1).isHighSurrogate() || (text.at(end - 1) == QLatin1Char('\r') && text.at(end) == QLatin1Char('\n')))
        ++end;
    return end;
}

// A text the highlighter can colour is never shown from its pieces for the length of a line.
static_assert(TextPieces::editableLineChars >= CodeHighlighter::colouredTextLimit);

// The bar over the text. Its keys stop here: a key its field leaves (Return, Page Down, a letter with Ctrl) must
// never reach the text below, where it would type or delete. The find commands themselves still act.
class FindBar : public QWidget {
public:
    FindBar(CodeTextView *view)
        : QWidget(view)
        , m_view(view)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgb(30, 31, 35));
        p.fillRect(QRect(0, height() - 1, width(), 1), PanelStyle::hairline());
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::FindNext))
            m_view->findNext();
        else if (event->matches(QKeySequence::FindPrevious))
            m_view->findPrevious();
        else if (event->matches(QKeySequence::Find))
            m_view->showFindBar();
        event->accept();
    }
    void keyReleaseEvent(QKeyEvent *event) override { event->accept(); }

private:
    CodeTextView *m_view;
};

// A text up to this many characters is searched at once on the main thread: a millisecond or two.
constexpr qsizetype searchAtOnceChars = 256 * 1024;
// Edits under an open find bar are counted again once typing pauses, for a text searched off the main thread.
constexpr int researchWaitMs = 200;
// A search reads a text through this many edits before it reads it from a copy of its own, made off the main thread.
constexpr qsizetype compactAfterEdits = 64;

QColor selectionColor()
{
    return QColor(0x37, 0x3b, 0x41);
}

bool isReturn(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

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
        selectPendingMatch();
        // Matches in the rest are marked once it is all in.
        if (!isRestToCome() && isFindBarVisible())
            markMatches();
        // The next slice at the next turn, after whatever came meanwhile.
        m_restTimer->setInterval(isRestToCome() ? 0 : restWaitMs);
        if (isRestToCome())
            m_restTimer->start();
    });
    m_restTimer->setInterval(restWaitMs);
    // A long paste comes in a few slices at each turn, after whatever else came meanwhile.
    m_pasteTimer = new QTimer(this);
    m_pasteTimer->setInterval(0);
    connect(m_pasteTimer, &QTimer::timeout, this, [this] { takePaste(pasteTurnNs); });
    setUndoRedoEnabled(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setFrameShape(QFrame::NoFrame);
    setCodeFont(PanelStyle::monospacedFont(13));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, CodeHighlighter::backgroundColor());
    // The caret is drawn in the text colour; the characters themselves take the theme's colours from the
    // highlighter, so the caret can be white.
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Highlight, selectionColor());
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
    // Return, Enter, Shift with either and Escape are taken before the field sees them (the field would pass a
    // Return on to its parents).
    m_findField->installEventFilter(this);
    m_findBar->hide();
    m_researchTimer = new QTimer(this);
    m_researchTimer->setSingleShot(true);
    m_researchTimer->setInterval(researchWaitMs);
    connect(m_researchTimer, &QTimer::timeout, this, [this] {
        if (isFindBarVisible())
            startSearch(false);
    });
    connect(m_ownDocument, &QTextDocument::contentsChange, this, &CodeTextView::textEdited);
    // The marks follow what is on the screen, at the next turn: a scroll may come from inside an edit of the
    // document, which is no place to read it (while it is cleared, its cursors stand on nothing).
    m_markTimer = new QTimer(this);
    m_markTimer->setSingleShot(true);
    m_markTimer->setInterval(0);
    connect(m_markTimer, &QTimer::timeout, this, &CodeTextView::markMatches);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (isFindBarVisible())
            m_markTimer->start();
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
    dropMarks();
    QTextDocument *pieces = document();
    m_ownDocument->setDefaultFont(pieces->defaultFont());
    m_ownDocument->setDefaultTextOption(pieces->defaultTextOption());
    setDocument(m_ownDocument);
    m_pieces.reset();
}

void CodeTextView::showText(const QString &text, std::shared_ptr<Pieces> pieces)
{
    // The marks stand on the text shown: they go before it does, while it is whole. Nothing of the search may touch
    // that text once it is replaced (a mark's cursor on a document being cleared or gone reads freed memory).
    dropMarks();
    // A rest still to come belongs to the text before, and so does its colouring and what it came to.
    m_rest.clear();
    m_restAt = 0;
    m_waitingLanguage.reset();
    m_restTimer->stop();
    // So does a paste still being taken in.
    m_paste.clear();
    m_pasteAt = 0;
    m_pasteCursor = QTextCursor();
    m_pasteTimer->stop();
    m_highlighter->stopColouring();
    // So do the matches; an open bar counts again in the new text once it is shown.
    forgetSearch();
    if (isFindBarVisible())
        QTimer::singleShot(0, this, [this] {
            if (isFindBarVisible())
                startSearch(false);
        });
    if (!pieces)
        pieces = makePieces(text);
    if (pieces && pieces->document) {
        // The view's own document gives its text up and stays the highlighter's; the pieces' document takes the
        // view's look and shows.
        const bool detached = QObject::disconnect(m_ownDocument, SIGNAL(contentsChange(int, int, int)),
                                                  m_highlighter, SLOT(_q_reformatBlocks(int, int, int)));
        m_settingText = true;
        m_ownDocument->clear();
        m_settingText = false;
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
        // Read-only, but a caller may still set another text into it: the search then reads that.
        connect(shown, &QTextDocument::contentsChanged, this, [this, shown] {
            if (document() != shown)
                return;
            m_text = TextFinder::Text(shown->toRawText());
            ++m_textVersion;
            textChangedUnderFind();
        });
        m_text = TextFinder::Text(text, pieces->cuts.cutPositions());
        ++m_textVersion;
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
    // The text searched is the one given, whole, shared and not copied: no edit of it.
    m_settingText = true;
    setPlainText(cut < text.size() ? text.first(cut) : text);
    m_settingText = false;
    if (detached)
        QObject::connect(document(), SIGNAL(contentsChange(int, int, int)), m_highlighter,
                         SLOT(_q_reformatBlocks(int, int, int)));
    document()->setModified(false);
    if (cut < text.size()) {
        m_rest = text.sliced(cut);
        m_restTimer->start();
    }
    m_text = TextFinder::Text(text);
    ++m_textVersion;
}

void CodeTextView::finishShowing() const
{
    appendRest(-1);
    takePaste(-1);
}

void CodeTextView::takePaste(qint64 budgetNs) const
{
    if (!isPasteUnderWay())
        return;
    QElapsedTimer clock;
    clock.start();
    auto *self = const_cast<CodeTextView *>(this);
    while (isPasteUnderWay()) {
        const qsizetype end = sliceEnd(m_paste, m_pasteAt, pasteSliceChars);
        // One step to undo: every slice after the first joins it.
        if (m_pasteAt == 0)
            m_pasteCursor.beginEditBlock();
        else
            m_pasteCursor.joinPreviousEditBlock();
        m_pasteCursor.insertText(m_paste.sliced(m_pasteAt, end - m_pasteAt));
        m_pasteCursor.endEditBlock();
        m_pasteAt = end;
        if (budgetNs >= 0 && clock.nsecsElapsed() >= budgetNs)
            break;
    }
    ++m_pasteTurns;
    // The caret stands where the paste has come to, as after a paste taken whole.
    self->setTextCursor(m_pasteCursor);
    m_pasteLongestTurnMs = std::max(m_pasteLongestTurnMs, clock.elapsed());
    if (isPasteUnderWay())
        return;
    Logger::info(QStringLiteral("CodeTextView: a paste of %1 characters taken in %2 turns of the event loop, %3 ms "
                                "(the longest turn %4 ms)")
                     .arg(m_paste.size())
                     .arg(m_pasteTurns)
                     .arg(m_pasteClock.elapsed())
                     .arg(m_pasteLongestTurnMs));
    m_paste.clear();
    m_pasteAt = 0;
    m_pasteCursor = QTextCursor();
    m_pasteTimer->stop();
}

QString CodeTextView::rawTextOf(const QString &text)
{
    QString raw;
    raw.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case u'\r':
            // CRLF is one break.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            raw.append(QChar::ParagraphSeparator);
            break;
        case u'\n':
        case QChar::ParagraphSeparator:
        case 0xfdd0: // the frame marks
        case 0xfdd1:
            raw.append(QChar::ParagraphSeparator);
            break;
        default:
            raw.append(c);
            break;
        }
    }
    return raw;
}

std::function<QString()> CodeTextView::rawTextToCome() const
{
    QString raw = document()->toRawText();
    const qsizetype pasteAt = isPasteUnderWay() ? m_pasteCursor.position() : -1;
    QString paste = isPasteUnderWay() ? m_paste.sliced(m_pasteAt) : QString();
    QString rest = isRestToCome() ? m_rest.sliced(m_restAt) : QString();
    return [raw = std::move(raw), pasteAt, paste = std::move(paste), rest = std::move(rest)] {
        QString whole = raw;
        if (pasteAt >= 0)
            whole.insert(pasteAt, rawTextOf(paste));
        // The rest of a text shown in two goes after everything, as appendRest puts it.
        if (!rest.isEmpty())
            whole.append(rawTextOf(rest));
        return whole;
    };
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
    // Where a long line was cut into pieces the block ends without a line break of the text: the place is marked
    // as a wrap, so it never reads as a new line.
    if (m_pieces && !m_pieces->cuts.cutBlocks().empty()) {
        QPainter painter(viewport());
        painter.setPen(PanelStyle::textSecondary());
        const QPointF offset = contentOffset();
        const qreal bottom = event->rect().bottom();
        for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
            const QRectF bounds = blockBoundingGeometry(block).translated(offset);
            if (bounds.top() > bottom)
                break;
            const QTextLayout *layout = block.layout();
            if (!m_pieces->cuts.endsInsideALine(block.blockNumber()) || !layout || layout->lineCount() == 0)
                continue;
            const QTextLine line = layout->lineAt(layout->lineCount() - 1);
            const QRectF text = line.naturalTextRect().translated(bounds.topLeft());
            painter.drawText(QPointF(text.right() + 2, text.top() + line.ascent()), QStringLiteral("\u21AA"));
        }
    }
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
    // A short paste goes in at once. A long one (a log, a table) comes in slices, each at a turn of the event loop;
    // the first replaces the selection. Text alone: the view takes no other kind.
    const QString text = source && !isReadOnly() ? source->text() : QString();
    if (text.size() <= pasteSliceChars) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    takeInPaste(text);
}

void CodeTextView::takeInPaste(const QString &text)
{
    m_paste = text;
    m_pasteAt = 0;
    m_pasteCursor = textCursor();
    m_pasteTurns = 0;
    m_pasteLongestTurnMs = 0;
    m_pasteClock.start();
    takePaste(pasteTurnNs);
    if (isPasteUnderWay())
        m_pasteTimer->start();
}

void CodeTextView::mousePressEvent(QMouseEvent *event)
{
    // A click places the caret in the text with the whole paste in it.
    takePaste(-1);
    QPlainTextEdit::mousePressEvent(event);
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
        showsFoundSelection(true);
    }
    // Start from the selected text, as find bars do.
    const QString selected = textCursor().selectedText();
    const bool fromSelection = !selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator)
        && selected != m_findField->text();
    if (fromSelection)
        m_findField->setText(selected);
    m_findField->setFocus();
    m_findField->selectAll();
    if (!fromSelection)
        startSearch(false);
}

void CodeTextView::hideFindBar()
{
    m_findBar->hide();
    setViewportMargins(0, 0, 0, 0);
    showsFoundSelection(false);
    // The search and its matches go with the bar.
    forgetSearch();
    dropMarks();
    setFocus();
}

void CodeTextView::showsFoundSelection(bool finding)
{
    // While the bar is open the selection is the match moved to: it takes the colour that marks the current match,
    // over the softer marks of the others. The theme's own selection colour comes back with the bar's end.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Highlight, finding ? PanelStyle::warmCue() : selectionColor());
    palette.setColor(QPalette::HighlightedText,
                     finding ? CodeHighlighter::backgroundColor() : CodeHighlighter::textColor());
    setPalette(palette);
}

void CodeTextView::placeFindBar()
{
    m_findBar->setGeometry(0, 0, width(), findBarHeight);
}

void CodeTextView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    placeFindBar();
    if (isFindBarVisible())
        m_markTimer->start();
}

void CodeTextView::dropMarks()
{
    m_markTimer->stop();
    if (!extraSelections().isEmpty())
        setExtraSelections({});
}

void CodeTextView::queryChanged()
{
    // Incremental search: each keystroke searches again from where the current match starts.
    startSearch(true);
}

qsizetype CodeTextView::shownLength() const
{
    return document()->characterCount() - 1 + (m_rest.size() - m_restAt);
}

void CodeTextView::forgetSearch()
{
    // A search still running gives up, and whatever it would still answer is dropped.
    ++*m_searchNumber;
    m_matches.clear();
    m_matches.shrink_to_fit();
    m_current.reset();
    m_matchesCapped = false;
    m_matchesReady = true;
    m_matchCount = 0;
    m_searchedQuery.clear();
    m_pendingSteps = 0;
    m_pendingSelection.reset();
    m_researchTimer->stop();
}

void CodeTextView::textEdited(int position, int removed, int added)
{
    if (m_settingText)
        return;
    // Only what the edit put in is read: the cost of the edit, never of the text. (A document set anew reports one
    // position more on each side: the edit keeps to the text.)
    QString inserted;
    const int end = std::min(position + added, m_ownDocument->characterCount() - 1);
    if (end > position) {
        QTextCursor cursor(m_ownDocument);
        cursor.setPosition(position);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        inserted = cursor.selectedText();
    }
    // The highlighter's colours come as changes of as many characters as they replace: a short text is compared,
    // so that a colouring is no edit (a long one is never coloured).
    if (removed == added && shownLength() <= searchAtOnceChars) {
        // The text as read holds its line breaks as written; the document's characters hold U+2029 for each.
        if (rawTextOf(m_text.slice(position, position + removed)) == inserted)
            return;
    }
    m_text = m_text.edited(position, removed, std::move(inserted));
    ++m_textVersion;
    textChangedUnderFind();
}

void CodeTextView::textChangedUnderFind()
{
    if (m_settingText)
        return;
    // The match moved to stands elsewhere now, if anywhere.
    m_current.reset();
    if (!isFindBarVisible() || m_findField->text().isEmpty())
        return;
    // What was found is stale at once. It is counted again after the edit, never inside it (the document may be
    // halfway through it): a short text at the next turn, a long one once typing pauses.
    ++*m_searchNumber;
    m_matchesReady = false;
    m_researchTimer->start(shownLength() <= searchAtOnceChars ? 0 : researchWaitMs);
}

void CodeTextView::startSearch(bool selectFirst)
{
    const int number = ++*m_searchNumber;
    m_researchTimer->stop();
    m_pendingSteps = 0;
    m_pendingSelection.reset();
    m_searchedQuery = m_findField->text();
    m_matches.clear();
    m_matchesCapped = false;
    m_matchCount = 0;
    if (m_searchedQuery.isEmpty()) {
        m_matchesReady = true;
        m_current.reset();
        markMatches();
        updateMatchLabel();
        return;
    }
    m_matchesReady = false;
    const QString query = m_searchedQuery;
    const qsizetype anchor = textCursor().selectionStart();
    if (shownLength() <= searchAtOnceChars) {
        // A short text is searched at once, from a string of its own once edits lie over it (a copy of moments).
        if (m_text.editCount() > 0)
            m_text = m_text.compacted();
        if (selectFirst) {
            const TextFinder::Match first = TextFinder::findFrom(m_text, query, anchor, false);
            if (first.start >= 0)
                selectMatch(first);
        }
        takeMatches(TextFinder::findAll(m_text, query));
        return;
    }
    updateMatchLabel();
    // The matches on the screen are marked from the document at once; the first match and the count follow.
    markMatches();
    // The search holds the text it reads: the view may let it go, show another or end meanwhile.
    const QPointer<CodeTextView> guard(this);
    const int version = m_textVersion;
    Dispatch::background([guard, counter = m_searchNumber, number, text = m_text, version, query, selectFirst,
                          anchor]() mutable {
        if (counter->load() != number)
            return;
        if (text.editCount() > compactAfterEdits) {
            text = text.compacted();
            Dispatch::main([guard, text, version] {
                if (guard && guard->m_textVersion == version)
                    guard->m_text = text;
            });
        }
        if (selectFirst) {
            const TextFinder::Match first = TextFinder::findFrom(text, query, anchor, false);
            if (first.start >= 0 && counter->load() == number)
                Dispatch::main([guard, counter, number, first] {
                    if (guard && counter->load() == number)
                        guard->selectMatch(first);
                });
        }
        TextFinder::Matches matches = TextFinder::findAll(text, query, counter.get(), number);
        if (matches.cancelled)
            return;
        Dispatch::main([guard, counter, number, matches = std::move(matches)]() mutable {
            if (guard && counter->load() == number)
                guard->takeMatches(std::move(matches));
        });
    });
}

void CodeTextView::takeMatches(TextFinder::Matches matches)
{
    m_matches = std::move(matches.matches);
    m_matchesCapped = matches.capped;
    m_matchCount = int(m_matches.size());
    m_matchesReady = true;
    if (m_matches.empty())
        clearFoundSelection();
    markMatches();
    updateMatchLabel();
    for (int steps = std::exchange(m_pendingSteps, 0); steps != 0; steps += steps > 0 ? -1 : 1)
        step(steps < 0);
}

void CodeTextView::clearFoundSelection()
{
    m_pendingSelection.reset();
    const std::optional<TextFinder::Match> found = std::exchange(m_current, std::nullopt);
    QTextCursor cursor = textCursor();
    if (!found || !cursor.hasSelection() || cursor.selectionStart() != found->start
        || cursor.selectionEnd() != found->end)
        return;
    cursor.setPosition(int(found->start));
    setTextCursor(cursor);
}

bool CodeTextView::findNext()
{
    return step(false);
}

bool CodeTextView::findPrevious()
{
    return step(true);
}

bool CodeTextView::step(bool backwards)
{
    const QString query = m_findField->text();
    if (query.isEmpty())
        return false;
    if (query != m_searchedQuery)
        startSearch(false);
    if (!m_matchesReady) {
        // Made once the matches are known.
        m_pendingSteps += backwards ? -1 : 1;
        return true;
    }
    if (m_matches.empty())
        return false;
    const QTextCursor cursor = textCursor();
    const std::vector<TextFinder::Match> &matches = m_matches;
    const auto startsBefore = [](const TextFinder::Match &match, qsizetype at) { return match.start < at; };
    if (!backwards) {
        const qsizetype from = cursor.selectionEnd();
        const auto next = std::lower_bound(matches.begin(), matches.end(), from, startsBefore);
        if (next != matches.end()) {
            selectMatch(*next);
            return true;
        }
        // Past the matches kept there may be more before the wrap.
        if (m_matchesCapped)
            return stepFrom(from, false);
        selectMatch(matches.front());
        return true;
    }
    const qsizetype from = cursor.selectionStart();
    const auto next = std::lower_bound(matches.begin(), matches.end(), from, startsBefore);
    if (m_matchesCapped && (next == matches.begin() || next == matches.end()))
        return stepFrom(from, true);
    selectMatch(next == matches.begin() ? matches.back() : *std::prev(next));
    return true;
}

bool CodeTextView::stepFrom(qsizetype from, bool backwards)
{
    const QString query = m_searchedQuery;
    if (shownLength() <= searchAtOnceChars) {
        const TextFinder::Match match = TextFinder::findFrom(m_text, query, from, backwards);
        if (match.start >= 0)
            selectMatch(match);
        return match.start >= 0;
    }
    const QPointer<CodeTextView> guard(this);
    const int number = m_searchNumber->load();
    Dispatch::background([guard, counter = m_searchNumber, number, text = m_text, query, from, backwards] {
        if (counter->load() != number)
            return;
        const TextFinder::Match match = TextFinder::findFrom(text, query, from, backwards);
        if (match.start >= 0)
            Dispatch::main([guard, counter, number, match] {
                if (guard && counter->load() == number)
                    guard->selectMatch(match);
            });
    });
    return true;
}

void CodeTextView::selectMatch(const TextFinder::Match &match)
{
    m_current = match;
    m_pendingSelection = std::pair(match.start, match.end);
    selectPendingMatch();
}

void CodeTextView::selectPendingMatch()
{
    if (!m_pendingSelection)
        return;
    const auto [from, to] = *m_pendingSelection;
    // A match in the rest still to come is selected once the rest is in.
    if (to > document()->characterCount() - 1)
        return;
    m_pendingSelection.reset();
    QTextCursor match(document());
    match.setPosition(int(from));
    match.setPosition(int(to), QTextCursor::KeepAnchor);
    setTextCursor(match);
    centerCursor();
    markMatches();
}

void CodeTextView::markMatches()
{
    // Only the matches on the screen are marked, found again in the characters shown, read from the document as it
    // is now: marking one lays its block out, a long text's matches may stand in thousands of blocks no one looks
    // at, and a mark never stands on a text the view no longer shows.
    QList<QTextEdit::ExtraSelection> selections;
    const QString &query = m_searchedQuery;
    if (isFindBarVisible() && !query.isEmpty()) {
        const qsizetype length = query.size();
        const int end = document()->characterCount() - 1;
        const QRect shown = viewport()->rect();
        const int from = int(std::max<qsizetype>(0, cursorForPosition(shown.topLeft()).position() - length));
        const int to = int(std::min<qsizetype>(end, cursorForPosition(shown.bottomRight()).position() + length));
        QTextCursor range(document());
        range.setPosition(from);
        range.setPosition(std::max(from, to), QTextCursor::KeepAnchor);
        const QString characters = range.selectedText();
        // Read block by block: a block cut inside a line runs on into the next.
        std::vector<QString> parts;
        std::vector<qsizetype> starts;
        std::vector<bool> joined;
        int block = document()->findBlock(from).blockNumber();
        qsizetype partStart = 0;
        for (qsizetype at = 0; at <= characters.size(); ++at) {
            if (at < characters.size() && characters[at] != QChar::ParagraphSeparator)
                continue;
            parts.push_back(characters.sliced(partStart, at - partStart));
            starts.push_back(from + partStart);
            joined.push_back(m_pieces && m_pieces->cuts.endsInsideALine(block));
            ++block;
            partStart = at + 1;
        }
        QTextCharFormat format;
        format.setBackground(PanelStyle::withAlpha(PanelStyle::warmCue(), 0.28));
        QTextCharFormat current;
        current.setBackground(PanelStyle::warmCue());
        current.setForeground(CodeHighlighter::backgroundColor());
        for (const TextFinder::Match &match : TextFinder::findIn(parts, starts, joined, query)) {
            QTextCursor cursor(document());
            cursor.setPosition(int(match.start));
            cursor.setPosition(int(std::min<qsizetype>(match.end, end)), QTextCursor::KeepAnchor);
            selections.append({cursor, m_current == match ? current : format});
        }
    }
    setExtraSelections(selections);
}

void CodeTextView::updateMatchLabel()
{
    QString text;
    if (!m_findField->text().isEmpty() && m_matchesReady) {
        if (m_matchesCapped)
            text = LanguageService::tr("%1+ matches").arg(TextFinder::matchLimit);
        else if (m_matchCount == 1)
            text = LanguageService::tr("1 match");
        else
            text = LanguageService::tr("%1 matches").arg(m_matchCount);
    }
    m_matchLabel->setText(text);
}

bool CodeTextView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_findField && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape) {
            hideFindBar();
            return true;
        }
        if (isReturn(key)) {
            if (key->modifiers() & Qt::ShiftModifier)
                findPrevious();
            else
                findNext();
            return true;
        }
    }
    return QPlainTextEdit::eventFilter(watched, event);
}

void CodeTextView::keyPressEvent(QKeyEvent *event)
{
    // The find keys need none of the text still to come (the search reads it where it is): only a key that may
    // change the text or move through it waits for the whole.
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
    // A modifier on its way to a find key (Ctrl of Ctrl+F) needs nothing either.
    switch (event->key()) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        QPlainTextEdit::keyPressEvent(event);
        return;
    default:
        break;
    }
    finishShowing();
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
