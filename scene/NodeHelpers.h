// Free functions that scripts use on nodes: identity, a box hit test, registering a node as a
// targeted touch delegate, pausing and resuming a node or its subtree, and the GL scissor box in
// design points. They keep no state. Game thread only.
#pragma once

#include "engine/nodes/Node.h"

// Whether a and b are the same node object.
bool nodeIsEqual(engine::Node* a, engine::Node* b);
// Whether the scene point (x, y) lies on the box of the node's content size centred on its anchor
// point (edges included), in the node's own space. For anchors other than (0.5, 0.5) the box is
// shifted from the drawn area. False for a null node.
bool isTouch(engine::Node* node, float x, float y);
// Registers a node that is a touch delegate with the touch dispatcher, one touch at a time; any
// other node (or null) registers nothing and logs the failure.
void addTargetedDelegate(engine::Node* node, long long priority, bool swallowsTouches);
// Removes a touch-delegate node from the dispatcher, whatever its handler; nothing otherwise.
void removeTargetedDelegate(engine::Node* node);
// Pauses the node's timers and actions, and with `recursive` its whole subtree, depth-first.
void pauseNodeSchedulerAndActions(engine::Node* node, bool recursive);
// Resumes the node's timers and actions, and with `recursive` its whole subtree, depth-first.
void resumeNodeSchedulerAndActions(engine::Node* node, bool recursive);
// Sets the GL scissor box from design points (the GL view converts them to pixels) and leaves the
// scissor test off.
void setScissorInPoints(int x, int y, int width, int height);
