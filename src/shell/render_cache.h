#pragma once

// A small least-recently-used cache of rendered pictures, shared by every thread:
// the splash screen warms it on a worker while the UI thread reads it. Rendering
// happens outside the lock, so two threads asking for one key at once may both
// render it; the first one stored is kept.

#include <cstddef>
#include <list>
#include <mutex>
#include <utility>

#include <QImage>

namespace quarvel::shell {

template <typename Key>
class RenderCache {
public:
    explicit RenderCache(std::size_t capacity) : capacity_(capacity) {}

    template <typename Render>
    QImage get(const Key& key, Render&& render) {
        {
            std::lock_guard lock(mutex_);
            if (const QImage* hit = find(key)) return *hit;
        }
        QImage image = render();
        std::lock_guard lock(mutex_);
        if (const QImage* hit = find(key)) return *hit;
        entries_.emplace_front(key, image);
        if (entries_.size() > capacity_) entries_.pop_back();
        return image;
    }

private:
    // Moves a hit to the front. Called with the lock held.
    const QImage* find(const Key& key) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first == key) {
                entries_.splice(entries_.begin(), entries_, it);
                return &entries_.front().second;
            }
        }
        return nullptr;
    }

    const std::size_t capacity_;
    std::mutex mutex_;
    std::list<std::pair<Key, QImage>> entries_;  // most recent first; a handful of entries
};

}  // namespace quarvel::shell
