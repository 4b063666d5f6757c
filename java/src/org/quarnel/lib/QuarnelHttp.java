// The host's HTTP helper: static methods over java.net.HttpURLConnection that the native request
// object calls through JNI. Every method catches its own exceptions and reports failure through its
// result (null, 0, a failed connect, or a connection that refuses to give a status).
package org.quarnel.lib;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.HttpURLConnection;
import java.net.InetSocketAddress;
import java.net.Proxy;
import java.net.URL;
import java.net.URLConnection;
import java.net.URLEncoder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.security.SecureRandom;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.WeakHashMap;

public final class QuarnelHttp {
    // Body chunks handed to the native side: one marker byte, then at most this many bytes.
    static final int CHUNK_SIZE = 64 * 1024;
    static final byte MARKER_DATA = 1;
    static final byte MARKER_END = 0;

    // What the helper keeps per connection between calls (the connection object itself cannot carry
    // it). Touched by one thread at a time: the game thread configures, the worker exchanges, the
    // game thread closes after the worker has finished.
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
    }

    private static final Map<HttpURLConnection, State> states =
        Collections.synchronizedMap(new WeakHashMap<>());
    private static final SecureRandom random = new SecureRandom();
    private static volatile Proxy proxy = null;

    private QuarnelHttp() {}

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

    public static void setTimeout(HttpURLConnection conn, int millis) {
        setNetWorkTimeout(conn, millis, millis);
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

    // One application/x-www-form-urlencoded pair; notFirst puts the "&" in front.
    public static void postContent(HttpURLConnection conn, String key, String value, boolean notFirst) {
        String pair = (notFirst ? "&" : "") + URLEncoder.encode(key == null ? "" : key, StandardCharsets.UTF_8)
            + "=" + URLEncoder.encode(value == null ? "" : value, StandardCharsets.UTF_8);
        write(conn, pair.getBytes(StandardCharsets.UTF_8));
    }

    public static void postContentByteArray(HttpURLConnection conn, byte[] body) {
        if (body != null)
            write(conn, body);
    }

    public static void postFormContent(HttpURLConnection conn, String name, String value) {
        try {
            ByteArrayOutputStream part = new ByteArrayOutputStream();
            part.writeBytes(partHead(conn, name, null, null).getBytes(StandardCharsets.UTF_8));
            part.writeBytes((value == null ? "" : value).getBytes(StandardCharsets.UTF_8));
            part.writeBytes("\r\n".getBytes(StandardCharsets.UTF_8));
            write(conn, part.toByteArray());
        } catch (Exception e) {
            breakRequest(conn, e);
        }
    }

    // A file that cannot be read breaks the request rather than sending it without the file.
    public static void postFormFile(HttpURLConnection conn, String name, String filePath) {
        try {
            Path path = Paths.get(filePath);
            byte[] content = Files.readAllBytes(path);
            String type = URLConnection.guessContentTypeFromName(path.getFileName().toString());
            String head = partHead(conn, name, path.getFileName().toString(),
                                   type != null ? type : "application/octet-stream");
            ByteArrayOutputStream part = new ByteArrayOutputStream();
            part.writeBytes(head.getBytes(StandardCharsets.UTF_8));
            part.writeBytes(content);
            part.writeBytes("\r\n".getBytes(StandardCharsets.UTF_8));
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
            if (state(conn).broken)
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
            if (state(conn).broken)
                return -1;
            return conn.getHeaderFieldInt(key, -1);
        } catch (Exception e) {
            remember(conn, e);
            return -1;
        }
    }

    // The next body chunk: marker 1 and up to CHUNK_SIZE bytes, or the single marker 0 once the
    // body has ended; null when the body cannot be read (including a body cut short).
    public static byte[] getResponedString(HttpURLConnection conn) {
        try {
            State s = state(conn);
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
                int n = s.in.read(chunk, 1 + filled, CHUNK_SIZE - filled);
                if (n < 0) {
                    if (bodyCutShort(conn, s.bodyRead + filled))
                        throw new IOException("connection closed after " + (s.bodyRead + filled) + " of "
                                              + conn.getContentLengthLong() + " bytes");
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
            return String.join("", lines);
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

    // A response that announced its length and ended before it (204, 304 and HEAD carry none).
    private static boolean bodyCutShort(HttpURLConnection conn, long received) throws IOException {
        int code = conn.getResponseCode();
        if (code == 204 || code == 304 || "HEAD".equals(conn.getRequestMethod()))
            return false;
        long expected = conn.getContentLengthLong();
        return expected >= 0 && received < expected;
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
