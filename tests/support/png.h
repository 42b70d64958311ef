// Writes a PNG image of one colour, for splash-screen tests.
#pragma once

#include <stdint.h>

#include <string>

namespace test_support {

// The bytes of a width x height PNG image filled with the colour red, green, blue.
std::string SolidPng(int width, int height, uint8_t red, uint8_t green, uint8_t blue);

}  // namespace test_support
