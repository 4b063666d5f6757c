// A local HTTP server for the net tests and benchmark, run inside the test's JVM on 127.0.0.1.
// It records what each path received, so tests can look at the request the native side sent.
package org.quarnel.test;

import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpServer;
import java.io.IOException;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.URLDecoder;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.Executors;

public final class TestHttpServer {
    private static final class Recorded {
        String method;
        Map<String, List<String>> headers;
        byte[] body;
        int count;
    }

    private static HttpServer server;
    private static int port;
    private static final Map<String, Recorded> recorded = new HashMap<>();
    private static final byte[] pattern = new byte[1 << 20];

    static {
        for (int i = 0; i < pattern.length; ++i)
            pattern[i] = patternByte(i);
    }

    private TestHttpServer() {}

    // The body byte at offset i of /bytes, /chunked, /drop and /slow responses.
    public static byte patternByte(long i) {
        return (byte) ((i * 31 + 7) & 0xff);
    }

    // Starts the server once; returns its port.
    public static synchronized int start() throws IOException {
        if (server != null)
            return port;
        server = HttpServer.create(new InetSocketAddress(InetAddress.getLoopbackAddress(), 0), 64);
        server.createContext("/", TestHttpServer::handle);
        server.setExecutor(Executors.newCachedThreadPool(r -> {
            Thread t = new Thread(r, "test-http");
            t.setDaemon(true);
            return t;
        }));
        server.start();
        port = server.getAddress().getPort();
        return port;
    }

    // As a process of its own (for script tests): writes the port to args[0] and serves until a
    // request for /quit, or for at most ten minutes.
    public static void main(String[] args) throws Exception {
        int p = start();
        java.nio.file.Path file = java.nio.file.Paths.get(args[0]);
        java.nio.file.Path partial = java.nio.file.Paths.get(args[0] + ".tmp");
        java.nio.file.Files.writeString(partial, Integer.toString(p));
        java.nio.file.Files.move(partial, file, java.nio.file.StandardCopyOption.ATOMIC_MOVE);
        Thread.sleep(600_000);
        System.exit(0);
    }

    public static synchronized String method(String path) {
        Recorded r = recorded.get(path);
        return r == null ? null : r.method;
    }

    // The first value of a request header, or null.
    public static synchronized String header(String path, String name) {
        Recorded r = recorded.get(path);
        if (r == null)
            return null;
        List<String> values = r.headers.get(name);
        return values == null || values.isEmpty() ? null : values.get(0);
    }

    public static synchronized byte[] body(String path) {
        Recorded r = recorded.get(path);
        return r == null ? null : r.body;
    }

    public static synchronized int count(String path) {
        Recorded r = recorded.get(path);
        return r == null ? 0 : r.count;
    }

    private static void record(HttpExchange ex, byte[] body) {
        String path = ex.getRequestURI().getPath();
        synchronized (TestHttpServer.class) {
            Recorded r = recorded.computeIfAbsent(path, k -> new Recorded());
            r.method = ex.getRequestMethod();
            r.headers = new HashMap<>();
            ex.getRequestHeaders().forEach((k, v) -> r.headers.put(k, new ArrayList<>(v)));
            r.body = body;
            r.count++;
        }
    }

    private static void send(HttpExchange ex, int code, String body) throws IOException {
        byte[] bytes = body.getBytes(StandardCharsets.UTF_8);
        ex.sendResponseHeaders(code, bytes.length == 0 ? -1 : bytes.length);
        try (OutputStream out = ex.getResponseBody()) {
            out.write(bytes);
        }
    }

    private static void writePattern(OutputStream out, long from, long length) throws IOException {
        long offset = from;
        while (offset < from + length) {
            int start = (int) (offset % pattern.length);
            int n = (int) Math.min(Math.min(64 * 1024, pattern.length - start), from + length - offset);
            out.write(pattern, start, n);
            offset += n;
        }
    }

    private static void handle(HttpExchange ex) throws IOException {
        try {
            byte[] requestBody = ex.getRequestBody().readAllBytes();
            record(ex, requestBody);
            String[] parts = ex.getRequestURI().getPath().split("/");
            String kind = parts.length > 1 ? parts[1] : "";
            switch (kind) {
            case "quit":
                send(ex, 200, "bye");
                System.exit(0);
                break;
            case "mirror":
                ex.sendResponseHeaders(200, requestBody.length == 0 ? -1 : requestBody.length);
                try (OutputStream out = ex.getResponseBody()) {
                    out.write(requestBody);
                }
                break;
            case "echo":
                ex.getResponseHeaders().add("X-Echo", "yes");
                ex.getResponseHeaders().add("Content-Type", "text/plain");
                send(ex, 200, "ok");
                break;
            case "status": {
                int code = Integer.parseInt(parts[2]);
                if (code == 304 || code == 204) {
                    ex.sendResponseHeaders(code, -1);
                    ex.close();
                } else {
                    send(ex, code, "status " + code);
                }
                break;
            }
            case "bytes": {
                long n = Long.parseLong(parts[2]);
                ex.sendResponseHeaders(200, n == 0 ? -1 : n);
                try (OutputStream out = ex.getResponseBody()) {
                    writePattern(out, 0, n);
                }
                break;
            }
            case "chunked": {
                long n = Long.parseLong(parts[2]);
                ex.sendResponseHeaders(200, 0);
                try (OutputStream out = ex.getResponseBody()) {
                    writePattern(out, 0, n);
                }
                break;
            }
            case "zero": {
                byte[] body = {'a', 'b', 0, 'c', 'd'};
                ex.sendResponseHeaders(200, body.length);
                try (OutputStream out = ex.getResponseBody()) {
                    out.write(body);
                }
                break;
            }
            case "cookie":
                ex.getResponseHeaders().add("Set-Cookie", "session=xyz; Path=/");
                send(ex, 200, "cookie");
                break;
            case "redirect": {
                int n = Integer.parseInt(parts[2]);
                ex.getResponseHeaders().add("Set-Cookie", "hop=" + n);
                ex.getResponseHeaders().add("X-Hop", String.valueOf(n));
                if (n == 0) {
                    send(ex, 200, "landed");
                } else {
                    // Odd hops send an absolute Location, even hops a relative one.
                    String next = "/redirect/" + (n - 1);
                    ex.getResponseHeaders().add("Location",
                                                n % 2 == 1 ? "http://127.0.0.1:" + port + next : next);
                    send(ex, 302, "hop " + n);
                }
                break;
            }
            case "loop":
                ex.getResponseHeaders().add("Location", "/loop");
                send(ex, 302, "again");
                break;
            case "nolocation":
                send(ex, 302, "nowhere");
                break;
            case "relative": {
                // "?to=REF" answers 302 with REF as the Location; anything else lands and tells the
                // path and query it was asked for, exactly as they arrived.
                String query = ex.getRequestURI().getRawQuery();
                if (query != null && query.startsWith("to=")) {
                    ex.getResponseHeaders().add("Location",
                                                URLDecoder.decode(query.substring(3), StandardCharsets.UTF_8));
                    send(ex, 302, "moved");
                } else {
                    send(ex, 200, ex.getRequestURI().getRawPath() + (query == null ? "" : "?" + query));
                }
                break;
            }
            case "drop": {
                // Announces N bytes, sends a tenth of them and drops the connection.
                long n = Long.parseLong(parts[2]);
                ex.sendResponseHeaders(200, n);
                OutputStream out = ex.getResponseBody();
                writePattern(out, 0, n / 10);
                out.flush();
                ex.close();
                break;
            }
            case "slow": {
                // N pieces of 1024 bytes, one every `ms` milliseconds.
                int n = Integer.parseInt(parts[2]);
                int ms = Integer.parseInt(parts[3]);
                ex.sendResponseHeaders(200, n * 1024L);
                try (OutputStream out = ex.getResponseBody()) {
                    for (int i = 0; i < n; ++i) {
                        writePattern(out, i * 1024L, 1024);
                        out.flush();
                        Thread.sleep(ms);
                    }
                }
                break;
            }
            default:
                send(ex, 404, "not found: " + ex.getRequestURI().getPath());
            }
        } catch (IOException | RuntimeException e) {
            ex.close();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            ex.close();
        }
    }
}
