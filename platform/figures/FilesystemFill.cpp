// How full a filesystem is, from its counts: the same on both systems.
#include "figures/PageFigures.h"

namespace tavik {

FilesystemFill FillOf(uint64_t nBlockSize, uint64_t nBlocks, uint64_t nFree, uint64_t nAvailable) {
    FilesystemFill fill;
    if (nFree > nBlocks) nFree = nBlocks;
    if (nAvailable > nFree) nAvailable = nFree;
    fill.totalBytes = nBlocks * nBlockSize;
    fill.freeBytes = nAvailable * nBlockSize;
    // df's rule: used of what users may fill (the blocks kept for root left
    // out), rounded up, so that a nearly full disk never reads less full.
    const uint64_t nUsed = nBlocks - nFree;
    const uint64_t nUsable = nUsed + nAvailable;
    fill.usedPercent = nUsable == 0 ? 0 : static_cast<int>((nUsed * 100 + nUsable - 1) / nUsable);
    return fill;
}

}  // namespace tavik
