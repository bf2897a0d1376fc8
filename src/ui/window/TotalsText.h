// The words of the totals line, made from counts alone: what the comparison found or its verdict,
// and where the content check stands. No widgets, so every wording is testable on its own.
#pragma once

#include "trees/CompareRules.h"
#include "trees/ContentCheck.h"
#include "ui/panels/DisplayOptions.h"
#include "ui/window/DiffTotals.h"

#include <QString>
#include <cstddef>
#include <cstdint>

namespace duoscope::ui {

// Where the content check stands, as far as the counts care.
enum class ContentPhase { Off, Checking, Complete, Cancelled };

// What the totals line knows when it speaks.
struct TotalsState {
    const DiffTotals* totals = nullptr; // the counts, or null while they are counted
    bool hasDiff = false;               // a comparison is there
    bool comparing = false;             // one is on its way
    bool comparedBySize = false;        // the comparison's own switches
    bool comparedByTime = false;
    bool linksAsLinks = false; // links compared as links, not followed
    trees::CompareRules rules; // what else the comparison looked at
    ContentPhase phase = ContentPhase::Off;
    bool settled = false; // the counts were made with every content known (or Content off)
    DisplayOptions options;
    QString note; // shown after the totals for a while (plain text)
};

struct TotalsText {
    QString text; // rich text: the unread counts are links to "unread"
    QString toolTip;
};

TotalsText totalsText(const TotalsState& state);

// "1.5 MiB": a byte count in the unit that suits it.
QString byteCount(std::uint64_t bytes);

// What the content check's figures say: the count not read after a Cancel, the files and bytes
// read while it runs, "Cancelling…" or "Checking contents…" before it reads.
struct ContentCheckState {
    bool cancelled = false; // ended by Cancel with pairs unread
    bool running = false;   // pairs are read now
    bool cancelRequested = false;
    std::size_t pairsNotRead = 0;
    std::size_t pairsToRead = 0;
    trees::ContentProgress progress;
};
QString contentCheckText(const ContentCheckState& state);

} // namespace duoscope::ui
