#pragma once

#include "Media/MediaInfo.h"
#include "Media/PictureHelper.h"

#include <QImage>
#include <QList>
#include <QUrl>

#include <functional>
#include <optional>

class ImageLoader;

// What the inspector asks of the media loader, as an interface so tests can answer when they choose. Every
// completion runs on the main thread, in a later turn or at once.
class InspectImageSource {
public:
    using ImageCompletion = std::function<void(std::optional<QImage>)>;

    virtual ~InspectImageSource() = default;
    // A preview, longest side at most 800.
    virtual void loadImage(const QUrl &url, ImageCompletion completion) = 0;
    virtual void loadFullResolutionImage(const QUrl &url, ImageCompletion completion) = 0;
    // Both for a picture the window shows: the preview first, then the whole (the loader reads a drawing once for
    // both).
    virtual void loadPreviewAndFullResolution(const QUrl &url, ImageCompletion preview, ImageCompletion completion)
    {
        loadImage(url, std::move(preview));
        loadFullResolutionImage(url, std::move(completion));
    }
    virtual void loadFileSize(const QUrl &url, std::function<void(std::optional<qint64>)> completion) = 0;
    virtual void loadTechnicalMetadata(const QUrl &url, std::function<void(ImageTechnicalMetadata)> completion) = 0;
    // Why a picture that did not load was not drawn by the picture helper, when that was why (answered from memory).
    virtual std::optional<PictureHelper::Refusal> drawingRefusal(const QUrl &url) const
    {
        Q_UNUSED(url);
        return std::nullopt;
    }
    // The window that asked for these items has closed: what only it needed (their pictures, full size and preview)
    // may go.
    virtual void release(const QList<QUrl> &urls) { Q_UNUSED(urls); }
};

// The application's media loader behind that interface; the loader must outlive it.
class LoaderImageSource : public InspectImageSource {
public:
    explicit LoaderImageSource(ImageLoader &loader)
        : m_loader(loader)
    {
    }
    void loadImage(const QUrl &url, ImageCompletion completion) override;
    void loadFullResolutionImage(const QUrl &url, ImageCompletion completion) override;
    void loadPreviewAndFullResolution(const QUrl &url, ImageCompletion preview, ImageCompletion completion) override;
    void loadFileSize(const QUrl &url, std::function<void(std::optional<qint64>)> completion) override;
    void loadTechnicalMetadata(const QUrl &url, std::function<void(ImageTechnicalMetadata)> completion) override;
    void release(const QList<QUrl> &urls) override;
    std::optional<PictureHelper::Refusal> drawingRefusal(const QUrl &url) const override;

private:
    ImageLoader &m_loader;
};
