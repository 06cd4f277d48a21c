// The export's pieces: what the library makes of a recording's chunks, worked out here by
// hand for frames made to show each rule (the grey of a depth word, the colour's alpha, the
// mask's source position and the colour frame before it, an infrared frame, a failed lock,
// a skeleton frame as smoothing left it); the skeletons drawn; and joints.csv against the
// skeleton frames that were recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Export.h"
#include "Files.h"
#include "MemorySink.h"
#include "RecordingReader.h"
#include "RecordingWriter.h"
#include "TestPaths.h"

namespace torvexa::recording {
namespace {

constexpr int32_t WIDTH = 640, HEIGHT = 480, PIXELS = WIDTH * HEIGHT;

Chunk imageChunk(Kind kind, uint32_t frameNumber, const std::vector<uint8_t>& bytes,
                 int32_t lockStatus = 0, int32_t imageType = -1) {
    ImageRecord record;
    record.lockStatus = lockStatus;
    record.pitch = kind == Kind::depthFrame ? 2 * WIDTH : 4 * WIDTH;
    record.size = static_cast<int32_t>(bytes.size());
    record.imageType = imageType >= 0 ? imageType : kind == Kind::depthFrame ? 0 : 1;
    record.resolution = 2;
    record.lockedBytes = static_cast<uint32_t>(bytes.size());
    Chunk chunk;
    chunk.kind = kind;
    chunk.frameNumber = frameNumber;
    chunk.payload.resize(IMAGE_RECORD_BYTES);
    putImageRecord(record, chunk.payload.data());
    chunk.payload.insert(chunk.payload.end(), bytes.begin(), bytes.end());
    return chunk;
}

// Depth word of pixel i: a distance that runs through every high byte, a player on the
// left half of each row.
uint16_t depthWord(int32_t i) {
    return static_cast<uint16_t>((i * 7 % 8192) << 3 | (i % WIDTH < WIDTH / 2 ? 2 : 0));
}
bool player(int32_t i) { return i % WIDTH < WIDTH / 2; }
// Colour words with an alpha byte that the library must replace.
uint32_t colourWord(int32_t i, uint32_t frame) {
    return ((static_cast<uint32_t>(i) * 2654435761u + frame * 977u) & 0x00FFFFFFu) | 0x5A000000u;
}

std::vector<uint8_t> depthBytes() {
    std::vector<uint8_t> bytes(2 * PIXELS);
    for (int32_t i = 0; i < PIXELS; ++i)
        put16(&bytes[2 * i], depthWord(i));
    return bytes;
}

std::vector<uint8_t> colourBytes(uint32_t frame) {
    std::vector<uint8_t> bytes(4 * PIXELS);
    for (int32_t i = 0; i < PIXELS; ++i)
        put32(&bytes[4 * i], colourWord(i, frame));
    return bytes;
}

// Every depth pixel mapped one pixel to its right: the source position is ahead of the pass
// (s = i + 1), so the mask shows the colour frame before; the last column maps off the image
// and keeps the position of the pixel before it, which is its own (s = i).
Chunk mappingChunk(uint32_t frameNumber) {
    Chunk chunk;
    chunk.kind = Kind::mapping;
    chunk.frameNumber = frameNumber;
    chunk.payload.resize(8 * PIXELS);
    for (int32_t i = 0; i < PIXELS; ++i) {
        put32(&chunk.payload[8 * i], static_cast<uint32_t>(i % WIDTH + 1));
        put32(&chunk.payload[8 * i + 4], static_cast<uint32_t>(i / WIDTH));
    }
    return chunk;
}

uint32_t expectedGrey(uint16_t word) {
    const uint32_t high = word >> 8;
    if (high == 0) return 0xFF000000u;
    const uint32_t grey = 255 - high;
    return 0xFF000000u | grey << 16 | grey << 8 | grey;
}

TEST(LibraryView, MakesTheImagesAsTheLibraryDoes) {
    LibraryView view;
    const std::vector<uint8_t> depth = depthBytes();
    EXPECT_EQ(LibraryView::Made::depth, view.take(imageChunk(Kind::depthFrame, 5, depth)));
    for (const int32_t i : {0, 1, 255, 256, 2047, 2048, PIXELS / 2 + 3, PIXELS - 1})
        EXPECT_EQ(expectedGrey(depthWord(i)), view.depth()[i]) << "pixel " << i;
    EXPECT_EQ(0xFF000000u, view.depth()[0]);  // no reading: black, not white
    EXPECT_EQ(LibraryView::Made::nothing, view.take(mappingChunk(5)));

    // The first colour frame: no frame before it, so ahead of the pass the mask is 0 with
    // the player's alpha.
    EXPECT_EQ(LibraryView::Made::colorAndMask,
              view.take(imageChunk(Kind::colorFrame, 5, colourBytes(1))));
    for (const int32_t i : {0, 1, 320, 639, 640, 959, PIXELS - 1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ((colourWord(i, 1) & 0xFFFFFFu) | 0xFF000000u, view.color()[i]);
        const bool lastColumn = i % WIDTH == WIDTH - 1;
        const uint32_t source = lastColumn ? colourWord(i, 1) & 0xFFFFFFu : 0u;
        EXPECT_EQ(source | (player(i) ? 0xFF000000u : 0u), view.mask()[i]);
    }
    // The second: ahead of the pass, the first frame's colour one pixel to the right.
    EXPECT_EQ(LibraryView::Made::colorAndMask,
              view.take(imageChunk(Kind::colorFrame, 6, colourBytes(2))));
    for (const int32_t i : {0, 1, 319, 320, 638, 639, 640, PIXELS - 2, PIXELS - 1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ((colourWord(i, 2) & 0xFFFFFFu) | 0xFF000000u, view.color()[i]);
        const bool lastColumn = i % WIDTH == WIDTH - 1;
        const uint32_t source = (lastColumn ? colourWord(i, 2) : colourWord(i + 1, 1)) & 0xFFFFFFu;
        EXPECT_EQ(source | (player(i) ? 0xFF000000u : 0u), view.mask()[i]);
    }

    // A failed lock, or a colour frame shorter than an image, changes nothing.
    const uint32_t depthBefore = view.depth()[1000], colourBefore = view.color()[1000];
    std::vector<uint8_t> other(depth.size(), 0xEE);
    EXPECT_EQ(LibraryView::Made::nothing,
              view.take(imageChunk(Kind::depthFrame, 7, other, static_cast<int32_t>(0x80004005u))));
    EXPECT_EQ(LibraryView::Made::nothing,
              view.take(imageChunk(Kind::colorFrame, 7, std::vector<uint8_t>(4 * PIXELS - 4, 1))));
    EXPECT_EQ(depthBefore, view.depth()[1000]);
    EXPECT_EQ(colourBefore, view.color()[1000]);

    // An infrared frame reaches the library as an opaque grey of each word's high byte.
    std::vector<uint8_t> infrared(2 * PIXELS);
    for (int32_t i = 0; i < PIXELS; ++i)
        put16(&infrared[2 * i], static_cast<uint16_t>(i * 31));
    EXPECT_EQ(LibraryView::Made::colorAndMask,
              view.take(imageChunk(Kind::colorFrame, 8, infrared, 0, 5)));
    for (const int32_t i : {0, 9, 1000, PIXELS - 1}) {
        const uint32_t grey = static_cast<uint16_t>(i * 31) >> 8;
        EXPECT_EQ(0xFF000000u | grey * 0x010101u, view.color()[i]) << "pixel " << i;
    }
}

runtime::SkeletonFrame skeletonFrame(uint32_t number, float shift) {
    runtime::SkeletonFrame frame;
    std::memset(&frame, 0, sizeof frame);
    frame.frameNumber = number;
    frame.timeStamp = 33 * number;
    runtime::SkeletonRecord& tracked = frame.skeletons[1];
    tracked.trackingState = 2;
    tracked.trackingId = 4000000001u;  // beyond int32: written unsigned
    tracked.position = {0.1f + shift, 0.2f, 2.0f, 1.0f};
    for (int32_t j = 0; j < runtime::JOINT_COUNT; ++j) {
        tracked.jointPositions[j] = {-0.5f + 0.05f * j + shift, 0.6f - 0.06f * j, 1.5f + 0.1f * j,
                                     1.0f};
        tracked.jointStates[j] = j % 7 == 3 ? 1 : 2;
    }
    runtime::SkeletonRecord& located = frame.skeletons[4];
    located.trackingState = 1;
    located.trackingId = 7;
    located.position = {-0.4f, 0.0f, 3.0f + shift, 1.0f};
    return frame;
}

Chunk skeletonChunk(Kind kind, const runtime::SkeletonFrame& frame) {
    Chunk chunk;
    chunk.kind = kind;
    chunk.frameNumber = frame.frameNumber;
    chunk.timeStamp = frame.timeStamp;
    chunk.payload.resize(sizeof frame);
    std::memcpy(chunk.payload.data(), &frame, sizeof frame);
    return chunk;
}

// The joint table's column of a point: the grid column (x ÷ z scaled, from the centre, +0.5,
// truncated) as a fraction of the grid's 320 columns; and its row likewise.
float gridX(const runtime::SkeletonPoint& p) {
    return static_cast<float>(static_cast<int32_t>(p.x * 285.63f / p.z + 160.0f + 0.5f)) / 320.0f;
}
float gridY(const runtime::SkeletonPoint& p) {
    return static_cast<float>(static_cast<int32_t>(120.0f - p.y * 285.63f / p.z + 0.5f)) / 240.0f;
}

TEST(LibraryView, TakesTheSkeletonFrameAsSmoothingLeftIt) {
    LibraryView view;
    const runtime::SkeletonFrame fetched = skeletonFrame(3, 0.0f);
    const runtime::SkeletonFrame smoothed = skeletonFrame(3, 0.25f);
    EXPECT_EQ(LibraryView::Made::nothing, view.take(skeletonChunk(Kind::skeletonFetched, fetched)));
    EXPECT_EQ(LibraryView::Made::joints,
              view.take(skeletonChunk(Kind::skeletonSmoothed, smoothed)));
    const float* table = view.jointTable();
    const runtime::SkeletonPoint& hand = smoothed.skeletons[1].jointPositions[7];
    EXPECT_FLOAT_EQ(gridX(hand), table[(1 * 21 + 7) * 5 + 0]);
    EXPECT_FLOAT_EQ(gridY(hand), table[(1 * 21 + 7) * 5 + 1]);
    EXPECT_EQ(2.0f, table[(1 * 21 + 20) * 5 + 3]);
    // A fetched frame that never got its smoothed copy is taken as fetched, with its number.
    const runtime::SkeletonFrame alone = skeletonFrame(4, -0.25f);
    EXPECT_EQ(LibraryView::Made::nothing, view.take(skeletonChunk(Kind::skeletonFetched, alone)));
    EXPECT_EQ(LibraryView::Made::joints, view.finish());
    EXPECT_EQ(4u, view.skeletonNumber());
    EXPECT_FLOAT_EQ(gridX(alone.skeletons[1].jointPositions[7]), view.jointTable()[(21 + 7) * 5]);
    EXPECT_EQ(LibraryView::Made::nothing, view.finish());
}

TEST(DrawSkeletons, DrawsJointsBonesAndPositionsInTheSlotsColours) {
    LibraryView view;
    const runtime::SkeletonFrame frame = skeletonFrame(1, 0.0f);
    view.take(skeletonChunk(Kind::skeletonSmoothed, frame));
    std::vector<uint32_t> pixels(PIXELS, 0xFF404040u);
    drawSkeletons(view.jointTable(), pixels.data());
    auto at = [&](float fx, float fy) {
        return pixels[static_cast<int32_t>(fy * HEIGHT) * WIDTH + static_cast<int32_t>(fx * WIDTH)];
    };
    for (int32_t j = 0; j < runtime::JOINT_COUNT; ++j) {
        const runtime::SkeletonPoint& p = frame.skeletons[1].jointPositions[j];
        EXPECT_EQ(SLOT_COLOURS[1], at(gridX(p), gridY(p))) << "joint " << j;
    }
    // Halfway along the bone from the hip centre to the spine (both tracked).
    const runtime::SkeletonPoint& a = frame.skeletons[1].jointPositions[0];
    const runtime::SkeletonPoint& b = frame.skeletons[1].jointPositions[1];
    EXPECT_EQ(SLOT_COLOURS[1], at((gridX(a) + gridX(b)) / 2, (gridY(a) + gridY(b)) / 2));
    // The position-only skeleton: a cross at its place and a ring 9 pixels out.
    const float px = gridX(frame.skeletons[4].position) * WIDTH;
    const float py = gridY(frame.skeletons[4].position) * HEIGHT;
    EXPECT_EQ(SLOT_COLOURS[4], pixels[static_cast<int32_t>(py) * WIDTH + static_cast<int32_t>(px)]);
    EXPECT_EQ(SLOT_COLOURS[4],
              pixels[static_cast<int32_t>(py) * WIDTH + static_cast<int32_t>(px + 9)]);
    EXPECT_EQ(0xFF404040u,
              pixels[static_cast<int32_t>(py + 4) * WIDTH + static_cast<int32_t>(px + 4)]);
    // Nothing else.
    EXPECT_EQ(0xFF404040u, pixels[5 * WIDTH + 5]);
    EXPECT_EQ(0xFF404040u, pixels[(HEIGHT - 3) * WIDTH + WIDTH - 3]);

    // An inferred joint without a bone to it: a ring around a hole; a joint not tracked: nothing.
    runtime::SkeletonFrame lone = skeletonFrame(2, 0.0f);
    for (int32_t j = 0; j < runtime::JOINT_COUNT; ++j)
        lone.skeletons[1].jointStates[j] = j == 5 ? 1 : 0;
    lone.skeletons[4].trackingState = 0;
    LibraryView second;
    second.take(skeletonChunk(Kind::skeletonSmoothed, lone));
    std::fill(pixels.begin(), pixels.end(), 0xFF404040u);
    drawSkeletons(second.jointTable(), pixels.data());
    const runtime::SkeletonPoint& elbow = lone.skeletons[1].jointPositions[5];
    const int32_t ex = static_cast<int32_t>(gridX(elbow) * WIDTH);
    const int32_t ey = static_cast<int32_t>(gridY(elbow) * HEIGHT);
    EXPECT_EQ(0xFF404040u, pixels[ey * WIDTH + ex]);
    EXPECT_EQ(SLOT_COLOURS[1], pixels[ey * WIDTH + ex + 4]);
    EXPECT_EQ(SLOT_COLOURS[1], pixels[(ey - 4) * WIDTH + ex]);
    const runtime::SkeletonPoint& head = lone.skeletons[1].jointPositions[3];
    EXPECT_EQ(0xFF404040u, pixels[static_cast<int32_t>(gridY(head) * HEIGHT) * WIDTH +
                                  static_cast<int32_t>(gridX(head) * WIDTH)]);
    // Every pixel is the image's or the ring's.
    EXPECT_EQ(PIXELS, std::count(pixels.begin(), pixels.end(), 0xFF404040u) +
                          std::count(pixels.begin(), pixels.end(), SLOT_COLOURS[1]));
}

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');)
        fields.push_back(field);
    return fields;
}

TEST(Exporter, WritesTheJointsOfTheRecordedSkeletonFrames) {
    // A recording on disk, read back as the tool reads it.
    const std::string folder = torvexa::testing::besideProgram("export-test");
    const std::string file = folder + os::pathSeparator() + "skeletons.tvx";
    ASSERT_TRUE(os::makeFolder(folder));
    const std::string out = folder + os::pathSeparator() + "out";
    os::removeFile(out + os::pathSeparator() + "joints.csv");
    std::vector<runtime::SkeletonFrame> smoothed;
    {
        std::FILE* f = os::openFile(file, "wb");
        ASSERT_NE(nullptr, f);
        FileSink sink(f);
        RecordingWriter writer(sink);
        FileHeader header;
        header.bits = 64;
        writer.begin(header);
        for (uint32_t n = 10; n < 14; ++n) {
            const runtime::SkeletonFrame a = skeletonFrame(n, 0.0f);
            const runtime::SkeletonFrame b = skeletonFrame(n, 0.01f * n);
            smoothed.push_back(b);
            writer.add(Kind::skeletonFetched, n, a.timeStamp, n * 33333u,
                       reinterpret_cast<const uint8_t*>(&a), sizeof a);
            writer.add(Kind::skeletonSmoothed, n, b.timeStamp, n * 33333u + 10,
                       reinterpret_cast<const uint8_t*>(&b), sizeof b);
        }
        writer.finish();
        ASSERT_EQ(0, std::fclose(f));
    }
    FileSource source(file);
    RecordingReader reader(source, file);
    ASSERT_TRUE(reader.open());
    ExportOptions options;
    options.folder = out;
    options.from = 11;
    options.to = 12;
    options.force = true;
    Exporter exporter(options);
    ASSERT_TRUE(exporter.begin()) << exporter.error();
    Chunk chunk;
    while (reader.next(chunk) == RecordingReader::Next::chunk)
        ASSERT_TRUE(exporter.take(chunk)) << exporter.error();
    ASSERT_TRUE(exporter.finish()) << exporter.error();

    std::ifstream csv(out + os::pathSeparator() + "joints.csv");
    std::string line;
    ASSERT_TRUE(std::getline(csv, line));
    EXPECT_EQ("frame,time_ms,slot,id,joint,state,x,y,z,image_x,image_y", line);
    size_t rows = 0;
    while (std::getline(csv, line)) {
        SCOPED_TRACE(line);
        const std::vector<std::string> f = split(line);
        ASSERT_EQ(11u, f.size());
        const uint32_t number = static_cast<uint32_t>(std::stoul(f[0]));
        ASSERT_TRUE(number == 11 || number == 12);
        const runtime::SkeletonFrame& frame = smoothed[number - 10];
        EXPECT_EQ(std::to_string(frame.timeStamp), f[1]);
        const int slot = std::stoi(f[2]);
        const int joint = std::stoi(f[4]);
        ASSERT_TRUE(slot == 1 || (slot == 4 && joint == 20));
        const runtime::SkeletonRecord& skeleton = frame.skeletons[slot];
        const runtime::SkeletonPoint& p =
            joint == 20 ? skeleton.position : skeleton.jointPositions[joint];
        EXPECT_EQ(std::to_string(skeleton.trackingId), f[3]);
        EXPECT_EQ(joint == 20 ? skeleton.trackingState : skeleton.jointStates[joint],
                  std::stoi(f[5]));
        // Nine significant digits give a float back exactly.
        EXPECT_EQ(p.x, std::strtof(f[6].c_str(), nullptr));
        EXPECT_EQ(p.y, std::strtof(f[7].c_str(), nullptr));
        EXPECT_EQ(p.z, std::strtof(f[8].c_str(), nullptr));
        EXPECT_FLOAT_EQ(gridX(p), std::strtof(f[9].c_str(), nullptr));
        EXPECT_FLOAT_EQ(gridY(p), std::strtof(f[10].c_str(), nullptr));
        ++rows;
    }
    // Per frame: 20 joints and the position of the tracked skeleton, the position of the other.
    EXPECT_EQ(2u * (21 + 1), rows);
    EXPECT_EQ(2u, exporter.images());  // skeletons-000011.png and skeletons-000012.png
    EXPECT_LT(0, os::fileSize(out + os::pathSeparator() + "skeletons-000012.png"));
    EXPECT_GT(0, os::fileSize(out + os::pathSeparator() + "skeletons-000013.png"));
}

}  // namespace
}  // namespace torvexa::recording
