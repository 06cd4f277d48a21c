// A recording's frames as the library showed them, written out for other tools: the colour,
// depth and mask images and the skeletons drawn over the depth image as PNG files, and the
// joints as a CSV table.
//
// The images are made by the library's own conversions (src/frames), fed the recording's
// chunks in the order the library received them: each depth frame, its mapping, each colour
// frame and each skeleton frame as smoothing left it. So a colour frame's mask is made with
// the depth words and mapping the library held when it came, and with the colour image before
// it for the positions a single pass has not reached yet, exactly as the library made it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "Geometry.h"
#include "KinectRuntime.h"
#include "RecordingFormat.h"

namespace torvexa::recording {

// The library's state over a recording: its published images and joint table, its depth
// words and its depth-to-colour mapping, changed chunk by chunk as the library changed them.
class LibraryView {
public:
    LibraryView();
    LibraryView(const LibraryView&) = delete;
    LibraryView& operator=(const LibraryView&) = delete;

    enum class Made { nothing, depth, colorAndMask, joints };
    // The next chunk, in the recording's order; says what it changed. A skeleton frame that
    // came without its smoothed copy (a recording cut off between the two) is taken as
    // fetched when the next skeleton frame comes, or at finish().
    Made take(const Chunk& chunk);
    Made finish();

    const uint32_t* color() const { return color_.get(); }
    const uint32_t* depth() const { return depth_.get(); }
    const uint32_t* mask() const { return mask_.get(); }
    // The joint table (JOINT_TABLE_SIZE floats, as getFigure hands them to Java) and the
    // skeleton frame it was made from.
    const float* jointTable() const { return table_; }
    const runtime::SkeletonFrame& skeletonFrame() const { return skeleton_; }
    // The frame number and time stamp of the chunk it came in.
    uint32_t skeletonNumber() const { return skeletonNumber_; }
    int64_t skeletonTime() const { return skeletonTime_; }

private:
    Made takeSkeleton(const runtime::SkeletonFrame& frame, uint32_t number, int64_t time);

    std::unique_ptr<uint32_t[]> color_, colorBack_, depth_, mask_, maskBack_;
    std::unique_ptr<uint16_t[]> depthValues_;
    std::unique_ptr<int32_t[]> colorCoordinates_;
    std::unique_ptr<uint8_t[]> infrared_;  // an infrared frame in the colour layout
    float table_[JOINT_TABLE_SIZE];
    runtime::SkeletonFrame skeleton_{};
    bool pending_ = false;  // a fetched skeleton frame waiting for its smoothed copy
    runtime::SkeletonFrame pendingFrame_{};
    uint32_t pendingNumber_ = 0, skeletonNumber_ = 0;
    int64_t pendingTime_ = 0, skeletonTime_ = 0;
};

// The skeletons of a joint table drawn over an image, as the viewer draws them: for a
// tracked skeleton its bones (4 pixels wide between two tracked joints, 2 otherwise) and its
// joints (a filled dot when tracked, a ring when inferred); for a skeleton whose position only
// is known, a ring with a cross there. One colour per slot (SLOT_COLOURS, opaque).
constexpr uint32_t SLOT_COLOURS[SKELETON_COUNT] = {0xFF00E050u, 0xFFFF40C8u, 0xFF30B0FFu,
                                                   0xFFFFC800u, 0xFFFF6020u, 0xFFA060FFu};
void drawSkeletons(const float* jointTable, uint32_t* pixels);

// The bones as pairs of joints, from the hip centre outwards (as torvexa.Joints.bones()).
constexpr int32_t BONE_COUNT = 19;
extern const int32_t BONES[BONE_COUNT][2];

// The first line of joints.csv, and the rows of one skeleton frame: for each slot whose
// skeleton is tracked, one row per joint (0 to 19) and one for the skeleton's position (20);
// for a slot whose position only is known, the position's row.
extern const char* const JOINTS_CSV_HEADER;
std::string jointRows(uint32_t frameNumber, int64_t timeStamp, const runtime::SkeletonFrame& frame,
                      const float* jointTable);

struct ExportOptions {
    std::string folder;
    uint32_t from = 0;  // frame numbers, of each stream's own numbering, both included
    uint32_t to = UINT32_MAX;
    bool force = false;  // overwrite files that exist
};

// Writes what a LibraryView makes of the frames in the range, as it makes them.
class Exporter {
public:
    explicit Exporter(ExportOptions options) : options_(std::move(options)) {}
    ~Exporter();
    Exporter(const Exporter&) = delete;
    Exporter& operator=(const Exporter&) = delete;
    // Makes the folder and starts joints.csv; false with error() if it cannot, or if
    // joints.csv exists (without force).
    bool begin();
    // The next chunk; false with error() when a file exists (without force) or cannot be
    // written: nothing more is written then.
    bool take(const Chunk& chunk);
    bool finish();
    const std::string& error() const { return error_; }

    uint64_t images() const { return images_; }
    uint64_t jointRowsWritten() const { return rows_; }
    uint64_t framesInRange() const { return framesInRange_; }

private:
    bool made(LibraryView::Made what, uint32_t frameNumber, int64_t timeStamp);
    bool writePng(const char* stream, uint32_t frameNumber, const uint32_t* pixels);
    bool writeFile(const std::string& path, const uint8_t* bytes, size_t count);
    bool mayWrite(const std::string& path);

    const ExportOptions options_;
    LibraryView view_;
    std::string error_;
    std::FILE* csv_ = nullptr;
    std::string csvPath_;
    std::set<std::string> written_;
    uint64_t images_ = 0, rows_ = 0, framesInRange_ = 0;
};

}  // namespace torvexa::recording
