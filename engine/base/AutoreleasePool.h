// The pool that holds autoreleased objects until the end of the frame (game thread only).
#pragma once

#include <cstddef>
#include <vector>

namespace engine {

class Object;

class AutoreleasePool {
public:
    // The innermost pool; a process-wide pool always exists and is drained after every frame.
    static AutoreleasePool& current();
    // The process-wide pool that the director drains after every frame.
    static AutoreleasePool& framePool();

    // Pools nest: a pool made on the stack becomes current until it goes out of scope.
    AutoreleasePool();
    ~AutoreleasePool();
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    void add(Object* object);
    // Releases every object once, in the order they were added. Objects autoreleased while
    // draining land in the pool again and wait for the next drain.
    void drain();
    bool contains(const Object* object) const;
    size_t size() const { return objects_.size(); }

private:
    struct BottomTag {};
    explicit AutoreleasePool(BottomTag);

    std::vector<Object*> objects_;
    AutoreleasePool* outer_;
};

} // namespace engine
