#pragma once

#include <cstdint>
#include <string>

// A moment in UTC, to the millisecond.
struct UtcTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

UtcTime currentUtcTime();

// "Screenshot_" year "-" month "-" day "_" hour "h" minute "m" second "s-" milliseconds ".tga",
// every number in decimal without leading zeros: Screenshot_2016-3-7_9h5m2s-31.tga.
std::string screenshotFileName(const UtcTime& time);

// The folder screenshots go to: the documents folder followed by "/QuorvicBralls/Screenshots";
// empty when there is no documents folder.
std::string screenshotFolder(const std::string& documentsFolder);

// Writes the current viewport of the default framebuffer's back buffer, the frame drawn and not
// yet swapped, as an uncompressed 32-bit TGA. The front buffer is no use here: after a swap it
// may hold nothing readable (it reads black under X servers without a compositor). False when
// nothing was written.
bool saveBackBufferTga(const std::string& path);
