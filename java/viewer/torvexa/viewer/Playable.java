package torvexa.viewer;

import java.io.File;
import java.io.IOException;
import java.io.RandomAccessFile;
import java.util.zip.CRC32;

/**
 * Whether a file can be played at all: its 64-byte header, checked as the simulated sensor
 * checks it before it plays (docs/recording-format.md). The simulated sensor says why it
 * cannot play a file only on the console, so the viewer looks first and says it in words.
 */
final class Playable {
    private Playable() {}

    static final int HEADER_BYTES = 64;
    private static final byte[] MAGIC = {'T', 'V', 'X', 'R', 'E', 'C', '\r', '\n'};
    private static final int OLDEST_VERSION = 1;
    private static final int NEWEST_VERSION = 2;

    /** Why {@code file} cannot be played, or null when its header is a recording's. */
    static String problem(File file) {
        byte[] header = new byte[HEADER_BYTES];
        long length;
        try (RandomAccessFile in = new RandomAccessFile(file, "r")) {
            length = in.length();
            if (length < HEADER_BYTES) {
                return "it is too short for a recording (" + length + " bytes; a recording's"
                        + " header alone is " + HEADER_BYTES + ")";
            }
            in.readFully(header);
        } catch (IOException e) {
            return "it cannot be read (" + e.getMessage() + ")";
        }
        for (int i = 0; i < MAGIC.length; i++) {
            if (header[i] != MAGIC[i]) {
                return "it is not a recording (it does not start with TVXREC, as a"
                        + " recording made with --record or torvexa.Recorder does)";
            }
        }
        CRC32 crc = new CRC32();
        crc.update(header, 0, 60);
        if (crc.getValue() != (littleEndian(header, 60, 4) & 0xFFFFFFFFL)) {
            return "its header is damaged (its checksum is wrong)";
        }
        int version = (int) littleEndian(header, 8, 2);
        if (version < OLDEST_VERSION || version > NEWEST_VERSION) {
            return "it is in format version " + version + "; this Torvexa plays versions "
                    + OLDEST_VERSION + " to " + NEWEST_VERSION;
        }
        if (length == HEADER_BYTES) return "it holds no frame (its header only)";
        return null;
    }

    private static long littleEndian(byte[] bytes, int at, int count) {
        long value = 0;
        for (int i = count - 1; i >= 0; i--) value = value << 8 | (bytes[at + i] & 0xFF);
        return value;
    }
}
