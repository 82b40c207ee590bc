#!/usr/bin/env python3
"""Loopback FTP server of the exchange tests: prints its port, serves ROOT to one account.
With --cut N every data transfer is cut after N bytes, together with the control connection; with
--stall every data connection is taken and then moves no byte (a firewall that drops it).
With --cert/--key: --tls requires AUTH TLS on the control and data connections, --implicit speaks
TLS from the first byte (FTPS). With --refuse CMD every CMD (say STOR) is answered with --reply.
With --list-size N the listings give every file N bytes, whatever it holds. With --commands FILE the
name of every command received is appended to FILE, a line each."""
import argparse
import os
import stat
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--cut", type=int, default=0)
    p.add_argument("--stall", action="store_true")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--tls", action="store_true")
    p.add_argument("--implicit", action="store_true")
    p.add_argument("--refuse")
    p.add_argument("--reply", default="550 Refused.")
    p.add_argument("--list-size", type=int)
    p.add_argument("--commands")
    a = p.parse_args()

    class EarlyTLSDTP(TLS_DTPHandler):
        # libcurl starts TLS on a data connection before it sends the transfer command.
        def readable(self):
            if self._ssl_requested and not self._ssl_established:
                return True
            return super().readable()

    class ImplicitTLS(TLS_FTPHandler):
        def handle(self):
            self.secure_connection(self.ssl_context)

        def handle_ssl_established(self):
            TLS_FTPHandler.handle(self)

    class CutDTP(DTPHandler):
        sent = 0

        def send(self, data):
            if self.sent + len(data) > a.cut:
                rest = data[: max(0, a.cut - self.sent)]
                if rest:
                    super().send(rest)
                self.cmd_channel.close()
                self.close()
                return 0
            n = super().send(data)
            self.sent += n
            return n

    class StallDTP(DTPHandler):
        def push(self, data):
            self._initialized = True

        def push_with_producer(self, producer):
            self._initialized = True

        def enable_receiving(self, type, cmd):
            self._initialized = True

    authorizer = DummyAuthorizer()
    authorizer.add_user(a.user, a.password, a.root, perm="elradfmwMT")
    base = ImplicitTLS if a.implicit else TLS_FTPHandler if a.tls else FTPHandler
    handler = type("Handler", (base,), {})
    if a.tls or a.implicit:
        handler.certfile = a.cert
        handler.keyfile = a.key
        handler.tls_control_required = True
        handler.tls_data_required = True
        handler.dtp_handler = EarlyTLSDTP
        # The data connections resume the control connection's TLS session.
        handler.get_ssl_context().set_session_id(b"tolvaro-test")
    handler.authorizer = authorizer
    if a.list_size is not None:
        class LyingFS(AbstractedFS):
            def stat(self, path):
                st = os.stat(path)
                if not stat.S_ISREG(st.st_mode):
                    return st
                fields = list(st[:10])
                fields[6] = a.list_size
                return os.stat_result(fields)

            lstat = stat

        handler.abstracted_fs = LyingFS
    if a.refuse:
        setattr(handler, "ftp_" + a.refuse.upper(), lambda self, *args, **kwargs: self.respond(a.reply))
    if a.commands:
        base_pre = handler.pre_process_command

        def pre_process_command(self, line, cmd, arg):
            with open(a.commands, "a") as f:
                f.write(cmd + "\n")
            return base_pre(self, line, cmd, arg)

        handler.pre_process_command = pre_process_command
    handler.passive_ports = None
    if a.cut:
        handler.dtp_handler = CutDTP
        handler.use_sendfile = False
    if a.stall:
        handler.dtp_handler = StallDTP
        handler.use_sendfile = False
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
