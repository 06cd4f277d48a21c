/*
 * Turns a text of key=value pairs separated by ';' into a Settings object, and answers questions
 * about the result. parseSettings splits and trims the pairs and hands each to apply, which picks
 * the field by key and a small parser by the kind of value. The parsers return an empty optional
 * for a value they refuse, assign turns that into false, and one false refuses the whole text.
 * Parsing starts from the defaults and touches no shared state, so the caller needs no lock for
 * it.
 */
#include "Settings.h"

#include <charconv>
#include <limits>
#include <utility>
#include <string>

#include "Statuses.h"

namespace torvexa::simulator {

namespace {

constexpr std::string_view BLANKS = " \t\r\n";

std::string_view trim(std::string_view text) {
    const size_t first = text.find_first_not_of(BLANKS);
    // A text of blanks alone has no first or last character to cut at, so it gives an empty view.
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(BLANKS);
    return text.substr(first, last - first + 1);
}

// The whole of `text` as a decimal integer within [minimum, maximum]; no sign but '-'.
std::optional<int64_t> parseDecimal(std::string_view text, int64_t minimum, int64_t maximum) {
    // from_chars skips no blanks and takes a '-' for a signed type, so "-5" gives -5 while " 5" is
    // refused.
    if (text.empty() || text.front() == '+') return std::nullopt;
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    // Stopping before the end means trailing characters, as in "12x". A number too large for 64
    // bits comes back as an error instead of wrapping round.
    if (error != std::errc() || stop != end) return std::nullopt;
    if (value < minimum || value > maximum) return std::nullopt;
    return value;
}

std::optional<uint32_t> parseHex(std::string_view digits) {
    // Eight hexadecimal digits are exactly 32 bits, so the value cannot overflow. A ninth digit is
    // refused even when the leading ones are zeros.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    uint32_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, 16);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

std::optional<int32_t> parseCount(std::string_view text) {
    const auto value = parseDecimal(text, 0, std::numeric_limits<int32_t>::max());
    if (!value) return std::nullopt;
    return static_cast<int32_t>(*value);
}

// The whole of `text` as an unsigned decimal of up to 64 bits.
std::optional<uint64_t> parseUnsigned(std::string_view text) {
    // Separate from parseDecimal because its int64_t ends at 9223372036854775807, half the range
    // accepted here.
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// A probability: "0", "1", "0.25", "1.0" (digits, optionally a point and up to 9 more
// digits), from 0 to 1. Parsed by hand so that it reads the same in every C locale.
std::optional<double> parseProbability(std::string_view text) {
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // Digits are needed on both sides of a point, so ".5" and "1." are refused.
    if (whole.empty() || (point != std::string_view::npos && fraction.empty()) ||
        fraction.size() > 9) {
        return std::nullopt;
    }
    // Checked before parseDecimal, which would take "-0" as 0.
    if (whole.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    const auto units = parseDecimal(whole, 0, 1);
    if (!units) return std::nullopt;
    double value = static_cast<double>(*units);
    double scale = 0.1;
    // Each digit counts a tenth of the one before it: "0.25" is 0 + 2 * 0.1 + 5 * 0.01.
    for (const char digit : fraction) {
        if (digit < '0' || digit > '9') return std::nullopt;
        value += (digit - '0') * scale;
        scale /= 10;
    }
    // "1.5" gets this far, because its whole part 1 is in range; "1.0" stays exactly 1.
    if (value > 1.0) return std::nullopt;
    return value;
}

// An optional holding false is a valid answer here, so callers must test whether there is a value,
// not the value itself.
std::optional<bool> parseChoice(std::string_view text, std::string_view off, std::string_view on) {
    if (text == off) return false;
    if (text == on) return true;
    return std::nullopt;
}

// Stores a parsed value; false, changing nothing, when it did not parse.
template <typename Field, typename Parsed>
bool assign(Field& field, const std::optional<Parsed>& parsed) {
    // Tests whether a value is present, so a parsed false or 0 is stored too. The cast checks
    // nothing: the limits given to the parser must already fit the type of the field.
    if (parsed) field = static_cast<Field>(*parsed);
    return parsed.has_value();
}

// depth.fetch, color.size, ...: the faults of one image stream.
bool applyImageFault(ImageFaults& faults, std::string_view what, std::string_view value) {
    if (what == "fetch" || what == "lock") {
        const auto status = parseStatus(value);
        // One parse serves both keys, and the key picks the field that receives the status.
        if (status) (what == "fetch" ? faults.fetch : faults.lock) = *status;
        return status.has_value();
    }
    // Pitch and size both accept negative numbers. Pitch covers the whole int32_t range, while
    // size ends at REPORTED_SIZE_MAXIMUM.
    if (what == "pitch")
        return assign(faults.pitch, parseDecimal(value, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
    if (what == "size")
        return assign(faults.size, parseDecimal(value, std::numeric_limits<int32_t>::min(),
                                                REPORTED_SIZE_MAXIMUM));
    return false;
}

// A version A.B.C.D, each part 0 to 65535 in decimal.
std::optional<std::array<uint16_t, 4>> parseVersion(std::string_view text) {
    std::array<uint16_t, 4> version{};
    for (size_t part = 0; part < version.size(); ++part) {
        const size_t dot = text.find('.');
        // A dot must follow each part but the last. "1.8.0" fails at its third part, which has no
        // dot, and "1.8.0.5.2" at its fourth, which has one.
        if ((dot == std::string_view::npos) != (part == version.size() - 1)) return std::nullopt;
        const auto value = parseDecimal(text.substr(0, dot), 0, 65535);
        // An empty part, as in "1..0.5", has no value, and testing that first means front() is
        // never called on an empty view. The '-' test refuses "-0", which parseDecimal takes as 0.
        if (!value || text.front() == '-') return std::nullopt;
        version[part] = static_cast<uint16_t>(*value);
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    }
    return version;
}

// Metres from 0 to `maximum`, with up to three decimals ("1.9"), as whole millimetres.
// Parsed by hand, as parseProbability is.
std::optional<int32_t> parseMillimetres(std::string_view text, int32_t maximum) {
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() || (point != std::string_view::npos && fraction.empty()) ||
        fraction.size() > 3 || whole.find_first_not_of("0123456789") != std::string_view::npos ||
        fraction.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    // Bounding the metres first keeps the multiplication small. For a maximum of 2000 the whole
    // part may be 0, 1 or 2.
    const auto metres = parseDecimal(whole, 0, maximum / 1000);
    if (!metres) return std::nullopt;
    int64_t millimetres = *metres * 1000;
    int64_t scale = 100;
    // "1.9" starts at 1000 and adds 9 * 100, giving 1900; "1.05" adds 0 * 100 and 5 * 10, giving
    // 1050.
    for (const char digit : fraction) {
        millimetres += (digit - '0') * scale;
        scale /= 10;
    }
    // The fraction can still pass the limit: with a maximum of 2000, "2.001" comes to 2001.
    if (millimetres > maximum) return std::nullopt;
    return static_cast<int32_t>(millimetres);
}

// An id string: UTF-8 (shortest forms, no surrogates), not empty, without control
// characters.
bool isIdText(std::string_view text) {
    if (text.empty()) return false;
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The first byte gives the length of the sequence. Continuation bytes 0x80 to 0xBF cannot
        // start one, 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 and above would pass
        // the last code point.
        const size_t length = lead < 0x80                   ? 1
                              : lead >= 0xC2 && lead < 0xE0 ? 2
                              : lead >= 0xE0 && lead < 0xF0 ? 3
                              : lead >= 0xF0 && lead < 0xF5 ? 4
                                                            : 0;
        // Must come before the loop below, which reads up to three bytes further on.
        if (length == 0 || at + length > text.size()) return false;
        // The mask keeps the payload bits of the first byte: 0x1F, 0x0F and 0x07 for lengths 2, 3
        // and 4. The bytes C3 A9 give 3 << 6 | 0x29, which is 0xE9.
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        // Two-byte forms need no minimum, since the range of first bytes above already excludes
        // the overlong ones. E0 80 80 decodes to 0, below 0x800, and is refused.
        const uint32_t shortest = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
        if (code < shortest || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) return false;
        // Refuses both control ranges, 0x00 to 0x1F and 0x7F to 0x9F, so line breaks and embedded
        // zeros cannot occur in an id.
        if (code < 0x20 || (code >= 0x7F && code < 0xA0)) return false;
        at += length;
    }
    return true;
}

// "create.1" with prefix "create." gives 1.
std::optional<int32_t> indexAfter(std::string_view key, std::string_view prefix) {
    // substr shortens itself to the key, so a key shorter than the prefix simply compares unequal.
    // "create." alone leaves no digits, and parseCount refuses it.
    if (key.substr(0, prefix.size()) != prefix) return std::nullopt;
    return parseCount(key.substr(prefix.size()));
}

// Applies one pair, and returns false for an unknown key or a refused value. It may already have
// changed the settings by then, for instance by adding an empty map entry, so after a false the
// object must be dropped, as parseSettings does. A repeated key overwrites the earlier value.
bool apply(Settings& settings, std::string_view key, std::string_view value) {
    auto setStatus = [&](runtime::Status& field) { return assign(field, parseStatus(value)); };
    if (key == "sensors") return assign(settings.sensors, parseCount(value));
    if (key == "countStatus") return setStatus(settings.countStatus);
    if (key == "initialize") return setStatus(settings.initialize);
    if (key == "openColor") return setStatus(settings.openColor);
    if (key == "openDepth") return setStatus(settings.openDepth);
    if (key == "skeleton") return setStatus(settings.skeleton);
    if (key == "frameRate") {
        if (value == "manual") {
            settings.frameRate = FRAME_RATE_MANUAL;
            return true;
        }
        return assign(settings.frameRate, parseDecimal(value, 0, FRAME_RATE_MAXIMUM));
    }
    if (key == "logLimit")
        return assign(settings.logLimit,
                      parseDecimal(value, 0, std::numeric_limits<uint32_t>::max()));
    if (key == "stamp") return assign(settings.stamp, parseChoice(value, "0", "1"));
    // The rest of the key after the six characters of the prefix names the fault, so both streams
    // share one set of names.
    if (key.substr(0, 6) == "depth.") return applyImageFault(settings.depth, key.substr(6), value);
    if (key.substr(0, 6) == "color.") return applyImageFault(settings.color, key.substr(6), value);
    if (key == "skeleton.fetch") return assign(settings.skeletonFetch, parseStatus(value));
    if (key == "skeleton.values")
        return assign(settings.extremeSkeletons, parseChoice(value, "normal", "extreme"));
    if (key == "mapping") return assign(settings.wildMapping, parseChoice(value, "normal", "wild"));
    if (key == "faults") return assign(settings.randomFaults, parseChoice(value, "none", "random"));
    if (key == "seed") return assign(settings.seed, parseUnsigned(value));
    if (key == "faultRate") return assign(settings.faultRate, parseProbability(value));
    if (key == "playback") {
        settings.playback = std::string(value);
        // An empty path is refused, because an empty playback field means that the scene is shown.
        return !value.empty();
    }
    if (key == "playback.end")
        return assign(settings.playbackLoop, parseChoice(value, "stop", "loop"));
    if (key == "playback.from")
        return assign(settings.playbackFrom,
                      parseDecimal(value, 0, std::numeric_limits<int32_t>::max()));
    if (key == "playback.to")
        return assign(settings.playbackTo,
                      parseDecimal(value, 0, std::numeric_limits<int32_t>::max()));
    if (key == "hang") {
        // These names must stay the same as the strings that the runtime calls compare
        // settings.hang with; a misspelt one is refused here instead of quietly never hanging.
        if (value != "getSensorCount" && value != "createSensorByIndex" && value != "initialize") {
            return false;
        }
        settings.hang = std::string(value);
        return true;
    }
    if (key == "playback.pace")
        return assign(settings.playbackFast, parseChoice(value, "recorded", "fast"));
    if (key == "version") return assign(settings.version, parseVersion(value));
    if (key == "tilt")
        return assign(settings.tilt, parseDecimal(value, runtime::TILT_MIN_DEGREES,
                                                  runtime::TILT_MAX_DEGREES));
    if (key == "tilt.set") return assign(settings.tiltSet, parseStatus(value));
    if (key == "accelerometer") return assign(settings.accelerometer, parseStatus(value));
    if (key == "accelerometer.offset")
        return assign(settings.accelerometerOffset, parseDecimal(value, -90, 90));
    if (key == "model") return assign(settings.consoleModel, parseChoice(value, "windows", "console"));
    // Kept apart from the general "model" value. consoleModelOf looks here first, so "model.1"
    // wins for sensor 1 whichever of the two keys comes first.
    if (const auto index = indexAfter(key, "model.")) {
        return assign(settings.consoleModels[*index], parseChoice(value, "windows", "console"));
    }
    if (key == "nearer") return assign(settings.nearerMillimetres, parseMillimetres(value, 2000));
    // The two kinds of id differ only in prefix and in the map they fill, so one loop handles
    // both.
    for (auto [prefix, ids] : {std::pair{"uniqueId.", &settings.uniqueIds},
                               std::pair{"connectionId.", &settings.connectionIds}}) {
        if (const auto index = indexAfter(key, prefix)) {
            if (!isIdText(value)) return false;
            (*ids)[*index] = std::string(value);
            return true;
        }
    }
    if (const auto index = indexAfter(key, "create.")) {
        // "null": success, but no sensor handed back, as a broken runtime may.
        if (value == "null") {
            settings.createStatus[*index] = 0;
            settings.nullSensors.insert(*index);
            return true;
        }
        // A later status for the same index cancels an earlier "null":
        // "create.1=null;create.1=fail" ends with the failure alone.
        settings.nullSensors.erase(*index);
        return setStatus(settings.createStatus[*index]);
    }
    if (const auto index = indexAfter(key, "status.")) {
        return setStatus(settings.sensorStatus[*index]);
    }
    // Also reached by a known prefix with a bad index, such as "status.x".
    return false;
}

runtime::Status statusAt(const std::map<int32_t, runtime::Status>& statuses, int32_t index) {
    // Looks up with find, which adds no entry. An index that was never configured has status 0.
    const auto found = statuses.find(index);
    return found == statuses.end() ? 0 : found->second;
}

}  // namespace

runtime::Status Settings::createStatusOf(int32_t index) const {
    return statusAt(createStatus, index);
}

runtime::Status Settings::sensorStatusOf(int32_t index) const {
    return statusAt(sensorStatus, index);
}

bool Settings::consoleModelOf(int32_t index) const {
    const auto found = consoleModels.find(index);
    // Falls back to the general model when this index has no entry of its own.
    return found == consoleModels.end() ? consoleModel : found->second;
}

bool Settings::hasAppendedSlots() const {
    // The minor version counts only when the major ones are equal; a higher major is enough
    // whatever its minor. The last two parts play no role.
    return version[0] > runtime::APPENDED_SLOTS_SINCE_MAJOR ||
           (version[0] == runtime::APPENDED_SLOTS_SINCE_MAJOR &&
            version[1] >= runtime::APPENDED_SLOTS_SINCE_MINOR);
}

bool ImageFaults::operator==(const ImageFaults& other) const {
    return fetch == other.fetch && lock == other.lock && pitch == other.pitch && size == other.size;
}

bool Settings::operator==(const Settings& other) const {
    // A field added to Settings must be added here as well, or two settings that differ in it
    // compare equal. The maps are compared by their entries: "create.0=0" differs from an empty
    // text, although createStatusOf(0) is 0 for both.
    return sensors == other.sensors && countStatus == other.countStatus &&
           createStatus == other.createStatus && nullSensors == other.nullSensors &&
           sensorStatus == other.sensorStatus && initialize == other.initialize &&
           openColor == other.openColor && openDepth == other.openDepth &&
           skeleton == other.skeleton && frameRate == other.frameRate &&
           logLimit == other.logLimit && stamp == other.stamp && depth == other.depth &&
           color == other.color && skeletonFetch == other.skeletonFetch &&
           extremeSkeletons == other.extremeSkeletons && wildMapping == other.wildMapping &&
           randomFaults == other.randomFaults && seed == other.seed &&
           faultRate == other.faultRate && playback == other.playback &&
           playbackLoop == other.playbackLoop && playbackFast == other.playbackFast &&
           playbackFrom == other.playbackFrom && playbackTo == other.playbackTo &&
           hang == other.hang && version == other.version && tilt == other.tilt &&
           tiltSet == other.tiltSet && accelerometer == other.accelerometer &&
           accelerometerOffset == other.accelerometerOffset &&
           consoleModel == other.consoleModel && consoleModels == other.consoleModels &&
           uniqueIds == other.uniqueIds && connectionIds == other.connectionIds &&
           nearerMillimetres == other.nearerMillimetres;
}

std::optional<runtime::Status> parseStatus(std::string_view text) {
    struct Named {
        std::string_view name;
        runtime::Status value;
    };
    static constexpr Named NAMES[] = {
        {"ok", STATUS_OK},
        {"noFrame", STATUS_NO_FRAME_READY},
        {"notConnected", STATUS_NOT_CONNECTED},
        {"initialising", STATUS_INITIALISING},
        {"fail", STATUS_FAIL},
        {"notReady", runtime::STATUS_NOT_READY},
        {"alreadyInitialized", runtime::STATUS_ALREADY_INITIALIZED},
        {"notGenuine", runtime::STATUS_NOT_GENUINE},
        {"insufficientBandwidth", runtime::STATUS_INSUFFICIENT_BANDWIDTH},
        {"notSupported", runtime::STATUS_NOT_SUPPORTED},
        {"inUse", runtime::STATUS_IN_USE},
        {"hubDisconnected", runtime::STATUS_HUB_DISCONNECTED},
        {"partlyConnected", runtime::STATUS_PARTLY_CONNECTED},
        {"notPowered", runtime::STATUS_NOT_POWERED},
        {"badIndex", runtime::STATUS_BAD_INDEX},
    };
    // Names are tried before numbers and must match exactly, including upper and lower case.
    for (const Named& named : NAMES) {
        if (text == named.name) return named.value;
    }
    // At least one digit must follow the "0x". Hexadecimal covers all 32-bit patterns, so failure
    // codes with the top bit set can be written directly.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const auto value = parseHex(text.substr(2));
        if (!value) return std::nullopt;
        return static_cast<runtime::Status>(*value);
    }
    // Decimal is limited to the signed 32-bit range: the pattern 0xFFFFFFFF is written as -1, and
    // 4294967295 is refused.
    const auto value = parseDecimal(text, std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max());
    if (!value) return std::nullopt;
    return static_cast<runtime::Status>(*value);
}

std::optional<Settings> parseSettings(std::string_view text) {
    Settings settings;
    while (!text.empty()) {
        const size_t end = text.find(';');
        // Without a ';' the end is npos, and substr then takes the rest of the text as the last
        // pair.
        const std::string_view pair = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Empty pairs come from a trailing ';' or ";;": harmless, so allowed.
        if (pair.empty()) continue;
        // Splits at the first '=', so a value may contain more of them. It cannot contain a ';',
        // which always ends the pair.
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        if (!apply(settings, trim(pair.substr(0, equals)), trim(pair.substr(equals + 1)))) {
            return std::nullopt;
        }
    }
    return settings;
}

}  // namespace torvexa::simulator
