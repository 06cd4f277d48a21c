// Recordings move between builds: each build writes the sample session byte for byte as the
// host build did when it wrote data/sample.tvx, and reads that file back to the same items.
// Runs on the host and under Wine in both Windows builds.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "RecordingReader.h"
#include "SampleSession.h"

namespace torvexa::recording {
namespace {

std::vector<uint8_t> committedSample() {
    std::vector<uint8_t> bytes;
    std::FILE* file = std::fopen(TORVEXA_SAMPLE_RECORDING, "rb");
    if (file == nullptr) return bytes;
    for (int c; (c = std::fgetc(file)) != EOF;)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    return bytes;
}

TEST(RecordingExchange, EveryBuildWritesTheCommittedSampleExactly) {
    const std::vector<uint8_t> committed = committedSample();
    ASSERT_FALSE(committed.empty()) << TORVEXA_SAMPLE_RECORDING;
    EXPECT_TRUE(sample::written() == committed) << "this build writes other bytes";
}

// The sample as this format version writes it, and as version 1 wrote it (before control
// chunks): a recording made by an earlier Torvexa still reads, to the same items.
class RecordingExchangeOf : public ::testing::TestWithParam<const char*> {};

TEST_P(RecordingExchangeOf, EveryBuildReadsTheCommittedSample) {
    FileSource file(GetParam());
    ASSERT_EQ("", file.error());
    RecordingReader reader(file, "sample.tvx");
    ASSERT_TRUE(reader.open()) << reader.error();
    EXPECT_EQ(64, reader.header().bits);
    for (const sample::Item& item : sample::items()) {
        SCOPED_TRACE(kindName(item.kind));
        Chunk chunk;
        ASSERT_EQ(RecordingReader::Next::chunk, reader.next(chunk)) << reader.error();
        EXPECT_EQ(item.kind, chunk.kind);
        EXPECT_EQ(item.frameNumber, chunk.frameNumber);
        EXPECT_EQ(item.timeStamp, chunk.timeStamp);
        EXPECT_EQ(item.arrival, chunk.arrival);
        EXPECT_TRUE(item.payload == chunk.payload);
    }
    Chunk end;
    EXPECT_EQ(RecordingReader::Next::end, reader.next(end)) << reader.error();
    EXPECT_TRUE(reader.hadIndex());
}

INSTANTIATE_TEST_SUITE_P(Versions, RecordingExchangeOf,
                         ::testing::Values(TORVEXA_SAMPLE_RECORDING, TORVEXA_SAMPLE_RECORDING_V1));

}  // namespace
}  // namespace torvexa::recording
