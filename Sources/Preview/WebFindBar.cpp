#include "Preview/WebFindBar.h"

#include "Core/LanguageService.h"
#include "Preview/ContentPages.h"
#include "Preview/PdfPageView.h"
#include "Preview/PdfTextSearch.h"
#include "UI/PanelStyle.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <algorithm>
#include <cmath>

namespace {

const QString scriptName = QStringLiteral("tobrel-web-find");

// Script results come back as doubles; a whole number is a result, anything else (nothing, an error) is not.
std::optional<int> integerResult(const QVariant &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !value.isValid() || value.typeId() == QMetaType::QString || value.typeId() == QMetaType::Bool
        || !std::isfinite(number) || std::floor(number) != number)
        return std::nullopt;
    return int(number);
}

} // namespace

WebFindBar::WebFindBar(QWidget *parent)
    : QWidget(parent)
{
    m_background = PanelStyle::makeBarBlur(this);
    m_line = new QWidget(this);
    m_line->setAutoFillBackground(true);
    QPalette linePalette = m_line->palette();
    linePalette.setColor(QPalette::Window, PanelStyle::hairline());
    m_line->setPalette(linePalette);

    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(LanguageService::tr("Find in page"));
    m_field->installEventFilter(this);
    m_countLabel = new QLabel(this);
    m_countLabel->setFont(PanelStyle::systemFont(11, QFont::Normal));
    QPalette labelPalette = m_countLabel->palette();
    labelPalette.setColor(QPalette::WindowText, PanelStyle::textSecondary());
    m_countLabel->setPalette(labelPalette);

    auto makeButton = [this](const QString &title, void (WebFindBar::*action)()) {
        auto *button = new QPushButton(title, this);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, action);
        return button;
    };
    m_previousButton = makeButton(QStringLiteral("\u2039"), &WebFindBar::findPrevious);
    m_nextButton = makeButton(QStringLiteral("\u203A"), &WebFindBar::findNext);
    m_doneButton = makeButton(LanguageService::tr("Done"), &WebFindBar::hideBar);

    connect(m_field, &QLineEdit::textEdited, this, &WebFindBar::runFind);
    resize(652, barHeight);
    placeChildren();
    hide();
}

QString WebFindBar::highlightCommand(const QString &query)
{
    return QStringLiteral("window.__vezeva && window.__vezeva.highlight(") + ContentPages::jsStringLiteral(query)
        + QLatin1Char(')');
}

QString WebFindBar::nextCommand()
{
    return QStringLiteral("window.__vezeva && window.__vezeva.next()");
}

QString WebFindBar::previousCommand()
{
    return QStringLiteral("window.__vezeva && window.__vezeva.prev()");
}

QString WebFindBar::clearCommand()
{
    return QStringLiteral("window.__vezeva && window.__vezeva.clear()");
}

QString WebFindBar::counterText(int matchCount, int currentIndex, const QString &fieldText)
{
    if (matchCount == 0)
        return fieldText.isEmpty() ? QString() : LanguageService::tr("0 results");
    return QStringLiteral("%1 / %2").arg(currentIndex + 1).arg(matchCount);
}

QString WebFindBar::pdfCounterText(int matchCount, int currentIndex, const QString &fieldText, bool searching,
                                   bool textKnown, bool hasText)
{
    if (textKnown && !hasText)
        return LanguageService::tr("This PDF has no text to search");
    if (matchCount > 0 || fieldText.isEmpty())
        return counterText(matchCount, currentIndex, fieldText);
    // "0 results" only once the whole document was searched and is known to have text.
    return searching || !textKnown ? QString() : counterText(0, -1, fieldText);
}

QWebEngineScript WebFindBar::webFindScript()
{
    QFile file(QStringLiteral(":/preview/web-find.js"));
    file.open(QIODevice::ReadOnly);
    QWebEngineScript script;
    script.setName(scriptName);
    script.setSourceCode(QString::fromUtf8(file.readAll()));
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setRunsOnSubFrames(false);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    return script;
}

void WebFindBar::install(QWebEnginePage *page)
{
    if (page->scripts().find(scriptName).isEmpty())
        page->scripts().insert(webFindScript());
}

void WebFindBar::setPage(QWebEnginePage *page)
{
    m_page = page;
    if (page)
        install(page);
}

void WebFindBar::setPdf(PdfPageView *view)
{
    if (m_pdf == view)
        return;
    if (m_pdf)
        disconnect(m_pdf->textSearch(), nullptr, this, nullptr);
    m_pdf = view;
    if (view)
        connect(view->textSearch(), &PdfTextSearch::changed, this, &WebFindBar::updateCountLabel);
    updateCountLabel();
}

int WebFindBar::matchCount() const
{
    return m_pdf ? m_pdf->textSearch()->matchCount() : m_matchCount;
}

int WebFindBar::currentIndex() const
{
    return m_pdf ? m_pdf->textSearch()->current() : m_currentIndex;
}

void WebFindBar::showBar()
{
    show();
    raise();
    m_field->setFocus();
    m_field->selectAll();
    if (!m_field->text().isEmpty())
        runFind(m_field->text());
    else
        updateCountLabel();
}

void WebFindBar::hideBar()
{
    hide();
    if (m_page)
        m_page->runJavaScript(clearCommand(), QWebEngineScript::ApplicationWorld);
    if (m_pdf)
        m_pdf->textSearch()->clear();
    m_matchCount = 0;
    m_currentIndex = -1;
    updateCountLabel();
    Q_EMIT closed();
}

void WebFindBar::runFind(const QString &query)
{
    if (m_pdf) {
        m_pdf->textSearch()->find(query);
        updateCountLabel();
        return;
    }
    if (!m_page) {
        m_matchCount = 0;
        m_currentIndex = -1;
        updateCountLabel();
        return;
    }
    QPointer<WebFindBar> self(this);
    m_page->runJavaScript(highlightCommand(query), QWebEngineScript::ApplicationWorld, [self](const QVariant &result) {
        if (!self)
            return;
        const int count = std::max(integerResult(result).value_or(0), 0);
        self->m_matchCount = count;
        self->m_currentIndex = count >= 1 ? 0 : -1;
        self->updateCountLabel();
    });
}

void WebFindBar::findNext()
{
    if (m_pdf)
        m_pdf->textSearch()->next();
    else
        step(nextCommand());
}

void WebFindBar::findPrevious()
{
    if (m_pdf)
        m_pdf->textSearch()->previous();
    else
        step(previousCommand());
}

void WebFindBar::step(const QString &command)
{
    if (!m_page)
        return;
    QPointer<WebFindBar> self(this);
    m_page->runJavaScript(command, QWebEngineScript::ApplicationWorld, [self](const QVariant &result) {
        const std::optional<int> index = integerResult(result);
        if (!self || !index || *index < 0)
            return;
        self->m_currentIndex = *index;
        self->updateCountLabel();
    });
}

void WebFindBar::updateCountLabel()
{
    if (m_pdf) {
        const PdfTextSearch *search = m_pdf->textSearch();
        const bool textKnown = search->textLayer() != PdfTextSearch::TextLayer::unknown;
        m_countLabel->setText(pdfCounterText(search->matchCount(), search->current(), m_field->text(),
                                             search->isSearching(), textKnown,
                                             search->textLayer() == PdfTextSearch::TextLayer::present));
    } else {
        m_countLabel->setText(counterText(m_matchCount, m_currentIndex, m_field->text()));
    }
    Q_EMIT counterUpdated();
}

void WebFindBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void WebFindBar::placeChildren()
{
    const int w = width();
    m_background->setGeometry(rect());
    m_line->setGeometry(0, barHeight - 1, w, 1);
    m_field->setGeometry(12, 6, 240, 24);
    // Wide enough for a sentence ("This PDF has no text to search"), short of the buttons.
    m_countLabel->setGeometry(260, 9, std::max(80, w - 140 - 8 - 260), 18);
    m_previousButton->setGeometry(w - 140, 6, 32, 24);
    m_nextButton->setGeometry(w - 102, 6, 32, 24);
    m_doneButton->setGeometry(w - 60, 6, 50, 24);
}

void WebFindBar::keyPressEvent(QKeyEvent *event)
{
    // A key the field leaves stops at the bar: it is never the document's.
    event->accept();
}

void WebFindBar::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
}

bool WebFindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_field || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Escape in the field is the cancel command: it closes the bar (hosts that close on Escape see it first).
    if (key->key() == Qt::Key_Escape) {
        hideBar();
        return true;
    }
    // Ctrl+G and Shift+Ctrl+G step from the field too, where a window leaves the field's keys to it (the desktop's
    // own find keys, F3 on most, as well: Ctrl+G is not among them everywhere).
    const bool controlG = key->key() == Qt::Key_G && (key->modifiers() & Qt::ControlModifier);
    if (controlG || key->matches(QKeySequence::FindNext) || key->matches(QKeySequence::FindPrevious)) {
        const bool back = controlG ? bool(key->modifiers() & Qt::ShiftModifier) : key->matches(QKeySequence::FindPrevious);
        back ? findPrevious() : findNext();
        return true;
    }
    // Return and Enter (the keypad's too) go to the next match, with Shift to the one before; the field would
    // pass them on to its parents.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (key->modifiers() & Qt::ShiftModifier)
            findPrevious();
        else
            findNext();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
