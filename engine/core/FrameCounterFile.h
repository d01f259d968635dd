// The count of presented frames, published for tests outside the process:
// with QEL_TEST_FRAME_COUNTER naming a file, the frame loop keeps the count
// there (eight bytes, native order, mapped shared), so a test can see the
// window draw by its frames rather than by pictures taken some time apart.
#pragma once

#include <cstdint>

namespace qel {

class FrameCounterFile
{
public:
    // Maps the file QEL_TEST_FRAME_COUNTER names; without it, publishes nothing.
    FrameCounterFile();
    ~FrameCounterFile();
    FrameCounterFile(const FrameCounterFile&) = delete;
    FrameCounterFile& operator=(const FrameCounterFile&) = delete;

    void Publish(std::int64_t frames);

private:
    std::int64_t* m_Count = nullptr;
};

} // namespace qel
