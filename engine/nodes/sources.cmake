# Sources of engine/nodes.
