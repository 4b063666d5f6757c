// The scheduler: timers (selectors of a target at an interval), per-frame updates by priority, and
// script functions (a Lua handle with an interval). Game thread only. A scheduled target is retained
// until its last entry is unscheduled.
#pragma once

#include "engine/base/Object.h"
#include "engine/base/RefPtr.h"
#include "engine/base/ScriptCallback.h"

#include <climits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {

using SEL_SCHEDULE = void (Object::*)(float);
#define schedule_selector(method) static_cast<engine::SEL_SCHEDULE>(&method)

class Scheduler : public Object {
public:
    static constexpr unsigned kRepeatForever = UINT_MAX - 1;

    // The game's scheduler, which the director ticks every frame. Created on first use and kept for
    // the process; other instances may be made for private use.
    static Scheduler* getInstance();

    Scheduler();
    ~Scheduler() override;

    // Advances every timer, update and script function by dt (scaled by the time scale).
    void update(float dt) override;

    // A NaN or infinite scale is ignored: it would turn every dt after it into NaN.
    void setTimeScale(float scale);
    float getTimeScale() const { return timeScale_; }

    // interval 0 fires every frame. `repeat` counts the calls after the first; `delay` waits before
    // it. Scheduling a selector that is already scheduled for the target starts it again with the
    // new interval, repeat and delay (also from inside its own last call).
    void scheduleSelector(SEL_SCHEDULE selector, Object* target, float interval, bool paused,
                          unsigned repeat = kRepeatForever, float delay = 0);
    void unscheduleSelector(SEL_SCHEDULE selector, Object* target);
    bool isScheduled(SEL_SCHEDULE selector, Object* target) const;

    // Calls target->update(dt) every frame; lower priorities run first, equal ones in order of arrival.
    void scheduleUpdateForTarget(Object* target, int priority, bool paused);
    void unscheduleUpdateForTarget(Object* target);

    void unscheduleAllForTarget(Object* target);
    void unscheduleAll();

    void pauseTarget(Object* target);
    void resumeTarget(Object* target);
    bool isTargetPaused(Object* target) const;

    // Calls the Lua function of `handler` with dt every `interval` seconds. The scheduler owns the
    // handle from now on and removes it when the entry is unscheduled. Returns the entry id (never 0).
    unsigned scheduleScriptFunc(int handler, float interval, bool paused);
    void unscheduleScriptEntry(unsigned entryId);
    // Every script entry, and nothing else (a game restarted in place keeps the engine's timers).
    void unscheduleAllScriptEntries();
    size_t scriptEntryCount() const;

private:
    struct Timer {
        SEL_SCHEDULE selector;
        float interval;
        float elapsed;
        unsigned repeat;
        unsigned fired;
        float delay;
        bool removed;
        unsigned generation; // bumped when the timer is scheduled again
    };
    struct TargetTimers {
        Object* target;
        std::vector<Timer> timers;
        bool paused;
        bool removed;
    };
    struct UpdateEntry {
        Object* target;
        int priority;
        bool paused;
        bool removed;
    };
    struct ScriptEntry {
        unsigned id;
        ScriptCallback handler;
        float interval;
        float elapsed;
        bool paused;
        bool removed;
    };

    TargetTimers* timersFor(Object* target) const;
    UpdateEntry* updateFor(Object* target);
    // Inserts by priority, after equal priorities; during a tick the entry waits until it ends.
    void insertUpdate(const UpdateEntry& entry);
    void retainTarget(Object* target);
    void releaseTarget(Object* target);
    void purgeRemoved();

    std::vector<std::unique_ptr<TargetTimers>> timerTargets_;
    std::vector<UpdateEntry> updates_;
    std::vector<UpdateEntry> pendingUpdates_; // scheduled during a tick
    std::vector<ScriptEntry> scripts_;
    struct Hold {
        RefPtr<Object> target;
        unsigned entries = 0;
    };
    std::unordered_map<Object*, Hold> holds_; // entries per target, each target held once
    unsigned nextScriptId_ = 1;
    float timeScale_ = 1;
    bool ticking_ = false;
};

} // namespace engine
