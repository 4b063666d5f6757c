// Owning engine objects: a retaining pointer, and a map of retained objects by name (the caches).
// Both change reference counts, so both belong to the game thread.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>

namespace engine {

// Holds one reference to the object it points at, for as long as it points at it. Assigning
// retains the new object before releasing the old one, so assigning an object to itself, or one
// that only the old object kept alive, is safe.
template <typename T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    // Retains `object`.
    RefPtr(T* object) : ptr_(object) { if (ptr_) ptr_->retain(); }
    RefPtr(const RefPtr& other) : RefPtr(other.ptr_) {}
    RefPtr(RefPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ~RefPtr() { reset(); }

    RefPtr& operator=(const RefPtr& other)
    {
        reset(other.ptr_);
        return *this;
    }
    RefPtr& operator=(RefPtr&& other) noexcept
    {
        if (this != &other) {
            T* old = std::exchange(ptr_, std::exchange(other.ptr_, nullptr));
            if (old)
                old->release();
        }
        return *this;
    }
    RefPtr& operator=(T* object)
    {
        reset(object);
        return *this;
    }

    // Takes over a reference that the caller holds already (a new object, or a result documented
    // as retained for the caller): nothing is retained now, one release happens later.
    static RefPtr adopt(T* object)
    {
        RefPtr ref;
        ref.ptr_ = object;
        return ref;
    }

    // Points at `object` (retained) and releases the old one. The pointer is updated before the
    // release, so a destructor that runs then sees the new state.
    void reset(T* object = nullptr)
    {
        if (object)
            object->retain();
        T* old = std::exchange(ptr_, object);
        if (old)
            old->release();
    }

    // Hands this pointer's reference to the autorelease pool and lets go of the object, which
    // stays alive until the frame ends; returns it (for create functions and the like).
    T* autorelease()
    {
        T* object = std::exchange(ptr_, nullptr);
        if (object)
            object->autorelease();
        return object;
    }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    operator T*() const { return ptr_; }

private:
    T* ptr_ = nullptr;
};

// Objects kept by name, each retained once by the map. Iteration is in key order.
template <typename T, typename Key = std::string>
class RetainedMap {
public:
    using Map = std::map<Key, RefPtr<T>>;

    // Stores `object` under `key`, replacing (and releasing) what was there. A null object removes
    // the key.
    void insert(const Key& key, T* object)
    {
        if (!object) {
            erase(key);
            return;
        }
        entries_[key] = object;
    }

    // The object under `key`, null when absent; not retained for the caller.
    T* find(const Key& key) const
    {
        auto it = entries_.find(key);
        return it == entries_.end() ? nullptr : it->second.get();
    }
    bool contains(const Key& key) const { return entries_.count(key) != 0; }

    // Releases the object under `key`; false when there was none.
    bool erase(const Key& key)
    {
        auto it = entries_.find(key);
        if (it == entries_.end())
            return false;
        // Out of the map before the release, so a destructor that looks the key up finds nothing.
        RefPtr<T> held = std::move(it->second);
        entries_.erase(it);
        return true;
    }

    // Removes every entry for which `drop(key, object)` is true; returns how many.
    template <typename Pred>
    size_t eraseIf(Pred drop)
    {
        Map kept;
        size_t removed = 0;
        Map old;
        old.swap(entries_);
        for (auto& entry : old) {
            if (drop(entry.first, entry.second.get()))
                ++removed;
            else
                kept.emplace(entry.first, std::move(entry.second));
        }
        entries_.swap(kept);
        return removed; // `old` releases the removed objects here, with the map already updated
    }

    void clear()
    {
        Map old;
        old.swap(entries_);
    }

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    typename Map::const_iterator begin() const { return entries_.begin(); }
    // The first entry whose key is not below `key` (for walks over a range of keys).
    typename Map::const_iterator lowerBound(const Key& key) const { return entries_.lower_bound(key); }
    typename Map::const_iterator end() const { return entries_.end(); }

private:
    Map entries_;
};

} // namespace engine
