#include "UI/CodeTextView.h"

#include "Core/LanguageService.h"
#include "Platform/Dispatch.h"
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
    connect(document(), &QTextDocument::contentsChanged, this, &CodeTextView::textChangedUnderFind);
    // The marks follow what is on the screen.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (isFindBarVisible() && m_snapshot)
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
        keepShownText(text);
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
    keepShownText(text);
}

void CodeTextView::keepShownText(const QString &text)
{
    // A short text is copied from the document in moments; a long one is kept (shared with whoever holds it).
    const bool keep = text.size() > searchAtOnceChars;
    m_shownText = keep ? text : QString();
    m_shownVersion = keep ? m_textVersion : -1;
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
    // The copy searched goes with the bar.
    forgetSearch();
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
    if (isFindBarVisible() && m_snapshot)
        markMatches();
}

void CodeTextView::queryChanged()
{
    // Incremental search: each keystroke searches again from where the current match starts.
    startSearch(true);
}

void CodeTextView::forgetSearch()
{
    // A search still running gives up.
    ++*m_searchNumber;
    m_snapshot.reset();
    m_making.reset();
    m_matchStarts.clear();
    m_matchStarts.shrink_to_fit();
    m_matchesCapped = false;
    m_matchesReady = true;
    m_matchCount = 0;
    m_searchedQuery.clear();
    m_pendingSteps = 0;
    m_pendingSelection.reset();
    m_researchTimer->stop();
}

void CodeTextView::textChangedUnderFind()
{
    ++m_textVersion;
    m_snapshot.reset();
    m_making.reset();
    m_shownText.clear();
    if (!isFindBarVisible() || m_findField->text().isEmpty())
        return;
    // What was found is stale at once; a short text is counted again now, a long one once typing pauses.
    if (document()->characterCount() <= searchAtOnceChars) {
        startSearch(false);
        return;
    }
    ++*m_searchNumber;
    m_matchesReady = false;
    m_researchTimer->start();
}

// The copy a search makes searchable, made once by whichever search needs it first (on the blocking pool for a long
// text) and shared by the searches that follow while the text is unchanged: the letters typed while it is made
// wait for it rather than make copies of their own.
struct CodeTextView::SnapshotMaking {
    std::once_flag once;
    std::function<Snapshot()> make;
    std::shared_ptr<const Snapshot> made;
    qsizetype size = 0;

    std::shared_ptr<const Snapshot> get()
    {
        std::call_once(once, [this] {
            made = std::make_shared<const Snapshot>(make());
            make = nullptr;
        });
        return made;
    }
};

void CodeTextView::startSearch(bool selectFirst)
{
    ++*m_searchNumber;
    m_researchTimer->stop();
    m_pendingSteps = 0;
    m_pendingSelection.reset();
    m_searchedQuery = m_findField->text();
    m_matchStarts.clear();
    m_matchesCapped = false;
    m_matchCount = 0;
    if (m_searchedQuery.isEmpty()) {
        m_matchesReady = true;
        markMatches();
        updateMatchLabel();
        return;
    }
    m_matchesReady = false;
    if (!m_making) {
        m_making = std::make_shared<SnapshotMaking>();
        if (m_shownVersion == m_textVersion) {
            // The text it was shown from, with its cuts' places.
            const QString text = m_shownText;
            const std::vector<qsizetype> cuts =
                m_pieces ? m_pieces->cuts.cutPositions() : std::vector<qsizetype>();
            m_making->size = text.size();
            m_making->make = [text, cuts] { return TextFinder::snapshotOfShownText(text, cuts); };
        } else {
            // The document's characters as they are now (one copy), with the rest still to come (shared) and the
            // blocks its cuts end.
            QString raw = document()->toRawText();
            const QString rest = m_rest;
            const qsizetype restAt = m_restAt;
            const std::vector<int> cuts = m_pieces ? m_pieces->cuts.cutBlocks() : std::vector<int>();
            m_making->size = raw.size() + rest.size() - restAt;
            m_making->make = [raw = std::move(raw), rest, restAt, cuts]() mutable {
                return TextFinder::snapshot(std::move(raw), QStringView(rest).sliced(restAt), cuts);
            };
        }
    }
    searchAway(m_making, selectFirst, textCursor().selectionStart());
}

void CodeTextView::searchAway(const std::shared_ptr<SnapshotMaking> &making, bool selectFirst, qsizetype anchor)
{
    const int number = m_searchNumber->load();
    const QString query = m_searchedQuery;
    if (making->size <= searchAtOnceChars) {
        const std::shared_ptr<const Snapshot> snapshot = m_snapshot = making->get();
        if (selectFirst) {
            const qsizetype first = TextFinder::findFrom(snapshot->text, query, snapshot->textPosition(anchor), false);
            if (first >= 0)
                selectMatch(*snapshot, first);
        }
        takeMatches(snapshot, TextFinder::findAll(snapshot->text, query));
        return;
    }
    updateMatchLabel();
    // The matches on the screen can be marked from the copy at once; the count and the first match follow.
    markMatches();
    const QPointer<CodeTextView> guard(this);
    Dispatch::background([guard, counter = m_searchNumber, number, making, query, selectFirst, anchor] {
        if (counter->load() != number)
            return;
        const std::shared_ptr<const Snapshot> snapshot = making->get();
        if (selectFirst && counter->load() == number) {
            const qsizetype first = TextFinder::findFrom(snapshot->text, query, snapshot->textPosition(anchor), false);
            if (first >= 0)
                Dispatch::main([guard, counter, number, snapshot, first] {
                    if (!guard || counter->load() != number)
                        return;
                    guard->m_snapshot = snapshot;
                    guard->selectMatch(*snapshot, first);
                });
        }
        TextFinder::Matches matches = TextFinder::findAll(snapshot->text, query, counter.get(), number);
        if (matches.cancelled)
            return;
        Dispatch::main([guard, counter, number, snapshot, matches = std::move(matches)]() mutable {
            if (guard && counter->load() == number)
                guard->takeMatches(snapshot, std::move(matches));
        });
    });
}

void CodeTextView::takeMatches(const std::shared_ptr<const Snapshot> &snapshot, TextFinder::Matches matches)
{
    m_snapshot = snapshot;
    m_matchStarts = std::move(matches.starts);
    m_matchesCapped = matches.capped;
    m_matchCount = int(m_matchStarts.size());
    m_matchesReady = true;
    markMatches();
    updateMatchLabel();
    for (int steps = std::exchange(m_pendingSteps, 0); steps != 0; steps += steps > 0 ? -1 : 1)
        step(steps < 0);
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
    if (query != m_searchedQuery || (!m_snapshot && m_matchesReady))
        startSearch(false);
    if (!m_matchesReady) {
        // Made once the matches are known.
        m_pendingSteps += backwards ? -1 : 1;
        return true;
    }
    if (m_matchStarts.empty() || !m_snapshot)
        return false;
    const Snapshot &snapshot = *m_snapshot;
    const QTextCursor cursor = textCursor();
    const std::vector<qsizetype> &starts = m_matchStarts;
    if (!backwards) {
        const qsizetype from = snapshot.textPosition(cursor.selectionEnd());
        const auto next = std::lower_bound(starts.begin(), starts.end(), from);
        if (next != starts.end()) {
            selectMatch(snapshot, *next);
            return true;
        }
        // Past the matches kept there may be more before the wrap.
        if (m_matchesCapped)
            return stepFrom(m_snapshot, from, false);
        selectMatch(snapshot, starts.front());
        return true;
    }
    const qsizetype from = snapshot.textPosition(cursor.selectionStart());
    const auto next = std::lower_bound(starts.begin(), starts.end(), from);
    if (m_matchesCapped && (next == starts.begin() || next == starts.end()))
        return stepFrom(m_snapshot, from, true);
    selectMatch(snapshot, next == starts.begin() ? starts.back() : *std::prev(next));
    return true;
}

bool CodeTextView::stepFrom(const std::shared_ptr<const Snapshot> &snapshot, qsizetype from, bool backwards)
{
    const QString query = m_searchedQuery;
    if (snapshot->text.size() <= searchAtOnceChars) {
        const qsizetype match = TextFinder::findFrom(snapshot->text, query, from, backwards);
        if (match >= 0)
            selectMatch(*snapshot, match);
        return match >= 0;
    }
    const QPointer<CodeTextView> guard(this);
    const int number = m_searchNumber->load();
    Dispatch::background([guard, counter = m_searchNumber, number, snapshot, query, from, backwards] {
        const qsizetype match = TextFinder::findFrom(snapshot->text, query, from, backwards);
        if (match >= 0)
            Dispatch::main([guard, counter, number, snapshot, match] {
                if (guard && counter->load() == number)
                    guard->selectMatch(*snapshot, match);
            });
    });
    return true;
}

void CodeTextView::selectMatch(const Snapshot &snapshot, qsizetype start)
{
    const qsizetype length = m_searchedQuery.size();
    const qsizetype from = snapshot.documentPosition(start);
    const qsizetype to = snapshot.documentPosition(start + length - 1) + 1;
    m_pendingSelection = std::pair(from, to);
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
    // Only the matches on the screen are marked, found again in the copy over the blocks shown: marking one lays
    // its block out, and a long text's matches may stand in thousands of blocks no one looks at.
    QList<QTextEdit::ExtraSelection> selections;
    const qsizetype length = m_searchedQuery.size();
    if (m_snapshot && isFindBarVisible() && length > 0) {
        QTextBlock block = firstVisibleBlock();
        const qsizetype shownFrom = block.isValid() ? block.position() : 0;
        qsizetype shownTo = shownFrom;
        const QPointF offset = contentOffset();
        const qreal bottom = viewport()->height();
        for (; block.isValid(); block = block.next()) {
            if (blockBoundingGeometry(block).translated(offset).top() > bottom)
                break;
            shownTo = block.position() + block.length();
        }
        const QStringView text = m_snapshot->text;
        const qsizetype from = std::max<qsizetype>(0, m_snapshot->textPosition(shownFrom) - length);
        const qsizetype to = std::min(text.size(), m_snapshot->textPosition(shownTo) + length);
        const qsizetype end = document()->characterCount() - 1;
        QTextCharFormat format;
        format.setBackground(PanelStyle::withAlpha(PanelStyle::warmCue(), 0.28));
        const QStringView shown = text.sliced(from, to - from);
        for (qsizetype at = shown.indexOf(m_searchedQuery, 0, Qt::CaseInsensitive); at >= 0;
             at = shown.indexOf(m_searchedQuery, at + length, Qt::CaseInsensitive)) {
            const qsizetype matchFrom = m_snapshot->documentPosition(from + at);
            const qsizetype matchTo = m_snapshot->documentPosition(from + at + length - 1) + 1;
            if (matchTo > end)
                break;
            QTextCursor cursor(document());
            cursor.setPosition(int(matchFrom));
            cursor.setPosition(int(matchTo), QTextCursor::KeepAnchor);
            selections.append({cursor, format});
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
