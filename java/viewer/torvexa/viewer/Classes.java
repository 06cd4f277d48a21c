package torvexa.viewer;

import java.io.File;
import java.io.IOException;
import java.net.URISyntaxException;
import java.util.jar.JarFile;
import java.util.jar.Manifest;

/**
 * Whether the Torvexa classes the viewer runs on are there. The viewer's jar names their jar
 * in its manifest (the distribution's {@code ../library/Torvexa.jar}); run from a copy of the
 * jar without it, the viewer would end in a NoClassDefFoundError. This class uses none of
 * them, so that it can say so in words.
 */
final class Classes {
    private Classes() {}

    /** What is missing and how to run the viewer, or null when the classes are there. */
    static String missing() {
        try {
            Class.forName("torvexa.Torvexa", false, Classes.class.getClassLoader());
            return null;
        } catch (ClassNotFoundException | LinkageError e) {
            // Said below.
        }
        String jar = ownJar();
        String expected = jar == null ? null : classPathOf(jar);
        StringBuilder text = new StringBuilder(
                "Viewer: the Torvexa classes (torvexa.Torvexa) are not on the class path.");
        if (expected != null) {
            text.append("\nThis viewer looks for them in ").append(expected)
                    .append(", named by its jar ").append(jar)
                    .append(", and that file is not there.");
        }
        text.append("\nIn the Torvexa folder, torvexa-viewer.jar is in viewer/ and Torvexa.jar"
                + " in library/ beside it: keep the two folders together, or name the jar:\n"
                + "  java -cp PATH/TO/Torvexa.jar" + File.pathSeparator
                + "torvexa-viewer.jar torvexa.viewer.Viewer");
        return text.toString();
    }

    // The viewer's own jar, or null when it runs from a folder of classes.
    private static String ownJar() {
        try {
            File file = new File(Classes.class.getProtectionDomain().getCodeSource().getLocation()
                    .toURI());
            return file.isFile() ? file.getPath() : null;
        } catch (URISyntaxException | SecurityException | NullPointerException e) {
            return null;
        }
    }

    // The jars the manifest's Class-Path names, as paths beside the jar.
    private static String classPathOf(String jar) {
        try (JarFile file = new JarFile(jar)) {
            Manifest manifest = file.getManifest();
            String classPath = manifest == null ? null
                    : manifest.getMainAttributes().getValue("Class-Path");
            if (classPath == null || classPath.trim().isEmpty()) return null;
            File folder = new File(jar).getAbsoluteFile().getParentFile();
            StringBuilder paths = new StringBuilder();
            for (String entry : classPath.trim().split("\\s+")) {
                if (paths.length() > 0) paths.append(", ");
                paths.append(new File(folder, entry.replace('/', File.separatorChar)).toPath()
                        .normalize());
            }
            return paths.toString();
        } catch (IOException e) {
            return null;
        }
    }
}
