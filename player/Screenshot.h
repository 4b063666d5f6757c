// Reading the current framebuffer back and writing it as a PNG file (top row first).
#pragma once

#include <string>

namespace player {

bool writeFramebufferPng(const std::string& path, int width, int height, std::string& error);

} // namespace player
