package torvexa.testing;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;

/** A JVM of its own for one test case, with -Xcheck:jni, and what it printed. */
public final class ChildJvm {
    public final int exitCode;
    public final String output;

    private ChildJvm(int exitCode, String output) {
        this.exitCode = exitCode;
        this.output = output;
    }

    /**
     * Runs {@code mainClass} with the JVM options given, the class path given followed by the
     * test classes, the simulated sensor's settings in TORVEXA_SIMULATOR and no
     * LD_LIBRARY_PATH; standard error goes with standard output.
     */
    public static ChildJvm run(List<String> options, String classPath, String mainClass,
            String simulatorSettings) throws IOException, InterruptedException {
        return run(options, classPath, mainClass,
                java.util.Collections.singletonMap("TORVEXA_SIMULATOR", simulatorSettings),
                java.util.Collections.emptyList());
    }

    /** The same with program arguments and the environment variables given. */
    public static ChildJvm run(List<String> options, String classPath, String mainClass,
            java.util.Map<String, String> environment, List<String> arguments)
            throws IOException, InterruptedException {
        List<String> command = new ArrayList<>();
        command.add(System.getProperty("java.home") + File.separator + "bin" + File.separator
                + "java");
        command.add("-Xcheck:jni");
        command.addAll(options);
        command.add("-cp");
        command.add(classPath + File.pathSeparator + System.getProperty("torvexa.test.classes"));
        command.add(mainClass);
        command.addAll(arguments);
        ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true);
        builder.environment().putAll(environment);
        // The libraries find their neighbours through $ORIGIN alone; a library path handed
        // down from the shell would hide a copy whose neighbours are missing.
        builder.environment().remove("LD_LIBRARY_PATH");
        Process process = builder.start();
        ByteArrayOutputStream output = new ByteArrayOutputStream();
        try (InputStream in = process.getInputStream()) {
            in.transferTo(output);
        }
        if (!process.waitFor(60, TimeUnit.SECONDS)) process.destroyForcibly();
        return new ChildJvm(process.waitFor(), output.toString(StandardCharsets.UTF_8));
    }
}
