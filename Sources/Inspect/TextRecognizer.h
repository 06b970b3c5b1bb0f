#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Reads the text in an image with tesseract (Chinese and English in one pass, the LSTM engine, automatic page
// segmentation, its dictionaries). One recognizer works on one worker thread, made on first use; a newer
// request from the same owner cancels that owner's running or waiting one. Get it with shared(); call it on the
// main thread.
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
    // The tesseract language list for the recognition languages: "zh-Hans", "en-US" → "chi_sim+eng".
    static QString tesseractLanguages(const QStringList &languages);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
