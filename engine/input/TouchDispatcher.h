// The touch dispatcher: hands the host's touches to the registered delegates. Targeted delegates
// come first, then standard ones; within each kind lower priorities come first, equal priorities in
// order of registration. A targeted delegate that claims a touch in touchBegan receives its moves,
// end and cancel; a swallowing one takes the touches it claimed away from every later delegate.
// Registrations and removals made while touches are being dispatched take effect when the
// dispatch ends (a removed delegate gets nothing more at once). Game thread only.
#pragma once

#include "engine/base/Object.h"
#include "engine/input/Touch.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class TouchDelegate;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

struct TouchHandlerInfo {
    bool targeted = false;
    int64_t priority = 0;
    bool swallowsTouches = false;
};

class TouchDispatcher : public Object {
public:
    // The process-wide dispatcher that the GL view feeds.
    static TouchDispatcher* getInstance();

    TouchDispatcher();
    ~TouchDispatcher() override;

    // A delegate that is an engine object is retained while it is registered. Registering a
    // delegate that is already registered replaces its registration (a targeted delegate keeps the
    // touches it has claimed when it stays targeted).
    void addStandardDelegate(TouchDelegate* delegate, int64_t priority);
    void addTargetedDelegate(TouchDelegate* delegate, int64_t priority, bool swallowsTouches);
    // Removes the delegate, whatever kind of handler it has; nothing when it has none.
    void removeDelegate(TouchDelegate* delegate);
    void removeAllDelegates();
    // A new priority moves the delegate behind the others of that priority.
    void setPriority(int64_t priority, TouchDelegate* delegate);
    // The registration of a delegate as it will be once pending changes are applied; false when
    // the delegate has none.
    bool findHandler(TouchDelegate* delegate, TouchHandlerInfo* info = nullptr) const;
    size_t delegateCount() const;

    bool isDispatchEvents() const { return dispatchEvents_; }
    void setDispatchEvents(bool dispatch) { dispatchEvents_ = dispatch; }

    void touches(const TouchList& touches, TouchPhase phase);
    void touchesBegan(const TouchList& list) { touches(list, TouchPhase::Began); }
    void touchesMoved(const TouchList& list) { touches(list, TouchPhase::Moved); }
    void touchesEnded(const TouchList& list) { touches(list, TouchPhase::Ended); }
    void touchesCancelled(const TouchList& list) { touches(list, TouchPhase::Cancelled); }

private:
    struct Handler;
    struct PendingOp {
        enum Kind { Add, Remove, RemoveAll, SetPriority } kind;
        TouchDelegate* delegate;
        std::unique_ptr<Handler> handler; // Add
        int64_t priority;                 // SetPriority
    };
    using HandlerList = std::vector<std::unique_ptr<Handler>>;

    void add(std::unique_ptr<Handler> handler);
    void applyAdd(std::unique_ptr<Handler> handler);
    void applyRemove(TouchDelegate* delegate);
    void applyRemoveAll();
    void applySetPriority(TouchDelegate* delegate, int64_t priority);
    void applyPending();
    Handler* liveHandler(TouchDelegate* delegate) const;
    static void insertSorted(HandlerList& list, std::unique_ptr<Handler> handler);

    HandlerList targeted_;
    HandlerList standard_;
    std::vector<PendingOp> pending_;
    int dispatching_ = 0; // depth: a delegate may feed touches from inside a dispatch
    bool dispatchEvents_ = true;
};

} // namespace engine
