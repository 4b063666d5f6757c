// The desktop stand-in for the device's build information, which the native library reads through
// JNI (android/os/Build$VERSION's SDK_INT and RELEASE) and the engine-support class reads as the
// device model. The desktop player sets the fields from its --device-model, --sdk and --release
// options before the library starts. Only on the player's class path, never on a device.
package android.os;

public final class Build {
    public static String MODEL = "Quarnel Desktop";

    public static final class VERSION {
        public static int SDK_INT = 33;
        public static String RELEASE = "13";

        private VERSION() {}
    }

    private Build() {}
}
