// The action manager: runs the actions of every target, one step per frame, and removes
// each action when it is done. Targets and actions are retained while they run. Game thread only.
#pragma once

#include "engine/actions/Action.h"
#include "engine/base/Object.h"
#include "engine/base/RefPtr.h"

#include <memory>
#include <vector>

namespace engine {


class ActionManager : public Object {
public:
    // The game's action manager; the director steps it before any game timer. Created on first use
    // and kept for the process.
    static ActionManager* getInstance();

    ActionManager() = default;
    ~ActionManager() override;

    // Starts `action` on `target`; a paused target's actions wait until it is resumed.
    void addAction(Action* action, Object* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(Object* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Object* target);
    Action* getActionByTag(int tag, Object* target) const;
    unsigned numberOfRunningActionsInTarget(Object* target) const;

    void pauseTarget(Object* target);
    void resumeTarget(Object* target);

    // Steps every action of every target that is not paused.
    void update(float dt) override;

private:
    struct Entry {
        RefPtr<Object> target;
        std::vector<RefPtr<Action>> actions; // null where an action was removed during a step
        bool paused;
    };

    Entry* entryFor(Object* target) const;
    void removeAt(Entry* entry, size_t index);
    void purge();

    std::vector<std::unique_ptr<Entry>> entries_;
    bool stepping_ = false;
};

} // namespace engine
