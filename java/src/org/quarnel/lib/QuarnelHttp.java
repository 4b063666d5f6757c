// The host's HTTP helper: static methods over java.net.HttpURLConnection that the native request
// object calls through JNI. Every method catches its own exceptions and reports failure through its
// result (null, 0, a failed connect, or a connection that refuses to give a status). A watchdog
// thread disconnects the exchanges that are aborted or out of time, so that no worker waits on a
// server that drips or says nothing.
package org.quarnel.lib;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.HttpURLConnection;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.Proxy;
import java.net.Socket;
import java.net.URL;
import java.net.URLConnection;
import java.net.URLEncoder;
import java.nio.charset.StandardCharsets;
import java.security.SecureRandom;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.WeakHashMap;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.SynchronousQueue;
import java.util.concurrent.ThreadPoolExecutor;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;

public final class QuarnelHttp {
    // Body chunks handed to the native side: one marker byte, then at most this many bytes.
    static final int CHUNK_SIZE = 256 * 1024;
    static final byte MARKER_DATA = 1;
    static final byte MARKER_END = 0;
    // How often the watchdog looks at the exchanges it watches.
    static final long WATCH_MILLIS = 100;

    // Classes of the platform's socket and HTTP stacks whose initialisation opens descriptors or reads
    // settings; initialised by prepare, while descriptors are to be had (a class whose initialisation
    // failed once stays unusable for the life of the process). Names a platform does not have are
    // skipped.
    private static final String[] PRELOADED = {
        "sun.nio.ch.IOUtil", "sun.nio.ch.Net", "sun.nio.ch.FileDispatcherImpl", "sun.nio.ch.SocketDispatcher",
        "sun.nio.ch.NioSocketImpl", "sun.net.www.protocol.http.HttpURLConnection", "sun.net.www.http.HttpClient",
        "sun.net.www.http.KeepAliveCache", "sun.net.www.http.KeepAliveStream",
        "sun.net.www.http.KeepAliveStreamCleaner", "sun.net.www.http.ChunkedInputStream",
        "sun.net.www.MeteredStream", "sun.net.www.http.PosterOutputStream",
    };

    // What the helper keeps per connection between calls (the connection object itself cannot carry
    // it). Its plain fields are touched by one thread at a time: the game thread configures, the
    // worker exchanges and closes; the volatile ones are also read or set by abort and the watchdog.
    private static final class State {
        String boundary;
        OutputStream out;
        InputStream in;
        boolean inputOpened;
        boolean bodyEnded;
        long bodyRead;
        // A body that could not be written: the request is not sent and gives no status.
        boolean broken;
        String lastError;
        List<String> headerLines;
        byte[] chunk;
        // The body's announced length (-1 without one), known once the body is opened.
        long contentLength = -1;
        // The end of the whole exchange (System.nanoTime), 0 for none; set by setTimeout.
        volatile long deadline;
        volatile boolean aborted;
        // Aborted or out of time: every later call on the connection fails.
        volatile boolean tripped;
        volatile boolean closed;
        final AtomicBoolean disconnecting = new AtomicBoolean();
    }

    private static final Map<HttpURLConnection, State> states =
        Collections.synchronizedMap(new WeakHashMap<>());
    private static final SecureRandom random = new SecureRandom();
    private static volatile Proxy proxy = null;

    // The exchanges that have a deadline or were aborted, until they are closed.
    private static final Map<HttpURLConnection, State> watched = new ConcurrentHashMap<>();
    private static final Object watchLock = new Object();
    private static Thread watchdog; // guarded by watchLock; runs while something is watched
    // Disconnects run here: one can wait for a read of the worker that is in progress (the platform's
    // body streams close under the lock their reads hold), and must not hold up the watchdog.
    private static final ThreadPoolExecutor disconnector = new ThreadPoolExecutor(
        0, Integer.MAX_VALUE, 1, TimeUnit.SECONDS, new SynchronousQueue<>(), r -> {
            Thread t = new Thread(r, "quarnel-http-abort");
            t.setDaemon(true);
            return t;
        });
    private static boolean prepared; // guarded by the class

    static {
        prepare();
    }

    private QuarnelHttp() {}

    // Readies the platform's HTTP stack; the host calls it at start-up, before the first request (the
    // class's initialisation does too). A POST whose connection drops before its answer is never
    // sent again behind the caller's back (the platform retries one by default: a score or a purchase
    // would be posted twice), a connection left with unread body data is closed rather than drained
    // by a background thread, and the socket and HTTP classes are initialised now, so that running
    // out of descriptors later fails only the requests of that moment.
    public static synchronized void prepare() {
        if (prepared)
            return;
        prepared = true;
        try {
            System.setProperty("sun.net.http.retryPost", "false");
            System.setProperty("http.KeepAlive.remainingData", "0");
        } catch (RuntimeException e) {
            // a security manager that refuses: the platform's defaults stay
        }
        for (String name : PRELOADED) {
            try {
                Class.forName(name, true, null);
            } catch (Throwable e) {
                // not this platform's class, or one that cannot be loaded now
            }
        }
        // A socket opened and closed once initialises what socket I/O needs on first use.
        try (Socket s = new Socket()) {
            s.bind(new InetSocketAddress(InetAddress.getLoopbackAddress(), 0));
        } catch (Throwable e) {
            // no socket now: the first request will try again
        }
    }

    private static State state(HttpURLConnection conn) {
        if (conn == null)
            throw new NullPointerException("no connection");
        synchronized (states) {
            State s = states.get(conn);
            if (s == null) {
                s = new State();
                states.put(conn, s);
            }
            return s;
        }
    }

    private static boolean hasLineBreak(String text) {
        return text.indexOf('\r') >= 0 || text.indexOf('\n') >= 0;
    }

    // "host:port"; an empty or malformed text means no proxy.
    public static void setHttpProxy(String address) {
        try {
            Proxy chosen = null;
            if (address != null && !address.isEmpty()) {
                int colon = address.lastIndexOf(':');
                if (colon > 0 && colon < address.length() - 1) {
                    String host = address.substring(0, colon);
                    int port = Integer.parseInt(address.substring(colon + 1));
                    if (port > 0 && port < 65536)
                        chosen = new Proxy(Proxy.Type.HTTP, InetSocketAddress.createUnresolved(host, port));
                }
            }
            proxy = chosen;
        } catch (RuntimeException e) {
            proxy = null;
        }
    }

    // Only http and https URLs give a connection; redirects are followed by the native side.
    public static HttpURLConnection createURLConnect(String url) {
        try {
            URL target = new URL(url);
            String protocol = target.getProtocol();
            if (!protocol.equals("http") && !protocol.equals("https"))
                return null;
            Proxy p = proxy;
            URLConnection conn = p != null ? target.openConnection(p) : target.openConnection();
            if (!(conn instanceof HttpURLConnection))
                return null;
            HttpURLConnection http = (HttpURLConnection) conn;
            http.setInstanceFollowRedirects(false);
            http.setUseCaches(false);
            state(http);
            return http;
        } catch (Exception e) {
            return null;
        }
    }

    public static void setRequestMethod(HttpURLConnection conn, String method) {
        try {
            conn.setRequestMethod(method);
        } catch (Exception e) {
            remember(conn, e);
        }
    }

    public static void setNetWorkTimeout(HttpURLConnection conn, int connectMillis, int readMillis) {
        try {
            conn.setConnectTimeout(Math.max(0, connectMillis));
            conn.setReadTimeout(Math.max(0, readMillis));
        } catch (Exception e) {
            remember(conn, e);
        }
    }

    // The whole exchange of this connection (connect, request, status, headers and body) ends within
    // millis from now: no single connect or read waits longer, and once the time is up the watchdog
    // disconnects the connection and every later call on it fails. 0 or less sets nothing.
    public static void setTimeout(HttpURLConnection conn, int millis) {
        try {
            if (millis <= 0)
                return;
            int connectMillis = conn.getConnectTimeout();
            int readMillis = conn.getReadTimeout();
            conn.setConnectTimeout(connectMillis == 0 ? millis : Math.min(connectMillis, millis));
            conn.setReadTimeout(readMillis == 0 ? millis : Math.min(readMillis, millis));
            State s = state(conn);
            s.deadline = System.nanoTime() + millis * 1_000_000L;
            watch(conn, s);
        } catch (Exception e) {
            remember(conn, e);
        }
    }

    // Ends the exchange of this connection as soon as it can: the connection is disconnected (from the
    // watchdog, so the caller never waits) and every later call on it fails. Any thread; a connection
    // that is closed already is left alone.
    public static void abort(HttpURLConnection conn) {
        if (conn == null)
            return;
        State s;
        synchronized (states) {
            s = states.get(conn);
        }
        if (s == null || s.closed)
            return;
        s.aborted = true;
        watch(conn, s);
    }

    // With needBoundary the request becomes multipart/form-data with this connection's boundary,
    // whatever Content-Type the entry names. Names or values holding a line break are dropped.
    public static void addRequestHeader(HttpURLConnection conn, String name, String value, boolean needBoundary) {
        try {
            if (needBoundary) {
                State s = state(conn);
                if (s.boundary == null)
                    s.boundary = newBoundary();
                conn.setRequestProperty("Content-Type", "multipart/form-data; boundary=" + s.boundary);
            }
            if (name == null || value == null || name.isEmpty() || hasLineBreak(name) || hasLineBreak(value))
                return;
            if (needBoundary && name.equalsIgnoreCase("Content-Type"))
                return;
            conn.addRequestProperty(name, value);
        } catch (Exception e) {
            remember(conn, e);
        }
    }

    // 0 when connected, 1 otherwise. A POST connects here with output enabled, the last moment it
    // can be, because the body calls that follow cannot know whether they are the first. A GET is
    // left unconnected: enabling output would turn it into a POST on some platforms. It connects
    // when its status is asked for, or when a body write (form parts on a GET) enables output first.
    public static int connect(HttpURLConnection conn) {
        if (conn == null)
            return 1;
        try {
            checkLive(state(conn));
            if ("POST".equals(conn.getRequestMethod())) {
                conn.setDoOutput(true);
                conn.connect();
            }
            return 0;
        } catch (Exception e) {
            remember(conn, e);
            return 1;
        }
    }

    // Form encoding in UTF-8 (the charset overload of URLEncoder is not on every device).
    private static String formEncode(String text) {
        try {
            return URLEncoder.encode(text == null ? "" : text, "UTF-8");
        } catch (java.io.UnsupportedEncodingException e) {
            throw new IllegalStateException(e); // every platform has UTF-8
        }
    }

    private static byte[] readFile(java.io.File file) throws java.io.IOException {
        try (java.io.FileInputStream in = new java.io.FileInputStream(file)) {
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            byte[] chunk = new byte[65536];
            for (int n; (n = in.read(chunk)) > 0;)
                out.write(chunk, 0, n);
            return out.toByteArray();
        }
    }

    private static void writeAll(ByteArrayOutputStream out, byte[] bytes) {
        out.write(bytes, 0, bytes.length);
    }

    // One application/x-www-form-urlencoded pair; notFirst puts the "&" in front.
    public static void postContent(HttpURLConnection conn, String key, String value, boolean notFirst) {
        String pair = (notFirst ? "&" : "") + formEncode(key)
            + "=" + formEncode(value);
        write(conn, pair.getBytes(StandardCharsets.UTF_8));
    }

    public static void postContentByteArray(HttpURLConnection conn, byte[] body) {
        if (body != null)
            write(conn, body);
    }

    public static void postFormContent(HttpURLConnection conn, String name, String value) {
        try {
            ByteArrayOutputStream part = new ByteArrayOutputStream();
            writeAll(part, partHead(conn, name, null, null).getBytes(StandardCharsets.UTF_8));
            writeAll(part, (value == null ? "" : value).getBytes(StandardCharsets.UTF_8));
            writeAll(part, "\r\n".getBytes(StandardCharsets.UTF_8));
            write(conn, part.toByteArray());
        } catch (Exception e) {
            breakRequest(conn, e);
        }
    }

    // A file that cannot be read breaks the request rather than sending it without the file.
    public static void postFormFile(HttpURLConnection conn, String name, String filePath) {
        try {
            java.io.File file = new java.io.File(filePath);
            byte[] content = readFile(file);
            String type = URLConnection.guessContentTypeFromName(file.getName());
            String head = partHead(conn, name, file.getName(), type != null ? type : "application/octet-stream");
            ByteArrayOutputStream part = new ByteArrayOutputStream();
            writeAll(part, head.getBytes(StandardCharsets.UTF_8));
            writeAll(part, content);
            writeAll(part, "\r\n".getBytes(StandardCharsets.UTF_8));
            write(conn, part.toByteArray());
        } catch (Exception e) {
            breakRequest(conn, e);
        }
    }

    public static void postFormEnd(HttpURLConnection conn, boolean needBoundary) {
        if (!needBoundary)
            return;
        try {
            State s = state(conn);
            if (s.boundary == null)
                s.boundary = newBoundary();
            write(conn, ("--" + s.boundary + "--\r\n").getBytes(StandardCharsets.UTF_8));
        } catch (Exception e) {
            breakRequest(conn, e);
        }
    }

    // The status code; 0 when the request could not be sent or no valid status came back.
    public static int getResponedCode(HttpURLConnection conn) {
        try {
            State s = state(conn);
            checkLive(s);
            if (s.broken) {
                conn.disconnect();
                return 0;
            }
            if (s.out != null) {
                s.out.close();
                s.out = null;
            }
            int code = conn.getResponseCode();
            return code < 0 ? 0 : code;
        } catch (Exception e) {
            remember(conn, e);
            return 0;
        }
    }

    // The index-th header line of the response as "Name: value\r\n" in the order received (the
    // status line is not a header); null past the last.
    public static String getResponedHeaderByIdx(HttpURLConnection conn, int index) {
        try {
            List<String> lines = headerLines(conn);
            return index >= 0 && index < lines.size() ? lines.get(index) : null;
        } catch (Exception e) {
            remember(conn, e);
            return null;
        }
    }

    public static String getResponedHeaderByKey(HttpURLConnection conn, String key) {
        try {
            State s = state(conn);
            checkLive(s);
            if (s.broken)
                return null;
            return conn.getHeaderField(key);
        } catch (Exception e) {
            remember(conn, e);
            return null;
        }
    }

    // The header as an int; -1 when it is missing or not a number.
    public static int getResponedHeaderByKeyInt(HttpURLConnection conn, String key) {
        try {
            State s = state(conn);
            checkLive(s);
            if (s.broken)
                return -1;
            return conn.getHeaderFieldInt(key, -1);
        } catch (Exception e) {
            remember(conn, e);
            return -1;
        }
    }

    // The next body chunk: marker 1 and up to CHUNK_SIZE bytes, or the single marker 0 once the
    // body has ended; null when the body cannot be read (including a body cut short, and an exchange
    // aborted or out of time). An announced Content-Length is trusted: nothing past it is read.
    public static byte[] getResponedString(HttpURLConnection conn) {
        try {
            State s = state(conn);
            checkLive(s);
            if (s.broken)
                return null;
            if (s.bodyEnded)
                return new byte[] {MARKER_END};
            if (!s.inputOpened) {
                s.inputOpened = true;
                try {
                    s.in = conn.getInputStream();
                } catch (IOException e) {
                    // A 4xx/5xx status still carries its body on the error stream.
                    s.in = conn.getErrorStream();
                    if (s.in == null && conn.getResponseCode() < 400)
                        throw e;
                }
                s.contentLength = hasNoBody(conn) ? 0 : conn.getContentLengthLong();
            }
            if (s.in == null)
                return endOfBody(s);
            // A full chunk is handed over in the connection's own array: the native side copies it
            // before it asks for the next one, and only one thread reads a connection.
            if (s.chunk == null)
                s.chunk = new byte[CHUNK_SIZE + 1];
            byte[] chunk = s.chunk;
            chunk[0] = MARKER_DATA;
            int filled = 0;
            while (filled < CHUNK_SIZE) {
                int wanted = CHUNK_SIZE - filled;
                if (s.contentLength >= 0)
                    wanted = (int) Math.min(wanted, s.contentLength - (s.bodyRead + filled));
                if (wanted <= 0) {
                    s.bodyEnded = true;
                    break;
                }
                int n = s.in.read(chunk, 1 + filled, wanted);
                checkLive(s);
                if (n < 0) {
                    if (s.contentLength >= 0 && s.bodyRead + filled < s.contentLength)
                        throw new IOException("connection closed after " + (s.bodyRead + filled) + " of "
                                              + s.contentLength + " bytes");
                    s.bodyEnded = true;
                    break;
                }
                filled += n;
                if (s.in.available() <= 0)
                    break;
            }
            s.bodyRead += filled;
            if (filled == 0 && s.bodyEnded)
                return endOfBody(s);
            if (filled == CHUNK_SIZE)
                return chunk;
            byte[] out = new byte[filled + 1];
            System.arraycopy(chunk, 0, out, 0, filled + 1);
            return out;
        } catch (Exception e) {
            remember(conn, e);
            return null;
        }
    }

    // The last failure seen on this connection, or null.
    public static String getResponedErr(HttpURLConnection conn) {
        try {
            return state(conn).lastError;
        } catch (Exception e) {
            return null;
        }
    }

    // Every response header line joined, or null when there is no response.
    public static String getResponedHeader(HttpURLConnection conn) {
        try {
            List<String> lines = headerLines(conn);
            if (lines.isEmpty())
                return null;
            StringBuilder joined = new StringBuilder();
            for (String line : lines)
                joined.append(line);
            return joined.toString();
        } catch (Exception e) {
            remember(conn, e);
            return null;
        }
    }

    // A fully read body leaves the socket to the keep-alive cache; anything else drops it.
    public static void close(HttpURLConnection conn) {
        if (conn == null)
            return;
        State s;
        synchronized (states) {
            s = states.remove(conn);
        }
        watched.remove(conn);
        if (s != null)
            s.closed = true;
        try {
            if (s != null && s.out != null)
                s.out.close();
        } catch (Exception e) {
            // nothing more to do with a stream that will not close
        }
        try {
            if (s != null && s.in != null && s.bodyEnded)
                s.in.close();
            else
                conn.disconnect();
        } catch (Exception e) {
            // nothing more to do with a connection that will not close
        }
    }

    // 204, 304 and the answer to a HEAD carry no body, whatever length they announce.
    private static boolean hasNoBody(HttpURLConnection conn) throws IOException {
        int code = conn.getResponseCode();
        return code == 204 || code == 304 || "HEAD".equals(conn.getRequestMethod());
    }

    // Fails the call in progress when the exchange was aborted or ran out of time.
    private static void checkLive(State s) throws IOException {
        if (s.tripped)
            throw new IOException(s.aborted ? "the exchange was aborted" : "the exchange ran out of time");
    }

    private static void watch(HttpURLConnection conn, State s) {
        synchronized (watchLock) {
            watched.put(conn, s);
            if (watchdog == null) {
                watchdog = new Thread(QuarnelHttp::watchLoop, "quarnel-http-watchdog");
                watchdog.setDaemon(true);
                watchdog.start();
            } else {
                watchLock.notifyAll();
            }
        }
    }

    // Trips the watched exchanges that were aborted or whose deadline passed, and disconnects them;
    // again on every round until their worker closes them, because a disconnect that comes while the
    // socket is still being opened finds nothing to close. Ends when nothing is watched.
    private static void watchLoop() {
        try {
            for (;;) {
                long now = System.nanoTime();
                for (Map.Entry<HttpURLConnection, State> entry : watched.entrySet()) {
                    State s = entry.getValue();
                    if (s.closed) {
                        watched.remove(entry.getKey());
                        continue;
                    }
                    if (s.aborted || (s.deadline != 0 && now - s.deadline >= 0)) {
                        s.tripped = true;
                        disconnectLater(entry.getKey(), s);
                    }
                }
                synchronized (watchLock) {
                    if (watched.isEmpty()) {
                        watchdog = null;
                        return;
                    }
                    watchLock.wait(WATCH_MILLIS);
                }
            }
        } catch (Throwable e) {
            synchronized (watchLock) {
                watchdog = null;
            }
        }
    }

    private static void disconnectLater(HttpURLConnection conn, State s) {
        if (!s.disconnecting.compareAndSet(false, true))
            return;
        try {
            disconnector.execute(() -> {
                try {
                    conn.disconnect();
                } catch (Throwable e) {
                    // a connection that will not close is tried again on the next round
                } finally {
                    s.disconnecting.set(false);
                }
            });
        } catch (Throwable e) {
            s.disconnecting.set(false); // no thread now: the next round tries again
        }
    }

    private static byte[] endOfBody(State s) {
        s.bodyEnded = true;
        return new byte[] {MARKER_END};
    }

    private static List<String> headerLines(HttpURLConnection conn) {
        State s = state(conn);
        if (s.headerLines != null)
            return s.headerLines;
        List<String> lines = new ArrayList<>();
        if (!s.broken) {
            for (int i = 0;; ++i) {
                String value = conn.getHeaderField(i);
                if (value == null)
                    break;
                String key = conn.getHeaderFieldKey(i);
                if (key != null)
                    lines.add(key + ": " + value + "\r\n");
            }
        }
        s.headerLines = lines;
        return lines;
    }

    private static String newBoundary() {
        byte[] bytes = new byte[16];
        random.nextBytes(bytes);
        StringBuilder b = new StringBuilder("----QuarnelFormBoundary");
        for (byte x : bytes)
            b.append(String.format("%02x", x & 0xff));
        return b.toString();
    }

    // Quotes and line breaks in part names are percent-encoded, as browsers do, so a name cannot
    // end its header line.
    private static String quoted(String text) {
        return (text == null ? "" : text).replace("\"", "%22").replace("\r", "%0D").replace("\n", "%0A");
    }

    private static String partHead(HttpURLConnection conn, String name, String fileName, String type) {
        State s = state(conn);
        if (s.boundary == null)
            s.boundary = newBoundary();
        StringBuilder b = new StringBuilder();
        b.append("--").append(s.boundary).append("\r\n");
        b.append("Content-Disposition: form-data; name=\"").append(quoted(name)).append('"');
        if (fileName != null)
            b.append("; filename=\"").append(quoted(fileName)).append('"');
        b.append("\r\n");
        if (type != null)
            b.append("Content-Type: ").append(type).append("\r\n");
        b.append("\r\n");
        return b.toString();
    }

    private static void write(HttpURLConnection conn, byte[] bytes) {
        try {
            State s = state(conn);
            if (s.broken)
                return;
            if (s.out == null) {
                if (!conn.getDoOutput())
                    conn.setDoOutput(true); // a GET with a body: allowed while it is unconnected
                s.out = conn.getOutputStream();
            }
            s.out.write(bytes);
        } catch (Exception e) {
            breakRequest(conn, e);
        }
    }

    private static void breakRequest(HttpURLConnection conn, Exception e) {
        try {
            State s = state(conn);
            s.broken = true;
            s.lastError = String.valueOf(e);
        } catch (Exception ignored) {
            // a null connection has no state to mark
        }
    }

    private static void remember(HttpURLConnection conn, Exception e) {
        try {
            if (conn != null)
                state(conn).lastError = String.valueOf(e);
        } catch (Exception ignored) {
            // nothing to remember it on
        }
    }
}
