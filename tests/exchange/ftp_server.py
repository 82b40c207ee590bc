#!/usr/bin/env python3
"""Loopback FTP server of the exchange tests: prints its port, serves ROOT to one account.
With --cut N every data transfer is cut after N bytes, together with the control connection."""
import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--cut", type=int, default=0)
    a = p.parse_args()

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

    authorizer = DummyAuthorizer()
    authorizer.add_user(a.user, a.password, a.root, perm="elradfmwMT")
    handler = type("Handler", (FTPHandler,), {})
    handler.authorizer = authorizer
    handler.passive_ports = None
    if a.cut:
        handler.dtp_handler = CutDTP
        handler.use_sendfile = False
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
