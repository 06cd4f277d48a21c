package torvexa.bench;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.LongAdder;
import torvexa.Recorder;
import torvexa.Torvexa;

/**
 * The library at work in a JVM against the simulated sensor at 30 frames a second, measured
 * from outside: the CPU of the library's worker thread and of the simulator's producer
 * thread (each from its own CPU time, found by its name), the time from a frame's event to
 * the library handing the frame back (it publishes the converted frame just before), per
 * stream, and the image getters' calls a second against pure Java ({@code new int[]} and
 * {@code System.arraycopy} from a shared array) on 1, 2, 4 and 8 threads.
 *
 * <p>Usage: EndToEndBenchmark [seconds per phase] [--idle] [--settings S] [--record FILE]
 *
 * <p>{@code --idle} measures the library alone, without getters; {@code --settings} gives the
 * simulator's settings instead of {@code frameRate=30} (such as {@code playback=FILE}, a
 * recording played at its recorded pace); {@code --record} records the session through the
 * recording runtime, which must then be the runtime chosen ({@code torvexa.runtime}), and
 * prints the recording's figures.
 */
public final class EndToEndBenchmark {
    private static final int PIXEL_COUNT = 640 * 480;
    private static final String[] STREAMS = {"depth", "colour", "skeleton"};
    private static volatile Object sink;

    private EndToEndBenchmark() {}

    public static void main(String[] args) throws Exception {
        double seconds = args.length > 0 ? Double.parseDouble(args[0]) : 5;
        boolean idleOnly = false;
        String settings = "frameRate=30";
        String recording = null;
        for (int i = 1; i < args.length; i++) {
            if (args[i].equals("--idle")) {
                idleOnly = true;
            } else if (args[i].equals("--settings") && i + 1 < args.length) {
                settings = args[++i];
            } else if (args[i].equals("--record") && i + 1 < args.length) {
                recording = args[++i];
            } else {
                throw new IllegalArgumentException("EndToEndBenchmark: unknown option " + args[i]);
            }
        }
        // The runtime chosen by torvexa.runtime loads with the class, and must load before the
        // hooks' library, which would otherwise bring in the simulated runtime under the same
        // name and take the library's place for it.
        Class.forName("torvexa.Torvexa");
        if (SimulatorHooks.configure(settings) != 0) {
            throw new IllegalStateException("the simulator does not take " + settings);
        }
        if (recording != null && !Recorder.start(recording)) {
            throw new IllegalStateException("cannot record to " + recording + ": "
                    + Recorder.problem());
        }
        Torvexa torvexa = new Torvexa();
        torvexa.init();
        Thread.sleep(1000); // the first frames, and the JIT
        Path worker = thread("torvexa-worker");
        Path producer = thread("kinect-producer");

        System.out.printf("== end to end: the simulated sensor (%s), %.1f s a phase%s%n",
                settings, seconds, recording == null ? "" : ", recorded");
        Phase idle = measure(torvexa, worker, producer, 0, seconds);
        if (settings.contains("playback=")) {
            System.out.printf("no getters: worker %.2f %% of a core; the simulator playing the"
                    + " recording: %.1f %% of a core%n", idle.workerCpu, idle.producerCpu);
        } else {
            System.out.printf("no getters: worker %.2f %% of a core (goal <= 1 %%), simulator's"
                    + " producer %.1f %% (goal <= 5 %%)%n", idle.workerCpu, idle.producerCpu);
        }
        System.out.println("  from the frame event to the frame published: " + idle.latencies
                + " (goal: colour median <= 0.8 ms)");
        if (recording != null) {
            Recorder.stop();
            Recorder.Figures figures = Recorder.figures();
            System.out.printf("recording: %d depth, %d colour, %d skeleton frames, %d dropped;"
                    + " %.1f MB in %.1f s%n", figures.depthFrames, figures.colorFrames,
                    figures.skeletonFrames, figures.dropped, figures.bytesWritten / 1e6,
                    figures.elapsedMillis / 1000.0);
        }
        if (idleOnly) return;
        int[] prepared = new int[PIXEL_COUNT];
        Arrays.fill(prepared, 0xFF123456);
        for (int threads : new int[] {1, 2, 4, 8}) {
            Phase library = measure(torvexa, worker, producer, threads, seconds);
            double java = pureJava(prepared, threads, seconds);
            System.out.printf("%d getter thread%s: %.0f calls/s, pure Java %.0f calls/s: %.2fx;"
                    + " worker %.2f %%, producer %.1f %%%n", threads, threads == 1 ? "" : "s",
                    library.callsPerSecond, java, java / library.callsPerSecond,
                    library.workerCpu, library.producerCpu);
            System.out.println("  from the frame event to the frame published: "
                    + library.latencies);
        }
    }

    static final class Phase {
        double workerCpu;
        double producerCpu;
        double callsPerSecond;
        String latencies;
    }

    // Runs the image getters round-robin on `threads` threads for `seconds` (none: the
    // library alone) and measures everything else meanwhile.
    static Phase measure(Torvexa torvexa, Path worker, Path producer, int threads, double seconds)
            throws Exception {
        for (int stream = 0; stream < STREAMS.length; stream++) SimulatorHooks.latencies(0, stream);
        AtomicBoolean stop = new AtomicBoolean();
        LongAdder calls = new LongAdder();
        List<Thread> getters = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            final int first = t;
            Thread getter = new Thread(() -> {
                for (int call = first; !stop.get(); call++) {
                    switch (call % 3) {
                        case 0: sink = torvexa.Nui_GetImage(); break;
                        case 1: sink = torvexa.Nui_GetDepth(); break;
                        default: sink = torvexa.Nui_GetMask(); break;
                    }
                    calls.increment();
                }
            });
            getters.add(getter);
        }
        long workerBefore = cpuNanos(worker);
        long producerBefore = cpuNanos(producer);
        long start = System.nanoTime();
        for (Thread getter : getters) getter.start();
        Thread.sleep((long) (seconds * 1000));
        stop.set(true);
        for (Thread getter : getters) getter.join();
        double elapsed = (System.nanoTime() - start) / 1e9;
        Phase phase = new Phase();
        phase.workerCpu = 100.0 * (cpuNanos(worker) - workerBefore) / 1e9 / elapsed;
        phase.producerCpu = 100.0 * (cpuNanos(producer) - producerBefore) / 1e9 / elapsed;
        phase.callsPerSecond = calls.sum() / elapsed;
        StringBuilder text = new StringBuilder();
        for (int stream = 0; stream < STREAMS.length; stream++) {
            int[] samples = SimulatorHooks.latencies(0, stream);
            Arrays.sort(samples);
            if (text.length() > 0) text.append("; ");
            text.append(STREAMS[stream]);
            if (samples.length == 0) {
                text.append(" no frames");
            } else {
                text.append(String.format(" median %.2f ms, p99 %.2f ms (%d frames)",
                        samples[samples.length / 2] / 1000.0,
                        samples[Math.min(samples.length - 1, samples.length * 99 / 100)] / 1000.0,
                        samples.length));
            }
        }
        phase.latencies = text.toString();
        return phase;
    }

    // What the same calls cost in pure Java on as many threads: a new array a call, filled
    // from a shared one.
    static double pureJava(int[] prepared, int threads, double seconds) throws Exception {
        AtomicBoolean stop = new AtomicBoolean();
        LongAdder calls = new LongAdder();
        List<Thread> copiers = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            copiers.add(new Thread(() -> {
                while (!stop.get()) {
                    int[] image = new int[PIXEL_COUNT];
                    System.arraycopy(prepared, 0, image, 0, PIXEL_COUNT);
                    sink = image;
                    calls.increment();
                }
            }));
        }
        long start = System.nanoTime();
        for (Thread copier : copiers) copier.start();
        Thread.sleep((long) (seconds * 1000));
        stop.set(true);
        for (Thread copier : copiers) copier.join();
        return calls.sum() / ((System.nanoTime() - start) / 1e9);
    }

    // The /proc folder of this process's thread with that name.
    static Path thread(String name) throws IOException {
        try (DirectoryStream<Path> tasks = Files.newDirectoryStream(Paths.get("/proc/self/task"))) {
            for (Path task : tasks) {
                String comm = new String(Files.readAllBytes(task.resolve("comm")),
                        StandardCharsets.US_ASCII).trim();
                if (comm.equals(name)) return Paths.get("/proc/self/task", task.getFileName().toString());
            }
        }
        throw new IllegalStateException("no thread named " + name
                + ": is the host build's library running against the simulated sensor?");
    }

    // The nanoseconds the thread has run: the first field of schedstat, else utime + stime.
    static long cpuNanos(Path task) throws IOException {
        Path schedstat = task.resolve("schedstat");
        if (Files.exists(schedstat)) {
            String text = new String(Files.readAllBytes(schedstat), StandardCharsets.US_ASCII);
            return Long.parseLong(text.trim().split("\\s+")[0]);
        }
        String stat = new String(Files.readAllBytes(task.resolve("stat")), StandardCharsets.US_ASCII);
        String[] fields = stat.substring(stat.lastIndexOf(')') + 2).split("\\s+");
        long ticks = Long.parseLong(fields[11]) + Long.parseLong(fields[12]);
        return ticks * 10_000_000L; // USER_HZ is 100
    }
}
