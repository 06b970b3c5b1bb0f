#include "Media/SvgDrawing.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImageReader>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <QHash>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

// Processor time used by the process, with a wall-clock stop far behind it for work the drawing waits on. The
// process's, not the drawing thread's: Qt's painter spreads a large fill over its thread pool, whose time the kernel
// counts against the helper too (a drawing counted by its thread alone ran into the kernel's bound first, and was
// ended instead of refused).
class ProcessorBudget {
public:
    explicit ProcessorBudget(int milliseconds)
        : m_cpuEnd(processNanoseconds() + qint64(milliseconds) * 1000000)
        , m_wallLimit(qint64(milliseconds) * 5)
    {
        m_wall.start();
    }

    bool isSpent() const { return processNanoseconds() > m_cpuEnd || m_wall.elapsed() > m_wallLimit; }

private:
    static qint64 processNanoseconds()
    {
        timespec now {};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    qint64 m_cpuEnd;
    qint64 m_wallLimit;
    QElapsedTimer m_wall;
};

bool hasLocalName(QStringView qualifiedName, QLatin1String name)
{
    const qsizetype colon = qualifiedName.lastIndexOf(QLatin1Char(':'));
    return qualifiedName.sliced(colon + 1).compare(name, Qt::CaseInsensitive) == 0;
}

// A style or attribute text that names something outside the picture: an `@import`, or a `url(…)` that is not
// "#…". The renderer of Qt 6.4 reads neither, but what asks for them is left out of the drawing.
bool styleNamesOtherFiles(QStringView text)
{
    if (text.contains(QLatin1String("@import"), Qt::CaseInsensitive))
        return true;
    for (qsizetype at = text.indexOf(QLatin1String("url("), 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(QLatin1String("url("), at + 4, Qt::CaseInsensitive)) {
        qsizetype next = at + 4;
        while (next < text.size()
               && (text[next].isSpace() || text[next] == QLatin1Char('"') || text[next] == QLatin1Char('\'')))
            ++next;
        if (next >= text.size() || text[next] != QLatin1Char('#'))
            return true;
    }
    return false;
}

// A style sheet without its statements that name another file: each `@import`, and each rule (a block, an @media
// with all it holds) whose text names a file or address. The sheet's other rules stay as written. Statements are
// read at the sheet's top level, past comments and quoted strings, so a brace or semicolon inside either ends
// nothing; an unfinished statement at the end is judged as it stands.
QString sheetWithoutOtherFiles(QStringView sheet)
{
    QString kept;
    kept.reserve(sheet.size());
    qsizetype start = 0;
    int depth = 0;
    // The statement read so far without its comments and quoted strings: what it asks for.
    QString asked;
    const auto endStatement = [&](qsizetype end) {
        if (!styleNamesOtherFiles(asked))
            kept.append(sheet.sliced(start, end - start));
        start = end;
        asked.clear();
    };
    for (qsizetype at = 0; at < sheet.size(); ++at) {
        const QChar c = sheet[at];
        if (c == QLatin1Char('/') && at + 1 < sheet.size() && sheet[at + 1] == QLatin1Char('*')) {
            const qsizetype close = sheet.indexOf(QLatin1String("*/"), at + 2);
            at = close < 0 ? sheet.size() - 1 : close + 1;
            asked.append(QLatin1Char(' '));
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // A string ends nothing; only the address of a url() is what it asks for.
            const bool address = QStringView(asked).trimmed().endsWith(QLatin1String("url("), Qt::CaseInsensitive);
            const qsizetype opened = at;
            for (++at; at < sheet.size() && sheet[at] != c; ++at) {
                if (sheet[at] == QLatin1Char('\\'))
                    ++at;
            }
            at = std::min(at, sheet.size() - 1);
            asked.append(address ? sheet.sliced(opened, at - opened + 1) : QStringView(u"\"\""));
            continue;
        }
        asked.append(c);
        if (c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char('}')) {
            if (depth > 0 && --depth == 0)
                endStatement(at + 1);
        } else if (c == QLatin1Char(';') && depth == 0) {
            endStatement(at + 1);
        }
    }
    if (start < sheet.size())
        endStatement(sheet.size());
    return kept;
}

bool isHref(const QXmlStreamAttribute &attribute)
{
    return hasLocalName(attribute.qualifiedName(), QLatin1String("href"));
}

// What becomes of an element, judged by its name and attributes alone.
enum class ElementFate {
    drawn,
    drawnWithoutLink, // an <a>: its contents drawn, where it leads dropped (the renderer never follows it anyway)
    pictureFromData,  // an <image> of a data: address: decoded here, within the drawing's bounds
    leftOut,          // names another file or address: not read, the element and what it holds left undrawn
};

ElementFate fateOf(QStringView element, const QXmlStreamAttributes &attributes)
{
    const bool isImage = hasLocalName(element, QLatin1String("image"));
    const bool isLink = hasLocalName(element, QLatin1String("a"));
    bool hasData = false;
    bool hasLink = false;
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (isHref(attribute)) {
            const QStringView value = attribute.value().trimmed();
            // The renderer reads whatever path an <image> names, even one starting with "#": an image is drawn
            // only from a data: address, which is decoded here first.
            if (isImage && value.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
                hasData = true;
            else if (isLink)
                hasLink = true;
            else if (isImage || !value.startsWith(QLatin1Char('#')))
                return ElementFate::leftOut;
        } else if (styleNamesOtherFiles(attribute.value())) {
            return ElementFate::leftOut;
        }
    }
    if (isImage)
        return hasData ? ElementFate::pictureFromData : ElementFate::leftOut;
    return hasLink ? ElementFate::drawnWithoutLink : ElementFate::drawn;
}

// The bytes of a data: address ("data:[type][;base64],bytes") and whether its type names an SVG.
struct DataAddress {
    QByteArray bytes;
    bool saysSvg = false;
};

std::optional<DataAddress> dataAddress(QStringView address)
{
    const QStringView trimmed = address.trimmed();
    const qsizetype comma = trimmed.indexOf(QLatin1Char(','));
    if (!trimmed.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) || comma < 0)
        return std::nullopt;
    const QStringView header = trimmed.sliced(5, comma - 5);
    const QByteArray payload = trimmed.sliced(comma + 1).toLatin1();
    DataAddress data;
    data.saysSvg = header.contains(QLatin1String("svg"), Qt::CaseInsensitive);
    if (header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) {
        QByteArray compact = payload;
        compact.removeIf([](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; });
        const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        data.bytes = *decoded;
    } else {
        data.bytes = QByteArray::fromPercentEncoding(payload);
    }
    return data;
}

// The shape of a picture's elements and of the references between them, gathered while it is judged: the renderer
// follows each reference (a <use>, a gradient's or pattern's "#id", a fill's "url(#id)") by recursion, once per
// link, and builds a <use> chain in time that grows with the square of its length, so a long chain or a loop is
// refused before it reaches the renderer. Walked without recursion here.
class ReferenceShape {
public:
    // Called for each element in document order; `parent` is the open element's index, or -1.
    int add(int parent)
    {
        const int index = int(m_parents.size());
        m_parents.push_back(parent);
        m_firstChild.push_back(-1);
        m_nextSibling.push_back(-1);
        m_lastChild.push_back(-1);
        if (parent >= 0) {
            if (m_lastChild[size_t(parent)] < 0)
                m_firstChild[size_t(parent)] = index;
            else
                m_nextSibling[size_t(m_lastChild[size_t(parent)])] = index;
            m_lastChild[size_t(parent)] = index;
        }
        return index;
    }
    void name(int element, QStringView id)
    {
        if (!id.isEmpty())
            m_ids.insert(id.toString(), element);
    }
    void refer(int element, QStringView id)
    {
        if (!id.isEmpty())
            m_references.push_back({element, id.toString()});
    }

    // Whether the picture, drawn whole, follows no loop of references, no chain longer than `chainLimit` and draws
    // at most `drawLimit` elements, each reuse counted again.
    bool isBearable(int chainLimit, qint64 drawLimit) const
    {
        const size_t count = m_parents.size();
        // The references of each element, resolved, in one list ordered by element.
        std::vector<std::pair<int, int>> edges;
        for (const auto &[element, id] : m_references) {
            const auto found = m_ids.constFind(id);
            if (found != m_ids.constEnd())
                edges.push_back({element, *found});
        }
        std::sort(edges.begin(), edges.end());
        std::vector<int> firstEdge(count + 1, int(edges.size()));
        for (size_t at = edges.size(); at-- > 0;)
            firstEdge[size_t(edges[at].first)] = int(at);
        for (size_t element = count; element-- > 0;)
            firstEdge[element] = std::min(firstEdge[element], firstEdge[element + 1]);

        enum : quint8 { unseen, open, closed };
        std::vector<quint8> state(count, unseen);
        std::vector<int> chain(count, 0);
        std::vector<qint64> drawn(count, 0);
        struct Frame {
            int element;
            int child;
            int edge;
        };
        std::vector<Frame> stack;
        for (size_t root = 0; root < count; ++root) {
            if (m_parents[root] >= 0 || state[root] != unseen)
                continue;
            stack.push_back({int(root), m_firstChild[root], firstEdge[root]});
            state[root] = open;
            drawn[root] = 1;
            while (!stack.empty()) {
                Frame &frame = stack.back();
                const size_t element = size_t(frame.element);
                int next = -1;
                bool followsReference = false;
                if (frame.child >= 0) {
                    next = frame.child;
                } else if (frame.edge < firstEdge[element + 1]) {
                    next = edges[size_t(frame.edge)].second;
                    followsReference = true;
                }
                if (next < 0) {
                    state[element] = closed;
                    stack.pop_back();
                    continue;
                }
                if (state[size_t(next)] == open)
                    return false; // a loop
                if (state[size_t(next)] == unseen) {
                    state[size_t(next)] = open;
                    drawn[size_t(next)] = 1;
                    stack.push_back({next, m_firstChild[size_t(next)], firstEdge[size_t(next)]});
                    continue;
                }
                // `next` is done: its share is added and the frame moves on.
                if (followsReference) {
                    chain[element] = std::max(chain[element], chain[size_t(next)] + 1);
                    ++frame.edge;
                } else {
                    chain[element] = std::max(chain[element], chain[size_t(next)]);
                    frame.child = m_nextSibling[size_t(next)];
                }
                drawn[element] = std::min(drawn[element] + drawn[size_t(next)], drawLimit + 1);
                if (chain[element] > chainLimit || drawn[element] > drawLimit)
                    return false;
            }
        }
        return true;
    }

private:
    std::vector<int> m_parents;
    std::vector<int> m_firstChild;
    std::vector<int> m_nextSibling;
    std::vector<int> m_lastChild;
    QHash<QString, int> m_ids;
    std::vector<std::pair<int, QString>> m_references;
};

// The "#id" references of an attribute's value: a whole "#id" (href) and every "url(#id)" in it.
template<typename Found>
void forEachReference(QStringView value, Found found)
{
    const QStringView trimmed = value.trimmed();
    if (trimmed.startsWith(QLatin1Char('#')))
        found(trimmed.sliced(1));
    for (qsizetype at = value.indexOf(QLatin1String("url("), 0, Qt::CaseInsensitive); at >= 0;
         at = value.indexOf(QLatin1String("url("), at + 4, Qt::CaseInsensitive)) {
        const qsizetype end = value.indexOf(QLatin1Char(')'), at + 4);
        if (end < 0)
            break;
        QStringView id = value.sliced(at + 4, end - at - 4).trimmed();
        if (id.startsWith(QLatin1Char('"')) || id.startsWith(QLatin1Char('\'')))
            id = id.sliced(1);
        if (id.endsWith(QLatin1Char('"')) || id.endsWith(QLatin1Char('\'')))
            id.chop(1);
        id = id.trimmed();
        if (id.startsWith(QLatin1Char('#')))
            found(id.sliced(1));
    }
}

SvgDrawing::Drawing drawWithin(const QByteArray &svg, int largestSide, const ProcessorBudget &budget, int depth);
std::unique_ptr<QSvgRenderer> readWithin(const QByteArray &svg, int largestSide, const ProcessorBudget &budget,
                                         int depth, SvgDrawing::Refusal *refusal, bool *formatLeftOut);
QSize drawnSize(const QSvgRenderer &renderer, int largestSide);
SvgDrawing::Drawing drawnWithin(QSvgRenderer &renderer, int largestSide, const ProcessorBudget &budget);

// Pictures in data: addresses inside pictures in data: addresses… stop here: each level is drawn whole.
constexpr int dataPictureDepthLimit = 4;
// The pixels a picture in a data: address may declare: it is decoded whole in the helper's memory.
constexpr qint64 dataPicturePixelLimit = qint64(4096) * 4096;

// An <image>'s data: address as the renderer is given it: a raster picture Qt reads by its content (never an SVG,
// which Qt's reader would draw with the references it holds), in base64; an SVG judged and drawn here, within the
// same budget, and handed on as a PNG. Nothing when it cannot be read or passes a bound; `formatLeftOut` is set when
// that is because no reader here knows its format (HEIF, AVIF…), in it or in an SVG it holds.
std::optional<QString> judgedDataPicture(QStringView address, int largestSide, const ProcessorBudget &budget,
                                         int depth, bool *formatLeftOut)
{
    const std::optional<DataAddress> data = dataAddress(address);
    if (!data || data->bytes.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(data->bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format().toLower();
    if (data->saysSvg || format.startsWith("svg")) {
        if (depth + 1 >= dataPictureDepthLimit)
            return std::nullopt;
        const SvgDrawing::Drawing nested = drawWithin(data->bytes, largestSide, budget, depth + 1);
        if (nested.pictureFormatLeftOut)
            *formatLeftOut = true;
        if (!nested.ok())
            return std::nullopt;
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        if (!nested.image.save(&out, "PNG", 100))
            return std::nullopt;
        return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    }
    if (format.isEmpty() || !reader.canRead()) {
        *formatLeftOut = true;
        return std::nullopt;
    }
    const QSize size = reader.size();
    if (!size.isValid()
        || qint64(size.width()) * size.height() > dataPicturePixelLimit)
        return std::nullopt;
    return QStringLiteral("data:image/") + QString::fromLatin1(format) + QStringLiteral(";base64,")
        + QString::fromLatin1(data->bytes.toBase64());
}

std::optional<QByteArray> judged(const QByteArray &svg, SvgDrawing::Refusal *refusal, const ProcessorBudget &budget,
                                 int largestSide = 4096, int depth = 0, bool *formatLeftOut = nullptr)
{
    bool leftOut = false;
    if (!formatLeftOut)
        formatLeftOut = &leftOut;
    using SvgDrawing::Refusal;
    const auto refuse = [refusal](Refusal why) -> std::optional<QByteArray> {
        if (refusal)
            *refusal = why;
        return std::nullopt;
    };
    // Read as the renderer reads it: its encoding found the same way, names taken as written.
    QXmlStreamReader reader(svg);
    reader.setNamespaceProcessing(false);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    int elements = 0;
    qint64 styleCharacters = 0;
    ReferenceShape shape;
    std::vector<int> open;
    // While an element is left out: how many elements deep it is open (0 when none is).
    int leftOutDepth = 0;
    // The style sheet being read, written out whole at its end unless it names another file.
    std::optional<QString> styleSheet;
    QXmlStreamAttributes styleAttributes;
    QString styleName;
    for (qint64 tokens = 0; !reader.atEnd(); ++tokens) {
        if ((tokens & 1023) == 0 && budget.isSpent())
            return refuse(Refusal::overBudget);
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            for (const QXmlStreamEntityDeclaration &entity : reader.entityDeclarations()) {
                if (!entity.systemId().isEmpty() || !entity.publicId().isEmpty())
                    return refuse(Refusal::namesOtherFiles);
            }
            break;
        case QXmlStreamReader::EntityReference:
            // An entity the reader did not expand is one it would have to fetch.
            return refuse(Refusal::namesOtherFiles);
        case QXmlStreamReader::StartElement: {
            if (++elements > SvgDrawing::elementLimit || int(open.size()) >= SvgDrawing::nestingLimit)
                return refuse(Refusal::tooComplex);
            const QStringView name = reader.qualifiedName();
            const QXmlStreamAttributes attributes = reader.attributes();
            const int element = shape.add(open.empty() ? -1 : open.back());
            open.push_back(element);
            for (const QXmlStreamAttribute &attribute : attributes) {
                if (hasLocalName(attribute.qualifiedName(), QLatin1String("id")))
                    shape.name(element, attribute.value());
                else if (!isHref(attribute) || attribute.value().trimmed().startsWith(QLatin1Char('#')))
                    forEachReference(attribute.value(), [&](QStringView id) { shape.refer(element, id); });
            }
            if (leftOutDepth > 0 || styleSheet) {
                ++leftOutDepth;
                break;
            }
            ElementFate fate = fateOf(name, attributes);
            std::optional<QString> picture;
            if (fate == ElementFate::pictureFromData) {
                for (const QXmlStreamAttribute &attribute : attributes)
                    if (isHref(attribute) && !picture)
                        picture = judgedDataPicture(attribute.value(), largestSide, budget, depth, formatLeftOut);
                if (budget.isSpent())
                    return refuse(Refusal::overBudget);
                if (!picture)
                    fate = ElementFate::leftOut;
            }
            if (fate == ElementFate::leftOut) {
                leftOutDepth = 1;
                break;
            }
            if (hasLocalName(name, QLatin1String("style"))) {
                styleSheet = QString();
                styleName = name.toString();
                styleAttributes = attributes;
                break;
            }
            writer.writeStartElement(name.toString());
            for (const QXmlStreamAttribute &attribute : attributes)
                if (!isHref(attribute) || fate == ElementFate::drawn)
                    writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            // Qt 6.4's renderer takes an image's address from "xlink:href" as written.
            if (picture)
                writer.writeAttribute(QStringLiteral("xlink:href"), *picture);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty())
                open.pop_back();
            if (leftOutDepth > 0) {
                --leftOutDepth;
                break;
            }
            if (styleSheet) {
                // What of the sheet imports or names another file is left out; its other rules apply.
                const QString sheet = sheetWithoutOtherFiles(*styleSheet);
                if (!sheet.trimmed().isEmpty()) {
                    writer.writeStartElement(styleName);
                    for (const QXmlStreamAttribute &attribute : styleAttributes)
                        writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
                    writer.writeCharacters(sheet);
                    writer.writeEndElement();
                }
                styleSheet.reset();
                break;
            }
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            if (styleSheet) {
                styleCharacters += reader.text().size();
                if (styleCharacters > SvgDrawing::styleLimit)
                    return refuse(Refusal::tooComplex);
                if (leftOutDepth == 0)
                    styleSheet->append(reader.text());
                break;
            }
            if (leftOutDepth > 0)
                break;
            if (reader.isCDATA())
                writer.writeCDATA(reader.text().toString());
            else
                writer.writeCharacters(reader.text().toString());
            break;
        default:
            // The document's start and end, comments, processing instructions ("xml-stylesheet" among them, which
            // names a style sheet elsewhere): nothing the drawing needs.
            break;
        }
    }
    if (reader.hasError() || elements == 0)
        return refuse(Refusal::notWellFormed);
    if (!shape.isBearable(SvgDrawing::referenceChainLimit, SvgDrawing::drawnElementLimit))
        return refuse(Refusal::tooComplex);
    if (refusal)
        *refusal = Refusal::none;
    return out;
}

// Draws on an image through the engine below, which passes each drawing step on while the budget lasts and drops
// every step after it: the renderer cannot be stopped midway, its painter can.
class BudgetedPaintEngine : public QPaintEngine {
public:
    BudgetedPaintEngine(QImage *target, const ProcessorBudget *budget)
        : QPaintEngine(AllFeatures)
        , m_target(target)
        , m_budget(budget)
    {
    }

    bool isCutShort() const { return m_cutShort; }

    bool begin(QPaintDevice *) override { return m_painter.begin(m_target); }
    bool end() override { return m_painter.end(); }
    Type type() const override { return User; }

    void updateState(const QPaintEngineState &state) override
    {
        const DirtyFlags dirty = state.state();
        if (dirty & DirtyTransform)
            m_painter.setTransform(state.transform());
        if (dirty & DirtyPen)
            m_painter.setPen(state.pen());
        if (dirty & DirtyBrush)
            m_painter.setBrush(state.brush());
        if (dirty & DirtyBrushOrigin)
            m_painter.setBrushOrigin(state.brushOrigin());
        if (dirty & DirtyBackground)
            m_painter.setBackground(state.backgroundBrush());
        if (dirty & DirtyBackgroundMode)
            m_painter.setBackgroundMode(state.backgroundMode());
        if (dirty & DirtyFont)
            m_painter.setFont(state.font());
        if (dirty & DirtyClipPath)
            m_painter.setClipPath(state.clipPath(), state.clipOperation());
        if (dirty & DirtyClipRegion)
            m_painter.setClipRegion(state.clipRegion(), state.clipOperation());
        if (dirty & DirtyClipEnabled)
            m_painter.setClipping(state.isClipEnabled());
        if (dirty & DirtyHints)
            m_painter.setRenderHints(state.renderHints());
        if (dirty & DirtyCompositionMode)
            m_painter.setCompositionMode(state.compositionMode());
        if (dirty & DirtyOpacity)
            m_painter.setOpacity(state.opacity());
    }

    void drawPath(const QPainterPath &path) override
    {
        if (proceed())
            m_painter.drawPath(path);
    }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        if (!proceed())
            return;
        switch (mode) {
        case PolylineMode:
            m_painter.drawPolyline(points, count);
            break;
        case ConvexMode:
            m_painter.drawConvexPolygon(points, count);
            break;
        case OddEvenMode:
            m_painter.drawPolygon(points, count, Qt::OddEvenFill);
            break;
        case WindingMode:
            m_painter.drawPolygon(points, count, Qt::WindingFill);
            break;
        }
    }
    void drawRects(const QRectF *rects, int count) override
    {
        if (proceed())
            m_painter.drawRects(rects, count);
    }
    void drawLines(const QLineF *lines, int count) override
    {
        if (proceed())
            m_painter.drawLines(lines, count);
    }
    void drawEllipse(const QRectF &rect) override
    {
        if (proceed())
            m_painter.drawEllipse(rect);
    }
    void drawPoints(const QPointF *points, int count) override
    {
        if (proceed())
            m_painter.drawPoints(points, count);
    }
    void drawPixmap(const QRectF &rect, const QPixmap &pixmap, const QRectF &source) override
    {
        if (proceed())
            m_painter.drawPixmap(rect, pixmap, source);
    }
    void drawTiledPixmap(const QRectF &rect, const QPixmap &pixmap, const QPointF &offset) override
    {
        if (proceed())
            m_painter.drawTiledPixmap(rect, pixmap, offset);
    }
    void drawImage(const QRectF &rect, const QImage &image, const QRectF &source,
                   Qt::ImageConversionFlags flags) override
    {
        if (proceed())
            m_painter.drawImage(rect, image, source, flags);
    }
    void drawTextItem(const QPointF &position, const QTextItem &text) override
    {
        if (proceed())
            m_painter.drawTextItem(position, text);
    }

private:
    bool proceed()
    {
        if (!m_cutShort && m_budget->isSpent())
            m_cutShort = true;
        return !m_cutShort;
    }

    QImage *m_target;
    const ProcessorBudget *m_budget;
    QPainter m_painter;
    bool m_cutShort = false;
};

class BudgetedImageDevice : public QPaintDevice {
public:
    BudgetedImageDevice(QImage *target, const ProcessorBudget *budget)
        : m_target(target)
        , m_engine(target, budget)
    {
    }

    bool isCutShort() const { return m_engine.isCutShort(); }
    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_target->width();
        case PdmHeight:
            return m_target->height();
        case PdmWidthMM:
            return m_target->widthMM();
        case PdmHeightMM:
            return m_target->heightMM();
        case PdmNumColors:
            return m_target->colorCount();
        case PdmDepth:
            return m_target->depth();
        case PdmDpiX:
            return m_target->logicalDpiX();
        case PdmDpiY:
            return m_target->logicalDpiY();
        case PdmPhysicalDpiX:
            return m_target->physicalDpiX();
        case PdmPhysicalDpiY:
            return m_target->physicalDpiY();
        case PdmDevicePixelRatio:
            return int(m_target->devicePixelRatio());
        case PdmDevicePixelRatioScaled:
            return int(m_target->devicePixelRatio() * devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QImage *m_target;
    mutable BudgetedPaintEngine m_engine;
};

} // namespace

std::optional<QByteArray> SvgDrawing::selfContained(const QByteArray &svg, Refusal *refusal)
{
    const ProcessorBudget budget(budgetMs);
    return judged(svg, refusal, budget);
}

SvgDrawing::Drawing SvgDrawing::draw(const QByteArray &svg, int largestSide, int budgetMilliseconds)
{
    const ProcessorBudget budget(budgetMilliseconds);
    return drawWithin(svg, largestSide, budget, 0);
}

struct SvgDrawing::Reading::Private {
    explicit Private(int budgetMilliseconds)
        : budget(budgetMilliseconds)
    {
    }
    ProcessorBudget budget;
    std::unique_ptr<QSvgRenderer> renderer;
    Refusal refusal = Refusal::none;
    bool formatLeftOut = false;
};

SvgDrawing::Reading::Reading(const QByteArray &svg, int largestSide, int budget)
    : d(std::make_unique<Private>(budget))
{
    d->renderer = readWithin(svg, largestSide, d->budget, 0, &d->refusal, &d->formatLeftOut);
}

SvgDrawing::Reading::~Reading() = default;

SvgDrawing::Refusal SvgDrawing::Reading::refusal() const
{
    return d->refusal;
}

QSize SvgDrawing::Reading::sizeAt(int largestSide) const
{
    return d->renderer ? drawnSize(*d->renderer, largestSide) : QSize();
}

SvgDrawing::Drawing SvgDrawing::Reading::draw(int largestSide) const
{
    if (!d->renderer)
        return {{}, d->refusal};
    Drawing drawing = drawnWithin(*d->renderer, largestSide, d->budget);
    drawing.pictureFormatLeftOut = d->formatLeftOut;
    return drawing;
}

namespace {

// The SVG judged and read by the renderer, or nothing with the reason.
std::unique_ptr<QSvgRenderer> readWithin(const QByteArray &svg, int largestSide, const ProcessorBudget &budget,
                                         int depth, SvgDrawing::Refusal *refusal, bool *formatLeftOut)
{
    using SvgDrawing::Refusal;
    const std::optional<QByteArray> plain = judged(svg, refusal, budget, largestSide, depth, formatLeftOut);
    if (!plain)
        return nullptr;
    auto renderer = std::make_unique<QSvgRenderer>(*plain);
    if (!renderer->isValid()) {
        *refusal = Refusal::notWellFormed;
        return nullptr;
    }
    if (budget.isSpent()) {
        *refusal = Refusal::overBudget;
        return nullptr;
    }
    return renderer;
}

QSize drawnSize(const QSvgRenderer &renderer, int largestSide)
{
    QSizeF size = renderer.defaultSize();
    if (size.isEmpty())
        size = QSizeF(300, 150);
    const double largest = qMax(1, largestSide);
    if (size.width() > largest || size.height() > largest)
        size.scale(largest, largest, Qt::KeepAspectRatio);
    return size.toSize().expandedTo(QSize(1, 1));
}

SvgDrawing::Drawing drawnWithin(QSvgRenderer &renderer, int largestSide, const ProcessorBudget &budget)
{
    using SvgDrawing::Refusal;
    if (budget.isSpent())
        return {{}, Refusal::overBudget};
    QImage image(drawnSize(renderer, largestSide), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    BudgetedImageDevice device(&image, &budget);
    QPainter painter(&device);
    renderer.render(&painter);
    painter.end();
    if (device.isCutShort())
        return {{}, Refusal::overBudget};
    return {image, Refusal::none};
}

SvgDrawing::Drawing drawWithin(const QByteArray &svg, int largestSide, const ProcessorBudget &budget, int depth)
{
    using SvgDrawing::Refusal;
    Refusal refusal = Refusal::none;
    bool formatLeftOut = false;
    const std::unique_ptr<QSvgRenderer> renderer = readWithin(svg, largestSide, budget, depth, &refusal, &formatLeftOut);
    if (!renderer)
        return {{}, refusal, formatLeftOut};
    SvgDrawing::Drawing drawing = drawnWithin(*renderer, largestSide, budget);
    drawing.pictureFormatLeftOut = formatLeftOut;
    return drawing;
}

} // namespace
