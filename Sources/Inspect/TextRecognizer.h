#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Reads the text in an image with tesseract (Chinese and English in one pass, the LSTM engine, automatic page
// segmentation, its dictionaries) in a helper process, tobrel-ocr, so that a recognition can be stopped at once: a
// cancel ends the helper (tesseract would be asked only between words), and the next image starts a new one (its
// language data loaded again, about 0.4 s). One recognizer works on one worker thread with one helper, both made on
// first use; a newer request from the same owner cancels that owner's running or waiting one, and so do cancel()
// and the owner's end. An image is reduced to at most maximumPixels before it is read, and a recognition that runs
// past timeLimitMs stops with a failure. Get it with shared(); call it on the main thread.
class TextRecognizer {
public:
    struct Result {
        bool ok = false;
        // One recognized line per line, joined by joinedText().
        QString text;
        // Why recognition failed, for the log.
        QString error;
    };

    // The process's recognizer; a separate one (with its own worker and data) only where a test needs it.
    static TextRecognizer &shared();
    TextRecognizer();
    ~TextRecognizer();

    // Recognizes `image` on the worker and calls `completion` on the main thread while `owner` exists, unless a
    // later request of the same owner replaced this one.
    void recognize(const QImage &image, QObject *owner, std::function<void(const Result &)> completion);

    // Lines trimmed, empty ones dropped, spaces between two CJK characters removed, "\n" between.
    static QString joinedText(const QStringList &lines);
    // Stops the owner's running or waiting request: its completion never runs (a window that closes calls it).
    void cancel(QObject *owner);

    // What tesseract is given: the image on white paper, reduced (smoothly, keeping its shape) to at most
    // maximumPixels.
    static QImage preparedInput(const QImage &image);
    static constexpr qint64 maximumPixels = 16 * 1000 * 1000;
    static constexpr int timeLimitMs = 60 * 1000;

    // tobrel-ocr beside the program, unless TOBREL_OCR_HELPER names another (tests and benchmarks).
    static QString helperExecutable();
    // The running helper's process id (0 when none runs) and how many were started: tests.
    qint64 helperProcessId() const;
    int helperStarts() const;

    // The tesseract language list for the recognition languages: "zh-Hans", "en-US" → "chi_sim+eng".
    static QString tesseractLanguages(const QStringList &languages);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
