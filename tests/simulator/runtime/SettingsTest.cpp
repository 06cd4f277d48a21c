// The settings parser on its own: every key and value form, and what must be rejected.
#include <gtest/gtest.h>

#include <utility>

#include <array>
#include <functional>
#include <string>

#include "Settings.h"

namespace torvexa::simulator {
namespace {

// Starts from the defaults and applies one change, so an expected value states only the
// differences. Whole objects are compared, so a key that also disturbed some other field would
// fail.
Settings defaultsWith(const std::function<void(Settings&)>& change) {
    Settings settings;
    change(settings);
    return settings;
}

// The tables below compare against Settings{} and would follow a changed default without noticing.
// The literal values here are what pins the defaults down.
TEST(SettingsParse, DefaultsAreTheDocumentedOnes) {
    const auto parsed = parseSettings("");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(1, parsed->sensors);
    EXPECT_EQ(0, parsed->countStatus);
    // An empty text sets no status for any index, so this lookup and the next one must fall back
    // to 0 for an index without an entry.
    EXPECT_EQ(0, parsed->createStatusOf(0));
    EXPECT_EQ(0, parsed->sensorStatusOf(0));
    EXPECT_EQ(0, parsed->initialize);
    EXPECT_EQ(0, parsed->openColor);
    EXPECT_EQ(0, parsed->openDepth);
    EXPECT_EQ(0, parsed->skeleton);
    EXPECT_EQ(30, parsed->frameRate);
    EXPECT_EQ(10000u, parsed->logLimit);
    EXPECT_FALSE(parsed->stamp);
    EXPECT_TRUE(parsed->depth == ImageFaults{});
    EXPECT_TRUE(parsed->color == ImageFaults{});
    // Empty and not 0, because ok is 0 as well and counts as a fault of its own: an empty value
    // lets frames through, while a 0 reports success and hands nothing out.
    EXPECT_FALSE(parsed->skeletonFetch.has_value());
    EXPECT_FALSE(parsed->extremeSkeletons);
    EXPECT_FALSE(parsed->wildMapping);
    EXPECT_FALSE(parsed->randomFaults);
    EXPECT_EQ(0u, parsed->seed);
    EXPECT_EQ(0.1, parsed->faultRate);
    EXPECT_EQ("", parsed->playback);
    EXPECT_TRUE(parsed->playbackLoop);
    EXPECT_FALSE(parsed->playbackFast);
    // The extra parentheses keep the commas in the array type and its braces from being read as
    // further macro arguments.
    EXPECT_TRUE((parsed->version == std::array<uint16_t, 4>{1, 8, 0, 0}));
    EXPECT_TRUE(parsed->hasAppendedSlots());
    EXPECT_EQ(0, parsed->tilt);
    EXPECT_FALSE(parsed->tiltSet.has_value());
    EXPECT_FALSE(parsed->accelerometer.has_value());
    EXPECT_FALSE(parsed->consoleModelOf(0));
    EXPECT_TRUE(parsed->uniqueIds.empty());
    EXPECT_TRUE(parsed->connectionIds.empty());
    // Held in whole millimetres although the text is in metres: nearer=1.9 is stored as 1900 and
    // nearer=0.005 as 5.
    EXPECT_EQ(0, parsed->nearerMillimetres);
}

// Blanks around a pair, a key or a value are dropped and empty pairs are skipped, so ";;" means
// the defaults. A repeated key takes its last value, which is why "stamp=1;stamp=0" equals
// Settings{}. A status may be decimal, hex or a name: 0x8007048F is 2147943567 unsigned, and
// subtracting 4294967296 gives the -2147023729 of the decimal row.
TEST(SettingsParse, AcceptsEveryKeyAndValueForm) {
    const struct {
        const char* text;
        Settings expected;
    } cases[] = {
        {"", Settings{}},
        {" \t ", Settings{}},
        {";;", Settings{}},
        {"sensors=3", defaultsWith([](Settings& s) { s.sensors = 3; })},
        {"sensors=0", defaultsWith([](Settings& s) { s.sensors = 0; })},
        {" sensors = 2 ; frameRate =manual ;", defaultsWith([](Settings& s) {
             s.sensors = 2;
             // A word in the text, but held in the same field as the numeric rates, which run from
             // 0 to 1000.
             s.frameRate = FRAME_RATE_MANUAL;
         })},
        {"sensors=2;sensors=4", defaultsWith([](Settings& s) { s.sensors = 4; })},
        // notConnected three ways: decimal, hex (either case), name.
        {"countStatus=-2147023729",
         defaultsWith([](Settings& s) { s.countStatus = static_cast<int32_t>(0x8007048Fu); })},
        {"countStatus=0X8007048f",
         defaultsWith([](Settings& s) { s.countStatus = static_cast<int32_t>(0x8007048Fu); })},
        {"countStatus=notConnected",
         defaultsWith([](Settings& s) { s.countStatus = static_cast<int32_t>(0x8007048Fu); })},
        {"countStatus=2147483647", defaultsWith([](Settings& s) { s.countStatus = 0x7FFFFFFF; })},
        {"countStatus=-2147483648",
         defaultsWith([](Settings& s) { s.countStatus = static_cast<int32_t>(0x80000000u); })},
        {"initialize=fail;openColor=noFrame;openDepth=initialising;skeleton=ok",
         defaultsWith([](Settings& s) {
             // Codes with the top bit set are too large for a positive signed 32-bit value, so
             // they are cast and stored as negative numbers. 0x03010001 fits as it stands.
             s.initialize = static_cast<int32_t>(0x80004005u);
             s.openColor = static_cast<int32_t>(0x83010001u);
             s.openDepth = 0x03010001;
             s.skeleton = 0;
         })},
        {"create.1=notConnected; status.0 = 0x03010001 ;status.12=-5",
         defaultsWith([](Settings& s) {
             s.createStatus[1] = static_cast<int32_t>(0x8007048Fu);
             s.sensorStatus[0] = 0x03010001;
             // The index is not checked against the number of sensors: 12 is accepted while the
             // default is one sensor. The runtime tests rely on this with create.5 beside
             // sensors=2, where creation itself answers not connected.
             s.sensorStatus[12] = -5;
         })},
        {"frameRate=0", defaultsWith([](Settings& s) { s.frameRate = 0; })},
        {"frameRate=1000", defaultsWith([](Settings& s) { s.frameRate = 1000; })},
        {"logLimit=0", defaultsWith([](Settings& s) { s.logLimit = 0; })},
        {"logLimit=4294967295", defaultsWith([](Settings& s) { s.logLimit = 4294967295u; })},
        {"stamp=1", defaultsWith([](Settings& s) { s.stamp = true; })},
        {"stamp=1;stamp=0", Settings{}},
        {"depth.fetch=fail;color.fetch=noFrame", defaultsWith([](Settings& s) {
             s.depth.fetch = static_cast<int32_t>(0x80004005u);
             s.color.fetch = static_cast<int32_t>(0x83010001u);
         })},
        // ok is a fault too when it replaces a frame: success with nothing handed out.
        {"depth.fetch=ok", defaultsWith([](Settings& s) { s.depth.fetch = 0; })},
        {"depth.lock=0x80070057;color.lock=initialising", defaultsWith([](Settings& s) {
             s.depth.lock = static_cast<int32_t>(0x80070057u);
             s.color.lock = 0x03010001;
         })},
        {"depth.pitch=0;color.pitch=-2147483648", defaultsWith([](Settings& s) {
             // A pitch may be any signed 32-bit number, with 0 and negative ones included. A size
             // may be negative too, but its upper end is 16777216.
             s.depth.pitch = 0;
             s.color.pitch = static_cast<int32_t>(0x80000000u);
         })},
        {"depth.size=-5;color.size=16777216", defaultsWith([](Settings& s) {
             s.depth.size = -5;
             s.color.size = 16777216;
         })},
        {"skeleton.fetch=notConnected;skeleton.values=extreme", defaultsWith([](Settings& s) {
             // A field of its own: the plain key skeleton sets the status of enabling the
             // tracking, not that of fetching a frame.
             s.skeletonFetch = static_cast<int32_t>(0x8007048Fu);
             s.extremeSkeletons = true;
         })},
        {"skeleton.values=normal;mapping=normal", Settings{}},
        {"mapping=wild", defaultsWith([](Settings& s) { s.wildMapping = true; })},
        {"faults=random;seed=18446744073709551615;faultRate=1", defaultsWith([](Settings& s) {
             s.randomFaults = true;
             // The highest unsigned 64-bit number. A parser that went through a signed or
             // floating-point type would lose it, and one more is refused in the table of rejected
             // texts.
             s.seed = 18446744073709551615u;
             s.faultRate = 1.0;
         })},
        {"faults=none;faultRate=0", defaultsWith([](Settings& s) { s.faultRate = 0.0; })},
        {"faultRate=0.25", defaultsWith([](Settings& s) { s.faultRate = 0.25; })},
        {"faultRate=1.000000000", defaultsWith([](Settings& s) { s.faultRate = 1.0; })},
        // A path as it is, blanks inside it too.
        {"playback = /tmp/a session.tvx ",
         defaultsWith([](Settings& s) { s.playback = "/tmp/a session.tvx"; })},
        {"playback.end=stop", defaultsWith([](Settings& s) { s.playbackLoop = false; })},
        {"playback.end=stop;playback.end=loop", Settings{}},
        {"playback.pace=fast", defaultsWith([](Settings& s) { s.playbackFast = true; })},
        {"playback.pace=fast;playback.pace=recorded", Settings{}},
        {"playback.from=0", Settings{}},
        {"playback.from=12", defaultsWith([](Settings& s) { s.playbackFrom = 12; })},
        {"playback.to=2147483647", defaultsWith([](Settings& s) { s.playbackTo = 2147483647; })},
        {"playback.from=3;playback.to=3", defaultsWith([](Settings& s) {
             s.playbackFrom = 3;
             // The two bounds may be equal, and either can be given without the other, as the rows
             // before show.
             s.playbackTo = 3;
         })},
        {"version=1.5.0.0", defaultsWith([](Settings& s) { s.version = {1, 5, 0, 0}; })},
        {"version=65535.0.12.7",
         defaultsWith([](Settings& s) { s.version = {65535, 0, 12, 7}; })},
        {"tilt=-27;tilt.set=notReady;accelerometer=0x80004005", defaultsWith([](Settings& s) {
             s.tilt = -27;
             // tilt.set and accelerometer take a status in any of its forms, whereas tilt takes a
             // whole number from -27 to 27.
             s.tiltSet = static_cast<int32_t>(0x80070015u);
             s.accelerometer = static_cast<int32_t>(0x80004005u);
         })},
        {"tilt=27", defaultsWith([](Settings& s) { s.tilt = 27; })},
        {"model=console;model.3=windows;model.1=console", defaultsWith([](Settings& s) {
             s.consoleModel = true;
             // Stored as an explicit false and not left out. With console as the general model, a
             // missing entry could not be told from a sensor that has no model of its own.
             s.consoleModels[3] = false;
             s.consoleModels[1] = true;
         })},
        {"uniqueId.0=A00 362;connectionId.2=USB\\VID_045E&PID_02C2\\x",
         defaultsWith([](Settings& s) {
             s.uniqueIds[0] = "A00 362";
             // The doubled backslashes are C++ escapes. The setting itself holds single ones, and
             // the parser keeps them and the ampersand as plain characters.
             s.connectionIds[2] = "USB\\VID_045E&PID_02C2\\x";
         })},
        // UTF-8 of two, three and four bytes, kept as written.
        {"uniqueId.1=Zo\xc3\xab \xe3\x82\xbb\xe3\x83\xb3;connectionId.1=\xf0\x9f\x98\x80",
         defaultsWith([](Settings& s) {
             s.uniqueIds[1] = "Zo\xc3\xab \xe3\x82\xbb\xe3\x83\xb3";
             s.connectionIds[1] = "\xf0\x9f\x98\x80";
         })},
        {"accelerometer.offset=-90",
         defaultsWith([](Settings& s) { s.accelerometerOffset = -90; })},
        {"accelerometer.offset=4", defaultsWith([](Settings& s) { s.accelerometerOffset = 4; })},
        {"nearer=1.9", defaultsWith([](Settings& s) { s.nearerMillimetres = 1900; })},
        {"nearer=0.005", defaultsWith([](Settings& s) { s.nearerMillimetres = 5; })},
        {"nearer=2", defaultsWith([](Settings& s) { s.nearerMillimetres = 2000; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseSettings(c.text);
        // An ASSERT, because the next check reads the value, which an empty optional does not
        // have. It also ends the test, so the texts after a refused one are not tried.
        ASSERT_TRUE(parsed.has_value());
        // EXPECT_TRUE cannot print the two settings when they differ, so the trace is what tells
        // which text failed.
        EXPECT_TRUE(*parsed == c.expected);
    }
}

// The statuses a sensor that cannot start reports, by name, as the runtime documents them.
TEST(SettingsParse, NamedStatuses) {
    // The codes are unsigned so that they can be written in hex without a cast. parseStatus
    // returns a signed value, which is cast back for the comparison.
    const std::pair<const char*, uint32_t> names[] = {
        {"ok", 0x00000000u},
        {"noFrame", 0x83010001u},
        {"notConnected", 0x8007048Fu},
        {"initialising", 0x03010001u},
        {"fail", 0x80004005u},
        {"notReady", 0x80070015u},
        {"alreadyInitialized", 0x800704DFu},
        {"notGenuine", 0x83010006u},
        {"insufficientBandwidth", 0x83010007u},
        {"notSupported", 0x83010008u},
        {"inUse", 0x83010009u},
        {"hubDisconnected", 0x83010014u},
        {"partlyConnected", 0x83010015u},
        {"notPowered", 0x8301027Fu},
        {"badIndex", 0x83010585u},
    };
    for (const auto& [name, value] : names) {
        const auto status = parseStatus(name);
        ASSERT_TRUE(status.has_value()) << name;
        EXPECT_EQ(value, static_cast<uint32_t>(*status)) << name;
    }
}

// Many of these texts stand one step past an accepted one: 1001 after frameRate=1000, 28 after
// tilt=27, 2.001 after nearer=2. Whoever moves a limit has to change both tables.
TEST(SettingsParse, RejectsUnknownKeysAndMalformedValues) {
    // Fractions need a digit on both sides of the point, so .5 and 0. fail. nearer=0.0001 would be
    // a tenth of a millimetre, finer than the whole millimetres stored. One control-character
    // literal is split in two because a hex escape takes in as many hex digits as follow: joined,
    // the b would become part of it.
    const char* cases[] = {
        "sensor=1",            // unknown key
        "Sensors=1",           // keys are case-sensitive
        "=1",                  // no key
        "sensors",             // no '='
        "sensors=",            // no value
        "sensors=-1",          // negative count
        "sensors=+1",          // no '+' sign
        "sensors=1x",          // trailing garbage
        "sensors=1 2",         // two values
        "sensors=2147483648",  // beyond int32
        "countStatus=okay",
        "countStatus=0x",
        "countStatus=0x123456789",  // nine hex digits
        "countStatus=0xFG",
        "countStatus=2147483648",
        "countStatus=-2147483649",
        "create.=ok",
        "create.a=ok",
        "create.-1=ok",
        "status.1",
        "frameRate=fast",
        "frameRate=-1",
        "frameRate=1001",
        "logLimit=-1",
        "logLimit=4294967296",
        "stamp=2",
        "stamp=yes",
        "depth.fetch=maybe",
        "depth.bogus=1",
        "depth=1",
        "skeleton.lock=fail",  // image streams only
        "infrared.fetch=fail",
        "depth.pitch=0x10",  // pitch and size are decimal
        "depth.pitch=2147483648",
        "depth.size=16777217",  // past the largest buffer the simulator makes
        "depth.size=-2147483649",
        "skeleton.values=odd",
        "mapping=tame",
        "faults=some",
        "seed=-1",
        "seed=18446744073709551616",
        "faultRate=1.5",           // above 1
        "faultRate=1.0000000001",  // ten decimals
        "faultRate=-0.1",
        "faultRate=.5",
        "faultRate=0.",
        "faultRate=0,5",
        "playback=",
        "playback.end=again",
        "playback.end=Loop",
        "playback.pace=slow",
        "playback.pace=1",
        "playback.from=-1",  // frames count from 0
        "playback.from=2147483648",
        "playback.from=",
        "playback.to=1.5",
        "playback.to=-1",
        "version=1.8.0",      // four parts
        "version=1.8.0.0.0",
        "version=1.8..0",
        "version=1.-8.0.0",
        "version=1.65536.0.0",
        "version=1.8.0.0x",
        "tilt=28",  // the motor's range
        "tilt=-28",
        "tilt=1.5",
        "tilt.set=moving",
        "accelerometer=",
        "model=xbox",
        "model.a=console",
        "uniqueId.0=",   // empty
        "uniqueId.x=A",
        "connectionId.0=caf\xc3",          // UTF-8 cut short
        "connectionId.0=caf\xe9",          // Latin-1, not UTF-8
        "connectionId.0=\xc0\xaf",         // an overlong form
        "connectionId.0=\xe0\x80\xaf",     // an overlong form
        "connectionId.0=\xed\xa0\x80",     // a surrogate
        "connectionId.0=\xf4\x90\x80\x80",  // past U+10FFFF
        "connectionId.0=a\x01" "b",        // control characters
        "connectionId.0=a\x7f",
        "connectionId.0=a\xc2\x85",
        "accelerometer.offset=91",
        "accelerometer.offset=1.5",
        "nearer=2.001",
        "nearer=0.0001",
        "nearer=-1",
        "nearer=.5",
        "sensors=2;bogus=1",  // one bad pair spoils the whole text
    };
    for (const char* text : cases) {
        // An EXPECT lets the loop go on, so a single run names each text that was wrongly
        // accepted.
        EXPECT_FALSE(parseSettings(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace torvexa::simulator
