# Sources of engine/script.
