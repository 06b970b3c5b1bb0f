#pragma once

#include "Inspect/InspectImageSource.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>

#include <memory>

// A media loader that answers only when the test says so, and remembers what was asked.
class FakeImageSource : public InspectImageSource {
public:
    enum class Kind { preview, full, fileSize, metadata };
    struct Request {
        Kind kind;
        QUrl url;
        ImageCompletion image;
        std::function<void(std::optional<qint64>)> size;
        std::function<void(ImageTechnicalMetadata)> metadata;
    };
    struct State {
        QList<Request> pending;
        QList<std::pair<Kind, QUrl>> asked;
        // What the window said it no longer needs, in the order it said so.
        QList<QUrl> released;
        // Why the picture helper did not draw a file, as the loader would answer.
        QHash<QUrl, PictureHelper::Refusal> refusals;

        int count(Kind kind, const QUrl &url) const
        {
            return int(std::count(asked.begin(), asked.end(), std::pair(kind, url)));
        }
        // Answers the oldest pending request of that kind for the URL; false when there is none. Then one turn of the
        // event loop runs, as it does between two answers of the real loaders (the inspector renders in it).
        bool complete(Kind kind, const QUrl &url, std::optional<QImage> image = std::nullopt,
                      std::optional<qint64> size = std::nullopt)
        {
            for (int i = 0; i < pending.size(); ++i) {
                if (pending[i].kind != kind || pending[i].url != url)
                    continue;
                Request request = pending.takeAt(i);
                if (request.image)
                    request.image(image);
                else if (request.size)
                    request.size(size);
                else if (request.metadata)
                    request.metadata(ImageTechnicalMetadata{QStringLiteral("RGB"), 8, false});
                QCoreApplication::processEvents();
                return true;
            }
            return false;
        }
    };

    explicit FakeImageSource(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }
    void loadImage(const QUrl &url, ImageCompletion completion) override
    {
        add({Kind::preview, url, std::move(completion), {}, {}});
    }
    void loadFullResolutionImage(const QUrl &url, ImageCompletion completion) override
    {
        add({Kind::full, url, std::move(completion), {}, {}});
    }
    void loadFileSize(const QUrl &url, std::function<void(std::optional<qint64>)> completion) override
    {
        add({Kind::fileSize, url, {}, std::move(completion), {}});
    }
    void loadTechnicalMetadata(const QUrl &url, std::function<void(ImageTechnicalMetadata)> completion) override
    {
        add({Kind::metadata, url, {}, {}, std::move(completion)});
    }

    void release(const QList<QUrl> &urls) override { m_state->released += urls; }
    std::optional<PictureHelper::Refusal> drawingRefusal(const QUrl &url) const override
    {
        const auto found = m_state->refusals.constFind(url);
        return found == m_state->refusals.constEnd() ? std::nullopt : std::optional(*found);
    }

private:
    void add(Request request)
    {
        m_state->asked.append({request.kind, request.url});
        m_state->pending.append(std::move(request));
    }
    std::shared_ptr<State> m_state;
};
