// The scheduler. Entries removed while the scheduler ticks are only marked, and purged after the tick,
// so callbacks may schedule and unschedule anything, themselves included.
#include "engine/actions/Scheduler.h"

#include "engine/base/RefPtr.h"


#include <algorithm>
#include <cmath>

namespace engine {

Scheduler* Scheduler::getInstance()
{
    static Scheduler* scheduler = new Scheduler(); // lives for the process
    return scheduler;
}

Scheduler::Scheduler() = default;

Scheduler::~Scheduler()
{
    unscheduleAll();
    purgeRemoved();
}

// One reference is held per target however many entries it has. A target with selector timers and
// an update entry counts two, and only the first count stores the reference.
void Scheduler::retainTarget(Object* target)
{
    Hold& hold = holds_[target];
    if (hold.entries++ == 0)
        hold.target = target;
}

void Scheduler::releaseTarget(Object* target)
{
    auto it = holds_.find(target);
    if (it == holds_.end())
        return;
    if (--it->second.entries == 0) {
        // Out of the map before the release: the target's destructor may unschedule it again.
        RefPtr<Object> last = std::move(it->second.target);
        holds_.erase(it);
    }
}

// Groups marked as removed are passed over, so a target scheduled again during a tick gets a fresh
// group while the old one waits for the purge.
Scheduler::TargetTimers* Scheduler::timersFor(Object* target) const
{
    for (const auto& t : timerTargets_)
        if (t->target == target && !t->removed)
            return t.get();
    return nullptr;
}

Scheduler::UpdateEntry* Scheduler::updateFor(Object* target)
{
    // The pending list is searched too, so an update scheduled earlier in the same tick can be
    // found, paused or removed.
    for (std::vector<UpdateEntry>* list : {&updates_, &pendingUpdates_})
        for (UpdateEntry& u : *list)
            if (u.target == target && !u.removed)
                return &u;
    return nullptr;
}

void Scheduler::insertUpdate(const UpdateEntry& entry)
{
    // An insertion in the middle would shift entries under the index loop in update(), so it waits
    // for the purge after the tick.
    if (ticking_) {
        pendingUpdates_.push_back(entry);
        return;
    }
    // Goes before the first entry with a larger number: lower priorities run first and equal ones
    // keep their order of insertion. A new 0 among 0, 0, 5 lands at index 2.
    auto at = std::find_if(updates_.begin(), updates_.end(),
                           [&entry](const UpdateEntry& u) { return u.priority > entry.priority; });
    updates_.insert(at, entry);
}

void Scheduler::scheduleSelector(SEL_SCHEDULE selector, Object* target, float interval, bool paused,
                                 unsigned repeat, float delay)
{
    if (!target || !selector)
        return;
    TargetTimers* entry = timersFor(target);
    if (!entry) {
        // The paused argument applies only when the group is created; a target that already has
        // timers keeps its present state. The group holds the target once, not once per timer.
        timerTargets_.push_back(std::make_unique<TargetTimers>(TargetTimers{target, {}, paused, false}));
        entry = timerTargets_.back().get();
        retainTarget(target);
    }
    for (Timer& timer : entry->timers) {
        // Scheduling the same selector again restarts its timer with the new values instead of
        // adding a second one. The new generation tells update() that a callback did this, so it
        // does not end the timer.
        if (timer.selector == selector && !timer.removed) {
            timer.interval = interval;
            timer.repeat = repeat;
            timer.delay = delay;
            timer.elapsed = 0;
            timer.fired = 0;
            ++timer.generation;
            return;
        }
    }
    entry->timers.push_back(Timer{selector, interval, 0, repeat, 0, delay, false, 0});
}

void Scheduler::unscheduleSelector(SEL_SCHEDULE selector, Object* target)
{
    TargetTimers* entry = target ? timersFor(target) : nullptr;
    if (!entry)
        return;
    bool any = false;
    for (Timer& timer : entry->timers) {
        if (timer.selector == selector)
            timer.removed = true;
        // Notes whether a live timer is left. The group, and with it the hold on the target, lasts
        // until its last timer goes.
        any = any || !timer.removed;
    }
    if (!any) {
        // Marked before the release, which may destroy the target: a destructor that unschedules
        // again then finds no live group.
        entry->removed = true;
        releaseTarget(target);
    }
    if (!ticking_)
        purgeRemoved();
}

bool Scheduler::isScheduled(SEL_SCHEDULE selector, Object* target) const
{
    TargetTimers* entry = timersFor(target);
    if (!entry)
        return false;
    for (const Timer& timer : entry->timers)
        if (timer.selector == selector && !timer.removed)
            return true;
    return false;
}

void Scheduler::scheduleUpdateForTarget(Object* target, int priority, bool paused)
{
    if (!target)
        return;
    UpdateEntry* existing = updateFor(target);
    if (existing) {
        // The pause state is taken over even when the priority is unchanged and nothing else
        // happens.
        existing->paused = paused;
        if (existing->priority == priority)
            return;
        // The list is sorted by priority, so a new priority needs a new position. The old entry is
        // only marked, and its count in the hold passes to the new one.
        existing->removed = true; // replaced below; the target stays held throughout
    } else {
        retainTarget(target);
    }
    insertUpdate(UpdateEntry{target, priority, paused, false});
    if (!ticking_)
        purgeRemoved();
}

void Scheduler::unscheduleUpdateForTarget(Object* target)
{
    if (UpdateEntry* entry = updateFor(target)) {
        entry->removed = true;
        releaseTarget(target);
    }
    if (!ticking_)
        purgeRemoved();
}

void Scheduler::unscheduleAllForTarget(Object* target)
{
    if (!target)
        return;
    if (TargetTimers* entry = timersFor(target)) {
        for (Timer& timer : entry->timers)
            timer.removed = true;
        entry->removed = true;
        releaseTarget(target);
    }
    // Releases the update entry's own hold and, outside a tick, also purges the timers marked
    // above.
    unscheduleUpdateForTarget(target);
}

void Scheduler::unscheduleAll()
{
    // Targets are collected first because unscheduling changes the lists being walked. A target
    // with timers and an update is listed twice; the second pass finds nothing left to remove.
    std::vector<Object*> targets;
    for (const auto& t : timerTargets_)
        if (!t->removed)
            targets.push_back(t->target);
    for (std::vector<UpdateEntry>* list : {&updates_, &pendingUpdates_})
        for (const UpdateEntry& u : *list)
            if (!u.removed)
                targets.push_back(u.target);
    for (Object* target : targets)
        unscheduleAllForTarget(target);
    unscheduleAllScriptEntries();
}

void Scheduler::unscheduleAllScriptEntries()
{
    // Unscheduling purges the list it walks: walk the ids instead.
    std::vector<unsigned> ids;
    for (const ScriptEntry& s : scripts_)
        if (!s.removed)
            ids.push_back(s.id);
    for (unsigned id : ids)
        unscheduleScriptEntry(id);
}

// Covers selector timers and the update entry alike. Paused timers collect no time, so after a
// resume they continue from where they stood.
void Scheduler::pauseTarget(Object* target)
{
    if (TargetTimers* entry = timersFor(target))
        entry->paused = true;
    if (UpdateEntry* entry = updateFor(target))
        entry->paused = true;
}

void Scheduler::resumeTarget(Object* target)
{
    if (TargetTimers* entry = timersFor(target))
        entry->paused = false;
    if (UpdateEntry* entry = updateFor(target))
        entry->paused = false;
}

bool Scheduler::isTargetPaused(Object* target) const
{
    // The timer group answers first when a target has both kinds. A target with no entries counts
    // as not paused.
    if (TargetTimers* entry = timersFor(target))
        return entry->paused;
    // Walks the lists itself because updateFor() is not const.
    for (const std::vector<UpdateEntry>* list : {&updates_, &pendingUpdates_})
        for (const UpdateEntry& u : *list)
            if (u.target == target && !u.removed)
                return u.paused;
    return false;
}

unsigned Scheduler::scheduleScriptFunc(int handler, float interval, bool paused)
{
    unsigned id = nextScriptId_++;
    // Appending is allowed during a tick, since update() stops at the count it read at the start;
    // the new function first runs on the next tick.
    scripts_.push_back(ScriptEntry{id, ScriptCallback(handler), interval, 0, paused, false});
    return id;
}

void Scheduler::unscheduleScriptEntry(unsigned entryId)
{
    for (ScriptEntry& s : scripts_) {
        if (s.id == entryId && !s.removed) {
            // The entry stays in the list as a marked hole during a tick, so the indexes in
            // update() stay valid.
            s.removed = true;
            s.handler.reset();
        }
    }
    if (!ticking_)
        purgeRemoved();
}

size_t Scheduler::scriptEntryCount() const
{
    return static_cast<size_t>(
        std::count_if(scripts_.begin(), scripts_.end(), [](const ScriptEntry& s) { return !s.removed; }));
}

void Scheduler::setTimeScale(float scale)
{
    // A NaN or infinite scale would spoil the elapsed time of every timer, so it is ignored and
    // the old scale stays.
    if (std::isfinite(scale))
        timeScale_ = scale;
}

// Runs one tick: per-frame updates by priority, then selector timers, then script functions, all
// with the scaled dt. Callbacks may change any list, so entries are reached by index and their
// flags are read again just before use.
void Scheduler::update(float dt)
{
    dt *= timeScale_;
    ticking_ = true;

    // Entries added during the tick wait for the next one: iterate over the sizes at the start.
    size_t updateCount = updates_.size();
    for (size_t i = 0; i < updateCount; ++i) {
        UpdateEntry entry = updates_[i];
        if (entry.removed || entry.paused)
            continue;
        RefPtr<Object> hold(entry.target); // the update may unschedule its own target
        entry.target->update(dt);
    }

    size_t targetCount = timerTargets_.size();
    for (size_t i = 0; i < targetCount; ++i) {
        // This pointer stays valid through callbacks: each group has its own allocation, so growth
        // of the outer vector does not move it, and purging waits for the end of the tick.
        TargetTimers* entry = timerTargets_[i].get();
        size_t timerCount = entry->timers.size();
        for (size_t j = 0; j < timerCount && !entry->removed && !entry->paused; ++j) {
            Timer& timer = entry->timers[j];
            if (timer.removed)
                continue;
            timer.elapsed += dt;
            // The delay counts only before the first call. With delay 2 and interval 1 the calls
            // come at about 3, 4 and 5 seconds.
            float wait = timer.fired == 0 ? timer.delay + timer.interval : timer.interval;
            // The small tolerance lets a sum that falls short through float rounding fire now
            // instead of a frame late.
            if (timer.elapsed + 1e-6f < wait)
                continue;
            float elapsed = timer.elapsed;
            // The excess is not carried over and a timer fires at most once per tick: with
            // interval 1 and 1.2 elapsed, the callback receives 1.2 and counting restarts at 0.
            timer.elapsed = 0;
            // Tested before the increment, so `repeat` counts the calls after the first: 0 gives
            // one call and 2 gives three.
            bool last = timer.repeat != kRepeatForever && timer.fired >= timer.repeat;
            ++timer.fired;
            // Copied before the call, because scheduling another selector on this target can
            // reallocate the timers and leave `timer` dangling.
            SEL_SCHEDULE selector = timer.selector;
            unsigned generation = timer.generation;
            Object* target = entry->target;
            RefPtr<Object> hold(target); // the callback may unschedule its own target
            (target->*selector)(elapsed);
            // The last call ends the timer, unless the callback scheduled it again.
            if (last && !entry->removed && j < entry->timers.size() && !entry->timers[j].removed &&
                entry->timers[j].generation == generation)
                unscheduleSelector(selector, target);
        }
    }

    size_t scriptCount = scripts_.size();
    for (size_t i = 0; i < scriptCount; ++i) {
        ScriptEntry& s = scripts_[i];
        if (s.removed || s.paused)
            continue;
        s.elapsed += dt;
        if (s.elapsed + 1e-6f < s.interval)
            continue;
        float elapsed = s.elapsed;
        s.elapsed = 0;
        // The call may schedule or unschedule script functions, which moves the entries.
        s.handler.call({elapsed});
    }

    // Must be cleared before the purge: insertUpdate() would otherwise put the pending updates
    // straight back into the pending list.
    ticking_ = false;
    purgeRemoved();
}

void Scheduler::purgeRemoved()
{
    // Single timers go first, then whole groups. Erasing moves elements, so callers make sure that
    // no tick is running.
    for (auto& t : timerTargets_)
        t->timers.erase(std::remove_if(t->timers.begin(), t->timers.end(),
                                       [](const Timer& timer) { return timer.removed; }),
                        t->timers.end());
    timerTargets_.erase(std::remove_if(timerTargets_.begin(), timerTargets_.end(),
                                       [](const std::unique_ptr<TargetTimers>& t) { return t->removed; }),
                        timerTargets_.end());
    updates_.erase(std::remove_if(updates_.begin(), updates_.end(), [](const UpdateEntry& u) { return u.removed; }),
                   updates_.end());
    std::vector<UpdateEntry> pending;
    // Swapped out so that the loop walks a list insertUpdate() does not touch. Updates both added
    // and removed within one tick are dropped here without having run.
    pending.swap(pendingUpdates_);
    for (const UpdateEntry& u : pending)
        if (!u.removed)
            insertUpdate(u);
    scripts_.erase(std::remove_if(scripts_.begin(), scripts_.end(), [](const ScriptEntry& s) { return s.removed; }),
                   scripts_.end());
}

} // namespace engine
