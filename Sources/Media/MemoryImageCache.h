#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>

#include <list>
#include <optional>

// A thread-safe in-memory image cache that evicts the least recently used entries once the total cost (and,
// when set, the number of entries) passes its limit. Costs are whatever the owner says; the media caches pass
// pixelCost(), so a high-density image counts for the memory it really takes, not for its size in points.
class MemoryImageCache {
public:
    explicit MemoryImageCache(qint64 totalCostLimit, int countLimit = 0);

    std::optional<QImage> object(const QString &key);
    // An entry costing more than the whole limit is not kept (an older entry under the key is dropped).
    void insert(const QString &key, const QImage &image, qint64 cost);
    void remove(const QString &key);
    void clear();

    bool contains(const QString &key) const;
    int count() const;
    qint64 totalCost() const;
    qint64 totalCostLimit() const { return m_totalCostLimit; }
    int countLimit() const { return m_countLimit; }

    // Width × height × 4 bytes, counted in pixels whatever the image's device pixel ratio.
    static qint64 pixelCost(const QImage &image);

private:
    struct Entry {
        QImage image;
        qint64 cost = 0;
        std::list<QString>::iterator position;
    };

    void removeLocked(const QString &key);
    void trimLocked();

    const qint64 m_totalCostLimit;
    const int m_countLimit;
    mutable QMutex m_mutex;
    QHash<QString, Entry> m_entries;
    std::list<QString> m_recency; // most recently used first
    qint64 m_totalCost = 0;
};
