// The action manager. Removal during a step leaves a hole that is purged after the step.
#include "engine/actions/ActionManager.h"

#include "engine/actions/Action.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "util/Trace.h"

#include <algorithm>

namespace engine {

ActionManager* ActionManager::getInstance()
{
    static ActionManager* manager = new ActionManager(); // lives for the process
    return manager;
}

ActionManager::~ActionManager()
{
    removeAllActions();
    purge();
}

ActionManager::Entry* ActionManager::entryFor(Object* target) const
{
    for (const auto& e : entries_)
        if (e->target == target)
            return e.get();
    return nullptr;
}

void ActionManager::addAction(Action* action, Object* target, bool paused)
{
    if (!action || !target)
        return;
    Entry* entry = entryFor(target);
    if (!entry) {
        entries_.push_back(std::make_unique<Entry>(Entry{target, {}, paused}));
        entry = entries_.back().get();
    }
    for (Action* running : entry->actions)
        if (running == action)
            return;
    // One action has one target: started here, it no longer moves the node it was running on.
    if (Object* other = action->getOriginalTarget(); other && other != target)
        if (Entry* previous = entryFor(other))
            for (Action* running : previous->actions)
                if (running == action) {
                    log(1, "action: an action running on another node now runs here and stops there");
                    break;
                }
    entry->actions.push_back(action);
    action->startWithTarget(target);
}

void ActionManager::removeAt(Entry* entry, size_t index)
{
    RefPtr<Action> action = std::move(entry->actions[index]); // a hole until the purge; dropped after stop
    action->stop();
    if (!stepping_)
        purge();
}

void ActionManager::removeAllActions()
{
    // Purging waits until every entry has been walked.
    bool wasStepping = stepping_;
    stepping_ = true;
    for (size_t i = 0; i < entries_.size(); ++i)
        removeAllActionsFromTarget(entries_[i]->target.get());
    stepping_ = wasStepping;
    if (!stepping_)
        purge();
}

void ActionManager::removeAllActionsFromTarget(Object* target)
{
    Entry* entry = entryFor(target);
    if (!entry)
        return;
    // Purging waits until the loop is done: it would free the entry under the loop.
    bool wasStepping = stepping_;
    stepping_ = true;
    for (size_t i = 0; i < entry->actions.size(); ++i)
        if (entry->actions[i])
            removeAt(entry, i);
    stepping_ = wasStepping;
    if (!stepping_)
        purge();
}

void ActionManager::removeAction(Action* action)
{
    if (!action)
        return;
    for (size_t e = 0; e < entries_.size(); ++e) {
        Entry* entry = entries_[e].get();
        for (size_t i = 0; i < entry->actions.size(); ++i)
            if (entry->actions[i] == action) {
                removeAt(entry, i);
                return;
            }
    }
}

void ActionManager::removeActionByTag(int tag, Object* target)
{
    Entry* entry = entryFor(target);
    if (!entry)
        return;
    for (size_t i = 0; i < entry->actions.size(); ++i)
        if (entry->actions[i] && entry->actions[i]->getTag() == tag) {
            removeAt(entry, i);
            return;
        }
}

Action* ActionManager::getActionByTag(int tag, Object* target) const
{
    Entry* entry = entryFor(target);
    if (!entry)
        return nullptr;
    for (Action* action : entry->actions)
        if (action && action->getTag() == tag)
            return action;
    return nullptr;
}

unsigned ActionManager::numberOfRunningActionsInTarget(Object* target) const
{
    Entry* entry = entryFor(target);
    if (!entry)
        return 0;
    return static_cast<unsigned>(std::count_if(entry->actions.begin(), entry->actions.end(),
                                               [](const RefPtr<Action>& a) { return a != nullptr; }));
}

void ActionManager::pauseTarget(Object* target)
{
    if (Entry* entry = entryFor(target))
        entry->paused = true;
}

void ActionManager::resumeTarget(Object* target)
{
    if (Entry* entry = entryFor(target))
        entry->paused = false;
}

void ActionManager::update(float dt)
{
    QUARNEL_TRACE_SCOPE("actions");
    stepping_ = true;
    for (size_t e = 0; e < entries_.size(); ++e) {
        Entry* entry = entries_[e].get();
        if (entry->paused)
            continue;
        // Actions added during the step start stepping next frame.
        size_t count = entry->actions.size();
        for (size_t i = 0; i < count && !entry->paused; ++i) {
            Action* action = entry->actions[i];
            if (!action)
                continue;
            RefPtr<Action> hold(action); // the step may drop the last reference to it
            action->step(dt);
            // The step may have removed the action (or all of them); finish it only if it is still here.
            if (entry->actions[i] == action && action->isDone())
                removeAt(entry, i);
        }
    }
    stepping_ = false;
    purge();
}

void ActionManager::purge()
{
    for (size_t e = 0; e < entries_.size();) {
        Entry* entry = entries_[e].get();
        entry->actions.erase(std::remove(entry->actions.begin(), entry->actions.end(), nullptr), entry->actions.end());
        if (entry->actions.empty()) {
            // The target goes last: its destructor may come back here to stop its actions.
            RefPtr<Object> target = std::move(entry->target);
            entries_.erase(entries_.begin() + static_cast<long>(e));
        } else {
            ++e;
        }
    }
}

} // namespace engine
