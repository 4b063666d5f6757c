// Loads every class of the host's and the player's jars, and initialises the HTTP helper (which
// readies the platform's socket and HTTP classes), so that a JVM started with
// -XX:ArchiveClassesAtExit=FILE leaves a class-data sharing archive of what the player's JVM loads
// at start-up. The build runs it once after the jars are made; the player maps the archive.
package org.quarnel.player;

import java.io.File;
import java.io.IOException;
import java.util.Enumeration;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;

public final class ClassArchive {
    private ClassArchive() {}

    public static void main(String[] args) throws IOException, ClassNotFoundException {
        ClassLoader loader = ClassArchive.class.getClassLoader();
        int loaded = 0;
        for (String path : System.getProperty("java.class.path").split(File.pathSeparator)) {
            if (!path.endsWith(".jar"))
                continue;
            try (JarFile jar = new JarFile(path)) {
                for (Enumeration<JarEntry> e = jar.entries(); e.hasMoreElements();) {
                    String name = e.nextElement().getName();
                    if (!name.endsWith(".class") || name.equals("module-info.class"))
                        continue;
                    Class.forName(name.substring(0, name.length() - 6).replace('/', '.'), false, loader);
                    ++loaded;
                }
            }
        }
        Class.forName("org.quarnel.lib.QuarnelHttp", true, loader);
        Class.forName("android.os.Build", true, loader);
        Class.forName("android.os.Build$VERSION", true, loader);
        System.out.println("class archive: " + loaded + " classes loaded");
    }
}
