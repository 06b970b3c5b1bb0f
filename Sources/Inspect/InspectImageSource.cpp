#include "Inspect/InspectImageSource.h"

#include "Media/ImageLoader.h"

void LoaderImageSource::loadImage(const QUrl &url, ImageCompletion completion)
{
    m_loader.loadImage(url, std::move(completion));
}

void LoaderImageSource::loadFullResolutionImage(const QUrl &url, ImageCompletion completion)
{
    m_loader.loadFullResolutionImage(url, std::move(completion));
}

void LoaderImageSource::loadPreviewAndFullResolution(const QUrl &url, ImageCompletion preview,
                                                     ImageCompletion completion)
{
    m_loader.loadPreviewAndFullResolution(url, std::move(preview), std::move(completion));
}

void LoaderImageSource::loadFileSize(const QUrl &url, std::function<void(std::optional<qint64>)> completion)
{
    m_loader.loadFileSize(url, std::move(completion));
}

void LoaderImageSource::loadTechnicalMetadata(const QUrl &url, std::function<void(ImageTechnicalMetadata)> completion)
{
    m_loader.loadTechnicalMetadata(url, std::move(completion));
}

void LoaderImageSource::release(const QList<QUrl> &urls)
{
    m_loader.release(urls);
}

std::optional<PictureHelper::Refusal> LoaderImageSource::drawingRefusal(const QUrl &url) const
{
    return m_loader.drawingRefusal(url);
}
