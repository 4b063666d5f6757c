package org.quarnel.lib;

/** The activity's native side: the host reports the height of its advertising banner. */
public class MainActivity {
    public static native void setADHeight(int height);

    private MainActivity() {}
}
