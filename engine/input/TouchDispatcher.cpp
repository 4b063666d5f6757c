// The touch dispatcher.
#include "engine/input/TouchDispatcher.h"

#include "engine/base/RefPtr.h"
#include "engine/input/TouchDelegate.h"
#include "util/Trace.h"

#include <algorithm>

namespace engine {

// Routes each batch of host touches through two priority-sorted lists of handlers, the targeted
// one and then the standard one. Each handler binds a delegate to its settings and to the touches
// it has claimed, and those claims decide which targeted delegates get the later phases. While a
// dispatch runs, changes to the registrations are queued in pending_ and the lists keep their
// shape; the outermost dispatch replays the queue in order when it finishes. Outside a dispatch
// the same apply methods run at once. Queries answer as if the queue had been replayed already.
struct TouchDispatcher::Handler {
    Handler(TouchDelegate* d, int64_t p, bool t, bool s) : delegate(d), priority(p), targeted(t), swallows(s)
    {
        // Null for a delegate that is not an Object. Nothing here retains such a delegate, so its
        // owner must remove it before destroying it.
        object = dynamic_cast<Object*>(d);
    }
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;

    bool claims(Touch* touch) const { return std::find(claimed.begin(), claimed.end(), touch) != claimed.end(); }
    void unclaim(Touch* touch) { claimed.erase(std::remove(claimed.begin(), claimed.end(), touch), claimed.end()); }

    TouchDelegate* delegate;
    RefPtr<Object> object; // the delegate, when it is an engine object
    int64_t priority;
    bool targeted;
    bool swallows;
    bool removed = false; // removed during a dispatch; erased when it ends
    TouchList claimed;
};

TouchDispatcher* TouchDispatcher::getInstance()
{
    static TouchDispatcher* dispatcher = new TouchDispatcher(); // lives for the process
    return dispatcher;
}

TouchDispatcher::TouchDispatcher() = default;

TouchDispatcher::~TouchDispatcher()
{
    pending_.clear();
    applyRemoveAll();
}

void TouchDispatcher::addStandardDelegate(TouchDelegate* delegate, int64_t priority)
{
    if (delegate)
        add(std::make_unique<Handler>(delegate, priority, false, false));
}

void TouchDispatcher::addTargetedDelegate(TouchDelegate* delegate, int64_t priority, bool swallowsTouches)
{
    if (delegate)
        add(std::make_unique<Handler>(delegate, priority, true, swallowsTouches));
}

void TouchDispatcher::add(std::unique_ptr<Handler> handler)
{
    if (dispatching_ > 0) {
        // Read before the handler is moved into the queued operation, which needs the pointer for
        // the matching in findHandler and delegateCount.
        TouchDelegate* delegate = handler->delegate;
        pending_.push_back(PendingOp{PendingOp::Add, delegate, std::move(handler), 0});
        return;
    }
    applyAdd(std::move(handler));
}

void TouchDispatcher::removeDelegate(TouchDelegate* delegate)
{
    if (!delegate)
        return;
    if (dispatching_ > 0) {
        // No more calls from this dispatch; the handler goes when it ends.
        if (Handler* h = liveHandler(delegate))
            h->removed = true;
        // Queued even when there is no live handler, because an add queued earlier in the same
        // dispatch has to be undone too.
        pending_.push_back(PendingOp{PendingOp::Remove, delegate, nullptr, 0});
        return;
    }
    applyRemove(delegate);
}

void TouchDispatcher::removeAllDelegates()
{
    if (dispatching_ > 0) {
        for (auto* list : {&targeted_, &standard_})
            for (auto& h : *list)
                h->removed = true;
        pending_.push_back(PendingOp{PendingOp::RemoveAll, nullptr, nullptr, 0});
        return;
    }
    applyRemoveAll();
}

void TouchDispatcher::setPriority(int64_t priority, TouchDelegate* delegate)
{
    if (!delegate)
        return;
    if (dispatching_ > 0) {
        // The running dispatch keeps its order; the delegate changes place only when the queue is
        // applied.
        pending_.push_back(PendingOp{PendingOp::SetPriority, delegate, nullptr, priority});
        return;
    }
    applySetPriority(delegate, priority);
}

TouchDispatcher::Handler* TouchDispatcher::liveHandler(TouchDelegate* delegate) const
{
    for (const auto* list : {&targeted_, &standard_})
        for (const auto& h : *list)
            if (h->delegate == delegate && !h->removed)
                return h.get();
    return nullptr;
}

bool TouchDispatcher::findHandler(TouchDelegate* delegate, TouchHandlerInfo* info) const
{
    if (!delegate)
        return false;
    // Replay the pending changes over the live registration.
    bool found = false;
    TouchHandlerInfo result;
    if (Handler* h = liveHandler(delegate)) {
        found = true;
        result = TouchHandlerInfo{h->targeted, h->priority, h->swallows};
    }
    // Take a delegate registered at priority 1 that one dispatch removes, adds again at 4 and sets
    // to 7. liveHandler skips the flagged handler, the add sets found with 4, and the last step
    // makes it 7. A priority change while found is false is ignored, just as applySetPriority does
    // nothing without a handler.
    for (const PendingOp& op : pending_) {
        if (op.kind == PendingOp::RemoveAll || (op.kind == PendingOp::Remove && op.delegate == delegate)) {
            found = false;
        } else if (op.kind == PendingOp::Add && op.delegate == delegate) {
            found = true;
            result = TouchHandlerInfo{op.handler->targeted, op.handler->priority, op.handler->swallows};
        } else if (op.kind == PendingOp::SetPriority && op.delegate == delegate && found) {
            result.priority = op.priority;
        }
    }
    if (found && info)
        *info = result;
    return found;
}

size_t TouchDispatcher::delegateCount() const
{
    std::vector<TouchDelegate*> seen;
    for (const auto* list : {&targeted_, &standard_})
        for (const auto& h : *list)
            seen.push_back(h->delegate);
    for (const PendingOp& op : pending_)
        if (op.kind == PendingOp::Add)
            seen.push_back(op.delegate);
    // A delegate can be both live and queued, so duplicates go before counting. With A and B live,
    // A removed, and B and C added during a dispatch, seen is A, B, B, C, then A, B, C;
    // findHandler rejects A and the count is 2.
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    return static_cast<size_t>(
        std::count_if(seen.begin(), seen.end(), [this](TouchDelegate* d) { return findHandler(d); }));
}

void TouchDispatcher::insertSorted(HandlerList& list, std::unique_ptr<Handler> handler)
{
    int64_t priority = handler->priority;
    // Finds the first handler with a greater priority, so equal priorities stay in order of
    // registration. Inserting 5 into 0, 5, 5, 10 stops at the 10 and gives index 3.
    auto at = std::upper_bound(list.begin(), list.end(), priority,
                               [](int64_t p, const std::unique_ptr<Handler>& h) { return p < h->priority; });
    list.insert(at, std::move(handler));
}

// Takes the old handler out of whichever list holds it before inserting the new one. This keeps a
// delegate to one handler across both lists, which is why the searches here stop at the first
// match.
void TouchDispatcher::applyAdd(std::unique_ptr<Handler> handler)
{
    // A second registration replaces the first; a targeted one keeps its claimed touches.
    std::unique_ptr<Handler> old;
    for (auto* list : {&targeted_, &standard_}) {
        auto it = std::find_if(list->begin(), list->end(),
                               [&](const std::unique_ptr<Handler>& h) { return h->delegate == handler->delegate; });
        if (it != list->end()) {
            old = std::move(*it);
            list->erase(it);
            break;
        }
    }
    if (old && old->targeted && handler->targeted)
        handler->claimed = old->claimed;
    HandlerList& list = handler->targeted ? targeted_ : standard_;
    insertSorted(list, std::move(handler));
    old.reset(); // released last: the delegate may be left with no other owner
}

void TouchDispatcher::applyRemove(TouchDelegate* delegate)
{
    std::unique_ptr<Handler> gone;
    for (auto* list : {&targeted_, &standard_}) {
        auto it = std::find_if(list->begin(), list->end(),
                               [&](const std::unique_ptr<Handler>& h) { return h->delegate == delegate; });
        if (it != list->end()) {
            gone = std::move(*it);
            list->erase(it);
            break;
        }
    }
    // `gone` is released here, after the lists are consistent again.
}

void TouchDispatcher::applyRemoveAll()
{
    // The handlers move to locals, so the members are already empty when the delegates are
    // released at the end of the function. A delegate destructor that calls removeDelegate then
    // finds nothing to erase.
    HandlerList targeted = std::move(targeted_);
    HandlerList standard = std::move(standard_);
    targeted_.clear();
    standard_.clear();
}

void TouchDispatcher::applySetPriority(TouchDelegate* delegate, int64_t priority)
{
    for (auto* list : {&targeted_, &standard_}) {
        auto it = std::find_if(list->begin(), list->end(),
                               [&](const std::unique_ptr<Handler>& h) { return h->delegate == delegate; });
        if (it != list->end()) {
            std::unique_ptr<Handler> h = std::move(*it);
            list->erase(it);
            h->priority = priority;
            insertSorted(*list, std::move(h));
            return;
        }
    }
}

void TouchDispatcher::applyPending()
{
    while (!pending_.empty()) {
        // The batch is moved out first because releasing a delegate can run code that calls back
        // into the dispatcher; changes to pending_ then do not disturb the vector being walked.
        // The outer loop picks up whatever was queued meanwhile.
        std::vector<PendingOp> ops = std::move(pending_);
        pending_.clear();
        for (PendingOp& op : ops) {
            switch (op.kind) {
            case PendingOp::Add: applyAdd(std::move(op.handler)); break;
            case PendingOp::Remove: applyRemove(op.delegate); break;
            case PendingOp::RemoveAll: applyRemoveAll(); break;
            case PendingOp::SetPriority: applySetPriority(op.delegate, op.priority); break;
            }
        }
    }
}

void TouchDispatcher::touches(const TouchList& touches, TouchPhase phase)
{
    QUARNEL_TRACE_SCOPE("touch");
    if (touches.empty())
        return;
    if (!dispatchEvents_) {
        // Nobody hears of it, but a finished touch must not stay claimed: its object is freed and
        // a later touch may get the same address.
        if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled)
            for (auto& h : targeted_)
                for (Touch* touch : touches)
                    h->unclaim(touch);
        return;
    }
    // From here on, changes made by delegates are queued, which keeps the iterators of the loops
    // below valid.
    ++dispatching_;
    // The lists do not change shape while dispatching_ > 0: every change waits in pending_.
    TouchList remaining = touches;
    for (Touch* touch : touches) {
        for (auto& h : targeted_) {
            if (h->removed)
                continue;
            bool claimed = false;
            switch (phase) {
            case TouchPhase::Began:
                claimed = h->delegate->touchBegan(touch);
                // A repeated claim is not stored twice. A refusal also drops any claim left under
                // this pointer, so the handler gets no moves or end for a touch it declined.
                if (claimed && !h->claims(touch))
                    h->claimed.push_back(touch);
                else if (!claimed)
                    h->unclaim(touch);
                break;
            case TouchPhase::Moved:
                // The assignment is intended: the result guards the call and also feeds the
                // swallowing test after the switch.
                if ((claimed = h->claims(touch)))
                    h->delegate->touchMoved(touch);
                break;
            case TouchPhase::Ended:
                if ((claimed = h->claims(touch))) {
                    // Unclaimed before the call, so a dispatch started from inside touchEnded no
                    // longer finds this touch claimed.
                    h->unclaim(touch);
                    h->delegate->touchEnded(touch);
                }
                break;
            case TouchPhase::Cancelled:
                if ((claimed = h->claims(touch))) {
                    h->unclaim(touch);
                    h->delegate->touchCancelled(touch);
                }
                break;
            }
            // With touches A and B and a swallowing delegate that claims only A, later targeted
            // delegates see B alone and the standard ones get a list of just B. The break leaves
            // the handler loop and goes on with the next touch.
            if (claimed && h->swallows) {
                remaining.erase(std::remove(remaining.begin(), remaining.end(), touch), remaining.end());
                break;
            }
        }
    }
    if (!remaining.empty()) {
        for (auto& h : standard_) {
            if (h->removed)
                continue;
            switch (phase) {
            case TouchPhase::Began: h->delegate->touchesBegan(remaining); break;
            case TouchPhase::Moved: h->delegate->touchesMoved(remaining); break;
            case TouchPhase::Ended: h->delegate->touchesEnded(remaining); break;
            case TouchPhase::Cancelled: h->delegate->touchesCancelled(remaining); break;
            }
        }
    }
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        // A finished touch is claimed by nobody any more, also where a swallowing delegate kept it
        // from a later claimer.
        for (auto& h : targeted_)
            for (Touch* touch : touches)
                h->unclaim(touch);
    }
    // A nested dispatch ends at depth 1 or more and leaves the queue alone, since the outer one is
    // still walking the lists.
    if (--dispatching_ == 0)
        applyPending();
}

} // namespace engine
