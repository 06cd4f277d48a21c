package torvexa;

import static torvexa.Torvexa.LIBRARY_NAME;
import static torvexa.Torvexa.RUNTIME_PROPERTY;
import static torvexa.Torvexa.RUNTIME_RECORDER;
import static torvexa.Torvexa.RUNTIME_SIMULATOR;
import static torvexa.Torvexa.jvmBitness;

import java.io.File;
import java.net.URISyntaxException;
import java.net.URL;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

// Finds and loads the native library, and before it the sensor runtime that torvexa.runtime
// chooses, when the class Torvexa is first used. Every failure is an UnsatisfiedLinkError
// that says what was tried and what to do.
final class NativeLoader {
    private NativeLoader() {}

    // Where the library is looked for, in order:
    // 1. the file that the system property torvexa.library names, if it is set (then only it);
    // 2. Torvexa.dll (libTorvexa.so on the host) on java.library.path;
    // 3. next to the jar the class Torvexa came from, in the folder for this JVM: windows64/
    //    or windows32/ (linux64/ for the host build), then for a 64-bit JVM windows-amd64/ (or
    //    linux-amd64/): the layouts of the distribution and of Processing 3 and 4;
    // 4. beside the jar itself: a Processing application exported with the library, whose
    //    lib/ folder holds the jar and the files of the platform folder.
    // The error a user hits most is a DLL that is missing or built for the other bitness, so
    // the error names every file tried and the JVM's bitness.
    // On Windows, loading Torvexa.dll by its full path does not put its folder on the DLL
    // search path: its import of Kinect10.dll is not looked for beside it. A Kinect10.dll
    // already loaded serves that import, wherever its folder: with torvexa.runtime set,
    // loadRuntime has just loaded the chosen file by its full path, so nothing has to be put on
    // PATH. Unset, Windows searches in its usual order, the system folder (where the sensor's
    // runtime installs Kinect10.dll) before PATH. The host build's libTorvexa.so finds
    // libKinect10.so beside it through $ORIGIN.
    static void load() {
        loadRuntime();
        String explicit = System.getProperty("torvexa.library");
        if (explicit != null) {
            try {
                System.load(explicit);
                return;
            } catch (UnsatisfiedLinkError e) {
                throw loadError("tried " + explicit + " (system property torvexa.library): "
                        + e.getMessage(), e);
            }
        }
        String fileName = System.mapLibraryName(LIBRARY_NAME);
        StringBuilder tried = new StringBuilder();
        UnsatisfiedLinkError first;
        try {
            System.loadLibrary(LIBRARY_NAME);
            return;
        } catch (UnsatisfiedLinkError e) {
            first = e;
            // The VM's message usually names the path already; name it once.
            String path = System.getProperty("java.library.path");
            String message = String.valueOf(e.getMessage());
            tried.append("tried ").append(fileName).append(" on java.library.path");
            if (path != null && !message.contains(path)) tried.append(" (").append(path).append(")");
            tried.append(": ").append(message);
        }
        File folder;
        try {
            folder = jarFolder();
        } catch (Exception e) {
            tried.append("; the folder of the jar is unknown (").append(e).append(")");
            throw loadError(tried.toString(), first);
        }
        UnsatisfiedLinkError last = first;
        List<File> candidates = new ArrayList<>();
        for (String platform : platformFolders()) {
            candidates.add(new File(new File(folder, platform), fileName));
        }
        candidates.add(new File(folder, fileName));
        for (File candidate : candidates) {
            tried.append("; tried ").append(candidate.getPath());
            if (!candidate.isFile()) {
                tried.append(": no such file");
                continue;
            }
            try {
                System.load(candidate.getAbsolutePath());
                return;
            } catch (UnsatisfiedLinkError e) {
                tried.append(": ").append(e.getMessage());
                last = e;
            }
        }
        throw loadError(tried.toString(), last);
    }

    // torvexa.runtime: the sensor runtime to load before the library, a path to a
    // Kinect10.dll (libKinect10.so on the host), "simulator", or "recorder" or "companion" (one
    // runtime by the names of its two jobs). A module already
    // loaded under the runtime's name serves the library's import, wherever its folder:
    // Windows looks in the system folder, where the sensor's runtime installs Kinect10.dll,
    // before PATH, so loading the chosen file first is the one way that always wins. Unset,
    // nothing is loaded here and the system finds the runtime as it would.
    // torvexa.recorder.runtime then tells the recording runtime which runtime to load under
    // itself; it must hear that before its first call, which the library makes in init.
    private static void loadRuntime() {
        String choice = System.getProperty(RUNTIME_PROPERTY);
        String recorded = System.getProperty(Recorder.RUNTIME_PROPERTY);
        boolean chooseRecorded = recorded != null && !recorded.isEmpty();
        String companionSettings = Companion.propertySettings();
        if (choice == null || choice.isEmpty()) {
            if (chooseRecorded) throw notRecording(null);
            if (companionSettings != null) throw notCompanion(null);
            return;
        }
        String runtime = System.mapLibraryName("Kinect10");
        File file;
        if (choice.equals(RUNTIME_SIMULATOR)) {
            file = shippedRuntime("simulator", RUNTIME_PROPERTY);
        } else if (choice.equals(RUNTIME_RECORDER) || choice.equals(Torvexa.RUNTIME_COMPANION)) {
            file = shippedRuntime("recorder", RUNTIME_PROPERTY);
        } else {
            file = new File(choice);
            String problem = runtimeFileProblem(file);
            if (problem != null) {
                throw runtimeError(RUNTIME_PROPERTY, file.getPath() + ": " + problem + ". Give the"
                        + " path of a " + runtime + ", " + RUNTIME_SIMULATOR + " for the simulated"
                        + " sensor or " + RUNTIME_RECORDER + " for the recording runtime", null);
            }
        }
        try {
            System.load(file.getAbsolutePath());
        } catch (UnsatisfiedLinkError e) {
            throw runtimeError(RUNTIME_PROPERTY, file.getAbsolutePath() + ": " + e.getMessage()
                    + ". It must be a " + runtime + " built for a " + jvmBitness() + "-bit JVM", e);
        }
        if (chooseRecorded) chooseRecordedRuntime(recorded);
        if (companionSettings != null) configureCompanion(companionSettings);
    }

    // Hands the companion the settings that the system properties chose, before the library's
    // first call reaches it.
    private static void configureCompanion(String settings) {
        String problem;
        try {
            problem = Companion.configure(settings);
        } catch (UnsatisfiedLinkError e) {
            throw notCompanion(e);
        }
        if (problem != null) {
            UnsatisfiedLinkError error = new UnsatisfiedLinkError("Torvexa: the companion"
                    + " runtime refuses the settings of the system properties (" + settings
                    + "): " + problem);
            throw error;
        }
    }

    // A companion setting (torvexa.nearMode and so on) without the companion runtime loaded.
    private static UnsatisfiedLinkError notCompanion(Throwable cause) {
        UnsatisfiedLinkError error = new UnsatisfiedLinkError("Torvexa: the system properties "
                + Companion.propertiesSet() + " are the companion runtime's, and it is not"
                + " loaded: " + (System.getProperty(RUNTIME_PROPERTY) == null ? RUNTIME_PROPERTY
                        + " is not set" : "the runtime chosen by " + RUNTIME_PROPERTY + "="
                        + System.getProperty(RUNTIME_PROPERTY) + " is not it")
                + ". Set " + RUNTIME_PROPERTY + "=" + Torvexa.RUNTIME_COMPANION + " as well.");
        if (cause != null) error.initCause(cause);
        return error;
    }

    // Hands the runtime that torvexa.recorder.runtime names to the recording runtime just
    // loaded. Its native method lives in that runtime, so it is missing when the runtime
    // loaded is another one.
    private static void chooseRecordedRuntime(String recorded) {
        File file;
        if (recorded.equals(RUNTIME_SIMULATOR)) {
            file = shippedRuntime("simulator", Recorder.RUNTIME_PROPERTY);
        } else {
            file = new File(recorded);
            String problem = runtimeFileProblem(file);
            if (problem != null) {
                throw runtimeError(Recorder.RUNTIME_PROPERTY, file.getPath() + ": " + problem
                        + ". Give the path of a " + System.mapLibraryName("Kinect10") + ", or "
                        + RUNTIME_SIMULATOR + " for the simulated sensor", null);
            }
        }
        boolean chosen;
        try {
            chosen = Recorder.nativeUseRuntime(file.getAbsolutePath());
        } catch (UnsatisfiedLinkError e) {
            throw notRecording(e);
        }
        if (!chosen) {
            throw runtimeError(Recorder.RUNTIME_PROPERTY, "the recording runtime has loaded its"
                    + " runtime already, so it cannot take " + file.getAbsolutePath(), null);
        }
    }

    // Why a file given as a runtime cannot be one, or null. A library that is no sensor runtime
    // (zlib, Torvexa's own) would load and then not be used, or be called as one: another
    // module may export functions at the runtime's ordinals (Windows' version.dll does).
    private static String runtimeFileProblem(File file) {
        if (file.isDirectory()) return "is a folder, not a file";
        if (!file.isFile()) return "no such file";
        String runtime = System.mapLibraryName("Kinect10");
        boolean windows = File.separatorChar == '\\';
        boolean named = windows ? file.getName().equalsIgnoreCase(runtime)
                : file.getName().equals(runtime);
        return named ? null : "is not a sensor runtime (its file would be named " + runtime + ")";
    }

    // The simulated runtime or the recording runtime shipped with Torvexa, in order:
    // 1. in the distribution, <kind>/ inside the platform folder beside the jar
    //    (library/windows64/simulator/, library/windows-amd64/recorder/ and so on), so that
    //    a Processing application exported with the library keeps them: the export copies
    //    library/<platform>/ and nothing else of the library beside the jar;
    // 2. in such an exported application, <kind>/ beside the jar (lib/simulator/), where the
    //    export puts the platform folder's contents;
    // 3. the simulated runtime of the host build, libKinect10.so beside libTorvexa.so, which
    //    finds it through $ORIGIN: in the platform folder, or beside the jar (the exported
    //    application, and the build tree's bin/); on Windows the build tree's bin/ has the
    //    simulated Kinect10.dll beside the jar too;
    // 4. the recording runtime in the build tree's recording-runtime/ beside the jar.
    private static File shippedRuntime(String kind, String property) {
        String runtime = System.mapLibraryName("Kinect10");
        boolean simulator = kind.equals("simulator");
        String what = simulator ? "simulated " + runtime : "recording runtime " + runtime;
        List<File> candidates = new ArrayList<>();
        try {
            File folder = jarFolder();
            for (String platform : platformFolders()) {
                candidates.add(new File(new File(new File(folder, platform), kind), runtime));
            }
            candidates.add(new File(new File(folder, kind), runtime));
            if (simulator) {
                for (String platform : platformFolders()) {
                    candidates.add(new File(new File(folder, platform), runtime));
                }
                candidates.add(new File(folder, runtime));
            } else {
                candidates.add(new File(new File(folder, "recording-runtime"), runtime));
            }
        } catch (Exception e) {
            throw runtimeError(property, "the " + what + " is looked for beside the jar, whose"
                    + " folder is unknown (" + e + ")", null);
        }
        for (File candidate : candidates) {
            if (candidate.isFile()) return candidate;
        }
        // Where the distribution has it: the host build's simulated runtime is the one beside
        // the library.
        boolean windows = File.separatorChar == '\\';
        String shipped = "library/" + platformFolder() + "/"
                + (simulator && !windows ? "" : kind + "/");
        throw runtimeError(property, "no " + what + " for a " + jvmBitness() + "-bit JVM: tried "
                + candidates + ". The distribution has it in " + shipped, null);
    }

    private static UnsatisfiedLinkError notRecording(Throwable cause) {
        UnsatisfiedLinkError error = new UnsatisfiedLinkError("Torvexa: "
                + Recorder.RUNTIME_PROPERTY + "=" + System.getProperty(Recorder.RUNTIME_PROPERTY)
                + " chooses the runtime that the recording runtime records, but "
                + (System.getProperty(RUNTIME_PROPERTY) == null ? RUNTIME_PROPERTY + " is not set"
                        : "the runtime chosen by " + RUNTIME_PROPERTY + "="
                                + System.getProperty(RUNTIME_PROPERTY)
                                + " is not the recording runtime")
                + ". Set " + RUNTIME_PROPERTY + "=" + RUNTIME_RECORDER + " as well.");
        if (cause != null) error.initCause(cause);
        return error;
    }

    private static UnsatisfiedLinkError runtimeError(String property, String what,
            Throwable cause) {
        UnsatisfiedLinkError error = new UnsatisfiedLinkError("Torvexa: cannot load the sensor"
                + " runtime chosen by " + property + "=" + System.getProperty(property)
                + " in this " + jvmBitness() + "-bit JVM: " + what + ".");
        if (cause != null) error.initCause(cause);
        return error;
    }

    // The folder holding the jar (or the class folder) that the class Torvexa was loaded from.
    // The location is a URL; going through its URI decodes escapes such as %20 exactly once and
    // keeps characters such as '#' or '+' as they are in the file name.
    private static File jarFolder() throws URISyntaxException {
        URL location = Torvexa.class.getProtectionDomain().getCodeSource().getLocation();
        File file = new File(location.toURI());
        return file.isDirectory() ? file : file.getAbsoluteFile().getParentFile();
    }

    // The folders for this JVM, the older name first: windows64 and windows-amd64 and so on.
    private static List<String> platformFolders() {
        List<String> folders = new ArrayList<>();
        folders.add(platformFolder());
        if (jvmBitness().equals("64")) {
            folders.add(platformFolder().replace("64", "-amd64"));
        }
        return folders;
    }

    // windows64, windows32, linux64: the folder names that Processing gives native libraries.
    private static String platformFolder() {
        String os = System.getProperty("os.name", "").toLowerCase(Locale.ROOT);
        String family = os.startsWith("windows") ? "windows" : os.startsWith("mac") ? "macosx"
                : "linux";
        return family + jvmBitness();
    }

    private static UnsatisfiedLinkError loadError(String tried, Throwable cause) {
        String wanted = System.mapLibraryName(LIBRARY_NAME);
        String runtime = System.mapLibraryName("Kinect10");
        // A library that was found but needs a runtime that is not there: Windows says only
        // that a dependent library is missing, Linux names it.
        boolean runtimeMissing = tried.contains("dependent librar") || tried.contains(runtime);
        String advice = runtimeMissing
                ? "The sensor runtime " + runtime + " is missing: install the sensor's runtime, or"
                        + " use the simulated sensor with the system property " + RUNTIME_PROPERTY
                        + "=" + RUNTIME_SIMULATOR + " (System.setProperty(\"" + RUNTIME_PROPERTY
                        + "\", \"" + RUNTIME_SIMULATOR + "\") before the first new Torvexa())."
                : "Use the " + jvmBitness() + "-bit build of " + wanted + " and put it on"
                        + " java.library.path or into " + platformFolder() + "/ next to the jar. "
                        + runtime + ", of the same bitness, must be found as well; "
                        + RUNTIME_PROPERTY + " chooses one.";
        UnsatisfiedLinkError error = new UnsatisfiedLinkError("Torvexa: cannot load " + wanted
                + " for this " + jvmBitness() + "-bit JVM (os.arch "
                + System.getProperty("os.arch") + "); " + tried + ". " + advice);
        error.initCause(cause);
        return error;
    }
}
