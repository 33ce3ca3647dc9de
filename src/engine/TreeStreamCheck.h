#pragma once

#include <juce_core/juce_core.h>

/** Checks the framework's binary value-tree stream before its reader sees it: that reader
    sizes memory from the counts it finds, stops quietly at the end of the data and
    recurses once a level. Used by every reader of such files (projects, plug-in
    snapshots, controllers).

    Any thread; nothing is shared.
*/
namespace TreeStreamCheck
{
    /** True when the bytes hold exactly one well-formed value-tree stream with valid
        UTF-8 names and texts, nested at most maxDepth deep; checked without allocating
        anything from the counts it holds. */
    bool isWholeTreeStream (const void* data, size_t numBytes, int maxDepth = 200);
}
