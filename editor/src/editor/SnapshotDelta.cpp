// Snapshot deltas: the shared ends by block compares, the middle through
// zstd with the neighbour's middle as its reference prefix.
#include "editor/SnapshotDelta.h"

#include "core/Log.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace qel {

namespace {

// Fast enough to run in the frame that records a step; the reference
// prefix finds the unchanged records whatever the level.
constexpr int kCompressionLevel = 1;
// Bytes per memcmp in the head and tail scans; the scans finish byte by byte below this size.
constexpr std::size_t kCompareBlock = 4096;

// Deleters so that unique_ptr frees the zstd contexts on every return path.
struct CompressContextDelete
{
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DecompressContextDelete
{
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

// Counts the leading bytes shared within limit, whole blocks first, then single bytes. If the
// texts first differ at byte 5000, one block matches (n = 4096), the next block differs, and 904
// single steps give 5000.
std::size_t SharedHead(const char* a, const char* b, std::size_t limit)
{
    std::size_t n = 0;
    while (n + kCompareBlock <= limit && std::memcmp(a + n, b + n, kCompareBlock) == 0) n += kCompareBlock;
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

// The same scan run backwards. aEnd and bEnd point one past the last byte, and limit keeps the
// tail from reaching into the head.
std::size_t SharedTail(const char* aEnd, const char* bEnd, std::size_t limit)
{
    std::size_t n = 0;
    while (n + kCompareBlock <= limit &&
           std::memcmp(aEnd - n - kCompareBlock, bEnd - n - kCompareBlock, kCompareBlock) == 0)
        n += kCompareBlock;
    while (n < limit && aEnd[-1 - static_cast<std::ptrdiff_t>(n)] == bEnd[-1 - static_cast<std::ptrdiff_t>(n)]) ++n;
    return n;
}

// The smallest window that reaches from the end of the text back over the
// whole reference prefix.
int WindowLogFor(std::size_t bytes)
{
    // Starts at zstd's smallest window log and steps up until the window covers the bytes or hits
    // the library's largest. For 5000 bytes it stops at 13 (8192), provided the lower bound is not
    // above 13.
    const ZSTD_bounds bounds = ZSTD_cParam_getBounds(ZSTD_c_windowLog);
    int log = bounds.lowerBound;
    while (log < bounds.upperBound && (std::size_t{1} << log) < bytes) ++log;
    return log;
}

} // namespace

SnapshotDelta EncodeSnapshot(const std::string& text, const std::string& neighbour)
{
    SnapshotDelta delta;
    // The tail is searched only in what the head left of the shorter text. So head + tail never
    // exceeds either size, and the middle sizes below cannot wrap.
    const std::size_t shorter = std::min(text.size(), neighbour.size());
    delta.head = SharedHead(text.data(), neighbour.data(), shorter);
    delta.tail = SharedTail(text.data() + text.size(), neighbour.data() + neighbour.size(), shorter - delta.head);
    delta.middleSize = text.size() - delta.head - delta.tail;
    // No compressed data is needed here: decoding rebuilds the text from the neighbour's head and
    // tail alone.
    if (delta.middleSize == 0) return delta;

    const char* middle = text.data() + delta.head;
    const char* reference = neighbour.data() + delta.head;
    const std::size_t referenceSize = neighbour.size() - delta.head - delta.tail;
    const std::unique_ptr<ZSTD_CCtx, CompressContextDelete> context(ZSTD_createCCtx());
    if (context) {
        ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, kCompressionLevel);
        // The window spans the reference plus the middle, so matches can reach back to the start
        // of the prefix.
        ZSTD_CCtx_setParameter(context.get(), ZSTD_c_windowLog, WindowLogFor(referenceSize + delta.middleSize));
        // The frame carries no size or checksum; middleSize is kept in the delta and given to the
        // decoder instead.
        ZSTD_CCtx_setParameter(context.get(), ZSTD_c_contentSizeFlag, 0);
        ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 0);
        ZSTD_CCtx_refPrefix(context.get(), reference, referenceSize);
        // compressBound is the worst-case output size, so a successful compress2 always fits.
        delta.middle.resize(ZSTD_compressBound(delta.middleSize));
        const std::size_t packed =
            ZSTD_compress2(context.get(), delta.middle.data(), delta.middle.size(), middle, delta.middleSize);
        if (!ZSTD_isError(packed)) {
            delta.middle.resize(packed);
            // Drops the unused part of the buffer sized for the worst case, since Bytes() counts
            // capacity toward the history's budget.
            delta.middle.shrink_to_fit();
            return delta;
        }
    }
    // Reached when the context cannot be made or compression fails: the raw middle is kept and
    // flagged, so decoding copies it back.
    delta.stored = true;
    delta.middle.assign(middle, delta.middleSize);
    return delta;
}

std::string DecodeSnapshot(const SnapshotDelta& delta, const std::string& neighbour)
{
    // This must equal the referenceSize used by the encoder, so the neighbour must be the same
    // text the delta was encoded against.
    const std::size_t neighbourMiddle = neighbour.size() - delta.head - delta.tail;
    std::string text;
    text.reserve(delta.head + delta.middleSize + delta.tail);
    text.append(neighbour, 0, delta.head);
    if (delta.stored) {
        text.append(delta.middle);
    } else if (delta.middleSize > 0) {
        text.resize(delta.head + delta.middleSize);
        const std::unique_ptr<ZSTD_DCtx, DecompressContextDelete> context(ZSTD_createDCtx());
        std::size_t got = 0;
        if (context) {
            // A large level may have been encoded with a window above zstd's default decoding
            // limit, so that limit is raised to the maximum.
            ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax,
                                   ZSTD_dParam_getBounds(ZSTD_d_windowLogMax).upperBound);
            ZSTD_DCtx_refPrefix(context.get(), neighbour.data() + delta.head, neighbourMiddle);
            got = ZSTD_decompressDCtx(context.get(), text.data() + delta.head, delta.middleSize, delta.middle.data(),
                                      delta.middle.size());
        }
        // Only a failed allocation gets here: the step is lost, never the level.
        if (!context || ZSTD_isError(got) || got != delta.middleSize) {
            LogError("An undo step could not be restored: out of memory");
            return neighbour;
        }
    }
    // The tail is copied from the neighbour's end, whose bytes equal the text's end.
    text.append(neighbour, neighbour.size() - delta.tail, delta.tail);
    return text;
}

} // namespace qel
