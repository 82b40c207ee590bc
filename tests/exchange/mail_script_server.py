"""A plain POP3 or SMTP server on loopback that speaks as told, for the mail tests. Prints its port.

--proto pop3: serves the files of --dir (sorted by name) as messages 1..n; DELE takes effect at QUIT.
--proto smtp: stores each message as <n>.eml in --dir.
--announce-tls: STLS (CAPA) or STARTTLS (EHLO) is announced, and refused ("-ERR", "454").
--no-top: TOP is refused as an unknown command; --no-capa: CAPA too.
--commands FILE: the name of every command received, one a line (never its arguments)."""
import argparse
import os
import socketserver
import sys
import threading

lock = threading.Lock()


class Handler(socketserver.StreamRequestHandler):
    def send(self, line):
        self.wfile.write(line.encode() + b"\r\n")
        self.wfile.flush()

    def note(self, name):
        if self.server.opts.commands:
            with lock, open(self.server.opts.commands, "a") as f:
                f.write(name + "\n")

    def commands(self):
        """Each command line received, as its upper-cased name and its words, until the client goes."""
        while True:
            raw = self.rfile.readline()
            if not raw:
                return
            words = raw.decode("latin-1").strip().split()
            if not words:
                continue
            cmd = words[0].upper()
            self.note(cmd)
            yield cmd, words

    def handle(self):
        if self.server.opts.proto == "pop3":
            self.pop3()
        else:
            self.smtp()

    def pop3(self):
        o = self.server.opts
        folder = o.dir
        names = sorted(n for n in os.listdir(folder) if not n.startswith("."))
        deleted = set()

        def body(i):
            with open(os.path.join(folder, names[i - 1]), "rb") as f:
                return f.read().replace(b"\r\n", b"\n").split(b"\n")

        def multi(lines):
            for line in lines:
                self.wfile.write((b"." + line if line.startswith(b".") else line) + b"\r\n")
            self.wfile.write(b".\r\n")
            self.wfile.flush()

        self.send("+OK ready")
        for cmd, words in self.commands():
            args = words[1:]
            live = [i for i in range(1, len(names) + 1) if i not in deleted]
            sizes = {i: len(b"\r\n".join(body(i))) + 2 for i in live}
            if cmd == "CAPA" and o.no_capa:
                self.send("-ERR unknown command")
            elif cmd == "CAPA":
                self.send("+OK")
                multi([b"USER"] + ([b"STLS"] if o.announce_tls else []) + ([] if o.no_top else [b"TOP"]) + [b"UIDL"])
            elif cmd == "STLS":
                self.send("-ERR TLS not available now")
            elif cmd in ("USER", "PASS", "NOOP", "RSET"):
                self.send("+OK")
            elif cmd == "STAT":
                self.send("+OK %d %d" % (len(live), sum(sizes.values())))
            elif cmd == "LIST":
                if args:
                    n = int(args[0])
                    self.send("+OK %d %d" % (n, sizes[n]) if n in sizes else "-ERR no such message")
                else:
                    self.send("+OK")
                    multi([b"%d %d" % (i, sizes[i]) for i in live])
            elif cmd == "UIDL":
                self.send("+OK")
                multi([b"%d u%d" % (i, i) for i in live])
            elif cmd == "TOP" and not o.no_top:
                n, k = int(args[0]), int(args[1])
                lines = body(n)
                end = lines.index(b"") if b"" in lines else len(lines)
                self.send("+OK")
                multi(lines[:end + 1 + k])
            elif cmd == "RETR":
                n = int(args[0])
                if n not in sizes:
                    self.send("-ERR no such message")
                    continue
                self.send("+OK %d octets" % sizes[n])
                multi(body(n))
            elif cmd == "DELE":
                deleted.add(int(args[0]))
                self.send("+OK")
            elif cmd == "QUIT":
                for i in deleted:
                    os.remove(os.path.join(folder, names[i - 1]))
                self.send("+OK bye")
                return
            else:
                self.send("-ERR unknown command")

    def smtp(self):
        o = self.server.opts
        self.send("220 ready")
        for cmd, words in self.commands():
            if cmd == "EHLO":
                self.wfile.write(b"250-localhost\r\n")
                if o.announce_tls:
                    self.wfile.write(b"250-STARTTLS\r\n")
                self.send("250 AUTH PLAIN")
            elif cmd == "HELO":
                self.send("250 localhost")
            elif cmd == "STARTTLS":
                self.send("454 4.7.0 TLS not available")
            elif cmd == "AUTH":
                if len(words) < 3:
                    self.send("334 ")
                    self.rfile.readline()
                self.send("235 2.7.0 Authentication successful")
            elif cmd in ("MAIL", "RCPT", "RSET", "NOOP"):
                self.send("250 OK")
            elif cmd == "DATA":
                self.send("354 go on")
                data = b""
                while True:
                    line = self.rfile.readline()
                    if not line or line == b".\r\n":
                        break
                    data += line
                with lock:
                    n = len([x for x in os.listdir(o.dir) if x.endswith(".eml")]) + 1
                    with open(os.path.join(o.dir, "%d.eml" % n), "wb") as f:
                        f.write(data)
                self.send("250 stored")
            elif cmd == "QUIT":
                self.send("221 bye")
                return
            else:
                self.send("502 unknown command")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--proto", choices=["pop3", "smtp"], required=True)
    p.add_argument("--dir", required=True)
    p.add_argument("--announce-tls", action="store_true")
    p.add_argument("--no-top", action="store_true")
    p.add_argument("--no-capa", action="store_true")
    p.add_argument("--commands")
    opts = p.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.opts = opts
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
