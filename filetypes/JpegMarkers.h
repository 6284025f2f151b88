#pragma once
// A JPEG's markers walked from its start to its end marker: the segments
// where their lengths say, the entropy-coded data holding no marker but
// restarts and stuffed bytes. What a decoder that only warns of damage (the
// system's, on Windows) lets pass, this still tells.

#include <string>

#include "platform/ByteOrder.h"

// Empty when the markers hold together; else what is wrong and where.
std::string JpegStructureFault(ByteSpan jpeg);
