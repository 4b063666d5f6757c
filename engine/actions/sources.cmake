# Sources of engine/actions.
list(APPEND ENGINE_SOURCES
  actions/Scheduler.cpp
  actions/Action.cpp
  actions/ActionManager.cpp
  actions/ActionInterval.cpp
)
