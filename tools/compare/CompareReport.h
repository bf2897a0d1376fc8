// The report of duoscope-compare: one line (or JSON object) per relative path of two trees.
#pragma once

#include "trees/StateView.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace duoscope::compare {

enum class ReportFormat { Lines, Json };

// Every path of both trees, or only the differences as `diff -rq` lists them (listDifferences).
enum class ReportScope { AllPaths, Differences };

// Appends `path` to `out` so that no byte of it can start a new line or column or act on a
// terminal: backslash as "\\", tab "\t", newline "\n", carriage return "\r"; other C0 controls,
// DEL, C1 controls (raw or as UTF-8) and every byte of an invalid UTF-8 sequence as "\xHH".
void appendEscapedPath(std::string& out, std::string_view path);

// Writes every path of both trees: the left tree's paths in its order, then the paths only the
// right tree has in its order, each as `state<TAB>sides<TAB>kind<TAB>path` (or as JSON), with the
// states of `states` (which must hold a comparison). Sides say which trees hold the path. With
// ReportScope::Differences only the rows of listDifferences, in its order, in the same form.
void writeReport(std::FILE* out, const trees::StateView& states, ReportFormat format,
                 ReportScope scope = ReportScope::AllPaths);

} // namespace duoscope::compare
