package torvexa.testing;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;

/** The recording tool torvexa-recording of the build, run on one file. */
public final class RecordingTool {
    private RecordingTool() {}

    /**
     * Runs {@code torvexa-recording COMMAND FILE} from the folder given, standard error with
     * standard output, and returns its exit status, a newline and what it printed.
     */
    public static String run(Path folder, String command, Path file)
            throws IOException, InterruptedException {
        Process process = new ProcessBuilder(folder.resolve("torvexa-recording").toString(),
                command, file.toString()).redirectErrorStream(true).start();
        ByteArrayOutputStream output = new ByteArrayOutputStream();
        try (InputStream in = process.getInputStream()) {
            in.transferTo(output);
        }
        return process.waitFor() + "\n" + output.toString(StandardCharsets.UTF_8);
    }
}
