#include "Media/MemoryImageCache.h"

#include <QMutexLocker>

MemoryImageCache::MemoryImageCache(qint64 totalCostLimit, int countLimit)
    : m_totalCostLimit(totalCostLimit)
    , m_countLimit(countLimit)
{
}

std::optional<QImage> MemoryImageCache::object(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return std::nullopt;
    m_recency.splice(m_recency.begin(), m_recency, it->position);
    return it->image;
}

void MemoryImageCache::insert(const QString &key, const QImage &image, qint64 cost)
{
    QMutexLocker lock(&m_mutex);
    removeLocked(key);
    if (image.isNull() || cost > m_totalCostLimit)
        return;
    m_recency.push_front(key);
    m_entries.insert(key, Entry {image, cost, m_recency.begin()});
    m_totalCost += cost;
    trimLocked();
}

void MemoryImageCache::remove(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    removeLocked(key);
}

void MemoryImageCache::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
    m_recency.clear();
    m_totalCost = 0;
}

bool MemoryImageCache::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_entries.contains(key);
}

int MemoryImageCache::count() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_entries.size());
}

qint64 MemoryImageCache::totalCost() const
{
    QMutexLocker lock(&m_mutex);
    return m_totalCost;
}

qint64 MemoryImageCache::pixelCost(const QImage &image)
{
    return qint64(image.width()) * qint64(image.height()) * 4;
}

void MemoryImageCache::removeLocked(const QString &key)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    m_totalCost -= it->cost;
    m_recency.erase(it->position);
    m_entries.erase(it);
}

void MemoryImageCache::trimLocked()
{
    while (!m_recency.empty()
        && (m_totalCost > m_totalCostLimit || (m_countLimit > 0 && qsizetype(m_entries.size()) > m_countLimit))) {
        const QString oldest = m_recency.back();
        removeLocked(oldest);
    }
}
