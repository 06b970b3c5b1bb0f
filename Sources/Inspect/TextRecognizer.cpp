#include "Inspect/TextRecognizer.h"

#include "Platform/Dispatch.h"

#include <QElapsedTimer>
#include <QHash>
#include <QVariant>
#include <QPainter>
#include <QPointer>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>

namespace {

bool isCJK(QChar c)
{
    const char16_t u = c.unicode();
    return c.script() == QChar::Script_Han || (u >= 0x3001 && u <= 0x303F) || (u >= 0xFF00 && u <= 0xFFEF);
}

// libtesseract runs parts of its work in OpenMP teams whose size it fixes itself, so omp_set_num_threads() does
// not reach them. On a busy machine their spinning threads turned a 0.1 s recognition into 20 to 80 s. No active
// parallel level makes every team one thread; this process has no other OpenMP user. (OMP_THREAD_LIMIT would do
// the same, but the runtime reads it once, before main.)
void limitOpenMPToOneThread()
{
    using SetLevels = void (*)(int);
    if (auto set = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")))
        set(0);
}

} // namespace

struct TextRecognizer::Private {
    SerialQueue queue {QStringLiteral("com.tobrel.text-recognition")};
    // Touched on the worker only.
    std::unique_ptr<tesseract::TessBaseAPI> api;
    bool initialized = false;
    // Main thread only: each owner's latest request, so a newer one can cancel it.
    QHash<QObject *, std::shared_ptr<std::atomic_bool>> latestByOwner;

    TextRecognizer::Result run(const QImage &image, const std::shared_ptr<std::atomic_bool> &cancelled);
};

TextRecognizer::TextRecognizer() : d(std::make_unique<Private>()) {}

TextRecognizer::~TextRecognizer()
{
    d->queue.waitUntilIdle();
    d->queue.sync([this] { d->api.reset(); });
}

TextRecognizer &TextRecognizer::shared()
{
    static TextRecognizer recognizer;
    return recognizer;
}

QString TextRecognizer::tesseractLanguages(const QStringList &languages)
{
    QStringList codes;
    for (const QString &language : languages) {
        if (language.startsWith(u"zh-Hans") || language == u"zh-CN")
            codes << QStringLiteral("chi_sim");
        else if (language.startsWith(u"en"))
            codes << QStringLiteral("eng");
    }
    codes.removeDuplicates();
    return codes.join(u'+');
}

QString TextRecognizer::joinedText(const QStringList &lines)
{
    QStringList kept;
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        QString out;
        out.reserve(trimmed.size());
        for (qsizetype i = 0; i < trimmed.size(); ++i) {
            const QChar c = trimmed.at(i);
            if (c.isSpace() && !out.isEmpty() && isCJK(out.back())) {
                qsizetype next = i;
                while (next < trimmed.size() && trimmed.at(next).isSpace())
                    ++next;
                if (next < trimmed.size() && isCJK(trimmed.at(next))) {
                    i = next - 1;
                    continue;
                }
            }
            out.append(c);
        }
        kept << out;
    }
    return kept.join(u'\n');
}

TextRecognizer::Result TextRecognizer::Private::run(const QImage &image,
                                                    const std::shared_ptr<std::atomic_bool> &cancelled)
{
    Result result;
    if (!initialized) {
        limitOpenMPToOneThread();
        api = std::make_unique<tesseract::TessBaseAPI>();
        const QByteArray languages = tesseractLanguages({QStringLiteral("zh-Hans"), QStringLiteral("en-US")}).toUtf8();
        // A null data path lets tesseract honour TESSDATA_PREFIX, else its installed data.
        if (api->Init(nullptr, languages.constData(), tesseract::OEM_LSTM_ONLY) != 0) {
            api.reset();
            result.error = QStringLiteral("the recognition data for %1 could not be loaded")
                               .arg(QString::fromUtf8(languages));
            return result;
        }
        api->SetPageSegMode(tesseract::PSM_AUTO);
        api->SetVariable("preserve_interword_spaces", "1");
        initialized = true;
    }
    const QImage pixels = preparedInput(image);
    if (pixels.isNull()) {
        result.error = QStringLiteral("the image could not be prepared");
        return result;
    }
    api->SetImage(pixels.constBits(), pixels.width(), pixels.height(), 3, int(pixels.bytesPerLine()));
    // Asked between words: stop when cancelled or out of time.
    struct Control {
        std::atomic_bool *cancelled;
        QElapsedTimer clock;
        bool late() const { return clock.elapsed() > TextRecognizer::timeLimitMs; }
    } control {cancelled.get(), {}};
    control.clock.start();
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = [](void *data, int) {
        const auto *control = static_cast<Control *>(data);
        return control->cancelled->load() || control->late();
    };
    monitor.cancel_this = &control;
    monitor.set_deadline_msecs(TextRecognizer::timeLimitMs);
    const int status = api->Recognize(&monitor);
    if (cancelled->load()) {
        api->Clear();
        result.error = QStringLiteral("cancelled");
        return result;
    }
    if (control.late()) {
        api->Clear();
        result.error = QStringLiteral("recognition took longer than %1 s").arg(TextRecognizer::timeLimitMs / 1000);
        return result;
    }
    if (status != 0) {
        api->Clear();
        result.error = QStringLiteral("tesseract could not recognize the image");
        return result;
    }
    QStringList lines;
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (text)
                lines << QString::fromUtf8(text.get());
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api->Clear();
    result.ok = true;
    result.text = joinedText(lines);
    return result;
}

QImage TextRecognizer::preparedInput(const QImage &image)
{
    QSize size = image.size();
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > maximumPixels) {
        const double scale = std::sqrt(double(maximumPixels) / double(pixels));
        size = QSize(qMax(1, int(size.width() * scale)), qMax(1, int(size.height() * scale)));
    }
    QImage prepared(size, QImage::Format_RGB888);
    if (prepared.isNull())
        return prepared;
    // Transparent pixels read as paper, not as black.
    prepared.fill(Qt::white);
    QPainter painter(&prepared);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), image);
    return prepared;
}

void TextRecognizer::cancel(QObject *owner)
{
    if (auto request = d->latestByOwner.take(owner))
        request->store(true);
}

void TextRecognizer::recognize(const QImage &image, QObject *owner, std::function<void(const Result &)> completion)
{
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    if (owner) {
        if (auto previous = d->latestByOwner.value(owner))
            previous->store(true);
        if (!owner->property("tobrelRecognizerWatch").toBool()) {
            owner->setProperty("tobrelRecognizerWatch", true);
            QObject::connect(owner, &QObject::destroyed, [this, owner] {
                if (auto request = d->latestByOwner.take(owner))
                    request->store(true);
            });
        }
        d->latestByOwner.insert(owner, cancelled);
    }
    QPointer<QObject> guard(owner);
    d->queue.async([this, image, cancelled, guard, owner, completion = std::move(completion)] {
        const Result result = cancelled->load() ? Result {false, {}, QStringLiteral("cancelled")}
                                                : d->run(image, cancelled);
        Dispatch::main([this, guard, owner, cancelled, result, completion] {
            if (owner && d->latestByOwner.value(owner) == cancelled)
                d->latestByOwner.remove(owner);
            if (cancelled->load() || (owner && !guard))
                return;
            completion(result);
        });
    });
}
