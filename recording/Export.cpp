/*
 * Turns the chunks of a recording into PNG pictures and a table of joints in CSV. LibraryView
 * replays the chunks in their recorded order and keeps the current depth values, colour
 * coordinates, images and joint table; what it returns says which of them a chunk has just
 * completed. Exporter passes chunks to that view and writes out what was completed if its frame
 * number is in range. begin must succeed before take or finish, since both may write to the CSV
 * file it opens, and finish is needed at the end for a skeleton frame that still waits.
 */
#include "Export.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files.h"
#include "ImageConversion.h"
#include "Png.h"
#include "SkeletonProjection.h"

namespace torvexa::recording {

namespace {

using frames::COLOR_FRAME_BYTES;

// new[] leaves the pixels uninitialised, so they are filled here; an image can then be read before
// a frame has been converted into it.
std::unique_ptr<uint32_t[]> clearedImage() {
    std::unique_ptr<uint32_t[]> image(new uint32_t[PIXEL_COUNT]);
    std::fill_n(image.get(), PIXEL_COUNT, 0u);
    return image;
}

// Whether the library had bytes of this frame to convert: a lock that succeeded, with a pitch
// and an address. A recording keeps no bytes of a frame whose lock handed out none (or more
// than a frame holds), and the simulated sensor playing it hands out no address for them.
bool lockedWithBytes(const ImageRecord& record) {
    if (runtime::failed(record.lockStatus) || record.pitch == 0) return false;
    // A positive size with no bytes kept is refused. A size of 0 or less passes even without
    // bytes, so the callers must cope with an empty frame.
    return record.lockedBytes > 0 || record.size <= 0;
}

// Joint table values at a slot, row and column.
float tableAt(const float* table, int32_t slot, int32_t row, int32_t column) {
    // The table is flat: slots follow one another, each JOINT_ROWS rows long. Row JOINT_COUNT of a
    // slot is the skeleton's own position; columns 0 and 1 are image x and y as fractions, column
    // 3 is the state.
    return table[(slot * JOINT_ROWS + row) * JOINT_COLUMNS + column];
}

// States are stored as floats in the table, so they are rounded back to whole numbers before being
// compared.
int32_t stateAt(const float* table, int32_t slot, int32_t row) {
    return static_cast<int32_t>(std::lround(tableAt(table, slot, row, 3)));
}

// Pixels whose centre is within `radius` of the segment from a to b (a dot when a == b);
// with `ring`, only those between radius - ring and radius of a.
void paint(uint32_t* pixels, float ax, float ay, float bx, float by, float radius, float ring,
           uint32_t colour) {
    // The box around the segment, cut to the image, keeps the writes below inside the pixels. For
    // a dot at x = -60 with radius 10.5, right becomes -49 while left is 0, so the loops do not
    // run.
    const int32_t left =
        std::max<int32_t>(0, static_cast<int32_t>(std::floor(std::min(ax, bx) - radius)));
    const int32_t right = std::min<int32_t>(
        FRAME_WIDTH - 1, static_cast<int32_t>(std::ceil(std::max(ax, bx) + radius)));
    const int32_t top =
        std::max<int32_t>(0, static_cast<int32_t>(std::floor(std::min(ay, by) - radius)));
    const int32_t bottom = std::min<int32_t>(
        FRAME_HEIGHT - 1, static_cast<int32_t>(std::ceil(std::max(ay, by) + radius)));
    const float dx = bx - ax, dy = by - ay;
    const float length2 = dx * dx + dy * dy;
    for (int32_t y = top; y <= bottom; ++y) {
        for (int32_t x = left; x <= right; ++x) {
            const float px = x + 0.5f - ax, py = y + 0.5f - ay;
            // t is where the pixel's centre projects onto the segment, clamped to its ends, which
            // rounds them off. From (0,0) to (10,0), the centre (12.5,0.5) gives 1.25, clamped to
            // 1, and a distance of about 2.55. A dot has length 0 and must not divide by it.
            float t = length2 > 0 ? (px * dx + py * dy) / length2 : 0.0f;
            t = std::min(1.0f, std::max(0.0f, t));
            const float ex = px - t * dx, ey = py - t * dy;
            const float distance = std::sqrt(ex * ex + ey * ey);
            if (distance <= radius && (ring <= 0 || distance >= radius - ring)) {
                pixels[y * FRAME_WIDTH + x] = colour;
            }
        }
    }
}

// Joint table coordinates are fractions of the image; points far outside it are not drawn
// (nor are NaNs), so that a wild value cannot make the loops above long.
bool drawable(float x, float y) {
    // The margin lets a mark centred just outside still show the part that reaches in: a dot of
    // radius 4.5 at x = -3 covers pixels up to x = 1.5.
    return x > -64 && x < FRAME_WIDTH + 64 && y > -64 && y < FRAME_HEIGHT + 64;
}

// Nine significant digits are enough to read back exactly the same float.
std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

}  // namespace

// Pairs of joint rows. Joints 1 to 19 each appear once as the second of a pair, so the bones form
// a tree rooted at joint 0.
const int32_t BONES[BONE_COUNT][2] = {
    {0, 1},   {1, 2},  {2, 3},   {2, 4},   {4, 5},   {5, 6},  {6, 7},   {2, 8},   {8, 9},   {9, 10},
    {10, 11}, {0, 12}, {12, 13}, {13, 14}, {14, 15}, {0, 16}, {16, 17}, {17, 18}, {18, 19},
};

// The columns must stay in the order in which jointRows appends its values.
const char* const JOINTS_CSV_HEADER = "frame,time_ms,slot,id,joint,state,x,y,z,image_x,image_y";

LibraryView::LibraryView()
    : color_(clearedImage()),
      colorBack_(clearedImage()),
      depth_(clearedImage()),
      mask_(clearedImage()),
      maskBack_(clearedImage()),
      depthValues_(new uint16_t[PIXEL_COUNT]),
      colorCoordinates_(new int32_t[2 * PIXEL_COUNT]) {
    // As the library starts: "no player, mapped to pixel 0" and an empty joint table.
    std::fill_n(depthValues_.get(), PIXEL_COUNT, static_cast<uint16_t>(0));
    std::fill_n(colorCoordinates_.get(), 2 * PIXEL_COUNT, 0);
    std::fill_n(table_, JOINT_TABLE_SIZE, 0.0f);
}

// Returns what became ready to export. A mapping chunk changes the state and still returns
// nothing, because its effect shows in the next colour frame.
LibraryView::Made LibraryView::take(const Chunk& chunk) {
    switch (chunk.kind) {
        case Kind::depthFrame:
        case Kind::colorFrame: {
            if (chunk.payload.size() < IMAGE_RECORD_BYTES) return Made::nothing;
            const ImageRecord record = imageRecordAt(chunk.payload.data());
            const uint8_t* bytes = chunk.payload.data() + IMAGE_RECORD_BYTES;
            // The byte count in the record must match the payload exactly, because the conversions
            // below rely on it for how far they may read.
            if (record.lockedBytes != chunk.payload.size() - IMAGE_RECORD_BYTES ||
                !lockedWithBytes(record)) {
                return Made::nothing;
            }
            if (chunk.kind == Kind::depthFrame) {
                // The smaller of the two sizes, so that the conversion is not told of more bytes
                // than the payload holds: a size of 5000 with 1000 bytes locked gives 1000. With
                // no bytes, only a size of 0 or less gets here.
                const int32_t size =
                    record.lockedBytes > 0
                        ? std::min<int32_t>(record.size, static_cast<int32_t>(record.lockedBytes))
                        : record.size;
                frames::copyAndConvertDepth(bytes, size, depthValues_.get(), depth_.get(),
                                            PIXEL_COUNT);
                return Made::depth;
            }
            int32_t size = record.size;
            if (record.imageType == runtime::IMAGE_TYPE_INFRARED &&
                record.lockedBytes >= 2u * PIXEL_COUNT) {
                // The recording runtime hands the library an infrared frame in the colour
                // layout it asked for: each word's high byte as an opaque grey. The
                // recording keeps the words as the sensor gave them.
                if (!infrared_) infrared_.reset(new uint8_t[COLOR_FRAME_BYTES]);
                // The high byte is the second of each word: the bytes 40 1A (hex) give the grey
                // 1A, which is 26.
                for (int32_t i = 0; i < PIXEL_COUNT; ++i) {
                    const uint8_t grey = bytes[2 * i + 1];
                    uint8_t* pixel = &infrared_[4 * i];
                    pixel[0] = pixel[1] = pixel[2] = grey;
                    pixel[3] = 0;
                }
                bytes = infrared_.get();
                // The record's size describes the infrared words; the check below has to see the
                // size of the expanded image instead.
                size = COLOR_FRAME_BYTES;
            } else if (record.lockedBytes < static_cast<uint32_t>(COLOR_FRAME_BYTES)) {
                return Made::nothing;  // the library skips a frame shorter than one image
            }
            if (size < COLOR_FRAME_BYTES) return Made::nothing;
            // Uses the depth values and coordinates left by the latest depth and mapping chunks,
            // so feeding chunks in another order would give a different mask.
            frames::convertColorAndMask(bytes, depthValues_.get(), colorCoordinates_.get(),
                                        color_.get(), colorBack_.get(), maskBack_.get(),
                                        PIXEL_COUNT);
            // The back buffers become the current images, and the former ones are reused for the
            // next colour frame.
            std::swap(color_, colorBack_);
            std::swap(mask_, maskBack_);
            return Made::colorAndMask;
        }
        case Kind::mapping: {
            // What the runtime wrote into the library's coordinates, which keep whatever it
            // did not write.
            const size_t count =
                std::min<size_t>(chunk.payload.size() / 4, 2 * size_t{PIXEL_COUNT});
            // Bytes after the last whole value are ignored (10 bytes give two values), and a
            // payload that is too long stops at the end of the buffer.
            for (size_t i = 0; i < count; ++i)
                colorCoordinates_[i] = static_cast<int32_t>(get32(&chunk.payload[4 * i]));
            return Made::nothing;
        }
        case Kind::skeletonFetched: {
            if (chunk.payload.size() != sizeof(runtime::SkeletonFrame)) return Made::nothing;
            // A frame still waiting had no smoothed copy, so it is completed now, before the copy
            // below overwrites it. With frames 7 and 8 both fetched and only 8 smoothed, fetching
            // 8 returns 7, and smoothing returns 8.
            const Made made = finish();
            std::memcpy(&pendingFrame_, chunk.payload.data(), sizeof pendingFrame_);
            pendingNumber_ = chunk.frameNumber;
            pendingTime_ = chunk.timeStamp;
            pending_ = true;
            return made;
        }
        case Kind::skeletonSmoothed: {
            if (chunk.payload.size() != sizeof(runtime::SkeletonFrame)) return Made::nothing;
            // The library uses the frame as smoothing left it, whatever smoothing returned.
            runtime::SkeletonFrame frame;
            std::memcpy(&frame, chunk.payload.data(), sizeof frame);
            // The smoothed copy replaces the fetched one; left pending, the same frame would be
            // made a second time.
            pending_ = false;
            return takeSkeleton(frame, chunk.frameNumber, chunk.timeStamp);
        }
        default:
            return Made::nothing;
    }
}

// The flag is cleared first, so a second call returns nothing.
LibraryView::Made LibraryView::finish() {
    if (!pending_) return Made::nothing;
    pending_ = false;
    return takeSkeleton(pendingFrame_, pendingNumber_, pendingTime_);
}

// Frame, number, time and joint table change together, so that the rows and the picture made from
// them describe the same frame.
LibraryView::Made LibraryView::takeSkeleton(const runtime::SkeletonFrame& frame, uint32_t number,
                                            int64_t time) {
    skeleton_ = frame;
    skeletonNumber_ = number;
    skeletonTime_ = time;
    frames::buildJointTable(frame, table_);
    return Made::joints;
}

// Slots are drawn in ascending order, so where skeletons overlap the later slot covers the earlier
// one.
void drawSkeletons(const float* table, uint32_t* pixels) {
    for (int32_t slot = 0; slot < SKELETON_COUNT; ++slot) {
        const int32_t state = stateAt(table, slot, JOINT_COUNT);
        if (state == 0) continue;
        const uint32_t colour = SLOT_COLOURS[slot];
        auto x = [&](int32_t row) { return tableAt(table, slot, row, 0) * FRAME_WIDTH; };
        auto y = [&](int32_t row) { return tableAt(table, slot, row, 1) * FRAME_HEIGHT; };
        if (state == 1) {
            const float px = x(JOINT_COUNT), py = y(JOINT_COUNT);
            if (!drawable(px, py)) continue;
            // A ring from 7.5 to 10.5 pixels; the cross inside reaches 5 + 1.5 = 6.5, which leaves
            // a gap of one pixel.
            paint(pixels, px, py, px, py, 10.5f, 3.0f, colour);
            paint(pixels, px - 5, py, px + 5, py, 1.5f, 0, colour);
            paint(pixels, px, py - 5, px, py + 5, 1.5f, 0, colour);
            continue;
        }
        for (const auto& bone : BONES) {
            const int32_t a = stateAt(table, slot, bone[0]);
            const int32_t b = stateAt(table, slot, bone[1]);
            if (a == 0 || b == 0) continue;
            if (!drawable(x(bone[0]), y(bone[0])) || !drawable(x(bone[1]), y(bone[1]))) continue;
            // A bone is drawn at double width only when both its ends have state 2.
            paint(pixels, x(bone[0]), y(bone[0]), x(bone[1]), y(bone[1]),
                  a == 2 && b == 2 ? 2.0f : 1.0f, 0, colour);
        }
        for (int32_t joint = 0; joint < JOINT_COUNT; ++joint) {
            const int32_t jointState = stateAt(table, slot, joint);
            if (jointState == 0 || !drawable(x(joint), y(joint))) continue;
            // State 2 gives a filled dot; another non-zero state gives a ring from 3 to 5 pixels.
            paint(pixels, x(joint), y(joint), x(joint), y(joint), jointState == 2 ? 4.5f : 5.0f,
                  jointState == 2 ? 0 : 2.0f, colour);
        }
    }
}

std::string jointRows(uint32_t frameNumber, int64_t timeStamp, const runtime::SkeletonFrame& frame,
                      const float* table) {
    std::string rows;
    for (int32_t slot = 0; slot < SKELETON_COUNT; ++slot) {
        const runtime::SkeletonRecord& skeleton = frame.skeletons[slot];
        if (skeleton.trackingState == 0) continue;
        const bool tracked = skeleton.trackingState == 2;
        // A skeleton in state 2 gets a row for each joint, even joints in state 0, and then its
        // position as joint JOINT_COUNT; one in another state gets the position row alone.
        for (int32_t joint = tracked ? 0 : JOINT_COUNT; joint <= JOINT_COUNT; ++joint) {
            const bool position = joint == JOINT_COUNT;
            const runtime::SkeletonPoint& point =
                position ? skeleton.position : skeleton.jointPositions[joint];
            const int32_t state = position ? skeleton.trackingState : skeleton.jointStates[joint];
            rows += std::to_string(frameNumber) + ',' + std::to_string(timeStamp) + ',' +
                    std::to_string(slot) + ',' + std::to_string(skeleton.trackingId) + ',' +
                    std::to_string(joint) + ',' + std::to_string(state) + ',' + number(point.x) +
                    ',' + number(point.y) + ',' + number(point.z) + ',' +
                    number(tableAt(table, slot, joint, 0)) + ',' +
                    number(tableAt(table, slot, joint, 1)) + '\n';
        }
    }
    return rows;
}

// Closes the CSV file when finish was not reached or stopped early; finish sets the pointer to
// null, so the file is not closed twice.
Exporter::~Exporter() {
    if (csv_ != nullptr) std::fclose(csv_);
}

bool Exporter::mayWrite(const std::string& path) {
    // A file this export wrote is its own (two frames of one number): the later one wins.
    if (options_.force || written_.count(path) != 0 || os::fileSize(path) < 0) return true;
    error_ = path + ": exists; nothing after it was written (--force overwrites)";
    return false;
}

bool Exporter::begin() {
    if (!os::makeFolder(options_.folder)) {
        error_ = options_.folder + ": cannot be made";
        return false;
    }
    csvPath_ = options_.folder + os::pathSeparator() + "joints.csv";
    // Checked before opening, because mode "wb" would empty an existing file.
    if (!options_.force && os::fileSize(csvPath_) >= 0) {
        error_ = csvPath_ + ": exists; nothing was written (--force overwrites)";
        return false;
    }
    csv_ = os::openFile(csvPath_, "wb");
    if (csv_ == nullptr) {
        error_ = csvPath_ + ": cannot be written";
        return false;
    }
    written_.insert(csvPath_);
    const std::string header = std::string(JOINTS_CSV_HEADER) + '\n';
    if (std::fwrite(header.data(), 1, header.size(), csv_) != header.size()) {
        error_ = csvPath_ + ": writing failed";
        return false;
    }
    return true;
}

bool Exporter::take(const Chunk& chunk) {
    const LibraryView::Made what = view_.take(chunk);
    // A skeleton frame is made when its smoothed copy comes, or the next one: it keeps the
    // number and time stamp of its own chunk.
    if (what == LibraryView::Made::joints) {
        return made(what, view_.skeletonNumber(), view_.skeletonTime());
    }
    return made(what, chunk.frameNumber, chunk.timeStamp);
}

bool Exporter::finish() {
    const LibraryView::Made what = view_.finish();
    if (!made(what, view_.skeletonNumber(), view_.skeletonTime())) return false;
    // Closing writes out the rows still buffered, so a full disk may show up only here.
    const bool closed = std::fclose(csv_) == 0;
    csv_ = nullptr;
    if (!closed) error_ = csvPath_ + ": writing failed";
    return closed;
}

bool Exporter::made(LibraryView::Made what, uint32_t frameNumber, int64_t timeStamp) {
    // Both ends of the range are included. The view has already taken the chunk by now, so frames
    // before the range still supply the depth and coordinates that the first exported ones need.
    if (what == LibraryView::Made::nothing || frameNumber < options_.from ||
        frameNumber > options_.to) {
        return true;
    }
    // Counts completed frames, not files: a colour frame adds one here but two to images_.
    ++framesInRange_;
    switch (what) {
        case LibraryView::Made::depth:
            return writePng("depth", frameNumber, view_.depth());
        case LibraryView::Made::colorAndMask:
            return writePng("color", frameNumber, view_.color()) &&
                   writePng("mask", frameNumber, view_.mask());
        case LibraryView::Made::joints: {
            const std::string rows =
                jointRows(frameNumber, timeStamp, view_.skeletonFrame(), view_.jointTable());
            if (std::fwrite(rows.data(), 1, rows.size(), csv_) != rows.size()) {
                error_ = csvPath_ + ": writing failed";
                return false;
            }
            // Each row ends in one newline, so this counts rows; the header is not among them.
            rows_ += static_cast<uint64_t>(std::count(rows.begin(), rows.end(), '\n'));
            // Over the depth image the library held when the skeleton frame came.
            std::unique_ptr<uint32_t[]> picture(new uint32_t[PIXEL_COUNT]);
            // Drawn on a copy, since the view keeps its depth image until the next depth frame and
            // a later skeleton frame would otherwise show these marks too.
            std::copy_n(view_.depth(), PIXEL_COUNT, picture.get());
            drawSkeletons(view_.jointTable(), picture.get());
            return writePng("skeletons", frameNumber, picture.get());
        }
        case LibraryView::Made::nothing:
            break;
    }
    return true;
}

bool Exporter::writePng(const char* stream, uint32_t frameNumber, const uint32_t* pixels) {
    char name[64];
    // Padding to six digits keeps names in frame order: 42 becomes 000042. Larger numbers simply
    // take more digits.
    std::snprintf(name, sizeof name, "%s-%06u.png", stream, frameNumber);
    const std::string path = options_.folder + os::pathSeparator() + name;
    if (!mayWrite(path)) return false;
    const std::vector<uint8_t> png = pngOf(pixels, FRAME_WIDTH, FRAME_HEIGHT);
    if (png.empty()) {
        error_ = path + ": the image could not be compressed";
        return false;
    }
    if (!writeFile(path, png.data(), png.size())) return false;
    written_.insert(path);
    ++images_;
    return true;
}

bool Exporter::writeFile(const std::string& path, const uint8_t* bytes, size_t count) {
    std::FILE* file = os::openFile(path, "wb");
    if (file == nullptr) {
        error_ = path + ": cannot be written";
        return false;
    }
    const bool wrote = std::fwrite(bytes, 1, count, file) == count;
    // fclose comes first in the test so that the file is closed even after a short write. The
    // partial file is then removed, or a later export without force would stop at it.
    if (std::fclose(file) != 0 || !wrote) {
        os::removeFile(path);
        error_ = path + ": writing failed";
        return false;
    }
    return true;
}

}  // namespace torvexa::recording
