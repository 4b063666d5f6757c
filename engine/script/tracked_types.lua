-- Types whose objects are pushed to Lua with identity tracking, per generated module.
-- Every other user type is pushed plainly.
return {
  Engine = {
    "Object", "Node", "Scene", "Layer", "Array", "Dictionary", "String",
    "Director", "Scheduler", "ActionManager", "NotificationCenter",
    "Action", "FiniteTimeAction",
  },
  Quarnel = {
    "XAnimateObject", "XAnimationSprite", "XEventCenter", "XHTTPRequest",
  },
}
