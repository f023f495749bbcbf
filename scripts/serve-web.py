#!/usr/bin/env python3
"""Serves a built site (make web) on 127.0.0.1 only, as a well-set static host
would: each file with its type (the .wasm as application/wasm), its .br or
.gz twin, as it lies, to a browser that accepts that encoding, an ETag and a
Last-Modified for the browser to ask again with (304 when nothing changed),
and a Content-Security-Policy that lets the page use its own origin only.
Prints the address to open on its first line, then serves until stopped.

Usage: serve-web.py SITE [PORT]     (PORT 0 picks a free one)
"""
import email.utils
import hashlib
import http.server
import os
import sys
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".webmanifest": "application/manifest+json",
    ".woff2": "font/woff2",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".txt": "text/plain; charset=utf-8",
}
# As the page's own meta tag has it, plus what only a header can say.
POLICY = ("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self'; "
          "font-src 'self'; connect-src 'self'; manifest-src 'self'; worker-src 'self'; object-src 'none'; "
          "base-uri 'none'; form-action 'none'; frame-ancestors 'self'")
ENCODINGS = ((".br", "br"), (".gz", "gzip"))


def accepted(header):
    """The encodings an Accept-Encoding header takes, q=0 ones left out."""
    names = set()
    for part in header.split(","):
        name, _, params = part.strip().partition(";")
        q = params.strip()
        if q.startswith("q=") and float(q[2:] or 0) == 0:
            continue
        names.add(name.strip().lower())
    return names


class Handler(http.server.BaseHTTPRequestHandler):
    site = "."
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        self.respond(body=True)

    def do_HEAD(self):
        self.respond(body=False)

    def respond(self, body):
        path = self.file_for(urllib.parse.urlsplit(self.path).path)
        if path is None:
            return self.plain(404, "Not found\n", body)
        takes = accepted(self.headers.get("Accept-Encoding", ""))
        # The smallest the browser takes: an already compressed file (a
        # WOFF2, a PNG) goes as it is.
        sent, encoding = path, None
        for suffix, name in ENCODINGS:
            twin = path + suffix
            if name in takes and os.path.isfile(twin) and os.path.getsize(twin) < os.path.getsize(sent):
                sent, encoding = twin, name
        info = os.stat(sent)
        # Each twin is its own entity, with a tag of its own.
        with open(sent, "rb") as f:
            content = f.read()
        tag = '"' + hashlib.sha256(content).hexdigest()[:20] + '"'
        modified = email.utils.formatdate(info.st_mtime, usegmt=True)
        unchanged = self.headers.get("If-None-Match")
        if unchanged is not None:
            fresh = tag in [t.strip().removeprefix("W/") for t in unchanged.split(",")] or unchanged.strip() == "*"
        else:
            since = self.headers.get("If-Modified-Since")
            try:
                fresh = since is not None and int(info.st_mtime) <= email.utils.parsedate_to_datetime(since).timestamp()
            except (TypeError, ValueError):
                fresh = False
        self.send_response(304 if fresh else 200)
        self.send_header("Content-Type", TYPES.get(os.path.splitext(path)[1], "application/octet-stream"))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("ETag", tag)
        self.send_header("Last-Modified", modified)
        # Kept, but asked for again at each use: a new build shows at once.
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Content-Security-Policy", POLICY)
        self.send_header("X-Content-Type-Options", "nosniff")
        if fresh:
            self.end_headers()
            return
        self.send_header("Content-Length", str(len(content)))
        self.end_headers()
        if body:
            self.wfile.write(content)

    def file_for(self, url_path):
        """The file a path names inside the site, or None."""
        parts = [p for p in urllib.parse.unquote(url_path).split("/") if p not in ("", ".")]
        if ".." in parts or any(p.endswith((".gz", ".br")) for p in parts[-1:]):
            return None
        path = os.path.join(self.site, *parts)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        return path if os.path.isfile(path) else None

    def plain(self, status, text, body):
        data = text.encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if body:
            self.wfile.write(data)

    def log_message(self, format, *args):
        if os.environ.get("ORVANE_SERVE_QUIET") != "1":
            super().log_message(format, *args)


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A browser that goes away mid-answer is no fault of the server's.
        if isinstance(sys.exc_info()[1], (ConnectionResetError, BrokenPipeError)):
            return
        super().handle_error(request, client_address)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip().splitlines()[-1].strip())
    site = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8023
    if not os.path.isfile(os.path.join(site, "index.html")):
        sys.exit(f"serve-web: no site in {site}; run make web first")
    Handler.site = os.path.abspath(site)
    with Server(("127.0.0.1", port), Handler) as server:
        print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
        print("serve-web: serving " + site + " on this machine only; Ctrl+C stops", file=sys.stderr, flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
